#pragma once

#include "model/export.h"
#include "model/json.h"

namespace tavlo::editing {

// Re-frets every note of `track` (a Track record that already holds its new
// "strings" and "offset", its notes still on their old strings and frets) so
// that each keeps the pitch it had in `oldTrack`.
// - Strict (both flags false): returns false and leaves `track` unchanged
//   when some note cannot be placed.
// - deleteUnplayable: notes that cannot be placed are removed; true.
// - octaveShift: notes may move by octaves (fewest first); notes that still
//   cannot be placed are removed; true.
// A beat whose notes were all removed becomes a rest; every beat's notes end
// sorted by string. Missing keys and wrong types raise the JSON library's
// exceptions, with `track` unchanged.
TAVLO_API bool preserveTuningPitches(const Json& oldTrack, Json& track, bool deleteUnplayable,
                                     bool octaveShift);

} // namespace tavlo::editing
