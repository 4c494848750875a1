#pragma once

#include "model/json.h"

namespace tavlo::editing {

// Re-chooses string and fret of every note of the bar indexes first..last
// of a Track record. Records its call until the fingering search lands.
void automaticPosition(Json& track, int firstBar, int lastBar);

}  // namespace tavlo::editing
