/*
 * Keeps three entries of an INI settings file in step: the last folder, the recent list and the
 * last file. Reading the list and remembering a file both start from recentIn, which drops empty
 * entries and cuts the list, while scoreFileRemembered checks the raw entries, so a list that
 * still needs tidying counts as not remembered. No state is held between calls; each one opens the
 * settings file itself.
 */
#include "files/recentscores.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace tavlo::files {

namespace {

const QString lastFolderKey = QStringLiteral("Files/LastFolder");
const QString recentKey = QStringLiteral("Files/RecentScores");
// The preferences record keeps the same key as its `lastFile`.
const QString lastFileKey = QStringLiteral("Startup/LastFile");

QStringList recentIn(const QSettings& settings, const QString& lastFile)
{
    // The key's presence decides, not the list's length: a stored empty list stays empty and does
    // not bring `lastFile` back.
    QStringList list = settings.contains(recentKey) ? settings.value(recentKey).toStringList() : QStringList{lastFile};
    list.removeAll(QString());
    return list.mid(0, recentScoreLimit);
}

}  // namespace

QStringList recentScores(const QString& settingsFile, const QString& lastFile)
{
    const QSettings settings(settingsFile, QSettings::IniFormat);
    return recentIn(settings, lastFile);
}

bool scoreFileRemembered(const QString& settingsFile, const QString& path)
{
    const QSettings settings(settingsFile, QSettings::IniFormat);
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (settings.value(lastFolderKey).toString() != QFileInfo(path).absolutePath())
        return false;
    // The last file is stored as passed, but the recent list holds cleaned absolute paths, hence
    // the two different comparisons.
    if (settings.value(lastFileKey).toString() != path)
        return false;
    if (!settings.contains(recentKey))
        return false;
    QStringList recent = settings.value(recentKey).toStringList();
    if (recent.isEmpty() || recent.size() > recentScoreLimit || recent.first() != clean)
        return false;
    recent.removeFirst();
    return std::none_of(recent.begin(), recent.end(),
                        [&](const QString& entry) { return entry.isEmpty() || QDir::cleanPath(entry) == clean; });
}

void rememberScoreFile(const QString& settingsFile, const QString& path, const QString& lastFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList list = recentIn(settings, lastFile);
    // Removing before prepending moves a known file to the front instead of listing it twice. With
    // ten entries, a new file pushes out the tenth.
    list.removeIf([&](const QString& entry) { return QDir::cleanPath(entry) == clean; });
    list.prepend(clean);
    settings.setValue(lastFolderKey, QFileInfo(path).absolutePath());
    settings.setValue(recentKey, QStringList(list.mid(0, recentScoreLimit)));
    settings.setValue(lastFileKey, path);
}

}  // namespace tavlo::files
