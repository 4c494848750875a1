// The loop as the score view shows it, and the loop across edits that change
// the bar count.

#include "playback/transport.h"

#include "view/scorepage.h"

#include <QAction>

namespace tavlo::midi {

// Replaces the loop settings. For a whole-score loop the ticks of the earlier range stay stored
// but are not used, because showLoopRange works out the whole range itself.
void Transport::setLoop(const LoopRequest& request)
{
    ++loopState.revision;
    rangePlayback = false;
    loopState.enabled = true;
    loopState.speedTrainer = request.speedTrainer;
    loopState.startPercent = request.startPercent;
    loopState.endPercent = request.endPercent;
    loopState.stepPercent = request.stepPercent;
    // Clears the percentage left from an earlier loop.
    playbackSide.speedTrainerPercent.store(0);
    loopState.wholeScore = request.wholeScore;
    loopState.wholeBars = request.wholeBars;
    if (!request.wholeScore) {
        loopState.startTick = request.startTick;
        loopState.endTick = request.endTick;
    }
}

// Only the switch changes; range and trainer settings stay in place.
void Transport::switchLoopOff()
{
    ++loopState.revision;
    rangePlayback = false;
    loopState.enabled = false;
}

void Transport::showLoopRange()
{
    // A range being played keeps its own display until playback stops.
    if (rangePlayback)
        return;
    ScorePage* scorePage = host->playedPage();
    const Score* score = host->playedScore();
    if (loopState.enabled && score && !score->tracks.empty() && !score->tracks.front().bars.empty()) {
        const Bar& last = score->tracks.front().bars.back();
        const std::int64_t start = loopState.wholeScore ? 0 : loopState.startTick;
        // The whole score ends where the first track's last bar ends: start 7680 and length 3840
        // give 11520. The start is widened first so that the sum cannot overflow an int.
        const std::int64_t end = loopState.wholeScore ? std::int64_t(last.start) + last.length : loopState.endTick;
        scorePage->setLoopMarks(long(start), long(end), loopState.wholeBars);
    } else {
        // -1 for both ends stands for no marks.
        scorePage->setLoopMarks(-1, -1, loopState.wholeBars);
    }
    scorePage->update();
}

// Without a score or tracks, adjustLoop gets a null bar list. Its result decides whether the loop
// button and the other actions are refreshed; the marks are redrawn in either case.
void Transport::adjustLoopRange(int editBar, LoopSnapshot& snapshot, bool switchOff, const LoopRange& captured)
{
    const Score* score = host->playedScore();
    const std::vector<Bar>* bars = score && !score->tracks.empty() ? &score->tracks.front().bars : nullptr;
    if (adjustLoop(editBar, snapshot, switchOff, captured, bars)) {
        if (QAction* action = host->playbackActions().value(QStringLiteral("Transport_Loop")))
            action->setChecked(loopState.enabled);
        updateTransportActions();
    }
    showLoopRange();
}

}  // namespace tavlo::midi
