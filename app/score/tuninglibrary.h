#pragma once

#include "model/json.h"

#include <QString>

#include <memory>

namespace tavlo {

// The user's saved tunings ("Tunings/Library", JSON text): the objects with a
// string "name" and 1..16 integer "values" in 0..127, in stored order. An
// empty array for an empty path, a missing key or unreadable text; never throws.
Json loadTuningLibrary(const QString& settingsFilePath);

// The same library through one process-wide copy per settings file, read
// again only when the file's size or modification time changed. Thread-safe.
std::shared_ptr<const Json> cachedTuningLibrary(const QString& settingsFilePath);

// Writes the library as compact JSON under "Tunings/Library"; true when the
// settings file reports no error, and then the cached copy is this library.
bool writeTuningLibrary(const QString& settingsFilePath, const Json& library);

// How often the settings file was parsed for the library (tests, benchmarks).
int tuningLibraryParses();

}  // namespace tavlo
