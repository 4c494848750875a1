// The notation commands of the main window. Not built yet: each records its
// call and changes nothing.

#include "mainwindow/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"

using tavlo::recordCall;

void MainWindow::trackCommand(const QString& id) { recordCall(QStringLiteral("trackCommand"), {id}); }
void MainWindow::beamCommand(const QString& id) { recordCall(QStringLiteral("beamCommand"), {id}); }
void MainWindow::notationCommand(const QString& id) { recordCall(QStringLiteral("notationCommand"), {id}); }
void MainWindow::notePositionCommand(const QString& id) { recordCall(QStringLiteral("notePositionCommand"), {id}); }
void MainWindow::dynamicCommand(const QString& id) { recordCall(QStringLiteral("dynamicCommand"), {id}); }
void MainWindow::notationMarkCommand(const QString& id) { recordCall(QStringLiteral("notationMarkCommand"), {id}); }
void MainWindow::noteEffectCommand(const QString& id) { recordCall(QStringLiteral("noteEffectCommand"), {id}); }
void MainWindow::accentCommand(const QString& id) { recordCall(QStringLiteral("accentCommand"), {id}); }
void MainWindow::forceTupletBracket() { recordCall(QStringLiteral("forceTupletBracket")); }
void MainWindow::completeBarsWithRests() { recordCall(QStringLiteral("completeBarsWithRests")); }

void MainWindow::slideCommand(int kind, int second)
{
    recordCall(QStringLiteral("slideCommand"), {QString::number(kind), QString::number(second)});
}

void MainWindow::octaveCommand(int kind)
{
    recordCall(QStringLiteral("octaveCommand"), {QString::number(kind)});
}

void MainWindow::tremoloPickingCommand(int duration)
{
    recordCall(QStringLiteral("tremoloPickingCommand"), {QString::number(duration)});
}

bool MainWindow::pianoRollEffectCommand(const QString& id)
{
    if (preferences.layout != QLatin1String("PianoRoll") || !tavlo::isPianoRollEffectId(id))
        return false;
    recordCall(QStringLiteral("pianoRollEffectCommand"), {id});
    return true;
}

