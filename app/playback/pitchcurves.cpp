// Pitch-bend curves of voices whose pitch moves: range, sampled bends,
// fade-in expression and the reset at the note's end.

#include "playback/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tavlo::midi {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Codes -1 and -2 start the note two semitones below and above its pitch, as slideInOutOffset
// shows.
bool isSlideIn(int code)
{
    return code == -1 || code == -2;
}
// Code 3 falls and code 4 rises by twelve semitones towards the end of the note.
bool isSlideOut(int code)
{
    return code == 3 || code == 4;
}
bool hasSlideInOut(const std::vector<std::int32_t>& slides)
{
    return std::any_of(slides.begin(), slides.end(), [](int c) { return isSlideIn(c) || isSlideOut(c); });
}

// Step 6 of the pitch offset: slide in and slide out over [start, end).
double slideInOutOffset(std::int64_t start, std::int64_t end, const std::vector<std::int32_t>& slides,
                        std::int64_t tick)
{
    if (start >= end)
        return 0.0;
    // Semitones at the far end of each slide. If several codes of one kind are present, the last
    // one wins.
    int in = 0, out = 0;
    for (int c : slides) {
        if (c == -1)
            in = -2;
        else if (c == -2)
            in = 2;
        else if (c == 3)
            out = -12;
        else if (c == 4)
            out = 12;
    }
    const std::int64_t u = std::max<std::int64_t>(0, tick - start);
    double result = 0.0;
    // The integer division makes steps, not a glide. For a note from 0 to 960 with code -1 the
    // offset is -2 from tick 0, -1 from tick 240 and 0 from tick 480. Shorter notes squeeze the
    // same steps in before their last tick.
    if (in != 0) {
        const std::int64_t c = u * 2 / std::max<std::int64_t>(1, std::min(end - 1, start + 480) - start);
        result += double((2 - std::min<std::int64_t>(c, 2)) * in) / 2.0;
    }
    // Twelve semitone steps spread over the note, the last reached at end - 1. With a length of
    // 961 a step falls every 80 ticks.
    if (out != 0) {
        const std::int64_t v = u * 12 / std::max<std::int64_t>(1, end - start - 1);
        result += double(std::min<std::int64_t>(v, 12) * out) / 12.0;
    }
    return result;
}

// Callers pass order 1 for what belongs to a voice from its start on and 0 for the resets at its
// end, which keeps the two apart when one voice ends on the tick where another starts.
void append(Sequence& out, std::int64_t tick, int status, int data1, int data2, int order)
{
    out.ownEvents.push_back(Event{tick, packMessage(status, data1, data2), order, -1, false});
}

// Selects registered parameter 0, the pitch-bend range, writes the semitones and zero cents, then
// deselects it with 127/127 so that later data entry cannot change the range. The six events share
// tick and order, so they must stay in the order they are appended.
void appendRange(Sequence& out, int channel, std::int64_t tick, int semitones, int order)
{
    const int cc = 0xB0 | channel;
    append(out, tick, cc, 101, 0, order);
    append(out, tick, cc, 100, 0, order);
    append(out, tick, cc, 6, semitones, order);
    append(out, tick, cc, 38, 0, order);
    append(out, tick, cc, 101, 127, order);
    append(out, tick, cc, 100, 127, order);
}

void appendBend(Sequence& out, int channel, std::int64_t tick, double offset, int range, int order)
{
    const std::uint32_t m = pitchBendMessage(channel, offset, range);
    out.ownEvents.push_back(Event{tick, m, order, -1, false});
}

// Returns the last continuation that has started by `tick`, which relies on ascending starts. A
// tick before the first gives 0, as does an empty list, so callers check for continuations first.
std::size_t segmentIndexAt(const NoteVoice& voice, std::int64_t tick)
{
    std::size_t index = 0;
    for (std::size_t i = 0; i < voice.continuations.size(); ++i)
        if (voice.continuations[i].start <= tick)
            index = i;
    return index;
}

}  // namespace

