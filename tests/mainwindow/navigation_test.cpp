// Cursor moves, keyboard selection extension, the navigation commands and
// the seeks of a running playback.

#include "timeline_probe.h"
#include "call_log.h"
#include "commandtest.h"

#include "view/overview.h"
#include "view/scorepage.h"

#include "panes/scorepanes.h"
#include <QScrollBar>

using tavlo::midi::testing::PlayerProbe;

using tavlo::Json;
using tavlo::test::beatsOf;
using tavlo::test::CommandWindow;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;

namespace {

// Three bars; bar 1 holds only empty beats, so extension skips it.
Json threeBarsWithAnEmptyMiddle()
{
    Json doc = makeDocument(1, 3);
    // Status 0 on each beat of the bar with index 1 makes the bar empty while its length, and so
    // the ticks after it, stay the same.
    for (Json& beat : beatsOf(doc, 0, 1))
        beat["status"]["value"] = 0;
    return doc;
}

// Puts a window into the playing state for one scope without starting real playback. Both flags
// are set because a seek needs the player running as well as the transport playing. It holds only
// a reference, so the window must outlive it.
struct Playing {
    explicit Playing(MainWindow& window) : window(window)
    {
        window.transport.setPlaying(true);
        window.transport.playbackPlayer().running = true;
        // Done last, so that anything requested while the state was set up is not taken for a seek
        // of the test.
        PlayerProbe::clearRequests(window.transport.playbackPlayer());
    }
    ~Playing()
    {
        window.transport.setPlaying(false);
        window.transport.playbackPlayer().running = false;
        // Removes a mapping installed by the test, so that the next scope starts with the
        // timeline's own.
        tavlo::midi::testing::TimelineProbe::setTimelineTickOf(window.transport.playbackTimeline(), nullptr);
    }
    MainWindow& window;
};

}  // namespace

// The first press only marks the beat under the cursor; later presses move the cursor and the end
// while the anchor stays. The second argument chooses whole bars when true and single beats when
// false.
TEST(Navigation, ShiftRightMarksThenExtendsAcrossBars)
{
    CommandWindow w;
    w.install(threeBarsWithAnEmptyMiddle());
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.beat = 3; page.setCursor(moved); }
    window.extendSelection(Qt::Key_Right, false);
    EXPECT_TRUE(page.selection().active);
    EXPECT_EQ(page.editCursor().bar, 0);
    EXPECT_EQ(page.editCursor().beat, 3);
    // The score starts at tick 960, a beat is 960 ticks and a bar 3840, so beat 3 of bar 0 starts
    // at 3840. Anchor and end are equal: a beat selection stores the start of its last beat, not
    // its end.
    EXPECT_EQ(page.selection().anchorTick, 960 + 3 * 960);
    EXPECT_EQ(page.selection().endTick, 960 + 3 * 960);

    window.extendSelection(Qt::Key_Right, false);
    // From the last beat of bar 0 the next non-empty beat is the first one of bar 2.
    EXPECT_EQ(page.editCursor().bar, 2);
    EXPECT_EQ(page.editCursor().beat, 0);
    EXPECT_EQ(page.selection().anchorBar, 0);
    EXPECT_EQ(page.selection().endBar, 2);
    // Start of bar 2: 960 + 7680 = 8640.
    EXPECT_EQ(page.selection().endTick, 960 + 2 * 3840);

    { tavlo::Cursor moved = page.editCursor(); moved.beat = 3; page.setCursor(moved); }
    window.extendSelection(Qt::Key_Right, false);  // last non-empty beat of the score
    // With no further beat to reach, the cursor stays where it is instead of adding a bar.
    EXPECT_EQ(page.editCursor().bar, 2);
    EXPECT_EQ(page.editCursor().beat, 3);

    window.extendSelection(Qt::Key_Left, false);
    EXPECT_EQ(page.editCursor().beat, 2);
}

