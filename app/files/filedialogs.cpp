// Score and export file dialogs, the remembered folders and the recent-score
// list with its Open Recent menus.

#include "files/filedialogs.h"

#include "files/recentscores.h"
#include "files/scorefileshost.h"
#include "files/scoresession.h"
#include "shell/preferences.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int recentLimit = tavlo::files::recentScoreLimit;

// Tries the given key, then the last score folder, then the home directory. An empty stored value
// counts as missing.
QString folderSetting(const QString& settingsFile, const QString& key)
{
    QSettings s(settingsFile, QSettings::IniFormat);
    const QString value = s.value(key).toString();
    if (!value.isEmpty())
        return value;
    const QString last = s.value(QStringLiteral("Files/LastFolder")).toString();
    return last.isEmpty() ? QDir::homePath() : last;
}

// The local QSettings writes its changes out when it is destroyed, so the value is stored by the
// time this returns.
void writeSetting(const QString& settingsFile, const QString& key, const QVariant& value)
{
    QSettings s(settingsFile, QSettings::IniFormat);
    s.setValue(key, value);
}

}  // namespace

namespace tavlo::files {

void ScoreSession::rememberLastFolder(const QString& path)
{
    writeSetting(*window.settingsFile, QStringLiteral("Files/LastFolder"), QFileInfo(path).absolutePath());
}

void ScoreSession::rememberImportFolder(const QString& path)
{
    writeSetting(*window.settingsFile, QStringLiteral("Files/ImportFolder"), QFileInfo(path).absolutePath());
}

QString ScoreSession::importFolder() const
{
    return folderSetting(*window.settingsFile, QStringLiteral("Files/ImportFolder"));
}

// Returns an empty string when the dialog is cancelled, so callers can test the result alone.
QString ScoreSession::chooseScoreFile(bool save, const QString& proposed)
{
    QString folder;
    {
        QSettings s(*window.settingsFile, QSettings::IniFormat);
        folder = s.value(QStringLiteral("Files/LastFolder"), QDir::homePath()).toString();
    }
    QFileDialog dialog(window.widget, save ? QStringLiteral("Save GP5 score") : QStringLiteral("Open score"), folder,
                       save ? QStringLiteral("Guitar Pro 5 (*.gp5)")
                            : QStringLiteral("Guitar Pro (*.gp *.gpx *.gp8 *.gp7 *.gp3 *.gp4 *.gp5)"));
    dialog.setObjectName(QStringLiteral("ScoreFileDialog"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added only when the typed name has no suffix: "Song" becomes "Song.gp5".
        dialog.setDefaultSuffix(QStringLiteral("gp5"));
        if (!proposed.isEmpty())
            dialog.selectFile(proposed);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Stored on cancel too, so the next dialog opens in the folder the user last browsed to.
    writeSetting(*window.settingsFile, QStringLiteral("Files/LastFolder"), dialog.directory().absolutePath());
    const QStringList files = dialog.selectedFiles();
    return accepted && !files.isEmpty() ? files.first() : QString();
}

}  // namespace tavlo::files

namespace tavlo {

// Looks only at the text after the last dot, in any case: "Duet.v2.GP5" passes, "Duet.gp5.bak"
// does not.
bool isScoreFileSuffix(const QString& path)
{
    static const QStringList suffixes{QStringLiteral("gp"),  QStringLiteral("gpx"), QStringLiteral("gp7"),
                                      QStringLiteral("gp8"), QStringLiteral("gp3"), QStringLiteral("gp4"),
                                      QStringLiteral("gp5")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// The file name proposed for a score: the nine characters that file systems
// refuse become "_", and a blank name becomes "Untitled".
QString safeFileBaseName(const QString& base)
{
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*]"));
    // Trimming serves only the blank test; a name with outer spaces keeps them. "Duet 1/2: Slow?"
    // becomes "Duet 1_2_ Slow_".
    QString name = base.trimmed().isEmpty() ? QStringLiteral("Untitled") : base;
    return name.replace(forbidden, QStringLiteral("_"));
}

}  // namespace tavlo

namespace tavlo::files {

// Takes the name from the file on disk first, then from the score's title. With neither, the empty
// base becomes "Untitled".
QString ScoreSession::suggestedExportPath(const QString& suffix) const
{
    QString base;
    if (!currentPath_.isEmpty())
        base = QFileInfo(currentPath_).completeBaseName();
    else if (score_)
        base = QString::fromStdString(score_->title);
    const QString folder = folderSetting(*window.settingsFile, QStringLiteral("Files/ExportFolder"));
    return QDir(folder).filePath(tavlo::safeFileBaseName(base) + QLatin1Char('.') + suffix);
}

QString ScoreSession::chooseExportFile(const QString& caption, const QString& suffix, const QString& filter)
{
    QFileDialog dialog(window.widget, caption, suggestedExportPath(suffix), filter);
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // A cancelled export leaves the remembered export folder as it was, unlike chooseScoreFile,
    // which stores its folder either way.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    writeSetting(*window.settingsFile, QStringLiteral("Files/ExportFolder"), QFileInfo(file).absolutePath());
    return file;
}

QStringList ScoreSession::recentScores() const
{
    return tavlo::files::recentScores(*window.settingsFile, window.preferences->lastFile);
}

// Moves the current score to the front of the list: with A, B, C stored, opening B gives B, A, C.
// The oldest entries fall off beyond recentLimit.
void ScoreSession::addRecentScore()
{
    if (currentPath_.isEmpty())
        return;
    // Both sides of the comparison are cleaned, so two spellings such as "/a/./x.gp5" and
    // "/a/x.gp5" do not make two entries.
    const QString clean = QDir::cleanPath(QFileInfo(currentPath_).absoluteFilePath());
    QStringList list = recentScores();
    list.removeIf([&](const QString& entry) { return QDir::cleanPath(entry) == clean; });
    list.prepend(clean);
    writeSetting(*window.settingsFile, QStringLiteral("Files/RecentScores"), QStringList(list.mid(0, recentLimit)));
    Preferences& preferences = *window.preferences;
    // Changed only after recentScores() above has read the previous lastFile.
    preferences.lastFile = currentPath_;
    savePreferences(preferences, *window.settingsFile);
}

// Refills both menus from the stored list, so it has to run again after the list, the menu size or
// the loading and saving state changes.
void ScoreSession::rebuildRecentMenu()
{
    // At least one entry is allowed: a menu size of 0 counts as 1, and one above recentLimit is
    // cut to it.
    const QStringList entries = recentScores().mid(0, std::clamp(window.preferences->recentMenuSize, 1, recentLimit));
    // Counts names without regard to case. "/a/Duet.gp5" and "/b/duet.gp5" share one count of 2,
    // so both are shown with their full paths.
    QHash<QString, int> nameCount;
    for (const QString& path : entries)
        ++nameCount[QFileInfo(path).fileName().toLower()];
    for (const char* name : {"OpenRecentFileMenu", "OpenRecentToolbarMenu"}) {
        auto* menu = window.widget->findChild<QMenu*>(QLatin1String(name));
        // A menu that does not exist is skipped, and the other is still filled.
        if (!menu)
            continue;
        // Clearing deletes the actions the menu owns, and their connections with them, so
        // rebuilding does not pile up handlers.
        menu->clear();
        if (entries.isEmpty()) {
            menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
            continue;
        }
        for (const QString& path : entries) {
            const QString fileName = QFileInfo(path).fileName();
            QString text = nameCount.value(fileName.toLower()) > 1 ? QDir::toNativeSeparators(path) : fileName;
            // Qt reads a single ampersand in menu text as a mnemonic mark; doubled, it is shown as
            // itself.
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction* action = menu->addAction(text);
            action->setToolTip(QDir::toNativeSeparators(path));
            // Fixed at the moment of the rebuild; the action does not follow later changes of the
            // two flags by itself.
            action->setEnabled(!loading_ && !saving_);
            // The path is captured by value, because the list it comes from is gone when the user
            // picks the entry.
            connect(action, &QAction::triggered, this, [this, path] { openRecentScore(path); });
        }
    }
}

}  // namespace tavlo::files
