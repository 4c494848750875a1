/*
 * Checks the drawing data worked out from a track before it is painted: ending brackets, tie arcs,
 * bend spans, tremolo curves and vibrato runs. The functions take model data directly, so no page
 * or layout is needed. Each result may reach over several bars, and the tests mostly settle where
 * it has to stop. Bars count from 0, and a note of type 2 is tied to an earlier one on its string.
 */
#include "layout_support.h"
#include "view/paintcache.h"

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;

// An ending set on bar 5 is carried forward to the bar that closes the repeat, that bar included.
// A new repeat or another ending stops it earlier, and when no close follows, it stays on bar 5
// alone.
TEST(PaintCache, AlternateEndingBrackets)
{
    struct Case {
        const char* name;
        int bars;
        bool closeAt7;
        bool openAt6;
        int maskAt6;
        std::vector<int> masks;  // bars 5..7 (or to the end)
    } cases[] = {
        {"closed on bar 7", 9, true, false, 0, {1, 1, 1}},
        {"score ends first", 8, false, false, 0, {1, 0, 0}},
        {"bar 6 opens a repeat", 9, true, true, 0, {1, 0, 0}},
        {"bar 6 has its own mask", 9, true, false, 2, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        Track t = guitar(c.bars);
        t.bars[5].repeatAlternative = 1;
        t.bars[6].isRepeatOpen = c.openAt6;
        t.bars[6].repeatAlternative = c.maskAt6;
        if (c.closeAt7)
            t.bars[7].repeatClose = 1;
        const std::vector<int> masks = alternateEndingMasks(t);
        ASSERT_EQ(masks.size(), t.bars.size());
        // Slicing up to index 8 needs at least eight bars, which the shortest case just has.
        EXPECT_EQ(std::vector<int>(masks.begin() + 5, masks.begin() + 8), c.masks) << c.name;
        EXPECT_EQ(masks[4], 0);
    }
}

// An arc is listed only when something separates the two tied notes; a tie to a directly following
// note gives none.
TEST(PaintCache, TieArcsOnlyAcrossAGap)
{
    Track t = guitar(4);
    addBeat(t.bars[0], 2, {{1, 5}});
    addRest(t.bars[0], 2);
    Beat& tied = addBeat(t.bars[1], 1, {{1, 5}});  // after a half rest: a gap
    tied.notes[0].type = 2;
    addBeat(t.bars[2], 1, {{2, 5}});
    Beat& direct = addBeat(t.bars[3], 1, {{2, 5}});  // earlier note ends at the bar line
    direct.notes[0].type = 2;

    const std::vector<TieArc> arcs = tieArcs(t);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0], (TieArc{0, t.bars[0].start, 1, t.bars[1].start, 0, 1, 0, 0, false}));

    // Bar 1 holds a note, so a tie from bar 0 to bar 2 spans it.
    Track over = guitar(3);
    // The tied note on string 3 comes after a half rest, so its beat has index 1 in bar 2.
    addBeat(over.bars[0], 2, {{3, 7}});
    addBeat(over.bars[1], 1, {{1, 0}});
    addRest(over.bars[2], 2);
    Beat& far = addBeat(over.bars[2], 2, {{3, 7}});
    far.notes[0].type = 2;
    const std::vector<TieArc> spanning = tieArcs(over);
    ASSERT_EQ(spanning.size(), 1u);
    EXPECT_TRUE(spanning[0].spansBars);
    EXPECT_EQ(spanning[0].beatIndex, 1);
}

