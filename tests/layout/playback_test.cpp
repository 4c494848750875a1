/*
 * Checks the steps between a written score and its playback: the order in which bars are played,
 * the order of timeline segments, the curves for tempo, volume and instrument, and the time in
 * milliseconds. The early steps work on bar numbers and the later ones on ticks. A quarter is 960
 * ticks, the first bar starts at tick 960 and a bar lasts 3840, so bar 1 starts at 4800.
 */
#include "layout_support.h"
#include "score/mixtimeline.h"
#include "score/repeats.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

std::vector<Bar> bars(int count)
{
    return guitar(count).bars;
}

// The duration counts quarters: 1 makes the tempo slide over 960 ticks.
Json tempoChange(int value, int duration)
{
    Json c = Json::object();
    c["tempo"] = Json{{"value", value}, {"duration", duration}};
    return c;
}

}  // namespace

// expandRepeats returns bar indexes in the order they are heard. repeatClose counts the extra
// passes, so 1 plays a section twice and 0 plays it once; a close without an open goes back to bar
// 0.
TEST(ExpandRepeats, PlayedOrders)
{
    struct Case {
        const char* name;
        int count;
        std::function<void(std::vector<Bar>&)> setup;
        std::vector<int> played;
    } cases[] = {
        {"open and close", 4, [](auto& b) { b[1].isRepeatOpen = true; b[2].repeatClose = 1; }, {0, 1, 2, 1, 2, 3}},
        {"close without open", 4, [](auto& b) { b[2].repeatClose = 1; }, {0, 1, 2, 0, 1, 2, 3}},
        {"endings", 3,
         [](auto& b) {
             // Bar 1 is heard on the first pass and bar 2 on the second, which skips bar 1.
             b[0].isRepeatOpen = true;
             b[1].repeatAlternative = 1;
             b[1].repeatClose = 1;
             b[2].repeatAlternative = 2;
         },
         {0, 1, 0, 2}},
        {"close 0 plays once", 3, [](auto& b) { b[0].isRepeatOpen = true; b[1].repeatClose = 0; }, {0, 1, 2}},
        {"nested", 6,
         [](auto& b) {
             // The outer repeat starts the inner one afresh, so bars 1 and 2 are played twice in
             // each of its two passes.
             b[0].isRepeatOpen = b[1].isRepeatOpen = true;
             b[2].repeatClose = b[4].repeatClose = 1;
         },
         {0, 1, 2, 1, 2, 3, 4, 0, 1, 2, 1, 2, 3, 4, 5}},
        {"open without close", 3, [](auto& b) { b[1].isRepeatOpen = true; }, {0, 1, 2}},
        {"da capo al fine", 5,
         [](auto& b) {
             // "Fine" on bar 1 is ignored until the jump back from bar 3 has been taken; then
             // playing stops after that bar.
             b[0].isRepeatOpen = true;
             b[2].repeatClose = 1;
             b[1].direction = "Fine";
             b[3].fromDirection = "Da Capo al Fine";
         },
         {0, 1, 2, 0, 1, 2, 3, 0, 1}},
        {"segno and coda", 8,
         [](auto& b) {
             // "Da Coda" on bar 4 is passed over at first. After the jump from bar 5 back to bar 2
             // it takes effect and leads to bar 6, so bar 5 is not heard again.
             b[2].direction = "Segno";
             b[4].fromDirection = "Da Coda";
             b[5].fromDirection = "Da Segno al Coda";
             b[6].direction = "Coda";
         },
         {0, 1, 2, 3, 4, 5, 2, 3, 4, 6, 7}},
        {"jump to a missing sign", 3, [](auto& b) { b[1].fromDirection = "Da Segno"; }, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Bar> b = bars(c.count);
        c.setup(b);
        EXPECT_EQ(expandRepeats(b), c.played) << c.name;
    }
    EXPECT_TRUE(expandRepeats({}).empty());
}

// A performance may have up to 100,000 bars, that number included. One more pass of the 400 bars
// would make 100,400, and the function throws instead of building the list.
TEST(ExpandRepeats, PerformanceLengthIsCapped)
{
    std::vector<Bar> b = bars(2);
    b[0].isRepeatOpen = true;
    b[1].repeatClose = 255;  // 256 passes of two bars
    EXPECT_EQ(expandRepeats(b).size(), 512u);
    std::vector<Bar> many = bars(400);
    many[399].repeatClose = 249;  // 250 passes of 400 bars: exactly 100,000
    EXPECT_EQ(expandRepeats(many).size(), 100000u);
    many[399].repeatClose = 250;
    EXPECT_THROW(expandRepeats(many), std::runtime_error);
}

// Segments are kept in playing order; passOrder lists their indexes sorted by place in the score.
// The two passes of each bar keep their playing order, hence 0, 2, 1, 3. An empty timeline gets no
// list.
TEST(TickOrder, SegmentsSortedByScoreStart)
{
    midi::Timeline t;
    buildTickOrder(t);
    EXPECT_FALSE(t.passOrder);
    t.segments = {{0, 960, 3840, 0}, {3840, 4800, 3840, 1}, {7680, 960, 3840, 0}, {11520, 4800, 3840, 1}};
    buildTickOrder(t);
    ASSERT_TRUE(t.passOrder);
    EXPECT_EQ(*t.passOrder, (std::vector<std::uint64_t>{0, 2, 1, 3}));
}

// Changes from all tracks and voices are merged by tick, so the one of track 1 comes first. A
// change whose beat starts past the end of its bar is left out, which leaves two of the three.
TEST(MixTimeline, ListsChangesInsideTheirBarsByTick)
{
    Track a = guitar(2);
    Track b = guitar(2);
    addBeat(a.bars[1], 4, {{1, 0}});
    addBeat(a.bars[1], 4, {{1, 0}}).mixTableChange = tempoChange(90, 0);
    addBeat(b.bars[0], 2, {{1, 0}}, 1);
    addBeat(b.bars[0], 2, {{1, 0}}, 1).mixTableChange = Json{{"volume", Json{{"value", 8}}}, {"_gpifOffset", 10}};
    Beat& outside = addBeat(b.bars[1], 1, {{1, 0}});
    outside.start = b.bars[1].start + 3840;  // overflows its bar
    outside.mixTableChange = tempoChange(60, 0);
    const Score s = scoreOf({a, b});
    const std::vector<MixTableChangeRef> list = listMixTableChanges(s);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].track, 1);
    EXPECT_EQ(list[0].bar, 0);
    EXPECT_EQ(list[0].voice, 1);
    EXPECT_EQ(list[0].index, 1);
    // Bar start, a half note and the stored offset: the change takes effect at tick 2890.
    EXPECT_EQ(list[0].tick, 960 + 1920 + 10);
    EXPECT_EQ(list[1].track, 0);
    EXPECT_EQ(list[1].tick, 4800 + 960);
    EXPECT_EQ(list[1].change, tempoChange(90, 0));
}

