// The dialog commands of the main window: each accepted dialog is one undo
// step with its text, a cancelled or untouched one changes nothing.

#include "call_log.h"
#include "commandtest.h"
#include "dialog_support.h"

#include "dialogs/keysignaturedialog.h"
#include "dialogs/rangedialogs.h"
#include "dialogs/tooloptions.h"
#include "dialogs/repeatdialogs.h"
#include "dialogs/selector.h"
#include "dialogs/tempodialog.h"
#include "edit/template.h"
#include "gp/gp.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;
using tavlo::test::named;

namespace {

// Drives one main window for a test. A test puts the cursor or a selection in place, calls run()
// with a scripted answer for the dialog it expects, and then compares the undo stack, the song
// JSON and the parsed score. Dialogs are matched by object name, so a wrong name in run() leaves
// the intended dialog without its answer.
struct DialogWindow : CommandWindow {
    explicit DialogWindow(const Json& document) { install(document); }

    // Runs the command with `answer` for the dialog named `dialogName`;
    // without an answer that dialog is rejected.
    void run(const char* id, const char* dialogName, BoxCloser::Answer answer = {})
    {
        // The tests move the cursor and selection directly on the page, so the actions are brought
        // up to date before the command is dispatched.
        window->updateActions();
        // The entry is overwritten on each run, also by the empty default. A run without an answer
        // therefore cancels the dialog even if an earlier run accepted it.
        closer.answers[QLatin1String(dialogName)] = std::move(answer);
        window->dispatchCommand(QLatin1String(id), QLatin1String(id));
    }

    // Bar and track count from 0. Beat and voice go back to 0 and the track falls back to the
    // first one, so nothing of an earlier position carries over. A test that needs another voice
    // must set it after this call.
    void cursorAt(int bar, int track = 0)
    {
        { tavlo::Cursor moved = window->scorePage->editCursor(); moved.bar = bar; moved.beat = 0; moved.voice = 0; window->scorePage->setCursor(moved); }
        // Drops the tick cached for the previous position, which would otherwise still describe
        // the old bar.
        window->scorePage->testProbes().cachedCursorTick() = -1;
        { tavlo::Cursor moved = window->scorePage->editCursor(); moved.track = track; window->scorePage->setCursor(moved); }
    }

    // Bars count from 0 and ticks are absolute. In the documents used here bar b starts at 960 +
    // 3840 * b, so bar 2 starts at 8640. `lastTick` is a position inside the last selected beat,
    // usually its start, not the end of the range.
    void select(int firstBar, long firstTick, int lastBar, long lastTick, bool wholeBars = false)
    {
        ScorePage& page = *window->scorePage;
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.anchorBar = lastBar; page.setSelection(range); }  // backwards on purpose: the commands order it
        { ScorePage::Selection range = page.selection(); range.anchorTick = lastTick; range.endBar = firstBar; range.endTick = firstTick; range.wholeBars = wholeBars; page.setSelection(range); }
    }

    // Looks the document up again on each call, so a check made after a commit or an undo reads
    // the current song.
    const Json& song() const { return window->session.score()->document["song"]; }
    // Counts undone commands too, as QUndoStack::count() does. Tests that undo something look at
    // index() when they need the number of applied steps.
    int steps() const { return window->session.undoStack().count(); }
    // Needs at least one command on the stack, since command() returns null for index -1. That is
    // why the tests assert the step count before they read the text.
    QString lastText() const { return window->session.undoStack().command(window->session.undoStack().count() - 1)->text(); }

    // `closed` keeps collecting dialog names over several runs, so a test that expects no dialog
    // later on has to clear it first.
    BoxCloser closer;
};

