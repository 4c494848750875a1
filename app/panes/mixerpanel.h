#pragma once

#include <cstdint>
#include <limits>

namespace tavlo {

// What the track mixer remembers between refreshes: the mix timeline and
// the tick window its instrument labels were made for, and whether the last
// undo step changed only mixer values (the piano roll then keeps its notes).
class MixerPanel {
public:
    // Records `tick` as the refresh tick; true when the labels made for
    // `timeline` still hold there. Otherwise opens a new window at `tick`,
    // open-ended until endWindowAt narrows it.
    bool followInstruments(const void* timeline, std::int64_t tick)
    {
        const bool valid = refreshTick_ >= 0 && timeline == instrumentTimeline_ && instrumentStart_ <= tick
                           && tick < instrumentEnd_;
        refreshTick_ = long(tick);
        if (valid)
            return true;
        instrumentTimeline_ = timeline;
        instrumentStart_ = tick;
        instrumentEnd_ = std::numeric_limits<std::int64_t>::max();
        return false;
    }
    // A program change at `tick` ends the window there (when earlier).
    void endWindowAt(std::int64_t tick)
    {
        if (tick < instrumentEnd_)
            instrumentEnd_ = tick;
    }
    // The next refresh relabels every row.
    void forgetInstruments() { refreshTick_ = -1; }
    // The tick of the last refresh; -1 after forgetInstruments.
    long refreshTick() const { return refreshTick_; }

    void markMixerOnlyChange() { mixerOnlyChange_ = true; }
    // Whether the last undo step changed only mixer values; clears the mark.
    bool takeMixerOnlyChange()
    {
        const bool was = mixerOnlyChange_;
        mixerOnlyChange_ = false;
        return was;
    }

private:
    const void* instrumentTimeline_ = nullptr;
    std::int64_t instrumentStart_ = 0;
    std::int64_t instrumentEnd_ = 0;
    long refreshTick_ = -1;
    bool mixerOnlyChange_ = false;
};

}  // namespace tavlo
