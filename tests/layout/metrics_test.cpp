/*
 * Checks how much vertical room a bar needs for notes, rests, tablature effects, texts and chords,
 * and the memo that spares measuring an unchanged bar twice. Most tests fill a one-bar track, give
 * it hand-made columns 30 units apart and compare the measured heights with sums worked out from
 * known parts. The memo tests go through ScorePage instead and either plant a recognisable value
 * in an entry or count the real measurements. Entries are keyed by the address of the bar, so the
 * score's bars must stay where they are during such a test.
 */
#include "layout_support.h"
#include "view/barmetrics.h"
#include "view/glyphs.h"
#include "view/notation.h"
#include "view/scorepage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

// Unit of the expected heights in the notation part. A bar that holds only a whole rest reaches
// from 0 to 4 of these.
constexpr double ss = 5.858267784118652;

// Columns start at 20 and advance by 30 per beat. A second beat on the same tick, as with two
// voices, keeps the first one's x because emplace does not overwrite, yet still uses up 30 units.
// The bar number is fixed at 0, so a caller laying out another bar must set it.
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

// The paint cache is built anew on each call, so a test may change the track between two
// measurements and see the effect.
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
    // The rest of the second voice moves down by 2 * 5.858 = 11.717 to make way for the note on
    // the middle line. The first voice stays put, and without a first voice nothing needs to move.
    EXPECT_DOUBLE_EQ(restVoiceOffset(two.bars[0], 1, ss), 2 * ss);
    EXPECT_EQ(restVoiceOffset(two.bars[0], 0, ss), 0);
    EXPECT_EQ(restVoiceOffset(guitar(1).bars[0], 1, ss), 0) << "no first voice";
    const QRectF rest = restPath(musicFamily(), 4, ss).boundingRect();
    m = measure(two);
    EXPECT_DOUBLE_EQ(m.notationBottom, std::max(4 * ss, rest.bottom() + 2 * ss));
    // Makes sure the moved rest really leaves the staff; otherwise the maximum above could be met
    // by the staff height alone.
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
    // Two line feeds make three lines of 10.2047 * 1.1 units each, about 33.68 in all.
    EXPECT_DOUBLE_EQ(m.textHeight, 3 * 10.204724311828613 * 1.1);

    Track c = guitar(1);
    Beat& chord = addBeat(c.bars[0], 4, {{1, 0}});
    chord.chordName = "Am";
    chord.chord = Json{{"newFormat", true}, {"strings", Json::array({-1, -1, -1, -1, -1, -1})}};
    // With every string at -1 there is no diagram to draw, and only the 14 units for the name
    // remain.
    EXPECT_DOUBLE_EQ(measure(c, 0, true).chordHeight, 14);
    chord.chord["strings"][1] = 1;
    // One fretted string is enough to bring in the diagram, whose parts add up to about 61.92.
    EXPECT_DOUBLE_EQ(measure(c, 0, true).chordHeight, 13.039370078740157 + 4.535433070866142 + 28.346456692913385 + 16);
    EXPECT_EQ(measure(c, 0, false).chordHeight, 0) << "names take no room without diagrams";
    chord.chord["strings"][2] = "x";
    // A string where a number is expected is not skipped: the JSON library's type error reaches
    // the caller.
    EXPECT_THROW(chordHasDiagram(Json{{"newFormat", true}, {"strings", Json::array({"x"})}}), nlohmann::json::type_error);
}

