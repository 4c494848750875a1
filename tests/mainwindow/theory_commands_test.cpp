// The main window's music-theory members: the tool commands and chord shaping.

#include "call_log.h"
#include "outputtest.h"
#include "windowtest.h"

#include "edit/editing.h"
#include "edit_documents.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "shell/calllog.h"
#include "shell/assets.h"
#include "dialogs/modalshift.h"
#include "dialogs/scaledetection.h"
#include "theory/scales.h"
#include "dialogs/scalesdialog.h"
#include "dialogs/transposedialog.h"
#include "view/scorepage.h"
#include "model/access.h"
#include "document_paths.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <tuple>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;

namespace {

// A main window running on its own temporary settings. `settings` is declared before `window`, so
// it is built first and destroyed last, and the path handed to the window outlives it.
struct TheoryWindow {
    explicit TheoryWindow(WindowServices services = {})
    {
        // The Qt application object has to exist before the first widget is built. That is why the
        // window is created here in the body and held by pointer instead of being a plain member.
        application();
        window = std::make_unique<MainWindow>(settings.path, nullptr, std::move(services));
    }
    void open(Json document)
    {
        // The JSON document is turned into a typed score before it is installed. A test may call
        // this again on the same window to replace the score, as the capo test does.
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Answers the next Transpose dialog: sets the semitones and presses OK or Cancel.
void answerTranspose(int semitones, bool ok)
{
    // The timer has no parent and must outlive this function, because it fires later, while the
    // command under test is showing its dialog. Both ways out below stop it and delete it through
    // the event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Everything is captured by value, since the arguments are gone by the time the timer fires.
    // The lambda is mutable because it keeps its own count of attempts.
    QObject::connect(timer, &QTimer::timeout, [=, tries = 0]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<tavlo::dialogs::Transpose*>(w);
            // The visibility test skips a Transpose dialog that still exists but is not on screen,
            // so only the one now waiting for an answer is filled in.
            if (d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                d->semitones->setValue(semitones);
                ok ? d->accept() : d->reject();
                return;
            }
        }
        // Gives up after 500 ticks of 10 ms, about five seconds, so an answer that was never used
        // cannot stay armed and hit the dialog of a later test.
        if (++tries >= 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

Json twoBars()
{
    // The first bar gets four quarter notes on frets 0 to 3. The timeline is rebuilt after the
    // beats are replaced, because they were written straight into the JSON.
    Json document = documentWith(2);
    beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// The index of a scale of the built-in library, by its name.
int scaleIndex(const char* name)
{
    // The position in the library is the number by which the panes and dialogs refer to a scale,
    // so tests look it up by exact name instead of fixing a number.
    const auto& library = tavlo::scales::library();
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].name == name)
            return int(i);
    // ADD_FAILURE marks the test as failed without stopping it, so a usable index still has to be
    // returned.
    ADD_FAILURE() << "no scale " << name;
    return 0;
}

}  // namespace

TEST(TransposeCommand, OneUndoStepThatUndoesByteForByte)
{
    TheoryWindow w;
    w.open(twoBars());
    const std::string before = w.window->session.score()->document.dump();
    // Steps are counted from this baseline, not from zero, so the checks do not depend on what
    // opening the score left on the stack.
    const int steps = w.window->session.undoStack().count();

    // The answer has to be armed before the dialog is opened, because the line after the call
    // already expects the dialog to be finished.
    answerTranspose(3, false);
    w.window->openTranspose();
    EXPECT_EQ(w.window->session.undoStack().count(), steps);  // Cancel commits nothing

    answerTranspose(2, true);
    w.window->openTranspose();
    // Commands are indexed from zero, so `steps`, the old count, is the index of the new one. The
    // assertion stops the test before a missing command would be dereferenced.
    ASSERT_EQ(w.window->session.undoStack().count(), steps + 1);
    EXPECT_EQ(w.window->session.undoStack().command(steps)->text(), "Transpose");
    // The first note was on fret 0, and two semitones up on the same string give fret 2.
    const Json& moved = tavlo::beatRecord(w.window->session.score()->document, 0, 0, 0, 0)["notes"][0];
    EXPECT_EQ(moved["value"].get<int>() + 0, 2);
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.window->session.score()->document.dump(), before);
}

TEST(TransposeCommand, BothMenuIdsOpenTheDialogAndAnUnchangedSongCommitsNothing)
{
    TheoryWindow w;
    w.open(twoBars());
    for (const char* id : {"Tools_Transpose", "Tools_TransposeBars"}) {
        SCOPED_TRACE(id);
        // Read again on each pass, because the transposition of the first pass is not undone: the
        // second id starts with one step already on the stack.
        const int steps = w.window->session.undoStack().count();
        // Pressing OK with zero semitones takes the accept path, unlike a cancel, and must still
        // leave the history alone.
        answerTranspose(0, true);
        w.window->dispatchCommand(QString::fromLatin1(id), QStringLiteral("Transpose"));
        EXPECT_EQ(w.window->session.undoStack().count(), steps) << "zero semitones changes nothing";
        answerTranspose(1, true);
        w.window->dispatchCommand(QString::fromLatin1(id), QStringLiteral("Transpose"));
        ASSERT_EQ(w.window->session.undoStack().count(), steps + 1);
        EXPECT_EQ(w.window->session.undoStack().command(steps)->text(), "Transpose");
    }
}

TEST(ChordShaping, CapoShiftsRootAndBass)
{
    TheoryWindow w;
    w.open(twoBars());
    EXPECT_EQ(w.window->chordShapeShift(), 0);
    tavlo::chords::Definition chord;
    chord.root = 3;
    chord.bass = 7;
    EXPECT_EQ(w.window->shapeChord(chord).root, 3);
    EXPECT_EQ(w.window->shapeChord(chord).bass, 3);  // the bass follows the root

    Json document = twoBars();
    // The track's `offset` is the capo fret. A capo on fret 2 makes the shapes two semitones lower
    // than the sounding chord, hence the shift of -2 below.
    tavlo::trackRecord(document, 0)["offset"] = 2;
    w.open(document);
    EXPECT_EQ(w.window->chordShapeShift(), -2);
    // Root 0 moved down two semitones wraps round the octave: 0 - 2 + 12 = 10. The bass was set to
    // 7 above, yet 10 is expected because it takes the shaped root. The type passes through
    // unchanged.
    chord.root = 0;
    chord.type = 5;
    const tavlo::chords::Definition shaped = w.window->shapeChord(chord);
    EXPECT_EQ(shaped.root, 10);
    EXPECT_EQ(shaped.bass, 10);
    EXPECT_EQ(shaped.type, 5);
}

TEST(FingerPositioningCommand, PresetsTheSelectedBarsAndCommitsOneStep)
{
    for (const char* id : {"Tools_AutomaticFingerPositioning", "Tools_ArrangeBars"}) {
        SCOPED_TRACE(id);
        TheoryWindow w;
        Json document = documentWith(8);
        // Every bar holds one note on string 2, fret 5. With this tuning that is the same pitch as
        // string 1 played open, so each note has another position to move to.
        for (int bar = 0; bar < 8; ++bar)
            beatsOf(document, 0, bar) = Json::array({beat(duration(1), 1, {note(2, 5)})});
        tavlo::editing::rebuildTimeline(document);
        w.open(document);
        const std::string before = w.window->session.score()->document.dump();
        const int steps = w.window->session.undoStack().count();

        // A selection from bar 7 back to bar 3 (0-based 6 and 2).
        ScorePage& page = *w.window->scorePage;
        // The selection is made backwards on purpose, to show that the command sorts its ends. The
        // two blocks below copy the page's state, change a few fields and write it back, so the
        // other fields keep their values.
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.anchorBar = 6; range.endBar = 2; page.setSelection(range); }
        { tavlo::Cursor moved = page.editCursor(); moved.bar = 6; page.setCursor(moved); }

        BoxCloser closer;
        // The handler captures these by reference, so one handler serves all three runs: it stores
        // the latest presets and accepts only once `accept` is true. Otherwise the dialog ends as
        // cancelled.
        int first = 0;
        int last = 0;
        bool accept = false;
        closer.answers.insert(QStringLiteral("FingerPositioningDialog"), [&](QWidget* widget) {
            first = widget->findChild<QSpinBox*>(QStringLiteral("FirstBar"))->value();
            last = widget->findChild<QSpinBox*>(QStringLiteral("LastBar"))->value();
            if (accept)
                static_cast<QDialog*>(widget)->accept();
        });
        w.window->runCommand(QString::fromLatin1(id), QString());
        // The dialog counts bars from 1, so the selected indexes 6 and 2 appear as first bar 3 and
        // last bar 7.
        EXPECT_EQ(first, 3);
        EXPECT_EQ(last, 7);
        EXPECT_EQ(w.window->session.undoStack().count(), steps);  // cancelled

        accept = true;
        w.window->runCommand(QString::fromLatin1(id), QString());
        ASSERT_EQ(w.window->session.undoStack().count(), steps + 1);
        EXPECT_EQ(w.window->session.undoStack().command(steps)->text(), "Automatic Finger Positioning");
        const Json& tracks = tavlo::test::songTracks(w.window->session.score()->document);
        for (int bar = 0; bar < 8; ++bar) {
            const Json& n = tracks[0]["measures"][size_t(bar)]["voices"][0]["beats"][0]["notes"][0];
            // Only the chosen range moves: bars with index 2 to 6 go to string 1, while indexes 0,
            // 1 and 7 stay on string 2.
            EXPECT_EQ(n["string"].get<int>(), bar >= 2 && bar <= 6 ? 1 : 2) << bar;
        }
        w.window->undoOrRedo(false);
        EXPECT_EQ(w.window->session.score()->document.dump(), before);

        // An accepted run that changes nothing commits nothing.
        Json settled = documentWith(2);
        // String 1, fret 0 is where the notes above ended up, so this note already has its final
        // position. `accept` is still true from the run before.
        beatsOf(settled, 0, 0) = Json::array({beat(duration(1), 1, {note(1, 0)})});
        tavlo::editing::rebuildTimeline(settled);
        w.open(settled);
        const int clean = w.window->session.undoStack().count();
        w.window->runCommand(QString::fromLatin1(id), QString());
        // `first` still held 3 from the earlier runs, so a 1 also shows that the dialog opened
        // again and that the old selection did not carry over to the new score.
        EXPECT_EQ(first, 1);
        EXPECT_EQ(w.window->session.undoStack().count(), clean);
    }
}

TEST(ScaleDetectionCommand, AppliesToThePanesThenTheCallerAndTakesTheSelection)
{
    TheoryWindow w;
    w.open(twoBars());
    BoxCloser closer;
    int opened = 0;
    // The starting values differ from every result expected below, so a handler that never ran
    // cannot pass for a correct one.
    bool selectionChecked = false;
    int selectionFirst = -2;
    int selectionLast = -2;
    std::tuple<int, std::int64_t, std::int64_t, bool> selectionRest{-1, -1, -1, false};
    closer.answers.insert(QStringLiteral("IntelligentScaleDetectionDialog"), [&](QWidget* widget) {
        auto* dialog = qobject_cast<tavlo::dialogs::IntelligentScaleDetection*>(widget);
        // An assertion inside a lambda leaves only the lambda, not the test. The later checks on
        // the captured values still run.
        ASSERT_NE(dialog, nullptr);
        ++opened;
        selectionChecked = dialog->selectionOnly->isEnabled() && dialog->selectionOnly->isChecked();
        selectionFirst = dialog->selectionFirstBar;
        selectionLast = dialog->selectionLastBar;
        selectionRest = {dialog->selectionVoice, dialog->selectionStartTick, dialog->selectionEndTick,
                         dialog->selectionWholeBars};
        if (dialog->setScale->isEnabled())
            dialog->setScale->click();
    });

    // Nothing while saving or without a score.
    w.window->session.setSaving(true);
    // An empty callback is passed because no caller needs the result here. Only the count of
    // opened dialogs matters.
    w.window->openIntelligentScaleDetection({});
    w.window->session.setSaving(false);
    EXPECT_EQ(opened, 0);

    // Bars 2 back to 1 selected: the dialog analyses the selection.
    ScorePage& page = *w.window->scorePage;
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.anchorBar = 1; range.endBar = 0; range.anchorTick = 1 << 20; range.endTick = 960; range.wholeBars = true; page.setSelection(range); }
    { tavlo::Cursor moved = page.editCursor(); moved.voice = 1; page.setCursor(moved); }
    // Recording starts just before the command, so the single scale call counted below is the one
    // this command makes.
    tavlo::test::recordCalls();
    std::vector<std::pair<int, int>> chosen;
    // The callback checks the order from the inside: when it runs, the log must already hold the
    // call to the panes. The same filter after the command shows that no second call followed.
    w.window->openIntelligentScaleDetection([&](int root, int scale) {
        // The panes already have the scale.
        EXPECT_EQ(tavlo::callLog().filter(QStringLiteral("setKeyboardScale")).size(), 1);
        chosen.emplace_back(root, scale);
    });
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(selectionChecked);
    EXPECT_EQ(selectionFirst, 0);
    EXPECT_EQ(selectionLast, 1);
    // The ticks are put in order along with the bars: the selection ran from tick 1048576 in bar
    // index 1 back to tick 960 in bar index 0, and the dialog receives 960 first. The voice is the
    // cursor's, 1.
    EXPECT_EQ(selectionRest, std::make_tuple(1, std::int64_t(960), std::int64_t(1 << 20), true));
    // Has to stop the test on failure, because `chosen[0]` is read next.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(tavlo::callLog().filter(QStringLiteral("setKeyboardScale")),
              QStringList{QStringLiteral("setKeyboardScale(%1, %2)").arg(chosen[0].first).arg(chosen[0].second)});
    EXPECT_EQ(w.window->session.undoStack().count(), 0);  // the document is not touched

    // The handler is still installed, so a dialog opened without a score would raise the count to
    // 2.
    w.window->session.setScore(nullptr);
    w.window->openIntelligentScaleDetection({});
    EXPECT_EQ(opened, 1);
}