// The tempo slides from 120 to 130 over one quarter, so halfway through, at tick 1440, it is 125.
TEST(MixTimeline, TempoCurveAndSteps)
{
    Track t = guitar(2);
    addBeat(t.bars[0], 1, {{1, 0}}).mixTableChange = tempoChange(130, 1);
    Score s = scoreOf({t});
    s.tempo = 120;
    const MixTimeline mix(s);
    ASSERT_EQ(mix.tracks.size(), 1u);
    EXPECT_EQ(mix.tracks[0][1].initial, 100);  // channel volume default
    EXPECT_DOUBLE_EQ(mix.tempo.valueAt(0), 120);
    EXPECT_DOUBLE_EQ(mix.tempo.valueAt(960 + 480), 125);
    EXPECT_DOUBLE_EQ(mix.tempo.valueAt(960 + 960), 130);

    // The slide is cut into whole-number tempos: the starting point and ten steps of 1 bpm, each
    // 960 / 10 = 96 ticks apart.
    std::vector<TempoPoint> steps;
    mix.tempo.appendTempoSteps(0, 100000, steps);
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps[0].tick, 960);
    EXPECT_EQ(steps[0].bpm, 120);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(steps[i].tick, 960 + 96 * i);
        EXPECT_EQ(steps[i].bpm, 120 + i);
    }
    std::vector<TempoPoint> none;
    // A range that ends before it starts adds nothing.
    mix.tempo.appendTempoSteps(10, 5, none);
    EXPECT_TRUE(none.empty());
}

// Each track has its own curves, instrument at index 0 and volume at index 1. The allTracks flag
// carries a volume change to the other track but has no effect for an instrument.
TEST(MixTimeline, VolumeReachesOtherTracksOnlyForAllTracks)
{
    Track a = guitar(1);
    Track b = guitar(1);
    addBeat(a.bars[0], 1, {{1, 0}}).mixTableChange =
        Json{{"volume", Json{{"value", 20}, {"allTracks", true}}}, {"instrument", Json{{"value", 30}, {"allTracks", true}}}};
    const MixTimeline mix(scoreOf({a, b}));
    EXPECT_DOUBLE_EQ(mix.tracks[1][1].valueAt(960), 127);  // 20 x 8 held to 127
    EXPECT_DOUBLE_EQ(mix.tracks[0][0].valueAt(960), 30);
    EXPECT_DOUBLE_EQ(mix.tracks[1][0].valueAt(960), 0);  // instrument stays on its track
}

// The last argument is a speed in percent: at 50, a written 60 plays at 30 bpm and 120 at 60. A
// leading entry of 120 bpm comes before the given points, and a tempo of 0 is held to 1, which
// keeps the time per quarter finite.
TEST(TempoMap, MillisecondsAccumulate)
{
    const auto map = midi::tempoMap({{0, 60}, {960, 120}, {2880, 0}}, 50);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[0].bpm, 120);
    EXPECT_DOUBLE_EQ(map[1].milliseconds, 0);
    EXPECT_EQ(map[1].bpm, 30);
    EXPECT_DOUBLE_EQ(map[2].milliseconds, 2000);  // a quarter at 30 bpm
    EXPECT_EQ(map[2].bpm, 60);
    // The 1920 ticks before this point are two quarters of 1000 ms at 60 bpm, added to the 2000 ms
    // so far.
    EXPECT_DOUBLE_EQ(map[3].milliseconds, 4000);
    EXPECT_EQ(map[3].bpm, 1);
}
