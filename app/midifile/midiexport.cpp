// MIDI file export. Not built yet: the call is recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

void MainWindow::exportMidi()
{
    tavlo::recordCall(QStringLiteral("exportMidi"));
}
