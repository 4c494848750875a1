#pragma once

// The player thread's timetable: which events of a sequence go out from a
// tick on, at which milliseconds of a time map, and the count-in before them.

#include "playback/sequence.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tavlo::midi {

using TempoMap = std::vector<Timeline::TempoEntry>;

struct WindowEntry {
    std::size_t index = 0;  // into the sequence's event list
    double milliseconds = 0.0;
};
using Window = std::vector<WindowEntry>;

// Delays held to [-500, 500] ms.
std::array<int, 4> clampDelays(std::array<int, 4> delays);
// The largest negated delay of a used port, at least 0.
int leadOf(const std::array<int, 4>& clampedDelays, const std::array<int, 4>& ports);

// When `event` goes out on `map`: its tick's milliseconds plus its port's
// delay; with a loop, events at or behind the loop end go just before it.
double scheduledTime(const Sequence& sequence, const TempoMap& map, const Event& event,
                     const std::array<int, 4>& delays);
// The events to send from `from` on, in time order (ties by event index).
// With the loop on: up to the loop end, no note-off of a note opened before
// `from`, and the note-offs behind the loop end of notes taken.
Window buildWindow(const Sequence& sequence, const TempoMap& map, std::int64_t from,
                   const std::array<int, 4>& delays);
// The same entries timed on another map.
void retime(Window& window, const Sequence& sequence, const TempoMap& map, const std::array<int, 4>& delays);

struct CountIn {
    double beat = 0.0;    // D, ms
    double length = 0.0;  // C, ms
    std::vector<std::pair<double, double>> clicks;  // note-on and note-off, ms after the start
};
CountIn countInPlan(const Sequence& sequence, std::int64_t startTick, int lead);

// Sequence::speedPercent on pass `pass`.
int speedPercentAt(const Sequence& sequence, int pass);

}  // namespace tavlo::midi
