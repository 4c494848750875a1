/*
 * Measures the vertical room one bar needs around its notation and tablature. measureBar first
 * fixes the stems of beamed beats through layoutBeamGroup, then walks the beats and widens the
 * extents with running minima and maxima, so a later beat can't take back room an earlier one
 * claimed. The result also keeps the columns, cache generation and vibrato flags it was measured
 * with, and sameColumns compares such stored columns with a layout's. BarMetricsLink lists a
 * result in a shared index under a slot and takes it out again.
 */
#include "view/barmetrics.h"

#include "model/score.h"
#include "view/glyphs.h"
#include "view/notation.h"
#include "shell/textstyles.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tavlo {

namespace {

constexpr double stemBase = 20.78740119934082;

// Converts points to pixels at 96 per inch, so 12 points give 16. A result of 0 tells the caller
// to use its own fallback size.
double styleSize(int role)
{
    const double p = scoreTextStyles[role].pointSize;
    return p > 0 ? p * 96.0 / 72.0 : 0.0;
}

// Finds the bar by address, so `bar` must be the element inside track.bars. A copy gives -1, and
// measureBar then sees no next bar.
int barIndexOf(const Track& track, const Bar& bar)
{
    if (track.bars.empty() || &bar < track.bars.data() || &bar >= track.bars.data() + track.bars.size())
        return -1;
    return static_cast<int>(&bar - track.bars.data());
}

}  // namespace

// Only voice 1 moves, and only when voice 0 has a beat of nonzero status in the bar: with a staff
// space of 8 its rests go down by 16.
double restVoiceOffset(const Bar& bar, int voice, double staffSpace)
{
    if (voice != 1)
        return 0.0;
    const bool first = std::any_of(bar.beats.begin(), bar.beats.end(),
                                   [](const Beat& b) { return b.voice == 0 && b.status != 0; });
    return first ? 2 * staffSpace : 0.0;
}

bool chordHasDiagram(const Json& chord)
{
    if (!chord.is_object())
        return false;
    auto nf = chord.find("newFormat");
    // The type is tested before get<bool>(), which throws on a value that is not a boolean.
    if (nf == chord.end() || !nf->is_boolean() || !nf->get<bool>())
        return false;
    auto strings = chord.find("strings");
    if (strings == chord.end() || !strings->is_array())
        return false;
    for (const Json& s : *strings)
        if (s.get<int>() >= 0)  // a non-number raises the JSON library's type error
            return true;
    return false;
}

