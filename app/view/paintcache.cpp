/*
 * Works out for a track what painting needs to know across bar lines: vibrato runs, alternate
 * endings, tie arcs and bend spans. buildTrackPaintCache scans vibratos and endings at once and
 * leaves the cache dirty, and refreshTrackPaintCache then adds arcs and spans. Vibrato entries are
 * keyed by the addresses of beats, so they hold only while the beats stay in place. After an edit,
 * markVibratosStale drops the bar's entries and widens the stale range, which rescanStaleVibratos
 * later scans again from a stored checkpoint.
 */
#include "view/paintcache.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavlo {

// The result is empty unless the curve starts and ends at 0 and moves in between; callers then use
// their plain formula. Positive values rise from just above lowString's line, negative ones drop
// from just below highString's: strings 2 and 4 give levels of 0.3 and 3.7 line distances.
QVarLengthArray<double, 8> tremoloDipCurve(const std::vector<BendPoint>& points, int lowString, int highString)
{
    QVarLengthArray<double, 8> out;
    const std::size_t n = points.size();
    if (n < 3 || points.front().value != 0 || points.back().value != 0)
        return out;
    if (std::all_of(points.begin(), points.end(), [](const BendPoint& p) { return p.value == 0; }))
        return out;
    const double top = ((lowString - 1) - 0.7) * tabLineDistance;
    const double bottom = ((highString - 1) + 0.7) * tabLineDistance;
    auto side = [&](int v) { return v > 0 ? top : bottom; };
    out.resize(static_cast<qsizetype>(n));
    std::size_t i = 0;
    while (i < n) {
        if (points[i].value != 0) {
            out[i] = side(points[i].value) - points[i].value * 2.267716646194458;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && points[end].value == 0)
            ++end;
        const int before = i > 0 ? points[i - 1].value : 0;
        const int after = end < n ? points[end].value : 0;
        // Zeros rest on the side of their neighbours, or halfway when these have opposite signs:
        // 0, 4, 0, -4, 0 rests at top, middle and bottom. At least one neighbour is nonzero, since
        // all-zero input has already returned.
        double base;
        if (before != 0 && after != 0)
            base = (before > 0) == (after > 0) ? side(before) : (top + bottom) / 2;
        else
            base = side(before != 0 ? before : after);
        for (std::size_t k = i; k < end; ++k)
            out[k] = base;
        i = end;
    }
    return out;
}

namespace {

// One bar of the vibrato scan: `open` carries the runs from bar to bar; the
// flags of every beat with a run go to `out`.
void scanVibratos(const Bar& bar, OpenVibratos& open, std::map<const Beat*, VibratoFlags>& out)
{
    for (const Beat& beat : bar.beats) {
        if (beat.status == 2) {
            for (auto it = open.begin(); it != open.end();)
                it = it->first.first == beat.voice ? open.erase(it) : std::next(it);
        }
        VibratoFlags collected;
        for (const Note& note : beat.notes) {
            bool n = note.vibrato;
            bool b = beat.vibrato;
            const auto key = std::make_pair(beat.voice, note.string);
            auto it = open.find(key);
            // A note of type 2 takes over the flags left open on its voice and string. Another
            // type counts only its own, so one without vibrato closes the run below.
            if (note.type == 2 && it != open.end()) {
                n = n || it->second.noteVibrato;
                b = b || it->second.beatVibrato;
            }
            if (n || b)
                open[key] = VibratoFlags{n, b};
            else if (it != open.end())
                open.erase(it);
            collected.noteVibrato = collected.noteVibrato || n;
            collected.beatVibrato = collected.beatVibrato || b;
        }
        if (collected.noteVibrato || collected.beatVibrato)
            out[&beat] = collected;
    }
}

// Drops the entries keyed by the beats of `bar`.
void eraseVibratos(std::map<const Beat*, VibratoFlags>& entries, const Bar& bar)
{
    if (bar.beats.empty() || entries.empty())
        return;
    const Beat* first = bar.beats.data();
    const Beat* last = first + bar.beats.size();
    // A bar's beats lie next to each other in memory, so the map's address order keeps their
    // entries in one unbroken range.
    entries.erase(entries.lower_bound(first), entries.lower_bound(last));
}

// Copies the entries keyed by the beats of `bar` into `out`; returns their count.
std::size_t beatEntries(const std::map<const Beat*, VibratoFlags>& entries, const Bar& bar,
                        std::vector<std::pair<const Beat*, VibratoFlags>>& out)
{
    out.clear();
    if (bar.beats.empty() || entries.empty())
        return 0;
    const Beat* first = bar.beats.data();
    const Beat* last = first + bar.beats.size();
    out.assign(entries.lower_bound(first), entries.lower_bound(last));
    return out.size();
}

}  // namespace

