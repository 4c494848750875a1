// ScorePage::relayout and the row measurement it drives.

#include "view/scorepage.h"

#include "score/tuninglabel.h"
#include "score/headerfooter.h"
#include "score/mixtimeline.h"
#include "score/tunings.h"
#include "view/barmetrics.h"
#include "view/chordblock.h"
#include "view/invalidate.h"
#include "view/multitracklayout.h"
#include "view/pageheader.h"
#include "view/rowgeometry.h"
#include "shell/textstyles.h"
#include "view/tracklayout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <functional>
#include <memory>

using namespace tavlo;

namespace {

// Rebuilds the whole page layout of ScorePage and measures the rows it consists of. relayout
// derives the page geometry from the song's settings, has the bars laid out into systems, gets a
// height and lane positions per row from measureRow, stacks the rows into pages, then sizes the
// widget and works out what to repaint. measureRow folds per-bar metrics from barMetrics, which
// rely on the track's paint cache. Rows are reused through rowMemo, whose stale flags
// markRowsStale sets and relayout clears at its end. The page's display flags must match a track
// before its rows are measured. Lengths are in units of 1/96 inch.
constexpr double unitsPerMm = 3.7795275590551185;

// Converts a role's point size to units of 1/96 inch, so 12 points give 16. A role without a
// positive size gives 0, which the callers take as the signal to use their own default.
double styleSize(int role)
{
    const double p = scoreTextStyles[role].pointSize;
    return p > 0 ? p * 96.0 / 72.0 : 0.0;
}

// Line height of the tempo mark: 1.2 times the style size, but not below 15.118. A 12 point style
// gives 16 * 1.2 = 19.2. Callers add the excess over 15.118 to their distances, so a large tempo
// font pushes the music down and a small one changes nothing.
double tempoFontHeight()
{
    const double s = styleSize(TempoMarkRole);
    return s > 0 ? std::max(15.118110656738281, s * 1.2) : 15.3;
}

// Returns a reference to one static object, so that the lookup helpers below can return references
// even when there is nothing to refer to.
const Json& emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

// A number of an object with a default for a missing key.
double numberAt(const Json& object, const char* key, double fallback)
{
    auto it = object.find(key);
    // A stored null counts as a missing key.
    if (it == object.end() || it->is_null())
        return fallback;
    return it->get<double>();
}

// Takes a value of boolean type and nothing else: a number such as 1, a null or a missing key
// gives the fallback, as does a record that is no object.
bool flagAt(const Json& object, const char* key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Checks each level of the document, so a missing song, a track list of another type or an index
// out of range ends in the empty object and callers can search the result directly. The reference
// points into `song` and lasts as long as that record does.
const Json& trackRecord(const Json& song, int track)
{
    if (!song.is_object())
        return emptyObject();
    auto tracks = song.find("tracks");
    if (tracks == song.end() || !tracks->is_array() || track < 0 || track >= static_cast<int>(tracks->size()))
        return emptyObject();
    const Json& t = (*tracks)[static_cast<std::size_t>(track)];
    return t.is_object() ? t : emptyObject();
}

// Goes through trackRecord, so a track that does not exist simply has no settings and flagAt then
// answers with its defaults.
const Json& trackSettings(const Json& song, int track)
{
    const Json& t = trackRecord(song, track);
    auto settings = t.find("settings");
    return settings != t.end() && settings->is_object() ? *settings : emptyObject();
}

// Compares the bar numbers and the beat columns, not x or width. relayout uses it in the
// multitrack layout to decide whether the rows of a system can be taken over. Lists that share
// their data are equal without a walk through the bars.
bool sameBars(const QList<BarLayout>& a, const QList<BarLayout>& b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].bar != b[i].bar || a[i].beatX != b[i].beatX)
            return false;
    return true;
}

// The largest std::size_t, so the test `b < listed.size()` in barMetrics rejects it without a
// check of its own.
constexpr std::size_t noBarIndex = static_cast<std::size_t>(-1);

// Index of `bar` in the track's bar list, noBarIndex when it is not there.
std::size_t barIndexIn(const Track& track, const Bar& bar)
{
    const Bar* first = track.bars.data();
    // std::less orders pointers even when they belong to different arrays, which the plain
    // operator does not promise. The subtraction below runs only once the bar is known to lie
    // inside the track's array.
    const std::less<const Bar*> before;
    if (track.bars.empty() || before(&bar, first) || !before(&bar, first + track.bars.size()))
        return noBarIndex;
    return static_cast<std::size_t>(&bar - first);
}

// Moves a measured row by moving its vertical positions together. fingeringHeight and pageIndex
// stay out because they are no positions. A new vertical position in SystemRow belongs in this
// list too, or it stays behind when the row is placed.
void shiftRow(SystemRow& row, double dy)
{
    double* fields[] = {&row.top,    &row.notationTop,    &row.tabTop,       &row.bottom,
                        &row.markerY, &row.textY,         &row.chordY,       &row.tempoY,
                        &row.endingY, &row.directionY,    &row.belowNotationY, &row.tripletFeelY,
                        &row.aboveTablatureY, &row.lyricsY};
    for (double* f : fields)
        *f += dy;
}

}  // namespace

// Reads the track's options from songOverride when that is set, otherwise from the score
// document's "song". With neither, `song` still points at the null override, trackSettings gives
// the empty object, and the result is notation and tablature on and the rest off.
TrackDisplayOptions ScorePage::trackDisplayOptions(int track) const
{
    const Json* song = &songOverride;
    if (songOverride.is_null() && score && score->document.is_object()) {
        auto it = score->document.find("song");
        if (it != score->document.end())
            song = &*it;
    }
    const Json& s = trackSettings(*song, track);
    TrackDisplayOptions o;
    o.notation = flagAt(s, "notation", true);
    o.tablature = flagAt(s, "tablature", true);
    o.forceHorizontal = flagAt(s, "forceHorizontal", false);
    o.diagramsInScore = flagAt(s, "diagramsInScore", false);
    o.diagramsAreBelow = flagAt(s, "diagramsAreBelow", false);
    o.showRhythm = flagAt(s, "showRhythm", false);
    o.extendRhythmic = flagAt(s, "extendRhythmic", false);
    o.autoLetRing = flagAt(s, "autoLetRing", false);
    return o;
}

// Combines the track's own options with the page-wide hide flags into the flags that measuring
// reads. It overwrites the result for the previous track, so relayout calls it again whenever it
// turns to another track's row.
void ScorePage::applyTrackDisplayOptions(const TrackDisplayOptions& o)
{
    bool notation = o.notation && !hideStandardNotation;
    bool tablature = o.tablature && !hideTablature;
    // A row must show at least one staff. A track that has only notation still gets its tablature
    // when standard notation is hidden; a track with both switched off and nothing hidden gets
    // notation.
    if (!notation && !tablature) {
        if (hideStandardNotation)
            tablature = true;
        else
            notation = true;
    }
    // Only changed values are written: pages painted on several threads at
    // once apply the same options and so never write.
    auto set = [](tavlo::PaintFlag& field, bool value) {
        if (field != value)
            field = value;
    };
    set(showNotation, notation);
    set(showTablature, tablature);
    set(forceHorizontal, o.forceHorizontal);
    set(diagramsInScore, o.diagramsInScore);
    set(diagramsAreBelow, o.diagramsAreBelow);
    set(diagramsBelowStaff, o.diagramsAreBelow && !o.diagramsInScore);
    set(showRhythm, o.showRhythm);
    set(extendRhythm, o.showRhythm && o.extendRhythmic);
}

// Tells whether the input cursor stands in the free space behind the last beat of its voice: the
// cursor's bar if so, else -1. relayout then lays out a placeholder beat there. The cursor must be
// past the voice's beats, before the end of the bar and after its start. Export has no cursor and
// gives -1.
int ScorePage::cursorTailBar() const
{
    if (exportMode || !score || score->tracks.empty() || currentTrack < 0
        || currentTrack >= static_cast<int>(score->tracks.size()))
        return -1;
    const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
    if (cursorBar < 0 || cursorBar >= static_cast<int>(track.bars.size()))
        return -1;
    const Bar& bar = track.bars[static_cast<std::size_t>(cursorBar)];
    int n = 0;
    const Beat* last = nullptr;
    // Counts the beats of the cursor's voice and remembers the last one in stored order; beats of
    // other voices do not matter here.
    for (const Beat& b : bar.beats)
        if (b.voice == cursorVoice) {
            ++n;
            last = &b;
        }
    // The cursor is on an existing beat, which already has a column.
    if (cursorBeat < n)
        return -1;
    // At or beyond the end of the bar there is no room left for another beat.
    if (cursorTick() >= static_cast<long>(bar.start) + bar.length)
        return -1;
    long p;
    // The cached tick belongs to one bar and voice, so it counts only when both match the cursor.
    if (cachedCursorTick >= 0 && cachedCursorKey == std::make_pair(cursorBar, cursorVoice)) {
        p = cachedCursorTick;
    } else {
        if (bar.beats.empty())
            return -1;
        // Where the voice's last beat ends; a beat of status 0 adds no length. With a bar starting
        // at 3840 and a last beat at 3840 of 960 ticks this is 4800, which lies after the start,
        // so the bar is returned. A voice without beats gives the bar's start and thus -1.
        p = last ? last->start + (last->status != 0 ? last->ticks : 0) : bar.start;
    }
    return p > bar.start ? cursorBar : -1;
}