// Covers the change from beat to whole-bar selection, the turn to the left of the anchor bar, and
// the stop at the first bar.
TEST(Navigation, WholeBarExtensionRestartsAndStopsAtBarZero)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 1; page.setCursor(moved); }
    // Leaves a beat selection active, so that the whole-bar call after it has something to
    // replace. That call marks the cursor bar without moving.
    window.extendSelection(Qt::Key_Right, false);
    window.extendSelection(Qt::Key_Right, true);  // restarts as whole bars
    EXPECT_TRUE(page.selection().wholeBars);
    EXPECT_EQ(page.editCursor().bar, 1);
    // Bar 1 covers ticks 4800 to 8639. The end is one tick short of the next bar, so bar 2 is not
    // touched.
    EXPECT_EQ(page.selection().anchorTick, 960 + 3840);
    EXPECT_EQ(page.selection().endTick, 960 + 2 * 3840 - 1);
    window.extendSelection(Qt::Key_Left, true);
    EXPECT_EQ(page.editCursor().bar, 0);
    // Extending to the left swaps the edges: the anchor moves to the last tick of bar 1, 8639, and
    // the end to the start of bar 0, 960. With the old anchor of 4800, bar 1 would drop out of the
    // selection.
    EXPECT_EQ(page.selection().anchorTick, 960 + 2 * 3840 - 1);
    EXPECT_EQ(page.selection().endTick, 960);

    // Recording begins right before the call under test, so the empty log speaks for that call.
    tavlo::test::recordCalls();
    window.extendSelection(Qt::Key_Left, true);  // at bar 0: nothing, not even the follow-up
    EXPECT_EQ(page.editCursor().bar, 0);
    EXPECT_EQ(tavlo::callLog(), QStringList());
}

// The plain commands move the cursor and drop the selection; the Select ones keep an anchor at the
// beat where the selection began.
TEST(Navigation, NavigateCommands)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 1; moved.beat = 1; page.setCursor(moved); }
    window.navigateCommand(QStringLiteral("Navigate_BarEnd"));
    // The move stays inside the bar and goes to its last beat, index 3 of four.
    EXPECT_EQ(page.editCursor().bar, 1);
    EXPECT_EQ(page.editCursor().beat, 3);
    EXPECT_FALSE(page.selection().active);

    { tavlo::Cursor moved = page.editCursor(); moved.beat = 1; page.setCursor(moved); }
    window.navigateCommand(QStringLiteral("Navigate_SelectFileEnd"));
    EXPECT_TRUE(page.selection().active);
    EXPECT_EQ(page.editCursor().bar, 3);
    EXPECT_EQ(page.editCursor().beat, 3);
    EXPECT_EQ(page.selection().anchorBar, 1);
    // Beat 1 of bar 1: 960 + 3840 + 960 = 5760.
    EXPECT_EQ(page.selection().anchorTick, 960 + 3840 + 960);
    // The end is the last tick of the score, 16319, not the start of the last beat as in a
    // beat-by-beat extension.
    EXPECT_EQ(page.selection().endTick, 960 + 4 * 3840 - 1);
    window.navigateCommand(QStringLiteral("Navigate_SelectFileStart"));  // keeps the anchor
    EXPECT_EQ(page.selection().anchorBar, 1);
    EXPECT_EQ(page.selection().anchorTick, 960 + 3840 + 960);
    // The end now lies before the anchor, 960 against 5760, so code that reads the selection
    // cannot assume an order.
    EXPECT_EQ(page.selection().endTick, 960);
    EXPECT_EQ(page.editCursor().bar, 0);

    window.navigateCommand(QStringLiteral("Navigate_FileEnd"));
    EXPECT_FALSE(page.selection().active);
    EXPECT_EQ(page.editCursor().bar, 3);
}

TEST(Navigation, MoveCursorToBarClampsAndClearsTheSelection)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    // Below the range, above it and inside it: -5 is held at 0 and 99 at 2, the last of three
    // bars. The in-range case comes last and leaves the cursor on bar 1 for the step commands
    // after the loop.
    for (const auto& [requested, expected] : {std::pair{-5, 0}, std::pair{99, 2}, std::pair{1, 1}}) {
        // Selection and beat are set again in each pass; otherwise only the first pass would show
        // that the move resets them.
        page.setSelectionActive(true);
        { tavlo::Cursor moved = page.editCursor(); moved.beat = 2; page.setCursor(moved); }
        window.moveCursorToBar(requested);
        EXPECT_EQ(page.editCursor().bar, expected) << requested;
        EXPECT_EQ(page.editCursor().beat, 0) << requested;
        EXPECT_FALSE(page.selection().active) << requested;
    }
    window.dispatchCommand(QStringLiteral("Bar_Next"), QStringLiteral("Next"));
    EXPECT_EQ(page.editCursor().bar, 2);
    window.dispatchCommand(QStringLiteral("Bar_Previous"), QStringLiteral("Previous"));
    EXPECT_EQ(page.editCursor().bar, 1);
}

