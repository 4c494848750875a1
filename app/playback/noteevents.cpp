// Note events: voices become note intents (single notes, tremolo picking,
// trills, re-struck fallbacks), then counted note-ons and note-offs.

#include "playback/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavlo::midi {

namespace {

// The distance between strikes in ticks, where 3840 is a whole note: a value of 16 gives 240. A
// trill takes precedence over tremolo picking, and a plain voice is one step long. The result is
// at least 1, which the loops and the modulo below need.
std::int64_t stepLength(const NoteVoice& v)
{
    if (v.trillPitch >= 0)
        return std::max(1, 3840 / std::max(1, v.trillDuration));
    if (v.tremoloPicking > 0)
        return std::max(1, 3840 / v.tremoloPicking);
    return std::max<std::int64_t>(1, v.end - v.start);
}

// Every strike is a pair, +1 at its start and -1 at its stop, with the same key and letRing flag,
// so the counters in emitNoteEvents balance.
void push(std::vector<NoteIntent>& intents, std::int64_t start, std::int64_t stop, int key, int velocity, int channel,
          bool letRing)
{
    key = std::clamp(key, 0, 127);
    intents.push_back(NoteIntent{start, key, velocity, channel, 1, letRing});
    intents.push_back(NoteIntent{stop, key, 0, channel, -1, letRing});
}

// The tick after which the rounded pitch offset of the voice cannot change
// any more, or -1 when it may change to its end (vibrato, trills).
std::int64_t settledFrom(const NoteVoice& voice)
{
    std::int64_t settled = voice.start;
    auto segment = [&](const NoteVoice& s, std::int64_t rangeEnd) {
        if (s.vibrato || s.beatVibrato || s.trillPitch >= 0)
            return false;
        settled = std::max(settled, s.start);
        if (!s.bend.empty() || !s.tremoloBar.empty())
            settled = std::max(settled, rangeEnd);
        if (!s.slides.empty())
            settled = std::max(settled, s.end);
        if (s.slideTarget >= 0)
            settled = std::max(settled, std::max(s.end, s.slideEnd));
        return true;
    };
    if (voice.continuations.empty())
        return segment(voice, voice.end) ? settled : -1;
    // Here a curve can run across several segments, so the end of its whole range counts rather
    // than the end of the segment.
    const CurveRanges ranges = curveRanges(voice);
    for (std::size_t i = 0; i < voice.continuations.size(); ++i) {
        const NoteVoice& c = voice.continuations[i];
        if (!segment(c, std::max(ranges.bend[i].second, ranges.tremoloBar[i].second)))
            return -1;
    }
    return settled;
}

}  // namespace

// The re-struck run of a voice whose curve found no channel: one note per
// rounded pitch, also struck again at each step length. The literal form
// visits every tick; once the offset can no longer change it jumps to the
// next multiple of the step length, which gives the same intents.
void appendFallbackIntents(std::vector<NoteIntent>& intents, const NoteVoice& voice, int channel, bool literal)
{
    const CurveRanges ranges = curveRanges(voice);
    const bool letRing = voice.cutTick >= 0;
    const std::int64_t step = stepLength(voice);
    const std::int64_t settled = literal ? -1 : settledFrom(voice);
    auto pitchAt = [&](std::int64_t t) { return voice.pitch + int(std::llround(pitchOffsetAt(voice, ranges, t))); };
    int p0 = pitchAt(voice.start);
    std::int64_t t0 = voice.start;
    for (std::int64_t t = voice.start + 1; t <= voice.end;) {
        // At the end tick the pitch is taken as unchanged, so the last note is closed there
        // without reading the curve past the voice.
        const int p = t == voice.end ? p0 : pitchAt(t);
        if (t == voice.end || p != p0 || (t - voice.start) % step == 0) {
            push(intents, t0, t, p0, voice.velocity, channel, letRing);
            t0 = t;
        }
        if (t == voice.end)
            break;
        p0 = p;
        // The test is strict: t lies beyond the settled tick, so p0 already holds the final pitch.
        if (settled >= 0 && t > settled) {
            // Constant from here on: only step multiples and the end cut.
            const std::int64_t next = voice.start + ((t - voice.start) / step + 1) * step;
            t = std::min(next, voice.end);
        } else {
            ++t;
        }
    }
}

