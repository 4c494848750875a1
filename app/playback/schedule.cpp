/*
 * Turns a sequence's events into a send list timed in milliseconds. clampDelays and leadOf work on
 * the port delays, buildWindow picks the events and times each through scheduledTime, and retime
 * times the same picks on another map. An entry holds an index into the event list, so a window is
 * valid only with the list it was built from. countInPlan and speedPercentAt use no window, only
 * the sequence's settings and their arguments.
 */
#include "playback/schedule.h"

#include "score/mixtimeline.h"
#include "playback/playbooks.h"

#include <algorithm>
#include <map>

namespace tavlo::midi {

std::array<int, 4> clampDelays(std::array<int, 4> delays)
{
    for (int& d : delays)
        d = std::clamp(d, -500, 500);
    return delays;
}

int leadOf(const std::array<int, 4>& clampedDelays, const std::array<int, 4>& ports)
{
    int lead = 0;
    // Ports below 0 are unused and skipped: delays -120, 30, -300, 0 with only the third port
    // unused give 120.
    for (size_t k = 0; k < 4; ++k)
        if (ports[k] >= 0)
            lead = std::max(lead, -clampedDelays[k]);
    return lead;
}

double scheduledTime(const Sequence& sequence, const TempoMap& map, const Event& event,
                     const std::array<int, 4>& delays)
{
    const int port = portOf(event.message);
    const double delay = port <= 3 ? delays[size_t(port)] : 0.0;
    if (!sequence.loop || event.tick < sequence.loopEnd)
        return tempoMapMilliseconds(map, event.tick) + delay;
    // The delay can pull such an event earlier but not push it past the end. With the loop end at
    // 2000 ms and the tick before it at 1999.5, a delay of 20 gives 1999.999 and -20 gives 1979.5.
    return std::min(tempoMapMilliseconds(map, sequence.loopEnd) - 0.001,
                    delay + tempoMapMilliseconds(map, sequence.loopEnd - 1));
}

namespace {

void sortWindow(Window& window)
{
    // Different port delays can reverse the order of two events. The index settles equal times,
    // which std::sort alone would leave in no fixed order.
    auto earlier = [](const WindowEntry& a, const WindowEntry& b) {
        return a.milliseconds < b.milliseconds || (a.milliseconds == b.milliseconds && a.index < b.index);
    };
    if (!std::is_sorted(window.begin(), window.end(), earlier))
        std::sort(window.begin(), window.end(), earlier);
}

std::size_t firstAt(const std::vector<Event>& events, std::int64_t tick)
{
    // The binary search needs the events sorted by tick.
    return size_t(std::lower_bound(events.begin(), events.end(), tick,
                                   [](const Event& e, std::int64_t t) { return e.tick < t; })
                  - events.begin());
}

}  // namespace

Window buildWindow(const Sequence& sequence, const TempoMap& map, std::int64_t from,
                   const std::array<int, 4>& delays)
{
    const std::vector<Event>& events = sequence.eventList();
    Window window;
    if (events.empty())
        return window;
    const std::size_t i0 = firstAt(events, from);
    auto take = [&](std::size_t i) {
        window.push_back(WindowEntry{i, scheduledTime(sequence, map, events[i], delays)});
    };
    if (!sequence.loop) {
        window.reserve(events.size() - i0);
        for (std::size_t i = i0; i < events.size(); ++i)
            take(i);
        sortWindow(window);
        return window;
    }
    const std::size_t i1 = firstAt(events, sequence.loopEnd);
    struct Counts {
        int before = 0;  // note-ons seen before i0
        int taken = 0;   // note-ons taken into the window
    };
    std::map<NoteId, Counts> counts;
    // Notes taken but not yet closed. Past the loop end the walk goes on only while some remain.
    int open = 0;
    // Starts at the first event rather than at i0, to learn which notes are already sounding at
    // `from`.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i >= i1 && open == 0)
            break;
        const Event& e = events[i];
        const bool on = isNoteOn(e.message);
        const bool off = isNoteOff(e.message);
        const NoteId id{e.track, noteKey(e.message)};
        if (i < i0) {
            if (on) {
                ++counts[id].before;
            } else if (off) {
                auto it = counts.find(id);
                if (it != counts.end() && it->second.before > 0)
                    --it->second.before;
            }
        } else if (i < i1) {
            if (!on && !off) {
                take(i);
                continue;
            }
            Counts& c = counts[id];
            if (on) {
                ++c.taken;
                ++open;
                take(i);
            } else if (c.before > 0) {
                // The earlier note gets the first note-off. If a key is struck once before `from`
                // and once after, with both still held, the first off is dropped and the second is
                // taken.
                --c.before;
            } else if (c.taken > 0) {
                --c.taken;
                --open;
                take(i);
            }
        } else if (off) {
            auto it = counts.find(id);
            if (it != counts.end() && it->second.taken > 0) {
                --it->second.taken;
                --open;
                take(i);
            }
        }
    }
    sortWindow(window);
    return window;
}

void retime(Window& window, const Sequence& sequence, const TempoMap& map, const std::array<int, 4>& delays)
{
    const std::vector<Event>& events = sequence.eventList();
    for (WindowEntry& entry : window)
        entry.milliseconds = scheduledTime(sequence, map, events[entry.index], delays);
    sortWindow(window);
}

CountIn countInPlan(const Sequence& sequence, std::int64_t startTick, int lead)
{
    CountIn plan;
    const int beats = sequence.countInBeats;
    if (beats <= 0)
        return plan;
    int bpm = 120;
    // The last point in list order at or before the start wins; with none, 120 stays.
    for (const TempoPoint& p : sequence.tempo)
        if (p.tick <= startTick)
            bpm = p.bpm;
    bpm = std::max(bpm, 1);
    const int beatTicks = std::max(1, sequence.beatTicks);
    // A quarter note has 960 ticks, so a beat of 960 ticks at 120 bpm lasts 500 ms. Four beats
    // with an offset of 480 ticks make 1750 ms, and a lead of 120 leaves 1630.
    plan.beat = sequence.beatTicks * 60000.0 / (bpm * 960.0);
    plan.length = std::max(0.0, (beats - double(sequence.countInOffset) / beatTicks) * plan.beat);
    plan.length = std::max(0.0, plan.length - lead);
    for (int k = 0; k < beats; ++k) {
        const double on = k * plan.beat;
        if (on >= plan.length)
            break;
        // A click sounds for a quarter of the beat, at most 60 ms, and is cut at the end of the
        // count-in.
        plan.clicks.emplace_back(on, std::min(on + std::min(plan.beat * 0.25, 60.0), plan.length));
    }
    return plan;
}

int speedPercentAt(const Sequence& sequence, int pass)
{
    if (!sequence.speedTrainer)
        return 100;
    // From 50 to 100 in steps of 10, pass 3 gives 80 and pass 5 onwards stays at 100. An end below
    // the start counts down instead.
    const int e = std::max(0, sequence.trainerStep) * std::max(0, pass);
    if (sequence.trainerEnd < sequence.trainerStart)
        return std::max(sequence.trainerEnd, sequence.trainerStart - e);
    return std::min(sequence.trainerEnd, sequence.trainerStart + e);
}

}  // namespace tavlo::midi
