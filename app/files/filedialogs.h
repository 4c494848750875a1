#pragma once

// The names of score files: which suffixes open as scores and the base name
// proposed for a new file.

#include <QString>

namespace tavlo {

// The suffixes of the score files that load opens, lower case.
bool isScoreFileSuffix(const QString& path);

// A file base name without the nine characters file systems refuse (each
// becomes "_"); a blank name becomes "Untitled".
QString safeFileBaseName(const QString& base);

}  // namespace tavlo
