/*
 * Drives two players, one for previews and one for the playback, and keeps the state around them:
 * loop, output ids, timeline and playhead. A new sequence either restarts the playback player or
 * is handed to it while it runs, depending on whether the output ids changed. The poll reads the
 * players' state and turns it into signals for position, end and errors. The start-up output is
 * opened on the preview player, and its result is sorted out later by the same poll.
 */
#include "playback/transport.h"

#include <algorithm>
#include <utility>

namespace tavlo::midi {

Transport::Transport(QObject* parent) : QObject(parent)
{
    // A tempo-coefficient change re-sequences at once with the state rebuilt;
    // edits re-sequence seamlessly 35 ms after the last one.
    delayedResequenceTimer.setSingleShot(true);
    delayedResequenceTimer.setInterval(0);
    connect(&delayedResequenceTimer, &QTimer::timeout, this, [this] { resequencePlayback(true); });
    seamlessTimer.setSingleShot(true);
    seamlessTimer.setInterval(35);
    connect(&seamlessTimer, &QTimer::timeout, this, [this] { resequencePlayback(false); });
    // Only the interval is set here; the poll begins with startPolling, once the host is there.
    pollTimer.setInterval(30);
    connect(&pollTimer, &QTimer::timeout, this, &Transport::pollPlayback);
}

Transport::~Transport()
{
    // The owner normally stopped both already (at its own point of teardown).
    if (previewSide.isSounding())
        previewSide.stop();
    if (playbackSide.isSounding())
        playbackSide.stop();
}

std::array<int, 4> Transport::runningOutputIds() const
{
    // A released port reads as -1, so a later resequence that wants this port again sees a
    // difference and restarts the player.
    std::array<int, 4> ids = outputStatus.ids;
    const int released = playbackSide.releasedSlot.load();
    if (released >= 0 && released < int(ids.size()))
        ids[size_t(released)] = -1;
    return ids;
}

bool Transport::seek(long tick)
{
    tick = std::max(tick, 0L);
    // playbackTick changes only when the player accepted the seek, so a refused one leaves the
    // playhead alone.
    if (!playing || !playbackSide.seekIfRunning(tick))
        return false;
    playbackTick = tick;
    return true;
}

bool Transport::switchMetronome(bool on)
{
    return playbackSide.switchMetronomeIfRunning(on);
}

void Transport::resequence(Sequence&& sequence, const std::array<int, 4>& ids, const std::array<int, 4>& delays,
                           std::vector<bool>&& audible, bool rebuildState)
{
    // These are taken before the sequence is moved into the player in either branch below.
    runTimeline = sequence.timeline;
    playbackEvents = sequence.events;
    playbackTrackPorts = sequence.trackPorts;
    if (ids != runningOutputIds()) {
        outputStatus.ids = ids;
        playbackSide.play(std::move(sequence), ids, playbackSide.position.load(), delays, metronomeEnabled,
                            std::move(audible));
    } else {
        // The position, delays and audible flags serve the restart only; a hand-over passes just
        // the sequence.
        playbackSide.handOverIfRunning(std::move(sequence), rebuildState);
    }
}

bool Transport::playOnPreview(Sequence&& sequence, int outputId)
{
    return auditions.play(std::move(sequence), outputId);
}

bool Transport::outputListStale(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                                const std::vector<bool>& audible) const
{
    // A failed output invalidates the timer in poll(), which makes the list count as stale at once
    // instead of after 5000 ms.
    return !outputStatus.devicesAge.isValid() || outputStatus.devicesAge.elapsed() > 5000
           || outputRouting.missesDevice(preferences, trackPorts, audible);
}

bool Transport::primeStartupOutput(const Preferences& preferences, const Score* score)
{
    try {
        if (previewSide.isSounding() || playbackSide.isSounding())
            return false;
        const std::array<bool, 4> used = score ? portsOfTracks(score->document.value("song", Json::object()))
                                               : std::array<bool, 4>{true, true, true, true};
        const int port = OutputRouter::startupPort(preferences, used);
        if (port == 0)
            return false;
        const int id = outputRouting.portOutput(preferences, port);
        if (id < 0) {
            // The empty failure text marks a device that is not listed; poll() fills the text when
            // a listed device fails to open.
            outputStatus.startup.failedPort = port;
            outputStatus.startup.failure.clear();
            return true;
        }
        // Set before the player starts, because poll() uses it to tell a start-up failure from an
        // ordinary preview failure. The empty sequence opens the output without playing a note.
        outputStatus.startup.openingPort = port;
        previewSide.playOn(Sequence{}, id, 0);
    } catch (const std::exception&) {
        // Nothing opened: the first playback tries again.
        outputStatus.startup.openingPort = 0;
    }
    return false;
}

Sequence Transport::buildSequence(PlaybackState state, bool startingPlayback, bool ignoreLoop)
{
    // `state` is a copy, so the transport's own loop, running flag and pass count replace whatever
    // the caller had in them.
    state.loop = loopState;
    state.running = playing && playbackSide.isSounding();
    state.passCount = playbackSide.loopPass.load();
    return buildPlaybackSequence(performanceStore, state, startingPlayback, ignoreLoop);
}

void Transport::invalidateCaches()
{
    playbackCaches.invalidate();
    performanceStore.clear();
}

bool Transport::adjustLoop(int editBar, LoopSnapshot& snapshot, bool switchOff, const LoopRange& captured,
                           const std::vector<Bar>* bars)
{
    // Handed back through `snapshot` at the end, so the call swaps the two states and the same
    // step can be undone and redone.
    const LoopSnapshot previous{loopState.revision, loopState.enabled, loopState.startTick, loopState.endTick};
    const bool wasEnabled = loopState.enabled;
    if (snapshot.revision == loopState.revision) {
        // The loop is the one this step recorded: put it back.
        loopState.enabled = snapshot.enabled;
        loopState.startTick = snapshot.startTick;
        loopState.endTick = snapshot.endTick;
    } else if (captured.barCount > 0) {
        if (switchOff || !bars || bars->empty()) {
            loopState.enabled = false;
        } else {
            const int count = int(bars->size());
            const int shift = count - captured.barCount;
            // Bars before `from` stay put. Without an edited bar, the change is taken to be at the
            // end of the shorter bar list.
            const int from = editBar >= 0 ? editBar : std::min(count, captured.barCount);
            int first = captured.firstBar;
            std::int64_t firstOffset = captured.startOffset;
            int last = captured.lastBar;
            std::int64_t lastOffset = captured.endOffset;
            bool lastToEnd = false;
            if (first >= from) {
                first += shift;
                // The bar was among those removed. Going from 8 bars to 5 at bar 4 shifts by -3: a
                // loop over bars 2 to 5 keeps its start, while its end moves to 2, below 4, and
                // becomes the end of bar 3.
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
            // Nothing of the loop is left. In the same example a loop over bars 5 to 6 gets first
            // = 4 and last = 3.
            if (first > last || first < 0 || first >= count || last < 0) {
                loopState.enabled = false;
            } else {
                const Bar& a = (*bars)[size_t(first)];
                const Bar& b = (*bars)[size_t(last)];
                // Offsets are held to the bar's length, since the edit may have left a shorter bar
                // at this place.
                loopState.startTick = a.start + std::clamp<std::int64_t>(firstOffset, 0, a.length);
                loopState.endTick = b.start + (lastToEnd ? b.length : std::clamp<std::int64_t>(lastOffset, 0, b.length));
                if (loopState.endTick <= loopState.startTick)
                    loopState.enabled = false;
            }
        }
    }
    snapshot = previous;
    return loopState.enabled != wasEnabled;
}

void Transport::poll()
{
    if (!previewSide.isSounding()) {
        const std::string error = previewSide.takeError();
        if (!error.empty() && outputStatus.startup.openingPort > 0) {
            // The output opened at start-up failed: reported by the start-up rule.
            outputStatus.devicesAge.invalidate();
            // The port moves from opening to failed in one step, and the text is set before the
            // signal, so receivers find the details complete.
            outputStatus.startup.failedPort = std::exchange(outputStatus.startup.openingPort, 0);
            outputStatus.startup.failure = QString::fromStdString(error);
            emit startupOutputFailed();
        } else if (error.empty()) {
            outputStatus.startup.openingPort = 0;
        } else {
            outputStatus.devicesAge.invalidate();
            emit previewOutputFailed(QString::fromStdString(error));
        }
    }
    if (outputStatus.startup.openingPort > 0 && previewSide.isSounding() && previewSide.started.load())
        outputStatus.startup.openingPort = 0;  // the start-up output is open
    if (!playing)
        return;
    if (playbackSide.isSounding()) {
        if (rangePlayback && loopState.enabled && playbackSide.started.load()) {
            // Clearing `enabled` makes this happen once per range. The new revision keeps
            // adjustLoop from treating an older snapshot as the current loop.
            loopState.enabled = false;
            ++loopState.revision;
            emit loopSwitchedOff();
        }
        playbackTick = playbackSide.position.load();
        emit playheadMoved(playbackTick);
        return;
    }
    // A run is marked but its player is silent, so it has ended. `playing` is not cleared here:
    // the signal comes again at each poll until a receiver clears it.
    const std::string error = playbackSide.takeError();
    if (!error.empty())
        outputStatus.devicesAge.invalidate();
    emit playbackEnded(QString::fromStdString(error));
}

void Transport::stopRun()
{
    rangePlayback = false;
    // Cancels resequences still pending, so neither timer fires for a run that is over.
    delayedResequenceTimer.stop();
    seamlessTimer.stop();
    previewSide.stop();
}

}  // namespace tavlo::midi
