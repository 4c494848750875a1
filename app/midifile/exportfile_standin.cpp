// The export save dialog, until the score-file dialogs provide it: proposes
// "<score name>.<suffix>" in the remembered export folder.

#include "mainwindow/mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

// Returns an empty string on cancel, and the remembered folder then stays unchanged. The name
// comes from the open file, else from the score title: "Song.v2.gp" proposes "Song.v2" plus the
// new suffix.
QString MainWindow::chooseExportFile(const QString& caption, const QString& suffix, const QString& filter)
{
    QString folder;
    {
        const QSettings s(settingsFile, QSettings::IniFormat);
        folder = s.value(QStringLiteral("Files/ExportFolder")).toString();
        // The home folder stands in only when no last folder is stored.
        if (folder.isEmpty())
            folder = s.value(QStringLiteral("Files/LastFolder"), QDir::homePath()).toString();
    }
    QString base = !currentPath.isEmpty() ? QFileInfo(currentPath).completeBaseName()
                   : score                ? QString::fromStdString(score->title)
                                          : QString();
    if (base.trimmed().isEmpty())
        base = QStringLiteral("Untitled");
    // A title such as "Intro/Verse" becomes "Intro_Verse"; left alone, the slash would be read as
    // a folder separator in the path built below.
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*]"));
    base.replace(forbidden, QStringLiteral("_"));

    QFileDialog dialog(this, caption, QDir(folder).filePath(base + QLatin1Char('.') + suffix), filter);
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds this suffix when the user types a name without one.
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    QSettings s(settingsFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("Files/ExportFolder"), QFileInfo(file).absolutePath());
    return file;
}
