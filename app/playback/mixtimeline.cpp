/*
 * Turns the mix-table changes and tempo marks of a score into per-track automation curves and one
 * shared tempo curve, and turns tempo curves into points and a time map. The constructor sets
 * initial values from the channel records, gathers the changes of all tracks, sorts them by tick
 * and writes them through setChange, which keeps each curve sorted with one change per tick.
 * appendTempoSteps depends on that order when it breaks ramps into small tempo steps. tempoMap
 * then adds up milliseconds from point to point, so its input must be in tick order.
 */
#include "playback/mixtimeline.h"

#include "model/score.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

// A missing or non-integer offset counts as 0.
int gpifOffset(const Json& change)
{
    auto it = change.find("_gpifOffset");
    return it != change.end() && it->is_number_integer() ? static_cast<int>(it->get<std::int64_t>()) : 0;
}

// The track's channel record in the score document, or null.
const Json* channelRecord(const Score& score, std::size_t track)
{
    if (!score.document.is_object())
        return nullptr;
    auto song = score.document.find("song");
    if (song == score.document.end() || !song->is_object())
        return nullptr;
    auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track >= tracks->size())
        return nullptr;
    const Json& t = (*tracks)[track];
    if (!t.is_object())
        return nullptr;
    auto channel = t.find("channel");
    return channel != t.end() ? &*channel : nullptr;
}

double numberOr(const Json& object, const char* key, double fallback)
{
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// Inserts in tick order; a change already at the same tick is replaced, so the last writer wins.
// The constructor relies on this for its precedence rules.
void setChange(AutomationCurve& curve, long tick, double value, int duration)
{
    auto it = std::lower_bound(curve.changes.begin(), curve.changes.end(), tick,
                               [](const AutomationCurve::Change& c, long t) { return c.tick < t; });
    if (it != curve.changes.end() && it->tick == tick)
        *it = AutomationCurve::Change{tick, value, duration};
    else
        curve.changes.insert(it, AutomationCurve::Change{tick, value, duration});
}

}  // namespace

std::vector<MixTableChangeRef> listMixTableChanges(const Score& score)
{
    std::vector<MixTableChangeRef> out;
    for (int t = 0; t < static_cast<int>(score.tracks.size()); ++t) {
        const Track& track = score.tracks[t];
        for (int b = 0; b < static_cast<int>(track.bars.size()); ++b) {
            const Bar& bar = track.bars[b];
            int index[2] = {0, 0};
            for (const Beat& beat : bar.beats) {
                const int voice = beat.voice == 1 ? 1 : 0;
                // Counted before the filter below, so the position is the beat's place among all
                // beats of its voice, not among those with changes.
                const int position = index[voice]++;
                // The bar test uses the beat's own start; the offset added afterwards may move the
                // tick out of the bar.
                if (!beat.mixTableChange.is_object() || beat.start >= bar.start + bar.length)
                    continue;
                out.push_back(MixTableChangeRef{t, b, beat.voice, position,
                                                beat.start + gpifOffset(beat.mixTableChange), beat.mixTableChange});
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MixTableChangeRef& a, const MixTableChangeRef& b) { return a.tick < b.tick; });
    return out;
}

MixTimeline::MixTimeline(const Score& score)
{
    tracks.resize(score.tracks.size());
    for (std::size_t t = 0; t < score.tracks.size(); ++t) {
        auto& curves = tracks[t];
        // Curve order: 0 is the instrument, and 1 to 6 follow the key list below, which is why
        // values go to k + 1.
        curves[0].initial = score.tracks[t].instrument;
        static const char* keys[] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};
        static const double defaults[] = {100, 64, 0, 0, 0, 0};
        const Json* channel = channelRecord(score, t);
        for (int k = 0; k < 6; ++k) {
            double v = defaults[k];
            if (channel) {
                // A missing channel record means defaults, but one that is present and not an
                // object makes at() throw.
                if (!channel->is_object())
                    (void)channel->at(keys[k]);  // the JSON library's type error
                v = numberOr(*channel, keys[k], defaults[k]);
            }
            curves[k + 1].initial = v;
        }
    }
    tempo.initial = score.tempo;

    struct Collected {
        long tick;
        int track;
        const Json* change;
        bool restore;
    };
    std::vector<Collected> collected;
    for (int t = 0; t < static_cast<int>(score.tracks.size()); ++t) {
        for (const Bar& bar : score.tracks[t].bars) {
            for (const Beat& beat : bar.beats) {
                if (beat.start >= bar.start + bar.length)
                    continue;
                if (beat.mixTableChange.is_object()) {
                    const Json& c = beat.mixTableChange;
                    auto r = c.find("_restore");
                    collected.push_back(Collected{beat.start + gpifOffset(c), t, &c,
                                                  r != c.end() && r->is_boolean() && r->get<bool>()});
                } else if (beat.tempo > 0) {
                    setChange(tempo, beat.start, beat.tempo, 0);
                }
            }
        }
    }
    // At equal ticks restoring changes go first, so an ordinary change at that tick overwrites
    // them in setChange. The stable sort keeps track order for the rest.
    std::stable_sort(collected.begin(), collected.end(), [](const Collected& a, const Collected& b) {
        return a.tick != b.tick ? a.tick < b.tick : (a.restore && !b.restore);
    });
    for (const Collected& c : collected) {
        static const char* keys[] = {"instrument", "volume", "balance", "tempo"};
        for (int k = 0; k < 4; ++k) {
            auto item = c.change->find(keys[k]);
            if (item == c.change->end() || !item->is_object())
                continue;
            double value = numberOr(*item, "value", 0);
            // Volume and balance are scaled by 8 onto the MIDI range: 10 becomes 80, and 16 gives
            // 128, which is held to 127. The initial values above are not scaled.
            if (k == 1 || k == 2)
                value = std::clamp(value * 8, 0.0, 127.0);
            int duration = 0;
            if (k != 0) {
                auto d = item->find("duration");
                if (d != item->end() && d->is_number())
                    duration = std::clamp(static_cast<int>(d->get<double>()), 0, 127);
            }
            // Tempo is shared by the whole score, so it skips the track selection below.
            if (k == 3) {
                setChange(tempo, c.tick, value, duration);
                continue;
            }
            const int curve = k == 0 ? 0 : k;  // instrument 0, volume 1, balance 2
            auto all = item->find("allTracks");
            // An instrument change stays on its own track even when it is flagged for all tracks.
            const bool allTracks = k != 0 && all != item->end() && all->is_boolean() && all->get<bool>();
            for (int t = 0; t < static_cast<int>(tracks.size()); ++t)
                if (t == c.track || allTracks)
                    setChange(tracks[t][curve], c.tick, value, duration);
        }
    }
}

