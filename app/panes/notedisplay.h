#pragma once

#include "model/score.h"

#include <set>

// What the instrument panes show at one tick of one track.

namespace tavlo {

struct InstrumentNotes {
    std::set<int> beat;     // pitches sounding at the tick
    std::set<int> context;  // pitches of the bar, of the next beat or of the scale
};

// Display modes shared by the keyboard and the fretboard.
enum DisplayMode { BeatMode = 1, BeatAndBarMode = 2, BeatAndNextMode = 4, BeatAndScaleMode = 5 };

// Any value other than 1, 2, 4 and 5 becomes 4.
int validDisplayMode(int mode);

// The capo offset and the first fret of string `string` (1-based); the
// fifth string of a five-string banjo starts at fret 5.
int stringOffset(const Track& track, int string);
int stringStart(const Track& track, int string);

// The index of the last bar starting at or before `tick`, or -1.
int barAtOrBefore(const std::vector<Bar>& bars, long tick);

// Whether `beat` sounds at `tick`: while playing it covers the tick,
// otherwise it starts there.
bool beatSoundsAt(const Beat& beat, long tick, bool playing);

// The smallest start h > tick of a non-empty beat inside its bar, searched
// from bar `from` on; -1 when no bar has one. `barIndex` gets the bar.
long nextBeatStart(const Track& track, int from, long tick, int* barIndex);

void addBeatPitches(std::set<int>& pitches, const Track& track, const Beat& beat, int transposition);

InstrumentNotes soundingNotes(const Track& track, long tick, int mode, int root, int scale, bool playing,
                              int transposition);

// The pitches 0..127 of scale `scale` on `root`; empty for an index outside the library.
std::set<int> scalePitches(int root, int scale);
// Bit n set for pitch class n of the scale; 0 for an index outside the library.
int scaleMask(int root, int scale);

}  // namespace tavlo
