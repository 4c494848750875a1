// Saving the score as verified GP5: the target, the start of the session's
// save task, the result and the failure box.

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"

#include "files/failuremessages.h"
#include "files/recentscores.h"
#include "mainwindow/drumpatternfile.h"
#include "panes/drumpatterns.h"
#include "view/scorepage.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>

namespace {

// Looks at the ending alone, ignoring case: "Song.GP5" passes, "Song.gp5.bak" and an empty path do
// not. saveScore() uses it to choose between saving in place and asking, startSave() to refuse a
// target.
bool hasGp5Suffix(const QString& path)
{
    return path.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive);
}

}  // namespace

// Saves in place when the current path is a .gp5 file and saveAs is false; a score with no path,
// or opened from another format, goes through the file chooser. Either way startSave() launches
// the task and finishSave() takes its result.
void MainWindow::saveScore(bool saveAs)
{
    tavlo::recordCall(QStringLiteral("saveScore"), {saveAs ? QStringLiteral("true") : QStringLiteral("false")});
    if (!session.score || session.busy())
        return;
    if (!saveAs && hasGp5Suffix(session.currentPath)) {
        startSave(session.currentPath);
        return;
    }
    // completeBaseName() drops the last extension only: "song.v2.gp4" gives "song.v2", to which
    // .gp5 is added below. A score with no path is proposed under its title, without a folder.
    const QString base = !session.currentPath.isEmpty() ? QFileInfo(session.currentPath).completeBaseName()
                                                : QString::fromStdString(session.score->title);
    QString proposed = tavlo::safeFileBaseName(base) + QStringLiteral(".gp5");
    if (!session.currentPath.isEmpty())
        proposed = QFileInfo(session.currentPath).dir().filePath(proposed);
    QString chosen = chooseScoreFile(true, proposed);
    if (chosen.isEmpty())
        return;
    // Another extension is kept and .gp5 added after it: "take.gpx" becomes "take.gpx.gp5". This
    // comes before the comparison with the opened file, which needs the final name.
    if (!hasGp5Suffix(chosen))
        chosen += QStringLiteral(".gp5");
    rememberLastFolder(chosen);
    // Replacing the opened file itself was confirmed in the dialog: its
    // changed-on-disk check would only refuse what the user asked for.
    const bool replacingOpened =
        !session.currentPath.isEmpty() && QFileInfo(chosen).absoluteFilePath() == QFileInfo(session.currentPath).absoluteFilePath();
    startSave(chosen, replacingOpened);
}

void MainWindow::startSave(const QString& path, bool replacingOpened)
{
    if (!session.score || session.busy())
        return;
    try {
        if (!hasGp5Suffix(path))
            throw std::runtime_error("Scores can only be saved as .gp5 files");
        // The measures are discarded; an exception from reading them ends the attempt before
        // beginSave() and the save task.
        if (tavlo::isDrumPatternsFile(path, settingsFile))
            (void)tavlo::drumPatternMeasures(session.score->document);
        session.beginSave(path);
        updateDocumentActions();
        statusBar()->showMessage(QStringLiteral("Saving GP5 score"));
        tavlo::files::ScoreSession::SaveJob job;
        job.source = replacingOpened ? QString() : session.currentPath;
        job.backup = preferences.automaticBackup;
        // The stored count is held to 1..10: 0 becomes 1 and 25 becomes 10.
        job.versions = std::clamp(preferences.backupVersions, 1, 10);
        job.subfolder = preferences.backupSubfolder;
        // A file saved where it was opened from, and remembered already,
        // writes no settings; any other is remembered by the save task.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        job.remember = !(session.currentPath == absolute && preferences.lastFile == absolute &&
                         tavlo::files::scoreFileRemembered(settingsFile, absolute));
        job.settingsFile = settingsFile;
        job.lastFile = preferences.lastFile;
        session.startSaveTask(session.score, std::move(job));
    } catch (const std::exception& error) {
        // showSaveError() returns at once unless the session is saving, and the exception may have
        // come before beginSave(). Setting the flag lets the error through to the user.
        session.setSaving(true);
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
}

