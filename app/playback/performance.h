#pragma once

// The main window's performance cache and the playback sequence built on
// it: free functions over a plain state record, so no window is needed.

#include "playback/playbackstate.h"
#include "playback/sequence.h"

#include <array>
#include <cstdint>

namespace tavlo {

struct Score;

// The loop set by the loop command (score ticks, end exclusive).
using LoopState = midi::LoopState;

// A selection range kept for re-sequencing (score ticks, end exclusive).
struct StoredSelection {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool stored = false;
};

namespace midi {

// One rendered performance and whether it is current.
struct PerformanceCache {
    Sequence sequence;
    bool valid = false;

    void clear()
    {
        valid = false;
        sequence = Sequence{};
    }
};

// Lists above this many events are handed out but not kept.
inline constexpr std::size_t performanceCacheLimit = 1048576;

// The rendered performance with the metronome clicks, from the cache when
// it holds one for these click settings. Throws what rendering throws;
// the cache is then left invalid.
Sequence cachedPerformance(PerformanceCache& cache, const Score& score, int metronomePort, const int clickKeys[2],
                           const int clickVelocities[2]);

// What the sequence builder reads of the main window.
struct PlaybackState {
    const Score* score = nullptr;
    int metronomePort = 1;
    std::array<int, 2> clickKeys{37, 37};
    std::array<int, 2> clickVelocities{127, 90};
    bool coefficientOn = false;
    int coefficientPercent = 50;
    LoopState loop;
    StoredSelection selection;
    bool running = false;
    int passCount = 0;  // loop passes of the running player
};

// The sequence handed to the player: the cached performance with the tempo
// coefficient, a stored selection or the loop, and the speed trainer.
Sequence buildPlaybackSequence(PerformanceCache& cache, const PlaybackState& state, bool startingPlayback,
                               bool ignoreLoop);

}  // namespace midi
}  // namespace tavlo
