#pragma once

#include "model/json.h"

#include <cstdint>

namespace tavlo {
struct Bar;
struct Score;
}

namespace tavlo::editing {

// The document every new score starts from: the score envelope around the
// default song titled "Untitled" with one empty 4/4 bar and one six-string
// guitar track in standard tuning. Freshly built on each call.
Json newScoreDocument();

// A rest beat (status 2) of a copy of `duration`; "start" stays null until
// assignBeatStarts or rebuildTimeline places it.
Json newBeat(const Json& duration);

// Writes "start" into every beat of both voices of one Measure record, each
// voice counting from `start`; empty beats (status 0) take no time.
// Throws std::runtime_error "Score timeline exceeds its supported length."
// before writing a start beyond 2^31 - 1, and "Score value out of bounds"
// for a duration "value", "enters" or "times" outside 1..128.
void assignBeatStarts(Json& measure, std::int64_t start);

// Moves one bar of the live score to `start`: the typed bar's start and its
// beats' starts (each voice counting from `start`, empty beats taking no
// time), and the same starts written into the Measure record it was read
// from, whose beats it mirrors, so that the record's durations are not read
// again. The result equals assignBeatStarts on the record; a record whose
// beats do not line up with the bar's gets exactly that. Throws as
// assignBeatStarts.
void retimeBar(Json& measure, Bar& bar, std::int64_t start);

// After bars were inserted or removed at `index`: renumbers the headers from
// there on ("number" i + 1, "start" running on from the header before, or
// 960), and gives every track's measure and typed bar its header index and
// start (retimeBar), the tracks side by side on worker threads when there
// are many bars to move. Throws what retimeBar and barTicks throw.
void retimeFrom(Score& score, int index);

// Renumbers the bar headers from 1, starts bar 1 at tick 960, and rewrites
// every header's "start" and every measure's "headerIndex" and beat starts.
// Every track needs one measure per header (a missing one throws the JSON
// out-of-range error). Throws "Score timeline exceeds its supported length."
// when a bar ends beyond 2^31 - 1 and "Score value out of bounds" for a time
// signature outside 1..128. On failure the document is partly rewritten:
// callers work on a copy.
void rebuildTimeline(Json& document);

}  // namespace tavlo::editing
