/*
 * Finds bars by binary search over their start ticks, which must ascend, and trusts the timeline's
 * bar only when it is a valid index.
 */
#include "playback/playedbar.h"

#include <algorithm>

namespace tavlo {

int barAtScoreTick(const std::vector<Bar>& bars, long tick)
{
    // With bars at 0, 960 and 1920, tick 960 gives bar 1.
    const auto after = std::upper_bound(bars.begin(), bars.end(), tick,
                                        [](long value, const Bar& bar) { return value < long(bar.start); });
    return after == bars.begin() ? 0 : int(after - bars.begin()) - 1;
}

int playedBarAt(const midi::Timeline& timeline, const std::vector<Bar>& bars, std::int64_t performanceTick)
{
    const int bar = timeline.barAt(performanceTick);
    if (bar >= 0 && bar < int(bars.size()))
        return bar;
    return barAtScoreTick(bars, long(timeline.scoreTick(performanceTick)));
}

}  // namespace tavlo
