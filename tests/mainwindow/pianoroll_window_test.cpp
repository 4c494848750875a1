// The main window's piano-roll view: the settings the view mode hands over,
// the score it shows across whole-document steps, and the cursor follow.

#include "commandtest.h"

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAction>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using tavlo::Json;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// Shows the window, then switches it to the piano-roll layout.
void showPianoRollLayout(MainWindow& window)
{
    window.show();
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
}

}  // namespace

TEST(PianoRollWindow, ViewModeHandsTheSavedZoomOverWithoutNotifying)
{
    CommandWindow w;
    w.install(makeDocument(3, 2));
    MainWindow& window = *w.window;
    int notified = 0;
    window.pianoRoll->zoomChanged = [&](int, int) { ++notified; };
    window.preferences.pianoRollHorizontalZoom = 150;
    window.preferences.pianoRollVerticalZoom = 200;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    EXPECT_DOUBLE_EQ(window.pianoRoll->horizontalZoom, 1.5);
    EXPECT_DOUBLE_EQ(window.pianoRoll->verticalZoom, 2.0);
    EXPECT_DOUBLE_EQ(window.pianoRoll->canvas->rowHeight, 34.0);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(window.pianoRoll->score, window.session.score().get());
}

TEST(PianoRollWindow, CursorsFollowEachOther)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    PianoRollCanvas& canvas = *window.pianoRoll->canvas;
    const int bar2 = window.session.score()->tracks[0].bars[2].start;
    window.followPianoRollCursor(0, 0, 2, bar2);
    EXPECT_EQ(window.scorePage->editCursor().bar, 2);
    window.followPianoRollCursor(5, 0, 1, 0);
    EXPECT_EQ(window.scorePage->editCursor().bar, 2) << "another track than the score cursor's";
    EXPECT_EQ(canvas.track, 0);
}

// Undoing a whole-document step while the piano roll is hidden replaces the
// typed score; the view must not keep the old one (run under AddressSanitizer).
TEST(PianoRollWindow, WholeDocumentUndoLeavesNoStaleScoreBehind)
{
    CommandWindow w;
    w.install(makeDocument(3, 2));
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    Json document = window.session.score()->document;
    document["song"]["title"] = "Changed";
    window.commitDocument(QStringLiteral("Title"), std::move(document), MainWindow::Cursor{}, -1);
    window.preferences.layout = QStringLiteral("Page");
    window.applyViewMode();
    window.session.undoStack().undo();
    PianoRollView& view = *window.pianoRoll;
    EXPECT_TRUE(view.score == nullptr || view.score == window.session.score().get());
    EXPECT_TRUE(view.canvas->score == nullptr || view.canvas->score == window.session.score().get());
    view.setPlaybackTick(2000, true);
    view.canvas->tickToX(2000);
    QImage image(QSize(300, 300), QImage::Format_ARGB32);
    view.canvas->render(&image, QPoint(), QRegion(0, 0, 300, 300));
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    EXPECT_EQ(view.score, window.session.score().get());
    view.setPlaybackTick(-1, false);
}

TEST(PianoRollWindow, ClicksInTheShownViewMoveBothCursors)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PianoRollCanvas& canvas = *window.pianoRoll->canvas;
    const int x = int(canvas.barX[2]) + 40;
    const int y = (127 - 70) * 17 + 8;
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(x, y));
    EXPECT_EQ(canvas.cursorPitch, 70);
    EXPECT_EQ(canvas.cursorBar, 2);
    EXPECT_EQ(window.scorePage->editCursor().bar, 2);
    QTest::keyClick(&canvas, Qt::Key_Right);
    EXPECT_EQ(canvas.cursorTick, window.session.score()->tracks[0].bars[2].start + canvas.defaultLength);
}


// An opened score starts the piano roll at track 1, voice 1, bar 1, scrolled
// to the left; an undo keeps where it stands.
TEST(PianoRollWindow, AnOpenedScoreStartsAtItsFirstBar)
{
    CommandWindow w;
    w.install(makeDocument(2, 12));
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PianoRollView& view = *window.pianoRoll;
    QScrollBar* horizontal = view.scrollArea->horizontalScrollBar();
    auto standAway = [&] {
        view.setTrackAndBar(1, 1, 9);
        horizontal->setValue(horizontal->maximum());
        ASSERT_GT(horizontal->value(), horizontal->minimum()) << "the canvas must be wider than the view";
    };

    standAway();
    window.replaceScore(std::make_shared<tavlo::Score>(*window.session.score()), {1, 9, 1, 0, 1});
    EXPECT_EQ(view.track, 1);
    EXPECT_GT(horizontal->value(), horizontal->minimum());

    w.install(makeDocument(2, 12));
    EXPECT_EQ(view.score, window.session.score().get());
    EXPECT_EQ(view.track, 0);
    EXPECT_EQ(view.voice, 0);
    EXPECT_EQ(view.canvas->track, 0);
    EXPECT_EQ(view.canvas->cursorBar, 0);
    EXPECT_EQ(view.canvas->cursorTick, window.session.score()->tracks[0].bars[0].start);
    EXPECT_EQ(horizontal->value(), horizontal->minimum());
}

