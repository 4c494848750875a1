// Moving a note into the edited voice. Not built yet: the call is recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

void MainWindow::moveVoiceNote()
{
    tavlo::recordCall(QStringLiteral("moveVoiceNote"));
}
