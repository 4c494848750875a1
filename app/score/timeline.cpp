/*
 * Converts ticks between performance and score, and evaluates automation values over time. Towards
 * the score, the triplet feel is undone first and the straight tick is then looked up among the
 * played segments; towards the performance, a pass is picked first and the feel is applied last.
 * The binary searches need feelSpans sorted by tick and segments sorted by performanceStart.
 * Automation curves turn their changes into ramps, each starting by default from the value the
 * previous one had reached, and the tempo is rendered from those ramps as whole-bpm points.
 */
#include "score/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavlo {

namespace midi {

// A swung pair covers 2 * L ticks: the first note is played for 4 * L / 3 of them and the second
// for the rest. With L = 480, score offset 480 maps to performance offset 640, and performance
// offset 800 maps back to 480 + 160 * 480 / 320 = 720. Ticks outside a pair come back unchanged.
// The divisions truncate, so a round trip can lose a tick.
std::int64_t Timeline::applyFeel(std::int64_t tick, bool toScore) const
{
    auto it = std::upper_bound(feelSpans.begin(), feelSpans.end(), tick,
                               [](std::int64_t t, const FeelSpan& s) { return t < s.tick; });
    if (it == feelSpans.begin())
        return tick;
    const FeelSpan& span = *std::prev(it);
    const std::int64_t L = span.length;
    const std::int64_t e = tick - span.tick;
    if (L <= 0 || e < 0 || e >= 2 * L)
        return tick;
    const std::int64_t g = 4 * L / 3;
    const std::int64_t h = 2 * L - g;
    std::int64_t mapped;
    if (toScore)
        mapped = e < g ? e * L / g : L + (e - g) * L / h;
    else
        mapped = e < L ? e * g / L : g + (e - L) * h / L;
    return span.tick + mapped;
}

std::int64_t Timeline::scoreTick(std::int64_t performanceTick) const
{
    if (scoreTickOf)
        return scoreTickOf(performanceTick);
    const std::int64_t value = applyFeel(performanceTick, true);
    if (segments.empty())
        return value + scoreStart;
    auto it = std::upper_bound(segments.begin(), segments.end(), value,
                               [](std::int64_t t, const TimelineSegment& s) { return t < s.performanceStart; });
    const TimelineSegment& s = it == segments.begin() ? segments.front() : *std::prev(it);
    // The offset is held to 0..length, so a tick before the first segment gives that segment's
    // start, and a tick in a gap gives the end of the bar before it.
    return s.scoreStart + std::min(s.length, std::max<std::int64_t>(0, value - s.performanceStart));
}

// Repeats the feel removal and segment search of scoreTick(), so both settle on the same pass for
// a given tick.
std::int32_t Timeline::barAt(std::int64_t performanceTick) const
{
    if (scoreTickOf || segments.empty())
        return -1;
    const std::int64_t value = applyFeel(performanceTick, true);
    auto it = std::upper_bound(segments.begin(), segments.end(), value,
                               [](std::int64_t t, const TimelineSegment& s) { return t < s.performanceStart; });
    return (it == segments.begin() ? segments.front() : *std::prev(it)).bar;
}

std::int64_t Timeline::timelineTick(std::int64_t tick, std::int64_t reference, std::int32_t bar) const
{
    if (timelineTickOf || bar < 0 || segments.empty())
        return timelineTick(tick, reference);
    const std::int64_t c = scoreTick(reference);
    std::int64_t best = -1;
    std::int64_t bestDistance = -1;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const TimelineSegment& s = segments[i];
        if (s.bar != bar || tick < s.scoreStart || tick >= s.scoreStart + s.length)
            continue;
        // The opening tick of the first segment maps to performance tick 0, whatever that
        // segment's performanceStart is.
        const std::int64_t e = i == 0 && tick == s.scoreStart ? 0 : s.performanceStart + tick - s.scoreStart;
        // The best pass keeps the offset from the reference equal in both kinds of ticks. Take a
        // 3840-tick bar at score tick 0, played at 0 and again at 3840: reference 4000 lies on
        // score tick 160, so score tick 480 is 320 ahead. Candidate 480 misses that by 3840 and
        // candidate 4320 by 0, which picks the second pass.
        const std::int64_t d = std::llabs((e - reference) - (tick - c));
        if (bestDistance < 0 || d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best < 0 ? timelineTick(tick, reference) : applyFeel(best, false);
}

std::int64_t Timeline::timelineTick(std::int64_t tick, std::int64_t reference) const
{
    if (timelineTickOf)
        return timelineTickOf(tick, reference);
    if (segments.empty())
        return applyFeel(std::max<std::int64_t>(0, tick - scoreStart), false);
    const std::int64_t c = scoreTick(reference);
    std::int64_t best = 0;
    std::int64_t bestDistance = -1;
    std::size_t bestIndex = 0;
    auto consider = [&](std::size_t i) {
        const TimelineSegment& s = segments[i];
        if (tick < s.scoreStart || tick >= s.scoreStart + s.length)
            return;
        const std::int64_t e = i == 0 && tick == s.scoreStart ? 0 : s.performanceStart + tick - s.scoreStart;
        const std::int64_t d = std::llabs((e - reference) - (tick - c));
        // On a tie the lower index wins, which is the pass played earlier, so the result does not
        // depend on the order in which candidates are visited.
        if (bestDistance < 0 || d < bestDistance || (d == bestDistance && i < bestIndex)) {
            best = e;
            bestDistance = d;
            bestIndex = i;
        }
    };
    // The index is used only when its size matches the segments; otherwise a full scan tries each
    // segment.
    if (passOrder && passOrder->size() == segments.size()) {
        // Played bars never overlap in score ticks: the candidates are the
        // passes of the bar with the last score start at or before the tick.
        const auto& order = *passOrder;
        auto last = std::upper_bound(order.begin(), order.end(), tick,
                                     [&](std::int64_t t, std::uint64_t i) { return t < segments[i].scoreStart; });
        if (last != order.begin()) {
            const std::int64_t start = segments[*std::prev(last)].scoreStart;
            auto first = std::lower_bound(order.begin(), last, start,
                                          [&](std::uint64_t i, std::int64_t t) { return segments[i].scoreStart < t; });
            for (auto it = first; it != last; ++it)
                consider(std::size_t(*it));
        }
    } else {
        for (std::size_t i = 0; i < segments.size(); ++i)
            consider(i);
    }
    if (bestDistance < 0)
        return 0;
    return applyFeel(best, false);
}

}  // namespace midi

double AutomationCurve::valueAt(std::int64_t t) const
{
    if (changes.empty())
        return initial;
    // Equal counts are taken to mean that finalize() has run, so call it again after editing a
    // change in place, or the old ramps keep answering.
    if (segments.size() == changes.size()) {
        auto it = std::upper_bound(segments.begin(), segments.end(), t,
                                   [](std::int64_t tick, const Segment& s) { return tick < s.start; });
        if (it == segments.begin())
            return initial;
        const Segment& s = *std::prev(it);
        // An immediate change has end equal to start and returns its target here, which also keeps
        // the division below from dividing by zero.
        if (std::max(s.start, t) >= s.end)
            return s.to;
        return s.from + (s.to - s.from) * double(t - s.start) / double(s.end - s.start);
    }
    // Not finalized: walk the changes.
    double value = initial;
    bool any = false;
    Segment last;
    for (const auto& [tick, c] : changes) {
        if (tick > t)
            break;
        // This is the value the previous change had reached at this tick, so a ramp cut short
        // hands over its current value and not its target.
        const double before = any ? (std::max(last.start, tick) >= last.end
                                         ? last.to
                                         : last.from + (last.to - last.from) * double(tick - last.start)
                                                           / double(last.end - last.start))
                                  : initial;
        last = Segment{tick, tick + std::int64_t(c.duration) * 960, std::isnan(c.restoreValue) ? before : c.restoreValue,
                       c.value};
        any = true;
    }
    if (!any)
        return value;
    if (std::max(last.start, t) >= last.end)
        return last.to;
    return last.from + (last.to - last.from) * double(t - last.start) / double(last.end - last.start);
}

// The map iterates by tick, so the segments come out sorted for the search in valueAt(). A ramp
// from 0 to 100 over 4 quarters (3840 ticks) that meets another change at its tick 1920 hands over
// 50, unless that change has its own restoreValue.
void AutomationCurve::finalize()
{
    segments.clear();
    segments.reserve(changes.size());
    for (const auto& [tick, c] : changes) {
        double before = initial;
        if (!segments.empty()) {
            const Segment& p = segments.back();
            before = std::max(p.start, tick) >= p.end
                         ? p.to
                         : p.from + (p.to - p.from) * double(tick - p.start) / double(p.end - p.start);
        }
        segments.push_back(Segment{tick, tick + std::int64_t(c.duration) * 960,
                                   std::isnan(c.restoreValue) ? before : c.restoreValue, c.value});
    }
}

void AutomationCurve::appendTempoSteps(std::int64_t from, std::int64_t to, std::vector<TempoPoint>& out) const
{
    if (to < from || changes.empty())
        return;
    // Tempo values outside 1..1000 are held there before steps are counted,
    // so a damaged ramp cannot ask for billions of steps.
    auto held = [](double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 1.0, 1000.0); };
    auto bpm = [](double v) { return std::int32_t(std::max(1L, std::lround(v))); };
    auto it = changes.upper_bound(from);
    // Step back to the last change at or before the range, because its ramp may still be running
    // inside it. Points before the range are not written, so the tempo already in force at its
    // start is not reported.
    if (it != changes.begin())
        --it;
    for (; it != changes.end() && it->first <= to; ++it) {
        const std::int64_t tick = it->first;
        const Change& c = it->second;
        const double value = held(c.value);
        if (c.duration <= 0) {
            if (tick >= from)
                out.push_back(TempoPoint{tick, bpm(value)});
            continue;
        }
        const std::int64_t span = std::int64_t(c.duration) * 960;
        if (tick + span < from)
            continue;
        const double f = held(valueAt(tick));
        // One step for each started bpm of difference: 120 to 123 over one quarter gives n = 3,
        // with 121, 122 and 123 at ticks 320, 640 and 960 after the start. The minimum of 1 keeps
        // a flat ramp from dividing by zero.
        const std::int64_t n = std::max<std::int64_t>(1, std::int64_t(std::ceil(std::abs(value - f))));
        if (tick >= from)
            out.push_back(TempoPoint{tick, bpm(f)});
        auto next = std::next(it);
        for (std::int64_t i = 1; i <= n; ++i) {
            const std::int64_t step = tick + i * span / n;
            // A step on or after the next change is dropped, since that change sets the tempo from
            // there.
            if (step > to || (next != changes.end() && step >= next->first))
                break;
            if (step >= from)
                out.push_back(TempoPoint{step, bpm(f + (value - f) * double(i) / double(n))});
        }
    }
}

}  // namespace tavlo
