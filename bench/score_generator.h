#pragma once

// Builds large, regular score documents from the built-in default records,
// for the codec and save benchmarks and the batching tests.

#include "model/json.h"

namespace tavlo::bench {

struct GeneratedScoreShape {
    int tracks = 64;
    int bars = 2000;
    int beatsPerBar = 4;  // quarter notes in 4/4
    int notesPerBeat = 2; // on strings 1, 2, ...
};

// A complete score document (envelope and song) of the given shape. Track k
// sits on port k / 16 + 1, channel k % 16, with a six-string standard tuning.
Json generateScore(const GeneratedScoreShape& shape);

} // namespace tavlo::bench
