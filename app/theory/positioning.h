#pragma once

#include "model/json.h"

namespace tavlo::editing {

// Re-chooses string and fret of every note in bars firstBar..lastBar
// (0-based, both included) of one track record, keeping each sounding pitch:
// low frets, compact chords, little hand movement and few string changes.
// Tied notes, the notes they continue and dead notes keep their place.
// Nothing happens when lastBar is below firstBar. The whole track is checked
// first: a note without numeric "string" and "value" or a "type" record, or a
// note of the range on a string the track does not have, throws
// std::runtime_error and leaves the track as it was.
void automaticPosition(Json& track, int firstBar, int lastBar);

}  // namespace tavlo::editing
