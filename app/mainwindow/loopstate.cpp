// The main window's loop state across edits and the playback caches.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QAction>

#include <algorithm>

void MainWindow::invalidatePlaybackCaches()
{
    playbackCaches.invalidate();
    performanceCache.clear();
}

void MainWindow::showLoopRange()
{
    if (loop.enabled && score && !score->tracks.empty() && !score->tracks.front().bars.empty()) {
        const tavlo::Bar& last = score->tracks.front().bars.back();
        const std::int64_t start = loop.wholeScore ? 0 : loop.startTick;
        const std::int64_t end = loop.wholeScore ? std::int64_t(last.start) + last.length : loop.endTick;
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
    const tavlo::midi::LoopSnapshot previous{loop.revision, loop.enabled, loop.startTick, loop.endTick};
    const bool wasEnabled = loop.enabled;
    if (snapshot.revision == loop.revision) {
        // The loop is the one this step recorded: put it back.
        loop.enabled = snapshot.enabled;
        loop.startTick = snapshot.startTick;
        loop.endTick = snapshot.endTick;
    } else if (captured.barCount > 0) {
        const std::vector<tavlo::Bar>* bars =
            score && !score->tracks.empty() ? &score->tracks.front().bars : nullptr;
        if (switchOff || !bars || bars->empty()) {
            loop.enabled = false;
        } else {
            const int count = int(bars->size());
            const int shift = count - captured.barCount;
            const int from = editBar >= 0 ? editBar : std::min(count, captured.barCount);
            int first = captured.firstBar;
            std::int64_t firstOffset = captured.startOffset;
            int last = captured.lastBar;
            std::int64_t lastOffset = captured.endOffset;
            bool lastToEnd = false;
            if (first >= from) {
                first += shift;
                if (first < from) {
                    first = from;
                    firstOffset = 0;
                }
            }
            if (last >= from) {
                last += shift;
                if (last < from) {
                    last = from - 1;
                    lastToEnd = true;
                }
            }
            if (last >= count) {
                last = count - 1;
                lastToEnd = true;
            }
            if (first > last || first < 0 || first >= count || last < 0) {
                loop.enabled = false;
            } else {
                const tavlo::Bar& a = (*bars)[size_t(first)];
                const tavlo::Bar& b = (*bars)[size_t(last)];
                loop.startTick = a.start + std::clamp<std::int64_t>(firstOffset, 0, a.length);
                loop.endTick = b.start + (lastToEnd ? b.length : std::clamp<std::int64_t>(lastOffset, 0, b.length));
                if (loop.endTick <= loop.startTick)
                    loop.enabled = false;
            }
        }
    }
    snapshot = previous;
    if (loop.enabled != wasEnabled) {
        if (QAction* action = actionRegistry.actions.value(QStringLiteral("Transport_Loop")))
            action->setChecked(loop.enabled);
        updateTransportActions();
    }
    showLoopRange();
}
