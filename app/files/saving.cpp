// Saving the score as verified GP5: the target, the start of the session's
// save task, the result and the failure box.

#include "files/scoresession.h"

#include "files/drumpatternfile.h"
#include "files/failuremessages.h"
#include "files/filedialogs.h"
#include "files/recentscores.h"
#include "files/scorefileshost.h"
#include "panes/drumpatterns.h"
#include "shell/calllog.h"
#include "shell/preferences.h"
#include "view/scorepage.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <algorithm>

namespace {

// The dot is part of the test and case is not: "Song.GP5" passes, a file named just "gp5" does
// not.
bool hasGp5Suffix(const QString& path)
{
    return path.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive);
}

}  // namespace

namespace tavlo::files {

// Saves in place only when the score already has a .gp5 path. A score never saved, or opened from
// another format, goes through the file chooser even for a plain Save. Without a score, or while
// busy, the call does nothing.
void ScoreSession::saveScore(bool saveAs)
{
    tavlo::recordCall(QStringLiteral("saveScore"), {saveAs ? QStringLiteral("true") : QStringLiteral("false")});
    if (!score_ || busy())
        return;
    if (!saveAs && hasGp5Suffix(currentPath_)) {
        startSave(currentPath_);
        return;
    }
    // completeBaseName drops only the last suffix: "/s/Song.v2.gpx" proposes "/s/Song.v2.gp5",
    // provided safeFileBaseName leaves the name unchanged. A score without a path proposes its
    // title, with no folder.
    const QString base = !currentPath_.isEmpty() ? QFileInfo(currentPath_).completeBaseName()
                                                : QString::fromStdString(score_->title);
    QString proposed = tavlo::safeFileBaseName(base) + QStringLiteral(".gp5");
    if (!currentPath_.isEmpty())
        proposed = QFileInfo(currentPath_).dir().filePath(proposed);
    QString chosen = chooseScoreFile(true, proposed);
    if (chosen.isEmpty())
        return;
    // The suffix is added, not exchanged: "a.txt" becomes "a.txt.gp5".
    if (!hasGp5Suffix(chosen))
        chosen += QStringLiteral(".gp5");
    rememberLastFolder(chosen);
    // Replacing the opened file itself was confirmed in the dialog: its
    // changed-on-disk check would only refuse what the user asked for.
    const bool replacingOpened =
        !currentPath_.isEmpty() && QFileInfo(chosen).absoluteFilePath() == QFileInfo(currentPath_).absoluteFilePath();
    startSave(chosen, replacingOpened);
}

// Checks the target, fills the job on this thread and hands it to the save task. An exception at
// any step goes to showSaveError, so the caller gets none of them.
void ScoreSession::startSave(const QString& path, bool replacingOpened)
{
    if (!score_ || busy())
        return;
    try {
        if (!hasGp5Suffix(path))
            throw std::runtime_error("Scores can only be saved as .gp5 files");
        // The measures are not used; the call matters only for what it throws, which stops the
        // save before beginSave.
        if (tavlo::isDrumPatternsFile(path, *window.settingsFile))
            (void)tavlo::drumPatternMeasures(score_->document);
        beginSave(path);
        host->updateDocumentActions();
        emit statusMessage(QStringLiteral("Saving GP5 score"), 0);
        SaveJob job;
        job.source = replacingOpened ? QString() : currentPath_;
        job.backup = window.preferences->automaticBackup;
        // Out-of-range preferences are pulled in: 0 keeps 1 version, 25 keeps 10.
        job.versions = std::clamp(window.preferences->backupVersions, 1, 10);
        job.subfolder = window.preferences->backupSubfolder;
        // A file saved where it was opened from, and remembered already,
        // writes no settings; any other is remembered by the save task.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        // All three must hold to skip the settings; if one differs, for example after Save As to a
        // new name, the task remembers the file.
        job.remember = !(currentPath_ == absolute && window.preferences->lastFile == absolute &&
                         scoreFileRemembered(*window.settingsFile, absolute));
        job.settingsFile = *window.settingsFile;
        job.lastFile = window.preferences->lastFile;
        startSaveTask(score_, std::move(job));
    } catch (const std::exception& error) {
        // showSaveError ignores calls while no save is running, and a check above may have thrown
        // before beginSave. Without the flag such a failure would go unreported.
        setSaving(true);
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
}

// Takes the task's result and makes the written file the score's file. Does nothing when no save
// is running.
void ScoreSession::finishSave()
{
    if (!saving_)
        return;
    std::function<void()> next;
    try {
        // A failed save leaves this call by an exception, so everything that marks the score as
        // saved must stay below it.
        const tavlo::Json result = saveResult();
        const QString target = saveTarget();
        currentPath_ = target;
        // The save task has remembered it in the settings already.
        window.preferences->lastFile = target;
        drumPatternFile_ = tavlo::isDrumPatternsFile(currentPath_, *window.settingsFile);
        if (drumPatternFile_)
            host->dropDrumPatternCache();
        score_->document["sourceSha256"] = result.at("sha256");
        score_->document["song"]["versionTuple"] = result.at("version");
        endSave();
        // The present undo position becomes the saved one; undoing or redoing away from it makes
        // the score count as changed again.
        undoStack_.setClean();
        host->updateWindowTitle();
        emit statusMessage(QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(currentPath_), 0);
        // Taking the action out of afterSave_ before it runs means it runs once, and it can park
        // another action itself.
        next = std::exchange(afterSave_, nullptr);
    } catch (const ScoreTaskError& error) {
        showSaveError(QString::fromStdString(error.message), error.detail);
    } catch (const std::exception& error) {
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
    // The parked action runs outside the save's handlers, inside the menu
    // commands' guard, so that its own failure is reported rather than taken
    // for a failed save.
    if (next)
        host->runGuarded(next);
}

// Ends a failed or cancelled save and, where the detail names a place in the score, offers to go
// there. The parked action is dropped first, since it was to follow a successful save only.
void ScoreSession::showSaveError(const QString& reason, const tavlo::Json& detail)
{
    if (!saving_)
        return;
    afterSave_ = nullptr;
    if (isSaveCancel(detail)) {
        // Nothing was written: the score keeps its file and its changes.
        endSave();
        host->updateDocumentActions();
        emit statusMessage(reason, 5000);
        return;
    }
    const QString message = saveFailureMessage(saveTarget(), reason);
    ScorePage* const scorePage = window.page;
    endSave();
    host->updateDocumentActions();
    emit statusMessage(QStringLiteral("GP5 save failed"), 0);

    // -1 stands for a field that is missing or not an integer, so the tests below need only
    // compare ranges.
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
    const int effectiveTrack = track >= 0 ? track : scorePage->editCursor().track;
    // In a track of 10 bars, bar 7 can be shown and bar 12 cannot. Without a bar the track must
    // have been named, as the cursor's own track is no hint to the fault. A track without bars is
    // never offered.
    bool showable = false;
    if (score_ && effectiveTrack >= 0 && effectiveTrack < static_cast<int>(score_->tracks.size())) {
        const int bars = static_cast<int>(score_->tracks[effectiveTrack].bars.size());
        if (bars > 0)
            showable = (bar >= 0 && bar < bars) || (bar == -1 && track >= 0);
    }

    if (host->boxesToStderr()) {
        host->showMessage(QMessageBox::Warning, QStringLiteral("Save failed"), message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save failed"), message, QMessageBox::Close, window.widget);
    box.setTextFormat(Qt::PlainText);
    if (detail.is_object() && detail.contains("path")) {
        const tavlo::Json& path = detail.at("path");
        // A path that is not a string is shown as its JSON text.
        box.setDetailedText(QStringLiteral("Verification field: ") +
                            QString::fromStdString(path.is_string() ? path.get<std::string>() : path.dump()));
    }
    // The button exists only when track and bar passed the test above, so the code after the box
    // can index the track without checking again.
    QPushButton* locate = showable ? box.addButton(QStringLiteral("Go to location"), QMessageBox::ActionRole) : nullptr;
    box.exec();
    if (!locate || box.clickedButton() != locate)
        return;

    // The location is shown in the score view, so the piano roll layout is left first.
    if (window.preferences->layout == QStringLiteral("PianoRoll"))
        if (QAction* pageMode = window.actions->value(QStringLiteral("View_PageMode")))
            pageMode->trigger();
    scorePage->dropSelection();
    scorePage->setCursorOnNotation(false);
    const tavlo::Track& typed = score_->tracks[effectiveTrack];
    const int bars = static_cast<int>(typed.bars.size());
    tavlo::Cursor cursor = scorePage->editCursor();
    // Without a named bar the cursor's bar is kept but held inside this track: bar index 14 in a
    // track of 10 bars becomes 9.
    cursor.bar = bar >= 0 ? bar : std::clamp(cursor.bar, 0, bars - 1);
    if (voice == 0 || voice == 1)
        cursor.voice = voice;
    scorePage->setCursor(cursor);
    host->selectTrack(effectiveTrack);
    if (bar >= 0) {
        // Read again because selecting the track may have changed the cursor; beat and string are
        // then set on its current state.
        cursor = scorePage->editCursor();
        const tavlo::Json& beats = score_->document.at("song").at("tracks").at(effectiveTrack).at("measures").at(bar)
                                       .at("voices").at(cursor.voice).at("beats");
        const int beatCount = static_cast<int>(beats.size());
        // An unknown or out-of-range beat falls back to the first. In a voice without beats the
        // index is also 0, which is why the notes are read only below beatCount.
        cursor.beat = beat >= 0 && beat < beatCount ? beat : 0;
        // Strings count from 1. If none is named, the beat's first note supplies it, and a rest
        // leaves the cursor's string alone. The inner max keeps the upper bound at 1 or more, as
        // std::clamp requires bounds in order.
        if (string >= 1 && string <= typed.stringCount) {
            cursor.string = string;
        } else if (cursor.beat < beatCount) {
            const tavlo::Json& notes = beats.at(cursor.beat).value("notes", tavlo::Json::array());
            if (!notes.empty())
                cursor.string = std::clamp(notes.at(0).value("string", 1), 1, std::max(1, typed.stringCount));
        }
        scorePage->setCursor(cursor);
    }
    scorePage->update();
    host->cursorChanged(true);
    host->focusEditor();
}

}  // namespace tavlo::files