TEST(ModalShiftCommand, OneUndoStepFromThePanesScale)
{
    TheoryWindow w;
    w.open(twoBars());  // E F F# G on string 1
    const std::string before = w.window->session.score()->document.dump();
    // The panes show C Major: the dialog starts from it.
    const int major = scaleIndex("Major Scale");
    const int dorian = scaleIndex("Dorian Mode");
    // Sets root C and the major scale in the panes before the command runs, since the dialog reads
    // its source scale from there.
    w.window->instrumentPanes.setScale(0, major);
    BoxCloser closer;
    QString source;
    bool accept = false;
    closer.answers.insert(QStringLiteral("ModalShiftDialog"), [&](QWidget* widget) {
        auto* dialog = qobject_cast<tavlo::dialogs::ModalShift*>(widget);
        ASSERT_NE(dialog, nullptr);
        source = dialog->sourceScale->text();
        // The target is chosen by writing the property that holds the scale number, so no scale
        // picker has to be opened and answered. Only the scale type is changed here.
        dialog->targetScale->setProperty("ScaleIndex", dorian);
        if (accept)
            dialog->accept();
    });
    w.window->runCommand(QStringLiteral("Tools_ModalShift"), QString());
    EXPECT_EQ(source, "Major Scale");
    EXPECT_EQ(w.window->session.undoStack().count(), 0);  // cancelled

    accept = true;
    w.window->runCommand(QStringLiteral("Tools_ModalShift"), QString());
    ASSERT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(w.window->session.undoStack().command(0)->text(), "Modal Shift");
    // E (fret 0) becomes E flat: string 2 fret 4.
    const Json& first = tavlo::beatRecord(w.window->session.score()->document, 0, 0, 0, 0)["notes"][0];
    // String and fret are packed into one number, so a single check covers both: 2 * 100 + 4 =
    // 204. E flat lies below the open first string, so the note has to change string.
    EXPECT_EQ(first["string"].get<int>() * 100 + first["value"].get<int>(), 204);
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.window->session.score()->document.dump(), before);
}