TEST(Navigation, CursorMovesInThePianoRollKeepTheEntryDuration)
{
    Json doc = makeDocument(1, 2);
    // A half note at the start of bar 1, different from the 16 set below, so the result tells
    // which duration won.
    beatsOf(doc, 0, 1)[0]["duration"]["value"] = 2;
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    // Copies the current duration and changes only its value, leaving the other fields as they
    // are.
    window.noteEntry.setDuration([&] { Json d = window.noteEntry.duration(); d["value"] = 16; return d; }());
    window.moveCursorToBar(1);
    EXPECT_EQ(window.noteEntry.duration().at("value"), 16);
    window.preferences.layout = QStringLiteral("Page");
    // Goes back to bar 0 so that the next call really enters bar 1 again, now in the page layout.
    window.moveCursorToBar(0);
    window.moveCursorToBar(1);
    // Outside the piano roll the entry duration follows the beat under the cursor.
    EXPECT_EQ(window.noteEntry.duration().at("value"), 2);
}

// Bar commands move the playback as well as the cursor. The probes replace the mapping from score
// ticks to timeline ticks, so that each target shows how it was computed.
TEST(Navigation, BarJumpsSeekARunningPlayback)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    {
        Playing playing(window);
        window.transport.setPlayheadTick(5000);
        // Read beforehand, since only the difference counts: one jump must wake the player exactly
        // once.
        const int wakeups = tavlo::midi::testing::PlayerProbe::wakeups(window.transport.playbackPlayer());
        window.dispatchCommand(QStringLiteral("Bar_First"), QStringLiteral("First"));
        EXPECT_TRUE(PlayerProbe::requests(window.transport.playbackPlayer()).seekRequested);
        // Bar_First seeks to 0 and not to 960, where the first bar starts; a click on overview
        // cell 0 gives 960 instead.
        EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).seekTarget, 0);
        EXPECT_EQ(tavlo::midi::testing::PlayerProbe::wakeups(window.transport.playbackPlayer()) - wakeups, 1);
        EXPECT_EQ(window.trackOverview->playheadBar, 0);

        // This mapping adds the playhead to the score tick, so the target proves that both
        // arguments arrive: 8640 for bar 2 plus a playhead of 100 gives 8740.
        tavlo::midi::testing::TimelineProbe::setTimelineTickOf(window.transport.playbackTimeline(), [](long tick, long current) { return tick + current; });
        window.transport.setPlayheadTick(100);
        window.dispatchCommand(QStringLiteral("Bar_Last"), QStringLiteral("Last"));
        EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).seekTarget, 960 + 2 * 3840 + 100);
        EXPECT_EQ(window.scorePage->editCursor().bar, 2);
        EXPECT_EQ(window.trackOverview->playheadBar, 2);
    }
    {
        // A timeline that maps before the start: seek and position are held at 0.
        Playing playing(window);
        tavlo::midi::testing::TimelineProbe::setTimelineTickOf(window.transport.playbackTimeline(), [](long, long) { return -480L; });
        window.goToBar(1, false);
        EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).seekTarget, 0);
        EXPECT_EQ(window.transport.playheadTick(), 0);
        // The page keeps the score tick of bar 1, 4800, although the player's target was held at
        // 0: the two positions are in different time bases.
        EXPECT_EQ(window.scorePage->playbackPosition().playbackTick, 960 + 3840);
    }
    // A player that stopped meanwhile gets no seek.
    window.transport.setPlaying(true);
    // Set by hand instead of through Playing, because here the two flags must differ: the
    // transport still says playing while the player has stopped.
    window.transport.playbackPlayer().running = false;
    PlayerProbe::clearRequests(window.transport.playbackPlayer());
    EXPECT_FALSE(window.seekPlayback(300));
    EXPECT_FALSE(PlayerProbe::requests(window.transport.playbackPlayer()).seekRequested);
    // No Playing object guards this part, so the flag is put back here.
    window.transport.setPlaying(false);
}

// One cursor move is reported twice, with only the drag flag changed in between, so the seek
// depends on that flag alone.
TEST(Navigation, ScoreClickSeeksUnlessItStartsADrag)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    Playing playing(window);
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 1; moved.beat = 2; page.setCursor(moved); }
    // The cursor was set directly, so the cached tick is marked invalid before the tick is asked
    // for.
    page.testProbes().cachedCursorTick() = -1;
    page.testProbes().dragSelecting() = true;
    window.onScoreCursorMoved();
    EXPECT_FALSE(PlayerProbe::requests(window.transport.playbackPlayer()).seekRequested);
    page.testProbes().dragSelecting() = false;
    window.onScoreCursorMoved();
    EXPECT_TRUE(PlayerProbe::requests(window.transport.playbackPlayer()).seekRequested);
    // Beat 2 of bar 1: 960 + 3840 + 1920 = 6720.
    EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).seekTarget, 960 + 3840 + 2 * 960);

    // Without this the seek of the click above would satisfy the next check.
    PlayerProbe::clearRequests(window.transport.playbackPlayer());
    window.mixerPanel.trackPanel().overviewCellClicked(0, 0);
    EXPECT_TRUE(PlayerProbe::requests(window.transport.playbackPlayer()).seekRequested);
    EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).seekTarget, 960);
}

