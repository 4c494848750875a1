#pragma once

#include "playback/timeline.h"

#include <vector>

namespace tavlo {

struct Score;

// Every mix-table change of the score that starts inside its bar,
// stable-sorted by tick.
std::vector<MixTableChangeRef> listMixTableChanges(const Score& score);

namespace midi {

// Milliseconds at each tempo point: the first entry is {0, 0, 120}; each
// bpm is scaled by `percent` and held to at least 1.
std::vector<Timeline::TempoEntry> tempoMap(const std::vector<TempoPoint>& points, int percent);

}  // namespace midi
}  // namespace tavlo
