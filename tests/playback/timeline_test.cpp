/*
 * Checks how written bars become played ticks. expandRepeats turns repeats, endings and jumps into
 * a list of bars, renderScore lays those out as timeline segments, and the timeline maps score
 * ticks to performance ticks and back. Score ticks begin at 960 with the first bar, performance
 * ticks at 0, and a 4/4 bar takes 3840. Without segments the mapping is that plain offset;
 * segments appear once bars repeat, are skipped or overrun their time signature. Triplet feel
 * shifts ticks inside pairs of notes on top of this.
 */
#include "playback_support.h"

#include "score/repeats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace tavlo;
using namespace tavlo::playbacktest;

TEST(ExpandRepeats, JumpsAndEndingsAfterJumps)
{
    struct Case {
        const char* name;
        int count;
        std::function<void(std::vector<Bar>&)> setup;
        // Bar indexes from 0 in playing order. A repeatClose of 1 means one extra pass, so the
        // section is heard twice.
        std::vector<int> played;
    } cases[] = {
        // After "Da Capo" the implicit pass is the last repeat's pass count:
        // only the last ending plays.
        {"da capo takes the last ending", 4,
         [](auto& b) {
             b[0].isRepeatOpen = true;
             b[1].repeatAlternative = 1;
             b[1].repeatClose = 1;
             b[2].repeatAlternative = 2;
             b[3].fromDirection = "Da Capo";
         },
         {0, 1, 0, 2, 3, 0, 2, 3}},
        {"a jump bar jumps once", 3, [](auto& b) { b[2].fromDirection = "Da Capo"; }, {0, 1, 2, 0, 1, 2}},
        {"da coda without a pending coda", 4,
         [](auto& b) {
             b[1].fromDirection = "Da Coda";
             b[3].direction = "Coda";
         },
         {0, 1, 2, 3}},
        {"unknown jump text", 2, [](auto& b) { b[0].fromDirection = "Somewhere"; }, {0, 1}},
        {"ending without repeat", 2, [](auto& b) { b[1].repeatAlternative = 2; }, {0}},
    };
    for (const Case& c : cases) {
        std::vector<Bar> b = guitar(c.count).bars;
        c.setup(b);
        EXPECT_EQ(expandRepeats(b), c.played) << c.name;
    }
}

TEST(RenderScore, UnrolledTimelineLengthIsCapped)
{
    // Typed bars of any length: 960 + 2 A + B ticks.
    auto build = [](std::int64_t last) {
        Track t = guitar();
        addBar(t);
        addBar(t);
        t.bars[0].length = 1000000000;
        t.bars[0].isRepeatOpen = true;
        t.bars[0].repeatClose = 1;
        t.bars[1].start = 960 + 1000000000;
        t.bars[1].length = int(last);
        return scoreOf({t});
    };
    // The limit is the largest signed 32-bit value and includes the 960 ticks before the first
    // bar: 2147483647 - 960 - 2000000000 leaves 147482687 ticks for the last bar.
    const std::int64_t fits = 2147483647LL - 960 - 2000000000LL;
    const midi::Sequence s = midi::renderScore(build(fits), false);
    ASSERT_EQ(s.timeline.segments.size(), 3u);
    EXPECT_EQ(960 + s.endTick, 2147483647LL);
    EXPECT_EQ(s.timeline.segments[2].performanceStart, 2000000000LL);
    try {
        midi::renderScore(build(fits + 1), false);
        FAIL() << "one tick past the timeline";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Repeated score exceeds the supported timeline.");
    }
    Track many = guitar(400);
    // With no opening sign the repeat goes back to the first bar: 400 bars * 251 passes = 100,400
    // played bars, just over the limit.
    many.bars[399].repeatClose = 250;
    try {
        midi::renderScore(scoreOf({many}), false);
        FAIL() << "more than 100,000 played bars";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Repeat expansion exceeds the supported playback length.");
    }
}

