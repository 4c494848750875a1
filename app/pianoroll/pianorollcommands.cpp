// Note commands on the piano-roll selection. Not built yet: the call is
// recorded and taken.

#include "mainwindow/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"

bool MainWindow::pianoRollNoteCommand(const QString& id)
{
    if (preferences.layout != QLatin1String("PianoRoll") || !pianoRoll || !score
        || !tavlo::isPianoRollNoteCommand(id))
        return false;
    tavlo::recordCall(QStringLiteral("pianoRollNoteCommand"), {id});
    return true;
}
