// The notation commands of the main window that are not built yet: each
// records its call and changes nothing.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

using tavlo::recordCall;

void MainWindow::completeBarsWithRests() { recordCall(QStringLiteral("completeBarsWithRests")); }
