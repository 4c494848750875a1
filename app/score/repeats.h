#pragma once

#include <vector>

namespace tavlo {

struct Bar;

namespace midi {
struct Timeline;
}

// The played order of bar indices with repeats, alternate endings and
// jumps (Da Capo, Da Segno, codas, Fine) unrolled. Throws
// std::runtime_error when the performance would grow beyond its caps.
std::vector<int> expandRepeats(const std::vector<Bar>& bars);

// Rebuilds the timeline's index of its segments ordered by score start.
void buildTickOrder(midi::Timeline& timeline);

}  // namespace tavlo