// Brings the track's cache up to date in three steps: build it on first use, refresh it when
// dirty, then rescan the vibratos from the first stale bar. The order matters because the rescan
// works on the refreshed entries. The score must exist and `track` must be a valid index, as
// neither is checked.
TrackPaintCache& ScorePage::trackPaintCache(int track)
{
    auto it = trackPaintCaches.find(track);
    if (it == trackPaintCaches.end()) {
        // A new cache gets a new generation, so bar metrics measured against an earlier one no
        // longer match it and barMetrics compares their vibrato flags before it uses them again.
        ++paintCacheGeneration;
        it = trackPaintCaches.emplace(track, buildTrackPaintCache(score->tracks[static_cast<std::size_t>(track)],
                                                                  paintCacheGeneration))
                 .first;
    }
    const Track& t = score->tracks[static_cast<std::size_t>(track)];
    if (it->second.dirty)
        refreshTrackPaintCache(t, it->second);
    if (it->second.vibratoStaleFrom >= 0) {
        // Rescanned bars whose entries came out as before keep their metrics and rows.
        static thread_local std::vector<int> changed;
        // The buffer outlives the call to keep its capacity, so the bars of the last call have to
        // go first.
        changed.clear();
        rescanStaleVibratos(t, it->second, &changed);
        for (const int b : changed) {
            // Their metrics compare the vibrato flags again; their rows are measured again.
            if (auto m = barMetricsCache.find(&t.bars[static_cast<std::size_t>(b)]); m != barMetricsCache.end())
                m->second.generation = -1;
            // An edited bar was judged by invalidateBar (whose runs it is in is
            // checked when its repaint is chosen); a later bar's runs changed.
            const bool compared = rowMemo.valid && track == rowMemo.key.track && b >= 0
                                  && static_cast<std::size_t>(b) < rowMemo.staleBars.size()
                                  && (rowMemo.staleBars[static_cast<std::size_t>(b)] & RowMemo::compared);
            // A bar already flagged as compared is marked without reachesFar, so damagedBars can
            // still limit the repaint to columns. For other bars reachesFar is set, and
            // damagedBars then gives up on columns so that whole rows are repainted.
            markRowsStale(track, b, compared);
        }
    }
    return it->second;
}

namespace {

// The row's bars sit where they sat before, and those not damaged are laid
// out exactly as before.
bool sameColumnsOutside(const QList<BarLayout>& now, const QList<BarLayout>& before, const std::vector<char>& damaged)
{
    // A shared list is the same list, so the bars need no comparison.
    if (now.isSharedWith(before))
        return true;
    if (now.size() != before.size())
        return false;
    for (qsizetype k = 0; k < now.size(); ++k) {
        const BarLayout& a = now[k];
        const BarLayout& b = before[k];
        // Position and width must agree for damaged bars as well: a damaged column that became
        // wider or moved could not be repainted within its old bounds.
        if (a.bar != b.bar || a.x != b.x || a.width != b.width) {
            return false;
        }
        // A bar number outside the flag list counts as undamaged and therefore has to be equal in
        // full.
        const bool hit = a.bar >= 0 && static_cast<std::size_t>(a.bar) < damaged.size()
                         && damaged[static_cast<std::size_t>(a.bar)];
        if (!hit && !(a == b))
            return false;
    }
    return true;
}

}  // namespace

// One flag per bar for the columns that must be painted again after an edit. An empty result means
// the damage cannot be narrowed to columns, and relayout then repaints stale rows whole. The
// reference is to a buffer of the thread that the next call overwrites, and it has to be asked
// before relayout clears the stale flags.
const std::vector<char>& ScorePage::damagedBars()
{
    static thread_local std::vector<char> out;
    out.clear();
    if (!rowMemo.valid || multitrack || !score || currentTrack < 0
        || currentTrack >= static_cast<int>(score->tracks.size()) || rowMemo.key.track != currentTrack)
        return out;
    const std::vector<char>& stale = rowMemo.staleBars;
    const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
    // Flags of a different bar count do not describe this track's bars.
    if (stale.size() != track.bars.size())
        return out;
    bool any = false;
    for (const char flags : stale) {
        // One bar whose change may reach beyond its neighbours is enough to give up on columns for
        // the whole page.
        if (flags & RowMemo::reachesFar)
            return out;
        any = any || flags != 0;
    }
    auto cache = trackPaintCaches.find(currentTrack);
    // The arcs, spans and vibrato runs used below come from the paint cache, so it has to be
    // current; this method does not refresh it.
    if (!any || cache == trackPaintCaches.end() || cache->second.dirty || cache->second.vibratoStaleFrom >= 0)
        return out;
    const TrackPaintCache& c = cache->second;
    // A vibrato run's wave lies as high as its highest note: an edited bar
    // in a run changes the whole run.
    if (!c.vibratoBeats.empty())
        for (std::size_t b = 0; b < stale.size(); ++b)
            if (stale[b])
                for (const Beat& beat : track.bars[b].beats)
                    if (auto v = c.vibratoBeats.find(&beat);
                        v != c.vibratoBeats.end() && (v->second.noteVibrato || v->second.beatVibrato))
                        return out;
    // The edited bars (their neighbours are stale only to be measured again:
    // what of them depends on an edited bar is found below).
    out.assign(stale.size(), 0);
    for (std::size_t b = 0; b < stale.size(); ++b) {
        // Neighbours marked by markRowsStale carry the stale flag without `compared` and are
        // skipped here.
        if (!(stale[b] & RowMemo::compared))
            continue;
        out[b] = 1;
        // The bar before draws its hammer arcs and slides to the edited
        // bar's notes; a run of it may end at them.
        if (b > 0 && runsIntoNextBar(track.bars[b - 1])) {
            out.clear();
            return out;
        }
        // A slur out of the bar before is drawn from that bar, so its column has to be painted
        // again too. An edit in bar 7 with a slur from bar 6 damages both.
        if (b > 0 && slursToNextBar(track.bars[b - 1]))
            out[b - 1] = 1;
    }
    // Tie arcs and bend spans that touch an edited bar are drawn again over all their bars.
    const std::vector<char> edited = out;
    const int count = static_cast<int>(stale.size());
    // Marks all bars from `from` to `to` when one of them was edited. It tests the copy `edited`,
    // not `out`, so damage does not travel from arc to arc: with bar 3 edited, an arc 3 to 4 marks
    // bar 4, but an arc 4 to 5 does not go on to mark bar 5. Clamping to count - 1 is valid
    // because at least one stale bar exists here.
    auto spread = [&](int from, int to) {
        from = std::clamp(from, 0, count - 1);
        to = std::clamp(to, 0, count - 1);
        if (from > to)
            std::swap(from, to);
        bool touches = false;
        for (int b = from; b <= to && !touches; ++b)
            touches = edited[static_cast<std::size_t>(b)] != 0;
        if (touches)
            for (int b = from; b <= to; ++b)
                out[static_cast<std::size_t>(b)] = 1;
    };
    for (const TieArc& arc : c.tieArcs)
        spread(arc.fromBar, arc.toBar);
    for (const BendSpan& span : c.bendSpans.spans)
        spread(span.firstBar, span.lastBar);
    return out;
}

// Flags the bar and its two neighbours for a new measurement, so bar 5 flags 4, 5 and 6, and bar 0
// flags 0 and 1. Flags are added with or, so a later near mark does not erase an earlier far one.
// For a track the memo does not hold there is nothing to do: relayout starts a new memo when the
// track differs.
void ScorePage::markRowsStale(int track, int bar, bool onlyNear)
{
    if (!rowMemo.valid || track != rowMemo.key.track)
        return;
    const int count = static_cast<int>(rowMemo.staleBars.size());
    const char flags = onlyNear ? RowMemo::stale : RowMemo::stale | RowMemo::reachesFar;
    for (int b = std::max(0, bar - 1); b <= bar + 1 && b < count; ++b)
        rowMemo.staleBars[static_cast<std::size_t>(b)] |= flags;
}

