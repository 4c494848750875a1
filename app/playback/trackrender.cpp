// Track rendering: set-up, automation, voices and tempo of every track
// into one sorted event list.

#include "playback/render.h"

#include "model/score.h"
#include "score/repeats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace tavlo::midi {

namespace {

// Null for a null object, a non-object or an absent key, so calls can be chained:
// boolOr(member(record, "settings"), ...) falls back without checks in between.
const Json* member(const Json* object, const char* key)
{
    if (!object || !object->is_object())
        return nullptr;
    auto it = object->find(key);
    return it != object->end() ? &*it : nullptr;
}

bool boolOr(const Json* object, const char* key, bool fallback)
{
    const Json* v = member(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

long long numberOr(const Json* object, const char* key, long long fallback)
{
    const Json* v = member(object, key);
    if (!v || !v->is_number())
        return fallback;
    // Numbers pass through double, so fractions drop toward zero (64.9 gives 64). The clamp comes
    // before the cast because converting an out-of-range double to an integer is undefined.
    const double d = v->get<double>();
    return std::isfinite(d) ? static_cast<long long>(std::clamp(d, -1e15, 1e15)) : fallback;
}

int clamp127(long long v)
{
    return int(std::clamp<long long>(v, 0, 127));
}

// The walk shared by the automation and the tempo: calls emit(tick, value)
// for the start of each change and the steps of gradual ones in [from, to].
template <typename Emit, typename Held>
void walkChanges(const AutomationCurve& curve, std::int64_t from, std::int64_t to, Held held, Emit emit)
{
    if (curve.changes.empty())
        return;
    // Starts at the last change at or before `from`, not the first one after it: a ramp begun
    // earlier may still have steps inside the range.
    auto it = curve.changes.upper_bound(from);
    if (it != curve.changes.begin())
        --it;
    for (; it != curve.changes.end() && it->first <= to; ++it) {
        const std::int64_t t = it->first;
        const AutomationCurve::Change& c = it->second;
        const double value = held(c.value);
        if (c.duration <= 0) {
            if (t >= from)
                emit(t, value);
            continue;
        }
        const std::int64_t d = std::int64_t(c.duration) * 960;
        if (t + d < from)
            continue;
        // The ramp starts from what the curve gives at its own tick, held to the same limits as
        // the target, so an extreme value cannot inflate the step count.
        const double s = held(curve.valueAt(t));
        if (t >= from)
            emit(t, s);
        // One step per whole unit of difference: 100 down to 40 gives 60 steps. The minimum of 1
        // keeps the division below valid and still emits the target when both ends are equal.
        const std::int64_t k = std::max<std::int64_t>(1, std::int64_t(std::ceil(std::abs(value - s))));
        auto next = std::next(it);
        for (std::int64_t j = 1; j <= k; ++j) {
            // Each step is computed from t, so rounding does not add up and step k lands exactly
            // on t + d. With d = 1920 and k = 60 the steps are 32 ticks apart.
            const std::int64_t step = t + j * d / k;
            // The next change takes over from its own tick, even when this ramp has not reached
            // its target. Steps never go back in time, so leaving the loop is enough.
            if (step > to || (next != curve.changes.end() && step >= next->first))
                break;
            if (step >= from)
                emit(step, (value - s) * double(j) / double(k) + s);
        }
    }
}

// Only NaN is replaced; infinities pass through and are bounded by the clamps in the `held`
// lambdas. NaN has to go first because std::clamp would return it unchanged.
double finiteOr(double v, double fallback)
{
    return std::isnan(v) ? fallback : v;
}

}  // namespace

void emitAutomation(const AutomationCurve& curve, std::int64_t from, std::int64_t to, const AutomationContext& ctx)
{
    // Curve 0 becomes program changes, 1 controller 7 (volume) and 2 controller 10 (pan). `from`
    // and `to` are score ticks; subtracting ctx.offset gives the player tick. Port bits and track
    // number are left for renderPlayedBars to fill in.
    if (!ctx.audible || !ctx.out || ctx.curve < 0 || ctx.curve > 2)
        return;
    // Controller values stay in 0..127 before steps are counted.
    auto held = [](double v) { return std::clamp(finiteOr(v, 0.0), -1.0, 128.0); };
    walkChanges(curve, from, to, held, [&](std::int64_t t, double v) {
        const int value = clamp127(std::llround(v));
        if (ctx.curve == 0)
            ctx.out->ownEvents.push_back(Event{t - ctx.offset, packMessage(0xC0 | ctx.channel, value, 0), 2, -1, false});
        else
            ctx.out->ownEvents.push_back(
                Event{t - ctx.offset, packMessage(0xB0 | ctx.channel, ctx.curve == 1 ? 7 : 10, value), 1, -1, false});
    });
}

void collectTempoChanges(const AutomationCurve& tempoCurve, std::int64_t from, std::int64_t to,
                         const TempoContext& ctx)
{
    if (!ctx.map)
        return;
    // Tempo values are held to 1..1000 before steps are counted: a damaged
    // ramp to 2^31 bpm gives at most 999 steps.
    auto held = [](double v) { return std::clamp(finiteOr(v, 1.0), 1.0, 1000.0); };
    walkChanges(tempoCurve, from, to, held, [&](std::int64_t t, double v) {
        // Changes before the first played tick are dropped, as the caller has already stored the
        // tempo in force there at player tick 0. A kept one is shifted: with firstTick 960 and
        // leadIn 480, score tick 1920 becomes 1440.
        if (t < ctx.firstTick)
            return;
        (*ctx.map)[t - ctx.firstTick + ctx.leadIn] = int(std::clamp<long long>(std::llround(v), 1, 1000));
    });
}

namespace {

struct TrackContext {
    const Json* record = nullptr;   // song track record
    const Json* channel = nullptr;  // its "channel" record
};

// The shared-curve key of a voice: its fade flag, span, continuations and
// sampled pitch offsets.
std::string curveKey(const NoteVoice& v, bool fade)
{
    std::string key;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d:%lld:%lld", fade ? 1 : 0, (long long)v.start, (long long)v.end);
    key += buf;
    for (const NoteVoice& c : v.continuations) {
        // Pitches are written relative to the voice's own, so notes of a chord that move in
        // parallel get the same key: 60 going on to 62 and 64 going on to 66 both give 2.
        if (c.slideTarget >= 0)
            std::snprintf(buf, sizeof buf, "|%d:%lld:%lld:%d:%d", c.fadeIn ? 1 : 0, (long long)c.start,
                          (long long)c.end, c.pitch - v.pitch, c.slideTarget - v.pitch);
        else
            std::snprintf(buf, sizeof buf, "|%d:%lld:%lld:%d:n", c.fadeIn ? 1 : 0, (long long)c.start,
                          (long long)c.end, c.pitch - v.pitch);
        key += buf;
    }
    const CurveRanges ranges = curveRanges(v);
    // Takes 25 evenly spaced samples, both ends included, so voices whose pitch offsets differ at
    // a sampled point get different keys and do not share a channel.
    for (int k = 0; k <= 24; ++k) {
        std::snprintf(buf, sizeof buf, "/%.6f", pitchOffsetAt(v, ranges, v.start + (v.end - v.start) * k / 24));
        key += buf;
    }
    return key;
}

// These voices get emitFullCurve. The test comes before slideFlag, which counts only for voices
// that fail this one.
bool isFull(const NoteVoice& v)
{
    return !v.continuations.empty() || v.slideKind > 3 || !v.bend.empty() || !v.tremoloBar.empty() || v.vibrato
           || v.beatVibrato || v.fadeIn;
}

bool slideFlag(const NoteVoice& v)
{
    return v.slideTarget >= 0
           || std::any_of(v.slides.begin(), v.slides.end(), [](int c) { return c == -1 || c == -2 || c == 3 || c == 4; });
}

}  // namespace

// Works in passes over all tracks, because later steps need facts about every track: the first
// tick and lead-in, then the voices, then the channels held by plain notes, and only then the
// events. `out` is reset first and returned. Throws std::runtime_error for a track channel above
// 63 or a tempo outside 1 to 1000.
Sequence& renderPlayedBars(Sequence& out, const Score& score, const std::vector<std::vector<PlayedBar>>& trackBars,
                           bool soloMute)
{
    out = Sequence{};
    const std::size_t trackCount = score.tracks.size();
    for (const Track& t : score.tracks)
        out.trackNames.push_back(t.name);

    std::vector<TrackContext> contexts(trackCount);
    bool anySolo = false;
    for (std::size_t i = 0; i < trackCount; ++i) {
        contexts[i].record = songTrackRecord(score, i);
        contexts[i].channel = member(contexts[i].record, "channel");
        // Has to be known for all tracks before any is judged, since one solo silences the tracks
        // that are not soloed.
        anySolo = anySolo || boolOr(contexts[i].record, "isSolo", false);
    }

    std::int64_t firstTick = std::numeric_limits<std::int64_t>::max();
    for (const auto& bars : trackBars)
        for (const PlayedBar& b : bars)
            firstTick = std::min<std::int64_t>(firstTick, b.tick);
    // No track has a bar: the maximum was only the search's start value and would overflow the
    // tick arithmetic below.
    if (firstTick == std::numeric_limits<std::int64_t>::max())
        firstTick = 0;
    out.timeline.scoreStart = firstTick;

    // Grace notes played before a beat on the very first tick would fall before player tick 0. The
    // longest of them sets how far everything is moved back.
    std::int64_t leadIn = 0;
    for (const auto& bars : trackBars)
        for (const PlayedBar& b : bars) {
            if (b.tick != firstTick)
                continue;
            for (const BeatRef& r : b.beats) {
                if (r.tick != firstTick || r.beat->status != 1)
                    continue;
                for (const Note& n : r.beat->notes) {
                    if (!n.hasGrace || n.graceOnBeat)
                        continue;
                    // The grace length is 3840 / graceDuration, at most half the beat. On a beat
                    // of 960 ticks, 32 gives 120, while 4 gives 960 and is cut to 480. Beats under
                    // 4 ticks use 1.
                    const std::int64_t g =
                        r.duration < 4 ? 1
                                       : std::min<std::int64_t>(r.duration / 2,
                                                                std::max(1, 3840 / std::max(1, n.graceDuration)));
                    leadIn = std::max(leadIn, g);
                }
            }
        }

    // Static, so that the reference barsOf returns for a track without a bar list stays valid.
    static const std::vector<PlayedBar> noBars;
    auto barsOf = [&](std::size_t i) -> const std::vector<PlayedBar>& {
        return i < trackBars.size() ? trackBars[i] : noBars;
    };

    const MixTimeline mix(score, trackBars);
    std::map<std::int64_t, int> tempoMap;
    // The starting tempo is not held to 1..1000 here, only to the range of int. A value such as 0
    // is therefore rejected by the check at the end instead of being silently corrected.
    tempoMap[0] = int(std::clamp<long long>(std::llround(finiteOr(mix.tempo.valueAt(firstTick), 0.0)),
                                            std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));

    std::vector<TrackRenderState> states(trackCount);
    for (std::size_t i = 0; i < trackCount; ++i) {
        const Track& track = score.tracks[i];
        TrackRenderState& st = states[i];
        if (track.channel > 63)
            throw std::runtime_error("Score uses a MIDI channel outside the supported 64-channel GP5 range");
        // Percussion always takes channel 9 (counted from 0); other tracks keep the low four bits,
        // so 17 becomes 1. The port comes from the track record, not from the higher channel bits.
        st.channel = track.isPercussion ? 9 : (track.channel & 15);
        const Json* record = contexts[i].record;
        st.audible = true;
        // Without soloMute every track sounds. With it, a mute silences a track even if it is
        // soloed.
        if (soloMute && boolOr(record, "isMute", false))
            st.audible = false;
        if (soloMute && anySolo && !boolOr(record, "isSolo", false))
            st.audible = false;
        const bool autoLetRing = boolOr(member(record, "settings"), "autoLetRing", false);
        st.port = int(std::clamp<long long>(numberOr(record, "port", 1), 1, 4));
        std::int64_t trackEnd = leadIn;
        for (const PlayedBar& b : barsOf(i))
            trackEnd = std::max(trackEnd, std::int64_t(b.tick) + b.length - firstTick + leadIn);
        // Silent tracks count too, so muting a track does not cut the bars from the sequence's
        // length.
        out.endTick = std::max(out.endTick, trackEnd);
        if (st.audible) {
            VoiceInput in{&track, record, &barsOf(i), firstTick, leadIn, autoLetRing};
            buildNoteVoices(st, in);
            mergeLegatoTargets(st.voices);
        }
    }
    // Doubling runs after the legato merge and before `needs` is sized: from here on the voice
    // lists must keep their size and order, because needs[i][v] is matched to voices[v] by index.
    for (std::size_t i = 0; i < trackCount; ++i) {
        const Track& track = score.tracks[i];
        if (!track.isPercussion && states[i].audible
            && boolOr(contexts[i].record, "is12StringedGuitarTrack", track.is12String))
            doubleTwelveString(states[i].voices);
    }

    // Pitch-bend channels: plain notes of every track hold their channel first.
    bool pitchCurvePort[4] = {false, false, false, false};
    ChannelOccupancy occupancy[4];
    std::vector<std::vector<char>> needs(trackCount);
    for (std::size_t i = 0; i < trackCount; ++i) {
        if (!states[i].audible)
            continue;
        needs[i].resize(states[i].voices.size());
        bool any = false;
        for (std::size_t v = 0; v < states[i].voices.size(); ++v) {
            needs[i][v] = needsPitchCurve(states[i].voices[v]) ? 1 : 0;
            any = any || needs[i][v];
        }
        pitchCurvePort[states[i].port - 1] = pitchCurvePort[states[i].port - 1] || any;
    }
    // Done for all tracks before the first chooseEffectChannel call. If it ran track by track, an
    // early track's bend could be given a channel that a later track's plain note on the same port
    // is using.
    for (std::size_t i = 0; i < trackCount; ++i) {
        const TrackRenderState& st = states[i];
        if (!st.audible || !pitchCurvePort[st.port - 1])
            continue;
        for (std::size_t v = 0; v < st.voices.size(); ++v)
            if (!needs[i][v])
                occupyChannel(occupancy[st.port - 1], st.channel, st.voices[v].start, st.voices[v].end);
    }

    // Room for the set-ups and two events per voice, plus the mix values
    // each voice re-sends when its track's curves change.
    std::size_t reserve = 5 * trackCount;
    for (std::size_t i = 0; i < trackCount; ++i) {
        if (!states[i].audible)
            continue;
        std::size_t perVoice = 2;
        // This is only an estimate: curve events and effect-channel set-ups can exceed it, and the
        // vector then grows as usual.
        for (int c = 0; c < 3; ++c)
            perVoice += mix.tracks[i][std::size_t(c)].changes.empty() ? 0 : 1;
        reserve += perVoice * states[i].voices.size();
    }
    out.ownEvents.reserve(reserve);

    // Score tick minus offset is the player tick. With firstTick 1920 and leadIn 120 the offset is
    // 1800, so the first beat plays at 120 and its grace note can start at 0.
    const std::int64_t offset = firstTick - leadIn;
    for (std::size_t i = 0; i < trackCount; ++i) {
        const Track& track = score.tracks[i];
        TrackRenderState& st = states[i];
        const std::size_t mark = out.ownEvents.size();
        const Json* channelRecord = contexts[i].channel;
        // The number lookups below would quietly fall back to their defaults on a malformed
        // record. Calling at() makes the render fail instead, also for a silent track and for a
        // "channel" that is present but null.
        if (channelRecord && !channelRecord->is_object())
            (void)channelRecord->at("bank");  // the JSON library's type error
        const int bank = clamp127(numberOr(channelRecord, "bank", 0));
        const long long volume = numberOr(channelRecord, "volume", 100);
        const long long balance = numberOr(channelRecord, "balance", 64);
        if (st.audible) {
            const int cc = 0xB0 | st.channel;
            // Controller 121 resets the channel's controllers, so it belongs before the values set
            // here. In MIDI a bank select takes effect with the next program change, which is why
            // controller 0 goes ahead of the program.
            out.ownEvents.push_back(Event{0, packMessage(cc, 121, 0), 0, -1, false});
            out.ownEvents.push_back(Event{0, packMessage(cc, 0, bank), 1, -1, false});
            if (track.instrument >= 0)
                out.ownEvents.push_back(Event{0, packMessage(0xC0 | st.channel, track.instrument & 127, 0), 2, -1, false});
            out.ownEvents.push_back(Event{0, packMessage(cc, 7, clamp127(volume)), 1, -1, true});
            out.ownEvents.push_back(Event{0, packMessage(cc, 10, clamp127(balance)), 1, -1, true});
        }
        const auto& curves = mix.tracks[i];
        // The bounds are score ticks that match player ticks 0 to out.endTick. For a silent track
        // the context's flag makes each call return at once.
        for (int c = 0; c < 3; ++c)
            emitAutomation(curves[std::size_t(c)], offset, offset + out.endTick,
                           AutomationContext{st.audible, &out, int(i), offset, st.channel, c});

        if (st.audible) {
            const bool curvesOnPort = pitchCurvePort[st.port - 1];
            ChannelOccupancy& port = occupancy[st.port - 1];
            // Kept per track, because each track has to put its own program, bank, volume and
            // balance on an effect channel it uses.
            bool channelReady[16] = {};
            std::map<std::string, int> sharedCurves;
            std::vector<std::pair<std::int64_t, std::int64_t>> spans;
            if (curvesOnPort) {
                for (std::size_t v = 0; v < st.voices.size(); ++v)
                    if (needs[i][v] && st.voices[v].start < st.voices[v].end)
                        spans.emplace_back(st.voices[v].start, st.voices[v].end);
                std::sort(spans.begin(), spans.end());
                // Sharing needs at least two voices with the same span. Without such a pair the
                // list is emptied, every lookup below finds nothing and no keys are built.
                if (std::adjacent_find(spans.begin(), spans.end()) == spans.end())
                    spans.clear();
            }
            std::vector<NoteIntent> intents;
            intents.reserve(st.voices.size() * 2);
            for (std::size_t v = 0; v < st.voices.size(); ++v) {
                const NoteVoice& voice = st.voices[v];
                if (voice.start >= voice.end)
                    continue;
                const bool fade = voice.fadeIn || std::any_of(voice.continuations.begin(), voice.continuations.end(),
                                                              [](const NoteVoice& c) { return c.fadeIn; });
                const bool full = isFull(voice);
                const bool light = !full && slideFlag(voice);
                int channel = st.channel;
                bool rendered = false;
                if (full || light) {
                    int chosen;
                    bool reuse = false;
                    // The sorted list makes this a binary search; two or more hits mean that
                    // another voice starts and ends with this one.
                    const auto span = std::equal_range(spans.begin(), spans.end(), std::pair{voice.start, voice.end});
                    if (span.second - span.first >= 2) {
                        const std::string key = curveKey(voice, fade);
                        auto found = sharedCurves.find(key);
                        if (found != sharedCurves.end()) {
                            chosen = found->second;
                            reuse = true;
                        } else {
                            // The result is stored even when it is negative, so a second voice
                            // with the same curve does not search again and both stay on the
                            // track's channel.
                            chosen = chooseEffectChannel(port, st.channel, channelRecord, track, voice.start, voice.end);
                            sharedCurves.emplace(key, chosen);
                        }
                    } else {
                        chosen = chooseEffectChannel(port, st.channel, channelRecord, track, voice.start, voice.end);
                    }
                    // With no effect channel the voice stays on the track's own channel, no curve
                    // is emitted, and `rendered` stays false for appendIntents.
                    if (chosen >= 0) {
                        channel = chosen;
                        rendered = true;
                        if (!channelReady[chosen]) {
                            setupEffectChannel(out, chosen, track.instrument, bank, int(std::clamp<long long>(volume, 0, 127)),
                                               int(std::clamp<long long>(balance, 0, 127)));
                            channelReady[chosen] = true;
                        }
                        // The first voice with this key already emitted the curve on the shared
                        // channel; a second copy would only repeat the same events.
                        if (!reuse) {
                            if (full)
                                emitFullCurve(out, chosen, voice, fade);
                            else
                                emitLightCurve(out, chosen, voice);
                        }
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    const AutomationCurve& curve = curves[std::size_t(c)];
                    // On the track's own channel the set-up values still hold for a curve without
                    // changes. An effect channel gets all three values, since an earlier voice may
                    // have left others there.
                    if (channel == st.channel && curve.changes.empty())
                        continue;
                    const int value = clamp127(std::llround(finiteOr(curve.valueAt(voice.start + offset), 0.0)));
                    if (c == 0)
                        out.ownEvents.push_back(Event{voice.start, packMessage(0xC0 | channel, value, 0), 2, -1, false});
                    else
                        out.ownEvents.push_back(
                            Event{voice.start, packMessage(0xB0 | channel, c == 1 ? 7 : 10, value), 1, -1, false});
                }
                // The track's own channel got its automation above; an effect channel needs the
                // part that falls within the voice. Stopping at end - 1 keeps the events off the
                // tick where another voice may take the channel.
                if (channel != st.channel)
                    for (int c = 0; c < 3; ++c)
                        emitAutomation(curves[std::size_t(c)], voice.start + offset, voice.end - 1 + offset,
                                       AutomationContext{true, &out, int(i), offset, channel, c});
                appendIntents(intents, voice, channel, rendered, full || light, st.channel);
                // Voices can ring past the last bar, so the end follows them.
                out.endTick = std::max(out.endTick, voice.end);
            }
            emitNoteEvents(out, intents, st.audible);
            // The voices are not needed again, and clear() alone would keep their memory while the
            // remaining tracks are rendered.
            st.voices.clear();
            st.voices.shrink_to_fit();
        }
        // The top byte of a message carries the port counted from 0: port 2 gives 0x01000000. The
        // loop covers everything added since `mark`, so the helpers above need not know the track
        // or port.
        const std::uint32_t portBits = std::uint32_t(st.port - 1) << 24;
        for (std::size_t e = mark; e < out.ownEvents.size(); ++e) {
            out.ownEvents[e].track = int(i);
            out.ownEvents[e].message = (out.ownEvents[e].message & 0x00ffffffu) | portBits;
        }
    }

    // Segments map player ticks back to score ticks, using the first track's bars. They must all
    // be in place before buildTickOrder runs.
    if (leadIn > 0 && !trackBars.empty() && !trackBars[0].empty()) {
        for (std::size_t j = 0; j < trackBars[0].size(); ++j) {
            const PlayedBar& b = trackBars[0][j];
            out.timeline.segments.push_back(
                TimelineSegment{std::int64_t(b.tick) - firstTick + leadIn, b.tick, b.length, std::int32_t(j)});
        }
    }
    buildTickOrder(out.timeline);

    // The lower bound lies before every change, and those ahead of firstTick are dropped by
    // collectTempoChanges. The upper one turns the end into a score tick: 5000 with firstTick 1920
    // and leadIn 120 gives 6800.
    collectTempoChanges(mix.tempo, std::numeric_limits<std::int64_t>::min() / 2, firstTick + out.endTick - leadIn,
                        TempoContext{leadIn, &tempoMap, firstTick});
    out.tempo.reserve(tempoMap.size());
    for (const auto& [tick, bpm] : tempoMap) {
        // Only the starting tempo can fail here, as collectTempoChanges holds its own values to
        // 1..1000.
        if (bpm < 1 || bpm > 1000)
            throw std::runtime_error("Invalid playback tempo");
        out.tempo.push_back(TempoPoint{tick, bpm});
    }
    // Events were appended track by track and voice by voice, so they are in time order only after
    // this.
    sortEvents(out.ownEvents);
    return out;
}

}  // namespace tavlo::midi