// Tied notes without a bend of their own prolong the first one. The span covers bars 0 to 2, but
// its single segment runs from the first note to the end of the last, a whole note of 3840 ticks
// later.
TEST(PaintCache, BendTiedThroughTwoNotesIsOneSpan)
{
    Track t = guitar(3);
    Beat& bent = addBeat(t.bars[0], 1, {{1, 7}});
    bent.notes[0].bend = {{0, 0}, {6, 4}, {12, 4}};
    for (int bar : {1, 2}) {
        Beat& b = addBeat(t.bars[bar], 1, {{1, 7}});
        b.notes[0].type = 2;
    }
    const BendSpans spans = bendSpans(t);
    ASSERT_EQ(spans.spans.size(), 1u);
    const BendSpan& s = spans.spans[0];
    EXPECT_EQ(s.string, 1);
    EXPECT_EQ(s.firstBar, 0);
    EXPECT_EQ(s.lastBar, 2);
    ASSERT_EQ(s.segments.size(), 1u);
    EXPECT_EQ(s.segments[0].startTick, t.bars[0].start);
    EXPECT_EQ(s.segments[0].endTick, t.bars[2].start + 3840);
    // Each bar lists the indexes of the spans that touch it, so bars 1 and 2 also lead to span 0.
    for (int bar : {0, 1, 2})
        EXPECT_EQ(spans.spansByBar.at(bar), std::vector<qint64>{0}) << bar;
    EXPECT_DOUBLE_EQ(s.minY, -26);  // 4 quarter tones on string 1
    EXPECT_DOUBLE_EQ(s.maxY, 0);  // extents start at 0

    // A bent note that no tie continues makes no span; a new bend adds a segment.
    Track single = guitar(1);
    addBeat(single.bars[0], 1, {{1, 7}}).notes[0].bend = {{0, 0}, {12, 4}};
    EXPECT_TRUE(bendSpans(single).spans.empty());
    t.bars[2].beats[0].notes[0].bend = {{0, 4}, {12, 0}};
    EXPECT_EQ(bendSpans(t).spans[0].segments.size(), 2u);
}

// Turns tremolo points into one height per point, placed around strings 1 to 6.
TEST(PaintCache, TremoloDipCurve)
{
    const double line = tabLineDistance;
    // The curve's edges lie 0.7 of a line distance outside the first and last string.
    const double top = (0 - 0.7) * line, bottom = (5 + 0.7) * line;
    const QVarLengthArray<double, 8> dip = tremoloDipCurve({{0, 0}, {6, -4}, {12, 0}}, 1, 6);
    ASSERT_EQ(dip.size(), 3);
    EXPECT_DOUBLE_EQ(dip[0], bottom);
    EXPECT_NEAR(dip[1], bottom + 9.07, 0.01);
    EXPECT_DOUBLE_EQ(dip[2], bottom);

    // A curve that goes both up and down starts at the top edge, crosses the middle at its central
    // zero point and ends at the bottom edge.
    const QVarLengthArray<double, 8> mixed = tremoloDipCurve({{0, 0}, {3, 2}, {6, 0}, {9, -2}, {12, 0}}, 1, 6);
    ASSERT_EQ(mixed.size(), 5);
    EXPECT_DOUBLE_EQ(mixed[0], top);
    EXPECT_DOUBLE_EQ(mixed[2], (top + bottom) / 2);
    EXPECT_DOUBLE_EQ(mixed[4], bottom);

    // Nothing is drawn for flat curves or for one that does not return to 0.
    EXPECT_TRUE(tremoloDipCurve({{0, 0}, {12, 0}}, 1, 6).isEmpty());
    EXPECT_TRUE(tremoloDipCurve({{0, 0}, {6, 0}, {12, 0}}, 1, 6).isEmpty());
    EXPECT_TRUE(tremoloDipCurve({{0, 0}, {6, -4}, {12, -2}}, 1, 6).isEmpty());
}

// Vibrato set on one note continues through its ties, but a rest ends the run even if the next
// note is marked as tied.
TEST(PaintCache, VibratoRunsFollowTiesUntilARest)
{
    Track t = guitar(3);
    Beat& start = addBeat(t.bars[0], 1, {{2, 5}});
    start.notes[0].vibrato = true;
    Beat& tied = addBeat(t.bars[1], 2, {{2, 5}});
    tied.notes[0].type = 2;
    addRest(t.bars[1], 2);
    Beat& after = addBeat(t.bars[2], 1, {{2, 5}});
    after.notes[0].type = 2;

    const auto runs = vibratoRuns(t);
    ASSERT_EQ(runs.size(), 2u);
    // Runs are keyed by the address of the beat, so the track must not be copied or its beats
    // moved before the lookup.
    EXPECT_EQ(runs.at(&t.bars[0].beats[0]), (VibratoFlags{true, false}));
    EXPECT_EQ(runs.at(&t.bars[1].beats[0]), (VibratoFlags{true, false}));
    EXPECT_FALSE(runs.count(&t.bars[2].beats[0]));

    const TrackPaintCache cache = buildTrackPaintCache(t, 7);
    EXPECT_EQ(cache.generation, 7);
    EXPECT_TRUE(cache.dirty);
    EXPECT_EQ(cache.vibratoBeats, runs);
}
