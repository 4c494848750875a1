// Keyboard movement on the score page itself (selection extension by beat
// and by bar, jumps to the ends of a bar or the score) and the page's
// selection and display setters.

#include "view/pagenavigation.h"
#include "view/scorepage.h"

#include "widget_support.h"

#include <QKeyEvent>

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
    for (int i = 0; i < 4; ++i)
        addBeat(t.bars[0], 4, {{1, i}});
    addBeat(t.bars[1], 2, {}, 0, 0);
    addBeat(t.bars[1], 2, {}, 0, 0);
    addBeat(t.bars[2], 2, {}, 0, 2);
    addBeat(t.bars[2], 2, {{2, 3}});
    return scoreWith({t});
}

struct Navigation {
    ScorePage page;
    Navigation(int bar, int beat)
    {
        page.setScore(navigationScore());
        page.setCursor({0, bar, 0, beat, 1});
    }
    // Cursor bar and beat, then the selection.
    std::pair<int, int> cursor() const { return {page.editCursor().bar, page.editCursor().beat}; }
};

}  // namespace

TEST(PageNavigation, ExtendSelectionMovesTheEndFromAFixedAnchor)
{
    const int right = Qt::Key_Right, left = Qt::Key_Left;
    struct Step {
        int key;
        bool wholeBars;
        bool changed;
        std::pair<int, int> cursor;
        ScorePage::Selection selection;
    };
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
    ASSERT_TRUE(moveCursorToEdge(n.page, false, false, true));
    ASSERT_TRUE(moveCursorToEdge(n.page, true, true, true));
    EXPECT_EQ(n.page.selection(), (ScorePage::Selection{0, 2880, 0, 960, true, false}));

    // Nothing to go to without bars.
    ScorePage empty;
    empty.setScore(scoreWith({guitar(0)}));
    EXPECT_FALSE(moveCursorToEdge(empty, true, true, true));
    EXPECT_FALSE(extendSelection(empty, Qt::Key_Right, false));
}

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

    options.hideStandardNotation = true;
    options.showDynamics = true;
    options.dimOtherVoices = false;
    page.setDisplayOptions(options);
    EXPECT_TRUE(page.displayOptions().hideStandardNotation);
    EXPECT_FALSE(page.displayOptions().hideTablature);
    EXPECT_FALSE(page.staffCursor().cursorOnNotation);
    options.hideTablature = false;
    EXPECT_EQ(page.displayOptions(), options);
}

TEST(PageSettings, LoopMarksOfARangeOrNone)
{
    ScorePage page;
    page.setLoopMarks(960, 4800, true);
    EXPECT_EQ(std::make_tuple(page.loopMarks().loopStartTick, page.loopMarks().loopEndTick, page.loopMarks().loopLastTick, page.loopMarks().loopWholeBars),
              std::make_tuple(960L, 4800L, 4799L, true));
    page.setLoopMarks(-1, 4800, false);
    EXPECT_EQ(std::make_tuple(page.loopMarks().loopStartTick, page.loopMarks().loopEndTick, page.loopMarks().loopLastTick, page.loopMarks().loopWholeBars),
              std::make_tuple(-1L, -1L, -1L, false));
}