// Scales the offset to a 14-bit value around the centre 8192 and splits it into two 7-bit bytes.
// One semitone at range 12 gives 8875, sent as 43 and 69. An offset equal to the range would give
// 16384 and is clamped to 16383; the range must match the one set on the channel.
std::uint32_t pitchBendMessage(int channel, double offset, int range)
{
    const long long value =
        std::clamp<long long>(8192 + std::llround(offset * 8192.0 / std::max(1, range)), 0, 16383);
    return packMessage(0xE0 | channel, int(value & 127), int(value >> 7));
}

// Gives each continuation the time span over which its bend and its tremolo bar curve run, so a
// curve carried across segments is not restarted in each. With segments 0-480, 480-960 and
// 960-1440 and only the second continuing the bend, the first two share 0-960 and the third has
// its own span.
CurveRanges curveRanges(const NoteVoice& voice)
{
    CurveRanges r;
    const auto& c = voice.continuations;
    r.bend.resize(c.size());
    r.tremoloBar.resize(c.size());
    auto runs = [&](auto joined, auto& ranges) {
        std::size_t i = 0;
        while (i < c.size()) {
            // The first segment of a run is taken without testing its flag, so the scan always
            // advances.
            std::size_t j = i + 1;
            while (j < c.size() && joined(c[j]))
                ++j;
            for (std::size_t k = i; k < j; ++k)
                ranges[k] = {c[i].start, c[j - 1].end};
            i = j;
        }
    };
    runs([](const NoteVoice& v) { return v.bendContinues; }, r.bend);
    runs([](const NoteVoice& v) { return v.tremoloBarContinues; }, r.tremoloBar);
    return r;
}

// Interpolates linearly between points, holding the first value before them and the last value
// after them. Points must be sorted by position. With (0, 0) and (6, 4), p = 3 gives 2.
double bendCurveAt(const std::vector<BendPoint>& points, double p)
{
    if (points.empty())
        return 0.0;
    std::size_t at = 0;
    bool before = p < points.front().position;
    // The last point at or before p wins, so two points at one position make a jump to the second
    // value.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].position <= p)
            at = i;
    double value;
    if (before) {
        value = points.front().value;
    } else {
        value = points[at].value;
        // Skipping points at an equal position keeps span from being zero in the division.
        std::size_t next = at + 1;
        while (next < points.size() && points[next].position == points[at].position)
            ++next;
        if (next < points.size()) {
            const double span = points[next].position - points[at].position;
            value += (points[next].value - points[at].value) * (p - points[at].position) / span;
        }
    }
    // The sine has period 1 in p, and callers pass 0 to 12, so a full curve holds twelve cycles.
    // Their halving of the result leaves a quarter semitone of swing.
    if (points[at].vibrato)
        value += 0.5 * std::sin(twoPi * p);
    return value;
}

