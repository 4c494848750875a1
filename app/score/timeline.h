#pragma once

// The records of the performance timeline: the played order of the bars,
// the swung pairs, the tempo points and the mix-table automation.

#include "model/json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <functional>
#include <memory>
#include <vector>

namespace tavlo {

struct Score;

namespace midi {

namespace testing {
struct TimelineProbe;
}

// The tempo in quarter notes per minute from `tick` on.
struct TempoPoint {
    std::int64_t tick = 0;
    std::int32_t bpm = 120;

    friend bool operator==(const TempoPoint&, const TempoPoint&) = default;
};

// One played bar: where it plays and which score bar it shows.
struct TimelineSegment {
    std::int64_t performanceStart = 0;
    std::int64_t scoreStart = 0;
    std::int64_t length = 0;
    std::int32_t bar = 0;

    friend bool operator==(const TimelineSegment&, const TimelineSegment&) = default;
};

// A swung pair: its performance tick and the straight length of one note (480 or 240).
struct FeelSpan {
    std::int64_t tick = 0;
    std::int32_t length = 0;

    friend bool operator==(const FeelSpan&, const FeelSpan&) = default;
};

// The map between score ticks and performance ticks.
struct Timeline {
    using Segment = TimelineSegment;

    // Milliseconds at a tempo point (the score view's tempo map).
    struct TempoEntry {
        std::int64_t tick = 0;
        double milliseconds = 0.0;
        int bpm = 120;
    };

    std::int64_t scoreStart = 0;
    std::vector<TimelineSegment> segments;  // in playing order
    std::vector<FeelSpan> feelSpans;        // sorted by tick
    // Segment indices ordered by their score start (stable); null without segments.
    std::shared_ptr<const std::vector<std::uint64_t>> passOrder;

    // Kept by the score view's bar passes only.
    std::vector<TempoEntry> tempoMap;
    std::int64_t totalLength = 0;

    // The score tick under a performance tick.
    std::int64_t scoreTick(std::int64_t performanceTick) const;
    // The bar played at a performance tick, -1 without segments (bars then
    // play in order, each within its own score ticks). The score tick alone
    // does not tell it where an overfull bar's late beats fall on the next
    // bar's ticks.
    std::int32_t barAt(std::int64_t performanceTick) const;
    // The performance tick of a score tick, on the pass nearest to the
    // reference performance tick.
    std::int64_t timelineTick(std::int64_t scoreTick, std::int64_t referencePerformanceTick) const;
    // The same among the passes of one bar (any bar when it is negative or
    // has no pass over the tick): an overfull bar's late beats lie on score
    // ticks that the next bar's passes cover too.
    std::int64_t timelineTick(std::int64_t scoreTick, std::int64_t referencePerformanceTick, std::int32_t bar) const;
    // The triplet-feel mapping of one tick, towards the score or the performance.
    std::int64_t applyFeel(std::int64_t tick, bool toScore) const;

private:
    friend struct testing::TimelineProbe;
    // Replacements of the two mappings above, for tests of their callers.
    std::function<std::int64_t(std::int64_t)> scoreTickOf;
    std::function<std::int64_t(std::int64_t, std::int64_t)> timelineTickOf;
};

}  // namespace midi

using TempoPoint = midi::TempoPoint;

// One mix-table change of the typed score.
struct MixTableChangeRef {
    int track = 0;
    int bar = 0;
    int voice = 0;
    int index = 0;  // of the beat within its voice
    int tick = 0;   // the beat's start plus the change's "_gpifOffset"
    Json change;    // copy of the beat's "mixTableChange" object
};

// A value changing over the score: an initial value and stepped or gradual
// changes (durations in quarter notes of 960 ticks).
class AutomationCurve {
public:
    struct Change {
        double value = 0.0;
        int duration = 0;  // quarter notes; 0 = immediate
        double restoreValue = std::numeric_limits<double>::quiet_NaN();
        bool isRestore = false;
    };
    struct Segment {
        std::int64_t start = 0;
        std::int64_t end = 0;
        double from = 0.0;
        double to = 0.0;
    };

    double initial = 0.0;
    std::map<std::int64_t, Change> changes;
    std::vector<Segment> segments;  // one per change, built by finalize()

    double valueAt(std::int64_t tick) const;
    // Rebuilds `segments` from `changes`.
    void finalize();
    // Appends the tempo as whole-bpm steps for the ticks [fromTick, toTick];
    // tempo values are held to 1..1000 before steps are counted.
    void appendTempoSteps(std::int64_t fromTick, std::int64_t toTick, std::vector<TempoPoint>& out) const;
    // The former name of finalize().
    void rebuildSegments() { finalize(); }
};

namespace midi {
struct PlayedBar;
}

// Mix automation of a score: seven curves per track (instrument, volume,
// balance, chorus, reverb, phaser, tremolo) and the tempo curve.
class MixTimeline {
public:
    MixTimeline() = default;
    // The curves of a score, collected from its bars.
    explicit MixTimeline(const Score& score);
    // The curves of a render, collected from the played bars of every track.
    MixTimeline(const Score& score, const std::vector<std::vector<midi::PlayedBar>>& trackBars);

    std::vector<std::array<AutomationCurve, 7>> tracks;
    AutomationCurve tempo;
};

}  // namespace tavlo
