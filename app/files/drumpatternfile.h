#pragma once

#include <QString>

namespace tavlo {

// Whether `path` names the user's "Drum Patterns.gp5" beside the settings
// file (the same existing file, or equal absolute paths); false when empty.
bool isDrumPatternsFile(const QString& path, const QString& settingsFile);

}  // namespace tavlo