// Sums the effects active at `tick` into one offset in semitones from voice.pitch. In a split
// voice the effects come from the segment sounding at that tick, but the reference stays the
// voice's own pitch: a segment at 62 in a voice at 60 starts from 2.
double pitchOffsetAt(const NoteVoice& voice, const CurveRanges& ranges, std::int64_t tick)
{
    const bool split = !voice.continuations.empty();
    const std::size_t index = split ? segmentIndexAt(voice, tick) : 0;
    const NoteVoice& seg = split ? voice.continuations[index] : voice;
    double result = seg.pitch - voice.pitch;
    const std::int64_t u = std::max<std::int64_t>(0, tick - seg.start);
    auto fraction = [&](std::int64_t from, std::int64_t to) {
        return std::clamp(double(tick - from) / double(std::max<std::int64_t>(1, to - from)), 0.0, 1.0);
    };
    // Curve positions run from 0 to 12 and values are in half semitones, hence the scaling by 12
    // and the halving.
    if (!seg.bend.empty()) {
        const auto [from, to] = split && index < ranges.bend.size() ? ranges.bend[index]
                                                                    : std::pair{seg.start, seg.end};
        result += bendCurveAt(seg.bend, 12.0 * fraction(from, to)) / 2.0;
    }
    if (!seg.tremoloBar.empty()) {
        const auto [from, to] = split && index < ranges.tremoloBar.size() ? ranges.tremoloBar[index]
                                                                          : std::pair{seg.start, seg.end};
        result += bendCurveAt(seg.tremoloBar, 12.0 * fraction(from, to)) / 2.0;
    }
    // Vibrato grows from nothing to full depth over the first 480 ticks. The beat vibrato swings
    // one semitone with a period of 240 ticks and takes precedence over the plain one, which
    // swings a quarter semitone over 480.
    const double w = std::min(1.0, double(u) / 480.0);
    if (seg.beatVibrato)
        result += w * std::sin(twoPi * double(u) / 240.0);
    else if (seg.vibrato)
        result += 0.25 * w * std::sin(twoPi * double(u) / 480.0);
    if (seg.trillPitch >= 0) {
        // A trillDuration of 16 gives steps of 240 ticks: the main pitch sounds for ticks 0 to 239
        // and the trill pitch for 240 to 479. A duration above 3840 gives step 0, which the next
        // test keeps out of the division.
        const std::int64_t step = 3840 / std::max(1, seg.trillDuration);
        if (step > 0 && ((tick - seg.start) / step) % 2 != 0)
            result += seg.trillPitch - seg.pitch;
    }
    if (hasSlideInOut(seg.slides))
        result += slideInOutOffset(seg.start, seg.end, seg.slides, tick);
    if (seg.slideTarget >= 0) {
        const int d = seg.slideTarget - seg.pitch;
        // Kinds 1 to 3 move evenly over the whole segment. Kinds 4 and 5 hold the pitch first and
        // then climb in semitones until slideEnd.
        if (seg.slideKind >= 1 && seg.slideKind <= 3) {
            result += d * std::clamp(double(u) / double(std::max<std::int64_t>(1, seg.end - seg.start)), 0.0, 1.0);
        } else if ((seg.slideKind == 4 || seg.slideKind == 5) && d != 0) {
            const double g = std::clamp(double(tick - seg.start) / double(std::max<std::int64_t>(1, seg.slideEnd - seg.start)),
                                        0.0, 1.0);
            const int ad = std::abs(d);
            // A single semitone has no steps between, so it jumps once, at 80 percent of the way.
            if (ad == 1) {
                if (g >= 0.8)
                    result += d;
            } else {
                // L is the share of the time spent holding; wider slides leave earlier. Five
                // semitones give 0.75, with steps at 0.75, 0.8125, 0.875, 0.9375 and 1. The small
                // addition keeps rounding error from delaying a step, and the cap of 0.9 keeps 1 -
                // L above zero.
                const double L = std::clamp(1.0 - 0.05 * ad, 0.3, 0.9);
                if (g >= L)
                    result += (d > 0 ? 1 : -1)
                              * std::min(std::floor((ad - 1) * (g - L) / (1 - L) + 1e-9) + 1, double(ad));
            }
        }
    }
    return result;
}

// Lists the first tick of each step that slideInOutOffset makes, so one bend per step is enough.
// The formulas are its integer divisions solved for the tick and have to change with them.
void slideStepTicks(std::vector<std::int64_t>& ticks, std::int64_t start, std::int64_t end,
                    const std::vector<std::int32_t>& slides)
{
    if (start >= end || !hasSlideInOut(slides))
        return;
    ticks.push_back(start);
    // For start 0 and end 961, e is 960. The slide in then steps at 240 and 480, the slide out at
    // 80, 160 and so on up to 960.
    const std::int64_t e = end - start - 1;
    if (std::any_of(slides.begin(), slides.end(), isSlideIn)) {
        const std::int64_t g = std::min<std::int64_t>(481, end - start);
        const std::int64_t h = std::min<std::int64_t>(480, e);
        ticks.push_back(start + g / 2);
        ticks.push_back(start + (g + h) / 2);
    }
    if (std::any_of(slides.begin(), slides.end(), isSlideOut))
        for (int k = 0; k < 12; ++k)
            ticks.push_back(start + (end - start + 10 + k * e) / 12);
}