// Builds an answer that checks the dialog's type, applies `edit` if there is one, and accepts.
// Without `edit` the dialog is accepted exactly as it opened, which is how the tests check that
// presets alone change nothing. `edit` is captured by value because the answer runs after this
// function has returned.
template <typename T>
BoxCloser::Answer accepting(std::function<void(T&)> edit = {})
{
    return [edit](QWidget* widget) {
        auto* dialog = dynamic_cast<T*>(widget);
        // On a wrong type the fatal assertion returns from the lambda, so neither `edit` nor
        // accept() touches a null pointer.
        ASSERT_NE(dialog, nullptr);
        if (edit)
            edit(*dialog);
        dialog->accept();
    };
}

}  // namespace

// Goes through the three outcomes on one window: accepted untouched, cancelled, and accepted with
// a new value. Only the last may add a step.
TEST(TempoCommand, CommitsOneStepOnlyForAChange)
{
    DialogWindow w(tavlo::editing::newScoreDocument());
    w.run("Tempo_StartingTempo", "TempoDialog", accepting<tavlo::TempoDialog>());
    // Proves that the dialog did open; otherwise zero steps could just mean that the command never
    // ran.
    EXPECT_EQ(w.closer.closed, QStringList{"TempoDialog"});
    EXPECT_EQ(w.steps(), 0);
    w.run("Tempo_StartingTempo", "TempoDialog");
    EXPECT_EQ(w.steps(), 0);
    w.run("Tempo_StartingTempo", "TempoDialog", accepting<tavlo::TempoDialog>([](tavlo::TempoDialog& d) {
              named<QSpinBox>(d, "TempoBpm")->setValue(88);
          }));
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Tempo");
    // The tempo is held twice, in the JSON document and in the parsed score, and a commit has to
    // update both.
    EXPECT_EQ(w.song()["tempo"], 88);
    EXPECT_EQ(w.window->session.score()->tempo, 88);
}

TEST(TempoCommand, MixTableLinkMovesToTheFirstVoiceAndOpensTheMixTable)
{
    Json document = makeDocument(1, 2);
    // Voice 2 holds one half note from the bar start; the cursor stands on it.
    Json beat = tavlo::test::makeBeat(2, 1, 960);
    beat["notes"].push_back(tavlo::test::makeNote(2, 5));
    tavlo::measureRecord(document, 0, 0)["voices"][1]["beats"] = Json::array({beat});
    DialogWindow w(document);
    // Must come before the voice is set, because cursorAt() puts the voice back to 0.
    w.cursorAt(0);
    { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.voice = 1; w.window->scorePage->setCursor(moved); }
    // The whole document is compared as text, since a change made without an undo step would not
    // show in steps().
    const std::string before = w.window->session.score()->document.dump();
    tavlo::test::recordCalls();
    // Emitting the signal stands in for a click on the link. This answer neither accepts nor
    // rejects the dialog itself.
    w.run("Tempo_StartingTempo", "TempoDialog", [](QWidget* widget) {
        emit named<QLabel>(*widget, "TempoMixTableHelp")->linkActivated(QStringLiteral("mix-table"));
    });
    EXPECT_EQ(w.window->session.score()->document.dump(), before);
    // The mix table follows from the event loop, after the tempo dialog is gone.
    bool mixTableOpened = false;
    // Registering this answer after run() has returned is early enough only because the mix table
    // opens later, while qWaitFor() below runs the event loop.
    w.closer.answers[QStringLiteral("MixTableChangeDialog")] = [&](QWidget*) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible() && widget->objectName() == QLatin1String("TempoDialog"));
        mixTableOpened = true;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return mixTableOpened; }));
    // The cursor started in voice 1; only the voice may change, while bar and beat stay where they
    // were.
    EXPECT_EQ(w.window->scorePage->editCursor().voice, 0);
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 0);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 0);
    EXPECT_EQ(w.steps(), 0);
}

