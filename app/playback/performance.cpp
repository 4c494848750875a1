/*
 * Builds the sequence for playback in two stages, so that changing a loop or the tempo coefficient
 * need not render the score again. cachedPerformance renders the score, notes each track's port
 * and merges the metronome clicks, and keeps the result for the same click settings.
 * buildPlaybackSequence takes that result and applies the coefficient, then either a stored
 * selection or the loop. The cache does not compare the score, so it must be cleared whenever the
 * score changes.
 */
#include "playback/performance.h"

#include "model/score.h"
#include "playback/render.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavlo::midi {

Sequence cachedPerformance(PerformanceCache& cache, const Score& score, int metronomePort, const int clickKeys[2],
                           const int clickVelocities[2])
{
    const Sequence& c = cache.sequence;
    if (cache.valid && c.events && c.metronomePort == metronomePort && c.clickKeys[0] == clickKeys[0]
        && c.clickKeys[1] == clickKeys[1] && c.clickVelocities[0] == clickVelocities[0]
        && c.clickVelocities[1] == clickVelocities[1])
        return cache.sequence;
    // Cleared before rendering, so an exception cannot leave an outdated entry marked valid.
    cache.clear();
    Sequence sequence = renderScore(score, false);
    sequence.clickKeys = {clickKeys[0], clickKeys[1]};
    sequence.clickVelocities = {clickVelocities[0], clickVelocities[1]};
    sequence.trackPorts.assign(score.tracks.size(), 0);
    // The message holds the status in its low byte, velocity in bits 16 to 23 and the zero-based
    // port in the top byte: 0x02643C90 is a note-on with velocity 100 on port 3. Velocity 0 means
    // note-off in MIDI and is skipped. The last note-on of a track sets its port; a track without
    // one stays at 0.
    for (const Event& e : sequence.eventList()) {
        const int status = int(e.message & 0xff);
        const int velocity = int((e.message >> 16) & 0xff);
        if (e.track >= 0 && std::size_t(e.track) < sequence.trackPorts.size() && (status & 0xf0) == 0x90
            && velocity != 0)
            sequence.trackPorts[std::size_t(e.track)] = int((e.message >> 24) & 0xff) + 1;
    }
    // Merged after the port scan, so clicks cannot give a track a port.
    sequence.mergeClicks(score, metronomePort);
    sequence.share();
    // A longer list leaves the cache cleared, and the next call renders again.
    if (sequence.events->size() <= performanceCacheLimit) {
        cache.sequence = sequence;
        cache.valid = true;
    }
    return sequence;
}

Sequence buildPlaybackSequence(PerformanceCache& cache, const PlaybackState& state, bool startingPlayback,
                               bool ignoreLoop)
{
    if (!state.score)
        throw std::runtime_error("No score to play");
    const int keys[2] = {state.clickKeys[0], state.clickKeys[1]};
    const int velocities[2] = {state.clickVelocities[0], state.clickVelocities[1]};
    Sequence s = cachedPerformance(cache, *state.score, state.metronomePort, keys, velocities);
    // 120 at 75 percent becomes 90. The lower bound of 1 keeps a small product from rounding to a
    // tempo of zero.
    if (state.coefficientOn)
        for (TempoPoint& p : s.tempo)
            p.bpm = std::int32_t(std::max<long long>(1, std::llround(double(state.coefficientPercent) * p.bpm / 100.0)));
    // A stored selection counts only when re-sequencing, and there it wins over the loop, even
    // with ignoreLoop set.
    if (!startingPlayback && state.selection.stored) {
        s.speedTrainer = false;
        s.trainerStart = 50;
        s.trainerEnd = 100;
        s.trainerStep = 10;
        s.trainerPasses = 0;
        const std::int64_t a = s.timeline.timelineTick(state.selection.start, 0);
        // The end is exclusive, so the last included tick is mapped and 1 is added afterwards. The
        // clamps keep 0 <= loopStart <= loopEnd <= endTick, and an empty range turns looping off.
        const std::int64_t b = s.timeline.timelineTick(state.selection.end - 1, a);
        s.loopStart = std::min(s.endTick, std::max<std::int64_t>(0, a));
        s.loopEnd = std::min(s.endTick, std::max(s.loopStart, b + 1));
        s.loop = s.loopStart < s.loopEnd;
        s.applySpeed();
    } else if (!ignoreLoop && state.loop.enabled) {
        s.speedTrainer = state.loop.speedTrainer;
        s.trainerStart = state.loop.startPercent;
        s.trainerEnd = state.loop.endPercent;
        s.trainerStep = state.loop.stepPercent;
        // Passes already played carry over only when a running player is re-sequenced; a fresh
        // start counts from 0.
        s.trainerPasses = !startingPlayback && state.running ? state.passCount : 0;
        std::int64_t start = 0, end = s.endTick;
        if (!state.loop.wholeScore) {
            // The unclamped value goes into the mapping of the end; only the loop start itself is
            // raised to 0.
            const std::int64_t raw = s.timeline.timelineTick(state.loop.startTick, 0);
            start = std::max<std::int64_t>(0, raw);
            end = s.timeline.timelineTick(state.loop.endTick - 1, raw) + 1;
        }
        s.loopStart = std::min(start, s.endTick);
        s.loopEnd = std::min(s.endTick, std::max(end, s.loopStart));
        s.loop = s.loopStart < s.loopEnd;
        s.applySpeed();
    }
    return s;
}

}  // namespace tavlo::midi
