/*
 * Gathers the mix changes written on beats into value curves for each track plus one shared tempo
 * curve, and converts between ticks and milliseconds. Both MixTimeline constructors set initial
 * values first, then collect changes by tick, and leave sorting, scaling and finalizing to
 * applyChanges. The flat change list is built apart from the curves and can be patched after bars
 * are replaced. Volume and balance changes are written in steps of 8 curve units, so values are
 * multiplied by 8 on the way in and by 0.125 on the way out.
 */
#include "score/mixtimeline.h"

#include "model/score.h"
#include "score/playedbars.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace tavlo {

namespace {

// The change's offset after its beat, held so that beat start + offset
// stays a tick of the score.
std::int64_t gpifOffset(const Json& change)
{
    // A missing or non-integer offset counts as zero, so the change stays on its beat.
    auto it = change.find("_gpifOffset");
    if (it == change.end() || !it->is_number_integer())
        return 0;
    // Unsigned values are capped before the cast, since a huge one would turn negative as a signed
    // integer.
    if (it->is_number_unsigned())
        return std::int64_t(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::uint64_t(tickLimit)));
    return std::clamp<std::int64_t>(it->get<std::int64_t>(), -tickLimit, tickLimit);
}

// The track's channel record in the score document, or null.
const Json* channelRecord(const Score& score, std::size_t track)
{
    const Json* record = midi::songTrackRecord(score, track);
    if (!record)
        return nullptr;
    const Json& t = *record;
    // The channel is returned whatever its JSON type; callers test for an object themselves.
    auto channel = t.find("channel");
    return channel != t.end() ? &*channel : nullptr;
}

double numberOr(const Json& object, const char* key, double fallback)
{
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// Creates or overwrites the entry at the tick. An ordinary change that
// replaces a restore entry ramps from the restored value.
void setChange(AutomationCurve& curve, std::int64_t tick, double value, int duration, bool restore)
{
    // NaN marks an entry that has no restored value to ramp from.
    double restoreValue = std::numeric_limits<double>::quiet_NaN();
    auto it = curve.changes.find(tick);
    if (it != curve.changes.end() && it->second.isRestore && !restore)
        restoreValue = it->second.value;
    curve.changes[tick] = AutomationCurve::Change{value, duration, restoreValue, restore};
}

bool flag(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Holds a pointer into the score's or the played bar's JSON, so it must not outlive them; both
// constructors use up their list before returning.
struct Collected {
    std::int64_t tick;
    int track;
    const Json* change;
    bool restore;
};

Collected collect(std::int64_t tick, int track, const Json& change)
{
    return Collected{tick + gpifOffset(change), track, &change, flag(change, "_restore")};
}

// Curve 0 is the instrument and curves 1 to 6 follow the key order below, hence the k + 1. Channel
// values are already on the curve scale and are not multiplied by 8.
void initialValues(MixTimeline& mix, const Score& score)
{
    mix.tracks.resize(score.tracks.size());
    for (std::size_t t = 0; t < score.tracks.size(); ++t) {
        auto& curves = mix.tracks[t];
        curves[0].initial = score.tracks[t].instrument;
        static const char* keys[] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};
        static const double defaults[] = {100, 64, 0, 0, 0, 0};
        const Json* channel = channelRecord(score, t);
        for (int k = 0; k < 6; ++k) {
            double v = defaults[k];
            if (channel) {
                // at() is called for its exception alone: a channel that is present but not an
                // object stops the build instead of falling back to defaults.
                if (!channel->is_object())
                    (void)channel->at(keys[k]);  // the JSON library's type error
                v = numberOr(*channel, keys[k], defaults[k]);
            }
            curves[std::size_t(k) + 1].initial = v;
        }
    }
    mix.tempo.initial = score.tempo;
}

void applyChanges(MixTimeline& mix, std::vector<Collected>& collected)
{
    // At equal ticks a restore entry must come first, because setChange takes the restored value
    // from the entry it replaces. The stable sort keeps other ties in collection order, so on a
    // shared curve the later track's change wins.
    std::stable_sort(collected.begin(), collected.end(), [](const Collected& a, const Collected& b) {
        return a.tick != b.tick ? a.tick < b.tick : (a.restore && !b.restore);
    });
    for (const Collected& c : collected) {
        static const char* keys[] = {"instrument", "volume", "balance", "tempo"};
        // For k = 0 to 2 the key index is also the curve index; 3 is the tempo, which lives
        // outside the tracks.
        for (int k = 0; k < 4; ++k) {
            auto item = c.change->find(keys[k]);
            if (item == c.change->end() || !item->is_object())
                continue;
            double value = numberOr(*item, "value", 0);
            // A written 12 becomes 96, while 16 would give 128 and is held to 127.
            if (k == 1 || k == 2)
                value = std::clamp(value * 8, 0.0, 127.0);
            int duration = 0;
            // Instrument changes keep duration 0 whatever the item says.
            if (k != 0) {
                auto d = item->find("duration");
                if (d != item->end() && d->is_number())
                    duration = int(std::clamp(d->get<double>(), 0.0, 127.0));
            }
            if (k == 3) {
                setChange(mix.tempo, c.tick, value, duration, c.restore);
                continue;
            }
            // An instrument change stays on its own track even when it carries the allTracks flag.
            const bool allTracks = k != 0 && flag(*item, "allTracks");
            for (int t = 0; t < static_cast<int>(mix.tracks.size()); ++t)
                if (t == c.track || allTracks)
                    setChange(mix.tracks[std::size_t(t)][std::size_t(k)], c.tick, value, duration, c.restore);
        }
    }
    // Curves are finalized once all entries are in, the tempo included.
    for (auto& curves : mix.tracks)
        for (AutomationCurve& curve : curves)
            curve.finalize();
    mix.tempo.finalize();
}

}  // namespace