// Gives the bar's vertical extents, measured only when the stored ones do not fit. An entry is
// reused when it is valid, was measured for the same place at the row's end and the same beat
// columns, and agrees with the paint cache in generation or at least in vibrato flags. The
// returned reference points into barMetricsCache.
const BarVerticalMetrics& ScorePage::barMetrics(const Track& track, const Bar& bar, const BarLayout& layout,
                                                bool isLast, const TrackPaintCache& cache)
{
    // The track's index answers for bars already listed; others are looked
    // up in the memo and listed.
    if (!cache.metricsIndex)
        cache.metricsIndex = std::make_shared<BarMetricsIndex>();
    const std::size_t b = barIndexIn(track, bar);
    BarVerticalMetrics* entry = nullptr;
    if (b < cache.metricsIndex->listed.size()) {
        const BarMetricsIndex::Slot& listed = cache.metricsIndex->listed[b];
        // A slot counts only when it names this very bar and this page's own memo; otherwise the
        // map is searched.
        if (listed.bar == &bar && listed.memo == &barMetricsCache)
            entry = listed.entry;
    }
    if (!entry) {
        auto it = barMetricsCache.find(&bar);
        if (it != barMetricsCache.end()) {
            entry = &it->second;
            // Lists the entry under the bar's index, so the next call finds it without searching
            // the map. A bar outside the track's array has no index to list.
            if (b != noBarIndex)
                entry->link.link(cache.metricsIndex, b, &bar, &barMetricsCache, entry);
        }
    }
    if (entry) {
        BarVerticalMetrics& m = *entry;
        // isHeldLayout is asked first, so the beat columns are compared one by one only when it
        // says no.
        if (m.valid && m.isLast == isLast && (isHeldLayout(m, layout) || sameColumns(m.beatX, layout.beatX))) {
            if (m.generation == cache.generation)
                return m;
            // The paint cache was rebuilt, or trackPaintCache set the generation to -1, but the
            // vibratos are as they were. Taking on the current generation lets the next call
            // return at the test above.
            if (m.vibrato == vibratoSnapshot(bar, cache)) {
                m.generation = cache.generation;
                return m;
            }
        }
    }
    // The reuse test above does not look at these settings, so a stored entry holds for the values
    // it was measured with. Code that changes one of them has to drop or invalidate the entries.
    BarMetricsSettings settings;
    settings.showNotation = showNotation;
    settings.showTablature = showTablature;
    settings.forceHorizontal = forceHorizontal;
    settings.diagramsInScore = diagramsInScore;
    settings.diagramsAreBelow = diagramsAreBelow;
    settings.staffSpace = staffSpace;
    settings.tabLineSpacing = tabLineSpacing;
    settings.musicFontFamily = musicFontFamily;
    settings.transposition = notationTransposition(track);
    BarVerticalMetrics& slot = barMetricsCache[&bar];
    slot = measureBar(track, bar, layout, isLast, cache, settings);
    if (b != noBarIndex)
        slot.link.link(cache.metricsIndex, b, &bar, &barMetricsCache, &slot);
    return slot;
}

// Looks up the track's let-ring option for callers that do not have it; relayout passes the one it
// already read.
std::pair<SystemRow, double> ScorePage::measureRow(const QList<BarLayout>& bars, int trackIndex, bool firstOfSystem,
                                                   double gap, const std::vector<long>& tempoEnds)
{
    return measureRow(bars, trackIndex, firstOfSystem, gap, tempoEnds, trackDisplayOptions(trackIndex).autoLetRing);
}

