/*
 * Only joins paths and never looks at the disk; assetsDirectory needs the application object to
 * exist first.
 */
#include "shell/assets.h"

#include <QCoreApplication>
#include <QDir>

namespace tavlo {

QString assetsDirectoryFor(const QString& directory)
{
    return QDir(directory).filePath(QStringLiteral("assets/"));
}

QString assetsDirectory()
{
    return assetsDirectoryFor(QCoreApplication::applicationDirPath());
}

}  // namespace tavlo