// Adds the ticks at which a segment's slides change pitch, so the even sampling of the full curve
// does not blur them. The fractions for kinds 4 and 5 repeat those in pitchOffsetAt and must stay
// equal to them.
void addSlideTicks(std::vector<std::int64_t>& ticks, const NoteVoice& segment, const NoteVoice& voice)
{
    slideStepTicks(ticks, segment.start, segment.end, segment.slides);
    if ((segment.slideKind != 4 && segment.slideKind != 5) || segment.slideTarget < 0)
        return;
    const int c = std::abs(segment.slideTarget - segment.pitch);
    auto at = [&](double fraction) {
        // Rounding up finds the first tick at which the fraction is reached; the small subtraction
        // keeps an exact result from moving one tick on. Over 480 ticks, 0.8 gives 384. The cap
        // keeps the bend ahead of the reset at voice.end.
        const std::int64_t t =
            segment.start + std::int64_t(std::ceil(double(segment.slideEnd - segment.start) * fraction - 1e-9));
        ticks.push_back(std::min(t, voice.end - 1));
    };
    if (c == 1) {
        at(0.8);
    } else if (c > 1) {
        // The c steps run from L to 1 inclusive. The branch needs c above 1, since c - 1 is the
        // divisor.
        const double L = std::clamp(1.0 - 0.05 * c, 0.3, 0.9);
        for (int i = 0; i < c; ++i)
            at(L + i * (1 - L) / (c - 1));
    }
    ticks.push_back(std::min(segment.slideEnd, voice.end - 1));
}

// Ticks from several sources can coincide; removing duplicates avoids sending the same bend twice.
void sortUniqueTicks(std::vector<std::int64_t>& ticks)
{
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
}

// Sends no range message and counts on the channel being at 12 semitones, the range the other two
// emitters restore when they finish. Without slides it writes just the reset at the end.
void emitSlideBends(Sequence& out, int channel, std::int64_t start, std::int64_t end,
                    const std::vector<std::int32_t>& slides)
{
    std::vector<std::int64_t> ticks;
    slideStepTicks(ticks, start, end, slides);
    sortUniqueTicks(ticks);
    for (std::int64_t t : ticks)
        appendBend(out, channel, t, slideInOutOffset(start, end, slides, t), 12, 1);
    appendBend(out, channel, end, 0.0, 12, 0);
}