namespace {

// A window on screen, so that the score area has a viewport to scroll.
struct ShownWindow {
    // The layout must be set before applyViewMode reads it. Events run after show() so that the
    // viewport has its real size for the relayout, and once more so that the scroll bars settle.
    explicit ShownWindow(int bars, const char* layout = "Page")
    {
        w.install(makeDocument(1, bars));
        w.window->preferences.layout = QString::fromLatin1(layout);
        w.window->applyViewMode();
        w.window->resize(900, 700);
        w.window->show();
        QCoreApplication::processEvents();
        w.window->scorePage->relayout(false, -1);
        QCoreApplication::processEvents();
    }
    // Runs before the members are destroyed, so the window is hidden while it is still complete.
    ~ShownWindow() { w.window->hide(); }
    // Hands the key straight to the window, so the tests do not depend on which widget has the
    // focus.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { w.window->forwardScoreKey(key, modifiers); }
    // Index of the system holding the cursor's bar. The bar must lie within the laid-out score, as
    // the lookup is not range-checked.
    int row() const
    {
        const ScorePage& page = *w.window->scorePage;
        return page.barRowIndex()[size_t(page.editCursor().bar)];
    }
    CommandWindow w;
};

}  // namespace

TEST(Navigation, PageKeysMoveTheCursorOneSystemInThePageView)
{
    ShownWindow s(40);
    ScorePage& page = *s.w.window->scorePage;
    // The test walks down to row 2; more than three rows leave that row a full one, away from the
    // end of the score.
    ASSERT_GT(page.rowBarLayouts().size(), 3u);
    // From the third bar of the first system: the bar under the same x one
    // system down, the first system again on the way back.
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 2; moved.beat = 1; page.setCursor(moved); }
    page.testProbes().cachedCursorTick() = -1;
    // Taken before any key, as the target column for the system below.
    const double x = page.cursorRect().center().x();
    // Set only so that Page Down has a selection to drop.
    page.setSelectionActive(true);
    s.key(Qt::Key_PageDown);
    EXPECT_EQ(s.row(), 1);
    EXPECT_FALSE(page.selection().active);
    const tavlo::BarLayout* below = page.barLayoutOf(page.editCursor().bar);
    ASSERT_NE(below, nullptr);
    // Bar layouts are measured from the left edge of the system, so systemLeft is added to compare
    // them with the cursor's x.
    EXPECT_LE(page.metrics().systemLeft + below->x, x);
    EXPECT_GE(page.metrics().systemLeft + below->x + below->width, x);
    // Being in the right bar is not enough: the beat nearest to x must be chosen, so the distance
    // stays under half a bar width.
    EXPECT_LT(std::abs(page.cursorRect().center().x() - x), below->width / 2);
    s.key(Qt::Key_PageDown);
    EXPECT_EQ(s.row(), 2);
    s.key(Qt::Key_PageUp);
    s.key(Qt::Key_PageUp);
    EXPECT_EQ(s.row(), 0);
    // Two pages down and two up return to the same bar, so the column is not lost on the way.
    EXPECT_EQ(page.editCursor().bar, 2);
    s.key(Qt::Key_PageUp);  // nothing above the first system
    EXPECT_EQ(page.editCursor().bar, 2);

    { tavlo::Cursor moved = page.editCursor(); moved.bar = 39; moved.beat = 0; page.setCursor(moved); }
    page.testProbes().cachedCursorTick() = -1;
    s.key(Qt::Key_PageDown);  // nor below the last
    EXPECT_EQ(page.editCursor().bar, 39);
}

