/*
 * Checks how a score becomes a playable sequence and when the rendered events are reused.
 * cachedPerformance renders on a miss and afterwards hands out the same shared event list, so the
 * tests compare pointers to tell a hit from a new rendering. buildPlaybackSequence adds tempo,
 * selection, loop and trainer on top, and these must leave the cached list untouched. A failed or
 * oversized rendering leaves the cache invalid. The last test renders without a cache on two
 * threads at once.
 */
#include "playback_support.h"

#include "playback/performance.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// One whole note on the open first string per bar, so the score lasts 4 x 3840 = 15360 ticks.
Score fourBars()
{
    Track t = guitar(4);
    for (Bar& b : t.bars)
        addBeat(b, 1, {{1, 0}});
    return scoreOf({t});
}

// In both arrays index 0 is the accented click and index 1 the plain one. The defaults serve as
// the base that single changes are compared with.
midi::Sequence perform(midi::PerformanceCache& cache, const Score& s, int port = 1, std::array<int, 2> keys = {37, 37},
                       std::array<int, 2> velocities = {127, 90})
{
    return midi::cachedPerformance(cache, s, port, keys.data(), velocities.data());
}

}  // namespace

TEST(PerformanceCache, HitsAndMisses)
{
    const Score s = fourBars();
    midi::PerformanceCache cache;
    const midi::Sequence first = perform(cache, s);
    ASSERT_TRUE(first.events);
    EXPECT_TRUE(first.ownEvents.empty());
    EXPECT_TRUE(cache.valid);
    EXPECT_EQ(perform(cache, s).events.get(), first.events.get()) << "a hit shares the list";
    EXPECT_EQ(first.trackPorts, (std::vector<std::int32_t>{1}));
    // Track -2 marks the metronome's events. Four bars of four beats make 16 clicks of two events
    // each, 32 in total.
    const auto clicks = eventsWhere(*first.events, [](const midi::Event& e) { return e.track == -2; });
    EXPECT_EQ(clicks.size(), 2u * 16);

    // Each row differs from the defaults of perform in one value, so a value missing from the
    // cache key fails under its own name.
    struct Change {
        const char* name;
        int port;
        std::array<int, 2> keys, velocities;
    } changes[] = {
        {"port", 2, {37, 37}, {127, 90}},
        {"accent key", 1, {38, 37}, {127, 90}},
        {"click key", 1, {37, 38}, {127, 90}},
        {"accent velocity", 1, {37, 37}, {126, 90}},
        {"click velocity", 1, {37, 37}, {127, 91}},
    };
    for (const Change& c : changes) {
        // A cache of its own per row, so the entry being missed is the default one and not that of
        // the previous row.
        midi::PerformanceCache warm;
        // Holding the old list also keeps its address in use, so a new list cannot appear equal by
        // chance.
        const auto base = perform(warm, s).events;
        const auto again = perform(warm, s, c.port, c.keys, c.velocities);
        EXPECT_NE(again.events.get(), base.get()) << c.name << " re-renders";
        EXPECT_EQ(again.metronomePort, c.port);
        EXPECT_EQ(again.clickKeys, c.keys);
    }
    cache.clear();
    EXPECT_FALSE(cache.valid);
    EXPECT_FALSE(cache.sequence.events);
}

TEST(PerformanceCache, TrackPortsAndErrors)
{
    Track a = guitar(1, "A"), b = guitar(1, "B"), silent = guitar(1, "C");
    addBeat(a.bars[0], 1, {{1, 0}});
    addBeat(b.bars[0], 1, {{1, 0}});
    Score s = scoreOf({a, b, silent});
    trackRecord(s, 0)["port"] = 2;
    trackRecord(s, 1)["port"] = 3;
    midi::PerformanceCache cache;
    // One entry per track in score order. The third track has no beats and gets 0, not a port.
    EXPECT_EQ(perform(cache, s).trackPorts, (std::vector<std::int32_t>{2, 3, 0}));

    // This channel makes the rendering throw, which gives the failure that the rest of the test
    // needs.
    s.tracks[1].channel = 64;
    midi::PerformanceCache failing;
    EXPECT_THROW(perform(failing, s), std::runtime_error);
    EXPECT_FALSE(failing.valid);
    EXPECT_FALSE(failing.sequence.events) << "nothing is cached after a failure";
    // The cache is valid for port 1, so port 4 misses and the rendering throws. The old entry must
    // not survive as valid.
    EXPECT_THROW(perform(cache, s, 4), std::runtime_error) << "a miss on a valid cache";
    EXPECT_FALSE(cache.valid);
}