// Measures one row as if it began at y 0: the bars' metrics are folded into one record `a`, lane
// heights follow from it, and the staves are placed below the lanes. The returned height includes
// `gap`, which lies above the lanes. The page's display flags must already be those of this track.
// The caller moves the row into place and gives it its page.
std::pair<SystemRow, double> ScorePage::measureRow(const QList<BarLayout>& bars, int trackIndex, bool firstOfSystem,
                                                   double gap, const std::vector<long>& tempoEnds, bool autoLetRing)
{
    ++probes_.measuredRowCounts[trackIndex];
    const Track& track = score->tracks[static_cast<std::size_t>(trackIndex)];
    const TrackPaintCache& cache = trackPaintCache(trackIndex);
    BarVerticalMetrics a;
    // Starts at the staff's bottom line, so a row whose notes do not go below the staff adds
    // nothing to spaceBelow.
    a.notationBottom = 4 * staffSpace;
    bool hasMarker = false, hasDirection = false, fineWithFrom = false, hasRepeatCount = false, hasEnding = false;
    double tripletFeelChange = 0;
    a.hasLetRing = autoLetRing;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const int b = bars[i].bar;
        if (b < 0 || b >= static_cast<int>(track.bars.size()))
            continue;
        const Bar& bar = track.bars[static_cast<std::size_t>(b)];
        const BarVerticalMetrics& m = barMetrics(track, bar, bars[i], i + 1 == bars.size(), cache);
        // Keeps the row's list and the bar's place in it with the metrics. It is written only when
        // it differs, which spares touching the shared list header on rows measured again.
        if (m.rowIndex != i || !m.row.isSharedWith(bars)) {
            // The entry lives in barMetricsCache, which this page owns.
            BarVerticalMetrics& held = const_cast<BarVerticalMetrics&>(m);
            held.row = bars;
            held.rowIndex = i;
        }
        // y grows downward, so the highest point of the row is the minimum, while depths and lane
        // heights take the maximum.
        a.notationTop = std::min(a.notationTop, m.notationTop);
        a.notationBottom = std::max(a.notationBottom, m.notationBottom);
        a.textHeight = std::max(a.textHeight, m.textHeight);
        a.chordHeight = std::max(a.chordHeight, m.chordHeight);
        a.fingeringHeight = std::max(a.fingeringHeight, m.fingeringHeight);
        a.tappedHarmonicHeight = std::max(a.tappedHarmonicHeight, m.tappedHarmonicHeight);
        a.tabEffectsHeight = std::max(a.tabEffectsHeight, m.tabEffectsHeight);
        a.vibratoHeight = std::max(a.vibratoHeight, m.vibratoHeight);
        a.tabBottom = std::max(a.tabBottom, m.tabBottom);
        a.vibratoLift = std::max(a.vibratoLift, m.vibratoLift);
        a.hasAccent = a.hasAccent || m.hasAccent;
        a.hasTabEffects = a.hasTabEffects || m.hasTabEffects;
        a.hasOttavaAbove = a.hasOttavaAbove || m.hasOttavaAbove;
        a.hasOttavaBelow = a.hasOttavaBelow || m.hasOttavaBelow;
        a.hasLetRing = a.hasLetRing || m.hasLetRing;
        // Only the first row of a system reserves a marker lane, so the lower tracks of the
        // multitrack layout stay closer together.
        hasMarker = hasMarker || (firstOfSystem && !bar.marker.empty());
        hasDirection = hasDirection || !bar.direction.empty() || !bar.fromDirection.empty();
        fineWithFrom = fineWithFrom || (bar.direction == "Fine" && !bar.fromDirection.empty());
        hasRepeatCount = hasRepeatCount || bar.repeatClose > 1;
        hasEnding = hasEnding || (b < static_cast<int>(cache.alternateEndings.size()) && cache.alternateEndings[b] != 0);
        // Compares with the track's previous bar, even when that one is in another row, so a row
        // that merely continues a feel reserves no lane. Bar 0 is compared with 0.
        const int previousFeel = b > 0 ? track.bars[static_cast<std::size_t>(b - 1)].tripletFeel : 0;
        if (bar.tripletFeel != previousFeel)
            tripletFeelChange = 24;
    }
    // A repeat count is shown in the lane of the alternate endings, so it opens that lane on its
    // own.
    hasEnding = hasEnding || hasRepeatCount;

    if (showTablature) {
        for (qsizetype i = 0; i < bars.size(); ++i) {
            auto listed = cache.bendSpans.spansByBar.find(bars[i].bar);
            if (listed == cache.bendSpans.spansByBar.end())
                continue;
            for (qint64 index : listed->second) {
                const BendSpan& span = cache.bendSpans.spans[static_cast<std::size_t>(index)];
                // A span counts at the bar where it begins, or at the row's first bar when it was
                // carried over from an earlier row. Its other bars would repeat the same extents.
                if (i != 0 && span.firstBar != bars[i].bar)
                    continue;
                // A negative minY reaches above the top tablature line. A span with minY -20 asks
                // for 15 + 20 = 35 units above the tablature.
                if (span.minY < 0) {
                    a.hasTabEffects = true;
                    a.tabEffectsHeight = std::max(a.tabEffectsHeight, 15 - span.minY);
                }
                // maxY is measured from the top line, so the height of the tablature is taken off
                // and only what hangs below remains. With six strings 10 apart, a maxY of 58
                // leaves 58 - 50 = 8.
                a.tabBottom = std::max(a.tabBottom, span.maxY - (track.stringCount - 1) * tabLineSpacing);
            }
        }
    }

    int firstTick = 0, endTick = 0;
    if (!bars.isEmpty()) {
        // The inner std::max keeps the upper bound of the clamp from falling below 0 for a track
        // without bars; the indexing below is then skipped and the row covers no ticks.
        const int fb = std::clamp(bars.front().bar, 0, std::max(0, static_cast<int>(track.bars.size()) - 1));
        const int lb = std::clamp(bars.back().bar, 0, std::max(0, static_cast<int>(track.bars.size()) - 1));
        if (!track.bars.empty()) {
            firstTick = track.bars[static_cast<std::size_t>(fb)].start;
            endTick = track.bars[static_cast<std::size_t>(lb)].start + track.bars[static_cast<std::size_t>(lb)].length;
        }
    }
    // One value carries two answers: from bit 32 upward the height the tempo marks need, and in
    // the lowest bit whether mix marks are shown.
    const long marks = rowMixMarks(tempoEnds, mixChanges, trackIndex, firstTick, endTick);
    const double tempoHeight = static_cast<double>(marks >> 32);
    const bool mixVisible = (marks & 1) != 0;
    // A row without tempo marks reserves nothing. Otherwise a larger tempo font adds its excess: a
    // font height of 19.2 and a mark height of 20 give 4.08 + 20 = 24.08.
    const double T = tempoHeight == 0 ? 0 : std::max(0.0, tempoFontHeight() - 15.118110656738281) + tempoHeight;

    // The largest number of lyric lines at any tick of the row. The range is half open, so a
    // syllable on the first tick of the next row is counted there.
    int lines = 0;
    if (auto lyrics = lyricSyllables.find(trackIndex); lyrics != lyricSyllables.end())
        for (auto it = lyrics->second.lower_bound(firstTick); it != lyrics->second.end() && it->first < endTick; ++it)
            lines = std::max(lines, static_cast<int>(it->second.size()));
    const double lyricSize = styleSize(LyricsRole);
    const double lyricLine = lyricSize > 0 ? std::max(14.0, lyricSize * 1.17) : 14.04;
    const double lyricsH = lines * lyricLine;

    const double markerSize = styleSize(MarkersRole);
    const double markerH = hasMarker ? (markerSize > 0 ? markerSize * 1.1 + 2 : 14.888189125061036) : 0;
    // The lane has one height for the whole row, and a repeat count, which needs more than an
    // ending bracket, decides it when both occur.
    const double endingH = hasRepeatCount ? 32 : hasEnding ? 18 : 0;
    // A bar that carries both "Fine" and a from-direction needs the taller lane.
    const double directionH = fineWithFrom ? 40 : hasDirection ? 24 : 0;
    // Chord diagrams take room above the staff or below it: chordsAbove and chordsBelow are not
    // both positive.
    const double chordsAbove = diagramsBelowStaff ? 0 : a.chordHeight;
    const double aboveH = T + a.textHeight + markerH + chordsAbove + tripletFeelChange + endingH + directionH;

    const double gapAbove = (hasMarker || a.textHeight > 0 || (!diagramsBelowStaff && a.chordHeight > 0)) ? 3 : 5;
    // notationTop is subtracted because it is negative above the staff. With a notationTop of -18,
    // a gap of 5 and no other marks the space is 5 + 18 = 23.
    double spaceAbove = (a.hasOttavaAbove ? 20 : 0) + gapAbove - a.notationTop + (a.hasAccent ? 12 : 0)
                        + (a.hasTabEffects ? std::max(a.vibratoHeight, 4.0) : 0) + a.vibratoLift;
    // A marker's lane stays clear of the bar numbers, clefs and key signatures
    // above the staff: the row grows instead.
    if (hasMarker) {
        // The distance between the marker's lane and the staff. With spaceAbove 23 and lanes of
        // 30, of which the marker takes 15, it is 38. If the clefs and numbers reach 40 high, the
        // row grows by 40 + 3 - 38 = 5.
        const double clearance = (showNotation ? spaceAbove : 12) + aboveH - markerH;
        spaceAbove += std::max(0.0, staffFurnitureHeight() + 3 - clearance);
    }
    // Taking off the staff's own height leaves what hangs below it. For a staffSpace of 8 and a
    // notationBottom of 40 this is 10 + 40 - 32 = 18.
    const double spaceBelow = (a.hasOttavaBelow ? 30 : 10) + a.notationBottom - 4 * staffSpace + (a.hasAccent ? 16 : 0);
    const double staffH = 4 * staffSpace;
    const double tabH = (track.stringCount - 1) * tabLineSpacing;
    // Without tablature effects, accents need extra room above the tablature only when no notation
    // staff is shown.
    const double effectsAboveTab = a.hasTabEffects ? a.tabEffectsHeight : showNotation ? 12 : (a.hasAccent ? 22 : 12);
    const double rhythmRoom = showRhythm ? 46 : 12;
    const double chordsBelow = diagramsBelowStaff ? a.chordHeight : 0;
    const double letRingH = a.hasLetRing ? 18 : 0;
    const double mixH = mixVisible ? 18 : 0;

    SystemRow row;
    double height;
    // The three cases differ in where the shared lanes go. With both staves the lyrics, mix marks
    // and let-ring lie between them; with one staff the lyrics come after everything else. The
    // height includes 12 units below the last staff.
    if (showNotation && showTablature) {
        row.notationTop = gap + aboveH + spaceAbove;
        row.tabTop = row.notationTop + staffH + spaceBelow + effectsAboveTab + chordsBelow + letRingH + mixH + lyricsH;
        const double staffBottom =
            row.tabTop + tabH + rhythmRoom + a.tabBottom + a.tappedHarmonicHeight + a.fingeringHeight;
        height = staffBottom + 12;
        row.lyricsY = row.tabTop - lyricsH - 6;
    } else if (showNotation) {
        row.notationTop = gap + aboveH + spaceAbove;
        const double staffBottom = row.notationTop + staffH + spaceBelow + chordsBelow + letRingH + mixH;
        height = staffBottom + 12 + lyricsH;
        row.lyricsY = staffBottom + 4;
        row.tabTop = row.notationTop + staffH + spaceBelow + effectsAboveTab + chordsBelow + letRingH + mixH;
    } else {
        row.tabTop = gap + aboveH + effectsAboveTab + letRingH + mixH;
        // Both tops are the same here, so tempoY below can be worked out from notationTop in every
        // case.
        row.notationTop = row.tabTop;
        const double staffBottom = row.tabTop + tabH + rhythmRoom + a.tabBottom + a.tappedHarmonicHeight
                                   + a.fingeringHeight + chordsBelow;
        height = staffBottom + 12 + lyricsH;
        row.lyricsY = staffBottom + 4;
    }
    row.top = 0;
    row.bottom = height;
    // Works back from the staff to the top of the annotation lanes. With notation this is `gap`
    // again. Without it the lanes sit directly above the tablature's 12 units, so let-ring and mix
    // room ends up above them.
    const double annotationTop = showNotation ? row.notationTop - spaceAbove - aboveH : row.tabTop - 12 - aboveH;
    row.markerY = annotationTop - 2;
    row.textY = annotationTop + markerH;
    double chordBottom;
    if (!diagramsBelowStaff) {
        row.chordY = row.textY + a.textHeight;
        chordBottom = row.chordY + a.chordHeight;
    } else {
        // With the diagrams below the staff, the next lane begins right after the texts.
        chordBottom = row.textY + a.textHeight;
        row.chordY = showNotation ? row.notationTop + staffH + spaceBelow : row.tabTop + tabH + 12;
    }
    // The lanes stack downward: marker, text, chords, tempo, triplet feel, endings, directions.
    // The order has to match the sum in aboveH, or marks would run into the staff.
    row.tripletFeelY = chordBottom + T;
    row.endingY = row.tripletFeelY + tripletFeelChange;
    row.directionY = row.endingY + endingH;
    // Counted upward from the staff past the lanes below the tempo mark, which ends up 3 units
    // below chordBottom.
    row.tempoY = row.notationTop - (showNotation ? spaceAbove : 12) - T - tripletFeelChange - endingH - directionH + 3;
    row.belowNotationY = showNotation ? row.notationTop + staffH + spaceBelow + 10 + (diagramsBelowStaff ? a.chordHeight : 0)
                                      : row.tabTop - 10;
    row.aboveTablatureY = showTablature ? row.tabTop - 18 : row.notationTop + staffH + spaceBelow + 2;
    row.fingeringHeight = a.fingeringHeight;
    row.pageIndex = 0;
    return {row, height};
}

