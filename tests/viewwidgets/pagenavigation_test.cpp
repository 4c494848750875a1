// Keyboard movement on the score page itself (selection extension by beat
// and by bar, jumps to the ends of a bar or the score), the page's
// selection and display setters, and the scroll area that follows the page.

#include "view/pagenavigation.h"
#include "view/playheadfollow.h"
#include "view/scorepage.h"

#include "widget_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// One 4/4 track of three bars starting at 960, 4800 and 8640. Bar 0: four
// quarters; bar 1: two empty half beats (skipped by beat extension); bar 2:
// a rest and a half note (rests are beats like notes).
std::shared_ptr<Score> navigationScore()
{
    Track t = guitar(3, "Lead");
    // With 960 ticks to a quarter these beats start at 960, 1920, 2880 and 3840, the ticks the
    // expected selections use.
    for (int i = 0; i < 4; ++i)
        addBeat(t.bars[0], 4, {{1, i}});
    addBeat(t.bars[1], 2, {}, 0, 0);
    addBeat(t.bars[1], 2, {}, 0, 0);
    // Status 2 makes this half beat a rest at 8640; the note after it starts 1920 ticks later, at
    // 10560.
    addBeat(t.bars[2], 2, {}, 0, 2);
    addBeat(t.bars[2], 2, {{2, 3}});
    return scoreWith({t});
}

struct Navigation {
    ScorePage page;
    Navigation(int bar, int beat)
    {
        page.setScore(navigationScore());
        // The cursor gives track, bar, a value kept at 0 here, beat and string. It is set after
        // the score because it points into that score's bars.
        page.setCursor({0, bar, 0, beat, 1});
    }
    // Cursor bar and beat, then the selection.
    std::pair<int, int> cursor() const { return {page.editCursor().bar, page.editCursor().beat}; }
};

}  // namespace

