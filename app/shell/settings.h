#pragma once

#include <QString>

namespace tavlo {

// "TavloGuitar.ini" in the application configuration folder, which is
// created when missing.
QString settingsFilePath();

// "Startup/CheckUpdates" of the given settings file; true when absent.
bool readCheckUpdatesSetting(const QString& settingsFile);

}  // namespace tavlo
