// Effect channels: a note whose pitch moves needs a channel of its own on
// its port while it sounds.

#include "playback/render.h"

#include <algorithm>

namespace tavlo::midi {

namespace {

bool hasSlideInOut(const std::vector<std::int32_t>& slides)
{
    return std::any_of(slides.begin(), slides.end(), [](int c) { return c == -1 || c == -2 || c == 3 || c == 4; });
}

}  // namespace

bool needsPitchCurve(const NoteVoice& v)
{
    return !v.continuations.empty() || v.slideTarget >= 0 || v.slideKind > 3 || hasSlideInOut(v.slides)
           || !v.bend.empty() || !v.tremoloBar.empty() || v.vibrato || v.beatVibrato || v.fadeIn;
}

// Books [start, end) and keeps the ranges of a channel sorted, disjoint and not touching, which
// overlaps relies on. With 0-480 and 960-1440 booked, adding 480-960 leaves the single range
// 0-1440. An empty range or a channel outside 0..15 changes nothing.
void occupyChannel(ChannelOccupancy& port, int channel, std::int64_t start, std::int64_t end)
{
    if (channel < 0 || channel > 15 || start >= end)
        return;
    auto& ranges = port.ranges[channel];
    // First range that could touch [start, end): the last one starting at or before start.
    auto it = ranges.upper_bound(start);
    // As the ranges are disjoint, only the nearest earlier one can reach the new start.
    if (it != ranges.begin() && std::prev(it)->second >= start)
        --it;
    while (it != ranges.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace(start, end);
}

namespace {

bool overlaps(const std::map<std::int64_t, std::int64_t>& ranges, std::int64_t start, std::int64_t end)
{
    auto it = ranges.lower_bound(end);  // first range starting at or after end: no overlap
    if (it == ranges.begin())
        return false;
    --it;  // the last range starting before end
    // Of the ranges that start before `end`, the last one also ends latest, so one test is enough.
    // A range ending exactly at `start` does not overlap.
    return it->second > start;
}

}  // namespace

// Tries the track's channel first and its effect channel second, and books the one it returns, so
// the caller must not book it again. The record's number overrides the typed track. Channel 9, the
// drum channel, is never given out; -1 means neither was free or the time range was empty.
int chooseEffectChannel(ChannelOccupancy& port, int trackChannel, const Json* channelRecord, const Track& track,
                        std::int64_t start, std::int64_t end)
{
    int effect = track.effectChannel;
    if (channelRecord && channelRecord->is_object()) {
        auto it = channelRecord->find("effectChannel");
        if (it != channelRecord->end() && it->is_number())
            effect = int(it->get<double>());
    }
    for (int candidate : {trackChannel, effect}) {
        if (start >= end || candidate == 9 || candidate > 15 || candidate < 0)
            continue;
        if (overlaps(port.ranges[candidate], start, end))
            continue;
        occupyChannel(port, candidate, start, end);
        return candidate;
    }
    return -1;
}

void setupEffectChannel(Sequence& out, int channel, int instrument, int bank, int volume, int balance)
{
    const int cc = 0xB0 | channel;
    auto add = [&](int status, int d1, int d2, bool mixer) {
        out.ownEvents.push_back(Event{0, packMessage(status, d1, d2), 0, -1, mixer});
    };
    add(cc, 0, bank & 127, false);
    // A negative instrument becomes 0; the mask alone would turn -1 into 127.
    add(0xC0 | channel, std::max(0, instrument) & 127, 0, false);
    add(cc, 7, volume & 127, true);
    add(cc, 10, balance & 127, true);
    // These six messages work only in this sequence: 101 and 100 select the pitch bend range, 6
    // and 38 set it to 12 semitones and 0 cents, and 127 on both deselects it so that later data
    // entry cannot alter it.
    add(cc, 101, 0, false);
    add(cc, 100, 0, false);
    add(cc, 6, 12, false);
    add(cc, 38, 0, false);
    add(cc, 101, 127, false);
    add(cc, 100, 127, false);
}

}  // namespace tavlo::midi
