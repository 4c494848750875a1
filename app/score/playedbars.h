#pragma once

// The bars of a track in the order they are played, as the performance
// builder and the mix timeline walk them.

#include "model/score.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tavlo::midi {

// The song's record of a track in the score document, or null when the
// document has none of that shape.
const Json* songTrackRecord(const Score& score, std::size_t track);

// One beat as a track plays it (after triplet feel).
struct BeatRef {
    const Beat* beat = nullptr;
    std::int32_t tick = 0;
    std::int32_t duration = 0;
};

// One bar as one track plays it.
struct PlayedBar {
    std::int32_t tick = 0;
    std::int32_t length = 0;
    bool jump = false;  // entered by a repeat or a jump: ringing notes and ties end here
    std::vector<BeatRef> beats;
    Json restore;  // synthetic mix-table change restoring the mix state, or null
};

// Played tick -> straight note length of a swung pair, shared by all tracks of a render.
using FeelMap = std::map<std::int64_t, int>;

// Swings the pairs of eighths or sixteenths of one bar of one track.
void applyTripletFeel(const Bar& bar, PlayedBar& played, FeelMap& feel);

}  // namespace tavlo::midi
