/*
 * Turns the raw detail of a failed open or save into text for the user. The detail's English
 * wording is the key: fixed phrases in it select a cause sentence, and the public functions put
 * the file name before that cause and the detail after it. Rewording a detail where it is produced
 * therefore changes which cause is shown here. An unmatched detail gets a general cause when
 * opening, but is returned alone when saving.
 */
#include "files/failuremessages.h"

#include <QDir>
#include <QFileInfo>

namespace tavlo::files {

namespace {

bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix));
}

// Falls through to the damaged-file sentence for any detail that matches no prefix, an empty one
// included.
QString openCause(const QString& detail)
{
    if (startsWith(detail, "Could not open score") || startsWith(detail, "Could not read complete score"))
        return QStringLiteral("The file cannot be read. Check that it exists and that you may read it.");
    if (startsWith(detail, "Score exceeds"))
        return QStringLiteral("The file is larger than a score can be (128 MB).");
    if (startsWith(detail, "Unsupported Guitar Pro version") || startsWith(detail, "Unsupported GPX container"))
        return QStringLiteral("This version of the Guitar Pro format is not supported.");
    return QStringLiteral("This file is not a Guitar Pro score or is damaged.");
}

// The cause of a save failure that the file system gave; empty for the
// failures that explain themselves.
QString saveCause(const QString& detail)
{
    if (startsWith(detail, "Could not prepare GP5 save"))
        return QStringLiteral("The folder cannot be written to, or the file is read-only.");
    if (startsWith(detail, "Could not write complete GP5 score") || startsWith(detail, "Could not commit GP5 save"))
        return QStringLiteral("The file could not be written completely; the disk may be full.");
    // These phrases are looked for anywhere in the detail, unlike the prefixes, and only after the
    // prefixes above have failed to match.
    if (detail.contains(QLatin1String("automatic backup")) || detail.contains(QLatin1String("Backups folder")))
        return QStringLiteral("The automatic backup beside the score could not be written, so the score was not saved.");
    if (startsWith(detail, "Could not read the existing score") || startsWith(detail, "Could not read the complete existing"))
        return QStringLiteral("The score already in the folder cannot be read, so it was not replaced.");
    return QString();
}

}  // namespace

QString openFailureMessage(const QString& path, const QString& detail, bool fromReader)
{
    QString text = QStringLiteral("Could not open \"%1\".\n").arg(QFileInfo(path).fileName());
    if (!fromReader)
        return text + detail;
    text += openCause(detail);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    return text;
}

QString saveFailureMessage(const QString& target, const QString& detail)
{
    const QString cause = saveCause(detail);
    if (target.isEmpty() || cause.isEmpty())
        return detail;
    const QFileInfo info(target);
    // Both names go into one arg() call, so a file name that itself contains "%2" is not taken for
    // the folder's placeholder.
    return QStringLiteral("Could not save \"%1\" in the folder %2.\n")
               .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()))
           + cause + QStringLiteral("\n\n") + detail;
}

}  // namespace tavlo::files