// Selecting notes in the piano roll enables the commands that act on them.
TEST(PianoRollWindow, ASelectionChangeRefreshesTheActions)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.applyViewMode();
    QAction* up = window.actionRegistry.action(QStringLiteral("Note_TransposeUpSemitone"));
    ASSERT_NE(up, nullptr);
    PianoRollCanvas& canvas = *window.pianoRoll->canvas;
    canvas.selection.clear();
    canvas.cursorBar = 1;
    canvas.cursorTick = window.session.score()->tracks[0].bars[1].start + 960;  // on a rest
    canvas.notifyChanged();
    window.updateActions();
    ASSERT_FALSE(up->isEnabled()) << "nothing selected and no note under the cursor";
    canvas.selectAll();
    EXPECT_TRUE(up->isEnabled());
    canvas.selection.clear();
    canvas.notifyChanged();
    EXPECT_FALSE(up->isEnabled());
}

// A solo or a mute changes what sounds, not the notes: the piano roll keeps
// its model through the step and its undo.
TEST(PianoRollWindow, SoloAndMuteLeaveThePianoRollModelAlone)
{
    CommandWindow w;
    w.install(makeDocument(2, 2));
    MainWindow& window = *w.window;
    showPianoRollLayout(window);
    ASSERT_TRUE(window.pianoRoll->isVisible());
    const int rebuilds = window.pianoRoll->canvas->modelRebuilds;
    window.trackSwitch(1, "isSolo", true);
    window.trackSwitch(0, "isMute", true);
    ASSERT_EQ(tavlo::trackRecord(window.session.score()->document, 1)["isSolo"], true);
    window.session.undoStack().undo();
    window.session.undoStack().redo();
    EXPECT_EQ(window.pianoRoll->canvas->modelRebuilds, rebuilds);
    // The counter does see a model rebuild.
    window.pianoRoll->setScore(window.session.score().get());
    EXPECT_EQ(window.pianoRoll->canvas->modelRebuilds, rebuilds + 1);
}

// A MIDI chord that completes its bar takes the piano roll's cursor to the
// next bar with the score cursor.
TEST(PianoRollWindow, AMidiChordCompletingItsBarMovesThePianoRollOn)
{
    CommandWindow w("[MIDIInput]\nEnabled=false\n");
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    showPianoRollLayout(window);
    ScorePage& page = *window.scorePage;
    page.setCursor({0, 0, 0, 3, 1});
    window.cursorChanged(false);
    ASSERT_EQ(window.pianoRoll->canvas->cursorBar, 0);
    window.transport.midiInput().setChord({{{64, 90, 0}, {59, 90, 0}}, false, window.cursorSelection(), page.cursorTick()});
    window.acceptMidiInput();
    EXPECT_TRUE(window.session.undoStack().actionText(false).endsWith(QStringLiteral("MIDI note input")));
    EXPECT_EQ(page.editCursor().bar, 1);
    EXPECT_EQ(window.pianoRoll->canvas->cursorBar, 1);
    EXPECT_EQ(window.pianoRoll->canvas->cursorTick, window.session.score()->tracks[0].bars[1].start);
}

// Navigation commands move the piano roll's cursor too; a piano-roll click
// while playing moves the playhead and lets the page follow from there.
TEST(PianoRollWindow, NavigationAndPlayingClicksReachBothViews)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    showPianoRollLayout(window);
    PianoRollCanvas& canvas = *window.pianoRoll->canvas;
    window.navigateCommand(QStringLiteral("Navigate_FileEnd"));
    EXPECT_EQ(window.scorePage->editCursor().bar, 3);
    EXPECT_EQ(canvas.cursorBar, 3);
    window.navigateCommand(QStringLiteral("Navigate_FileStart"));
    EXPECT_EQ(canvas.cursorBar, 0);

    window.transport.setPlaying(true);
    window.transport.playbackPlayer().running = true;
    window.transport.setFollowedBar(0);
    const int bar2 = window.session.score()->tracks[0].bars[2].start;
    window.followPianoRollCursor(0, 0, 2, bar2 + 960);
    EXPECT_EQ(window.scorePage->playbackPosition().playbackTick, bar2 + 960);
    EXPECT_EQ(window.trackOverview->playheadBar, 2);
    EXPECT_EQ(window.transport.followedBar(), -1) << "the next playhead update scrolls";
    window.transport.setPlaying(false);
    window.transport.playbackPlayer().running = false;
}

// A track picked in the track table or the chooser is the one the shown
// piano roll edits, at the cursor's bar.
TEST(PianoRollWindow, SelectingATrackHandsItToThePianoRoll)
{
    CommandWindow w;
    w.install(makeDocument(2, 4));
    MainWindow& window = *w.window;
    showPianoRollLayout(window);
    window.moveCursorToBar(2);
    ASSERT_EQ(window.pianoRoll->track, 0);
    window.selectTrack(1);
    EXPECT_EQ(window.scorePage->editCursor().track, 1);
    EXPECT_EQ(window.pianoRoll->track, 1);
    EXPECT_EQ(window.pianoRoll->canvas->cursorBar, 2);
    window.mixerPanel.trackPanel().tableClicked(0, 1);
    EXPECT_EQ(window.pianoRoll->track, 0);
}

// In the piano-roll layout the duration commands set the entry duration,
// and the notes drawn from then on have that length.
TEST(PianoRollWindow, DurationCommandsSetTheLengthOfDrawnNotes)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    showPianoRollLayout(window);
    const struct {
        const char* id;
        int ticks;
    } cases[] = {{"Rhythm_Eighth", 480}, {"Rhythm_Half", 1920}, {"Rhythm_Dotted", 2880}, {"Rhythm_Sixteenth", 360}};
    for (const auto& c : cases) {
        window.dispatchCommand(QLatin1String(c.id), QLatin1String(c.id));
        EXPECT_EQ(window.pianoRoll->defaultLength, c.ticks) << c.id;
    }
}
