// Applying a changed preferences record to the window, and the accepted
// record's undo limits and shortcuts.

#include "call_log.h"
#include "commandtest.h"

#include "edit/undostack.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"

#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QTableWidget>

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// Applies `change` to a copy of the window's record the way the dialog's
// preview does: the window holds the new record, the old one is handed in.
void preview(MainWindow& window, const std::function<void(Preferences&)>& change)
{
    // The copy has to be taken before the change runs: applyPreferences compares the two records,
    // and with equal ones it would see nothing to do.
    const Preferences old = window.preferences;
    change(window.preferences);
    window.applyPreferences(old);
}

// The regions the score view is asked to repaint while alive.
struct PaintRecorder : QObject {
    // Qt passes the widget's events here before the widget handles them, and removes the filter
    // when either object is destroyed.
    explicit PaintRecorder(QWidget* widget) : target(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == target && event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        // False lets the event go on, so the page still paints as usual.
        return false;
    }
    QWidget* target;
    QList<QRegion> regions;
};

}  // namespace

// Changes one preference at a time and checks that just the matching step ran, with relayoutCount
// telling light steps from a full one.
TEST(ApplyPreferences, SmallChangesTakeOnlyTheirOwnStep)
{
    CommandWindow w;
    w.install(makeDocument(2, 2));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;

    // Chord delay: restarted only while the readout is pending.
    window.chordReadout.timer().stop();
    preview(window, [](Preferences& p) { p.chordDelayMs = 400; });
    EXPECT_FALSE(window.chordReadout.timer().isActive());
    // Started with 5000 ms, so the interval of 600 afterwards can only come from the preference.
    window.chordReadout.timer().start(5000);
    preview(window, [](Preferences& p) { p.chordDelayMs = 600; });
    EXPECT_TRUE(window.chordReadout.timer().isActive());
    EXPECT_EQ(window.chordReadout.timer().interval(), 600);
    window.chordReadout.timer().stop();

    // A MIDI input field reopens the input (the reopening stops the chord window).
    window.transport.midiInput().chordTimer().start(5000);
    preview(window, [](Preferences& p) { p.midiInputSensitivity = 120; });
    EXPECT_FALSE(window.transport.midiInput().chordTimer().isActive());

    // None of these lays the score out again.
    const int runs = page.testProbes().relayoutCount;
    preview(window, [](Preferences& p) { p.selectionColor = QColor(1, 2, 3); });
    EXPECT_EQ(page.colors().selectionColor, QColor(1, 2, 3));
    preview(window, [](Preferences& p) { p.showDynamics = !p.showDynamics; });
    EXPECT_EQ(page.displayOptions().showDynamics, window.preferences.showDynamics);
    preview(window, [](Preferences& p) { p.playheadThickness = 4; });
    EXPECT_EQ(page.colors().playheadThickness, 4);
    EXPECT_EQ(page.testProbes().relayoutCount, runs);

    // A view field takes the full path.
    preview(window, [](Preferences& p) { p.zoom = 170; });
    // The preference is a percentage and the page wants a factor: 170 becomes 1.7.
    EXPECT_DOUBLE_EQ(page.spacing().zoom, 1.7);
    EXPECT_GT(page.testProbes().relayoutCount, runs);
    EXPECT_EQ(window.zoomCombo->currentText(), QStringLiteral("170%"));
}

TEST(ApplyPreferences, PianoRollSettingsReachTheViewAndTheCanvas)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    auto* canvas = window.pianoRoll->canvas;
    int notified = 0;
    // Counts the canvas's change notices; the pitch hint switch must cause exactly one.
    canvas->changed = [&] { ++notified; };
    preview(window, [](Preferences& p) { p.pitchHints = !p.pitchHints; });
    EXPECT_EQ(canvas->pitchHintsShown, window.preferences.pitchHints);
    EXPECT_EQ(notified, 1);

    tavlo::test::recordCalls();
    // Two values are out of range and get limited on the way to the view: opacity 140 becomes 100
    // percent, or 1.0 on the canvas, and the wheel setting 9 becomes 3. The zoom of 250 is allowed
    // and turns into 2.5.
    preview(window, [](Preferences& p) {
        p.alternateTrackOpacity = 140;
        p.verticalScrollWheel = 9;
        p.pianoRollHorizontalZoom = 250;
    });
    EXPECT_EQ(window.pianoRoll->otherTrackOpacityPercent, 100);
    EXPECT_DOUBLE_EQ(canvas->otherTrackOpacity, 1.0);
    EXPECT_EQ(window.pianoRoll->verticalScrollWheel, 3);
    // At least one more notice is required, but how many the three settings cause together is left
    // open.
    EXPECT_GE(notified, 2);
    EXPECT_DOUBLE_EQ(window.pianoRoll->horizontalZoom, 2.5);
    EXPECT_EQ(window.pianoRoll->horizontalZoomLabel->text(), QStringLiteral("H 250%"));

    const int computed = window.services.instrumentViewComputations;
    // The stripe opacity must recompute the instrument view once, neither skipping it nor
    // repeating it.
    preview(window, [](Preferences& p) { p.keyStripeOpacity = 40; });
    EXPECT_EQ(window.services.instrumentViewComputations, computed + 1);
}