// Moves the task's outcome into the session. saveResult() is read first and inside the try, so a
// failure it throws reaches showSaveError() before the path, the hash or the undo state is
// touched.
void MainWindow::finishSave()
{
    if (!session.saving)
        return;
    std::function<void()> next;
    try {
        const tavlo::Json result = session.saveResult();
        const QString target = session.saveTarget();
        session.currentPath = target;
        // The save task has remembered it in the settings already.
        preferences.lastFile = target;
        session.drumPatternFile = tavlo::isDrumPatternsFile(session.currentPath, settingsFile);
        if (session.drumPatternFile)
            dropDrumPatternCache();
        // The document takes the hash and version the task reported, so that it describes the file
        // just written and not the one read earlier.
        session.score->document["sourceSha256"] = result.at("sha256");
        session.score->document["song"]["versionTuple"] = result.at("version");
        session.endSave();
        session.undoStack.setClean();
        updateWindowTitle();
        statusBar()->showMessage(QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(session.currentPath));
        // Taking the action out of the session keeps it from running again after a later save.
        next = std::exchange(session.afterSave, nullptr);
    } catch (const ScoreTaskError& error) {
        // A task error brings a detail object that can name the place. The handler below passes an
        // empty one, so no location button is offered for it.
        showSaveError(QString::fromStdString(error.message), error.detail);
    } catch (const std::exception& error) {
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
    // The parked action runs outside the save's handlers, inside the menu
    // commands' guard, so that its own failure is reported rather than taken
    // for a failed save.
    if (next)
        tavlo::runMenuCommand(*this, next);
}

void MainWindow::showSaveError(const QString& reason, const tavlo::Json& detail)
{
    if (!session.saving)
        return;
    // A parked action was waiting for a successful save, so it is dropped on failure and on cancel
    // alike.
    session.afterSave = nullptr;
    if (tavlo::files::ScoreSession::isSaveCancel(detail)) {
        // Nothing was written: the score keeps its file and its changes.
        session.endSave();
        updateDocumentActions();
        statusBar()->showMessage(reason, 5000);
        return;
    }
    const QString message = tavlo::files::saveFailureMessage(session.saveTarget(), reason);
    session.endSave();
    updateDocumentActions();
    statusBar()->showMessage(QStringLiteral("GP5 save failed"));

    // Reads one integer of the location; a missing member, another type or a detail that is no
    // object gives -1. With {"track": 2, "bar": 5}, voice, beat and string come out as -1.
    const auto field = [&](const char* key) {
        if (!detail.is_object() || !detail.contains(key) || !detail.at(key).is_number_integer())
            return -1;
        return static_cast<int>(detail.at(key).get<std::int64_t>());
    };
    const int track = field("track");
    const int bar = field("bar");
    const int voice = field("voice");
    const int beat = field("beat");
    const int string = field("string");
    const int effectiveTrack = track >= 0 ? track : scorePage->currentTrack;
    // A place can be shown if its bar exists, or if a track is named without a bar. In a track of
    // 8 bars, bar 7 qualifies and bar 8 does not.
    bool showable = false;
    if (session.score && effectiveTrack >= 0 && effectiveTrack < static_cast<int>(session.score->tracks.size())) {
        const int bars = static_cast<int>(session.score->tracks[effectiveTrack].bars.size());
        if (bars > 0)
            showable = (bar >= 0 && bar < bars) || (bar == -1 && track >= 0);
    }

    if (reportToStderr) {
        showMessage(QMessageBox::Warning, QStringLiteral("Save failed"), message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save failed"), message, QMessageBox::Close, this);
    // Left to detect the format itself, the box could take markup characters in a path or reason
    // for rich text.
    box.setTextFormat(Qt::PlainText);
    if (detail.is_object() && detail.contains("path")) {
        const tavlo::Json& path = detail.at("path");
        box.setDetailedText(QStringLiteral("Verification field: ") +
                            QString::fromStdString(path.is_string() ? path.get<std::string>() : path.dump()));
    }
    QPushButton* locate = showable ? box.addButton(QStringLiteral("Go to location"), QMessageBox::ActionRole) : nullptr;
    box.exec();
    // Closing the box, or having no location to offer, leaves the cursor and layout as they were.
    if (!locate || box.clickedButton() != locate)
        return;

    if (preferences.layout == QStringLiteral("PianoRoll"))
        if (QAction* pageMode = actionRegistry.actions.value(QStringLiteral("View_PageMode")))
            pageMode->trigger();
    scorePage->dropSelection();
    scorePage->setCursorOnNotation(false);
    const tavlo::Track& typed = session.score->tracks[effectiveTrack];
    const int bars = static_cast<int>(typed.bars.size());
    tavlo::Cursor cursor = scorePage->editCursor();
    // Without a bar in the detail the cursor keeps its own, pulled into the target track: bar 12
    // becomes 7 if there are 8. The clamp needs bars to be above 0, which showable has
    // established.
    cursor.bar = bar >= 0 ? bar : std::clamp(cursor.bar, 0, bars - 1);
    if (voice == 0 || voice == 1)
        cursor.voice = voice;
    scorePage->setCursor(cursor);
    selectTrack(effectiveTrack);
    if (bar >= 0) {
        // The cursor is fetched again because the copy above predates setCursor() and
        // selectTrack().
        cursor = scorePage->editCursor();
        const tavlo::Json& beats = session.score->document.at("song").at("tracks").at(effectiveTrack).at("measures").at(bar)
                                       .at("voices").at(cursor.voice).at("beats");
        const int beatCount = static_cast<int>(beats.size());
        // A missing or out-of-range beat falls back to the first. In an empty voice that is still
        // 0, and the size test below then skips the note lookup.
        cursor.beat = beat >= 0 && beat < beatCount ? beat : 0;
        if (string >= 1 && string <= typed.stringCount) {
            cursor.string = string;
        } else if (cursor.beat < beatCount) {
            const tavlo::Json& notes = beats.at(cursor.beat).value("notes", tavlo::Json::array());
            // Strings count from 1, so 7 on a six-string track becomes 6. The inner max() keeps
            // the upper bound from dropping below the lower one when stringCount is 0.
            if (!notes.empty())
                cursor.string = std::clamp(notes.at(0).value("string", 1), 1, std::max(1, typed.stringCount));
        }
        scorePage->setCursor(cursor);
    }
    scorePage->update();
    cursorChanged(true);
    focusEditor();
}
