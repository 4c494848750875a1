#pragma once

#include "model/json.h"

#include <QString>

namespace tavlo {

// The user's saved tunings ("Tunings/Library", JSON text): the objects with a
// string "name" and 1..16 integer "values" in 0..127, in stored order. An
// empty array for an empty path, a missing key or unreadable text; never throws.
Json loadTuningLibrary(const QString& settingsFilePath);

}  // namespace tavlo