TEST(ApplyPreferences, FontAndMetronomePortTogetherDoNotResequence)
{
    CommandWindow w;
    w.install(makeDocument());
    MainWindow& window = *w.window;
    // Resequencing matters while playback runs, so the transport has to be playing for the port
    // change to have an effect.
    window.transport.setPlaying(true);
    tavlo::test::recordCalls();
    // A font change made together with the port takes another path, on which playback is not
    // resequenced.
    preview(window, [](Preferences& p) {
        p.metronomePort = 3;
        p.scoreFonts[0].pointSize += 2;
    });
    EXPECT_FALSE(callLog().contains(QStringLiteral("resequencePlayback(false)")));
    // The port alone does.
    preview(window, [](Preferences& p) { p.metronomePort = 2; });
    EXPECT_TRUE(callLog().contains(QStringLiteral("resequencePlayback(false)")));
    window.transport.setPlaying(false);
}

TEST(ApplyPreferences, PlayheadThicknessRepaintsTheOldLineWithItsMargin)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    window.show();
    ScorePage& page = *window.scorePage;
    // The old thickness is set directly and applied, so that the preview below is the only change
    // seen by the recorder.
    window.preferences.playheadThickness = 5;
    window.applyViewMode();
    // The first bar starts at 960 and lasts 3840 ticks, so this is 5760, the second quarter of bar
    // 2, well inside the four bars.
    page.setPlaybackTick(960 + 3840 + 960);
    // Flushes paints still waiting from showing the window, which would otherwise be recorded as
    // the first region.
    QCoreApplication::processEvents();
    ASSERT_FALSE(page.playheadRect().isEmpty());

    PaintRecorder recorder(&page);
    preview(window, [](Preferences& p) { p.playheadThickness = 1; });
    QCoreApplication::processEvents();
    const QRectF head = page.playheadRect();
    // The region must cover the old, thicker line: the playhead's rectangle in widget coordinates,
    // grown by 7 on each side, rounded outwards and cut to the page as Qt does with updates.
    const QRect expected = QRectF(page.toWidgetRect(head)).adjusted(-7, -7, 7, 7).toAlignedRect() & page.rect();
    ASSERT_FALSE(recorder.regions.isEmpty());
    EXPECT_EQ(recorder.regions.front().boundingRect(), expected);
    window.hide();
}

TEST(ApplyPreferences, DeviceAndPatchChanges)
{
    CommandWindow w;
    w.install(makeDocument(3, 1));
    MainWindow& window = *w.window;
    QComboBox& combo = *window.outputCombo;
    {
        // Filling the list changes the current index; blocked signals keep the window's own
        // handler from reacting.
        const QSignalBlocker blocker(&combo);
        combo.clear();
        combo.addItem(QStringLiteral("Synth"), 4);
        combo.addItem(QStringLiteral("None"), -1);
        combo.setCurrentIndex(0);
    }
    int handlerRuns = 0;
    // Connected after the list is filled, so it counts index changes made by the preview. It must
    // stay at zero: the new device is selected without the handler running as if the user had
    // picked it.
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++handlerRuns; });
    window.preferences.playbackDevice = QStringLiteral("Synth");
    window.transport.setAudioProblemShown(true);
    // "@none" is matched to the entry whose data is -1, not to one with that text.
    preview(window, [](Preferences& p) { p.playbackDevice = QStringLiteral("@none"); });
    EXPECT_EQ(combo.currentData().toInt(), -1);
    EXPECT_EQ(handlerRuns, 0);
    EXPECT_FALSE(window.transport.audioProblemWasShown());

    // A patch change while stopped: every cached program goes, relabelled at the cursor.
    for (int row = 0; row < 3; ++row) {
        if (!window.trackMixer->item(row, 7))
            window.trackMixer->setItem(row, 7, new QTableWidgetItem);
        // A stale program number in each cell; it has to be replaced by the track's own
        // instrument.
        window.trackMixer->item(row, 7)->setData(Qt::UserRole + 30, 25);
    }
    // Tick 500 differs from the cursor's tick, so refreshTick() reveals whether the labels were
    // made again.
    window.mixerPanel.followInstruments(nullptr, 500);  // labels made at tick 500
    // Kept for comparing addresses only; a different one means the catalogue was built anew.
    const tavlo::PatchCatalogue* before = window.patchCatalogue.get();
    tavlo::test::recordCalls();
    preview(window, [](Preferences& p) { p.playbackPatches[1] = QStringLiteral("Other"); });
    EXPECT_NE(window.patchCatalogue.get(), before);
    // The cached programs were dropped and the cells labelled again at the cursor.
    EXPECT_EQ(window.mixerPanel.refreshTick(), window.scorePage->cursorTick());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window.trackMixer->item(row, 7)->data(Qt::UserRole + 30).toInt(),
                  window.session.score()->tracks[size_t(row)].instrument)
            << row;

    // Without a score only the catalogue is rebuilt.
    window.session.setScore(nullptr);
    before = window.patchCatalogue.get();
    tavlo::test::recordCalls();
    // Without tracks there is nothing to relabel, so this tick must survive the patch change
    // although the catalogue is replaced.
    const long refreshed = window.mixerPanel.refreshTick();
    preview(window, [](Preferences& p) { p.playbackPatches[1] = QStringLiteral("General MIDI"); });
    EXPECT_NE(window.patchCatalogue.get(), before);
    EXPECT_EQ(window.mixerPanel.refreshTick(), refreshed);
}

