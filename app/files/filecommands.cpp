// Score information and page setup. Not built yet: the call is recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

void MainWindow::scoreInformation(bool pageSetupTab)
{
    tavlo::recordCall(QStringLiteral("scoreInformation"),
                      {pageSetupTab ? QStringLiteral("true") : QStringLiteral("false")});
}
