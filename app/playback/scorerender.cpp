// Score rendering: played bars of every track (straight or unrolled),
// triplet feel, restore changes, and the completed timeline.

#include "playback/render.h"

#include "score/mixtimeline.h"
#include "score/repeats.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>

namespace tavlo::midi {

namespace {

std::int32_t narrow(std::int64_t tick)
{
    // Saturates instead of wrapping, so a tick out of range keeps its sign and stays at the nearer
    // limit.
    return std::int32_t(std::clamp<std::int64_t>(tick, INT32_MIN, INT32_MAX));
}

// Keeps each beat's distance from the start of its bar: a beat at 4800 in a bar at 3840, played at
// 11520, lands on 12480. The BeatRefs point into the score, which must outlive the played bar.
PlayedBar playedBar(const Bar& bar, std::int64_t tick, std::int64_t length)
{
    PlayedBar p;
    p.tick = narrow(tick);
    p.length = narrow(length);
    p.beats.reserve(bar.beats.size());
    for (const Beat& beat : bar.beats)
        p.beats.push_back(BeatRef{&beat, narrow(tick - bar.start + beat.start), beat.ticks});
    return p;
}

bool needsUnrolling(const std::vector<Bar>& bars)
{
    return std::any_of(bars.begin(), bars.end(), [](const Bar& b) {
        // A repeatClose of 0 counts as set; only a negative one means none.
        return b.isRepeatOpen || b.repeatClose >= 0 || b.repeatAlternative != 0 || !b.fromDirection.empty();
    });
}

}  // namespace

// Lays out the played bars of each track and hands them to renderPlayedBars. Without segments the
// bars stand at their written ticks. With segments, each names the bar to play and its start,
// counted from 0 at the first bar. The tracks share one feel map, whose ticks become performance
// ticks at the end.
void renderTracks(Sequence& out, const Score& score, bool soloMute, const std::vector<TimelineSegment>* segments,
                  bool restoreAtStart)
{
    std::optional<MixTimeline> mix;
    // Only the segment branch restores the mix, so the curves are built just for it.
    if (segments)
        mix.emplace(score);
    FeelMap feel;
    std::vector<std::vector<PlayedBar>> trackBars(score.tracks.size());
    const std::int64_t firstStart = score.tracks.empty() || score.tracks.front().bars.empty()
                                        ? 0
                                        : score.tracks.front().bars.front().start;
    for (std::size_t t = 0; t < score.tracks.size(); ++t) {
        const Track& track = score.tracks[t];
        auto& played = trackBars[t];
        if (!segments) {
            played.reserve(track.bars.size());
            for (const Bar& bar : track.bars) {
                played.push_back(playedBar(bar, bar.start, bar.length));
                applyTripletFeel(bar, played.back(), feel);
            }
            continue;
        }
        played.reserve(segments->size());
        int previous = -1;
        for (std::size_t k = 0; k < segments->size(); ++k) {
            const TimelineSegment& s = (*segments)[k];
            // at() throws when a track has fewer bars than the segments ask for.
            const Bar& bar = track.bars.at(std::size_t(s.bar));
            played.push_back(playedBar(bar, firstStart + s.performanceStart, s.length));
            PlayedBar& p = played.back();
            if (k > 0) {
                const Bar& before = track.bars.at(std::size_t(previous));
                // Going back or playing the same bar again is a jump; skipping forward is one only
                // when the bar just left carries a direction. In the order 0, 1, 0, 2 the second 0
                // is a jump, but the 2 is one only if bar 0 has a direction.
                p.jump = s.bar <= previous || (s.bar != previous + 1 && !before.fromDirection.empty());
            }
            if ((k == 0 && restoreAtStart) || p.jump)
                p.restore = makeRestoreChange(*mix, int(t), s.scoreStart);
            applyTripletFeel(bar, p, feel);
            previous = s.bar;
        }
    }
    renderPlayedBars(out, score, trackBars, soloMute);
    const std::int64_t leadIn = out.timeline.segments.empty() ? 0 : out.timeline.segments.front().performanceStart;
    out.timeline.feelSpans.clear();
    out.timeline.feelSpans.reserve(feel.size());
    // With a lead-in of 960 and a score start of 0, a feel tick of 3840 becomes 4800.
    for (const auto& [tick, length] : feel)
        out.timeline.feelSpans.push_back(FeelSpan{leadIn + (tick - out.timeline.scoreStart), length});
}

// Renders straight when the first track has no repeat marks or directions and no bar is played
// longer than written. Otherwise it builds one segment for each played bar, in expanded or written
// order, and renders from those.
Sequence renderScore(const Score& score, bool soloMute)
{
    Sequence out;
    if (score.tracks.empty() || score.tracks.front().bars.empty()) {
        renderTracks(out, score, soloMute, nullptr);
        return out;
    }
    const std::vector<Bar>& bars = score.tracks.front().bars;
    const std::vector<std::int64_t> lengths = playedBarLengths(score);
    bool overfull = false;
    for (std::size_t i = 0; i < bars.size(); ++i)
        overfull = overfull || lengths[i] > bars[i].length;
    const bool unroll = needsUnrolling(bars);
    if (!unroll && !overfull) {
        renderTracks(out, score, soloMute, nullptr);
        return out;
    }
    std::vector<int> order;
    if (unroll) {
        order = expandRepeats(bars);
    } else {
        order.resize(bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i)
            order[i] = int(i);
    }
    std::vector<TimelineSegment> segments;
    segments.reserve(order.size());
    const std::int64_t firstStart = bars.front().start;
    std::int64_t sum = 0;
    for (int index : order) {
        const Bar& bar = bars[std::size_t(index)];
        const std::int64_t length = lengths[std::size_t(index)];
        // Throws here because narrow() would otherwise clamp the late ticks and pile them up at
        // the limit.
        if (firstStart + sum + length > INT32_MAX)
            throw std::runtime_error("Repeated score exceeds the supported timeline.");
        // Starts add up the played lengths: 3840, 4800 and 3840 give starts of 0, 3840 and 8640.
        segments.push_back(TimelineSegment{sum, bar.start, length, index});
        sum += length;
    }
    // Bars played in written order need no restored mix at the start.
    renderTracks(out, score, soloMute, &segments, unroll);
    const std::int64_t leadIn = out.timeline.segments.empty() ? 0 : out.timeline.segments.front().performanceStart;
    // The shift has to follow renderTracks, which needs starts counted from 0. The tick order is
    // built afterwards, from the final segments.
    for (TimelineSegment& s : segments)
        s.performanceStart += leadIn;
    out.timeline.segments = std::move(segments);
    buildTickOrder(out.timeline);
    out.timeline.scoreStart = firstStart;
    return out;
}

}  // namespace tavlo::midi
