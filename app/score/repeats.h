#pragma once

#include <cstdint>
#include <vector>

namespace tavlo {

struct Bar;
struct Score;

namespace midi {
struct Timeline;
}

// The played order of bar indices with repeats, alternate endings and
// jumps (Da Capo, Da Segno, codas, Fine) unrolled. Throws
// std::runtime_error when the performance would grow beyond its caps.
std::vector<int> expandRepeats(const std::vector<Bar>& bars);

// How long each bar of the first track plays: its time signature's length,
// or as long as the longest voice of any track runs in it when that is
// longer (an overfull bar plays every beat and moves the bars after it).
std::vector<std::int64_t> playedBarLengths(const Score& score);
// The same for bar `index` alone (0 for a bar the first track lacks).
std::int64_t playedBarLength(const Score& score, std::size_t index);

// Rebuilds the timeline's index of its segments ordered by score start.
void buildTickOrder(midi::Timeline& timeline);

}  // namespace tavlo
