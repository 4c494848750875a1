#pragma once

// Small document edits of single beats: tuplets, ties to the previous note
// on a string, the wah-wah pedal mark, a beat copied to the end of its voice,
// and removing a sounding pitch from the beats at a tick. Nothing here
// touches a widget.

#include "model/json.h"
#include "model/score.h"

#include <cstdint>
#include <optional>

namespace tavlo::editing {

// Whether n is a tuplet number the rhythm commands act on: 3, 5, 6, 7 and
// 9 .. 13. Other numbers (0, 1, 2, 4, 8, anything larger) give ratios the
// score cannot hold.
bool isTupletNumber(int n);

// "times" of an n-tuplet: 2 for 3, 4 below 8, else 8 (3:2, 5:4 ... 13:8).
int tupletTimes(int n);

// The number after the last '_' of a tuplet id ("Rhythm_Tuplet_5" -> 5);
// 0 when it is no number or does not fit an int.
int tupletNumberOf(const std::string& id);

// The beat's duration tuplet "enters" equals n.
bool hasTuplet(int n, const Json& beat);

// Ties (or unties) the note on `string` of beat `beat` of one voice of
// `measure`, the working copy of bar `bar` of track `track`; earlier bars are
// read from `document`. A tied note becomes normal. Otherwise the previous
// note on the string in this voice (rests and empty beats passed over) gives
// its fret and velocity to a tied note; at or after the end of the voice a
// beat of `duration` is appended for it. False when nothing changed (no
// previous note, or a dead one).
bool tieNoteToPrevious(const Json& document, Json& measure, int track, int bar, int voice, int beat, int string,
                       const Json& duration);

// tieNoteToPrevious for every string 1..stringCount on which the beat has a
// note; false when beat is no beat of the voice or nothing changed.
bool tieBeatToPrevious(const Json& document, Json& measure, int track, int bar, int voice, int beat,
                       int stringCount, const Json& duration);

// The wah mark of a beat: -1 toggles its display; 0 (open), 100 (closed)
// and -2 (off) set it, or clear it when already set. A mix table change left
// at its defaults is removed.
void setWah(Json& beat, int value);

// Appends a copy of beat `beat` of the voice after its last beat, without a
// chord diagram; 1 when appended, 0 for a missing or empty beat.
int copyBeatToEnd(Json& measure, int voice, int beat);

// The measure without the notes that sound `pitch` in the beats starting at
// `tick` (voice -1: both voices); pitched tracks compare the open-string
// pitch + capo + fret + `transposition`, percussion tracks the note value.
// A beat left without notes becomes a rest. Nothing when no note matched.
std::optional<Json> removeSoundingPitch(const Track& track, const Json& measure, int voice, long tick, int pitch,
                                        int transposition);

}  // namespace tavlo::editing