std::map<const Beat*, VibratoFlags> vibratoRuns(const Track& track, std::vector<OpenVibratos>* checkpoints)
{
    std::map<const Beat*, VibratoFlags> out;
    OpenVibratos open;
    if (checkpoints)
        checkpoints->clear();
    for (std::size_t b = 0; b < track.bars.size(); ++b) {
        // Taken before the bar is scanned: entry k holds the runs open on entering bar k *
        // vibratoCheckpointBars, and entry 0 is empty.
        if (checkpoints && b % vibratoCheckpointBars == 0)
            checkpoints->push_back(open);
        scanVibratos(track.bars[b], open, out);
    }
    return out;
}

void markVibratosStale(TrackPaintCache& cache, int index, const Bar& current, const Bar& previous)
{
    // Either set of beat addresses may have entries, so both go. `previous` must still own its old
    // beats here, or their keys could not be found.
    eraseVibratos(cache.vibratoBeats, previous);
    eraseVibratos(cache.vibratoBeats, current);
    if (cache.vibratoStaleFrom < 0) {
        cache.vibratoStaleFrom = cache.vibratoStaleTo = index;
    } else {
        cache.vibratoStaleFrom = std::min(cache.vibratoStaleFrom, index);
        cache.vibratoStaleTo = std::max(cache.vibratoStaleTo, index);
    }
}

// Gives the first and last bar scanned again, or -1 twice when nothing was stale or the stale bars
// lie past the track's end. Bars are appended to `changed`, which is not cleared first.
std::pair<int, int> rescanStaleVibratos(const Track& track, TrackPaintCache& cache, std::vector<int>* changed)
{
    std::vector<std::pair<const Beat*, VibratoFlags>> kept;
    std::vector<std::pair<const Beat*, VibratoFlags>> fresh;
    const int count = static_cast<int>(track.bars.size());
    const int from = cache.vibratoStaleFrom;
    const int to = std::min(cache.vibratoStaleTo, count - 1);
    cache.vibratoStaleFrom = cache.vibratoStaleTo = -1;
    if (from < 0 || from >= count)
        return {-1, -1};
    const std::size_t stored = cache.vibratoCheckpoints.size();
    if (stored != static_cast<std::size_t>((count + vibratoCheckpointBars - 1) / vibratoCheckpointBars)) {
        // Built without checkpoints (or for another bar count): scan it all.
        cache.vibratoBeats = vibratoRuns(track, &cache.vibratoCheckpoints);
        if (changed)
            for (int b = 0; b < count; ++b)
                changed->push_back(b);
        return {0, count - 1};
    }
    // Rounds down to a checkpoint: if they were 16 bars apart, stale bar 37 would start from the
    // runs stored for bar 32, and bars 32 to 36 would be replayed only to bring those runs up to
    // date.
    const int start = from / vibratoCheckpointBars * vibratoCheckpointBars;
    OpenVibratos open = cache.vibratoCheckpoints[static_cast<std::size_t>(start / vibratoCheckpointBars)];
    std::map<const Beat*, VibratoFlags> ignored;
    for (int b = start; b < from; ++b)
        scanVibratos(track.bars[static_cast<std::size_t>(b)], open, ignored);
    int last = from;
    for (int b = from; b < count; ++b) {
        if (b > from && b % vibratoCheckpointBars == 0) {
            OpenVibratos& checkpoint = cache.vibratoCheckpoints[static_cast<std::size_t>(b / vibratoCheckpointBars)];
            // Past the edited bars, the same open runs mean the same entries from here on.
            if (b > to && checkpoint == open)
                break;
            // Within the stale range a match proves nothing, as another edited bar may still
            // follow, so the stored runs are replaced and the scan goes on.
            checkpoint = open;
        }
        const Bar& bar = track.bars[static_cast<std::size_t>(b)];
        if (changed && b > to) {
            // Past the edited bars, a bar counts as changed only when its entries differ.
            const std::size_t before = beatEntries(cache.vibratoBeats, bar, kept);
            eraseVibratos(cache.vibratoBeats, bar);
            scanVibratos(bar, open, cache.vibratoBeats);
            if (beatEntries(cache.vibratoBeats, bar, fresh) != before || kept != fresh)
                changed->push_back(b);
        } else {
            eraseVibratos(cache.vibratoBeats, bar);
            scanVibratos(bar, open, cache.vibratoBeats);
            if (changed)
                changed->push_back(b);
        }
        last = b;
    }
    return {from, last};
}

