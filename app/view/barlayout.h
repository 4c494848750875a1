#pragma once

#include <map>
#include <utility>
#include <vector>

namespace tavlo {

// One placed bar of a system. Offsets are in layout units from the bar's
// left edge unless said otherwise.
struct BarLayout {
    int bar = 0;                // bar index, 0-based
    double x = 0.0;             // left edge, from the start of the system
    double width = 0.0;
    double contentStart = 0.0;  // where the rhythmic content begins
    std::map<int, double> beatX;  // beat start tick -> x offset (one entry per column)
    double contentEnd = 0.0;    // where the rhythmic content ends
    int endTick = 0;            // bar start + length
    std::vector<std::pair<int, int>> dottedTupletBeats;  // (start tick, ticks)

    friend bool operator==(const BarLayout&, const BarLayout&) = default;
};

}  // namespace tavlo
