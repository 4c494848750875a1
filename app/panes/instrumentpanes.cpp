// Keeping the mixer's instrument column and the instrument panes in step
// with a score tick. Not built yet: the calls are recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

void MainWindow::refreshMixerInstruments(long tick)
{
    tavlo::recordCall(QStringLiteral("refreshMixerInstruments"), {QString::number(tick)});
}

void MainWindow::refreshInstrumentViews(long tick, bool useTick)
{
    tavlo::recordCall(QStringLiteral("refreshInstrumentViews"),
                      {QString::number(tick), useTick ? QStringLiteral("true") : QStringLiteral("false")});
}
