// Cursor moves, keyboard selection extension, the navigation commands and
// the seeks of a running playback.

#include "commandtest.h"

#include "view/overview.h"
#include "view/scorepage.h"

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
    for (Json& beat : beatsOf(doc, 0, 1))
        beat["status"]["value"] = 0;
    return doc;
}

struct Playing {
    explicit Playing(MainWindow& window) : window(window)
    {
        window.playing = true;
        window.playbackPlayer.running = true;
        window.playbackPlayer.seekRequested = false;
    }
    ~Playing()
    {
        window.playing = false;
        window.playbackPlayer.running = false;
        window.playbackTimeline.timelineTickOf = nullptr;
    }
    MainWindow& window;
};

}  // namespace

TEST(Navigation, ShiftRightMarksThenExtendsAcrossBars)
{
    CommandWindow w;
    w.install(threeBarsWithAnEmptyMiddle());
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    page.cursorBeat = 3;
    window.extendSelection(Qt::Key_Right, false);
    EXPECT_TRUE(page.selectionActive);
    EXPECT_EQ(page.cursorBar, 0);
    EXPECT_EQ(page.cursorBeat, 3);
    EXPECT_EQ(page.selectionAnchorTick, 960 + 3 * 960);
    EXPECT_EQ(page.selectionEndTick, 960 + 3 * 960);

    window.extendSelection(Qt::Key_Right, false);
    EXPECT_EQ(page.cursorBar, 2);
    EXPECT_EQ(page.cursorBeat, 0);
    EXPECT_EQ(page.selectionAnchorBar, 0);
    EXPECT_EQ(page.selectionEndBar, 2);
    EXPECT_EQ(page.selectionEndTick, 960 + 2 * 3840);

    page.cursorBeat = 3;
    window.extendSelection(Qt::Key_Right, false);  // last non-empty beat of the score
    EXPECT_EQ(page.cursorBar, 2);
    EXPECT_EQ(page.cursorBeat, 3);

    window.extendSelection(Qt::Key_Left, false);
    EXPECT_EQ(page.cursorBeat, 2);
}

TEST(Navigation, WholeBarExtensionRestartsAndStopsAtBarZero)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    page.cursorBar = 1;
    window.extendSelection(Qt::Key_Right, false);
    window.extendSelection(Qt::Key_Right, true);  // restarts as whole bars
    EXPECT_TRUE(page.wholeBarSelection);
    EXPECT_EQ(page.cursorBar, 1);
    EXPECT_EQ(page.selectionAnchorTick, 960 + 3840);
    EXPECT_EQ(page.selectionEndTick, 960 + 2 * 3840 - 1);
    window.extendSelection(Qt::Key_Left, true);
    EXPECT_EQ(page.cursorBar, 0);
    EXPECT_EQ(page.selectionAnchorTick, 960 + 2 * 3840 - 1);
    EXPECT_EQ(page.selectionEndTick, 960);

    tavlo::callLog().clear();
    window.extendSelection(Qt::Key_Left, true);  // at bar 0: nothing, not even the follow-up
    EXPECT_EQ(page.cursorBar, 0);
    EXPECT_EQ(tavlo::callLog(), QStringList());
}

TEST(Navigation, NavigateCommands)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    page.cursorBar = 1;
    page.cursorBeat = 1;
    window.navigateCommand(QStringLiteral("Navigate_BarEnd"));
    EXPECT_EQ(page.cursorBar, 1);
    EXPECT_EQ(page.cursorBeat, 3);
    EXPECT_FALSE(page.selectionActive);

    page.cursorBeat = 1;
    window.navigateCommand(QStringLiteral("Navigate_SelectFileEnd"));
    EXPECT_TRUE(page.selectionActive);
    EXPECT_EQ(page.cursorBar, 3);
    EXPECT_EQ(page.cursorBeat, 3);
    EXPECT_EQ(page.selectionAnchorBar, 1);
    EXPECT_EQ(page.selectionAnchorTick, 960 + 3840 + 960);
    EXPECT_EQ(page.selectionEndTick, 960 + 4 * 3840 - 1);
    window.navigateCommand(QStringLiteral("Navigate_SelectFileStart"));  // keeps the anchor
    EXPECT_EQ(page.selectionAnchorBar, 1);
    EXPECT_EQ(page.selectionAnchorTick, 960 + 3840 + 960);
    EXPECT_EQ(page.selectionEndTick, 960);
    EXPECT_EQ(page.cursorBar, 0);

    window.navigateCommand(QStringLiteral("Navigate_FileEnd"));
    EXPECT_FALSE(page.selectionActive);
    EXPECT_EQ(page.cursorBar, 3);
}