// A mask spreads to the next bar that closes a repeat, its own included. If a repeat opening,
// another ending or the track's end comes first, it stays on its own bar: a mask on bar 4 with a
// close on bar 6 marks 4 to 6, but only 4 if bar 5 opens a repeat.
std::vector<int> alternateEndingMasks(const Track& track)
{
    const int count = static_cast<int>(track.bars.size());
    std::vector<int> out(track.bars.size(), 0);
    for (int i = 0; i < count; ++i) {
        const int mask = track.bars[i].repeatAlternative;
        if (mask == 0)
            continue;
        int last = i;
        for (int k = i;; ++k) {
            if (k > i && (k >= count || track.bars[k].isRepeatOpen || track.bars[k].repeatAlternative != 0)) {
                last = i;
                break;
            }
            if (track.bars[k].repeatClose >= 0) {
                last = k;
                break;
            }
        }
        for (int k = i; k <= last; ++k)
            out[k] = mask;
    }
    return out;
}

// Finds ties whose origin lies in an earlier bar and ended before the tied beat starts; a tie that
// follows without a gap gives no arc. `seen` holds the latest note per voice and string, so bars
// and beats must come in time order.
std::vector<TieArc> tieArcs(const Track& track)
{
    struct Seen {
        int bar = -1;
        int start = 0;
        int end = 0;
    };
    std::array<std::array<Seen, 17>, 2> seen{};
    std::vector<TieArc> out;
    int lastBarWithNotes = -1;
    for (int i = 0; i < static_cast<int>(track.bars.size()); ++i) {
        const Bar& bar = track.bars[i];
        bool hadNote = false;
        for (int bi = 0; bi < static_cast<int>(bar.beats.size()); ++bi) {
            const Beat& beat = bar.beats[bi];
            if (beat.status != 1 || beat.voice < 0 || beat.voice > 1)
                continue;
            for (int ni = 0; ni < static_cast<int>(beat.notes.size()); ++ni) {
                const Note& note = beat.notes[ni];
                if (note.type == 0 || note.string < 1 || note.string > 16)
                    continue;
                hadNote = true;
                Seen& s = seen[beat.voice][note.string];
                // The last value tells whether a bar between the two had notes: an origin in bar
                // 2, a tie in bar 5 and notes in bar 4 give true.
                if (note.type == 2 && s.bar >= 0 && s.bar < i && s.end < beat.start)
                    out.push_back(TieArc{s.bar, s.start, i, beat.start, beat.voice, note.string, bi, ni,
                                         s.bar < lastBarWithNotes});
                // This note becomes the origin for the next tie, but type 3 stores bar -1, so a
                // tie after it finds none.
                s = Seen{note.type == 3 ? -1 : i, beat.start, beat.start + beat.ticks};
            }
        }
        if (hadNote)
            lastBarWithNotes = i;
    }
    return out;
}

