#pragma once

// The performance: timed MIDI events and everything the player needs
// besides (timeline, tempo, loop, metronome, count-in).

#include "score/timeline.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavlo {
struct Score;
}

namespace tavlo::midi {

// One MIDI message at one performance tick.
struct Event {
    std::int64_t tick = 0;
    // status | data1 << 8 | data2 << 16 | port index << 24
    std::uint32_t message = 0;
    std::int32_t order = 0;  // tie-break among events of one tick, lower first
    std::int32_t track = -1; // score track; -1 none, -2 metronome click
    bool mixerControlled = false;

    friend bool operator==(const Event&, const Event&) = default;
};

inline std::uint32_t packMessage(int status, int data1, int data2, int port = 0)
{
    return std::uint32_t(status & 0xff) | std::uint32_t(data1 & 0xff) << 8 | std::uint32_t(data2 & 0xff) << 16
           | std::uint32_t(port & 0xff) << 24;
}

struct MetaEvent {
    std::int64_t tick = 0;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> data;
};

struct Sequence {
    Timeline timeline;
    std::vector<std::string> trackNames;
    std::shared_ptr<const std::vector<Event>> events;
    std::vector<std::int32_t> trackPorts;
    std::int32_t metronomePort = 1;
    std::array<std::int32_t, 2> clickKeys{37, 37};
    std::array<std::int32_t, 2> clickVelocities{127, 90};
    std::int32_t countInBeats = 0;
    std::int32_t beatTicks = 960;
    std::int32_t countInOffset = 0;
    bool loop = false;
    bool speedTrainer = false;
    std::int32_t trainerStart = 50;
    std::int32_t trainerEnd = 100;
    std::int32_t trainerStep = 10;
    std::int32_t trainerPasses = 0;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    std::vector<TempoPoint> baseTempo;
    std::vector<Event> ownEvents;
    std::vector<TempoPoint> tempo;
    std::vector<MetaEvent> metaEvents;
    std::int64_t endTick = 0;
    std::int32_t tailMs = 0;

    // The event list in force: `events` when set, else `ownEvents`.
    const std::vector<Event>& eventList() const { return events ? *events : ownEvents; }
    // Moves `ownEvents` into a new shared constant list in `events`.
    void share();

    // Sets the metronome port and merges the clicks of the whole performance.
    void mergeClicks(const Score& score, int metronomePort);
    // Current speed percent of the loop trainer.
    int speedPercent() const;
    // Copies `tempo` into `baseTempo` and scales `tempo` when looping.
    void applySpeed();
};

// Stable sort by tick, then order.
void sortEvents(std::vector<Event>& events);

}  // namespace tavlo::midi
