#pragma once

// Builds large, regular score documents from the built-in default records,
// for the codec and save benchmarks and the batching tests.

#include "model/json.h"

#include <functional>

namespace tavlo::bench {

struct GeneratedScoreShape {
    int tracks = 64;
    int bars = 2000;
    int beatsPerBar = 4;  // beats of `beatValue` in 4/4
    int notesPerBeat = 2; // on strings 1, 2, ...
    int beatValue = 4;    // duration value of every beat (4 quarter, 8 eighth)
    int chordTracks = -1; // tracks 0..chordTracks-1 get notesPerBeat notes, the others one; -1: all
    int bendEvery = 0;    // the first note of every n-th bar bends a full tone; 0: none
    int letRingEvery = 0; // every note of every n-th bar rings on; 0: none
    int volumeRampEvery = 0; // a two-quarter volume ramp at every n-th bar; 0: none
    int repeatOpen = -1;  // bar index of a repeat opening (played twice up to repeatClose); -1: none
    int repeatClose = -1;
    int noteType = 0;     // NoteType of every note (the default record's 0; 1 normal)
};

// A complete score document (envelope and song) of the given shape. Track k
// sits on port k / 16 + 1, channel k % 16, with a six-string standard tuning.
Json generateScore(const GeneratedScoreShape& shape);

// The editor's own way to a score of that shape: `templateDocument` (a new
// score's document) grows to shape.tracks copies of its track and shape.bars
// copies of its bar; each beat comes from `makeBeat(duration)` (a rest made
// a normal beat holding the notes) and `retime` writes the time line. Given
// as functions, so that this file needs no program code.
struct TemplateTools {
    std::function<Json(const Json& duration)> makeBeat;
    std::function<void(Json& document)> retime;
};
Json generateFromTemplate(const GeneratedScoreShape& shape, Json templateDocument, const TemplateTools& tools);

} // namespace tavlo::bench
