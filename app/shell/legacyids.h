#pragma once

#include <array>

class QSettings;

namespace tavlo {

// An identifier of an earlier version of the program and its current name.
struct LegacyIdentifier {
    const char* legacy;
    const char* current;
};

extern const std::array<LegacyIdentifier, 231> legacyIdentifiers;

// Renames the stored shortcuts and toolbar layouts of an older settings file
// to the current identifiers, once per file ("Interface/EnglishIdentifiers").
void migrateLegacyIdentifiers(QSettings& settings);

}  // namespace tavlo