TEST(PerformanceCache, HugeListsAreNotKept)
{
    // 2,800 bars of six-string whole-note chords in 32nd tremolo picking:
    // 2,800 x 6 x 64 events.
    Track t = guitar(2800);
    // Each note becomes 32 strokes of two events, so the list has at least 2,800 x 6 x 64 =
    // 1,075,200 events.
    for (Bar& bar : t.bars) {
        Beat& b = addBeat(bar, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
        for (Note& n : b.notes)
            n.tremoloPicking = 32;
    }
    const Score s = scoreOf({t});
    midi::PerformanceCache cache;
    const midi::Sequence big = perform(cache, s);
    ASSERT_TRUE(big.events);
    EXPECT_GT(big.events->size(), midi::performanceCacheLimit);
    EXPECT_FALSE(cache.valid);
    // `big` still owns the first list, so a different pointer proves a second rendering.
    EXPECT_NE(perform(cache, s).events.get(), big.events.get());
}

TEST(PlaybackSequence, CoefficientSelectionAndLoop)
{
    Score s = fourBars();
    // 1 bpm is the lowest tempo, placed here to see that scaling cannot push it to 0. The second
    // tempo, two bars later at tick 7680, shows the scaling itself.
    s.tracks[0].bars[0].beats[0].mixTableChange = Json{{"tempo", Json{{"value", 1}, {"duration", 0}}}};
    s.tracks[0].bars[2].beats[0].mixTableChange = Json{{"tempo", Json{{"value", 120}, {"duration", 0}}}};
    midi::PerformanceCache cache;
    midi::PlaybackState state;
    state.score = &s;
    const midi::Sequence plain = midi::buildPlaybackSequence(cache, state, true, false);
    ASSERT_EQ(plain.tempo, (std::vector<midi::TempoPoint>{{0, 1}, {7680, 120}}));
    EXPECT_FALSE(plain.loop);

    state.coefficientOn = true;
    const midi::Sequence half = midi::buildPlaybackSequence(cache, state, true, false);
    // 120 is halved to 60, while 1 is not rounded down to 0.
    EXPECT_EQ(half.tempo, (std::vector<midi::TempoPoint>{{0, 1}, {7680, 60}}));
    EXPECT_EQ(half.events.get(), plain.events.get()) << "the coefficient keeps the cache";
    state.coefficientOn = false;

    // Score ticks begin at 960 and sequence ticks at 0, so 960..4800 becomes the loop 0..3840.
    state.selection = {960, 4800, true};
    const midi::Sequence selected = midi::buildPlaybackSequence(cache, state, false, false);
    EXPECT_TRUE(selected.loop);
    EXPECT_EQ(selected.loopStart, 0);
    EXPECT_EQ(selected.loopEnd, 3840);
    EXPECT_EQ(selected.events.get(), plain.events.get());
    EXPECT_FALSE(midi::buildPlaybackSequence(cache, state, true, false).loop) << "a start ignores the selection";
    // Otherwise the stored selection could decide the loop in the rows below that are not
    // starting.
    state.selection.stored = false;

    // The trainer begins at 50 percent and gains 10 per pass: after two passes it is at 70, and
    // 120 bpm becomes 84. At a start the passes count as 0, which gives 60. The range 4800..12480
    // less 960 is 3840..11520. The range past the end is cut to 15360 on both sides, and an empty
    // range does not loop.
    struct Case {
        const char* name;
        LoopState loop;
        bool starting, running;
        bool ignore;
        bool looped;
        std::int64_t start, end;
        int passes;
        std::int32_t secondBpm;
    } cases[] = {
        {"whole score", {true, false, 50, 100, 10, true, 0, 0}, true, false, false, true, 0, 4 * 3840, 0, 120},
        {"range of bars 2-3", {true, false, 50, 100, 10, false, 4800, 12480}, true, false, false, true, 3840, 3 * 3840, 0,
         120},
        {"trainer while running", {true, true, 50, 100, 10, true, 0, 0}, false, true, false, true, 0, 4 * 3840, 2, 84},
        {"trainer at a start", {true, true, 50, 100, 10, true, 0, 0}, true, true, false, true, 0, 4 * 3840, 0, 60},
        {"ignored", {true, false, 50, 100, 10, true, 0, 0}, true, false, true, false, 0, 0, 0, 120},
        {"past the end", {true, false, 50, 100, 10, false, 50000, 60000}, true, false, false, false, 4 * 3840,
         4 * 3840, 0, 120},
    };
    for (const Case& c : cases) {
        state.loop = c.loop;
        state.running = c.running;
        // Set for every row, so the row with the trainer at a start shows that the earlier passes
        // are disregarded there.
        state.passCount = 2;
        const midi::Sequence q = midi::buildPlaybackSequence(cache, state, c.starting, c.ignore);
        EXPECT_EQ(q.loop, c.looped) << c.name;
        EXPECT_EQ(q.loopStart, c.start) << c.name;
        EXPECT_EQ(q.loopEnd, c.end) << c.name;
        EXPECT_EQ(q.trainerPasses, c.passes) << c.name;
        EXPECT_EQ(q.tempo.back().bpm, c.secondBpm) << c.name;
        EXPECT_EQ(q.tempo.front().bpm, 1) << c.name << ": 1 bpm stays 1";
        EXPECT_EQ(q.events.get(), plain.events.get()) << c.name << ": the loop keeps the cache";
    }
    // A state without a score is refused with an exception.
    EXPECT_THROW(midi::buildPlaybackSequence(cache, midi::PlaybackState{}, true, false), std::runtime_error);
}

TEST(RenderScore, ReentrantOnTwoThreads)
{
    // Bends, ringing notes, strokes and repeats take the rendering through more than plain notes,
    // where state shared between calls could show.
    Track t = guitar(8);
    for (Bar& b : t.bars) {
        addBeat(b, 4, {{1, 0}}).notes[0].bend = {{0, 0}, {12, 4}};
        addBeat(b, 4, {{2, 3}}).notes[0].letRing = true;
        addBeat(b, 2, {{3, 2}, {4, 2}}).strokeDirection = 1;
    }
    t.bars[1].isRepeatOpen = true;
    t.bars[3].repeatClose = 2;
    const Score s = scoreOf({t, t});
    std::vector<midi::Event> a, b;
    // Both threads read the same const score and write to a vector of their own, so a difference
    // can come only from within renderScore.
    std::thread one([&] { a = midi::renderScore(s, true).ownEvents; });
    std::thread two([&] { b = midi::renderScore(s, true).ownEvents; });
    one.join();
    two.join();
    // Two empty lists would be equal as well, so the comparison needs this first.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}
