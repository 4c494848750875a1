// The window's side of the effect dialog commands: the commands the
// dispatcher and the tests call, and what the commands ask of the window,
// each a forward to the component that does it.

#include "dialogs/effectcommands.h"
#include "mainwindow/mainwindow.h"
#include "view/scorepage.h"

using tavlo::Json;

bool MainWindow::effectDialogCommand(const QString& id, Json* target)
{
    return tavlo::dialogs::effectDialogCommand(*this, id, target);
}

void MainWindow::noteDurationCommand(Json* target)
{
    tavlo::dialogs::noteDurationCommand(*this, target);
}

void MainWindow::previewBeatEffect(const EffectPreviewContext& context, const char* key, bool beatEffect,
                                   const Json& effect, std::optional<bool> rasgueado)
{
    transport.previewBeatEffect(context, key, beatEffect, effect, rasgueado);
}

void MainWindow::stopEffectPreview()
{
    transport.stopEffectPreview();
}

const tavlo::Score* MainWindow::effectScore() const
{
    return session.score().get();
}

MainWindow::Cursor MainWindow::effectCursor() const
{
    return cursorSelection();
}

Json MainWindow::effectLocalDocument() const
{
    return localMeasuresDocument();
}

Json MainWindow::effectBeatDocument(const char* id, const Cursor& cursor, bool& appended) const
{
    return beatWorkingDocument(id, cursor, appended);
}

void MainWindow::finishEffectBeat(const QString& id, Json* target, bool accepted, bool appended, const Json& beat,
                                  Json& working, const Cursor& cursor)
{
    finishBeatEffect(id, target, accepted, appended, beat, working, cursor);
}

const Json& MainWindow::effectEntryDuration() const
{
    return noteEntry.duration();
}

QStringList MainWindow::effectPatchNames(const Json& track) const
{
    return portPatchNames(track);
}

long MainWindow::effectCursorTick() const
{
    return scorePage->cursorTick();
}

QString MainWindow::effectUndoText(const QString& id) const
{
    return actionUndoText(id);
}

void MainWindow::silenceEffectPreview()
{
    transport.previewPlayer().stop();
}

void MainWindow::commitEffectDocument(QString text, Json document, Cursor after)
{
    commitDocument(std::move(text), std::move(document), after, -1);
}

void MainWindow::commitBeatText(const Json& before, const Json& after, Cursor cursor)
{
    session.document().commitMeasureRecords(QStringLiteral("Text"), cursor.track, cursor.bar, before, after, {},
                                            [this, cursor](bool) {
                                                scorePage->setCursor(cursor);
                                                cursorChanged(true);
                                            },
                                            false);
}

void MainWindow::showEffectError(const QString& text)
{
    showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), text);
}

void MainWindow::syncEffectCursorActions()
{
    syncCursorActions(false);
}

QWidget* MainWindow::effectParent()
{
    return this;
}
