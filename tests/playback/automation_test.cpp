/*
 * Follows mix-table changes written on beats through to playback: a timeline turns them into
 * curves per track and parameter plus a tempo curve, which are read directly, emitted as
 * controller events or stepped into tempo points. The expected values rest on two scales: ticks
 * start at 960 with 3840 to a 4/4 bar, and a volume or balance of n in the table means n * 8 on
 * the controller. The later tests edit bars and compare a list of changes moved along with them to
 * one gathered afresh.
 */
#include "playback_support.h"

#include "score/mixtimeline.h"
#include "view/scorepage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// `duration` is the length of the ramp in quarters, 960 ticks each; 0 switches at once.
Json item(double value, int duration = 0, bool allTracks = false)
{
    return Json{{"value", value}, {"duration", duration}, {"allTracks", allTracks}};
}

}  // namespace

TEST(MixAutomation, RampsAndSwitches)
{
    Track t = guitar(2);
    addBeat(t.bars[0], 1, {{1, 0}}).mixTableChange = Json{{"volume", item(8, 2)}};
    addBeat(t.bars[1], 1, {{1, 0}}).mixTableChange = Json{{"balance", item(2)}, {"instrument", item(30, 5)}};
    Score s = scoreOf({t});  // the default channel record: volume 104, balance 64
    const MixTimeline mix(s);
    // Curves are indexed 0 for the instrument, 1 for volume and 2 for balance. Volume runs from
    // 104 to 8 * 8 = 64 over 2 * 960 ticks, so it is at 84 half way.
    const auto& c = mix.tracks[0];
    EXPECT_DOUBLE_EQ(c[1].valueAt(0), 104);
    EXPECT_DOUBLE_EQ(c[1].valueAt(960), 104);
    EXPECT_DOUBLE_EQ(c[1].valueAt(960 + 960), 84);
    EXPECT_DOUBLE_EQ(c[1].valueAt(960 + 1920), 64);
    EXPECT_DOUBLE_EQ(c[2].valueAt(4800 - 1), 64);
    EXPECT_DOUBLE_EQ(c[2].valueAt(4800), 16) << "duration 0 switches at its own tick";
    EXPECT_DOUBLE_EQ(c[0].valueAt(4800), 30) << "an instrument never ramps";
    ASSERT_EQ(c[1].segments.size(), 1u);
    EXPECT_EQ(c[1].segments[0].end, 960 + 1920);

    // An unfinalized curve answers the same by walking its changes.
    AutomationCurve raw = c[1];
    // Clearing the segments of a copy makes valueAt work from `changes` instead. The ticks cover
    // the time before the ramp, its start, inside and end, and the time after it.
    raw.segments.clear();
    for (std::int64_t tick : {0, 960, 1500, 1920, 2880, 9000})
        EXPECT_DOUBLE_EQ(raw.valueAt(tick), c[1].valueAt(tick)) << tick;
}

TEST(MixAutomation, TargetsOfAllTracksAndClamps)
{
    Track a = guitar(1);
    Track b = guitar(1);
    // The change stands on track a alone; the allTracks flag carries volume and balance over to b
    // but not the instrument. A balance of -3 * 8 = -24 is held to 0.
    addBeat(a.bars[0], 1, {{1, 0}}).mixTableChange =
        Json{{"volume", item(16, 0, true)}, {"balance", item(-3, 0, true)}, {"instrument", item(30, 0, true)},
             {"chorus", item(5)}, {"reverb", item(5)}, {"phaser", item(5)}, {"tremolo", item(5)}};
    const MixTimeline mix(scoreOf({a, b}));
    for (int t = 0; t < 2; ++t) {
        EXPECT_DOUBLE_EQ(mix.tracks[t][1].valueAt(960), 127) << "16 x 8 is held to 127";
        EXPECT_DOUBLE_EQ(mix.tracks[t][2].valueAt(960), 0);
        for (int k = 3; k < 7; ++k)
            EXPECT_TRUE(mix.tracks[t][k].changes.empty()) << "curve " << k << " keeps its initial value";
    }
    EXPECT_DOUBLE_EQ(mix.tracks[0][0].valueAt(960), 30);
    EXPECT_DOUBLE_EQ(mix.tracks[1][0].valueAt(960), 0) << "instrument stays on its own track";
}

