#pragma once

// The score files the settings remember: the last folder, the recent-score
// list and the file reopened at start-up.

#include <QString>
#include <QStringList>

namespace tavlo::files {

// How many recent scores the settings keep.
constexpr int recentScoreLimit = 10;

// The recent-score list of the settings file, at most recentScoreLimit
// entries without empty ones; `lastFile` stands in for a list never written.
QStringList recentScores(const QString& settingsFile, const QString& lastFile);

// Whether the settings already name `path` as the last folder's file and as
// the first recent score (and nowhere else in that list), so that
// remembering it again would write nothing new.
bool scoreFileRemembered(const QString& settingsFile, const QString& path);

// Remembers `path` as the last folder, the first recent score and the file
// reopened at start-up, in one write of the settings file. Each write of the
// settings waits for the disk, so the save task does this off the GUI thread.
void rememberScoreFile(const QString& settingsFile, const QString& path, const QString& lastFile);

}  // namespace tavlo::files
