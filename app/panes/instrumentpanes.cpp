// Keeping the instrument panes in step with a score tick. Not built yet: the calls are recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

#include <algorithm>

void MainWindow::refreshInstrumentViews(long tick, bool useTick)
{
    tavlo::recordCall(QStringLiteral("refreshInstrumentViews"),
                      {QString::number(tick), useTick ? QStringLiteral("true") : QStringLiteral("false")});
}

void MainWindow::setKeyboardScale(int root, int scale)
{
    keyboardScaleRoot = root;
    keyboardScaleType = scale;
    tavlo::recordCall(QStringLiteral("setKeyboardScale"), {QString::number(root), QString::number(scale)});
}
