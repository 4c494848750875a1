#pragma once

#include "model/json.h"

namespace tavlo {

// The measures of the single drum track of a drum-pattern document. Throws
// std::runtime_error "Drum Patterns.gp5 must contain exactly one drum track
// with at least one bar. Keep other tracks in a separate score." otherwise.
const Json& drumPatternMeasures(const Json& document);

}  // namespace tavlo
