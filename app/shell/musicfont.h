#pragma once

#include <QString>

namespace tavlo::theme {

// Registers the shipped music font (assets folder + "Tavlo.ttf") with Qt on
// the first call and returns its family name; an empty string when the file
// is missing or cannot be loaded. The outcome is kept for the whole process.
QString musicFontFamily();

// The same registration for a font file of the caller's choice (tests and
// tools that run outside the program's folder). Not cached.
QString registerMusicFontFile(const QString& path);

}  // namespace tavlo::theme