// Appends the points that fall within fromTick..toTick, both included, with bpm rounded and at
// least 1.
void AutomationCurve::appendTempoSteps(long fromTick, long toTick, std::vector<TempoPoint>& out) const
{
    if (toTick < fromTick || changes.empty())
        return;
    // Starts from the last change at or before fromTick, since its ramp may still be running
    // there.
    std::size_t i = 0;
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (changes[k].tick <= fromTick)
            i = k;
    for (; i < changes.size() && changes[i].tick <= toTick; ++i) {
        const Change& c = changes[i];
        if (c.duration == 0) {
            if (c.tick >= fromTick)
                out.push_back(TempoPoint{c.tick, std::max(1, static_cast<int>(std::lround(c.value)))});
            continue;
        }
        const long span = static_cast<long>(c.duration) * 960;
        if (c.tick + span < fromTick)
            continue;
        const double f = valueAt(c.tick);
        // One step for each started bpm of difference: from 120 to 124 over duration 1 (960 ticks)
        // n is 4, giving 121 at +240, 122 at +480, 123 at +720 and 124 at +960.
        const long n = std::max(1L, static_cast<long>(std::ceil(std::abs(c.value - f))));
        if (c.tick >= fromTick)
            out.push_back(TempoPoint{c.tick, std::max(1, static_cast<int>(std::lround(f)))});
        // The next change cuts a ramp short and owns its own tick, which keeps the points in
        // ascending order.
        const long nextTick = i + 1 < changes.size() ? changes[i + 1].tick : tickLimit;
        for (long s = 1; s <= n; ++s) {
            const long tick = c.tick + s * span / n;
            if (tick > toTick || tick >= nextTick)
                break;
            if (tick >= fromTick)
                out.push_back(TempoPoint{tick, std::max(1, static_cast<int>(std::lround(f + (c.value - f) * s / n)))});
        }
    }
}

namespace midi {

std::vector<Timeline::TempoEntry> tempoMap(const std::vector<TempoPoint>& points, int percent)
{
    std::vector<Timeline::TempoEntry> out;
    out.push_back(Timeline::TempoEntry{0, 0.0, 120});
    for (const TempoPoint& p : points) {
        const Timeline::TempoEntry& prev = out.back();
        // 960 ticks make a quarter note: 960 ticks at 120 bpm add 500 ms. Computed before
        // push_back, which may invalidate `prev`.
        const double ms = prev.milliseconds + double(p.tick - prev.tick) * 60000.0 / (prev.bpm * 960.0);
        // Later times build on the rounded bpm, so the map agrees with the tempo stored in it: 50
        // percent of 120 gives 60.
        const int bpm = std::max(static_cast<int>(std::lround(percent * double(p.bpm) / 100.0)), 1);
        out.push_back(Timeline::TempoEntry{p.tick, ms, bpm});
    }
    return out;
}

}  // namespace midi
}  // namespace tavlo
