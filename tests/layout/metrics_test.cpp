#include "layout_support.h"
#include "view/barmetrics.h"
#include "view/glyphs.h"
#include "view/notation.h"
#include "view/scorepage.h"

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

constexpr double ss = 5.858267784118652;

BarLayout layoutOf(const Bar& bar)
{
    BarLayout l;
    l.bar = 0;
    double x = 20;
    for (const Beat& b : bar.beats) {
        l.beatX.emplace(b.start, x);
        x += 30;
    }
    l.contentStart = 20;
    l.contentEnd = l.width = x;
    return l;
}

BarVerticalMetrics measure(const Track& t, int bar = 0, bool diagrams = false)
{
    BarMetricsSettings s;
    s.musicFontFamily = musicFamily();
    s.diagramsInScore = diagrams;
    const TrackPaintCache cache = buildTrackPaintCache(t, 1);
    return measureBar(t, t.bars[bar], layoutOf(t.bars[bar]), true, cache, s);
}

}  // namespace

TEST(BarMetrics, RestsKeepInsideTheStaffUnlessASecondVoiceMovesThem)
{
    Track t = guitar(1);
    addRest(t.bars[0], 1);
    BarVerticalMetrics m = measure(t);
    EXPECT_EQ(m.notationTop, 0);
    EXPECT_DOUBLE_EQ(m.notationBottom, 4 * ss);

    Track two = guitar(1);
    addBeat(two.bars[0], 1, {{2, 0}});  // middle line
    addRest(two.bars[0], 4, 1);
    EXPECT_DOUBLE_EQ(restVoiceOffset(two.bars[0], 1, ss), 2 * ss);
    EXPECT_EQ(restVoiceOffset(two.bars[0], 0, ss), 0);
    EXPECT_EQ(restVoiceOffset(guitar(1).bars[0], 1, ss), 0) << "no first voice";
    const QRectF rest = restPath(musicFamily(), 4, ss).boundingRect();
    m = measure(two);
    EXPECT_DOUBLE_EQ(m.notationBottom, std::max(4 * ss, rest.bottom() + 2 * ss));
    EXPECT_GT(m.notationBottom, 4 * ss);
}

TEST(BarMetrics, EffectLanesTextsAndChords)
{
    Track t = guitar(1);
    Beat& b = addBeat(t.bars[0], 4, {{3, 5}});
    b.notes[0].bend = {{0, 0}, {6, 4}, {12, 4}};
    b.text = "one\ntwo\nthree";
    BarVerticalMetrics m = measure(t);
    EXPECT_TRUE(m.hasTabEffects);
    EXPECT_GE(m.tabEffectsHeight, 57);
    EXPECT_DOUBLE_EQ(m.textHeight, 3 * 10.204724311828613 * 1.1);

    Track c = guitar(1);
    Beat& chord = addBeat(c.bars[0], 4, {{1, 0}});
    chord.chordName = "Am";
    chord.chord = Json{{"newFormat", true}, {"strings", Json::array({-1, -1, -1, -1, -1, -1})}};
    EXPECT_DOUBLE_EQ(measure(c, 0, true).chordHeight, 14);
    chord.chord["strings"][1] = 1;
    EXPECT_DOUBLE_EQ(measure(c, 0, true).chordHeight, 13.039370078740157 + 4.535433070866142 + 28.346456692913385 + 16);
    EXPECT_EQ(measure(c, 0, false).chordHeight, 0) << "names take no room without diagrams";
    chord.chord["strings"][2] = "x";
    EXPECT_THROW(chordHasDiagram(Json{{"newFormat", true}, {"strings", Json::array({"x"})}}), nlohmann::json::type_error);
}

