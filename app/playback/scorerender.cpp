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
    return std::int32_t(std::clamp<std::int64_t>(tick, INT32_MIN, INT32_MAX));
}

PlayedBar playedBar(const Bar& bar, std::int64_t tick)
{
    PlayedBar p;
    p.tick = narrow(tick);
    p.length = bar.length;
    p.beats.reserve(bar.beats.size());
    for (const Beat& beat : bar.beats)
        p.beats.push_back(BeatRef{&beat, narrow(tick - bar.start + beat.start), beat.ticks});
    return p;
}

bool needsUnrolling(const std::vector<Bar>& bars)
{
    return std::any_of(bars.begin(), bars.end(), [](const Bar& b) {
        return b.isRepeatOpen || b.repeatClose >= 0 || b.repeatAlternative != 0 || !b.fromDirection.empty();
    });
}

}  // namespace

void renderTracks(Sequence& out, const Score& score, bool soloMute, const std::vector<TimelineSegment>* segments)
{
    std::optional<MixTimeline> mix;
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
                played.push_back(playedBar(bar, bar.start));
                applyTripletFeel(bar, played.back(), feel);
            }
            continue;
        }
        played.reserve(segments->size());
        int previous = -1;
        for (std::size_t k = 0; k < segments->size(); ++k) {
            const TimelineSegment& s = (*segments)[k];
            const Bar& bar = track.bars.at(std::size_t(s.bar));
            played.push_back(playedBar(bar, firstStart + s.performanceStart));
            PlayedBar& p = played.back();
            if (k > 0) {
                const Bar& before = track.bars.at(std::size_t(previous));
                p.jump = s.bar <= previous || (s.bar != previous + 1 && !before.fromDirection.empty());
            }
            if (k == 0 || p.jump)
                p.restore = makeRestoreChange(*mix, int(t), s.scoreStart);
            applyTripletFeel(bar, p, feel);
            previous = s.bar;
        }
    }
    renderPlayedBars(out, score, trackBars, soloMute);
    const std::int64_t leadIn = out.timeline.segments.empty() ? 0 : out.timeline.segments.front().performanceStart;
    out.timeline.feelSpans.clear();
    out.timeline.feelSpans.reserve(feel.size());
    for (const auto& [tick, length] : feel)
        out.timeline.feelSpans.push_back(FeelSpan{leadIn + (tick - out.timeline.scoreStart), length});
}

Sequence renderScore(const Score& score, bool soloMute)
{
    Sequence out;
    if (score.tracks.empty() || !needsUnrolling(score.tracks.front().bars)) {
        renderTracks(out, score, soloMute, nullptr);
        return out;
    }
    const std::vector<Bar>& bars = score.tracks.front().bars;
    const std::vector<int> order = expandRepeats(bars);
    std::vector<TimelineSegment> segments;
    segments.reserve(order.size());
    const std::int64_t firstStart = bars.front().start;
    std::int64_t sum = 0;
    for (int index : order) {
        const Bar& bar = bars[std::size_t(index)];
        if (firstStart + sum + bar.length > INT32_MAX)
            throw std::runtime_error("Repeated score exceeds the supported timeline.");
        segments.push_back(TimelineSegment{sum, bar.start, bar.length, index});
        sum += bar.length;
    }
    renderTracks(out, score, soloMute, &segments);
    const std::int64_t leadIn = out.timeline.segments.empty() ? 0 : out.timeline.segments.front().performanceStart;
    for (TimelineSegment& s : segments)
        s.performanceStart += leadIn;
    out.timeline.segments = std::move(segments);
    buildTickOrder(out.timeline);
    out.timeline.scoreStart = firstStart;
    return out;
}

}  // namespace tavlo::midi