TEST(MixAutomation, RestoreEntryGivesWayToAnOrdinaryChange)
{
    Track t = guitar(1);
    Beat& beat = addBeat(t.bars[0], 1, {{1, 0}});
    beat.mixTableChange = Json{{"volume", item(12, 1)}};
    Score s = scoreOf({t});
    std::vector<std::vector<midi::PlayedBar>> bars(1);
    midi::PlayedBar played;
    played.tick = 960;
    played.length = 3840;
    // The played bar points at the beat inside `t`, so `t.bars` must not be changed while `bars`
    // is in use.
    played.beats.push_back({&t.bars[0].beats[0], 960, 3840});
    // The restore entry falls on tick 960, where the beat's own change stands too. The two merge
    // into one ordinary change that keeps 4 * 8 = 32 as its starting value, and the ramp goes from
    // 32 to 12 * 8 = 96 in 960 ticks, passing 64 half way.
    played.restore = Json{{"_restore", true}, {"volume", item(4)}};
    bars[0].push_back(played);
    s.tracks = {t};
    const MixTimeline mix(s, bars);
    const AutomationCurve& volume = mix.tracks[0][1];
    ASSERT_EQ(volume.changes.size(), 1u);
    EXPECT_FALSE(volume.changes.at(960).isRestore);
    EXPECT_DOUBLE_EQ(volume.changes.at(960).restoreValue, 32);
    EXPECT_DOUBLE_EQ(volume.valueAt(960), 32) << "the ramp starts at the restored value";
    EXPECT_DOUBLE_EQ(volume.valueAt(960 + 480), 64);
    EXPECT_DOUBLE_EQ(volume.valueAt(960 + 960), 96);

    // The restore change of a render restores what holds at a score tick.
    const MixTimeline scoreMix(s);
    // This timeline is built without the played bars, so the ramp starts at the channel's 104 and
    // is at 100 after 480 ticks. The entry is written in table units without rounding, 100 / 8 =
    // 12.5.
    const Json restore = makeRestoreChange(scoreMix, 0, 960 + 480);
    EXPECT_EQ(restore["_restore"], true);
    EXPECT_DOUBLE_EQ(restore["volume"]["value"].get<double>(), 100 * 0.125);  // 104 -> 96 half way
    EXPECT_DOUBLE_EQ(restore["tempo"]["value"].get<double>(), 120);
    const Json values = mixValuesAt(s, 0, 960 + 960);
    EXPECT_EQ(values["volume"], 12);
    EXPECT_EQ(values["balance"], 8);
    EXPECT_EQ(values["bank"], 0);
    EXPECT_EQ(values["tempo"], 120);
}

TEST(MixAutomation, OffsetsInsideBeats)
{
    Track t = guitar(1);
    Beat& beat = addBeat(t.bars[0], 1, {{1, 0}});
    // Offsets move the change relative to its beat at 960. Results outside the tick range are held
    // to its ends: the largest unsigned value gives tickLimit - 1, the smallest signed one 0.
    struct Case {
        Json offset;
        std::int64_t tick;
    } cases[] = {
        {Json::parse("240"), 960 + 240},  // parsed: an unsigned number
        {Json(-100), 960 - 100},
        {Json(2.5), 960},                 // not an integer: no offset
        {Json::parse("18446744073709551615"), tickLimit - 1},
        {Json(std::numeric_limits<std::int64_t>::min()), 0},
    };
    for (const Case& c : cases) {
        beat.mixTableChange = Json{{"volume", item(2)}, {"_gpifOffset", c.offset}};
        const Score s = scoreOf({t});
        const auto list = listMixTableChanges(s);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].tick, c.tick) << c.offset.dump();
        if (c.tick > 0 && c.tick < 100000)
            EXPECT_EQ(MixTimeline(s).tracks[0][1].changes.begin()->first, c.tick) << c.offset.dump();
    }
}

TEST(MixAutomation, BadChannelRecordAndOverflowingBeats)
{
    Track t = guitar(1);
    Beat& outside = addBeat(t.bars[0], 1, {{1, 0}});
    outside.start = t.bars[0].start + 3840;
    outside.mixTableChange = Json{{"volume", item(1)}};
    Score s = scoreOf({t});
    EXPECT_TRUE(MixTimeline(s).tracks[0][1].changes.empty()) << "a beat past its bar changes nothing";
    trackRecord(s, 0)["channel"] = 5;
    // The braces matter: MixTimeline(s) standing as a statement would declare a variable named s
    // instead of building a timeline.
    EXPECT_THROW(MixTimeline{s}, nlohmann::json::type_error);
    EXPECT_THROW(midi::renderScore(s, false), nlohmann::json::type_error);
}

