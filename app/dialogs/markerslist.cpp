// The markers list dialog. Not built yet: the call is recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

void MainWindow::showMarkersList()
{
    tavlo::recordCall(QStringLiteral("showMarkersList"));
}
