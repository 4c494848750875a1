/*
 * Settles where the INI settings file lives and reads the update-check switch from whichever
 * settings file the caller names.
 */
#include "shell/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tavlo {

QString settingsFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // An existing folder also counts as success here, so repeated calls do no harm.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("TavloGuitar.ini"));
}

bool readCheckUpdatesSetting(const QString& settingsFile)
{
    const QSettings settings(settingsFile, QSettings::IniFormat);
    return settings.value(QStringLiteral("Startup/CheckUpdates"), true).toBool();
}

}  // namespace tavlo
