// Opening a score in a background task, new scores, the unsaved-changes
// guard, closing the window, Open Recent and the start-up reopen.

#include "files/scoresession.h"

#include "edit/template.h"
#include "files/drumpatternfile.h"
#include "files/failuremessages.h"
#include "files/filedialogs.h"
#include "files/savechangesdialog.h"
#include "files/scorefileshost.h"
#include "model/reader.h"
#include "shell/preferences.h"
#include "shell/scoredefaults.h"
#include "view/scorepage.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// An id that is not in the table yields a null pointer and is ignored.
void setActionEnabled(const QHash<QString, QAction*>& actions, const char* id, bool on)
{
    if (QAction* action = actions.value(QLatin1String(id)))
        action->setEnabled(on);
}

}  // namespace

namespace tavlo::files {

// Starts a background read and returns; the outcome arrives in finishLoad. Until then the page and
// the commands that need a settled score are disabled.
void ScoreSession::load(QString path, bool rememberFolder)
{
    if (busy())
        return;
    // The suffix is tested before the unsaved-changes question, so that nobody is asked to save
    // for a file that will not be opened.
    if (!tavlo::isScoreFileSuffix(path)) {
        host->showMessage(QMessageBox::Warning, QStringLiteral("Open score"),
                          QStringLiteral("Open a Guitar Pro 3, 4, 5, 6, 7 or 8 score."));
        return;
    }
    // If a save has to run first, this call ends here and the continuation starts load again from
    // the top with its own copy of the path, repeating the checks above.
    if (!maybeSave([this, path, rememberFolder] { load(path, rememberFolder); }))
        return;
    host->stopPlayback();
    QScrollBar* vertical = window.scroller->verticalScrollBar();
    QScrollBar* horizontal = window.scroller->horizontalScrollBar();
    // Both positions are read before anything is disabled, because disabling is what moves them.
    const int top = vertical->value();
    const int left = horizontal->value();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    setLoading(true);
    host->updateDocumentActions();
    setActionEnabled(*window.actions, "Transport_Play", false);
    setActionEnabled(*window.actions, "File_Export_MIDI", false);
    window.page->setEnabled(false);
    // The focus leaving the disabled commands and page scrolls the area: the
    // page stays where it was.
    vertical->setValue(top);
    horizontal->setValue(left);
    emit statusMessage(QStringLiteral("Loading score"), 0);
    if (rememberFolder)
        rememberLastFolder(absolute);
    startLoad(absolute, tavlo::isDrumPatternsFile(absolute, *window.settingsFile), *window.reader,
              *window.progressReader);
}

void ScoreSession::finishLoad()
{
    // Copied now, because the error path clears the loading path before it builds its message.
    const QString failedPath = loadingPath();
    try {
        std::shared_ptr<tavlo::Score> loaded = loadResult();
        if (!loaded)
            throw std::runtime_error("The score could not be read.");
        // The notices are read before anything changes, so that a bad list
        // fails like any other load.
        QString notices;
        if (const tavlo::Json& document = loaded->document; document.is_object() && document.contains("importNotices")) {
            QStringList parts;
            for (const tavlo::Json& notice : document.at("importNotices"))
                parts << QString::fromStdString(notice.get<std::string>());
            notices = parts.join(QLatin1Char(' '));
        }
        // The path is taken while the loading path is still set. It becomes currentPath_ only
        // after installScore has returned, so a throw from there leaves the open score's path as
        // it was.
        const QString path = QFileInfo(loadingPath()).absoluteFilePath();
        release(installScore(std::move(loaded), true, 0));
        window.page->setEnabled(true);
        clearLoadingPath();
        currentPath_ = path;
        drumPatternFile_ = tavlo::isDrumPatternsFile(currentPath_, *window.settingsFile);
        host->updateWindowTitle();
        addRecentScore();
        if (!notices.isEmpty())
            emit statusMessage(notices, 15000);
    } catch (const std::exception& error) {
        setLoading(false);
        clearLoadingPath();
        window.page->setEnabled(true);
        host->updateDocumentActions();
        // These commands come back only if a score was already open; after a failed first load
        // they stay disabled.
        setActionEnabled(*window.actions, "Transport_Play", score_ != nullptr);
        setActionEnabled(*window.actions, "File_Export_MIDI", score_ != nullptr);
        if (isLoadCancel(error)) {
            // The score that was open stays as it was.
            emit statusMessage(QStringLiteral("Loading cancelled"), 5000);
        } else {
            emit statusMessage(QString(), 0);
            // The cast gives null for other exception types, and fromReader is then false. It is
            // true only if the task's detail object carries a true "read" entry.
            const auto* task = dynamic_cast<const ScoreTaskError*>(&error);
            const bool fromReader = task && task->detail.is_object() && task->detail.value("read", false);
            host->showMessage(QMessageBox::Warning, QStringLiteral("Score error"),
                              openFailureMessage(failedPath, QString::fromUtf8(error.what()), fromReader));
        }
        // Keys go to the score that stayed open.
        host->focusEditor();
    }
    host->updateActions();
    // The continuation is taken out of the member before it runs, so it runs once and may itself
    // set a new one. It runs after success, failure and cancelling alike; mayCloseWindow relies on
    // that.
    if (std::function<void()> next = std::exchange(afterLoad_, nullptr))
        next();
}

// True means the caller may go on at once. False means it must stop: either the user cancelled, or
// a save is running and the continuation has been kept for its end.
bool ScoreSession::maybeSave(std::function<void()> continuation)
{
    // With the undo position at the clean mark there is nothing to save, and no question is asked.
    if (undoStack_.index() == undoStack_.cleanIndex())
        return true;
    QString name = QFileInfo(currentPath_).fileName();
    // A score that has no file yet is named by its title.
    if (currentPath_.isEmpty() && score_)
        name = QString::fromStdString(score_->title);
    SaveChangesDialog prompt(name, window.widget);
    switch (prompt.exec()) {
    case QDialogButtonBox::No:
        return true;
    case QDialogButtonBox::Yes:
        saveScore(false);
        // If no save is under way after saveScore, the continuation is dropped and the command
        // that asked ends here.
        if (saving_)
            afterSave_ = std::move(continuation);
        return false;
    default:
        return false;
    }
}

// False keeps the window open for now. A running save only refuses the close, while a running load
// is cancelled and the close is repeated by finishLoad.
bool ScoreSession::mayCloseWindow()
{
    if (saving_) {
        emit statusMessage(QStringLiteral("Saving GP5 score"), 0);
        return false;
    }
    if (loading_) {
        // The window closes once the read has stopped.
        cancelLoad();
        afterLoad_ = [this] { window.widget->close(); };
        return false;
    }
    if (!maybeSave([this] { window.widget->close(); }))
        return false;
    host->stopPlayback();
    return true;
}

void ScoreSession::newScore()
{
    if (busy())
        return;
    // Without an open score there is nothing to ask about.
    if (score_ && !maybeSave([this] { newScore(); }))
        return;
    currentPath_.clear();
    drumPatternFile_ = false;
    host->stopPlayback();
    tavlo::Json document = tavlo::editing::newScoreDocument();
    tavlo::Json& song = document["song"];
    song["tempoName"] = "";
    song["tracks"][0]["channel"]["instrument"] = 30;
    // The page setup is set aside because the next line replaces the whole song object; it is then
    // used as the base for the stored page setup defaults.
    tavlo::Json pageSetup = song["pageSetup"];
    song = tavlo::loadScoreInformationDefaults(*window.settingsFile, song);
    song["pageSetup"] = tavlo::loadPageSetupDefaults(*window.settingsFile, std::move(pageSetup));
    auto fresh = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document)));
    release(installScore(std::move(fresh), true, 0));
    host->updateWindowTitle();
}

void ScoreSession::openRecentScore(QString path)
{
    if (busy())
        return;
    // The list may name a file that has since been moved or deleted, so it is checked before load
    // disables anything.
    if (QFileInfo(path).isFile()) {
        load(path, true);
        return;
    }
    host->showMessage(QMessageBox::Warning, QStringLiteral("Open recent score"),
                      QStringLiteral("The score is no longer available:\n") + QDir::toNativeSeparators(path));
}

// Acts only on an untouched session: no load under way, no file open and no edit made. Anything
// the user has already begun takes precedence over the last score.
void ScoreSession::reopenLastScore()
{
    if (!loadingPath().isEmpty() || !currentPath_.isEmpty() || undoStack_.index() != undoStack_.cleanIndex()
        || loading_)
        return;
    const QString last = window.preferences->lastFile;
    if (!last.isEmpty() && QFileInfo(last).isFile()) {
        load(last, true);
        return;
    }
    emit statusMessage(QStringLiteral("Last score is unavailable; starting with a blank score."), 0);
}

}  // namespace tavlo::files
