#pragma once

#include "score/timeline.h"

#include <vector>

namespace tavlo {

// Running end tick of the gradual tempo changes up to each change.
std::vector<long> tempoChangeEnds(const std::vector<MixTableChangeRef>& changes);

// Tempo lane height (upper 32 bits: 0, 16 or 29) and bit 0 = a mix-table
// icon shows, for a row of `track` covering [firstTick, endTick).
long rowMixMarks(const std::vector<long>& tempoEnds, const std::vector<MixTableChangeRef>& changes, int track,
                 int firstTick, int endTick);

// Whether a change of another track shows on this track's rows.
bool mixChangeReachesAllTracks(const Json& change);

// The fixed size the widget may take (Qt's limit on both sides).
inline constexpr int widgetSizeLimit = 16777215;

// The largest scale, at most `scale`, at which a page area of
// width x height units plus the view margins fits the widget limit.
double fittedScale(double scale, double width, double height, double marginX, double marginY);

// Rounds half away from zero.
long long roundedPixels(double value);

}  // namespace tavlo
