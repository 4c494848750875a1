// The preferences dialog. Not built yet: the call is recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

void MainWindow::showPreferences(bool openAudioPage)
{
    tavlo::recordCall(QStringLiteral("showPreferences"),
                      {openAudioPage ? QStringLiteral("true") : QStringLiteral("false")});
}
