/*
 * Evaluates a curve by walking its sorted changes, each starting from the value reached before it.
 */
#include "playback/timeline.h"

#include <algorithm>

namespace tavlo {

double AutomationCurve::valueAt(long tick) const
{
    double value = initial;
    for (const Change& c : changes) {
        if (c.tick > tick)
            break;
        const long span = static_cast<long>(c.duration) * 960;
        if (span > 0 && tick < c.tick + span) {
            // Going from 100 to 50 over 2 quarters, 480 ticks in gives f = 0.25 and 87.5.
            const double f = static_cast<double>(tick - c.tick) / static_cast<double>(span);
            return value + (c.value - value) * std::clamp(f, 0.0, 1.0);
        }
        value = c.value;
    }
    return value;
}

}  // namespace tavlo