namespace {

// Appends the mix-table changes of bar `b` of track `t` in beat order.
void appendBarChanges(const Score& score, int t, int b, std::vector<MixTableChangeRef>& out)
{
    const Bar& bar = score.tracks[std::size_t(t)].bars[std::size_t(b)];
    // Positions are counted per voice and before the filter below, so beats without a change count
    // too. moveMixTableChanges finds beats by the same count; the two must stay alike.
    int index[2] = {0, 0};
    for (const Beat& beat : bar.beats) {
        const int voice = beat.voice == 1 ? 1 : 0;
        const int position = index[voice]++;
        if (!beat.mixTableChange.is_object() || beat.start >= bar.start + bar.length)
            continue;
        // The bar test above uses the beat's own start, so an offset may carry the change out of
        // its bar. Only the resulting tick is clamped, to 0 .. tickLimit - 1.
        out.push_back(MixTableChangeRef{
            t, b, beat.voice, position,
            int(std::clamp<std::int64_t>(beat.start + gpifOffset(beat.mixTableChange), 0, tickLimit - 1)),
            beat.mixTableChange});
    }
}

}  // namespace

std::vector<MixTableChangeRef> listMixTableChanges(const Score& score)
{
    std::vector<MixTableChangeRef> out;
    for (int t = 0; t < static_cast<int>(score.tracks.size()); ++t)
        for (int b = 0; b < static_cast<int>(score.tracks[std::size_t(t)].bars.size()); ++b)
            appendBarChanges(score, t, b, out);
    // Stability leaves changes on one tick in the order of track, then bar, then beat.
    std::stable_sort(out.begin(), out.end(),
                     [](const MixTableChangeRef& a, const MixTableChangeRef& b) { return a.tick < b.tick; });
    return out;
}

