// The main window's loop state across edits and the playback caches.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QAction>

void MainWindow::invalidatePlaybackCaches()
{
    transport.invalidateCaches();
}

void MainWindow::showLoopRange()
{
    // A range being played keeps its own display until playback stops.
    if (transport.rangePlayback)
        return;
    scorePage->loopWholeBars = transport.loop.wholeBars;
    if (transport.loop.enabled && session.score && !session.score->tracks.empty() && !session.score->tracks.front().bars.empty()) {
        const tavlo::Bar& last = session.score->tracks.front().bars.back();
        const std::int64_t start = transport.loop.wholeScore ? 0 : transport.loop.startTick;
        const std::int64_t end = transport.loop.wholeScore ? std::int64_t(last.start) + last.length : transport.loop.endTick;
        scorePage->loopStartTick = long(start);
        scorePage->loopEndTick = long(end);
        scorePage->loopLastTick = long(end - 1);
    } else {
        scorePage->loopStartTick = -1;
        scorePage->loopEndTick = -1;
        scorePage->loopLastTick = -1;
    }
    scorePage->update();
}

void MainWindow::adjustLoopRange(int editBar, tavlo::midi::LoopSnapshot& snapshot, bool switchOff,
                                 const tavlo::LoopRange& captured)
{
    const std::vector<tavlo::Bar>* bars = session.score && !session.score->tracks.empty() ? &session.score->tracks.front().bars : nullptr;
    if (transport.adjustLoop(editBar, snapshot, switchOff, captured, bars)) {
        if (QAction* action = actionRegistry.actions.value(QStringLiteral("Transport_Loop")))
            action->setChecked(transport.loop.enabled);
        updateTransportActions();
    }
    showLoopRange();
}