TEST(Navigation, PageKeysMoveTheCursorAndTheViewOneScreenInTheHorizontalView)
{
    ShownWindow s(60, "Horizontal");
    MainWindow& window = *s.w.window;
    ScorePage& page = *window.scorePage;
    QScrollBar* horizontal = window.scoreArea->horizontalScrollBar();
    const int w = window.scoreArea->viewport()->width();
    // Leaves room for two full pages of scrolling; at a shorter maximum the scroll bar would stop
    // early and the exact values below would not hold.
    ASSERT_GT(horizontal->maximum(), 3 * w);
    ASSERT_EQ(horizontal->value(), 0);
    // Both sides are in widget pixels: toWidgetRect converts the cursor, and the scroll value is
    // the left edge of the visible part.
    const auto cursorOnScreen = [&] {
        const QRectF r = page.toWidgetRect(page.cursorRect());
        return r.left() >= horizontal->value() && r.right() <= horizontal->value() + w;
    };
    // Scroll value 0 here, so this is also the cursor's place on the screen; after one page, w is
    // subtracted to compare with it.
    const double x0 = page.toWidgetRect(page.cursorRect()).center().x();
    s.key(Qt::Key_PageDown);
    EXPECT_EQ(horizontal->value(), w);
    EXPECT_TRUE(cursorOnScreen());
    // The cursor keeps about its place on the screen: within one bar.
    EXPECT_LT(std::abs(page.toWidgetRect(page.cursorRect()).center().x() - w - x0),
              page.barLayoutOf(page.editCursor().bar)->width * page.scale());
    s.key(Qt::Key_PageDown);
    EXPECT_EQ(horizontal->value(), 2 * w);
    EXPECT_TRUE(cursorOnScreen());
    s.key(Qt::Key_PageUp);
    s.key(Qt::Key_PageUp);
    EXPECT_EQ(horizontal->value(), 0);
    EXPECT_EQ(page.editCursor().bar, 0);
}

TEST(Navigation, TheFirstBarScrollsBackToThePageTop)
{
    ShownWindow s(200);
    MainWindow& window = *s.w.window;
    QScrollBar* vertical = window.scoreArea->verticalScrollBar();
    window.navigateCommand(QStringLiteral("Navigate_FileEnd"));
    // Makes sure that the view really left the top, or the final check would pass without any
    // scrolling.
    EXPECT_GT(vertical->value(), 0);
    window.navigateCommand(QStringLiteral("Navigate_FileStart"));
    EXPECT_EQ(window.scorePage->editCursor().bar, 0);
    EXPECT_EQ(vertical->value(), 0);  // the title and the first system show
}

// Grows a one-bar score with the cursor, then undoes it all. The view must not stay at a scroll
// position that belonged to the longer score.
TEST(Navigation, UndoingAGrownScoreBackToOnePageScrollsToItsTop)
{
    ShownWindow s(1);
    MainWindow& window = *s.w.window;
    QScrollBar* vertical = window.scoreArea->verticalScrollBar();
    for (int i = 0; i < 100; ++i)
        s.key(Qt::Key_Right);  // walking past the end adds bars
    // Both asserts secure the starting point: many bars and a view scrolled down.
    ASSERT_GT(window.session.score()->barCount, 20);
    ASSERT_GT(vertical->value(), 0);
    QAction* undo = s.w.action("Edit_Undo");
    ASSERT_NE(undo, nullptr);
    // The action turns disabled when nothing is left to undo. The limit of 200 ends the loop even
    // if it never does.
    for (int i = 0; i < 200 && undo->isEnabled(); ++i)
        undo->trigger();
    // Lets pending layout and scroll updates run before the position is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.session.score()->barCount, 1);
    EXPECT_EQ(vertical->value(), 0);
}

// Each case builds a keyboard selection, leaves it with a plain key, and then selects again. If
// the old anchor at bar 2 survived, the new selection would start there.
TEST(Navigation, APlainCursorMoveDropsTheKeyboardAnchor)
{
    const struct {
        const char* name;
        int key;
    } cases[] = {{"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}, {"Down", Qt::Key_Down},
                 {"Page Up", Qt::Key_PageUp}};
    for (const auto& c : cases) {
        // A new window for each case, so that no anchor or scroll position carries over from the
        // one before.
        ShownWindow s(12);
        ScorePage& page = *s.w.window->scorePage;
        { tavlo::Cursor moved = page.editCursor(); moved.bar = 2; page.setCursor(moved); }
        // Ctrl+Shift+Right selects whole bars: the first press marks bar 2, the second extends the
        // end to bar 3.
        s.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        s.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(page.selection().anchorBar, 2) << c.name;
        ASSERT_EQ(page.selection().endBar, 3) << c.name;
        s.key(c.key);
        s.key(Qt::Key_Right);
        s.key(Qt::Key_Right);
        // Read at run time, because the keys of the table leave the cursor in different bars.
        const int bar = page.editCursor().bar;
        s.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        // A new selection of the cursor bar alone, not one from the old anchor.
        EXPECT_TRUE(page.selection().active) << c.name;
        EXPECT_EQ(page.selection().anchorBar, bar) << c.name;
        EXPECT_EQ(page.selection().endBar, bar) << c.name;
    }
}