// Lays one straight beam over the group. Each beat gets a provisional stem end, the first and last
// ends give the slope, and the line is then shifted so that no stem falls short of its provisional
// end. y grows downward. The result is keyed by beat address, so it is valid only as long as the
// beats stay in place.
std::map<const Beat*, BeamStem> layoutBeamGroup(double staffSpace, const Track& track, const Bar& bar,
                                                const std::vector<const Beat*>& group, bool forceHorizontal,
                                                const BarLayout& layout, int transposition)
{
    std::map<const Beat*, BeamStem> out;
    if (group.empty())
        return out;
    const bool up = stemsUp(track, bar, group, staffSpace, transposition);
    struct Item {
        const Beat* beat;
        double top, bottom, end, far, x;
    };
    std::vector<Item> items;
    for (const Beat* b : group) {
        // A beat without notes counts as reaching from the top staff line to the bottom one.
        Item it{b, 0, 4 * staffSpace, 0, 0, 0};
        if (!b->notes.empty()) {
            it.top = 1e300;
            it.bottom = -1e300;
            for (const Note& n : b->notes) {
                const double y = noteHeadY(track, bar, n, staffSpace, transposition);
                it.top = std::min(it.top, y);
                it.bottom = std::max(it.bottom, y);
            }
        }
        // Values 4, 8, 16 and 32 give levels 0, 1, 2 and 3. Stems grow by half a staff space per
        // level from the third on, so 32 adds 0.5 and 64 adds 1. The max keeps values 1 and 2 at
        // level 0.
        const int level = static_cast<int>(std::floor(std::log2(std::max(4, b->value) / 4)));
        const double extra = std::max(0, level - 2) * staffSpace * 0.5;
        it.end = up ? it.top - (extra + stemBase) : it.bottom + extra + stemBase;
        it.far = up ? it.bottom : it.top;
        auto x = layout.beatX.find(b->start);
        it.x = x != layout.beatX.end() ? x->second : 0.0;
        items.push_back(it);
    }
    const double x0 = items.front().x, x1 = items.back().x;
    double slope = 0.0;
    if (!forceHorizontal && items.size() > 1) {
        // The beam slants only if the top heads keep moving one way; steps within 0.001 are
        // ignored. A rest stands at 1e9, far below, so one between two notes reverses the
        // direction and leaves the beam flat.
        int direction = 0;
        bool monotonic = true;
        for (std::size_t i = 1; i < items.size() && monotonic; ++i) {
            const double a = items[i - 1].beat->notes.empty() ? 1e9 : items[i - 1].top;
            const double b = items[i].beat->notes.empty() ? 1e9 : items[i].top;
            if (std::abs(b - a) <= 0.001)
                continue;
            const int d = b > a ? 1 : -1;
            if (direction != 0 && d != direction)
                monotonic = false;
            direction = d;
        }
        // Four beats whose ends differ by 12 over a width of 40 give 12 / 3 / 40 = 0.1. The max
        // prevents a division by zero when the first and last beat share an x.
        if (monotonic && direction != 0)
            slope = std::clamp((items.back().end - items.front().end) / double(items.size() - 1) / std::max(1.0, x1 - x0),
                               -0.15, 0.15);
    }
    // The anchor is the beam's y at the first beat. Upward stems take the smallest candidate and
    // downward ones the largest: with no slope and upward ends at 5 and 9 the beam lies at 5, and
    // the second stem grows by 4.
    double anchor = up ? 1e300 : -1e300;
    for (const Item& it : items) {
        const double v = it.end - (it.x - x0) * slope;
        anchor = up ? std::min(anchor, v) : std::max(anchor, v);
    }
    for (const Item& it : items)
        out.emplace(it.beat, BeamStem{it.far, (it.x - x0) * slope + anchor, up});
    return out;
}

// Pairs are compared in order, so `stored` must be sorted by tick, as a copy of such a map is. The
// size test comes first because std::equal would read past a shorter `columns`. Offsets must match
// exactly.
bool sameColumns(const std::vector<std::pair<int, double>>& stored, const std::map<int, double>& columns)
{
    return stored.size() == columns.size()
           && std::equal(stored.begin(), stored.end(), columns.begin(), [](const auto& a, const auto& b) {
                  return a.first == b.first && a.second == b.second;
              });
}

void BarMetricsLink::link(const std::shared_ptr<BarMetricsIndex>& index, std::size_t slot, const Bar* bar,
                          const void* memo, BarVerticalMetrics* entry)
{
    // Leaves the former slot first, so this link has at most one record listed. The index stores
    // plain pointers, so the record has to be unlinked before the entry goes away.
    unlink();
    if (index->listed.size() <= slot)
        index->listed.resize(slot + 1);
    index->listed[slot] = {bar, memo, entry};
    index_ = index;
    slot_ = slot;
    entry_ = entry;
}

void BarMetricsLink::unlink() noexcept
{
    // Clears the slot only if it still holds this entry, since another link may have taken it
    // over. If the index is already gone there is nothing to clear, and a second call does nothing
    // more.
    if (auto index = index_.lock())
        if (slot_ < index->listed.size() && index->listed[slot_].entry == entry_)
            index->listed[slot_] = {};
    index_.reset();
    entry_ = nullptr;
}

// Gives one item per beat in bar order, with default flags for beats not in the cache, so two
// snapshots can be compared by position. The lookup is by beat address.
std::vector<VibratoFlags> vibratoSnapshot(const Bar& bar, const TrackPaintCache& cache)
{
    std::vector<VibratoFlags> out;
    out.reserve(bar.beats.size());
    for (const Beat& b : bar.beats) {
        auto it = cache.vibratoBeats.find(&b);
        out.push_back(it != cache.vibratoBeats.end() ? it->second : VibratoFlags{});
    }
    return out;
}

namespace {
// Atomic, so measuring on several threads loses no count. Relaxed order is enough because the
// number guards no other data.
std::atomic<long long> measuredBars{0};
}