// Entries before the edit are kept, those in removed bars are dropped and later ones are
// renumbered. With index 2, removed 1 and inserted 3, a change in bar 5 moves to bar 7. The score
// must already be in its new state.
void moveMixTableChanges(std::vector<MixTableChangeRef>& changes, const Score& score, int index, int inserted,
                         int removed)
{
    std::vector<MixTableChangeRef> out;
    out.reserve(changes.size());
    for (MixTableChangeRef& c : changes) {
        if (c.bar < index) {
            out.push_back(std::move(c));
            continue;
        }
        if (c.bar < index + removed)
            continue;
        c.bar += inserted - removed;
        // The beat moved with its bar; its tick is taken afresh, as the
        // list of the whole score clamps it. A list that does not fit the
        // score is built afresh.
        const Beat* moved = nullptr;
        // The indices come from the old list, so they are checked against the new score before
        // use.
        if (c.track >= 0 && std::size_t(c.track) < score.tracks.size() && c.bar >= 0
            && std::size_t(c.bar) < score.tracks[std::size_t(c.track)].bars.size()) {
            int position = 0;
            const int voice = c.voice == 1 ? 1 : 0;
            for (const Beat& beat : score.tracks[std::size_t(c.track)].bars[std::size_t(c.bar)].beats)
                if ((beat.voice == 1 ? 1 : 0) == voice && position++ == c.index) {
                    moved = &beat;
                    break;
                }
        }
        // Some entries may already have been moved out of the list here, which does no harm
        // because the rebuild replaces all of it.
        if (!moved || !moved->mixTableChange.is_object()) {
            changes = listMixTableChanges(score);
            return;
        }
        c.tick = int(std::clamp<std::int64_t>(moved->start + gpifOffset(moved->mixTableChange), 0, tickLimit - 1));
        out.push_back(std::move(c));
    }
    // The inserted bars have no old entries, so their changes are read from the score; the bound
    // on b covers tracks that end early.
    for (int t = 0; t < static_cast<int>(score.tracks.size()); ++t) {
        const int bars = static_cast<int>(score.tracks[std::size_t(t)].bars.size());
        for (int b = index; b < index + inserted && b < bars; ++b)
            appendBarChanges(score, t, b, out);
    }
    // The whole list is sorted by tick, its ties in the order the bars are
    // walked: track, bar, then the bar's beats (voice 0, then voice 1).
    std::sort(out.begin(), out.end(), [](const MixTableChangeRef& a, const MixTableChangeRef& b) {
        // Track, bar, voice and position together identify one beat, so no two keys are equal and
        // an unstable sort gives a fixed order.
        const auto key = [](const MixTableChangeRef& c) {
            return std::tuple(c.tick, c.track, c.bar, c.voice == 1 ? 1 : 0, c.index);
        };
        return key(a) < key(b);
    });
    changes = std::move(out);
}

// The test must match the one in the MixTimeline constructor for written scores, or a bar with
// automation would be reported as having none. The end is computed in 64 bits so that it cannot
// overflow.
bool barHasAutomation(const Bar& bar)
{
    const std::int64_t end = std::int64_t(bar.start) + bar.length;
    for (const Beat& beat : bar.beats)
        if (std::int64_t(beat.start) < end && (beat.mixTableChange.is_object() || beat.tempo > 0))
            return true;
    return false;
}

bool holdsNoChanges(const MixTimeline& mix)
{
    if (!mix.tempo.changes.empty())
        return false;
    for (const auto& curves : mix.tracks)
        for (const AutomationCurve& curve : curves)
            if (!curve.changes.empty())
                return false;
    return true;
}

// Ticks here are those of the written score, with each bar visited once.
MixTimeline::MixTimeline(const Score& score)
{
    initialValues(*this, score);
    std::vector<Collected> collected;
    for (int t = 0; t < static_cast<int>(score.tracks.size()); ++t) {
        for (const Bar& bar : score.tracks[std::size_t(t)].bars) {
            for (const Beat& beat : bar.beats) {
                if (std::int64_t(beat.start) >= std::int64_t(bar.start) + bar.length)
                    continue;
                // A beat's own tempo counts only when it has no mix-table object. It enters the
                // curve at once, so a collected tempo change on the same tick is applied later and
                // overwrites it.
                if (beat.mixTableChange.is_object())
                    collected.push_back(collect(beat.start, t, beat.mixTableChange));
                else if (beat.tempo > 0)
                    setChange(tempo, beat.start, beat.tempo, 0, false);
            }
        }
    }
    applyChanges(*this, collected);
}

// Ticks here are played ticks, so a bar that is repeated contributes its changes again on each
// pass. Every BeatRef must point to a beat.
MixTimeline::MixTimeline(const Score& score, const std::vector<std::vector<midi::PlayedBar>>& trackBars)
{
    initialValues(*this, score);
    std::vector<Collected> collected;
    for (int t = 0; t < static_cast<int>(trackBars.size()); ++t) {
        for (const midi::PlayedBar& bar : trackBars[std::size_t(t)]) {
            if (bar.length <= 0)
                continue;
            // The restore change sits at the bar's start, so a change on the first beat can ramp
            // from it.
            if (bar.restore.is_object())
                collected.push_back(collect(bar.tick, t, bar.restore));
            const std::int64_t end = std::int64_t(bar.tick) + bar.length;
            for (const midi::BeatRef& ref : bar.beats) {
                if (ref.tick >= end)
                    continue;
                if (ref.beat->mixTableChange.is_object())
                    collected.push_back(collect(ref.tick, t, ref.beat->mixTableChange));
                else if (ref.beat->tempo > 0)
                    setChange(tempo, ref.tick, ref.beat->tempo, 0, false);
            }
        }
    }
    applyChanges(*this, collected);
}