// A zoom change takes the full path; patch and device changes in the same record must still be
// carried out and not be swallowed by it.
TEST(ApplyPreferences, PatchesAndDevicesFollowAViewChangeMadeWithThem)
{
    CommandWindow w;
    w.install(makeDocument(2, 1));
    MainWindow& window = *w.window;
    if (!window.trackMixer->item(0, 7))
        window.trackMixer->setItem(0, 7, new QTableWidgetItem);
    // A program the track does not use, so a cell that was not relabelled would still show 99.
    window.trackMixer->item(0, 7)->setData(Qt::UserRole + 30, 99);
    window.transport.setAudioProblemShown(true);
    const tavlo::PatchCatalogue* before = window.patchCatalogue.get();
    preview(window, [](Preferences& p) {
        p.zoom = 140;
        p.playbackPatches[0] = QStringLiteral("Other");
        p.playbackDevices[1] = QStringLiteral("Synth 3");
    });
    EXPECT_DOUBLE_EQ(window.scorePage->spacing().zoom, 1.4);
    EXPECT_NE(window.patchCatalogue.get(), before);
    // The cached program was dropped and the cell labelled again.
    EXPECT_EQ(window.trackMixer->item(0, 7)->data(Qt::UserRole + 30).toInt(), window.session.score()->tracks[0].instrument);
    EXPECT_FALSE(window.transport.audioProblemWasShown());
}

TEST(AcceptPreferences, UndoLimitsInSixtyFourBitsAndEditedShortcuts)
{
    // The setting is limited to 1 through 2048 MiB: 0 is raised to 1 and 5000 lowered to 2048.
    // 2048 MiB is 2147483648 bytes, one more than a signed 32-bit integer holds, so the product
    // needs 64 bits.
    const struct {
        int mebibytes;
        std::uint64_t bytes;
    } cases[] = {{0, 1048576}, {1, 1048576}, {2048, 2147483648ULL}, {5000, 2147483648ULL}};
    CommandWindow w;
    w.install(makeDocument());
    MainWindow& window = *w.window;
    for (const auto& c : cases) {
        Preferences edited = window.preferences;
        edited.undoCacheMiB = c.mebibytes;
        window.acceptPreferences(edited, {});
        EXPECT_EQ(window.session.undoStack().budgetBytes(), c.bytes) << c.mebibytes;
    }

    // Three commands of 1 MiB each survive a 2048 MiB budget.
    for (int i = 0; i < 3; ++i) {
        auto* command = new ScoreEditCommand(QStringLiteral("Big"), [](bool) {}, 0);
        // The cost is set by hand, so the stack counts 1 MiB without the command holding that
        // much.
        command->cost = MemoryUndoStack::mebibyte;
        window.session.undoStack().push(command);
    }
    Preferences edited = window.preferences;
    edited.undoCacheMiB = 2048;
    // With a step limit of 0 the three commands stay, so it does not mean keeping zero steps.
    edited.undoStepLimit = 0;
    // The second id belongs to no action and must be passed over without keeping the first from
    // being applied.
    QHash<QString, QKeySequence> shortcuts{{QStringLiteral("Edit_SelectAll"), QKeySequence(QStringLiteral("Ctrl+F9"))},
                                           {QStringLiteral("No_Such_Action"), QKeySequence(QStringLiteral("F8"))}};
    window.acceptPreferences(edited, shortcuts);
    // 3 MiB are far below the budget; a budget that had overflowed to a negative or tiny value
    // would have dropped commands.
    EXPECT_EQ(window.session.undoStack().index(), 3);
    EXPECT_EQ(window.preferences.undoCacheMiB, 2048);
    EXPECT_EQ(w.action("Edit_SelectAll")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F9")));

    // A step limit below the history trims at once.
    edited.undoStepLimit = 1;
    window.acceptPreferences(edited, {});
    EXPECT_EQ(window.session.undoStack().index(), 1);
}