// Covers both directions of the command: on a bar with a repeat close it removes it at once, on a
// bar without one it asks for the count. In the header -1 means that none is set.
TEST(RepeatCommands, RepeatCloseAsksOnlyWhereNoneIsSet)
{
    Json document = makeDocument(1, 3);
    document["song"]["measureHeaders"][1]["repeatClose"] = 2;
    DialogWindow w(document);
    QAction* action = w.action("BarNotation_RepeatClose");

    w.cursorAt(1);
    w.run("BarNotation_RepeatClose", "RepeatCloseDialog");
    // No dialog may appear here. The rejecting default of run() would have cancelled it and left
    // the repeat close in place.
    EXPECT_TRUE(w.closer.closed.isEmpty());
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Repeat close");
    EXPECT_EQ(w.song()["measureHeaders"][1]["repeatClose"], -1);

    w.cursorAt(2);
    w.run("BarNotation_RepeatClose", "RepeatCloseDialog");
    EXPECT_EQ(w.closer.closed, QStringList{"RepeatCloseDialog"});
    EXPECT_EQ(w.steps(), 1);
    // The cancelled command must not leave its action looking switched on.
    EXPECT_FALSE(action->isChecked());

    w.run("BarNotation_RepeatClose", "RepeatCloseDialog", accepting<tavlo::RepeatCloseDialog>([](auto& d) {
              named<QSpinBox>(d, "RepeatCount")->setValue(4);
          }));
    ASSERT_EQ(w.steps(), 2);
    // The stored value is one less than the number in the dialog: a count of 4 is kept as 3.
    EXPECT_EQ(w.song()["measureHeaders"][2]["repeatClose"], 3);
    EXPECT_EQ(w.window->session.score()->tracks[0].bars[2].repeatClose, 3);
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.song()["measureHeaders"][2]["repeatClose"], -1);
}

// The cancelled first run shows that opening the dialog commits nothing. The second ticks one
// ending and expects the value in both the header and the parsed bar.
TEST(RepeatCommands, AlternateEndingsCommitTheTickedEndings)
{
    DialogWindow w(makeDocument(1, 3));
    w.cursorAt(1);
    w.run("BarNotation_AlternateEndings", "AlternateEndingsDialog");
    EXPECT_EQ(w.steps(), 0);
    w.run("BarNotation_AlternateEndings", "AlternateEndingsDialog",
          accepting<tavlo::AlternateEndingsDialog>([](auto& d) {
              named<QCheckBox>(d, "AlternateEnding_2")->setChecked(true);
          }));
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Alternate endings");
    EXPECT_EQ(w.song()["measureHeaders"][1]["repeatAlternative"], 2);
    EXPECT_EQ(w.window->session.score()->tracks[0].bars[1].repeatAlternative, 2);
}

TEST(RepeatCommands, CorpusHeadersAcceptedUntouchedPushNothing)
{
    TAVLO_REQUIRE_CORPUS();
    const auto path = tavlo::test::corpusDir() / "gp5" / "repeat-close-alternate-endings.gp5";
    const Json document = tavlo::gp::readFile(QString::fromStdString(path.string()));
    DialogWindow w(document);
    const int bars = w.window->session.score()->barCount;
    // Pins the bar count, so that the loop below is known to cover the expected headers.
    EXPECT_EQ(bars, 5);
    int repeatDialogs = 0;
    for (int bar = 0; bar < bars; ++bar) {
        SCOPED_TRACE(bar);
        w.cursorAt(bar);
        w.run("BarNotation_AlternateEndings", "AlternateEndingsDialog", accepting<tavlo::AlternateEndingsDialog>());
        // Only bars without a repeat close open the dialog. On the others the command would remove
        // the existing one and push a step.
        if (w.song()["measureHeaders"][size_t(bar)]["repeatClose"].get<int>() < 0) {
            w.run("BarNotation_RepeatClose", "RepeatCloseDialog", accepting<tavlo::RepeatCloseDialog>([](auto& d) {
                      named<QSpinBox>(d, "RepeatCount")->setValue(2);
                  }));
            ++repeatDialogs;
            // A new repeat close was made: take it back for the next bar.
            while (w.window->session.undoStack().index() > 0)
                w.window->session.undoStack().undo();
        }
        // Checks index() and not steps(), because the repeat closes undone above stay on the stack
        // as redoable commands.
        EXPECT_EQ(w.window->session.undoStack().index(), 0);
    }
    // Makes sure that the branch with the repeat dialog was taken for at least one bar.
    EXPECT_GT(repeatDialogs, 0);
}