TEST(MixAutomation, EmitAutomationSteps)
{
    AutomationCurve curve;
    curve.initial = 100;
    curve.changes[5000] = {90, 2};
    curve.changes[20000] = {40, 0};
    curve.finalize();
    midi::Sequence out;
    // The ramp from 100 to 90 takes 2 * 960 = 1920 ticks in ten steps of 1, hence 192 ticks each.
    // Events come out 1000 ticks earlier than on the curve, and the switch at 20000 adds a twelfth
    // at 19000.
    midi::emitAutomation(curve, 0, 100000, {true, &out, 0, 1000, 3, 1});
    ASSERT_EQ(out.ownEvents.size(), 12u);
    for (int j = 0; j <= 10; ++j) {
        const midi::Event& e = out.ownEvents[std::size_t(j)];
        EXPECT_EQ(e.tick, 4000 + 192 * j);
        EXPECT_EQ(status(e), 0xB3);
        EXPECT_EQ(data1(e), 7);
        EXPECT_EQ(data2(e), 100 - j);
        EXPECT_EQ(e.order, 1);
    }
    EXPECT_EQ(out.ownEvents[11].tick, 19000);

    midi::Sequence window;  // from inside the ramp: the start event and earlier steps are skipped
    // Steps are counted from the start of the ramp, not of the window: between 6000 and 6500 lie
    // 5000 + 6 * 192 = 6152 and 6344, while 5960 is before and 6536 after it.
    midi::emitAutomation(curve, 5000 + 1000, 5000 + 1500, {true, &window, 0, 0, 0, 1});
    ASSERT_EQ(window.ownEvents.size(), 2u);
    EXPECT_EQ(window.ownEvents[0].tick, 5000 + 1152);
    midi::Sequence silent;
    midi::emitAutomation(curve, 0, 100000, {false, &silent, 0, 0, 0, 1});
    EXPECT_TRUE(silent.ownEvents.empty());
}

// A mix-table tempo ramp far outside 1..1000, typed without the Reader
// (which refuses it): steps are counted on tempo values held to 1..1000.
TEST(MixAutomation, UnboundedTempoRampIsHeld)
{
    Track t = guitar(2);
    addBeat(t.bars[0], 1, {{1, 0}}).mixTableChange = Json{{"tempo", item(2000000000, 1)}};
    addBeat(t.bars[1], 1, {{1, 0}}).mixTableChange = Json{{"tempo", item(-5, 0)}};
    const Score s = scoreOf({t});
    const MixTimeline mix(s);
    std::vector<TempoPoint> steps;
    mix.tempo.appendTempoSteps(std::numeric_limits<std::int64_t>::min(), 100000, steps);
    ASSERT_EQ(steps.size(), 1u + 880 + 1);  // start, 880 steps of 120 -> 1000, the switch to -5
    // 960 / 880 is 1 in integer division, so the first step comes one tick after the ramp's start.
    // The target of 2000000000 is held to 1000 before the steps are counted, which leaves 1000 -
    // 120 = 880 of them.
    EXPECT_EQ(steps[1].tick, 960 + 960 / 880);
    EXPECT_EQ(steps[880].bpm, 1000);
    EXPECT_EQ(steps.back().bpm, 1);
    for (const TempoPoint& p : steps) {
        EXPECT_GE(p.bpm, 1);
        EXPECT_LE(p.bpm, 1000);
    }

    const midi::Sequence seq = midi::renderScore(s, false);
    ASSERT_EQ(seq.tempo.size(), 1u + 880 + 1);  // 0, the steps from leadIn 0 on, the switch
    for (const midi::TempoPoint& p : seq.tempo) {
        EXPECT_GE(p.bpm, 1);
        EXPECT_LE(p.bpm, 1000);
    }
    // Playback time starts at 0 where the score starts at 960, so the first step stands at tick 1.
    EXPECT_EQ(seq.tempo[1].tick, 960 / 880);

    ScorePage page;
    const midi::Timeline laid = page.buildPerformanceTimeline(s, mix.tempo);
    EXPECT_LE(laid.tempoMap.size(), 1000u);
    for (const auto& entry : laid.tempoMap) {
        EXPECT_GE(entry.bpm, 1);
        EXPECT_LE(entry.bpm, 1000);
    }

    // A first tempo of 0 is refused, unlike the mix-table values above, which are held to the
    // range. The try block is there to compare the message, and FAIL reports the case where
    // nothing is thrown.
    Score slow = scoreOf({guitar(1)}, 0);
    try {
        midi::renderScore(slow, false);
        FAIL() << "a first tempo of 0";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid playback tempo");
    }
}

