/*
 * Works out which mix-table marks a row of bars must show and which scale keeps a page within the
 * widget's size. rowMixMarks looks up the vector from tempoChangeEnds by the same index as the
 * changes, so both need the same list, sorted by tick. Change data that is absent or of another
 * JSON type counts as not set instead of failing.
 */
#include "view/rowgeometry.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

const Json* objectMember(const Json& change, const char* key)
{
    auto it = change.find(key);
    return it != change.end() && it->is_object() ? &*it : nullptr;
}

bool allTracks(const Json* item)
{
    if (!item)
        return false;
    auto it = item->find("allTracks");
    return it != item->end() && it->is_boolean() && it->get<bool>();
}

int durationOf(const Json* item)
{
    if (!item)
        return 0;
    auto it = item->find("duration");
    return it != item->end() && it->is_number() ? static_cast<int>(it->get<double>()) : 0;
}

}  // namespace

bool mixChangeReachesAllTracks(const Json& change)
{
    return objectMember(change, "tempo") || allTracks(objectMember(change, "volume"))
           || allTracks(objectMember(change, "balance"));
}

std::vector<long> tempoChangeEnds(const std::vector<MixTableChangeRef>& changes)
{
    std::vector<long> out;
    out.reserve(changes.size());
    long running = 0;
    for (const MixTableChangeRef& c : changes) {
        const Json* tempo = c.change.is_object() ? objectMember(c.change, "tempo") : nullptr;
        const int d = durationOf(tempo);
        // A duration counts in units of 960 ticks: a change at tick 1920 with duration 2 ends at
        // 3840. The maximum keeps a short change inside a longer one from ending it early.
        if (tempo && d >= 1)
            running = std::max(running, static_cast<long>(c.tick) + 960L * d);
        out.push_back(running);
    }
    return out;
}

long rowMixMarks(const std::vector<long>& tempoEnds, const std::vector<MixTableChangeRef>& changes, int track,
                 int firstTick, int endTick)
{
    auto first = std::lower_bound(changes.begin(), changes.end(), firstTick,
                                  [](const MixTableChangeRef& c, int tick) { return c.tick < tick; });
    const std::size_t index = static_cast<std::size_t>(first - changes.begin());
    long height = 0;
    // The entry before the row's first change holds the latest end so far, so one lookup tells
    // whether an earlier tempo change still runs at the row's start.
    if (index > 0 && index - 1 < tempoEnds.size() && firstTick < tempoEnds[index - 1])
        height = 29;
    bool visible = false;
    for (auto it = first; it != changes.end() && it->tick < endTick; ++it) {
        if (!it->change.is_object())
            continue;
        if (it->track != track && !mixChangeReachesAllTracks(it->change))
            continue;
        visible = true;
        if (const Json* tempo = objectMember(it->change, "tempo"))
            height = std::max(height, durationOf(tempo) < 1 ? 16L : 29L);
    }
    return (height << 32) | (visible ? 1 : 0);
}

double fittedScale(double scale, double width, double height, double marginX, double marginY)
{
    double s = scale;
    if (width > 0)
        s = std::min(s, (widgetSizeLimit - 1 - 2 * marginX) / width);
    if (height > 0)
        s = std::min(s, (widgetSizeLimit - 1 - 2 * marginY) / height);
    // Margins wider than the limit make the fit negative; the floor keeps the scale positive.
    return std::max(s, 1e-6);
}

long long roundedPixels(double value)
{
    return static_cast<long long>(std::llround(value));
}

}  // namespace tavlo