// Each row gives the cursor bar, the button id of the dialog's scope choice, the bars that should
// end up with the new key, and whether the song key follows. Scope 0 changes the bar alone, scope
// 1 runs on until a bar with a different key, and scope 2 runs to the end.
TEST(KeySignatureCommand, FirstBarAlsoSetsTheSongKey)
{
    struct Row {
        int bar;
        int scope;
        std::vector<int> changed;
        bool songKey;
    };
    // Bars 6 and 7 start with another key. From bar 3, scope 1 thus stops after bar 5, while scope
    // 2 overwrites them as well.
    const Row rows[] = {
        {0, 0, {0}, true},
        {3, 1, {3, 4, 5}, false},  // bars 6.. already hold another key
        {3, 2, {3, 4, 5, 6, 7}, false},
    };
    for (const Row& row : rows) {
        // Packs the row into one number for the failure message: 31 is bar 3 with scope 1.
        SCOPED_TRACE(row.bar * 10 + row.scope);
        // A fresh document and window for each row keep the expected step count at exactly one.
        Json document = makeDocument(1, 8);
        for (int b = 6; b < 8; ++b)
            document["song"]["measureHeaders"][size_t(b)]["keySignature"]["value"] = Json::array({-2, 0});
        DialogWindow w(document);
        w.cursorAt(row.bar);
        w.run("BarNotation_KeySignature", "KeySignatureDialog",
              accepting<tavlo::KeySignatureDialog>([&row](tavlo::KeySignatureDialog& d) {
                  auto* tonic = named<QComboBox>(d, "KeyTonic");
                  // Selects by the item's data, not by its place in the list. The same 2 is
                  // expected as the first element of the stored key.
                  tonic->setCurrentIndex(tonic->findData(2));
                  d.applyTo()->button(row.scope)->setChecked(true);
              }));
        ASSERT_EQ(w.steps(), 1);
        EXPECT_EQ(w.lastText(), "Key signature");
        std::vector<int> changed;
        for (int b = 0; b < 8; ++b)
            if (w.song()["measureHeaders"][size_t(b)]["keySignature"]["value"] == Json::array({2, 0}))
                changed.push_back(b);
        EXPECT_EQ(changed, row.changed);
        EXPECT_EQ(w.song()["key"]["value"][0], row.songKey ? 2 : 0);
    }
}

TEST(KeySignatureCommand, TransposingClefGivesTheBassPreview)
{
    Json document = makeDocument(1, 2);
    tavlo::trackRecord(document, 0)["clefTranspose"] = -12;
    DialogWindow w(document);
    // Starts as false, so the test also fails if the dialog or its preview never appears.
    bool bass = false;
    w.run("BarNotation_KeySignature", "KeySignatureDialog", [&bass](QWidget* widget) {
        auto* preview = widget->findChild<tavlo::KeySignaturePreview*>(QStringLiteral("KeyPreview"));
        bass = preview && preview->bassClef();
        static_cast<QDialog*>(widget)->reject();
    });
    EXPECT_TRUE(bass);
    EXPECT_EQ(w.steps(), 0);
}

