#pragma once

// The bar under a score tick and the bar a performance tick plays.

#include "model/score.h"
#include "score/timeline.h"

#include <cstdint>
#include <vector>

namespace tavlo {

// The last bar whose start is not after `tick`, 0 before the first bar.
int barAtScoreTick(const std::vector<Bar>& bars, long tick);

// The bar played at a performance tick: the timeline's, else (bars played in
// order) the bar holding its score tick. The timeline tells an overfull bar's
// late beats from the next bar, whose score ticks they share.
int playedBarAt(const midi::Timeline& timeline, const std::vector<Bar>& bars, std::int64_t performanceTick);

}  // namespace tavlo
