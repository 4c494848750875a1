// Opening a score in a background task, new scores, the unsaved-changes
// guard, closing the window, Open Recent and the start-up reopen.

#include "mainwindow/mainwindow.h"

#include "edit/template.h"
#include "files/failuremessages.h"
#include "files/savechangesdialog.h"
#include "mainwindow/drumpatternfile.h"
#include "mainwindow/scorepanes.h"
#include "model/reader.h"
#include "shell/scoredefaults.h"
#include "view/scorepage.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringList>

#include <functional>
#include <utility>

namespace {

void setActionEnabled(const QHash<QString, QAction*>& actions, const char* id, bool on)
{
    if (QAction* action = actions.value(QLatin1String(id)))
        action->setEnabled(on);
}

}  // namespace

void MainWindow::load(QString path, bool rememberFolder)
{
    if (session.busy())
        return;
    if (!tavlo::isScoreFileSuffix(path)) {
        showMessage(QMessageBox::Warning, QStringLiteral("Open score"),
                    QStringLiteral("Open a Guitar Pro 3, 4, 5, 6, 7 or 8 score."));
        return;
    }
    if (!maybeSave([this, path, rememberFolder] { load(path, rememberFolder); }))
        return;
    stopPlayback();
    QScrollBar* vertical = scoreArea->verticalScrollBar();
    QScrollBar* horizontal = scoreArea->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    session.setLoading(true);
    updateDocumentActions();
    setActionEnabled(actionRegistry.actions, "Transport_Play", false);
    setActionEnabled(actionRegistry.actions, "File_Export_MIDI", false);
    scorePage->setEnabled(false);
    // The focus leaving the disabled commands and page scrolls the area: the
    // page stays where it was.
    vertical->setValue(top);
    horizontal->setValue(left);
    statusBar()->showMessage(QStringLiteral("Loading score"));
    if (rememberFolder)
        rememberLastFolder(absolute);
    session.startLoad(absolute, tavlo::isDrumPatternsFile(absolute, settingsFile), services.scoreReader,
                      services.scoreProgressReader);
}

void MainWindow::finishLoad()
{
    const QString failedPath = session.loadingPath();
    try {
        std::shared_ptr<tavlo::Score> loaded = session.loadResult();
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
        const QString path = QFileInfo(session.loadingPath()).absoluteFilePath();
        session.release(installScore(std::move(loaded), true, 0));
        scorePage->setEnabled(true);
        session.clearLoadingPath();
        session.currentPath = path;
        session.drumPatternFile = tavlo::isDrumPatternsFile(session.currentPath, settingsFile);
        updateWindowTitle();
        addRecentScore();
        if (!notices.isEmpty())
            statusBar()->showMessage(notices, 15000);
    } catch (const std::exception& error) {
        session.setLoading(false);
        session.clearLoadingPath();
        scorePage->setEnabled(true);
        updateDocumentActions();
        setActionEnabled(actionRegistry.actions, "Transport_Play", session.score != nullptr);
        setActionEnabled(actionRegistry.actions, "File_Export_MIDI", session.score != nullptr);
        if (tavlo::files::ScoreSession::isLoadCancel(error)) {
            // The score that was open stays as it was.
            statusBar()->showMessage(QStringLiteral("Loading cancelled"), 5000);
        } else {
            statusBar()->clearMessage();
            const auto* task = dynamic_cast<const ScoreTaskError*>(&error);
            const bool fromReader = task && task->detail.is_object() && task->detail.value("read", false);
            showMessage(QMessageBox::Warning, QStringLiteral("Score error"),
                        tavlo::files::openFailureMessage(failedPath, QString::fromUtf8(error.what()), fromReader));
        }
        // Keys go to the score that stayed open.
        focusEditor();
    }
    updateActions();
    if (std::function<void()> next = std::exchange(session.afterLoad, nullptr))
        next();
}

bool MainWindow::maybeSave(std::function<void()> continuation)
{
    if (session.undoStack.index() == session.undoStack.cleanIndex())
        return true;
    QString name = QFileInfo(session.currentPath).fileName();
    if (session.currentPath.isEmpty() && session.score)
        name = QString::fromStdString(session.score->title);
    SaveChangesDialog prompt(name, this);
    switch (prompt.exec()) {
    case QDialogButtonBox::No:
        return true;
    case QDialogButtonBox::Yes:
        saveScore(false);
        if (session.saving)
            session.afterSave = std::move(continuation);
        return false;
    default:
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (session.saving) {
        event->ignore();
        statusBar()->showMessage(QStringLiteral("Saving GP5 score"));
        return;
    }
    if (session.loading) {
        // The window closes once the read has stopped.
        session.cancelLoad();
        session.afterLoad = [this] { close(); };
        event->ignore();
        return;
    }
    if (!maybeSave([this] { close(); })) {
        event->ignore();
        return;
    }
    stopPlayback();
    ToolbarDockHost::closeEvent(event);
    event->accept();
}

void MainWindow::newScore()
{
    if (session.busy())
        return;
    if (session.score && !maybeSave([this] { newScore(); }))
        return;
    session.currentPath.clear();
    session.drumPatternFile = false;
    stopPlayback();
    tavlo::Json document = tavlo::editing::newScoreDocument();
    tavlo::Json& song = document["song"];
    song["tempoName"] = "";
    song["tracks"][0]["channel"]["instrument"] = 30;
    tavlo::Json pageSetup = song["pageSetup"];
    song = tavlo::loadScoreInformationDefaults(settingsFile, song);
    song["pageSetup"] = tavlo::loadPageSetupDefaults(settingsFile, std::move(pageSetup));
    auto fresh = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document)));
    session.release(installScore(std::move(fresh), true, 0));
    updateWindowTitle();
}

void MainWindow::openRecentScore(QString path)
{
    if (session.busy())
        return;
    if (QFileInfo(path).isFile()) {
        load(path, true);
        return;
    }
    showMessage(QMessageBox::Warning, QStringLiteral("Open recent score"),
                QStringLiteral("The score is no longer available:\n") + QDir::toNativeSeparators(path));
}

void MainWindow::reopenLastScore()
{
    if (!session.loadingPath().isEmpty() || !session.currentPath.isEmpty() || session.undoStack.index() != session.undoStack.cleanIndex()
        || session.loading)
        return;
    const QString last = preferences.lastFile;
    if (!last.isEmpty() && QFileInfo(last).isFile()) {
        load(last, true);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Last score is unavailable; starting with a blank score."));
}
