/*
 * Checks how a playback sequence merges metronome clicks into its events, and how the speed
 * trainer picks and applies a tempo percentage. The click tests set the timeline and end tick
 * before calling mergeClicks, because both shape its result, and then read the merged list through
 * eventList. The trainer tests set the sequence's fields directly and need no score. A quarter
 * note is 960 ticks throughout.
 */
#include "playback_support.h"

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// Track -2 marks a click or its release. Callers index the result by beat, so it has to stay in
// list order.
std::vector<midi::Event> clicksOf(const midi::Sequence& s)
{
    return eventsWhere(s.eventList(), [](const midi::Event& e) { return e.track == -2; });
}

}  // namespace

TEST(MetronomeClicks, BeatsOfEachTimeSignature)
{
    // Spacing is in ticks. 12/8 clicks on dotted quarters, 12 * 480 / 1440 = 4 times, while 6/8
    // clicks on each of its six eighths.
    struct Case {
        int numerator, denominator;
        int clicks;
        std::int64_t spacing;
    } cases[] = {{12, 8, 4, 1440}, {6, 8, 6, 480}, {3, 4, 3, 960}, {4, 4, 4, 960}, {2, 2, 2, 1920}};
    for (const Case& c : cases) {
        Track t = guitar();
        addBar(t, c.numerator, c.denominator);
        const Score score = scoreOf({t});
        midi::Sequence s;
        s.timeline.scoreStart = 960;
        s.endTick = t.bars[0].length;
        s.clickKeys = {76, 77};
        s.clickVelocities = {120, 60};
        s.mergeClicks(score, 2);
        const auto ons = eventsWhere(clicksOf(s), [](const midi::Event& e) { return status(e) == 0x99; });
        ASSERT_EQ(int(ons.size()), c.clicks) << c.numerator << "/" << c.denominator;
        for (std::size_t k = 0; k < ons.size(); ++k) {
            EXPECT_EQ(ons[k].tick, std::int64_t(k) * c.spacing);
            EXPECT_EQ(data1(ons[k]), k == 0 ? 76 : 77);
            EXPECT_EQ(data2(ons[k]), k == 0 ? 120 : 60);
            // The event carries a port index counted from 0, one less than the port number passed
            // to mergeClicks.
            EXPECT_EQ(portIndex(ons[k]), 1);
            EXPECT_EQ(ons[k].order, 3);
        }
        EXPECT_EQ(s.metronomePort, 2);
    }
}

TEST(MetronomeClicks, EndTickBoundsClicksAndReleases)
{
    Track t = guitar(2);
    const Score score = scoreOf({t});
    midi::Sequence s;
    s.timeline.scoreStart = 960;
    s.endTick = 3840 + 1000;  // ends 40 ticks after the second bar's second beat
    s.mergeClicks(score, 1);
    const auto clicks = clicksOf(s);
    const auto ons = eventsWhere(clicks, [](const midi::Event& e) { return status(e) == 0x99; });
    ASSERT_EQ(ons.size(), 6u);  // four, then two before the end
    EXPECT_EQ(ons.back().tick, 3840 + 960);
    for (const midi::Event& e : clicks)
        EXPECT_LE(e.tick, s.endTick);
    // The last click sounds at 4800 and its release is held at 4840; dropping it instead would
    // leave the note on.
    EXPECT_EQ(clicks.back().tick, s.endTick) << "the last release moves to the end";
    EXPECT_EQ(status(clicks.back()), 0x89);
}