TEST(BarMetrics, RisingBeamIsSlopedAtMostFifteenPercent)
{
    Track t = guitar(1);
    addBeat(t.bars[0], 8, {{3, 0}});  // G
    addBeat(t.bars[0], 8, {{1, 5}});  // A, much higher
    addRest(t.bars[0], 4);
    addRest(t.bars[0], 2);
    // Taken after the last beat is added, because a growing list may move the beats these pointers
    // refer to.
    const std::vector<const Beat*> group = {&t.bars[0].beats[0], &t.bars[0].beats[1]};
    BarLayout layout = layoutOf(t.bars[0]);
    const auto stems = layoutBeamGroup(ss, t, t.bars[0], group, false, layout, 0);
    ASSERT_EQ(stems.size(), 2u);
    // The two beats lie one column apart, 30 units in layoutOf. Y grows downwards, so a negative
    // slope means a rising beam.
    const double slope = (stems.at(group[1]).stemEnd - stems.at(group[0]).stemEnd) / 30;
    EXPECT_LT(slope, 0) << "the beam rises";
    EXPECT_LE(std::abs(slope), 0.15 + 1e-12);
    // The same group with the flag set gives a level beam, however far apart the two notes are.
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
    // The bar has no text, so a fresh measurement would give 0. Reading 99 back proves that the
    // answer came from the memo.
    page->testProbes().barMetricsCache()[&bar].textHeight = 99;  // marks the memo entry
    EXPECT_EQ(page->barMetrics(track, bar, layout, true, cache).textHeight, 99);
    EXPECT_EQ(&page->barMetrics(track, bar, layout, true, cache), &first);
    EXPECT_EQ(page->barMetrics(track, bar, layout, false, cache).textHeight, 0) << "another isLast";
    // The entry now holds the result of the last call, whose text height is already 0. It is
    // marked again so that the 0 expected below can only come from a new measurement.
    page->testProbes().barMetricsCache()[&bar].textHeight = 99;
    // Moving one column by a single unit is enough to make the entry stale, even though the bar
    // itself is unchanged.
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
    // layoutOf numbers every bar 0; without this the row would name the first bar twice.
    row[1].bar = 1;
    const std::vector<long> noTempo;
    // The counter keeps running across tests, so only differences from this starting value are
    // compared.
    const long long start = barMeasureCount();
    auto measured = [&] { return barMeasureCount() - start; };

    const SystemRow first = page->measureRow(row, 0, true, 0, noTempo).first;
    EXPECT_EQ(measured(), 2);
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 2) << "both bars answered from the memo";

    page->testProbes().barMetricsCache().erase(&track.bars[1]);  // as a bar edit does
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 3) << "only the dropped bar";
    EXPECT_EQ(page->testProbes().barMetricsCache().count(&track.bars[1]), 1u);

    page->testProbes().barMetricsCache().clear();
    const SystemRow again = page->measureRow(row, 0, true, 0, noTempo).first;
    // Clearing the memo costs both bars again, 3 + 2 = 5, and the new row must match the first
    // one.
    EXPECT_EQ(measured(), 5);
    EXPECT_EQ(again.bottom, first.bottom);
    EXPECT_EQ(again.tabTop, first.tabTop);

    // A changed copy of the row lives elsewhere and is compared by columns.
    QList<BarLayout> changed = row;
    changed[0].beatX.begin()->second += 1;
    page->measureRow(changed, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 6) << "bar 0 has other columns, bar 1 the same ones";
    page->measureRow(row, 0, true, 0, noTempo);
    // The memo keeps one result per bar and no history, so returning to the earlier columns is a
    // miss as well.
    EXPECT_EQ(measured(), 7) << "bar 0 back to its first columns";

    // A rebuilt paint cache starts an empty index: the memo still answers.
    page->testProbes().trackPaintCaches().clear();
    page->measureRow(row, 0, true, 0, noTempo);
    EXPECT_EQ(measured(), 7);
}