// Sets a bend range wide enough for the voice, samples pitchOffsetAt over it, and at the end
// returns bend, expression and range to their resting values.
void emitFullCurve(Sequence& out, int channel, const NoteVoice& voice, bool fade)
{
    const CurveRanges ranges = curveRanges(voice);
    const std::int64_t start = voice.start, end = voice.end, len = end - start;
    const bool split = !voice.continuations.empty();
    int range = 12;
    // Without these effects vibrato alone moves the pitch, by at most a semitone, so the default
    // range of 12 fits.
    const bool plainRange = !split && voice.bend.empty() && voice.tremoloBar.empty() && !hasSlideInOut(voice.slides)
                            && voice.slideTarget < 0 && voice.trillPitch < 0;
    if (!plainRange) {
        double r = 12;
        // Measures the offset at 97 evenly spaced ticks and rounds up to whole semitones, never
        // going below 12.
        for (int k = 0; k <= 96; ++k)
            r = std::max(r, std::ceil(std::abs(pitchOffsetAt(voice, ranges, start + len * k / 96))));
        for (const NoteVoice& c : voice.continuations) {
            // Split voices also get a bound from their data, which covers peaks between samples:
            // the widest interval, the bend peak, the summed bar values and 4 to spare. A segment
            // 12 semitones away with a 2-semitone bend gives 18.
            double m = std::abs(c.pitch - voice.pitch);
            if (c.slideTarget >= 0)
                m = std::max(m, double(std::abs(c.slideTarget - voice.pitch)));
            if (c.trillPitch >= 0)
                m = std::max(m, double(std::abs(c.trillPitch - c.pitch)));
            double b = 0, s = 0;
            for (const BendPoint& p : c.bend)
                b = std::max(b, std::abs(p.value) / 2.0);
            for (const BendPoint& p : c.tremoloBar)
                s += std::abs(p.value) / 2.0;
            r = std::max(r, std::ceil(m + b + s + 4));
        }
        // The range travels in a 7-bit data byte, so 127 is the limit.
        range = int(std::min(r, 127.0));
    }
    appendRange(out, channel, start, range, 1);

    std::vector<std::int64_t> ticks;
    // 24 intervals for short voices, otherwise one per 20 ticks up to 2048: 960 ticks give 48.
    const std::int64_t n = len < 480 ? 24 : std::min<std::int64_t>(len / 20, 2048);
    ticks.reserve(std::size_t(n) + 32);
    // The last sample is pulled back to end - 1, because the tick at end belongs to the reset.
    for (std::int64_t k = 0; k <= n; ++k)
        ticks.push_back(std::min(start + len * k / n, end - 1));
    if (!split) {
        addSlideTicks(ticks, voice, voice);
    } else {
        for (const NoteVoice& c : voice.continuations) {
            // The pitch can jump where a segment begins, so that tick is sampled exactly.
            ticks.push_back(c.start);
            addSlideTicks(ticks, c, voice);
            if (c.trillPitch >= 0) {
                // The same step as in pitchOffsetAt, so each alternation gets a bend on its own
                // tick. The minimum of 1 keeps the loop below advancing.
                const std::int64_t t = std::max(1, 3840 / std::max(1, c.trillDuration));
                for (std::int64_t x = c.start + t; x < c.end; x += t)
                    ticks.push_back(x);
            }
        }
    }
    sortUniqueTicks(ticks);
    for (std::int64_t t : ticks) {
        appendBend(out, channel, t, pitchOffsetAt(voice, ranges, t), range, 1);
        if (fade) {
            const NoteVoice& seg = split ? voice.continuations[segmentIndexAt(voice, t)] : voice;
            // Expression climbs from 0 at the segment's start to 127 on its last tick: 240 ticks
            // into a segment of 481 it is 64. Segments without a fade-in get 127, which also lifts
            // the level again after one that had it.
            const long long value =
                seg.fadeIn ? std::clamp<long long>(std::llround(double(t - seg.start) * 127.0
                                                                / double(std::max<std::int64_t>(1, seg.end - seg.start - 1))),
                                                   0, 127)
                           : 127;
            append(out, t, 0xB0 | channel, 11, int(value), 1);
        }
    }
    // The bend is centred while the wide range still applies, and the range goes back to 12 last.
    // These events carry order 0, unlike the voice's own.
    appendBend(out, channel, end, 0.0, range, 0);
    if (fade)
        append(out, end, 0xB0 | channel, 11, 127, 0);
    appendRange(out, channel, end, 12, 0);
}

// Handles a voice with a plain slide to a target using 25 bends. Without a target it leaves slides
// in and out to emitSlideBends.
void emitLightCurve(Sequence& out, int channel, const NoteVoice& voice)
{
    if (voice.slideTarget < 0) {
        emitSlideBends(out, channel, voice.start, voice.end, voice.slides);
        return;
    }
    const int d = voice.slideTarget - voice.pitch;
    // Wide enough for the whole interval, so the last bend can reach the target.
    const int range = std::min(127, std::max(12, std::abs(d)));
    const std::int64_t len = voice.end - voice.start;
    appendRange(out, channel, voice.start, range, 1);
    for (int k = 0; k <= 24; ++k) {
        double o = double(d) * k / 24.0;
        // Kind 1 moves in whole semitones: with d = 3, the value 0.5 at k = 4 already rounds to 1.
        // Other kinds glide.
        if (voice.slideKind == 1)
            o = std::round(o);
        appendBend(out, channel, std::min(voice.start + len * k / 24, voice.end - 1), o, range, 1);
    }
    appendBend(out, channel, voice.end, 0.0, range, 0);
    // The range differs from 12 exactly when the interval exceeds 12, so just then is it set back.
    if (std::abs(d) > 12)
        appendRange(out, channel, voice.end, 12, 0);
}

}  // namespace tavlo::midi
