// Main-window commands whose own work lands later (dialog commands, track
// properties, tempo button, notation toggles): each records its call.

#include "mainwindow/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"

using tavlo::recordCall;

bool MainWindow::dialogCommand(const QString& id, tavlo::Json* target)
{
    if (!tavlo::isDialogCommand(id))
        return false;
    if (!score || loading || saving)
        return true;
    recordCall(QStringLiteral("dialogCommand"), {id});
    if (id == QLatin1String("File_Import_MIDI"))
        importMidi();
    // With a target an effect dialog hands back the edited beat, or leaves
    // the target null when it is cancelled.
    if (target && effectDialogAnswer)
        *target = effectDialogAnswer(id);
    return true;
}

void MainWindow::trackProperties(bool instrument)
{
    recordCall(QStringLiteral("trackProperties"), {instrument ? QStringLiteral("true") : QStringLiteral("false")});
}

void MainWindow::updateTempoCoefficient()
{
    recordCall(QStringLiteral("updateTempoCoefficient"));
}

void MainWindow::updateStartingTempoButton()
{
    recordCall(QStringLiteral("updateStartingTempoButton"));
}

void MainWindow::fitToolbarTextButtons()
{
    recordCall(QStringLiteral("fitToolbarTextButtons"));
}

void MainWindow::notationVisibilityCommand(const QString& id)
{
    recordCall(QStringLiteral("notationVisibilityCommand"), {id});
}

void MainWindow::grayInactiveCommand()
{
    recordCall(QStringLiteral("grayInactiveCommand"));
}