// With a capo and capo-relative notation the staff shows the notes a capo's
// width lower; the shift works on those written notes, not two capos lower.
TEST(ModalShiftCommand, CapoRelativeNotationCountsTheCapoOnce)
{
    TheoryWindow w;
    // The window's preference and the page's own flag are both set, so the command and the
    // notation agree on how the capo is written.
    w.window->preferences.capoRelativeNotation = true;
    w.window->scorePage->testProbes().capoRelativeNotation() = true;
    Json document = twoBars();  // frets 0..3 on string 1: written E F F# G under capo 2
    tavlo::trackRecord(document, 0)["offset"] = 2;
    w.open(std::move(document));
    // The rest of the test means something only if the page really writes this track two semitones
    // lower, so it stops here otherwise.
    ASSERT_EQ(w.window->scorePage->notationTransposition(0), -2);
    const int major = scaleIndex("Major Scale");
    const int dorian = scaleIndex("Dorian Mode");
    w.window->instrumentPanes.setScale(0, major);
    BoxCloser closer;
    QString count;
    closer.answers.insert(QStringLiteral("ModalShiftDialog"), [&](QWidget* widget) {
        auto* dialog = qobject_cast<tavlo::dialogs::ModalShift*>(widget);
        ASSERT_NE(dialog, nullptr);
        count = dialog->matching->text();
        dialog->targetScale->setProperty("ScaleIndex", dorian);
        dialog->accept();
    });
    w.window->runCommand(QStringLiteral("Tools_ModalShift"), QString());
    // Written E, F and G are in C major, F# is not.
    EXPECT_EQ(count, "3/4 notes matching");
    ASSERT_EQ(w.window->session.undoStack().count(), 1);
    // Written E becomes E flat: sounding F, string 2 fret 4 above the capo.
    const Json& first = tavlo::beatRecord(w.window->session.score()->document, 0, 0, 0, 0)["notes"][0];
    // This is the check that tells one capo from two. Lowered once more, the written E would be
    // read as D, which C major and C Dorian share, so the note would have no reason to leave
    // string 1, fret 0, packed as 100.
    EXPECT_EQ(first["string"].get<int>() * 100 + first["value"].get<int>(), 204);
}

