#pragma once

// Playback state of the main window that the edit engine reads and keeps in
// step: the loop and the per-score playback caches.

#include <cstdint>

namespace tavlo::midi {

// The loop as the user set it. `revision` grows whenever the user changes
// the loop, so an undo step can tell whether the loop is still the one it
// recorded.
struct LoopState {
    bool enabled = false;
    bool speedTrainer = false;  // each pass plays faster, from start to end percent
    int startPercent = 50;
    int endPercent = 100;
    int stepPercent = 10;
    bool wholeScore = false;  // the loop covers the whole score
    std::int64_t startTick = 0;
    std::int64_t endTick = 0;
    std::int64_t revision = 1;
    bool wholeBars = false;  // the loop is shown as whole bars (not a beat range)
};

// A loop the user chose: the speed trainer's tempos in percent and the
// range. A whole-score loop keeps the ticks of the last range.
struct LoopRequest {
    bool speedTrainer = false;
    int startPercent = 50;
    int endPercent = 100;
    int stepPercent = 10;
    bool wholeScore = false;
    std::int64_t startTick = 0;
    std::int64_t endTick = 0;
    bool wholeBars = false;
};

// The loop before an edit, kept by an undo step between its applies.
struct LoopSnapshot {
    std::int64_t revision = 0;
    bool enabled = false;
    std::int64_t startTick = 0;
    std::int64_t endTick = 0;
};

// Caches built from the current score; installing a score or changing the
// document invalidates them.
struct PlaybackCaches {
    bool sequenceValid = false;
    bool mixTableValid = false;
    bool playheadValid = false;
    int playheadBar = -1;

    void invalidate() { *this = PlaybackCaches(); }
};

}  // namespace tavlo::midi
