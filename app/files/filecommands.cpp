// Saving, score information and the score file chooser. Not built yet: the
// calls are recorded; the chooser returns `nextChosenScoreFile`.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

using tavlo::recordCall;

void MainWindow::saveScore(bool saveAs)
{
    recordCall(QStringLiteral("saveScore"), {saveAs ? QStringLiteral("true") : QStringLiteral("false")});
}

void MainWindow::scoreInformation(bool pageSetupTab)
{
    recordCall(QStringLiteral("scoreInformation"), {pageSetupTab ? QStringLiteral("true") : QStringLiteral("false")});
}

QString MainWindow::chooseScoreFile(bool save, const QString& proposed)
{
    recordCall(QStringLiteral("chooseScoreFile"), {save ? QStringLiteral("true") : QStringLiteral("false"), proposed});
    return QString();
}