TEST(SelectorCommand, TakesTheViewSelectionAndCommitsUnderTheTitle)
{
    Json document = makeDocument(1, 4);
    DialogWindow w(document);
    // Bars 1 and 2 are selected. The last tick is 8740, 100 past the start of bar 2, which shows
    // that the dialog receives the exact tick and not a bar start.
    w.select(1, 960 + 3840, 2, 960 + 2 * 3840 + 100);
    bool preset = false;
    w.run("Tools_PalmMuteSetup", "PalmMuteDialog",
          accepting<tavlo::dialogs::Selector>([&preset](tavlo::dialogs::Selector& d) {
              // The presets are read inside the answer, while the dialog is open. Its bar boxes
              // count from 1, so bars 1 and 2 appear as 2 and 3.
              preset = d.useSelection->isChecked() && d.useSelection->isEnabled()
                       && named<QSpinBox>(d, "FirstBar")->value() == 2 && named<QSpinBox>(d, "LastBar")->value() == 3
                       && d.selectionLastTick == 960 + 2 * 3840 + 100;
              named<QCheckBox>(d, "AffectedString_1")->setChecked(true);
          }));
    EXPECT_TRUE(preset);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Palm Mute Setup");
    for (int b = 0; b < 4; ++b) {
        // Looks at the first note of each bar; only the two selected bars may have become palm
        // muted.
        const Json& note = w.song()["tracks"][0]["measures"][size_t(b)]["voices"][0]["beats"][0]["notes"][0];
        EXPECT_EQ(note["effect"]["palmMute"], b == 1 || b == 2) << b;
    }
    // Cancelled: nothing.
    w.run("Tools_LetRingSetup", "LetRingDialog");
    EXPECT_EQ(w.steps(), 1);
}

TEST(SelectorCommand, ANonStringTrackNameIsAMenuCommandWarning)
{
    DialogWindow w(makeDocument(2, 2));
    // The bad value is written straight into the installed document, so it is the command that
    // meets it and not the loading of the score.
    tavlo::trackRecord(w.window->session.score()->document, 1)["name"] = 7;
    w.closer.closeEveryDialog = true;
    w.run("Tools_DynamicsSetup", "DynamicOptionsDialog");
    // The warning is awaited with the event loop running, as it need not be up when run() returns.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.closer.titles.isEmpty(); }));
    EXPECT_EQ(w.closer.titles, QStringList{"Menu command"});
    ASSERT_EQ(w.closer.texts.size(), 1);
    EXPECT_TRUE(w.closer.texts[0].contains(QLatin1String("type must be string"))) << w.closer.texts[0].toStdString();
    // The options dialog itself must not have been shown.
    EXPECT_TRUE(w.closer.closed.isEmpty());
}

TEST(ToolOptionsCommand, TheSelectionSetsTheBarsAndAnUnchangedSongMakesNoStep)
{
    Json document = makeDocument(2, 6);
    tavlo::trackRecord(document, 1)["isPercussionTrack"] = true;
    DialogWindow w(document);
    { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.track = 1; w.window->scorePage->setCursor(moved); }
    w.select(1, 960 + 3840, 3, 960 + 3 * 3840);
    for (const char* id : {"Tools_AutomaticFingerPositioning", "Tools_ArrangeBars"}) {
        SCOPED_TRACE(id);
        // 0 is no valid bar number in the dialog, so a dialog that never opened is caught by the
        // comparison below.
        int first = 0;
        int last = 0;
        w.run(id, "FingerPositioningDialog", accepting<tavlo::dialogs::ToolOptions>([&](auto& d) {
                  first = d.firstBar->value();
                  last = d.lastBar->value();
              }));
        // Selected bars 1 to 3 appear as 2 to 4, because the dialog counts from 1.
        EXPECT_EQ(std::make_pair(first, last), std::make_pair(2, 4));
        EXPECT_EQ(w.steps(), 0);  // a percussion track comes back unchanged
    }
}

