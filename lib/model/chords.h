#pragma once

#include "model/export.h"
#include "model/json.h"

// Builders of the pieces of a Chord record, so that every place that creates
// a chord diagram writes it the same way.
namespace tavlo::chords {

// {"$enum": name, "value": value}.
TAVLO_API Json enumeration(const char* name, int value);

// The PitchClass record of the pitch's class (negative pitches wrap), spelled
// with a sharp or a flat for the black keys.
TAVLO_API Json pitch(int value, bool sharp);

// A complete Chord record for `stringCount` strings: C root and bass, every
// naming field set, no string played, seven omission flags and seven
// fingering slots. A negative count throws std::length_error.
TAVLO_API Json blank(int stringCount);

} // namespace tavlo::chords
