#include "playback/transport.h"

#include <algorithm>
#include <utility>

namespace tavlo::midi {

Transport::Transport(QObject* parent) : QObject(parent) {}

Transport::~Transport()
{
    // The owner normally stopped both already (at its own point of teardown).
    if (previewPlayer.isSounding())
        previewPlayer.stop();
    if (playbackPlayer.isSounding())
        playbackPlayer.stop();
}

std::array<int, 4> Transport::runningOutputIds() const
{
    std::array<int, 4> ids = outputs.ids;
    const int released = playbackPlayer.releasedSlot.load();
    if (released >= 0 && released < int(ids.size()))
        ids[size_t(released)] = -1;
    return ids;
}

bool Transport::seek(long tick)
{
    tick = std::max(tick, 0L);
    if (!playing || !playbackPlayer.seekIfRunning(tick))
        return false;
    playbackTick = tick;
    return true;
}

bool Transport::switchMetronome(bool on)
{
    return playbackPlayer.switchMetronomeIfRunning(on);
}

void Transport::resequence(Sequence&& sequence, const std::array<int, 4>& ids, const std::array<int, 4>& delays,
                           std::vector<bool>&& audible, bool rebuildState)
{
    playbackTimeline = sequence.timeline;
    playbackEvents = sequence.events;
    playbackTrackPorts = sequence.trackPorts;
    if (ids != runningOutputIds()) {
        outputs.ids = ids;
        playbackPlayer.play(std::move(sequence), ids, playbackPlayer.position.load(), delays, metronomeEnabled,
                            std::move(audible));
    } else {
        playbackPlayer.handOverIfRunning(std::move(sequence), rebuildState);
    }
}

bool Transport::playOnPreview(Sequence&& sequence, int outputId)
{
    return auditions.play(std::move(sequence), outputId);
}

bool Transport::outputListStale(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                                const std::vector<bool>& audible) const
{
    return !outputs.devicesAge.isValid() || outputs.devicesAge.elapsed() > 5000
           || router.missesDevice(preferences, trackPorts, audible);
}

bool Transport::primeStartupOutput(const Preferences& preferences, const Score* score)
{
    try {
        if (previewPlayer.isSounding() || playbackPlayer.isSounding())
            return false;
        const std::array<bool, 4> used = score ? portsOfTracks(score->document.value("song", Json::object()))
                                               : std::array<bool, 4>{true, true, true, true};
        const int port = OutputRouter::startupPort(preferences, used);
        if (port == 0)
            return false;
        const int id = router.portOutput(preferences, port);
        if (id < 0) {
            outputs.startup.failedPort = port;
            outputs.startup.failure.clear();
            return true;
        }
        outputs.startup.openingPort = port;
        previewPlayer.playOn(Sequence{}, id, 0);
    } catch (const std::exception&) {
        // Nothing opened: the first playback tries again.
        outputs.startup.openingPort = 0;
    }
    return false;
}

Sequence Transport::buildSequence(PlaybackState state, bool startingPlayback, bool ignoreLoop)
{
    state.loop = loop;
    state.running = playing && playbackPlayer.isSounding();
    state.passCount = playbackPlayer.loopPass.load();
    return buildPlaybackSequence(performanceCache, state, startingPlayback, ignoreLoop);
}

void Transport::invalidateCaches()
{
    playbackCaches.invalidate();
    performanceCache.clear();
}

bool Transport::adjustLoop(int editBar, LoopSnapshot& snapshot, bool switchOff, const LoopRange& captured,
                           const std::vector<Bar>* bars)
{
    const LoopSnapshot previous{loop.revision, loop.enabled, loop.startTick, loop.endTick};
    const bool wasEnabled = loop.enabled;
    if (snapshot.revision == loop.revision) {
        // The loop is the one this step recorded: put it back.
        loop.enabled = snapshot.enabled;
        loop.startTick = snapshot.startTick;
        loop.endTick = snapshot.endTick;
    } else if (captured.barCount > 0) {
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
                const Bar& a = (*bars)[size_t(first)];
                const Bar& b = (*bars)[size_t(last)];
                loop.startTick = a.start + std::clamp<std::int64_t>(firstOffset, 0, a.length);
                loop.endTick = b.start + (lastToEnd ? b.length : std::clamp<std::int64_t>(lastOffset, 0, b.length));
                if (loop.endTick <= loop.startTick)
                    loop.enabled = false;
            }
        }
    }
    snapshot = previous;
    return loop.enabled != wasEnabled;
}

void Transport::poll()
{
    if (!previewPlayer.isSounding()) {
        const std::string error = previewPlayer.takeError();
        if (!error.empty() && outputs.startup.openingPort > 0) {
            // The output opened at start-up failed: reported by the start-up rule.
            outputs.devicesAge.invalidate();
            outputs.startup.failedPort = std::exchange(outputs.startup.openingPort, 0);
            outputs.startup.failure = QString::fromStdString(error);
            emit startupOutputFailed();
        } else if (error.empty()) {
            outputs.startup.openingPort = 0;
        } else {
            outputs.devicesAge.invalidate();
            emit previewOutputFailed(QString::fromStdString(error));
        }
    }
    if (outputs.startup.openingPort > 0 && previewPlayer.isSounding() && previewPlayer.started.load())
        outputs.startup.openingPort = 0;  // the start-up output is open
    if (!playing)
        return;
    if (playbackPlayer.isSounding()) {
        if (rangePlayback && loop.enabled && playbackPlayer.started.load()) {
            loop.enabled = false;
            ++loop.revision;
            emit loopSwitchedOff();
        }
        playbackTick = playbackPlayer.position.load();
        emit playheadMoved(playbackTick);
        return;
    }
    const std::string error = playbackPlayer.takeError();
    if (!error.empty())
        outputs.devicesAge.invalidate();
    emit playbackEnded(QString::fromStdString(error));
}

void Transport::stopRun()
{
    rangePlayback = false;
    resequenceTimer.stop();
    seamlessResequenceTimer.stop();
    previewPlayer.stop();
}

}  // namespace tavlo::midi