TEST(MetronomeClicks, OrderAgainstReleasesAndTrackEvents)
{
    Track t = guitar();
    addBar(t, 4, 16);  // beats of 240 ticks: each release (at +60) ends before the next click
    addBar(t, 4, 4);
    const Score score = scoreOf({t});
    midi::Sequence s;
    s.timeline.scoreStart = 960;
    s.endTick = 10000;
    // A track note-on at tick 0 with the click's order comes first.
    s.ownEvents.push_back(midi::Event{0, midi::packMessage(0x90, 60, 100), 3, 0, false});
    // The 4/16 bar lasts 4 * 240 = 960 ticks, so this release (order 2) meets the first click of
    // the 4/4 bar (order 3) and has to precede it.
    s.ownEvents.push_back(midi::Event{960, midi::packMessage(0x80, 60, 0), 2, 0, false});
    s.mergeClicks(score, 1);
    const auto& events = s.eventList();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].track, 0) << "an equal track event goes before the click";
    EXPECT_EQ(events[1].track, -2);
    for (std::size_t i = 1; i < events.size(); ++i) {
        ASSERT_LE(events[i - 1].tick, events[i].tick);
        if (events[i - 1].tick == events[i].tick)
            EXPECT_LE(events[i - 1].order, events[i].order);
    }
    // A segment cut short after 96 ticks: the release of its click meets the
    // next segment's click and is sent first.
    midi::Sequence cut;
    // The segment fields are performance start, score start, length and bar index from 0, so both
    // segments play the 4/4 bar.
    cut.timeline.segments = {{0, 960, 96, 1}, {96, 960, 3840, 1}};
    cut.endTick = 10000;
    cut.mergeClicks(score, 1);
    const auto& list = cut.eventList();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[1].tick, 96);
    EXPECT_EQ(status(list[1]), 0x89);
    EXPECT_EQ(list[2].tick, 96);
    EXPECT_EQ(status(list[2]), 0x99);
    EXPECT_FALSE(s.events) << "the merged list is the sequence's own";
}

TEST(MetronomeClicks, SegmentsAreClickedInPlayingOrder)
{
    Track t = guitar();
    addBar(t, 3, 4);
    addBar(t, 2, 4);
    const Score score = scoreOf({t});
    midi::Sequence s;
    // The first two segments both play the 2/4 bar, giving 0 and 960, then 1920 and 2880. Index 7
    // lies past the track's bars.
    s.timeline.segments = {{0, 960, 1920, 1}, {1920, 960, 1920, 1}, {3840, 0, 100, 7}};
    s.endTick = 100000;
    s.mergeClicks(score, 1);
    const auto ons = eventsWhere(clicksOf(s), [](const midi::Event& e) { return status(e) == 0x99; });
    std::vector<std::int64_t> ticks;
    for (const auto& e : ons)
        ticks.push_back(e.tick);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{0, 960, 1920, 2880})) << "a bar outside the track clicks nothing";
    midi::Sequence none;
    none.mergeClicks(Score{}, 3);
    EXPECT_EQ(none.metronomePort, 3);
    EXPECT_TRUE(none.eventList().empty());
}

TEST(SpeedTrainer, PercentPerPass)
{
    // The percentage moves from start towards end by one step per finished pass and stops there:
    // 50 + 5 * 10 = 100, and nine passes still give 100. With start above end the step counts
    // down, 100 - 3 * 10 = 70. A negative step leaves the start value.
    struct Case {
        int start, end, step, passes, percent;
    } cases[] = {
        {50, 100, 10, 0, 50}, {50, 100, 10, 1, 60}, {50, 100, 10, 5, 100}, {50, 100, 10, 9, 100},
        {100, 50, 10, 3, 70}, {100, 50, 10, 20, 50}, {50, 100, -5, 4, 50},
    };
    for (const Case& c : cases) {
        midi::Sequence s;
        s.speedTrainer = true;
        s.trainerStart = c.start;
        s.trainerEnd = c.end;
        s.trainerStep = c.step;
        s.trainerPasses = c.passes;
        EXPECT_EQ(s.speedPercent(), c.percent) << c.start << "->" << c.end << " after " << c.passes;
    }
    midi::Sequence off;
    off.trainerPasses = 3;
    EXPECT_EQ(off.speedPercent(), 100);
}

TEST(SpeedTrainer, ApplySpeedScalesOnlyWhenLooping)
{
    midi::Sequence s;
    s.tempo = {{0, 120}, {960, 1}, {1920, 999}};
    s.applySpeed();
    EXPECT_EQ(s.tempo, s.baseTempo);
    s.loop = true;
    s.speedTrainer = true;  // 50 % on the first pass
    s.applySpeed();
    EXPECT_EQ(s.baseTempo, (std::vector<midi::TempoPoint>{{0, 120}, {960, 1}, {1920, 999}}));
    // At 50 %, 999 becomes 499.5 and rounds to 500, and a tempo of 1 stays at 1 instead of
    // reaching 0.
    EXPECT_EQ(s.tempo, (std::vector<midi::TempoPoint>{{0, 60}, {960, 1}, {1920, 500}}));
}