TEST(BarMetrics, FingersTremoloBarsOttavasAndTies)
{
    constexpr double tab = 9.070866584777832;
    const Track probe = guitar(1);
    const Bar& probeBar = probe.bars[0];
    Note high;  // E two octaves above the open string: written above the staff, stem down
    high.string = 1;
    high.fret = 12;
    high.type = 1;
    const double highY = noteHeadY(probe, probeBar, high, ss, 0);
    // The staff's top line is at 0, so a negative y is above it. The cases that compare with highY
    // depend on this.
    ASSERT_LT(highY, 0);

    // Each case fills a fresh one-bar track and checks the heights measured from it. Tablature is
    // shown unless the last field turns it off.
    struct Case {
        const char* name;
        std::function<void(Track&)> fill;
        std::function<void(const BarVerticalMetrics&)> check;
        bool tablature = true;
    } cases[] = {
        {"finger marks of both hands",
         [](Track& t) {
             Beat& b = addBeat(t.bars[0], 4, {{1, 0}, {2, 0}});
             // Finger 0 counts as a mark like any other, which gives three marks on two notes: 3 *
             // 12 + 4 = 40.
             b.notes[0].leftFinger = 0;
             b.notes[0].rightFinger = 1;
             b.notes[1].leftFinger = 2;
         },
         [](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.fingeringHeight, 12 * 3 + 4); }},
        {"tapped harmonics, ties aside",
         [](Track& t) {
             Beat& b = addBeat(t.bars[0], 4, {{1, 5}, {2, 5}});
             b.notes[0].harmonicType = 3;
             b.notes[1].harmonicType = 3;
             // The second note is tied and gets no mark of its own, so the height is 12 + 4 = 16
             // and not 28.
             b.notes[1].type = 2;
         },
         [](const BarVerticalMetrics& m) {
             EXPECT_DOUBLE_EQ(m.tappedHarmonicHeight, 12 + 4);
             EXPECT_TRUE(m.hasTabEffects);
         }},
        {"two-point tremolo bar below the lowest string",
         [](Track& t) { addBeat(t.bars[0], 4, {{6, 0}}).tremoloBar = {{0, 0}, {12, -4}}; },
         [](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.tabBottom, 7 + 12); }},
        {"dip curve below the lowest string",
         [](Track& t) { addBeat(t.bars[0], 4, {{6, 0}}).tremoloBar = {{0, 0}, {6, -4}, {12, 0}}; },
         [](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.tabBottom, 0.7 * tab + 4 * 2.267716646194458); }},
        {"a rest's dip uses the lowest string and the plain rule",
         [](Track& t) { addRest(t.bars[0], 4).tremoloBar = {{0, 0}, {6, -4}, {12, 0}}; },
         [](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.tabBottom, 7 + 12); }},
        {"dip curve rising above the top string",
         [](Track& t) { addBeat(t.bars[0], 4, {{1, 0}}).tremoloBar = {{0, 0}, {6, 4}, {12, 0}}; },
         [](const BarVerticalMetrics& m) {
             EXPECT_TRUE(m.hasTabEffects);
             // The curve rises by 4 * 2.2677 = 9.07 above its starting offset of 0.7 * 9.07 =
             // 6.35; with the 15 on top the lane takes about 30.42.
             EXPECT_DOUBLE_EQ(m.tabEffectsHeight, 15 + 0.7 * tab + 4 * 2.267716646194458);
         }},
        {"pick stroke, fade in and wah",
         [](Track& t) {
             Beat& b = addBeat(t.bars[0], 4, {{1, 0}});
             b.pickStroke = 1;
             b.fadeIn = true;
             b.wah = 50;
         },
         [](const BarVerticalMetrics& m) {
             EXPECT_TRUE(m.hasTabEffects);
             // The marks are stacked instead of sharing one height: 12 + 13 + 20 + 18 = 63.
             EXPECT_DOUBLE_EQ(m.tabEffectsHeight, 12 + 13 + 20 + 18);
         }},
        {"bends take no room without tablature",
         [](Track& t) { addBeat(t.bars[0], 4, {{1, 0}}).notes[0].bend = {{0, 0}, {12, 4}}; },
         [](const BarVerticalMetrics& m) {
             EXPECT_FALSE(m.hasTabEffects);
             EXPECT_DOUBLE_EQ(m.tabEffectsHeight, 18);
         },
         false},
        {"ottava above", [](Track& t) { addBeat(t.bars[0], 4, {{1, 0}}).octave = 1; },
         [](const BarVerticalMetrics& m) {
             EXPECT_TRUE(m.hasOttavaAbove);
             EXPECT_FALSE(m.hasOttavaBelow);
         }},
        {"ottava below", [](Track& t) { addBeat(t.bars[0], 4, {{1, 0}}).octave = 4; },
         [](const BarVerticalMetrics& m) {
             EXPECT_FALSE(m.hasOttavaAbove);
             EXPECT_TRUE(m.hasOttavaBelow);
         }},
        {"plain note above the staff",
         [](Track& t) { addBeat(t.bars[0], 4, {{1, 12}}); },
         [&](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.notationTop, highY); }},
        {"tied note under a down stem leaves room for its arc",
         [](Track& t) { addBeat(t.bars[0], 4, {{1, 12}}).notes[0].type = 2; },
         [&](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.notationTop, highY - 13.25); }},
        {"the row's last note tied into the next bar",
         [](Track& t) {
             // The copy is made while bar 0 is still empty and gets its own start tick. Only bar 0
             // is measured, but the tied note that opens bar 1 sends an arc out of it, so bar 0
             // needs the same 13.25 of extra room as a tied note of its own.
             t.bars.push_back(t.bars[0]);
             t.bars[1].start = t.bars[0].start + t.bars[0].length;
             addBeat(t.bars[0], 1, {{1, 12}});
             addBeat(t.bars[1], 1, {{1, 12}}).notes[0].type = 2;
         },
         [&](const BarVerticalMetrics& m) { EXPECT_DOUBLE_EQ(m.notationTop, highY - 13.25); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = guitar(1);
        c.fill(t);
        BarMetricsSettings s;
        s.musicFontFamily = musicFamily();
        s.showTablature = c.tablature;
        // Built after the case has filled the track, so that it describes the finished bar.
        const TrackPaintCache cache = buildTrackPaintCache(t, 1);
        c.check(measureBar(t, t.bars[0], layoutOf(t.bars[0]), true, cache, s));
    }
}
