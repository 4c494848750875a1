/*
 * Tells whether a path is the drum pattern file beside the settings file.
 */
#include "files/drumpatternfile.h"

#include <QDir>
#include <QFileInfo>

namespace tavlo {

bool isDrumPatternsFile(const QString& path, const QString& settingsFile)
{
    if (path.isEmpty())
        return false;
    const QFileInfo patterns(QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("Drum Patterns.gp5")));
    const QFileInfo candidate(path);
    // Canonical paths see through symbolic links, but Qt returns an empty one for a missing file,
    // so two missing files would compare equal.
    if (patterns.exists() && candidate.exists())
        return patterns.canonicalFilePath() == candidate.canonicalFilePath();
    return QDir::cleanPath(patterns.absoluteFilePath()) == QDir::cleanPath(candidate.absoluteFilePath());
}

}  // namespace tavlo
