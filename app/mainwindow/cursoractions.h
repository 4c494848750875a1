#pragma once

#include "model/json.h"

#include <QString>

namespace tavlo {

// Index into "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff" of an entry
// velocity: (v - 7) / 16 held to 0..7.
int dynamicIndex(int velocity);

// "%1%" of a note's "durationPercent"; "100%" without a note or for a value
// that is not a positive finite number.
QString soundDurationText(const Json& note);

}  // namespace tavlo