// Each voice has one cell for the tremolo bar, row 0, and one for each string from 1 to 16,
// holding the beat that a tie could continue. A span is made only once a second beat joins, so a
// bend on a lone beat gives none.
BendSpans bendSpans(const Track& track)
{
    struct Cell {
        const Beat* beat = nullptr;
        std::vector<BendPoint> points;
        int bar = 0;
        qint64 span = -1;
        std::uint32_t mask = 0;
    };
    std::array<std::array<Cell, 17>, 2> cells{};
    BendSpans out;

    auto visit = [&](int barIndex, const Beat& beat, int row, const std::vector<BendPoint>& points,
                     std::uint32_t mask, std::uint32_t tieMask) {
        Cell& cell = cells[beat.voice][row];
        // Continuing takes a tied string shared with the cell and no gap in ticks. A cell left
        // over from before a pause therefore fails here, though nothing cleared it.
        const bool continues =
            (tieMask & cell.mask) != 0 && cell.beat && cell.beat->start + cell.beat->ticks == beat.start;
        if (!continues) {
            if (points.empty())
                cell = Cell{};
            else
                cell = Cell{&beat, points, barIndex, -1, mask};
            return;
        }
        if (cell.span < 0) {
            BendSpan span;
            span.voice = beat.voice;
            span.string = row;
            span.firstBar = span.lastBar = cell.bar;
            span.lowString = track.stringCount;
            span.highString = 1;
            for (const Note& n : cell.beat->notes) {
                span.lowString = std::min(span.lowString, n.string);
                span.highString = std::max(span.highString, n.string);
            }
            span.segments.push_back(BendSegment{cell.beat->start, beat.start, cell.bar, cell.points});
            cell.span = static_cast<qint64>(out.spans.size());
            out.spans.push_back(std::move(span));
            out.spansByBar[cell.bar].push_back(cell.span);
        }
        BendSpan& span = out.spans[static_cast<std::size_t>(cell.span)];
        if (span.lastBar != barIndex) {
            out.spansByBar[barIndex].push_back(cell.span);
            span.lastBar = barIndex;
        }
        // A tied beat with no points, or the same ones, stretches the last segment: a bend on
        // ticks 0 to 960 tied on to 1920 spreads over the whole length, and position 12 falls at
        // 1920.
        if (!points.empty() && points != span.segments.back().points)
            span.segments.push_back(BendSegment{beat.start, beat.start + beat.ticks, barIndex, points});
        else
            span.segments.back().endTick = beat.start + beat.ticks;
        cell.beat = &beat;
        // Only strings tied all the way stay: after a chord on strings 2 and 3 of which only 3 is
        // tied, a later tie on 2 no longer continues the span.
        cell.mask = tieMask & cell.mask;
    };

    for (int i = 0; i < static_cast<int>(track.bars.size()); ++i) {
        for (const Beat& beat : track.bars[i].beats) {
            if (beat.status != 1 || beat.voice < 0 || beat.voice > 1)
                continue;
            std::uint32_t beatMask = 0, tieMask = 0;
            for (const Note& note : beat.notes) {
                if (note.type == 0 || note.type == 3 || note.string < 1 || note.string > 16)
                    continue;
                const std::uint32_t bit = 1u << note.string;
                beatMask |= bit;
                if (note.type == 2)
                    tieMask |= bit;
                // An occupied cell is visited even when this note has no bend, so that a tie can
                // lengthen the span and a new note can end it.
                if (!note.bend.empty() || cells[beat.voice][note.string].beat)
                    visit(i, beat, note.string, note.bend, bit, note.type == 2 ? bit : 0);
            }
            if (!beat.tremoloBar.empty() || cells[beat.voice][0].beat)
                visit(i, beat, 0, beat.tremoloBar, beatMask, tieMask);
        }
    }

    for (BendSpan& span : out.spans) {
        if (span.string == 0) {
            std::vector<BendPoint> all;
            for (const BendSegment& s : span.segments)
                all.insert(all.end(), s.points.begin(), s.points.end());
            span.curveY = tremoloDipCurve(all, span.lowString, span.highString);
        }
        // Heights count from the tablature's top, as in drawBendSpan before it adds row.tabTop.
        // Starting at 0 keeps that top line within the range.
        span.minY = span.maxY = 0.0;
        qsizetype index = 0;
        for (const BendSegment& s : span.segments) {
            for (const BendPoint& p : s.points) {
                double y;
                if (span.string != 0)
                    y = (span.string - 1) * tabLineDistance - 2 - p.value * 6.0;
                else if (!span.curveY.isEmpty() && index < span.curveY.size())
                    y = span.curveY[index];
                else
                    y = (span.highString - 1) * tabLineDistance + 7 - p.value * 3.0;
                span.minY = std::min(span.minY, y);
                span.maxY = std::max(span.maxY, y);
                ++index;
            }
        }
    }
    return out;
}

TrackPaintCache buildTrackPaintCache(const Track& track, std::int64_t generation)
{
    TrackPaintCache cache;
    cache.generation = generation;
    cache.vibratoBeats = vibratoRuns(track, &cache.vibratoCheckpoints);
    cache.alternateEndings = alternateEndingMasks(track);
    cache.dirty = true;
    return cache;
}

void refreshTrackPaintCache(const Track& track, TrackPaintCache& cache)
{
    if (!cache.dirty)
        return;
    cache.tieArcs = tieArcs(track);
    cache.bendSpans = bendSpans(track);
    cache.dirty = false;
    // Rises only on a rebuild, so an unchanged number means the same arcs and spans.
    ++cache.spansVersion;
}

}  // namespace tavlo
