// What the dialog commands ask of the window, and the names the command
// table and the tests call them by.

#include "mainwindow/mainwindow.h"

#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"

// Passes the marker commands on to the session's dialogs and answers what those dialogs ask of the
// window: score, page, cursor, actions and markers. Edits come back through
// commitDialogDocument(), which hands them to commitDocument() with the cursor to use afterwards.
void MainWindow::editMarker(int bar) { session.dialogs().editMarker(bar); }
void MainWindow::showMarkersList() { session.dialogs().showMarkersList(); }
void MainWindow::onEditMarkerRequested(int bar) { editMarker(bar); }

// The pointer is borrowed from the session's shared score and is null when there is none.
const tavlo::Score* MainWindow::dialogScore() const { return session.score().get(); }
bool MainWindow::dialogsLocked() const { return session.isLoading() || session.isSaving(); }
QWidget* MainWindow::dialogParent() { return this; }
ScorePage& MainWindow::dialogPage() { return *scorePage; }
tavlo::Cursor MainWindow::dialogCursor() const { return cursorSelection(); }
QAction* MainWindow::dialogAction(const QString& id) { return actionRegistry.action(id); }
void MainWindow::commitDialogDocument(const QString& text, tavlo::Json document, tavlo::Cursor after)
{
    commitDocument(text, std::move(document), after, -1);
}
void MainWindow::dialogCursorChanged() { cursorChanged(true); }
void MainWindow::moveDialogCursorToBar(int bar) { moveCursorToBar(bar); }
void MainWindow::focusDialogEditor() { focusEditor(); }
// Returns a copy, so later changes to the header's markers do not reach the caller's list.
QList<MarkerFlag> MainWindow::dialogMarkers() const { return trackOverview->markerHeader->markers; }