// Both Detect buttons show the scale detection icon from the assets folder.
TEST(ScaleDetectionButtons, CarryTheDetectionIcon)
{
    application();
    ASSERT_TRUE(QFile::exists(tavlo::assetsDirectory() + QStringLiteral("icons/Tools_IntelligentScaleDetection.png")));
    // The song is copied out of the temporary document, which is destroyed at the end of this
    // statement. A reference would be left dangling.
    const Json song = twoBars()["song"];
    tavlo::dialogs::ModalShift shift(song, 0, 0, nullptr, QString(), {});
    // An icon without an image gives a null pixmap, so this shows that a picture was really
    // loaded. The file's existence was asserted first to keep the two causes of failure apart.
    EXPECT_FALSE(shift.detect->icon().pixmap(QSize(28, 28)).isNull());
    tavlo::dialogs::Scales scales(Json(), nullptr);
    const auto* detect = scales.findChild<QPushButton*>(QStringLiteral("ScaleDetect"));
    ASSERT_NE(detect, nullptr);
    EXPECT_FALSE(detect->icon().pixmap(QSize(18, 18)).isNull());
}

TEST(ScalesCommand, OpensOnThePanesScaleListensAndDetectSelectsTheResult)
{
    // Declared before the window, so the recorded outputs still exist while the window is being
    // destroyed.
    RecordedOutputs outputs;
    TheoryWindow w(RecordedOutputs::services());
    w.open(twoBars());  // E F F# G on string 1
    MainWindow& window = *w.window;
    const std::string before = window.session.score()->document.dump();
    window.preferences.playbackDevice = QStringLiteral("Keys / Out [0]");
    window.refreshOutputDevices();
    int stops = 0;
    // The callback refers to a local counter, so it has to be taken off the player again before
    // this test returns.
    tavlo::midi::testing::PlayerProbe::onStopped(window.transport.previewPlayer(), [&] { ++stops; });
    const int major = scaleIndex("Major Scale");
    // Root 7 and scale 3 differ from the D major selected later, so the dialog's starting state
    // can be told from its later choice.
    window.instrumentPanes.setScale(7, 3);

    // Detect runs the detection dialog inside the scales dialog's answer,
    // while that closer waits: a second closer takes the best result.
    BoxCloser detection;
    std::pair<int, int> best{-1, -1};
    detection.answers.insert(QStringLiteral("IntelligentScaleDetectionDialog"), [&](QWidget* widget) {
        auto* dialog = qobject_cast<tavlo::dialogs::IntelligentScaleDetection*>(widget);
        ASSERT_NE(dialog, nullptr);
        QTreeWidgetItem* first = dialog->results->topLevelItem(0);
        ASSERT_NE(first, nullptr);
        // The topmost result counts as the best one. Its item carries the root under UserRole and
        // the scale number under the role after it.
        dialog->results->setCurrentItem(first);
        best = {first->data(0, Qt::UserRole).toInt(), first->data(0, Qt::UserRole + 1).toInt()};
        dialog->setScale->click();
    });
    BoxCloser closer;
    int opens = 0;
    std::pair<int, int> opened{-1, -1};
    std::pair<int, int> afterDetect{-1, -1};
    bool heard = false;
    int stopsBeforeClosing = -1;
    closer.answers.insert(QStringLiteral("ScalesDialog"), [&](QWidget* widget) {
        auto* dialog = qobject_cast<tavlo::dialogs::Scales*>(widget);
        ASSERT_NE(dialog, nullptr);
        ++opens;
        opened = {dialog->currentRoot(), dialog->scaleIndex};
        // Recording starts after the dialog has opened, so the scale set on the panes above is not
        // in the log. The first entry is then the selection on the next line.
        tavlo::test::recordCalls();
        dialog->select(2, major);
        // Listen sounds D major from D4 on the track's output.
        dialog->listenButton->click();
        // A short MIDI message packed into an integer has the status in the lowest byte, then the
        // note, then the velocity. 0x643E90 is a note-on (0x90) for note 0x3E = 62, which is D4,
        // with velocity 100. The mask drops the channel, and velocity 0 is excluded because it
        // means note-off.
        heard = RecordedOutputs::waitFor(*outputs.keys, [](std::uint32_t m) {
            return (m & 0xF0) == 0x90 && ((m >> 8) & 0x7F) == 62 && ((m >> 16) & 0x7F) > 0;
        });
        dialog->detectButton->click();
        afterDetect = {dialog->currentRoot(), dialog->scaleIndex};
        // Read as the last step before the dialog closes, so stops caused by Listen or Detect are
        // not counted among those that closing must add.
        stopsBeforeClosing = stops;
    });

    // Nothing while saving.
    window.session.setSaving(true);
    window.runCommand(QStringLiteral("Tools_Scales"), QString());
    window.session.setSaving(false);
    EXPECT_EQ(opens, 0);

    window.runCommand(QStringLiteral("Tools_Scales"), QString());
    ASSERT_EQ(opens, 1);
    EXPECT_EQ(opened, std::make_pair(7, 3));  // the panes' scale
    EXPECT_TRUE(heard);
    EXPECT_EQ(closer.closed, QStringList{QStringLiteral("ScalesDialog")});
    EXPECT_EQ(detection.closed, QStringList{QStringLiteral("IntelligentScaleDetectionDialog")});
    ASSERT_GE(best.first, 0);
    EXPECT_EQ(afterDetect, best);
    // The dialog's choice, then the detection's (the panes, then the dialog's own report).
    const QString detected = QStringLiteral("setKeyboardScale(%1, %2)").arg(best.first).arg(best.second);
    EXPECT_EQ(tavlo::callLog().filter(QStringLiteral("setKeyboardScale")),
              QStringList({QStringLiteral("setKeyboardScale(2, %1)").arg(major), detected, detected}));
    EXPECT_EQ(std::make_pair(window.instrumentPanes.scaleRoot(), window.instrumentPanes.scaleType()), best);
    // Closing stopped the audition, and the command stopped it once more.
    EXPECT_GE(stops, stopsBeforeClosing + 2);
    EXPECT_EQ(window.session.undoStack().count(), 0);
    EXPECT_EQ(window.session.score()->document.dump(), before);

    // Detaches the callback that captured `stops`, so a stop during the window's destruction
    // cannot write to a dead variable.
    tavlo::midi::testing::PlayerProbe::onStopped(window.transport.previewPlayer(), nullptr);
    window.session.setScore(nullptr);
    window.runCommand(QStringLiteral("Tools_Scales"), QString());
    EXPECT_EQ(opens, 1);
}
