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
    // Marks need a loop that is on and a first track with at least one bar; the emptiness tests
    // also guard the front and back calls below.
    if (transport.loop.enabled && session.score && !session.score->tracks.empty() && !session.score->tracks.front().bars.empty()) {
        const tavlo::Bar& last = session.score->tracks.front().bars.back();
        const std::int64_t start = transport.loop.wholeScore ? 0 : transport.loop.startTick;
        // The sum is done in 64 bits. A last bar starting at tick 3840 with length 960 ends a
        // whole-score loop at 4800.
        const std::int64_t end = transport.loop.wholeScore ? std::int64_t(last.start) + last.length : transport.loop.endTick;
        scorePage->setLoopMarks(long(start), long(end), transport.loop.wholeBars);
    } else {
        scorePage->setLoopMarks(-1, -1, transport.loop.wholeBars);
    }
    scorePage->update();
}

void MainWindow::adjustLoopRange(int editBar, tavlo::midi::LoopSnapshot& snapshot, bool switchOff,
                                 const tavlo::LoopRange& captured)
{
    const std::vector<tavlo::Bar>* bars = session.score && !session.score->tracks.empty() ? &session.score->tracks.front().bars : nullptr;
    // The action and its check mark change only when adjustLoop returns true, whereas the marks
    // are refreshed either way. A null bars pointer stands for no score or no tracks.
    if (transport.adjustLoop(editBar, snapshot, switchOff, captured, bars)) {
        if (QAction* action = actionRegistry.actions.value(QStringLiteral("Transport_Loop")))
            action->setChecked(transport.loop.enabled);
        updateTransportActions();
    }
    showLoopRange();
}
