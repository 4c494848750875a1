// The window's side of the score files: the names the commands and the
// window call, forwarded to the session, and what the session asks of the
// window (ScoreFilesHost).

#include "mainwindow/mainwindow.h"

#include "dialogs/dialogframe.h"

#include <QCloseEvent>

// --- Commands ---------------------------------------------------------------------

void MainWindow::load(QString path, bool rememberFolder) { session.load(std::move(path), rememberFolder); }
void MainWindow::newScore() { session.newScore(); }
void MainWindow::reopenLastScore() { session.reopenLastScore(); }
void MainWindow::exportMidi() { session.exportMidi(); }
void MainWindow::importMidi() { session.importMidi(); }
void MainWindow::rememberLastFolder(const QString& path) { session.rememberLastFolder(path); }
void MainWindow::saveScore(bool saveAs) { session.saveScore(saveAs); }
void MainWindow::asciiExportCommand() { session.asciiExportCommand(); }
// The session needs an extension as well as the command's id; it is derived from the id here, so
// callers pass nothing else.
void MainWindow::formatDialogCommand(const QString& id)
{
    session.formatDialogCommand(id, tavlo::suggestedFormatExtension(id));
}
void MainWindow::exportPages(bool png) { session.exportPages(png); }
void MainWindow::printCommand(const QString& id) { session.printCommand(id); }
QString MainWindow::chooseScoreFile(bool save, const QString& proposed)
{
    return session.chooseScoreFile(save, proposed);
}
void MainWindow::rebuildRecentMenu() { session.rebuildRecentMenu(); }
void MainWindow::scoreInformation(bool pageSetupTab) { session.scoreInformation(pageSetupTab); }

// The session decides first whether the window may close. A refusal ignores the event and skips
// the base class, so the window stays open; otherwise accept() comes last and settles the event
// whatever the base handler did with it.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!session.mayCloseWindow()) {
        event->ignore();
        return;
    }
    ToolbarDockHost::closeEvent(event);
    event->accept();
}

// --- ScoreFilesHost -----------------------------------------------------------------

bool MainWindow::boxesToStderr() const { return reportToStderr; }
const tavlo::PatchCatalogue* MainWindow::patchList() const { return patchCatalogue.get(); }

// Commits with the cursor selection as it is at the time of the call, whereas
// commitDialogDocument() takes its cursor from the dialog.
void MainWindow::commitSong(const QString& text, tavlo::Json document)
{
    commitDocument(text, std::move(document), cursorSelection(), -1);
}

// An import is one whole-score step, so undoing it brings back the previous score together with
// its path. The caller's byte count is used as the exact cost in place of a measured one.
void MainWindow::importScore(const QString& text, std::shared_ptr<tavlo::Score> imported, std::uint64_t bytes)
{
    session.undoStack().push(wholeScoreCommand(text, std::move(imported), QString(), bytes));
}

bool MainWindow::runGuarded(const std::function<void()>& handler) { return tavlo::runMenuCommand(*this, handler); }
