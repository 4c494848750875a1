#pragma once

// The score copy that background exports start from.

#include "model/score.h"

namespace tavlo {

// A new score with the source's title, artist, tempo and bar count, no typed
// tracks, and the document {"song": {"tracks": [...]}} holding a copy of each
// song track record without its "measures". Callers add the typed tracks.
Score copyScoreHeader(const Score& source);

}  // namespace tavlo