namespace {

// One beat of a test bar. The defaults give a plain beat; enters 3 with times 2 makes a triplet
// note, and status 2 a rest.
struct FeelBeat {
    int value;
    bool dotted = false;
    int enters = 1, times = 1;
    int status = 1;
};

// One bar of the given beats under the feel; the played (tick, duration) of each.
std::vector<std::pair<int, int>> swung(int feel, std::vector<FeelBeat> beats, midi::FeelMap* mapOut = nullptr)
{
    Track t = guitar(1);
    Bar& bar = t.bars[0];
    bar.tripletFeel = feel;
    int start = bar.start;
    for (const FeelBeat& f : beats) {
        Beat b;
        b.start = start;
        b.value = f.value;
        b.dotted = f.dotted;
        b.enters = f.enters;
        b.times = f.times;
        b.status = f.status;
        b.ticks = beatTicks(f.value, f.dotted, f.enters, f.times);
        start += b.ticks;
        bar.beats.push_back(b);
    }
    // The refs point into bar.beats, so they are taken after the last push_back; a later one could
    // move the beats and leave the pointers dangling. applyTripletFeel then changes the ticks and
    // durations held in played, which are what the result reports.
    midi::PlayedBar played;
    played.tick = bar.start;
    played.length = bar.length;
    for (const Beat& b : bar.beats)
        played.beats.push_back({&b, b.start, b.ticks});
    midi::FeelMap map;
    midi::applyTripletFeel(bar, played, map);
    if (mapOut)
        *mapOut = map;
    std::vector<std::pair<int, int>> out;
    for (const midi::BeatRef& r : played.beats)
        out.emplace_back(r.tick - bar.start, r.duration);
    return out;
}

using Played = std::vector<std::pair<int, int>>;

}  // namespace