TEST(MixAutomation, TempoStepsInsideOneToThousandAreExact)
{
    Track t = guitar(2);
    addBeat(t.bars[0], 1, {{1, 0}}).mixTableChange = Json{{"tempo", item(130, 1)}};
    const midi::Sequence seq = midi::renderScore(scoreOf({t}), false);
    ASSERT_EQ(seq.tempo.size(), 11u);
    EXPECT_EQ(seq.tempo[0], (midi::TempoPoint{0, 120}));
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(seq.tempo[std::size_t(i)], (midi::TempoPoint{96 * i, 120 + i}));
}

namespace {

// The bars [index, index + count) of every track of `s` removed (no
// `inserted`), or `inserted` (one list per track) put there, the later bars
// moved in time as the editor moves them.
void restructure(Score& s, int index, int count, const std::vector<std::vector<Bar>>& inserted)
{
    for (std::size_t t = 0; t < s.tracks.size(); ++t) {
        auto& bars = s.tracks[t].bars;
        // How far the later bars move: minus the removed lengths, or plus the inserted ones.
        long shift = 0;
        if (inserted.empty()) {
            for (int b = index; b < index + count; ++b)
                shift -= bars[std::size_t(b)].length;
            bars.erase(bars.begin() + index, bars.begin() + index + count);
        } else {
            // New bars begin where the bar now at `index` starts or, when they go to the end,
            // where the last bar ends.
            const long start = std::size_t(index) < bars.size() ? long(bars[std::size_t(index)].start)
                                                                 : long(bars.back().start) + bars.back().length;
            std::vector<Bar> fresh = inserted[t];
            for (Bar& bar : fresh) {
                // A copied bar brings the start of its old place, so bar and beats move by the
                // difference to the new one. With two bars of 3840 put at index 2, the first goes
                // to 960 + 2 * 3840 = 8640 and the second, by then with a shift of 3840, to 12480.
                const long to = start + shift - bar.start;
                bar.start += int(to);
                for (Beat& beat : bar.beats)
                    beat.start += int(to);
                shift += bar.length;
            }
            bars.insert(bars.begin() + index, fresh.begin(), fresh.end());
        }
        const std::size_t later = std::size_t(index) + (inserted.empty() ? 0 : inserted[t].size());
        for (std::size_t b = later; b < bars.size(); ++b) {
            bars[b].start += int(shift);
            for (Beat& beat : bars[b].beats)
                beat.start += int(shift);
        }
    }
    s.barCount = int(s.tracks.front().bars.size());
}

std::vector<std::tuple<int, int, int, int, int, std::string>> entries(const std::vector<MixTableChangeRef>& list)
{
    std::vector<std::tuple<int, int, int, int, int, std::string>> out;
    for (const MixTableChangeRef& c : list)
        out.emplace_back(c.track, c.bar, c.voice, c.index, c.tick, c.change.dump());
    return out;
}

}  // namespace

