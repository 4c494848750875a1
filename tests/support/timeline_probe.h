#pragma once

// Replaces a timeline's mappings between score and performance ticks, for
// tests of the code that calls them.

#include "score/timeline.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace tavlo::midi::testing {

struct TimelineProbe {
    // Null: the timeline's own mapping again.
    static void setScoreTickOf(Timeline& timeline, std::function<std::int64_t(std::int64_t)> mapping)
    {
        timeline.scoreTickOf = std::move(mapping);
    }
    static void setTimelineTickOf(Timeline& timeline, std::function<std::int64_t(std::int64_t, std::int64_t)> mapping)
    {
        timeline.timelineTickOf = std::move(mapping);
    }
};

}  // namespace tavlo::midi::testing