TEST(BarMetrics, RisingBeamIsSlopedAtMostFifteenPercent)
{
    Track t = guitar(1);
    addBeat(t.bars[0], 8, {{3, 0}});  // G
    addBeat(t.bars[0], 8, {{1, 5}});  // A, much higher
    addRest(t.bars[0], 4);
    addRest(t.bars[0], 2);
    const std::vector<const Beat*> group = {&t.bars[0].beats[0], &t.bars[0].beats[1]};
    BarLayout layout = layoutOf(t.bars[0]);
    const auto stems = layoutBeamGroup(ss, t, t.bars[0], group, false, layout, 0);
    ASSERT_EQ(stems.size(), 2u);
    const double slope = (stems.at(group[1]).stemEnd - stems.at(group[0]).stemEnd) / 30;
    EXPECT_LT(slope, 0) << "the beam rises";
    EXPECT_LE(std::abs(slope), 0.15 + 1e-12);
    const auto flat = layoutBeamGroup(ss, t, t.bars[0], group, true, layout, 0);
    EXPECT_DOUBLE_EQ(flat.at(group[0]).stemEnd, flat.at(group[1]).stemEnd);
}

TEST(BarMetrics, UnchangedBarIsAnsweredFromTheMemo)
{
    auto score = documentScore({guitar(1)});
    addBeat(score->tracks[0].bars[0], 1, {{2, 0}});
    auto page = pageFor(score);
    const Track& track = score->tracks[0];
    const Bar& bar = track.bars[0];
    BarLayout layout = layoutOf(bar);
    const TrackPaintCache& cache = page->trackPaintCache(0);
    const BarVerticalMetrics& first = page->barMetrics(track, bar, layout, true, cache);
    page->barMetricsCache[&bar].textHeight = 99;  // marks the memo entry
    EXPECT_EQ(page->barMetrics(track, bar, layout, true, cache).textHeight, 99);
    EXPECT_EQ(&page->barMetrics(track, bar, layout, true, cache), &first);
    EXPECT_EQ(page->barMetrics(track, bar, layout, false, cache).textHeight, 0) << "another isLast";
    page->barMetricsCache[&bar].textHeight = 99;
    layout.beatX.begin()->second += 1;
    EXPECT_EQ(page->barMetrics(track, bar, layout, false, cache).textHeight, 0) << "another tick map";
}

TEST(BarMetrics, DroppedMemoEntriesAreMeasuredAgain)
{
    auto score = documentScore({guitar(2)});
    addBeat(score->tracks[0].bars[0], 1, {{2, 0}});
    addBeat(score->tracks[0].bars[1], 2, {{3, 5}});
    auto page = pageFor(score);
    const Track& track = score->tracks[0];
    QList<BarLayout> row = {layoutOf(track.bars[0]), layoutOf(track.bars[1])};
    row[1].bar = 1;
    const std::vector<long> noTempo;
    const long long start = barMeasureCount();
    auto measured = [&] { return barMeasureCount() - start; };

    const SystemRow first = page->measureRow(row, 0, true, 0, noTempo).first;
    EXPECT_EQ(measured(), 2);
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 2) << "both bars answered from the memo";

    page->barMetricsCache.erase(&track.bars[1]);  // as a bar edit does
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 3) << "only the dropped bar";
    EXPECT_EQ(page->barMetricsCache.count(&track.bars[1]), 1u);

    page->barMetricsCache.clear();
    const SystemRow again = page->measureRow(row, 0, true, 0, noTempo).first;
    EXPECT_EQ(measured(), 5);
    EXPECT_EQ(again.bottom, first.bottom);
    EXPECT_EQ(again.tabTop, first.tabTop);

    // A changed copy of the row lives elsewhere and is compared by columns.
    QList<BarLayout> changed = row;
    changed[0].beatX.begin()->second += 1;
    page->measureRow(changed, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 6) << "bar 0 has other columns, bar 1 the same ones";
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 7) << "bar 0 back to its first columns";

    // A rebuilt paint cache starts an empty index: the memo still answers.
    page->trackPaintCaches.clear();
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 7);
}
