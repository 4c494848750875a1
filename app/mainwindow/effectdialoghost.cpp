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

const Json& MainWindow::effectEntryDuration() const
{
    return noteEntry.duration();
}

long MainWindow::effectCursorTick() const
{
    return scorePage->cursorTick();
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

QWidget* MainWindow::effectParent()
{
    return this;
}
