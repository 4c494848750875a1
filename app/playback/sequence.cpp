/*
 * Prepares a sequence's event list and tempo for playing. The list lives either in `ownEvents` or,
 * once share() has frozen it, in `events`; mergeClicks reads whichever is in force and leaves its
 * result in `ownEvents`, so share() has to be called again to publish it. Merging relies on the
 * tick and order sorting that sortEvents gives. applySpeed touches only the tempo, scaling it by
 * speedPercent while looping.
 */
#include "playback/sequence.h"

#include "model/score.h"

#include <algorithm>
#include <cmath>

namespace tavlo::midi {

void sortEvents(std::vector<Event>& events)
{
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
}

void Sequence::share()
{
    // Empties `ownEvents`, so a second call without refilling it would publish an empty list.
    // Holders of the previous shared list keep it unchanged.
    events = std::make_shared<const std::vector<Event>>(std::move(ownEvents));
    ownEvents = {};
}

void Sequence::mergeClicks(const Score& score, int port)
{
    metronomePort = port;
    if (score.tracks.empty())
        return;
    const std::vector<Bar>& bars = score.tracks.front().bars;
    // The port number is held to 1..4 and stored as index 0..3, while metronomePort keeps the
    // value as given.
    const std::uint32_t portBits = std::uint32_t(std::min(4, std::max(1, port)) - 1) << 24;
    std::vector<Event> clicks;
    auto clickBar = [&](std::int64_t start, std::int64_t length, std::int64_t barIndex) {
        if (barIndex < 0 || barIndex >= std::int64_t(bars.size()))
            return;
        const Bar& bar = bars[std::size_t(barIndex)];
        if (bar.numerator < 1)
            return;
        std::int64_t beat;
        int count;
        // 12/8 is counted in four dotted quarters of 1440 ticks. Other meters click on each
        // written beat, so 7/8 gives seven clicks 480 ticks apart.
        if (bar.numerator == 12 && bar.denominator == 8) {
            beat = 1440;
            count = 4;
        } else {
            beat = std::max(1, 3840 / std::max(1, bar.denominator));
            count = bar.numerator;
        }
        for (int k = 0; k < count; ++k) {
            const std::int64_t tick = start + k * beat;
            // A bar shorter than its meter, such as a pickup, gets only the clicks that start
            // inside it.
            if (tick >= endTick || k * beat >= length)
                break;
            const int accent = k == 0 ? 0 : 1;
            const int key = clickKeys[std::size_t(accent)] & 127;
            const int velocity = clickVelocities[std::size_t(accent)] & 127;
            // Note-on for MIDI channel 10. Its order of 3 puts it behind a click's note-off, order
            // 2, on the same tick.
            clicks.push_back(Event{tick, packMessage(0x99, key, velocity) | portBits, 3, -2, false});
            const std::int64_t off = std::min(endTick, tick + std::min<std::int64_t>(96, beat / 4));
            clicks.push_back(Event{off, packMessage(0x89, key, 0) | portBits, 2, -2, false});
        }
    };
    if (!timeline.segments.empty()) {
        for (const TimelineSegment& s : timeline.segments)
            clickBar(s.performanceStart, s.length, s.bar);
    } else {
        for (std::size_t i = 0; i < bars.size(); ++i)
            clickBar(std::int64_t(bars[i].start) - timeline.scoreStart, bars[i].length, std::int64_t(i));
    }
    sortEvents(clicks);
    const std::vector<Event>& current = eventList();
    std::vector<Event> merged;
    merged.reserve(current.size() + clicks.size());
    // An event equal to a click in tick and order goes first.
    std::merge(current.begin(), current.end(), clicks.begin(), clicks.end(), std::back_inserter(merged),
               [](const Event& click, const Event& event) {
                   return click.tick != event.tick ? click.tick < event.tick : click.order < event.order;
               });
    // `current` may refer to `ownEvents`, so the merge is finished before this replaces it.
    // Dropping `events` then puts the new list in force.
    ownEvents = std::move(merged);
    events.reset();
}

int Sequence::speedPercent() const
{
    if (!speedTrainer)
        return 100;
    // The 64-bit product keeps a large step times many passes from overflowing.
    const std::int64_t e = std::int64_t(std::max(0, trainerStep)) * std::max(0, trainerPasses);
    if (trainerEnd < trainerStart)
        return int(std::max<std::int64_t>(trainerEnd, trainerStart - e));
    return int(std::min<std::int64_t>(trainerEnd, trainerStart + e));
}

void Sequence::applySpeed()
{
    // Needs an unscaled `tempo`: a second call while looping would save the scaled values as the
    // base and scale them again.
    baseTempo = tempo;
    if (!loop)
        return;
    const int percent = speedPercent();
    // Rounded to whole bpm and kept at 1 or more: 50 percent of 121 is 60.5 and becomes 61.
    for (TempoPoint& p : tempo)
        p.bpm = std::int32_t(std::max<long long>(1, std::llround(double(percent) * p.bpm / 100.0)));
}

}  // namespace tavlo::midi