// Moving the list of a score with its bars gives the list of the edited
// score: changes in both voices and tracks on one tick (their order kept),
// one held at tick 0 by its offset, one in a removed bar, new bars that
// bring changes and empty ones; a list that no longer fits is built afresh.
TEST(MixAutomation, ChangesMovedWithTheirBarsEqualAFreshList)
{
    Track a = guitar(5);
    Track b = guitar(5);
    addBeat(a.bars[0], 4, {{1, 0}}).mixTableChange = Json{{"volume", item(8)}, {"_gpifOffset", -100000}};
    addBeat(a.bars[1], 4, {{1, 0}}).mixTableChange = Json{{"tempo", item(90)}};
    addBeat(a.bars[2], 4, {{1, 0}});
    addBeat(a.bars[2], 4, {{1, 0}}).mixTableChange = Json{{"volume", item(3)}};
    // This change and the one after it fall on the same tick, 8640, in different voices and
    // tracks, which puts the order of equal ticks to the test.
    addBeat(a.bars[2], 2, {{2, 0}}, 1).mixTableChange = Json{{"balance", item(4)}};
    addBeat(b.bars[2], 2, {{2, 0}}).mixTableChange = Json{{"balance", item(5)}};
    addBeat(b.bars[3], 4, {{1, 0}}).mixTableChange = Json{{"volume", item(6)}, {"_gpifOffset", 480}};
    addBeat(b.bars[4], 1, {{1, 0}}).mixTableChange = Json{{"tempo", item(70)}};
    const Score original = scoreOf({a, b});

    Bar empty;
    empty.length = 3840;
    std::vector<Bar> carried[2] = {{original.tracks[0].bars[2], empty}, {original.tracks[1].bars[2], empty}};
    struct Case {
        const char* name;
        int index;
        int removed;
        bool carries;  // two bars come, the first a copy of bar 3
        int inserted;  // empty bars that come
        bool stale = false;  // a moved beat lost its change: the list no longer fits
    };
    const Case cases[] = {
        {"one empty bar at the start", 0, 0, false, 1},
        {"two empty bars in the middle", 2, 0, false, 2},
        {"bars with changes in the middle", 1, 0, true, 0},
        {"bars with changes at the end", 5, 0, true, 0},
        {"one bar with changes removed", 2, 1, false, 0},
        {"the first two bars removed", 0, 2, false, 0},
        {"the last bar removed", 4, 1, false, 0},
        {"a list that no longer fits the score", 0, 0, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score s = original;
        // Taken before the bars are edited, since the move starts from the list of the old score.
        std::vector<MixTableChangeRef> list = listMixTableChanges(s);
        int inserted = 0;
        if (c.removed > 0) {
            restructure(s, c.index, c.removed, {});
        } else {
            std::vector<std::vector<Bar>> bars;
            for (int t = 0; t < 2; ++t)
                bars.push_back(c.carries ? carried[t] : std::vector<Bar>(std::size_t(c.inserted), empty));
            inserted = int(bars.front().size());
            restructure(s, c.index, 0, bars);
        }
        // With one bar inserted at the start, index 4 is the former fourth bar of the second
        // track, whose volume change the list still names. With that change gone, shifting ticks
        // is not enough and the list has to be gathered anew.
        if (c.stale)
            s.tracks[1].bars[4].beats[0].mixTableChange = Json();
        moveMixTableChanges(list, s, c.index, inserted, c.removed);
        EXPECT_EQ(entries(list), entries(listMixTableChanges(s)));
    }
}

// A timeline holds no changes until a beat brings one; a bar holds
// automation only with a change or a tempo of its own inside the bar.
TEST(MixAutomation, TimelinesWithoutChangesAndBarsWithoutAutomation)
{
    Track t = guitar(3);
    addBeat(t.bars[0], 4, {{1, 0}});
    addBeat(t.bars[1], 4, {{1, 0}}).tempo = 100;
    // Chorus counts as automation of a bar although the timeline keeps no curve changes for it, so
    // the two checks differ for a track that has chorus alone.
    addBeat(t.bars[2], 4, {{1, 0}}).mixTableChange = Json{{"chorus", item(3)}};
    Beat& outside = addBeat(t.bars[0], 1, {{1, 0}});
    outside.start = t.bars[0].start + 3840;
    outside.tempo = 80;
    EXPECT_FALSE(barHasAutomation(t.bars[0])) << "a beat past its bar";
    EXPECT_TRUE(barHasAutomation(t.bars[1]));
    EXPECT_TRUE(barHasAutomation(t.bars[2]));

    EXPECT_TRUE(holdsNoChanges(MixTimeline(scoreOf({guitar(2)}))));
    EXPECT_FALSE(holdsNoChanges(MixTimeline(scoreOf({t}))));
    Track chorus = guitar(1);
    addBeat(chorus.bars[0], 4, {{1, 0}}).mixTableChange = Json{{"chorus", item(3)}};
    EXPECT_TRUE(holdsNoChanges(MixTimeline(scoreOf({chorus})))) << "the timeline has no chorus curve changes";
    Track volume = guitar(1);
    addBeat(volume.bars[0], 4, {{1, 0}}).mixTableChange = Json{{"volume", item(3)}};
    EXPECT_FALSE(holdsNoChanges(MixTimeline(scoreOf({guitar(1), volume}))));
}