TEST(Navigation, MoveCursorToBarClampsAndClearsTheSelection)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    for (const auto& [requested, expected] : {std::pair{-5, 0}, std::pair{99, 2}, std::pair{1, 1}}) {
        page.selectionActive = true;
        page.cursorBeat = 2;
        window.moveCursorToBar(requested);
        EXPECT_EQ(page.cursorBar, expected) << requested;
        EXPECT_EQ(page.cursorBeat, 0) << requested;
        EXPECT_FALSE(page.selectionActive) << requested;
    }
    window.dispatchCommand(QStringLiteral("Bar_Next"), QStringLiteral("Next"));
    EXPECT_EQ(page.cursorBar, 2);
    window.dispatchCommand(QStringLiteral("Bar_Previous"), QStringLiteral("Previous"));
    EXPECT_EQ(page.cursorBar, 1);
}

TEST(Navigation, CursorMovesInThePianoRollKeepTheEntryDuration)
{
    Json doc = makeDocument(1, 2);
    beatsOf(doc, 0, 1)[0]["duration"]["value"] = 2;
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.entryDuration["value"] = 16;
    window.moveCursorToBar(1);
    EXPECT_EQ(window.entryDuration["value"], 16);
    window.preferences.layout = QStringLiteral("Page");
    window.moveCursorToBar(0);
    window.moveCursorToBar(1);
    EXPECT_EQ(window.entryDuration["value"], 2);
}

TEST(Navigation, BarJumpsSeekARunningPlayback)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    MainWindow& window = *w.window;
    {
        Playing playing(window);
        window.playbackTick = 5000;
        const int wakeups = window.playbackPlayer.wakeups;
        window.dispatchCommand(QStringLiteral("Bar_First"), QStringLiteral("First"));
        EXPECT_TRUE(window.playbackPlayer.seekRequested);
        EXPECT_EQ(window.playbackPlayer.seekTarget, 0);
        EXPECT_EQ(window.playbackPlayer.wakeups - wakeups, 1);
        EXPECT_EQ(window.trackOverview->playheadBar, 0);

        window.playbackTimeline.timelineTickOf = [](long tick, long current) { return tick + current; };
        window.playbackTick = 100;
        window.dispatchCommand(QStringLiteral("Bar_Last"), QStringLiteral("Last"));
        EXPECT_EQ(window.playbackPlayer.seekTarget, 960 + 2 * 3840 + 100);
        EXPECT_EQ(window.scorePage->cursorBar, 2);
        EXPECT_EQ(window.trackOverview->playheadBar, 2);
    }
    {
        // A timeline that maps before the start: seek and position are held at 0.
        Playing playing(window);
        window.playbackTimeline.timelineTickOf = [](long, long) { return -480L; };
        window.goToBar(1, false);
        EXPECT_EQ(window.playbackPlayer.seekTarget, 0);
        EXPECT_EQ(window.playbackTick, 0);
        EXPECT_EQ(window.scorePage->playbackTick, 960 + 3840);
    }
    // A player that stopped meanwhile gets no seek.
    window.playing = true;
    window.playbackPlayer.running = false;
    window.playbackPlayer.seekRequested = false;
    EXPECT_FALSE(window.seekPlayback(300));
    EXPECT_FALSE(window.playbackPlayer.seekRequested);
    window.playing = false;
}

TEST(Navigation, ScoreClickSeeksUnlessItStartsADrag)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    Playing playing(window);
    ScorePage& page = *window.scorePage;
    page.cursorBar = 1;
    page.cursorBeat = 2;
    page.cachedCursorTick = -1;
    page.dragSelecting = true;
    window.onScoreCursorMoved();
    EXPECT_FALSE(window.playbackPlayer.seekRequested);
    page.dragSelecting = false;
    window.onScoreCursorMoved();
    EXPECT_TRUE(window.playbackPlayer.seekRequested);
    EXPECT_EQ(window.playbackPlayer.seekTarget, 960 + 3840 + 2 * 960);

    window.playbackPlayer.seekRequested = false;
    window.onTrackOverviewCellClicked(0, 0);
    EXPECT_TRUE(window.playbackPlayer.seekRequested);
    EXPECT_EQ(window.playbackPlayer.seekTarget, 960);
}