// Chooses between three forms: the re-struck fallback on the track's own channel, separate strikes
// for each segment when a continuation has tremolo picking, or one run of strikes for the whole
// voice. Empty voices give nothing, which is how voices absorbed by mergeLegatoTargets fall
// silent.
void appendIntents(std::vector<NoteIntent>& intents, const NoteVoice& voice, int channel, bool curveRendered,
                   bool neededCurve, int trackChannel)
{
    if (voice.start >= voice.end)
        return;
    const bool letRing = voice.cutTick >= 0;
    if (neededCurve && !curveRendered) {
        appendFallbackIntents(intents, voice, trackChannel, false);
        return;
    }
    const bool tremoloContinuation = std::any_of(voice.continuations.begin(), voice.continuations.end(),
                                                 [](const NoteVoice& c) { return c.tremoloPicking > 0; });
    if (tremoloContinuation) {
        for (const NoteVoice& c : voice.continuations) {
            if (c.start >= c.end)
                continue;
            // A segment without tremolo picking is struck once for its whole length.
            const std::int64_t step = c.tremoloPicking > 0 ? std::max(1, 3840 / c.tremoloPicking) : c.end - c.start;
            const std::int64_t trillStep = std::max(1, 3840 / std::max(1, c.trillDuration));
            for (std::int64_t t = c.start; t < c.end; t += step) {
                // The trill note sounds in every odd trill step, counted from the segment start by
                // time and not by strike, since picking and trill may run at different rates. With
                // a rendered curve the main pitch is kept.
                const bool trill = c.trillPitch >= 0 && !curveRendered && ((t - c.start) / trillStep) % 2 != 0;
                push(intents, t, std::min(t + step, c.end), trill ? c.trillPitch : voice.pitch, voice.velocity,
                     channel, letRing);
            }
        }
        return;
    }
    const std::int64_t step = stepLength(voice);
    // A ringing voice is struck only up to its cut tick, and the last strike lasts to the end.
    // With start 0, cut 960, end 3840 and step 240, strikes fall at 0, 240, 480 and 720, the last
    // ringing until 3840.
    const std::int64_t limit = letRing ? std::min(voice.cutTick, voice.end) : voice.end;
    for (std::int64_t t = voice.start; t < limit; t += step) {
        const bool last = t + step >= limit;
        const bool trill = voice.trillPitch >= 0 && !curveRendered && ((t - voice.start) / step) % 2 != 0;
        push(intents, t, last ? voice.end : t + step, trill ? voice.trillPitch : voice.pitch, voice.velocity, channel,
             letRing);
    }
}

// Counts the voices holding each key of each channel, so overlapping notes share one note-on and
// one note-off: the same key at 0..960 and 480..1440 starts at 0 and stops at 1440. Let-ring notes
// are the exception and get struck again. `intents` is sorted in place.
void emitNoteEvents(Sequence& out, std::vector<NoteIntent>& intents, bool audible)
{
    if (!audible)
        return;
    // Stops come before starts at the same tick; otherwise a repeated note would find its key
    // still sounding and not be struck.
    std::sort(intents.begin(), intents.end(), [](const NoteIntent& a, const NoteIntent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.delta < b.delta;
    });
    struct Key {
        std::int32_t sounding = 0;
        std::int32_t ringing = 0;
        // -1 is no real start tick, so it matches none.
        std::int64_t lastStart = -1;
    };
    std::vector<Key> table(16 * 128);
    for (const NoteIntent& i : intents) {
        Key& e = table[std::size_t((i.channel & 15) * 128 + (i.pitch & 127))];
        if (i.letRing)
            e.ringing += i.delta;
        if (i.delta < 0) {
            if (--e.sounding == 0)
                out.ownEvents.push_back(Event{i.tick, packMessage(0x80 | i.channel, i.pitch, 0), 2, -1, false});
            // A stop without a matching start must not leave a negative count, which would swallow
            // the next note-on.
            e.sounding = std::max(0, e.sounding);
            continue;
        }
        if (e.sounding == 0) {
            out.ownEvents.push_back(Event{i.tick, packMessage(0x90 | i.channel, i.pitch, i.velocity & 127), 3, -1, false});
            e.lastStart = i.tick;
        } else if (e.ringing != 0 && e.lastStart != i.tick) {
            out.ownEvents.push_back(Event{i.tick, packMessage(0x80 | i.channel, i.pitch, 0), 2, -1, false});
            out.ownEvents.push_back(Event{i.tick, packMessage(0x90 | i.channel, i.pitch, i.velocity & 127), 3, -1, false});
            e.lastStart = i.tick;
        }
        ++e.sounding;
    }
}

}  // namespace tavlo::midi