// Each row replays key presses on one page, so a step starts from the cursor and selection the
// step before it left. A selection reads anchor bar and tick, end bar and tick, active, whole
// bars.
TEST(PageNavigation, ExtendSelectionMovesTheEndFromAFixedAnchor)
{
    const int right = Qt::Key_Right, left = Qt::Key_Left;
    struct Step {
        int key;
        bool wholeBars;
        // The expected return value. It is true for the first press although the cursor stays put,
        // because a selection appears; it is false when the end has nowhere left to go.
        bool changed;
        std::pair<int, int> cursor;
        ScorePage::Selection selection;
    };
    // Whole-bar ends lie on a bar's last tick: bar 1 runs from 4800 to 4800 + 3840 - 1 = 8639.
    // When the end passes to the left of the anchor bar, the anchor flips from 4800 to 8639 so
    // that bar 1 stays covered while the end goes to 960.
    const struct Case {
        const char* name;
        int bar, beat;
        std::vector<Step> steps;
    } cases[] = {
        {"first press anchors at the cursor without moving", 0, 1,
         {{right, false, true, {0, 1}, {0, 1920, 0, 1920, true, false}},
          {right, false, true, {0, 2}, {0, 1920, 0, 2880, true, false}},
          {left, false, true, {0, 1}, {0, 1920, 0, 1920, true, false}},
          {left, false, true, {0, 0}, {0, 1920, 0, 960, true, false}}}},
        {"empty beats are skipped, rests are not", 0, 3,
         {{right, false, true, {0, 3}, {0, 3840, 0, 3840, true, false}},
          {right, false, true, {2, 0}, {0, 3840, 2, 8640, true, false}},
          {right, false, true, {2, 1}, {0, 3840, 2, 10560, true, false}},
          {right, false, false, {2, 1}, {0, 3840, 2, 10560, true, false}}}},
        {"whole bars from the cursor's bar, both ways of the anchor", 1, 0,
         {{right, true, true, {1, 0}, {1, 4800, 1, 8639, true, true}},
          {right, true, true, {2, 0}, {1, 4800, 2, 12479, true, true}},
          {right, true, false, {2, 0}, {1, 4800, 2, 12479, true, true}},
          {left, true, true, {1, 0}, {1, 4800, 1, 8639, true, true}},
          {left, true, true, {0, 0}, {1, 8639, 0, 960, true, true}}}},
        {"switching to whole bars starts over at the cursor", 0, 2,
         {{right, false, true, {0, 2}, {0, 2880, 0, 2880, true, false}},
          {right, false, true, {0, 3}, {0, 2880, 0, 3840, true, false}},
          {right, true, true, {0, 3}, {0, 960, 0, 4799, true, true}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Navigation n(c.bar, c.beat);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            EXPECT_EQ(extendSelection(n.page, s.key, s.wholeBars), s.changed);
            EXPECT_EQ(n.cursor(), s.cursor);
            EXPECT_EQ(n.page.selection(), s.selection);
        }
    }
}

// dropSelection() leaves the key-selecting flag as it was, so that flag alone cannot tell that a
// new anchor is due; the inactive selection has to count too. The two presses put the cursor on
// beat 1, hence the new anchor at 1920 and not the old one at 960.
TEST(PageNavigation, ExtensionStartsOverOnceTheSelectionWasDropped)
{
    Navigation n(0, 0);
    ASSERT_TRUE(extendSelection(n.page, Qt::Key_Right, false));
    ASSERT_TRUE(extendSelection(n.page, Qt::Key_Right, false));
    // An edit drops the selection; the next press anchors at the cursor again.
    n.page.dropSelection();
    EXPECT_TRUE(extendSelection(n.page, Qt::Key_Right, false));
    EXPECT_EQ(n.page.selection(), (ScorePage::Selection{0, 1920, 0, 1920, true, false}));
}

// A jump to an end returns the last tick of the bar, while the cursor lands on the last beat. For
// bar 0 that is tick 4799 with the cursor on beat 3, which starts at 3840.
TEST(PageNavigation, EdgeJumpsGoToBarOrScoreEndsAndExtendFromTheKeyAnchor)
{
    const struct Case {
        const char* name;
        bool toStart, wholeScore, select;
        std::pair<int, long> target;
        std::pair<int, int> cursor;
        bool active;
    } cases[] = {
        {"bar start", true, false, false, {0, 960}, {0, 0}, false},
        {"bar end", false, false, false, {0, 4799}, {0, 3}, false},
        {"score start", true, true, false, {0, 960}, {0, 0}, false},
        {"score end", false, true, false, {2, 12479}, {2, 1}, false},
        {"select to the score end", false, true, true, {2, 12479}, {2, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Navigation n(0, 2);
        // This selection was not made by keys. A plain jump has to deactivate it, and a selecting
        // jump has to replace its anchor 960 and its whole-bar flag instead of extending it.
        n.page.setSelection({0, 960, 0, 1920, true, true});
        EXPECT_EQ(moveCursorToEdge(n.page, c.toStart, c.wholeScore, c.select), c.target);
        EXPECT_EQ(n.cursor(), c.cursor);
        EXPECT_EQ(n.page.selection().active, c.active);
        if (c.select) {
            // Anchored at the cursor it left, by beat and not by bar.
            EXPECT_EQ(n.page.selection(), (ScorePage::Selection{0, 2880, 2, 12479, true, false}));
            EXPECT_TRUE(n.page.isKeySelecting());
        }
    }

    // A second selecting jump keeps the anchor of the first.
    Navigation n(0, 2);
    // The first jump moves the cursor to beat 3 at 3840, so an anchor taken afresh by the second
    // jump would show as 3840 instead of 2880.
    ASSERT_TRUE(moveCursorToEdge(n.page, false, false, true));
    ASSERT_TRUE(moveCursorToEdge(n.page, true, true, true));
    EXPECT_EQ(n.page.selection(), (ScorePage::Selection{0, 2880, 0, 960, true, false}));

    // Nothing to go to without bars.
    ScorePage empty;
    empty.setScore(scoreWith({guitar(0)}));
    EXPECT_FALSE(moveCursorToEdge(empty, true, true, true));
    EXPECT_FALSE(extendSelection(empty, Qt::Key_Right, false));
}

// The four calls differ in how much they reset. Only clearSelection() resets every flag;
// dropSelection() leaves both selecting flags, setSelectionActive(false) also leaves the whole-bar
// flag, and endDragSelection() touches the drag flag alone.
TEST(PageSelection, ClearingDropsWhatTheCallerAsksFor)
{
    const struct Case {
        const char* name;
        void (*apply)(ScorePage&);
        bool active, wholeBars, dragging, keySelecting;
    } cases[] = {
        {"clear", [](ScorePage& p) { p.clearSelection(); }, false, false, false, false},
        {"drop", [](ScorePage& p) { p.dropSelection(); }, false, false, true, true},
        {"hide", [](ScorePage& p) { p.setSelectionActive(false); }, false, true, true, true},
        {"end the drag", [](ScorePage& p) { p.endDragSelection(); }, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScorePage page;
        page.setSelection({1, 10, 2, 20, true, true});
        // The probes write the flags directly, without a mouse drag or key press. Coming after
        // setSelection(), they make all four flags true whatever that call does to them.
        page.testProbes().dragSelecting() = true;
        page.testProbes().keySelecting() = true;
        c.apply(page);
        EXPECT_EQ(page.selection().active, c.active);
        EXPECT_EQ(page.selection().wholeBars, c.wholeBars);
        EXPECT_EQ(page.isDragSelecting(), c.dragging);
        EXPECT_EQ(page.isKeySelecting(), c.keySelecting);
        // The range itself stays for a later extension or loop.
        EXPECT_EQ(page.selection().anchorBar, 1);
        EXPECT_EQ(page.selection().endTick, 20);
    }
}

TEST(PageSettings, HiddenNotationShowsTheTablatureAndMovesTheCursorOffTheStaff)
{
    ScorePage page;
    page.setCursorOnNotation(true);
    PageDisplayOptions options = page.displayOptions();
    options.hideTablature = true;
    page.setDisplayOptions(options);
    EXPECT_TRUE(page.displayOptions().hideTablature);
    EXPECT_TRUE(page.staffCursor().cursorOnNotation);

    // hideTablature is still true in this copy of the options, so the page is asked to hide both
    // staves. It keeps the tablature, and the cursor has to leave the staff that is gone.
    options.hideStandardNotation = true;
    options.showDynamics = true;
    options.dimOtherVoices = false;
    page.setDisplayOptions(options);
    EXPECT_TRUE(page.displayOptions().hideStandardNotation);
    EXPECT_FALSE(page.displayOptions().hideTablature);
    EXPECT_FALSE(page.staffCursor().cursorOnNotation);
    // The hideTablature flag is the one field the page may change; comparing the whole struct
    // shows that the dynamics and voice settings came through as given.
    options.hideTablature = false;
    EXPECT_EQ(page.displayOptions(), options);
}

TEST(PageSettings, LoopMarksOfARangeOrNone)
{
    ScorePage page;
    // The end tick is exclusive, so the last tick inside the loop is 4800 - 1 = 4799.
    page.setLoopMarks(960, 4800, true);
    EXPECT_EQ(std::make_tuple(page.loopMarks().loopStartTick, page.loopMarks().loopEndTick, page.loopMarks().loopLastTick, page.loopMarks().loopWholeBars),
              std::make_tuple(960L, 4800L, 4799L, true));
    // A start of -1 means no loop, and the end passed with it is ignored: all three ticks become
    // -1.
    page.setLoopMarks(-1, 4800, false);
    EXPECT_EQ(std::make_tuple(page.loopMarks().loopStartTick, page.loopMarks().loopEndTick, page.loopMarks().loopLastTick, page.loopMarks().loopWholeBars),
              std::make_tuple(-1L, -1L, -1L, false));
}

namespace {

// A laid-out page of `bars` four-quarter bars in a 500 x 300 scroll area.
struct ScrolledPage {
    // Declared before the navigator, which is constructed from it. The area also takes ownership
    // of the page through setWidget(), so the raw page pointer is not deleted here.
    QScrollArea area;
    ScorePage* page = new ScorePage();
    ScoreNavigator navigator{area};
    ScrolledPage(int bars, bool horizontal)
    {
        Track track = guitar(bars);
        for (Bar& bar : track.bars)
            for (int k = 0; k < 4; ++k)
                addBeat(bar, 4, {{1 + k, k}});
        area.resize(500, 300);
        // The page keeps the size its own layout gives it instead of being fitted to the viewport,
        // which is what leaves something to scroll.
        area.setWidgetResizable(false);
        area.setWidget(page);
        area.show();
        // Lets the pending show and resize events run before the viewport's size is read for the
        // layout.
        QApplication::processEvents();
        page->setMusicFontFamily(musicFamily());
        page->setScore(scoreWith({track}));
        page->setLayoutModes(!horizontal, false, horizontal);
        // Mode and viewport size have to be set before relayout(), which works from them.
        page->setViewportSize(area.viewport()->width(), area.viewport()->height());
        page->relayout(false, -1);
        page->setCursor({0, 0, 0, 0, 1});
        QApplication::processEvents();
    }
    int horizontal() const { return area.horizontalScrollBar()->value(); }
    int vertical() const { return area.verticalScrollBar()->value(); }
};

}  // namespace

// Without a page the calls must do nothing and report it: -1 for the bar, since 0 would be a real
// one, false for the page move, and no horizontal place to keep.
TEST(ScoreNavigator, AnAreaWithoutAPageStaysPut)
{
    QScrollArea area;
    ScoreNavigator navigator(area);
    EXPECT_EQ(navigator.moveCursorToBar(3, true), -1);
    EXPECT_FALSE(navigator.pageCursor(1));
    navigator.revealCursor();
    navigator.followPlayhead(2, false);
    navigator.zoomAroundCursor([&navigator] { navigator.setZoom(2.0); });
    EXPECT_FALSE(navigator.horizontalPlace().keep);
}

// With 60 bars the last index is 59, so a request for bar 500 ends there. The return value is the
// bar reached, not the one asked for.
TEST(ScoreNavigator, BarJumpsClampDropTheSelectionAndScrollOnlyWhereAsked)
{
    ScrolledPage page(60, false);
    page.page->setSelection({0, 960, 2, 8640, true, false});
    EXPECT_EQ(page.navigator.moveCursorToBar(40, true), 40);
    EXPECT_FALSE(page.page->selection().active);
    // The system holding the bar goes to the top edge of the viewport; merely being visible would
    // not satisfy this.
    EXPECT_EQ(page.vertical(), roundAway(systemRectOfBar(*page.page, 40).top()));
    EXPECT_EQ(page.navigator.moveCursorToBar(500, true), 59);
    EXPECT_EQ(page.page->editCursor().bar, 59);

    // The horizontal view: the bar comes into view only when asked to.
    ScrolledPage line(60, true);
    // Without a scroll range the position would stay 0 in any case, and the check after the next
    // jump would prove nothing.
    ASSERT_LT(line.area.horizontalScrollBar()->minimum(), line.area.horizontalScrollBar()->maximum());
    line.navigator.moveCursorToBar(30, false);
    EXPECT_EQ(line.horizontal(), 0);
    // The cursor already stands on bar 30, so scrolling must not depend on the cursor changing its
    // bar.
    line.navigator.moveCursorToBar(30, true);
    const auto [left, right, margin] = *line.page->barRect(30);
    EXPECT_GE(left, line.horizontal());
    EXPECT_LE(right, line.horizontal() + line.area.viewport()->width());
}

// A plain zoom scales the scroll position with the content: 600 at the starting zoom becomes 900
// at 1.5. Inside zoomAroundCursor() the cursor goes to the middle of the viewport instead.
TEST(ScoreNavigator, ZoomKeepsTheHorizontalPlaceOrCentresTheCursor)
{
    ScrolledPage line(60, true);
    line.area.horizontalScrollBar()->setValue(600);
    // setValue() clamps to the scroll range, so a page too short for 600 has to stop the test
    // here.
    ASSERT_EQ(line.horizontal(), 600);
    line.navigator.setZoom(1.5);
    EXPECT_EQ(line.horizontal(), 900) << "the same relative place";

    line.page->setCursor({0, 20, 0, 2, 1});
    line.navigator.zoomAroundCursor([&line] { line.navigator.setZoom(2.0); });
    // Subtracting the scroll position turns page pixels into viewport pixels; the two pixels of
    // tolerance absorb rounding.
    const QRectF cursor = line.page->toWidgetRect(line.page->cursorRect());
    EXPECT_NEAR(cursor.center().x() - line.horizontal(), line.area.viewport()->width() / 2.0, 2.0);

    // Only the steps inside zoomAroundCursor centre the cursor.
    const int centred = line.horizontal();
    line.navigator.setZoom(1.0);
    EXPECT_EQ(line.horizontal(), roundAway(centred / 2.0));
}

// rememberCursor() compares the cursor with the position it remembered last, so the steps form one
// sequence and their order matters. A move reports whether a marked bar was left and hands over
// the duration record of the new beat.
TEST(ScoreNavigator, CursorMovesClearTheLeftBarsEditMarkAndFollowTheBeatsDuration)
{
    // Bar 0: a quarter and an empty beat; bar 1: an eighth. The document's
    // records carry durations the typed beats do not (to tell them apart).
    Track track = guitar(2);
    addBeat(track.bars[0], 4, {{1, 0}});
    addBeat(track.bars[0], 4, {}, 0, 0);
    addBeat(track.bars[1], 8, {{2, 3}});
    std::shared_ptr<Score> score = scoreWith({track});
    const auto voiceOf = [](std::initializer_list<int> values) {
        Json beats = Json::array();
        for (int v : values)
            beats.push_back({{"duration", {{"value", v}}}});
        return Json{{"voices", Json::array({{{"beats", beats}}})}};
    };
    // The records say 16 and 32 for bar 0 and 64 for bar 1 where the typed beats say 4, 4 and 8.
    // An expected 64 therefore shows that the duration was read from the document.
    widgettest::trackRecord(*score, 0)["measures"] = Json::array({voiceOf({16, 32}), voiceOf({64})});

    QScrollArea area;
    auto* page = new ScorePage();
    area.setWidget(page);
    page->setScore(score);
    // Created once the page has its score, so the starting position is already known and the first
    // step counts as no move.
    ScoreNavigator navigator(area);
    const auto durationValue = [](const ScoreNavigator::CursorMove& move) {
        return move.duration ? move.duration->value("value", 0) : 0;
    };

    const struct Step {
        const char* name;
        Cursor cursor;
        // When false, no duration is handed over even for a beat that has one, yet leaving a
        // marked bar still clears its mark.
        bool followDuration;
        bool markBar0;  // bar 0 is marked as being edited before the move
        bool editedBarLeft;
        int duration;  // the value of the duration record given, 0 for none
    } steps[] = {
        {"the start is remembered already", {0, 0, 0, 0, 1}, true, true, false, 0},
        {"an empty beat gives no duration; the bar keeps its mark", {0, 0, 0, 1, 1}, true, false, false, 0},
        {"leaving the bar clears its mark", {0, 1, 0, 0, 1}, true, false, true, 64},
        {"back onto the quarter", {0, 0, 0, 0, 1}, true, false, false, 16},
        {"no move gives nothing", {0, 0, 0, 0, 1}, true, false, false, 0},
        {"the piano roll keeps its own duration", {0, 1, 0, 0, 1}, false, true, true, 0},
        {"a string change is no move", {0, 1, 0, 0, 3}, true, false, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The mark set in the first step has to survive the second, which stays in bar 0, and go
        // in the third, which enters bar 1.
        if (step.markBar0)
            score->tracks[0].bars[0].editedBadDuration = true;
        page->setCursor(step.cursor);
        const ScoreNavigator::CursorMove move = navigator.rememberCursor(step.followDuration);
        EXPECT_EQ(move.editedBarLeft, step.editedBarLeft);
        if (step.editedBarLeft)
            EXPECT_FALSE(score->tracks[0].bars[0].editedBadDuration);
        EXPECT_EQ(durationValue(move), step.duration);
    }
}