// Follows one window through switching the loop on, off, cancelling, and on again. The transport,
// the marks on the page and the action's checked state must agree after each step.
TEST(LoopCommand, BarRangeLoopsFromTheFirstBarStartToTheLastBarEnd)
{
    DialogWindow w(makeDocument(1, 8));
    QAction* action = w.action("Transport_Loop");
    const auto& bars = w.window->session.score()->tracks[0].bars;
    w.run("Transport_Loop", "PlayLoopedDialog", accepting<tavlo::dialogs::LoopOptions>([](auto& d) {
              d.barRange->setChecked(true);
              // Set before the first bar, so that the range does not run backwards while it is
              // edited: 6 as the end first, then 3 as the start.
              d.lastBar->setValue(6);
              d.firstBar->setValue(3);
          }));
    EXPECT_TRUE(w.window->transport.loop().enabled);
    EXPECT_FALSE(w.window->transport.loop().wholeScore);
    // Bars 3 to 6 in the dialog are indexes 2 to 5. The end tick is where the last bar ends, so
    // that bar is played in full.
    EXPECT_EQ(w.window->transport.loop().startTick, bars[2].start);
    EXPECT_EQ(w.window->transport.loop().endTick, bars[5].start + bars[5].length);
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(w.window->scorePage->loopMarks().loopStartTick, bars[2].start);
    EXPECT_EQ(w.window->scorePage->loopMarks().loopEndTick, bars[5].start + bars[5].length);

    // On: switched off without a dialog.
    w.closer.closed.clear();
    w.run("Transport_Loop", "PlayLoopedDialog");
    EXPECT_TRUE(w.closer.closed.isEmpty());
    EXPECT_FALSE(w.window->transport.loop().enabled);
    EXPECT_FALSE(action->isChecked());
    // -1 means that the page shows no loop marks.
    EXPECT_EQ(w.window->scorePage->loopMarks().loopStartTick, -1);

    // Cancelled: stays off, the action unchecked again.
    w.run("Transport_Loop", "PlayLoopedDialog");
    EXPECT_EQ(w.closer.closed, QStringList{"PlayLoopedDialog"});
    EXPECT_FALSE(w.window->transport.loop().enabled);
    EXPECT_FALSE(action->isChecked());

    // The bar range is remembered and starts at the cursor: untouched, one bar.
    w.cursorAt(4);
    w.run("Transport_Loop", "PlayLoopedDialog", accepting<tavlo::dialogs::LoopOptions>([](auto& d) {
              // The kind of range survives from the earlier accepted dialog, but the bars do not:
              // cursor index 4 gives bar 5 for both ends, not the former 3 to 6.
              EXPECT_TRUE(d.barRange->isChecked());
              EXPECT_EQ(d.firstBar->value(), 5);
              EXPECT_EQ(d.lastBar->value(), 5);
          }));
    EXPECT_TRUE(w.window->transport.loop().enabled);
    EXPECT_EQ(w.window->transport.loop().startTick, bars[4].start);
    EXPECT_EQ(w.window->transport.loop().endTick, bars[4].start + bars[4].length);
    EXPECT_EQ(w.window->scorePage->loopMarks().loopEndTick, bars[4].start + bars[4].length);
    // A loop belongs to playback and not to the song, so none of these runs may add an undo step.
    EXPECT_EQ(w.steps(), 0);
}

// A loop chosen while a selection is being played replaces that range: the
// loop's range is shown, and switching the loop off ends the range as well.
TEST(LoopCommand, TakesOverFromAPlayedSelection)
{
    DialogWindow w(makeDocument(1, 8));
    const auto& bars = w.window->session.score()->tracks[0].bars;
    // Sets the state of a selection being played without starting playback.
    w.window->transport.setRangePlayback(true);
    w.run("Transport_Loop", "PlayLoopedDialog", accepting<tavlo::dialogs::LoopOptions>([](auto& d) {
              d.barRange->setChecked(true);
              d.lastBar->setValue(3);
              d.firstBar->setValue(2);
          }));
    ASSERT_TRUE(w.window->transport.loop().enabled);
    EXPECT_FALSE(w.window->transport.isRangePlayback());
    EXPECT_EQ(w.window->scorePage->loopMarks().loopStartTick, bars[1].start);
    EXPECT_EQ(w.window->scorePage->loopMarks().loopEndTick, bars[2].start + bars[2].length);

    // Set again because choosing the loop has just cleared it; switching the loop off has to clear
    // it too.
    w.window->transport.setRangePlayback(true);
    w.run("Transport_Loop", "PlayLoopedDialog");
    EXPECT_FALSE(w.window->transport.loop().enabled);
    EXPECT_FALSE(w.window->transport.isRangePlayback());
    EXPECT_EQ(w.window->scorePage->loopMarks().loopStartTick, -1);
}