Json makeRestoreChange(const MixTimeline& mix, int track, std::int64_t t)
{
    // A track index out of range throws here.
    const auto& curves = mix.tracks.at(std::size_t(track));
    auto item = [](double value) { return Json{{"value", value}, {"duration", 0}, {"allTracks", false}}; };
    Json change = Json::object();
    change["_restore"] = true;
    change["instrument"] = item(curves[0].valueAt(t));
    // Undoes the factor 8 of applyChanges: a curve value of 100 is written as 12.5 and read back
    // as 100.
    change["volume"] = item(curves[1].valueAt(t) * 0.125);
    change["balance"] = item(curves[2].valueAt(t) * 0.125);
    change["tempo"] = Json{{"value", mix.tempo.valueAt(t)}, {"duration", 0}};
    return change;
}

// Builds a timeline of the whole score on each call, so reading many ticks this way is costly.
Json mixValuesAt(const Score& score, int track, std::int64_t t)
{
    const MixTimeline mix(score);
    const auto& curves = mix.tracks.at(std::size_t(track));
    Json out = Json::object();
    out["instrument"] = std::lround(curves[0].valueAt(t));
    static const char* keys[] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};
    // Rounds halves away from zero: the default volume 100 gives 12.5 and is reported as 13.
    for (int k = 0; k < 6; ++k)
        out[keys[k]] = std::lround(curves[std::size_t(k) + 1].valueAt(t) * 0.125);
    const Json* channel = channelRecord(score, std::size_t(track));
    // The bank has no curve and comes straight from the channel record, unscaled.
    out["bank"] = channel && channel->is_object() ? std::lround(numberOr(*channel, "bank", 0)) : 0L;
    out["tempo"] = std::lround(mix.tempo.valueAt(t));
    return out;
}

namespace midi {

// The points must be in tick order, since each time is built on the entry before it. At 120 bpm a
// quarter note of 960 ticks lasts 500 ms, so a point at tick 1920 falls at 1000 ms. A point at
// tick 0 follows the fixed first entry at the same time.
std::vector<Timeline::TempoEntry> tempoMap(const std::vector<TempoPoint>& points, int percent)
{
    std::vector<Timeline::TempoEntry> out;
    out.push_back(Timeline::TempoEntry{0, 0.0, 120});
    for (const TempoPoint& p : points) {
        const Timeline::TempoEntry& prev = out.back();
        const double ms = prev.milliseconds + double(p.tick - prev.tick) * 60000.0 / (prev.bpm * 960.0);
        // The rounded tempo also times the stretch up to the next point, so the stored bpm and
        // milliseconds agree.
        const int bpm = std::max(static_cast<int>(std::lround(percent * double(p.bpm) / 100.0)), 1);
        out.push_back(Timeline::TempoEntry{p.tick, ms, bpm});
    }
    return out;
}

double tempoMapMilliseconds(const std::vector<Timeline::TempoEntry>& map, std::int64_t tick)
{
    if (map.empty())
        return double(tick) * 60000.0 / (120 * 960.0);
    // Among entries on one tick the last is chosen, so a tempo point at tick 0 overrides the
    // leading 120.
    auto it = std::upper_bound(map.begin(), map.end(), tick,
                               [](std::int64_t t, const Timeline::TempoEntry& e) { return t < e.tick; });
    const Timeline::TempoEntry& e = it == map.begin() ? map.front() : *(it - 1);
    // Before the first entry the difference is negative and the time runs backwards from it. The
    // floor of 1 bpm prevents a division by zero.
    return double(tick - e.tick) * 60000.0 / (std::max(e.bpm, 1) * 960.0) + e.milliseconds;
}

// The inverse of tempoMapMilliseconds, for a map with ascending times. With an entry at tick 1920,
// 1000 ms and 60 bpm, 1250 ms lies 240 ticks further, at tick 2160.
std::int64_t tempoMapTick(const std::vector<Timeline::TempoEntry>& map, double milliseconds)
{
    if (map.empty())
        return std::int64_t(milliseconds * 120 * 960.0 / 60000.0);
    auto it = std::upper_bound(map.begin(), map.end(), milliseconds,
                               [](double m, const Timeline::TempoEntry& e) { return m < e.milliseconds; });
    const Timeline::TempoEntry& e = it == map.begin() ? map.front() : *(it - 1);
    return e.tick + std::int64_t((milliseconds - e.milliseconds) * std::max(e.bpm, 1) * 960.0 / 60000.0);
}

}  // namespace midi
}  // namespace tavlo
