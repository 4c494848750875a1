// Title, document actions and cursor refreshes of the main window, in the
// small form the edit engine needs.

#include "mainwindow/mainwindow.h"

#include "shell/assets.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QTableWidget>

// Keeps the window's title, actions, track lists and marker header in step with the document and
// the cursor. State flows one way, from the score, the undo stack and the score page into the
// widgets, and selections are set with signals blocked so that they do not come back as user
// input. updateWindowTitle() also refreshes undo and redo, so one call covers a changed undo
// stack.
void MainWindow::updateWindowTitle()
{
    // Comparing with the clean index means that undoing back to the saved state clears the mark
    // again.
    setWindowModified(undoStack.index() != undoStack.cleanIndex());
    QString name;
    if (!currentPath.isEmpty())
        name = QFileInfo(currentPath).fileName();
    else if (score)
        name = QString::fromStdString(score->title);
    // Qt shows its modified mark at "[*]" and removes the placeholder when the window is
    // unmodified.
    setWindowTitle(name + QStringLiteral("[*]"));
    updateDocumentActions();
}

void MainWindow::updateDocumentActions()
{
    // Undo and redo are locked while the document is being read or written.
    const bool busy = loading || saving;
    if (QAction* undo = actions.value(QStringLiteral("Edit_Undo")))
        undo->setEnabled(!busy && undoStack.canUndo());
    if (QAction* redo = actions.value(QStringLiteral("Edit_Redo")))
        redo->setEnabled(!busy && undoStack.canRedo());
}

void MainWindow::cursorChanged(bool)
{
    scorePage->update();
    trackOverview->currentTrackRow = scorePage->currentTrack;
    trackOverview->cursorBar = scorePage->cursorBar;
    trackOverview->viewport()->update();
    {
        const QSignalBlocker blocker(trackMixer);
        trackMixer->selectRow(scorePage->currentTrack);
    }
    if (trackCombo) {
        const QSignalBlocker blocker(trackCombo);
        trackCombo->setCurrentIndex(scorePage->currentTrack);
    }
    syncCursorActions(true);
}

void MainWindow::syncCursorActions(bool) {}

void MainWindow::updateStatusBar() {}

void MainWindow::rememberCursor()
{
    const Selection now = cursorSelection();
    // Only leaving a bar clears its flag; moving within the same bar does not.
    if (score && (previousCursor.track != now.track || previousCursor.bar != now.bar)) {
        const int t = previousCursor.track;
        const int b = previousCursor.bar;
        // The remembered position may name a track or bar that has since been removed, so both
        // indices are checked against the present score.
        if (t >= 0 && size_t(t) < score->tracks.size() && b >= 0 && size_t(b) < score->tracks[size_t(t)].bars.size())
            score->tracks[size_t(t)].bars[size_t(b)].editedBadDuration = false;
    }
    previousCursor = now;
}

void MainWindow::updateTrackOverviewMarkers()
{
    MarkerHeader* header = trackOverview->markerHeader;
    if (!header)
        return;
    header->markers.clear();
    if (score) {
        const tavlo::Json& headers = score->document.at("song").at("measureHeaders");
        for (size_t i = 0; i < headers.size(); ++i) {
            // A header without a marker yields null, which is no object, and is skipped.
            const tavlo::Json& marker = headers[i].value("marker", tavlo::Json());
            if (!marker.is_object())
                continue;
            MarkerFlag flag;
            flag.bar = int(i);
            flag.title = QString::fromStdString(marker.value("title", std::string()));
            // A marker without a colour is red; the defaults for missing parts, 255, 0 and 0, give
            // the same red.
            const tavlo::Json& colour = marker.value("color", tavlo::Json());
            flag.colour = colour.is_object()
                              ? QColor(colour.value("r", 255), colour.value("g", 0), colour.value("b", 0))
                              : QColor(Qt::red);
            header->markers.append(flag);
        }
    }
    // Outside the test for a score, so that closing one also clears the drawn flags.
    header->viewport()->update();
}

void MainWindow::updateTransportActions()
{
    if (QAction* play = actions.value(QStringLiteral("Transport_Play"))) {
        // One action both starts and stops, so its text and icon name what the next click does.
        const bool running = playing;
        play->setText(running ? QStringLiteral("Stop") : QStringLiteral("Play"));
        play->setIcon(QIcon(tavlo::assetsDirectory()
                            + (running ? QStringLiteral("icons/Sound_Stop.png")
                                       : QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png"))));
    }
}
