// Cursor, focus and undo helpers of the main window: the playback block, the
// loop range in bars, the undo memory label and the undo and redo commands.

#include "mainwindow/mainwindow.h"

#include "pianoroll/pianorollview.h"
#include "view/infopanel.h"
#include "view/scorepage.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

MainWindow::PlaybackActivity MainWindow::playbackActive() const
{
    return {transport.isPlaying() || (scorePage && scorePage->playbackPosition().playbackTick >= 0), transport.isPlaying()};
}

MainWindow::Cursor MainWindow::cursorSelection() const
{
    return {scorePage->editCursor().track, scorePage->editCursor().bar, scorePage->editCursor().voice, scorePage->editCursor().beat,
            scorePage->editCursor().string};
}

tavlo::LoopRange MainWindow::captureLoopRange() const
{
    if (!session.score() || session.score()->tracks.empty())
        return {};
    return tavlo::loopRangeOf(session.score()->tracks.front(), transport.loop().startTick, transport.loop().endTick);
}

void MainWindow::focusEditor()
{
    if (QApplication::activeModalWidget())
        return;
    if (preferences.layout == QStringLiteral("PianoRoll") && pianoRoll) {
        pianoRoll->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (scorePage && !scorePage->hasFocus())
        scorePage->setFocus(Qt::OtherFocusReason);
}

void MainWindow::updateUndoMemoryLabel()
{
    if (!undoMemoryLabel)
        return;
    const bool shown = preferences.showUndoMemory;
    undoMemoryLabel->setVisible(shown);
    // The last information panel draws the separator towards the label.
    if (InformationPanel* neighbour = statusLabels.back(); neighbour && neighbour->separator != shown) {
        neighbour->separator = shown;
        neighbour->update();
    }
    if (!shown)
        return;
    const double used = double(session.undoStack().usedBytes()) / double(MemoryUndoStack::mebibyte);
    undoMemoryLabel->setText(QStringLiteral("Undo: %1 / %2 MB").arg(used, 0, 'f', 1).arg(preferences.undoCacheMiB));
}

void MainWindow::undoOrRedo(bool redo)
{
    // A step that cannot be applied (a patch that no longer fits, a record
    // the reader refuses) must not end the program: the history stays where
    // it was and the unsaved work with it.
    // A save copies the live document in slices: nothing may change it then.
    if (session.isLoading() || session.isSaving())
        return;
    try {
        if (redo)
            session.undoStack().redo();
        else
            session.undoStack().undo();
    } catch (const std::exception& error) {
        showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
    }
    updateDocumentActions();
    updateActions();
}

void MainWindow::registerEditActions()
{
    // The interface description normally supplies these actions; a build
    // without it still gets working undo and redo.
    const std::pair<const char*, bool> ids[] = {{"Edit_Undo", false}, {"Edit_Redo", true}};
    for (const auto& [id, redo] : ids) {
        const QString name = QString::fromLatin1(id);
        if (actionRegistry.contains(name))
            continue;
        auto* action = new QAction(redo ? QStringLiteral("Redo") : QStringLiteral("Undo"), this);
        action->setObjectName(name);
        action->setShortcut(redo ? QKeySequence::Redo : QKeySequence::Undo);
        action->setEnabled(false);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, redo = redo] { undoOrRedo(redo); });
        actionRegistry.add(name, action);
    }
}
