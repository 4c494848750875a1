#pragma once

// The records of the performance timeline that the score view keeps: the
// played order of the bars, the tempo map and the mix-table automation.

#include "model/json.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tavlo {

struct Score;

// One mix-table change of the typed score.
struct MixTableChangeRef {
    int track = 0;
    int bar = 0;
    int voice = 0;
    int index = 0;  // of the beat within its voice
    int tick = 0;   // the beat's start plus the change's "_gpifOffset"
    Json change;    // copy of the beat's "mixTableChange" object
};

struct TempoPoint {
    long tick = 0;
    int bpm = 120;
};

// A value changing over the score: an initial value and stepped or gradual
// changes (durations in quarter notes of 960 ticks).
class AutomationCurve {
public:
    struct Change {
        long tick = 0;
        double value = 0.0;
        int duration = 0;  // quarter notes; 0 = immediate
    };

    double initial = 0.0;
    std::vector<Change> changes;  // sorted by tick

    double valueAt(long tick) const;
    // Appends the tempo as whole-bpm steps for the ticks [fromTick, toTick].
    void appendTempoSteps(long fromTick, long toTick, std::vector<TempoPoint>& out) const;
};

// Mix automation of a score: seven curves per track (instrument, volume,
// balance, chorus, reverb, phaser, tremolo) and the tempo curve.
class MixTimeline {
public:
    MixTimeline() = default;
    // The curves of a score, collected from its bars.
    explicit MixTimeline(const Score& score);

    std::vector<std::array<AutomationCurve, 7>> tracks;
    AutomationCurve tempo;
};

namespace midi {

// The map between score ticks and performance ticks.
struct Timeline {
    struct Segment {
        long performanceStart = 0;
        long scoreStart = 0;
        long length = 0;
        int bar = 0;
    };
    struct TripletFeelSpan {
        long performanceStart = 0;
        int straightLength = 0;
    };
    struct TempoEntry {
        long tick = 0;
        double milliseconds = 0.0;
        int bpm = 120;
    };

    std::vector<Segment> segments;  // in played order
    std::vector<TripletFeelSpan> tripletFeel;
    std::shared_ptr<const std::vector<std::size_t>> tickOrder;  // segments by performance start
    std::vector<TempoEntry> tempoMap;
    long totalLength = 0;

    // The score tick that a performance tick plays, and the performance tick
    // of a score tick nearest after `current`. Until the performance builder
    // maps them the two are the identity unless a caller installs a mapping.
    std::function<long(long)> scoreTickOf;
    std::function<long(long, long)> timelineTickOf;
    long scoreTick(long performanceTick) const
    {
        return scoreTickOf ? scoreTickOf(performanceTick) : performanceTick;
    }
    long timelineTick(long scoreTickValue, long current) const
    {
        return timelineTickOf ? timelineTickOf(scoreTickValue, current) : scoreTickValue;
    }
};

}  // namespace midi
}  // namespace tavlo