long long barMeasureCount()
{
    return measuredBars.load(std::memory_order_relaxed);
}

// Notation extents are y values growing downward from the top staff line at 0, so room above the
// staff is negative. The other heights are plain amounts of room. Beats of status 0 claim nothing.
BarVerticalMetrics measureBar(const Track& track, const Bar& bar, const BarLayout& layout, bool isLast,
                              const TrackPaintCache& cache, const BarMetricsSettings& settings)
{
    measuredBars.fetch_add(1, std::memory_order_relaxed);
    const double ss = settings.staffSpace;
    const double tabLine = settings.tabLineSpacing;
    const int transposition = settings.transposition;
    BarVerticalMetrics m;
    // Even an empty bar keeps the four spaces of its staff.
    m.notationBottom = 4 * ss;
    m.valid = true;
    m.isLast = isLast;
    // The inputs are stored with the result so that it can be checked later against a new layout
    // or cache.
    m.beatX.assign(layout.beatX.begin(), layout.beatX.end());
    m.generation = cache.generation;
    m.vibrato = vibratoSnapshot(bar, cache);

    std::map<const Beat*, BeamStem> beamed;
    for (const BeatGroup& group : beamGroups(bar)) {
        // A single beat has no beam; its stem comes from stemGeometry further down.
        if (group.size() < 2)
            continue;
        for (const auto& entry : layoutBeamGroup(ss, track, bar, group, settings.forceHorizontal, layout, settings.transposition))
            beamed.insert(entry);
    }
    const int index = barIndexOf(track, bar);
    // Null for the track's last bar and for a bar not found in the track; only the tie test uses
    // it.
    const Bar* next = index >= 0 && index + 1 < static_cast<int>(track.bars.size()) ? &track.bars[index + 1] : nullptr;
    const double stringSpan = (track.stringCount - 1) * tabLine;

    for (const Beat& beat : bar.beats) {
        if (beat.status == 0)
            continue;
        VibratoFlags vib;
        if (auto it = cache.vibratoBeats.find(&beat); it != cache.vibratoBeats.end())
            vib = it->second;
        m.hasOttavaAbove = m.hasOttavaAbove || beat.octave == 1 || beat.octave == 2;
        m.hasOttavaBelow = m.hasOttavaBelow || beat.octave == 3 || beat.octave == 4;
        m.vibratoHeight = std::max(m.vibratoHeight, (vib.noteVibrato ? 12.0 : 0.0) + (vib.beatVibrato ? 14.0 : 0.0));
        if (beat.wah != -1 || beat.wahDisplay || beat.slapEffect != 0 || beat.pickStroke != 0 || beat.vibrato
            || vib.noteVibrato || vib.beatVibrato || beat.fadeIn)
            m.hasTabEffects = true;

        double t = 0, bendRoom = 0;
        const bool hasNotes = !beat.notes.empty();
        // Without notes both stay at the last string, so a tremolo bar curve is measured from the
        // bottom tablature line.
        int lowest = track.stringCount, highest = track.stringCount;
        if (!hasNotes) {
            t = vib.noteVibrato ? (vib.beatVibrato ? 26 : 12) : (vib.beatVibrato ? 14 : 0);
        } else {
            int fingers = 0, tapped = 0;
            bool harmonic = false, trill = false;
            lowest = 1000;
            highest = 0;
            for (const Note& n : beat.notes) {
                if (n.leftFinger >= 0 && n.leftFinger <= 4)
                    ++fingers;
                if (n.rightFinger >= 0 && n.rightFinger <= 4)
                    ++fingers;
                if (n.harmonicType == 3 && n.type != 2)
                    ++tapped;
                m.hasAccent = m.hasAccent || n.accentuated || n.heavyAccentuated;
                m.hasLetRing = m.hasLetRing || n.letRing;
                if (n.harmonicType != 0 || n.vibrato || n.trillFret >= 0 || n.palmMute
                    || (settings.showTablature && !n.bend.empty()))
                    m.hasTabEffects = true;
                harmonic = harmonic || n.harmonicType != 0;
                trill = trill || n.trillFret >= 0;
                // The widest bend point decides: a value of 4 needs 4 * 6 + 15 = 39.
                if (settings.showTablature)
                    for (const BendPoint& p : n.bend)
                        bendRoom = std::max(bendRoom, std::abs(p.value) * 6.0 + 15);
                lowest = std::min(lowest, n.string);
                highest = std::max(highest, n.string);
            }
            // Finger numbers of one beat stack up: two notes with both hands marked count 4 and
            // need 12 * 4 + 4 = 52.
            if (fingers > 0)
                m.fingeringHeight = std::max(m.fingeringHeight, 12.0 * fingers + 4);
            if (tapped > 0)
                m.tappedHarmonicHeight = std::max(m.tappedHarmonicHeight, 12.0 * tapped + 4);
            t = (vib.beatVibrato ? 14 : 0) + (vib.noteVibrato ? 12 : 0) + (harmonic ? 12 : 0) + (trill ? 20 : 0);
        }

        if (settings.showTablature && !beat.tremoloBar.empty()) {
            const std::vector<BendPoint>& points = beat.tremoloBar;
            // Only a curve of three or more points that starts and ends at 0, on a beat with
            // notes, is measured through tremoloDipCurve. Otherwise depth starts 7 below the
            // highest-numbered string, and a point of -4 adds 12.
            if (!hasNotes || points.size() <= 2 || points.front().value != 0 || points.back().value != 0) {
                const double base = (highest - 1) * tabLine + 7;
                double depth = base;
                for (const BendPoint& p : points)
                    depth = std::max(depth, base - 3.0 * p.value);
                m.tabBottom = std::max(m.tabBottom, depth - stringSpan);
            } else {
                const auto curve = tremoloDipCurve(points, lowest, highest);
                if (!curve.isEmpty()) {
                    const double lo = *std::min_element(curve.begin(), curve.end());
                    const double hi = *std::max_element(curve.begin(), curve.end());
                    // A negative y lies above the top tablature line, so the curve needs room
                    // there too: -5 asks for 20.
                    if (lo < 0) {
                        m.hasTabEffects = true;
                        m.tabEffectsHeight = std::max(m.tabEffectsHeight, 15 - lo);
                    }
                    m.tabBottom = std::max(m.tabBottom, hi - stringSpan);
                }
            }
        }
        // Marks on one beat stack, so their heights add up; beats stand side by side, so the bar
        // takes the largest sum. The 18 is included even for a plain beat, so hasTabEffects, not
        // this height, tells whether there are effects.
        m.tabEffectsHeight =
            std::max(m.tabEffectsHeight, t + (beat.pickStroke != 0 ? 12 : 0) + (beat.fadeIn ? 13 : 0) + bendRoom
                                             + ((beat.wah != -1 || beat.wahDisplay) ? 20 : 0) + 18);
        // A bend pushes the vibrato sign up by its highest positive point: a value of 4 gives 24 +
        // 19 = 43. Downward bends add nothing.
        if (settings.showTablature && (vib.noteVibrato || vib.beatVibrato) && hasNotes) {
            double lift = 0;
            for (const Note& n : beat.notes)
                for (const BendPoint& p : n.bend)
                    lift = std::max(lift, std::max(0, p.value) * 6.0);
            if (lift > 0)
                m.vibratoLift = std::max(m.vibratoLift, lift + 19);
        }

        double head, stemEnd;
        bool up;
        // A beamed beat must use the shared beam's stem end, as its own stem geometry knows
        // nothing of the beam.
        if (auto it = beamed.find(&beat); it != beamed.end()) {
            head = it->second.farthestHead;
            stemEnd = it->second.stemEnd;
            up = it->second.up;
        } else {
            const StemGeometry g = stemGeometry(track, bar, beat, 0, ss, transposition);
            head = g.from;
            stemEnd = g.to;
            up = g.up;
        }
        const bool tuplet = beat.enters != beat.times;

        if (settings.showNotation) {
            if (!hasNotes) {
                double top, height;
                // Rests shorter than a half are measured from the font's glyph. The whole rest is
                // a block 4 high hanging from the second line, the half rest one sitting on the
                // middle line.
                if (beat.value > 2) {
                    const QRectF box = restPath(settings.musicFontFamily, beat.value, ss).boundingRect();
                    top = box.top();
                    height = box.height();
                } else if (beat.value == 1) {
                    top = ss;
                    height = 4;
                } else {
                    top = 2 * ss - 4;
                    height = 4;
                }
                const double offset = restVoiceOffset(bar, beat.voice, ss);
                // The tuplet's 14 is added above the rest only.
                const double restTop = offset + top - (tuplet ? 14 : 0);
                m.notationTop = std::min(m.notationTop, restTop);
                m.notationBottom = std::max(m.notationBottom, top + height + offset);
            } else {
                double smallest = 1e300;
                for (const Note& n : beat.notes) {
                    const double y = noteHeadY(track, bar, n, ss, transposition);
                    smallest = std::min(smallest, y);
                    m.notationTop = std::min(m.notationTop, y);
                    m.notationBottom = std::max(m.notationBottom, y);
                    // Room above the head for a tie is reserved only when the stem points down.
                    if (up)
                        continue;
                    bool tie = n.type == 2;
                    // A note that ends exactly at the bar's end also counts as tied if the next
                    // bar starts, in the same voice, with a tied note on the same string.
                    if (!tie && n.type != 0 && isLast && next && beat.start + beat.ticks == bar.start + bar.length) {
                        for (const Beat& nb : next->beats)
                            if (nb.voice == beat.voice && nb.start == next->start && nb.status == 1)
                                for (const Note& nn : nb.notes)
                                    tie = tie || (nn.type == 2 && nn.string == n.string);
                    }
                    if (tie)
                        m.notationTop = std::min(m.notationTop, y - 13.25);
                }
                if (tuplet && (vib.noteVibrato || vib.beatVibrato)) {
                    m.notationTop = std::min(m.notationTop, std::min(head, stemEnd) - 36);
                    if (!up)
                        m.notationBottom = std::max(m.notationBottom, stemEnd + 36);
                }
                // Whole notes have no stem, so their heads alone set the extent. For the others a
                // tuplet adds 14 beyond the stem end, on the stem's side.
                if (beat.value > 1) {
                    const double room = tuplet ? 14 : 0;
                    if (up)
                        m.notationTop = std::min(m.notationTop, stemEnd - room);
                    else
                        m.notationBottom = std::max(m.notationBottom, stemEnd + room);
                }
                if (beat.slapEffect == 1) {
                    // Starts at least 7 above the staff and 8 above the highest head; the
                    // conditions below can only move it further up. A highest head at -10 gives
                    // -18, and the final 4 make it -22.
                    double mark = std::min(-7.0, smallest - 8);
                    if (up) {
                        if (beat.value >= 2)
                            mark = std::min(mark, stemEnd - 7);
                        if (tuplet)
                            mark = std::min(mark, stemEnd - 26);
                    }
                    if (vib.noteVibrato)
                        mark = std::min(mark, std::min(head, stemEnd) - 22 - (vib.beatVibrato ? 13 : 0));
                    else if (vib.beatVibrato)
                        mark = std::min(mark, std::min(head, stemEnd) - 35);
                    m.notationTop = std::min(m.notationTop, mark - 4);
                }
            }
        }

        if (!beat.text.empty()) {
            // Each line takes 1.1 times the size, so a size of 10 with one line break needs 22.
            const double size = styleSize(BeatTextRole);
            const double line = (size > 0 ? size : 10.204724311828613) * 1.1;
            const double lines = double(std::count(beat.text.begin(), beat.text.end(), '\n') + 1);
            m.textHeight = std::max(m.textHeight, lines * line);
        }
        if (!beat.chordName.empty()) {
            const double size = styleSize(ChordNamesRole);
            // The diagram case is tested first because it needs room for name and diagram
            // together. A chord without a diagram gets the name's height alone, and with both
            // settings off nothing is reserved.
            if (settings.diagramsInScore && chordHasDiagram(beat.chord)) {
                const double nameH = size > 0 ? std::max(11.338582677165354, size * 1.15) : 13.039370078740157;
                m.chordHeight = std::max(m.chordHeight, nameH + 4.535433070866142 + 28.346456692913385 + 12 + 4);
            } else if (settings.diagramsInScore || settings.diagramsAreBelow) {
                m.chordHeight = std::max(m.chordHeight, size > 0 ? std::max(14.0, size * 1.2) : 14.0);
            }
        }
    }
    return m;
}

}  // namespace tavlo