TEST(LoopCommand, SelectionLoopEndsAfterTheLastSelectedBeat)
{
    DialogWindow w(makeDocument(1, 4));
    // From the second beat of bar 1 to the first beat of bar 2 (quarter notes).
    w.select(1, 960 + 3840 + 960, 2, 960 + 2 * 3840);
    w.run("Transport_Loop", "PlayLoopedDialog", accepting<tavlo::dialogs::LoopOptions>([](auto& d) {
              // An active selection is already the chosen range when the dialog opens.
              EXPECT_TRUE(d.selection->isChecked());
              d.speedTrainer->setChecked(true);
              d.startTempo->setValue(70);
          }));
    EXPECT_TRUE(w.window->transport.loop().enabled);
    EXPECT_TRUE(w.window->transport.loop().speedTrainer);
    EXPECT_EQ(w.window->transport.loop().startPercent, 70);
    EXPECT_EQ(w.window->transport.loop().startTick, 960 + 3840 + 960);
    // The selection ends at tick 8640, the start of its last beat. The loop adds that quarter
    // note's 960 ticks and ends at 9600, so the beat is heard.
    EXPECT_EQ(w.window->transport.loop().endTick, 960 + 2 * 3840 + 960);
    // The choice is also kept in the session's dialog state.
    EXPECT_EQ(w.window->session.dialogs().loopRangeKind(), tavlo::dialogs::LoopSelection);
}

TEST(ClearBarsCommand, EmptiesTheRangeOnEveryTrackInOneStep)
{
    Json document = makeDocument(2, 8);
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 8; ++b) {
            Json beat = tavlo::test::makeBeat(1, 1, 960 + 3840 * b);
            beat["notes"].push_back(tavlo::test::makeNote(3, 7));
            // Fills the second voice of each bar too. With an empty one, the check that clearing
            // reaches both voices would pass without proving anything.
            tavlo::measureRecord(document, t, b)["voices"][1]["beats"] = Json::array({beat});
        }
    DialogWindow w(document);
    // Puts the cursor outside the range, so that its final place in bar 3 can be told from where
    // it started.
    w.cursorAt(7);
    w.select(3, 960 + 3 * 3840, 5, 960 + 5 * 3840);
    bool preset = false;
    w.run("Bar_Clear", "Clear BarsBarsDialog", accepting<tavlo::dialogs::ClipboardRange>([&preset](auto& d) {
              // The dialog opens with the selected bars, counted from 1, and with the current
              // track only; the answer then widens it to all tracks.
              preset = d.firstBar->value() == 4 && d.lastBar->value() == 6 && d.currentTrackOnly->isChecked();
              d.allTracks->setChecked(true);
          }));
    EXPECT_TRUE(preset);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Clear bars");
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 8; ++b)
            for (int v = 0; v < 2; ++v) {
                const bool empty = w.song()["tracks"][size_t(t)]["measures"][size_t(b)]["voices"][size_t(v)]["beats"].empty();
                // Bars 3 to 5 must be empty in both tracks and voices, and the bars around them
                // must keep their beats.
                EXPECT_EQ(empty, b >= 3 && b <= 5) << t << " " << b << " " << v;
            }
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 3);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 0);
    EXPECT_FALSE(w.window->scorePage->selection().active);

    // The current track only, without a selection: from the cursor bar.
    w.window->session.undoStack().undo();
    w.cursorAt(6, 1);
    w.run("Bar_Clear", "Clear BarsBarsDialog", accepting<tavlo::dialogs::ClipboardRange>());
    // The undone first step leaves the stack count at 1, so only index() shows that a new step was
    // really made.
    ASSERT_EQ(w.window->session.undoStack().index(), 1);
    // Accepted untouched, the dialog clears the cursor bar of the second track; the same bar of
    // the first track keeps its beats.
    EXPECT_TRUE(w.song()["tracks"][1]["measures"][6]["voices"][0]["beats"].empty());
    EXPECT_FALSE(w.song()["tracks"][0]["measures"][6]["voices"][0]["beats"].empty());
}