// Lays out a page's footer the first time it is asked for. relayout clears the cache, since the
// texts depend on the page count and the margins.
const QList<HeaderItem>& ScorePage::footerItems(int page)
{
    auto it = footerCache.find(page);
    if (it != footerCache.end())
        return it->second;
    // The slot exists before the checks, so a page out of range or a score without a song stores
    // an empty list, and later calls return it at once.
    QList<HeaderItem>& slot = footerCache[page];
    const Json* song = &songOverride;
    if (songOverride.is_null() && score && score->document.is_object())
        if (auto s = score->document.find("song"); s != score->document.end())
            song = &*s;
    if (page >= 0 && page < static_cast<int>(pages.size()) && song->is_object())
        slot = layoutPageFooter(*song, page, static_cast<int>(pages.size()), pages[static_cast<std::size_t>(page)],
                                marginLeft, marginRight, marginBottom);
    return slot;
}

namespace {

// What the second half of a relayout needs from the first.
struct PagePlan {
    double y0 = 120;
    // A4 paper, 210 by 297 mm at unitsPerMm. These values stay in use when there are no tracks.
    double pageWidthUsed = 793.7007874015749;
    double pageHeight = 1122.5196850393702;
    int tracksPerSystem = 1;
};

}  // namespace

// Lays everything out anew and ends with one layoutChanged signal. With `keepCaches` the stored
// spacing, metrics and paint data are reused where they still fit. A `changedTrack` of 0 or more
// says that only this track changed, so the multitrack layout can take over the other tracks' rows
// in systems that stayed the same.
void ScorePage::relayout(bool keepCaches, int changedTrack)
{
    ++probes_.relayoutCount;
    scaleLimit = 0.0;
    // The caller's promise holds only if the caches belong to the score as it is now.
    if (keepCaches && !layoutCachesFitScore())
        keepCaches = false;
    for (int pass = 0; pass < 4; ++pass) {
        // A further pass runs only when the widget would exceed Qt's size
        // limit in a screen view, whose page width follows the scale.
        const bool screenView = !exportMode && (verticalMode || horizontalMode);

        // The previous rows are copied into a buffer that keeps its capacity
        // between calls, so that neither it nor `rows` is allocated afresh
        // (a large fresh block comes back zeroed from the system each time).
        static thread_local std::vector<SystemRow> previousRowsBuffer;
        std::vector<SystemRow>& previousRows = previousRowsBuffer;
        previousRows.clear();
        std::vector<char> unchanged;
        // Decided before anything is cleared, because the dirty flags, the merged grid and `rows`
        // are all reset below. The visible tracks must be those of the last grid and both lists
        // must run in step, or the same index would mean another track's row.
        if (multitrack && changedTrack >= 0 && keepCaches && !mixChangesDirty && !lyricsDirty
            && visibleTracks() == mergedGridCache.tracks && rows.size() == rowBars.size())
            previousRows.assign(rows.begin(), rows.end());
        // rowBars is rebuilt below: its lists move aside rather than being
        // copied (each copy touches a shared list header).
        std::vector<QList<BarLayout>> previousRowBars;
        if (!previousRows.empty())
            previousRowBars = std::move(rowBars);

        const Json* songPtr = &songOverride;
        if (songOverride.is_null() && score) {
            auto it = score->document.is_object() ? score->document.find("song") : score->document.end();
            songPtr = score->document.is_object() && it != score->document.end() ? &*it : &emptyObject();
        }
        const Json& song = *songPtr;
        barToRow.clear();
        // Kept below for the bars of systems taken over unchanged.
        std::map<const Bar*, std::shared_ptr<const BarNotation>> keptNotations;
        // The swap empties the cache and keeps its records at hand; those of unchanged systems
        // return at the end of the pass.
        keptNotations.swap(barNotationCache);

        // barMetricsCache is keyed by the address of a bar, so its entries must not outlive the
        // bars they were measured from.
        if (!keepCaches) {
            pageSpacingCache = LayoutSpacingCache{};
            pageSpacingCacheTrack = -1;
            trackSpacingCaches.clear();
            mergedGridCache.clear();
            trackPaintCaches.clear();
            barMetricsCache.clear();
            chordDiagramListTrack = -1;
            mixChangesDirty = lyricsDirty = automationDirty = barPassesDirty = true;
        }
        // Taken before the flags are cleared. Tempo, mix and lyric marks enter the row heights, so
        // it resets the row memo and repaints the whole page further down.
        const bool marksRecomputed = mixChangesDirty || lyricsDirty;
        if (mixChangesDirty) {
            mixChanges = score ? listMixTableChanges(*score) : std::vector<MixTableChangeRef>{};
            mixChangesDirty = false;
        }
        // One entry per track, percussion included, so that the index equals the track number.
        // With a fixed transposition of 12 and an offset of 2, capo-relative notation gives 10.
        notationTranspositions.clear();
        if (score) {
            for (const Track& t : score->tracks) {
                int transposition = 0;
                if (!t.isPercussion) {
                    transposition = fixedTransposition ? fixedTranspositionSemitones : automaticTransposition(t);
                    if (capoRelativeNotation)
                        transposition -= t.offset;
                }
                notationTranspositions.push_back(transposition);
            }
        }
        // What was shown, for the rectangles to repaint.
        static thread_local std::vector<SystemRow> shownRowsBuffer;
        static thread_local std::vector<QList<BarLayout>> shownRowBarsBuffer;
        std::vector<SystemRow>& shownRows = shownRowsBuffer;
        std::vector<QList<BarLayout>>& shownRowBars = shownRowBarsBuffer;
        // The repaint step compares the new rows with these, so they are copied before `rows` is
        // cleared.
        shownRows.assign(rows.begin(), rows.end());
        shownRowBars.clear();
        if (keepCaches && !multitrack)
            shownRowBars.assign(rowBars.begin(), rowBars.end());
        const std::vector<QRectF> shownPages = pages;
        rows.clear();
        rowTracks.clear();
        rowBars.clear();
        diagramPlacements.clear();
        pages.clear();
        footerCache.clear();
        headerItems.clear();
        headerBottom = 0;
        diagramBlockHeight = 0;
        pageScale = 1.0;

        PagePlan plan;
        const bool hasTracks = score && !score->tracks.empty();
        if (hasTracks) {
            if (lyricsDirty) {
                lyricSyllables = assignLyrics(*score);
                const auto old = lyricWidths;
                lyricWidths.clear();
                const QFontMetricsF metrics(scoreFont(LyricsRole, false, false, 12.0));
                for (const auto& [track, ticks] : lyricSyllables)
                    for (const auto& [tick, syllables] : ticks) {
                        // The reference creates the entry at 0, and the widest syllable of the
                        // tick across all lines then sets it.
                        double& w = lyricWidths[track][tick];
                        for (const QString& s : syllables)
                            w = std::max(w, metrics.horizontalAdvance(s));
                    }
                // Spacing depends on the widths of the syllables, not on their text, so a changed
                // text of equal widths keeps the spacing caches.
                if (keepCaches && old != lyricWidths) {
                    pageSpacingCache = LayoutSpacingCache{};
                    trackSpacingCaches.clear();
                    mergedGridCache.clear();
                }
                lyricsDirty = false;
            }
            if (currentTrack < 0 || currentTrack >= static_cast<int>(score->tracks.size()))
                currentTrack = 0;
            const Track& current = score->tracks[static_cast<std::size_t>(currentTrack)];
            // Has to come before the layout, which is given showNotation, showTablature and
            // diagramsInScore.
            applyTrackDisplayOptions(trackDisplayOptions(currentTrack));

            // Page geometry.
            const Json emptySetup = Json::object();
            auto setupIt = song.is_object() ? song.find("pageSetup") : song.end();
            const Json& setup = song.is_object() && setupIt != song.end() && setupIt->is_object() ? *setupIt : emptySetup;
            // The proportion shrinks or enlarges the page in layout units, not the staves. At 1.5
            // a width of 210 mm becomes 794 / 1.5, about 529 units, so less music fits on a line
            // and it appears larger on the same paper.
            pageScale = std::clamp(numberAt(setup, "scoreSizeProportion", 1.0), 0.5, 1.5);
            const double perMm = unitsPerMm / pageScale;
            auto sizeIt = setup.find("pageSize");
            const Json& size = sizeIt != setup.end() && sizeIt->is_object() ? *sizeIt : emptySetup;
            const double storedX = numberAt(size, "x", 210), storedY = numberAt(size, "y", 297);
            double pageWidth = std::round(std::clamp(storedX, 50.0, 2000.0) * perMm);
            const double pageHeight = std::round(std::clamp(storedY, 50.0, 2000.0) * perMm);
            auto marginIt = setup.find("pageMargin");
            const Json& margin = marginIt != setup.end() ? *marginIt : emptySetup;
            // A non-object margin record raises the JSON library's type error here.
            auto side = [&](const char* key, double fallback, double stored) {
                // A negative margin becomes 0, and the 40 percent limit leaves at least a fifth of
                // the stored size between two opposite margins: on 210 mm each side gets at most
                // 84 mm.
                const double v = std::max(0.0, margin.value(key, fallback));
                return std::min(v, std::max(0.0, 0.4 * stored));
            };
            const double left = side("left", 10, storedX), right = side("right", 10, storedX);
            const double top = side("top", 15, storedY), bottom = side("bottom", 10, storedY);
            marginLeft = std::round(perMm * left);
            marginRight = std::round(perMm * right);
            marginTop = std::round(perMm * top);
            systemLeft = marginLeft;

            const double contentWidth = pageWidth - marginLeft - marginRight;
            const QString pageText = headerFooterText(song, 8, 1, 1);
            const double sideColumn = pageText.isEmpty() ? 0 : std::max(80.0, 0.2 * contentWidth);
            const double centre = contentWidth - 2 * sideColumn;
            double footerHeight = 0;
            const QString copyright = headerFooterText(song, 7, 1, 1);
            if (!copyright.isEmpty())
                footerHeight = layoutTextBlock(7, copyright, scoreFont(CopyrightTextRole, false, false, 10.204724311828613),
                                               4, 0, 0, std::max(80.0, centre - 12), 0)
                                   .rect.height();
            if (!pageText.isEmpty()) {
                // The page count is not known until the rows are placed, so the footer is measured
                // with the number of bars in its place, and at least 1.
                const int n = std::max(1, score->barCount);
                footerHeight = std::max(
                    footerHeight, layoutTextBlock(8, headerFooterText(song, 8, n, n),
                                                  scoreFont(PageNumbersRole, false, false, 11.338582992553711), 2, 0,
                                                  0, sideColumn, 0)
                                      .rect.height());
            }
            // The bottom margin grows until the footer and 10 units fit into it. The page breaks
            // below rely on it.
            marginBottom = std::max(perMm * bottom, footerHeight + 10);
            if (multitrack)
                marginLeft = systemLeft = std::max(54.0, marginLeft);
            // A screen view ignores the paper: its page is as wide as the viewport at the current
            // scale, which is why a changed scale needs another pass.
            if (screenView) {
                pageWidth = std::max(180.0, viewportWidth / scale());
                marginLeft = systemLeft = multitrack ? 48 : 12;
                marginTop = 18;
                marginRight = marginBottom = 12;
            }

            tailBar = cursorTailBar();
            tailTick = tailBar != -1 ? static_cast<int>(cursorTick()) : -1;
            tailVoice = cursorVoice;
            tailTicks = inputTicks;
            // Stands for the beat that would be entered at the cursor, so that the free place gets
            // a column. It lives on the stack and is handed over by pointer, which is enough for
            // the layout calls of this pass.
            Beat placeholder;
            placeholder.voice = cursorVoice;
            placeholder.start = tailTick;
            placeholder.ticks = inputTicks;
            placeholder.status = 2;
            placeholder.value = 0;
            placeholder.wah = -1;
            placeholder.strokeValue = 16;
            const Beat* tail = tailBar >= 0 ? &placeholder : nullptr;

            const int width = static_cast<int>(pageWidth - systemLeft - marginRight);
            std::vector<int> visible = visibleTracks();
            if (multitrack) {
                pageSpacingCache = LayoutSpacingCache{};
                pageSpacingCacheTrack = -1;
                std::vector<bool> tab(score->tracks.size(), false);
                // The page-wide hide flags come before the track's own option, as in
                // applyTrackDisplayOptions.
                for (int t : visible)
                    tab[static_cast<std::size_t>(t)] =
                        hideStandardNotation ? true : hideTablature ? false : trackDisplayOptions(t).tablature;
                const LayoutResult result = layoutTracks(*score, visible, width, currentTrack, tail, tailBar,
                                                         horizontalMode && !exportMode, &lyricWidths,
                                                         &trackSpacingCaches, musicFontFamily, noteSpacingPercent,
                                                         &mergedGridCache, progressiveScalingPercent, tab,
                                                         notationTranspositions);
                naturalWidth = result.width;
                const std::size_t count = visible.size();
                if (!previousRows.empty() && count > 0 && !result.systems.empty()) {
                    // The rows of a system share one bar list, so its first row is enough for the
                    // comparison. With three tracks, system 2 is compared with row 6 and needs
                    // nine previous rows.
                    for (std::size_t s = 0; s < result.systems.size(); ++s)
                        unchanged.push_back((s + 1) * count <= previousRows.size()
                                            && sameBars(result.systems[s], previousRowBars[s * count]));
                }
                rowBars.reserve(result.systems.size() * count);
                rowTracks.reserve(result.systems.size() * count);
                // Rows lie system by system with the tracks in visible order. The row loop relies
                // on this when it divides r by tracksPerSystem.
                for (const QList<BarLayout>& system : result.systems)
                    for (int t : visible) {
                        rowBars.push_back(system);
                        rowTracks.push_back(t);
                    }
            } else {
                if (pageSpacingCacheTrack != currentTrack) {
                    pageSpacingCache = LayoutSpacingCache{};
                    pageSpacingCacheTrack = currentTrack;
                }
                const std::map<int, double>* lyrics = nullptr;
                if (auto it = lyricWidths.find(currentTrack); it != lyricWidths.end())
                    lyrics = &it->second;
                // The horizontal view gets a width that no score reaches, so all bars land in one
                // system. An export is broken into lines even in this mode.
                const bool single = horizontalMode && !exportMode;
                LayoutResult result = layOutTrack(current, single ? 100000000 : width, true, showNotation, tail,
                                                  tailBar, diagramsInScore, single, !single, lyrics,
                                                  &pageSpacingCache, musicFontFamily, noteSpacingPercent,
                                                  progressiveScalingPercent, false, showTablature,
                                                  notationTransposition(currentTrack));
                naturalWidth = result.width;
                rowBars = std::move(result.systems);
                rowTracks.assign(rowBars.size(), currentTrack);
            }
            rebuildBarToRow();

            // A system wider than the paper widens the page, so its bars are not cut off.
            plan.pageWidthUsed = std::max(pageWidth, systemLeft + naturalWidth + marginRight);
            // Free space behind the last bar, 12 percent of the viewport up to 96 pixels: 72
            // pixels at a width of 600, and 96 at 1000. Dividing by the scale turns pixels into
            // units.
            if (screenView && horizontalMode)
                plan.pageWidthUsed += std::min(96.0, 0.12 * viewportWidth) / scale();
            plan.pageHeight = pageHeight;

            const PageHeader header = layoutPageHeader(song, marginLeft, marginTop,
                                                       plan.pageWidthUsed - marginLeft - marginRight);
            headerItems.assign(header.items.begin(), header.items.end());
            headerBottom = header.bottom;
            headerBottomMark = headerBottom;
            tempoMarkY = headerBottom + 9.448819160461426;

            const double tuningSize = styleSize(TuningLabelsRole) > 0 ? styleSize(TuningLabelsRole) : 10.204724311828613;
            const Json& settings = trackSettings(song, currentTrack);
            double h = 0;
            // Room for the tuning above the first row: a title line, a second one if the tuning
            // has a label, the strings in two columns and a line for the offset. Six strings need
            // (6 + 1) / 2 = 3 lines, seven need 4. Without the tuning, an offset still takes one
            // line.
            if (flagAt(trackRecord(song, currentTrack), "indicateTuning", false) && !current.isPercussion) {
                h = tuningSize * (tuningLabel(current).isEmpty() ? 1 : 2)
                    + ((current.stringCount + 1) / 2) * 12.925984067916868 + (current.offset != 0 ? tuningSize : 0);
                if (h > 0)
                    h += 13.984251976013184;
            } else if (current.offset != 0) {
                h = tuningSize + 13.984251976013184;
            }
            tempoMarkY += h;
            const double tempoHeight = tempoFontHeight();
            plan.y0 = std::max(0.0, tempoHeight - 15.118110656738281) + h + headerBottom + 26.834646224975586;
            pages.push_back(QRectF(0, 0, plan.pageWidthUsed, plan.pageHeight));

            // The screen views show no header, so what was computed above is discarded and y0
            // starts from the top margin.
            if (screenView) {
                headerItems.clear();
                headerBottom = 0;
                diagramBlockHeight = 0;
                tempoMarkY = marginTop;
                plan.y0 = std::max(0.0, tempoHeight - 15.118110656738281) + marginTop + 22;
                // Half a viewport of space above the first system, matched by the same amount
                // below the last, lets those systems be scrolled to the middle.
                if (multitrack && verticalMode)
                    plan.y0 += viewportHeight / (2 * scale());
            } else if (flagAt(settings, "diagramList", true)) {
                if (chordDiagramListTrack != currentTrack) {
                    chordDiagramList = distinctChordDiagrams(current);
                    chordDiagramListTrack = currentTrack;
                }
                ChordBlock block = placeChordDiagrams(chordDiagramList, current.stringCount,
                                                      contentWidth, marginLeft, headerBottom);
                diagramPlacements = std::move(block.placements);
                diagramBlockHeight = block.height;
                plan.y0 += block.height;
                tempoMarkY += block.height;
            }
            plan.tracksPerSystem = multitrack ? std::max<int>(1, static_cast<int>(visible.size())) : 1;
        } else {
            rebuildBarToRow();
        }

        // Rows and pages.
        const std::vector<long> tempoEnds = tempoChangeEnds(mixChanges);
        double y = plan.y0;
        int rowsOnPage = 0;
        // The multitrack layout is broken into pages in a second step below, since a system can
        // only be kept whole once all its rows are measured.
        const bool paginate = !multitrack && pageMode;
        std::map<int, TrackDisplayOptions> options;
        // Reads each track's options from the document once per pass. References into a std::map
        // stay valid while others are added, so trackOptions can be held across calls.
        auto optionsOf = [&](int t) -> const TrackDisplayOptions& {
            auto it = options.find(t);
            if (it == options.end())
                it = options.emplace(t, trackDisplayOptions(t)).first;
            return it->second;
        };
        auto overflows = [&](double b) {
            const QRectF& last = pages.back();
            return b > last.y() + last.height() - marginBottom;
        };
        // Appends a page 10 / pageScale units below the last and returns where its first row
        // starts. pageTop is computed first, because push_back may move the elements and leave
        // `last` dangling.
        auto newPage = [&]() {
            const QRectF& last = pages.back();
            const double pageTop = last.y() + last.height() + 10 / pageScale;
            pages.push_back(QRectF(0, pageTop, plan.pageWidthUsed, plan.pageHeight));
            return pageTop + marginTop;
        };
        // The single-track views take over the measurement of each row whose
        // system and neighbourhood are as they were.
        bool memoActive = false;
        bool memoReset = false;
        if (!multitrack && hasTracks) {
            applyTrackDisplayOptions(optionsOf(currentTrack));
            const TrackPaintCache& paintCache = trackPaintCache(currentTrack);
            RowMemo::Key key;
            key.track = currentTrack;
            key.paintGeneration = paintCache.generation;
            key.spansVersion = paintCache.spansVersion;
            key.showNotation = showNotation;
            key.showTablature = showTablature;
            key.diagramsInScore = diagramsInScore;
            key.diagramsAreBelow = diagramsAreBelow;
            key.forceHorizontal = forceHorizontal;
            key.showRhythm = showRhythm;
            key.autoLetRing = optionsOf(currentTrack).autoLetRing;
            key.staffSpace = staffSpace;
            key.tabLineSpacing = tabLineSpacing;
            key.transposition = notationTransposition(currentTrack);
            key.musicFontFamily = musicFontFamily;
            for (const ScoreTextStyle& style : scoreTextStyles)
                key.textStyles.emplace_back(style.family, style.pointSize);
            const std::size_t barCount = score->tracks[static_cast<std::size_t>(currentTrack)].bars.size();
            // The key holds the settings that go into every row, so any difference empties the
            // memo. Entries then need to check only their own gap, bar list and stale flags. The
            // size checks cover bars added or removed.
            if (!keepCaches || marksRecomputed || !rowMemo.valid || !(rowMemo.key == key)
                || rowMemo.byFirstBar.size() != barCount || rowMemo.staleBars.size() != barCount) {
                rowMemo.key = std::move(key);
                rowMemo.byFirstBar.assign(barCount, RowMemo::Entry{});
                rowMemo.staleBars.assign(barCount, 0);
                rowMemo.valid = true;
                memoReset = true;
            }
            memoActive = true;
        } else {
            // The multitrack layout does not use the memo, so the next single-track layout starts
            // with a new one.
            rowMemo.valid = false;
        }
        auto staleRow = [&](const QList<BarLayout>& bars) {
            for (const BarLayout& b : bars)
                if (b.bar >= 0 && static_cast<std::size_t>(b.bar) < rowMemo.staleBars.size()
                    && rowMemo.staleBars[static_cast<std::size_t>(b.bar)])
                    return true;
            return false;
        };
        rows.reserve(rowBars.size());
        for (std::size_t r = 0; r < rowBars.size() && hasTracks; ++r) {
            const int track = r < rowTracks.size() ? rowTracks[r] : currentTrack;
            bool firstOfSystem = true;
            if (multitrack) {
                firstOfSystem = r % static_cast<std::size_t>(plan.tracksPerSystem) == 0;
                if (!firstOfSystem)
                    y += 1;
            }
            const std::size_t system = r / static_cast<std::size_t>(plan.tracksPerSystem);
            if (!previousRows.empty() && !unchanged.empty() && track != changedTrack && system < unchanged.size()
                && unchanged[system] && r < previousRows.size()) {
                // A previous row is moved, not measured. Its lanes keep their distances: a row
                // that was at 300 and now starts at 340 has 40 added to each position.
                SystemRow row = previousRows[r];
                shiftRow(row, y - row.top);
                row.pageIndex = 0;
                rows.push_back(row);
                ++rowsOnPage;
                y = row.bottom;
                continue;
            }
            const TrackDisplayOptions& trackOptions = optionsOf(track);
            applyTrackDisplayOptions(trackOptions);
            // The first row starts without a gap, rows within a system are 2 apart on top of the 1
            // added above, and systems are 12 apart.
            const double gap = rowsOnPage == 0 ? 0 : (multitrack && !firstOfSystem) ? 2 : 12;
            RowMemo::Entry* memo = nullptr;
            if (memoActive && !rowBars[r].isEmpty()) {
                // No two systems begin with the same bar, so the first bar identifies the entry.
                const int first = rowBars[r].constFirst().bar;
                if (first >= 0 && static_cast<std::size_t>(first) < rowMemo.byFirstBar.size())
                    memo = &rowMemo.byFirstBar[static_cast<std::size_t>(first)];
            }
            SystemRow row;
            double height = 0;
            // The gap must match because it is part of the stored positions. The bar list must be
            // the very same shared one, not merely equal, and none of its bars may be stale.
            if (memo && memo->gap == gap && memo->bars.isSharedWith(rowBars[r]) && !staleRow(rowBars[r])) {
                row = memo->row;
                height = memo->height;
            } else {
                std::tie(row, height) = measureRow(rowBars[r], track, firstOfSystem, gap, tempoEnds,
                                                   trackOptions.autoLetRing);
                if (memo)
                    *memo = RowMemo::Entry{rowBars[r], gap, row, height};
            }
            // A row that is alone on a page stays there even when it is too high, since a new page
            // would not help. On the first page it may still move when a header or chord diagrams
            // stand above it.
            if (paginate && (rowsOnPage > 0 || (pages.size() == 1 && y > marginTop + 1)) && overflows(y + height)) {
                y = newPage();
                rowsOnPage = 0;
                // The first row of a page has no gap, so it is taken out of the positions and the
                // height: with a gap of 12 a height of 150 becomes 138. The memo already holds the
                // row with its gap, which the next relayout will ask for.
                shiftRow(row, -gap);
                row.top = 0;
                height -= gap;
                row.bottom = height;
            }
            shiftRow(row, y);
            rows.push_back(row);
            ++rowsOnPage;
            y = row.bottom;
            if (paginate)
                rows.back().pageIndex = pages.size() - 1;
        }

        // The rows stand in one continuous column here and are now distributed over pages, system
        // by system.
        if (multitrack && pageMode && !rows.empty()) {
            const double available = std::max(1.0, plan.pageHeight - marginTop - marginBottom);
            pages.resize(1);
            y = rows.front().top;
            bool placed = false;
            const std::size_t per = static_cast<std::size_t>(plan.tracksPerSystem);
            for (std::size_t s = 0; s < rows.size(); s += per) {
                const std::size_t end = std::min(rows.size(), s + per);
                const double systemHeight = rows[end - 1].bottom - rows[s].top;
                // A system that fits on a page moves to the next one whole. A higher one stays and
                // is broken between its rows below.
                if (systemHeight <= available && placed && overflows(y + systemHeight)) {
                    y = newPage();
                    placed = false;
                }
                double previousBottom = 0;
                for (std::size_t r = s; r < end; ++r) {
                    SystemRow& row = rows[r];
                    const double height = row.bottom - row.top;
                    // row.top and previousBottom are still positions in the continuous column, so
                    // their difference is the original distance within the system. Shifting the
                    // row before this line would lose it.
                    double newTop = r == s ? y : y + std::max(0.0, row.top - previousBottom);
                    previousBottom = row.bottom;
                    if (overflows(newTop + height) && (placed || (pages.size() == 1 && y > marginTop + 1)))
                        newTop = newPage();
                    shiftRow(row, newTop - row.top);
                    row.pageIndex = pages.size() - 1;
                    y = row.bottom;
                    placed = true;
                }
            }
        }

        // The loop left the flags of the last row's track behind; the page has to end up with
        // those of the current track.
        if (hasTracks)
            applyTrackDisplayOptions(trackDisplayOptions(currentTrack));
        if (!exportMode && verticalMode && !rows.empty())
            tempoMarkY = std::min(rows.front().markerY, rows.front().tempoY) - tempoFontHeight() - 5;
        contentHeight = y + marginBottom;
        if (multitrack && verticalMode && !exportMode)
            contentHeight += viewportHeight / (2 * scale());
        // Without pages one rectangle covers the whole content, and in a screen view at least the
        // height of the viewport.
        if (!pageMode || pages.empty()) {
            double height = contentHeight;
            if (screenView)
                height = std::max(viewportHeight / scale(), contentHeight);
            pages.assign(1, QRectF(0, 0, plan.pageWidthUsed, height));
        }

        layOutTempoAndMixMarks();

        const double m = viewMargin();
        const double s = scale();
        const QRectF& lastPage = pages.back();
        const double widthUnits = plan.pageWidthUsed;
        const double heightUnits = lastPage.y() + lastPage.height();
        if (widthUnits * s + 2 * m > widgetSizeLimit || heightUnits * s + 2 * m > widgetSizeLimit) {
            scaleLimit = fittedScale(s, widthUnits, heightUnits, m, m);
            // The smaller scale makes a screen view's page wider in units, so the bars must be
            // broken anew. The caches still fit, but changedTrack no longer applies because this
            // pass has already replaced the rows. A paper page has a fixed size in units and needs
            // no further pass.
            if (screenView && pass < 3) {
                keepCaches = true;
                changedTrack = -1;
                continue;
            }
        }
        // Asks scale() again and does not use `s`, which was read before scaleLimit may have been
        // set.
        const long long w = roundedPixels(widthUnits * scale() + 2 * m);
        const long long hgt = roundedPixels(heightUnits * scale() + 2 * m);
        const QSize shownSize = size();
        setFixedSize(static_cast<int>(std::clamp<long long>(w, 0, widgetSizeLimit)),
                     static_cast<int>(std::clamp<long long>(hgt, 0, widgetSizeLimit)));

        // Repaint the rows that moved, changed their bars or hold an edited
        // bar, with the old place of each; the whole page when its frame changed.
        probes_.lastRelayoutRepaintsAll = !memoActive || memoReset || !keepCaches || marksRecomputed || pass > 0 || shownSize != size()
                                  || shownPages != pages || shownRowBars.empty() || rows.empty();
        probes_.lastRelayoutRepaint = QRegion();
        if (!probes_.lastRelayoutRepaintsAll) {
            // A row draws a little past its lanes (the wave line of a
            // vibrato run over a page's first row reaches into the margin
            // above it): each rectangle takes in a row gap on both sides.
            // Neighbours that share a pixel row with it are painted again with it.
            constexpr double reach = 12;
            // Of a bar's column, what a note head, fret number, bend arrow or
            // bar line of its own draws past its edges.
            constexpr double columnReach = 24;
            const double right = plan.pageWidthUsed;
            std::vector<QRect> changed;
            auto add = [&](const SystemRow& row) {
                changed.push_back(toWidgetRect(QRectF(0, row.top - reach, right, row.bottom - row.top + 2 * reach))
                                      .toAlignedRect()
                                      .adjusted(-1, -1, 1, 1));
            };
            // The header, chord diagrams and tempo marks above the first row.
            changed.push_back(toWidgetRect(QRectF(0, 0, right, rows.front().top + reach)).toAlignedRect());
            const std::vector<char>& damaged = damagedBars();
            auto isDamaged = [&](int bar) {
                return bar >= 0 && static_cast<std::size_t>(bar) < damaged.size()
                       && damaged[static_cast<std::size_t>(bar)];
            };
            // The longer of the two lists, so that rows which disappeared are painted over too.
            const std::size_t n = std::max(rows.size(), shownRows.size());
            for (std::size_t r = 0; r < n; ++r) {
                // A comparison of bytes is enough here: rows equal in value but not in bytes are
                // merely painted once more.
                const bool same = r < rows.size() && r < shownRows.size() && r < shownRowBars.size()
                                  && std::memcmp(&rows[r], &shownRows[r], sizeof(SystemRow)) == 0;
                const bool kept = same && rowBars[r].isSharedWith(shownRowBars[r]) && !staleRow(rowBars[r]);
                // A row without a stale bar can still hold a damaged one, when a tie or bend span
                // from an edited row reaches into it.
                if (kept && std::none_of(rowBars[r].cbegin(), rowBars[r].cend(),
                                         [&](const BarLayout& b) { return isDamaged(b.bar); }))
                    continue;
                // The row stayed where it was and its bars kept their columns:
                // only the columns of the damaged bars are painted again.
                if (same && !damaged.empty() && sameColumnsOutside(rowBars[r], shownRowBars[r], damaged)) {
                    const QList<BarLayout>& bars = rowBars[r];
                    const SystemRow& row = rows[r];
                    for (qsizetype k = 0; k < bars.size(); ++k) {
                        if (!isDamaged(bars[k].bar))
                            continue;
                        // The first bar's strip starts at the page's left edge and the last one's
                        // runs to the right edge, so what stands beside the bars is included.
                        const double left = k == 0 ? 0 : systemLeft + bars[k].x - columnReach;
                        const double end =
                            k + 1 == bars.size() ? right : systemLeft + bars[k].x + bars[k].width + columnReach;
                        changed.push_back(
                            toWidgetRect(QRectF(left, row.top - reach, end - left, row.bottom - row.top + 2 * reach))
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1));
                    }
                    continue;
                }
                // A row that moved is painted at its new place and cleared at its old one.
                if (r < rows.size())
                    add(rows[r]);
                if (r < shownRows.size())
                    add(shownRows[r]);
            }
            // Overlapping rectangles of neighbouring rows merge before the region is built.
            std::sort(changed.begin(), changed.end(), [](const QRect& a, const QRect& b) {
                return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
            });
            std::vector<QRect> merged;
            for (const QRect& c : changed) {
                // Joins rectangles of equal width that touch or overlap vertically, or of equal
                // height that do so sideways. QRect's edges are inclusive, hence the + 1: a bottom
                // of 99 and a top of 100 touch. The sort has brought such neighbours together, so
                // comparing with the last one is enough.
                if (!merged.empty() && merged.back().left() == c.left() && merged.back().right() == c.right()
                    && c.top() <= merged.back().bottom() + 1)
                    merged.back().setBottom(std::max(merged.back().bottom(), c.bottom()));
                else if (!merged.empty() && merged.back().top() == c.top() && merged.back().bottom() == c.bottom()
                         && c.left() <= merged.back().right() + 1)
                    merged.back().setRight(std::max(merged.back().right(), c.right()));
                else
                    merged.push_back(c);
            }
            for (const QRect& c : merged)
                probes_.lastRelayoutRepaint += c;
            probes_.lastRelayoutRepaint &= rect();
        }
        // Stems and beams depend on the bar's own layout and the page's staff
        // settings only: a system taken over unchanged keeps its bars' records.
        if (memoActive && !memoReset && keepCaches && pass == 0 && systemLeft == barNotationSystemLeft
            && !keptNotations.empty()) {
            const Track& shownTrack = score->tracks[static_cast<std::size_t>(currentTrack)];
            for (std::size_t r = 0; r < rowBars.size() && r < shownRowBars.size(); ++r) {
                if (!rowBars[r].isSharedWith(shownRowBars[r]) || staleRow(rowBars[r]))
                    continue;
                for (const BarLayout& b : std::as_const(rowBars[r])) {
                    if (b.bar < 0 || static_cast<std::size_t>(b.bar) >= shownTrack.bars.size())
                        continue;
                    // Moves the map node itself, so the record is neither copied nor allocated
                    // again. A bar without a record gives an empty node.
                    auto node = keptNotations.extract(&shownTrack.bars[static_cast<std::size_t>(b.bar)]);
                    if (!node.empty())
                        barNotationCache.insert(std::move(node));
                }
            }
        }
        barNotationSystemLeft = systemLeft;
        // The flags have now served the measurement, the repaint and the kept notations. Clearing
        // them earlier would make edited rows look unchanged.
        if (memoActive)
            std::fill(rowMemo.staleBars.begin(), rowMemo.staleBars.end(), 0);
        if (probes_.lastRelayoutRepaintsAll) {
            probes_.lastRelayoutRepaint = rect();
            update();
        } else if (!probes_.lastRelayoutRepaint.isEmpty()) {
            update(probes_.lastRelayoutRepaint);
        }
        cachedLayoutBarCount = score ? score->barCount : -1;
        // Sent after the size, rows and repaint are settled, so receivers see the finished layout.
        // The break ends the loop; a further pass is reached only through the `continue` above.
        emit layoutChanged();
        break;
    }
}