TEST(TripletFeel, WhichPairsSwing)
{
    // A pair of equal notes starting on the beat is split 2:1 with its total unchanged, so 480 +
    // 480 becomes 640 + 320. The off-beat eighths at 1440 and 1920 straddle a beat and stay even,
    // and dotted and triplet notes keep their written lengths. Feel 2 treats sixteenths the same
    // way, 240 + 240 becoming 320 + 160.
    struct Case {
        const char* name;
        int feel;
        std::vector<FeelBeat> beats;
        Played played;
    } cases[] = {
        {"eighths on beat 2", 1, {{4}, {8}, {8}, {2}}, {{0, 960}, {960, 640}, {1600, 320}, {1920, 1920}}},
        {"two pairs", 1, {{8}, {8}, {8}, {8}, {2}}, {{0, 640}, {640, 320}, {960, 640}, {1600, 320}, {1920, 1920}}},
        {"off-beat eighths", 1, {{4, true}, {8}, {8}, {4, true}}, {{0, 1440}, {1440, 480}, {1920, 480}, {2400, 1440}}},
        {"dotted", 1, {{8, true}, {16}, {2, true}}, {{0, 720}, {720, 240}, {960, 2880}}},
        {"triplets", 1, {{8, false, 3, 2}, {8, false, 3, 2}, {8, false, 3, 2}}, {{0, 320}, {320, 320}, {640, 320}}},
        {"sixteenths under eighth feel", 1, {{16}, {16}}, {{0, 240}, {240, 240}}},
        {"rests swing", 1, {{8, false, 1, 1, 2}, {8, false, 1, 1, 2}}, {{0, 640}, {640, 320}}},
        {"sixteenth feel", 2, {{16}, {16}, {8}}, {{0, 320}, {320, 160}, {480, 480}}},
        {"no feel", 0, {{8}, {8}}, {{0, 480}, {480, 480}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(swung(c.feel, c.beats), c.played) << c.name;
    midi::FeelMap map;
    swung(1, {{4}, {8}, {8}}, &map);
    // A swung pair is recorded by its absolute score tick and the straight length of one note: the
    // bar starts at 960 and the pair a quarter later.
    EXPECT_EQ(map, (midi::FeelMap{{960 + 960, 480}}));
}

TEST(Timeline, FeelMappingBothWays)
{
    midi::Timeline t;
    // The span {960, 480} covers 960 to 1920. Its first half is stretched by 4/3, so offset 240
    // goes to 320; its second half shrinks by 2/3, so offset 720 goes to 640 + 240 * 2 / 3 = 800.
    // Both ends stay put, and ticks outside the spans pass unchanged.
    t.feelSpans = {{960, 480}, {2000, 240}};
    struct Case {
        std::int64_t score, performance;
    } cases[] = {{0, 0}, {960, 960}, {960 + 240, 960 + 320}, {960 + 480, 960 + 640}, {960 + 720, 960 + 800},
                 {960 + 960, 960 + 960}, {2000 + 240, 2000 + 320}, {2000 + 480, 2000 + 480}, {5000, 5000}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.applyFeel(c.score, false), c.performance) << c.score;
        EXPECT_EQ(t.applyFeel(c.performance, true), c.score) << c.performance;
    }
}

TEST(Timeline, StraightScoreMapsByTheFirstBar)
{
    Track t = guitar(3);
    for (Bar& b : t.bars)
        addBeat(b, 1, {{1, 0}});
    const midi::Sequence s = midi::renderScore(scoreOf({t}), false);
    EXPECT_TRUE(s.timeline.segments.empty());
    EXPECT_EQ(s.timeline.scoreStart, 960);
    for (std::int64_t tick : {960, 1000, 4800, 12479}) {
        EXPECT_EQ(s.timeline.timelineTick(tick, 0), tick - 960);
        EXPECT_EQ(s.timeline.scoreTick(tick - 960), tick);
    }
    EXPECT_EQ(s.timeline.timelineTick(100, 0), 0) << "before the first bar";

    Track segno = guitar(1);
    segno.bars[0].direction = "Segno";
    addBeat(segno.bars[0], 1, {{1, 0}});
    EXPECT_TRUE(midi::renderScore(scoreOf({segno}), false).timeline.segments.empty()) << "a sign alone plays straight";
}

// The late beats of an overfull bar lie on score ticks of the next bar: the
// timeline tells which bar is played, and maps a tick of either bar to its
// own pass.
TEST(Timeline, AnOverfullBarIsToldFromTheNextBar)
{
    Track t = guitar(3);
    // Six quarters last 5760 ticks in a bar written as 3840, yet bar 1 keeps its score start of
    // 4800. Bar 0 therefore also plays score ticks 4800 to 6719 before bar 1 begins at played tick
    // 5760.
    for (int k = 0; k < 6; ++k)
        addBeat(t.bars[0], 4, {{1, k}});
    addBeat(t.bars[1], 1, {{2, 0}});
    addBeat(t.bars[2], 1, {{2, 0}});
    const midi::Sequence s = midi::renderScore(scoreOf({t}), false);
    ASSERT_EQ(s.timeline.segments.size(), 3u);
    const std::int64_t bar1 = t.bars[1].start;
    struct Case {
        std::int64_t played;
        std::int32_t bar;
        std::int64_t scoreTick;
    };
    const Case cases[] = {
        {0, 0, 960}, {3840 + 10, 0, bar1 + 10}, {6 * 960 - 1, 0, 960 + 6 * 960 - 1}, {6 * 960, 1, bar1}, {6 * 960 + 3840, 2, bar1 + 3840},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.timeline.barAt(c.played), c.bar) << c.played;
        EXPECT_EQ(s.timeline.scoreTick(c.played), c.scoreTick) << c.played;
    }
    // The last argument names the bar whose pass is wanted. Score tick 4810 is played tick 3850
    // inside bar 0 and 5770 inside bar 1; -1 gives the same answer as leaving the bar out.
    EXPECT_EQ(s.timeline.timelineTick(bar1 + 10, 0, 0), 3840 + 10) << "the fifth beat of bar 0";
    EXPECT_EQ(s.timeline.timelineTick(bar1 + 10, 0, 1), 6 * 960 + 10) << "bar 1's own first beat";
    EXPECT_EQ(s.timeline.timelineTick(bar1 + 10, 0, -1), s.timeline.timelineTick(bar1 + 10, 0));
    EXPECT_EQ(s.timeline.timelineTick(bar1 + 3840 + 10, 0, 0), s.timeline.timelineTick(bar1 + 3840 + 10, 0))
        << "a tick bar 0 does not play: any pass";

    Track plain = guitar(2);
    addBeat(plain.bars[0], 1, {{1, 0}});
    EXPECT_EQ(midi::renderScore(scoreOf({plain}), false).timeline.barAt(100), -1) << "bars in order: no segments";
}

TEST(Timeline, RepeatedBarsMapToTheNearestPass)
{
    Track t = guitar(3);
    t.bars[0].isRepeatOpen = true;
    t.bars[1].repeatClose = 1;
    for (Bar& b : t.bars)
        addBeat(b, 1, {{1, 0}});
    const midi::Sequence s = midi::renderScore(scoreOf({t}), false);
    ASSERT_EQ(s.timeline.segments.size(), 5u);
    ASSERT_TRUE(s.timeline.passOrder);
    // Segment indexes sorted by score position, then by playing order. The bars play as 0, 1, 0,
    // 1, 2, so bar 0 owns segments 0 and 2, and bar 1 owns segments 1 and 3.
    EXPECT_EQ(*s.timeline.passOrder, (std::vector<std::uint64_t>{0, 2, 1, 3, 4}));
    const std::int64_t bar1 = 960 + 3840;
    EXPECT_EQ(s.timeline.timelineTick(bar1 + 10, 0), 3840 + 10) << "first pass from the start";
    // Seen from 7680, the tick is played at 3850 in the first pass and at 11530 in the second. The
    // later one is expected although 3850 is 20 ticks closer, so comparing bare tick distances
    // would not give this answer.
    EXPECT_EQ(s.timeline.timelineTick(bar1 + 10, 2 * 3840), 3 * 3840 + 10) << "second pass from the second pass";
    EXPECT_EQ(s.timeline.timelineTick(960, 0), 0);
    EXPECT_EQ(s.timeline.timelineTick(960, 3 * 3840), 2 * 3840) << "the pass nearest the reference";
    EXPECT_EQ(s.timeline.scoreTick(3 * 3840 + 5), bar1 + 5);
    EXPECT_EQ(s.timeline.scoreTick(-50), 960);
    EXPECT_EQ(s.timeline.scoreTick(1 << 30), 960 + 3 * 3840) << "after the end: the end of the last bar";
    for (const midi::TimelineSegment& seg : s.timeline.segments)
        EXPECT_EQ(s.timeline.scoreTick(s.timeline.timelineTick(seg.scoreStart, 0)), seg.scoreStart);

    // The same answers without the pass order (a plain scan).
    midi::Timeline plain = s.timeline;
    // The reset touches the copy alone; s keeps its order, so the loops below compare the two ways
    // of searching.
    plain.passOrder.reset();
    for (std::int64_t ref : {0L, 3840L, 7680L, 11520L})
        for (std::int64_t tick : {std::int64_t(960), std::int64_t(2000), bar1, bar1 + 3000, std::int64_t(960 + 2 * 3840)})
            EXPECT_EQ(plain.timelineTick(tick, ref), s.timeline.timelineTick(tick, ref)) << tick << " near " << ref;

    Track skipped = guitar(2);
    // Without a repeat the second ending is not reached, so bar 1 gets no segment and its ticks
    // map to 0.
    skipped.bars[1].repeatAlternative = 2;
    const midi::Sequence e = midi::renderScore(scoreOf({skipped}), false);
    ASSERT_EQ(e.timeline.segments.size(), 1u);
    EXPECT_EQ(e.timeline.timelineTick(960 + 3840 + 100, 0), 0) << "a bar the endings skip";
}

// A bar plays as long as its time signature, or as the longest voice of any
// track runs in it: on a small score and on one large enough for the tracks
// to be walked side by side, with the overfull bars in different tracks and
// a track shorter than the first.
TEST(PlayedBarLengths, TheLongestVoiceOfAnyTrack)
{
    for (const int bars : {4, 3000}) {
        SCOPED_TRACE(bars);
        std::vector<Track> tracks;
        for (int k = 0; k < 4; ++k)
            tracks.push_back(guitar(k == 3 ? bars - 1 : bars));
        std::vector<std::int64_t> expected(std::size_t(bars), 3840);
        const auto overfill = [&](int track, int bar, int quarters, int voice) {
            for (int q = 0; q < quarters; ++q)
                addBeat(tracks[std::size_t(track)].bars[std::size_t(bar)], 4, {{1, q}}, voice);
            // The longest voice wins, with 3840 as the floor: bar 1 receives six quarters in one
            // track and five in another, and lasts 5760.
            expected[std::size_t(bar)] = std::max<std::int64_t>(expected[std::size_t(bar)], 960L * quarters);
        };
        overfill(0, 0, 5, 0);
        overfill(1, 1, 6, 1);
        overfill(2, 1, 5, 0);
        // Track 3 is one bar shorter than the others, so this is its last bar.
        overfill(3, bars - 2, 7, 0);
        overfill(2, bars - 1, 3, 0);  // a short voice leaves the bar's length
        EXPECT_EQ(playedBarLengths(scoreOf(tracks)), expected);
    }
}
