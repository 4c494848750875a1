/*
 * Turns one bar into a row of tick columns, with the room for signs before them and the total
 * width. computeBarSpacing takes rhythmic distances from one driving voice and fits the other
 * voice between them. It then widens each gap until the neighbouring extents clear, and squeezes
 * short gaps if progressive scaling is on. Later passes add room for marks, lyrics and chord
 * diagrams by carrying a running shift to the right, so their order matters. Tuplet evening comes
 * last, on the final distances. The bar counter is the only state kept between calls; head shapes
 * live in the caller's cache.
 */
#include "view/barspacing.h"

#include "score/bendamount.h"
#include "model/score.h"
#include "view/glyphs.h"
#include "view/notation.h"
#include "view/spelling.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace tavlo {

namespace {

// Relaxed ordering is enough, because the counter publishes no other data between threads.
std::atomic<long long> spacedBars{0};

constexpr double mm = unitsPerMm;
constexpr double staffSpace = defaultStaffSpace;

// Counts the signs drawn at a key change: the new accidentals plus naturals for those dropped.
// Going from 4 sharps to 2 gives 2 + 2 = 4, and from 3 sharps to none gives 3. Between sharps and
// flats only the new signs count, so -2 to 3 gives 3.
int signCount(int key, int previous)
{
    const int k = std::clamp(key, -7, 7);
    const int p = std::clamp(previous, -7, 7);
    const int ak = std::abs(k);
    const int ap = std::abs(p);
    if ((k > 0 && p < 0) || (k < 0 && p > 0))
        return ak;
    return ak + std::max(0, ap - ak);
}

// One level per halving below 480 ticks: 480 and longer give 0, 240 gives 1, 120 gives 2, and 30
// or less gives 4.
int compressionLevelOf(int n)
{
    const double v = std::log2(480.0 / std::max(30, n));
    return std::clamp(static_cast<int>(std::floor(v)), 0, 4);
}

// A gap that is exactly the length of a dotted tuplet beat is rated by its undotted length: 180
// ticks count as 120 and give level 2, where a plain 180 gives 1. If another column falls inside
// the beat, the pair no longer matches and the plain rule applies.
int compressionLevel(int tick, int gap, const std::vector<std::pair<int, int>>& dottedTuplets)
{
    if (std::find(dottedTuplets.begin(), dottedTuplets.end(), std::make_pair(tick, gap)) != dottedTuplets.end())
        return 2 * gap < 6 ? 4 : compressionLevelOf(2 * gap / 3);
    return gap <= 0 ? 0 : compressionLevelOf(gap);
}

// An explicit head glyph wins over the dead-note head, which in turn wins over the heads chosen by
// duration.
QChar headCode(const NoteSpelling& spelling, int durationValue)
{
    if (spelling.headGlyph != 0)
        return QChar(static_cast<char16_t>(spelling.headGlyph));
    if (spelling.deadNote)
        return QChar(glyph::deadHead);
    if (durationValue == 1)
        return QChar(glyph::wholeHead);
    if (durationValue == 2)
        return QChar(glyph::halfHead);
    return QChar(glyph::blackHead);
}

// Each staff step is half a staff space, and y grows downwards. With no clef transposition step 38
// lies on the top line (y 0) and step 30 on the bottom line (4 spaces).
double headY(const NoteSpelling& spelling, int clefTranspose)
{
    return (19.0 - (spelling.staffStep + clefTranspose) / 2.0) * staffSpace;
}

}  // namespace

long long barSpacingCount()
{
    return spacedBars.load(std::memory_order_relaxed);
}

std::string directionText(const std::string& name)
{
    if (name == "Da Coda")
        return "To Coda";
    if (name == "Da Double Coda")
        return "To Double Coda";
    // The longer prefix must stand first: "Da Segno" would also match "Da Segno Segno al Fine" and
    // leave "D.S. Segno al Fine".
    static const std::pair<const char*, const char*> prefixes[] = {
        {"Da Segno Segno", "D.S.S."}, {"Da Segno", "D.S."}, {"Da Capo", "D.C."}};
    for (const auto& [prefix, shown] : prefixes) {
        const std::string p(prefix);
        if (name.compare(0, p.size(), p) == 0)
            return shown + name.substr(p.size());
    }
    return name;
}

namespace {

// Empty beats (status 0) count as plain, so they never spoil a column that is otherwise plain. Any
// other beat that passes has exactly one note, which lets the tight measurement in
// computeBarSpacing read notes.front() without a check. The short variant takes any fret from 0 up
// but only beats below 480 ticks; the other takes any length but only one-digit frets.
bool plainBeat(const Beat& beat, bool shortBeat)
{
    if (beat.status == 0)
        return true;
    if (shortBeat && beat.ticks > 479)
        return false;
    if (beat.notes.size() != 1 || beat.dotted || beat.strokeDirection != 0 || beat.pickStroke != 0)
        return false;
    const Note& n = beat.notes.front();
    if (n.type != 1 || n.ghost || n.hasGrace || n.harmonicType != 0 || !n.slides.empty() || n.trillFret >= 0)
        return false;
    return shortBeat ? n.fret >= 0 : (n.fret >= 0 && n.fret <= 9);
}

}  // namespace

bool isPlainDigitBeat(const Beat& beat)
{
    return plainBeat(beat, false);
}

bool isShortPlainBeat(const Beat& beat)
{
    return plainBeat(beat, true);
}

double tremoloBarLabelWidth(const std::vector<BendPoint>& points)
{
    if (points.size() < 4 || points.front().value != 0 || points.back().value != 0)
        return 0.0;
    const QFontMetricsF metrics(scoreFont(noScoreTextRole, false, false, 9));
    // The last label on each side of the zero line, since labels above and below it cannot collide
    // with each other.
    struct Memory {
        bool set = false;
        int position = 0;
        double width = 0.0;
    } memory[2];
    double needed = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const BendPoint& p = points[i];
        // A label belongs to a change of value, so returns to zero and the second end of a plateau
        // get none.
        if (p.value == 0 || p.value == points[i - 1].value)
            continue;
        const double w = metrics.horizontalAdvance(bendAmountText(p.value, false));
        Memory& m = memory[p.value > 0 ? 0 : 1];
        // Two labels need half of each width plus 2 between their centres, scaled from their
        // distance to 12 position units. Widths 14 and 10 at 3 units apart need (12 + 2) * 12 / 3
        // = 56. The position test also keeps the divisor above zero.
        if (m.set && m.position < p.position)
            needed = std::max(needed, ((m.width + w) / 2 + 2) * 12 / (p.position - m.position));
        m.set = true;
        m.position = p.position;
        m.width = w;
    }
    return needed;
}

void evenTupletRuns(std::map<int, double>& beatX, double& contentEnd, const std::set<std::pair<int, int>>& tuplets)
{
    if (tuplets.empty() || beatX.size() <= 1)
        return;
    std::vector<std::map<int, double>::iterator> cols;
    cols.reserve(beatX.size());
    for (auto it = beatX.begin(); it != beatX.end(); ++it)
        cols.push_back(it);
    // Distances are read from this copy, because the loop overwrites the map's positions as it
    // goes.
    std::vector<double> original;
    original.reserve(cols.size());
    for (auto it : cols)
        original.push_back(it->second);

    double shift = 0.0;
    std::size_t a = 0;
    const std::size_t n = cols.size();
    while (a + 1 < n) {
        const int g = cols[a + 1]->first - cols[a]->first;
        // A gap belongs to a run only if a tuplet beat starts at its left column and lasts exactly
        // that long. Other columns just move along with the runs before them.
        if (!tuplets.count({cols[a]->first, g})) {
            cols[a + 1]->second += shift;
            ++a;
            continue;
        }
        std::size_t end = a + 1;
        while (end + 1 < n && cols[end + 1]->first - cols[end]->first == g && tuplets.count({cols[end]->first, g}))
            ++end;
        // For distances 20, 30 and 20 from x 0, the run becomes 0, 30, 60, 90 and everything after
        // it moves by 20.
        double d = 0.0;
        for (std::size_t k = a; k < end; ++k)
            d = std::max(d, original[k + 1] - original[k]);
        const double base = cols[a]->second;
        for (std::size_t k = a + 1; k <= end; ++k)
            cols[k]->second = base + static_cast<double>(k - a) * d;
        // This is the total shift so far, not only this run's: the base already carries the
        // earlier growth, while the original position does not.
        shift = cols[end]->second - original[end];
        a = end;
    }
    contentEnd += shift;
}

// barIndex must be a valid index of track.bars, as it is not checked. Positions in the result are
// relative to the start of the content, not of the bar.
BarSpacing computeBarSpacing(const Track& track, int barIndex, const BarSpacingOptions& options, NoteHeadCache& heads)
{
    spacedBars.fetch_add(1, std::memory_order_relaxed);
    const Bar& bar = track.bars[barIndex];
    const Bar* previous = barIndex > 0 ? &track.bars[barIndex - 1] : nullptr;
    const Bar* next = barIndex + 1 < static_cast<int>(track.bars.size()) ? &track.bars[barIndex + 1] : nullptr;
    // 100 percent gives a factor of 1.4, and the limits give 0.7 and 2.8.
    const double ns = std::clamp(options.noteSpacing, 50, 200) * 1.4 / 100.0;
    const double prog = std::clamp(options.progressiveScaling, 0, 300) / 100.0;
    const QString& family = options.musicFontFamily;
    const bool notation = options.showNotation;

    // Opening signs.
    double s = 0.0;
    if (!previous || bar.numerator != previous->numerator || bar.denominator != previous->denominator)
        s += 5.5 * mm;
    if (notation) {
        if (!previous)
            s += 5.8 * mm;
        const int key = writtenKey(bar.key, options.transposition);
        const int previousKey = previous ? writtenKey(previous->key, options.transposition) : 0;
        if (!track.isPercussion && (!previous || key != previousKey))
            s += 1.75 * mm * signCount(key, previousKey);
    }
    // From here two values are kept: where the columns begin, and the fixed width outside the
    // content. They differ when room is needed that must not move the first column, such as that
    // of a closing repeat.
    s += 5 * mm;
    double contentStart = s;
    double fixed = s;
    if (bar.isRepeatOpen) {
        contentStart = fixed = s + (previous ? 4 : 6) * mm;
    } else if (!previous) {
        fixed = s + 1.75 * mm;
    }
    if (bar.repeatClose > 0)
        fixed += 2 * mm;

    // The beat list, with the placeholder of the input position.
    const Beat* placeholder = barIndex == options.tailBar ? options.tailBeat : nullptr;
    std::vector<const Beat*> beats;
    beats.reserve(bar.beats.size() + 1);
    for (const Beat& b : bar.beats)
        beats.push_back(&b);
    if (placeholder)
        beats.push_back(placeholder);
    std::vector<const Beat*> voices[2];
    for (const Beat* b : beats)
        if (b->status != 0)
            voices[b->voice == 1 ? 1 : 0].push_back(b);

    BarSpacing out;
    for (const Beat* b : beats)
        if (b->status != 0 && b->dotted && b->ticks > 0 && b->enters != b->times)
            out.dottedTupletBeats.emplace_back(b->start, b->ticks);
    // Start and length of each tuplet beat, the form in which evenTupletRuns looks up gaps.
    std::set<std::pair<int, int>> tuplets;
    for (const Beat* b : beats)
        if (b->status != 0 && b->ticks > 0 && b->enters != b->times)
            tuplets.emplace(b->start, b->ticks);

    // Rhythmic spacing.
    int ref = 960;
    int driver = 0;
    // The voice with the shortest beat drives the spacing; on a tie it is the one with more beats.
    // Beats below 30 ticks count as 30.
    for (int v = 0; v < 2; ++v) {
        for (const Beat* b : voices[v]) {
            const int d = std::max(30, b->ticks);
            if (d < ref) {
                ref = d;
                driver = v;
            } else if (d == ref && voices[v].size() > voices[driver].size()) {
                driver = v;
            }
        }
    }
    ref = std::clamp(ref, 30, 960);
    // The shortest beat gets the unit width and longer ones grow by a power of the length ratio,
    // so doubling the length does not double the room. With 240 as the shortest at default
    // settings, the unit is 16.86 and a 480 beat gets 16.86 * 2^0.5 = 23.85. Progressive scaling
    // lowers the exponent from 0.5 to 0.35 at 200 percent, which flattens the differences.
    const double unit = (ref <= 120 ? 9.636 : ref <= 240 ? 12.045 : ref <= 480 ? 14.454 : 20.075) * ns;
    const double e = 0.5 - 0.15 * std::min(1.0, prog / 2);
    auto stepOf = [&](const Beat* b) { return unit * std::pow(std::max(30, b->ticks) / double(ref), e); };

    std::map<int, double> driving;
    double running = 0.0;
    for (const Beat* b : voices[driver]) {
        driving[b->start] = running;
        running += stepOf(b);
    }
    if (voices[driver].empty()) {
        driving[bar.start] = 0.0;
        running = unit;
    }
    const int barEnd = bar.start + bar.length;
    // Places a tick of the other voice by interpolation between the driving columns around it:
    // with columns at 0 (x 0) and 480 (x 20), tick 240 lands at 10. After the last driving beat
    // the bar end serves as the right neighbour, and the clamp keeps later ticks from running past
    // it.
    auto drivenX = [&](int tick) {
        auto it = driving.lower_bound(tick);
        if (it != driving.end() && it->first == tick)
            return it->second;
        if (it == driving.begin())
            return 0.0;
        auto below = std::prev(it);
        const int hiTick = it == driving.end() ? barEnd : it->first;
        const double hiX = it == driving.end() ? running : it->second;
        const double f = std::clamp(double(tick - below->first) / std::max(1, hiTick - below->first), 0.0, 1.0);
        return below->second + (hiX - below->second) * f;
    };

    std::map<int, double>& columns = out.beatX;
    double contentEnd = running;
    bool anyBeat = false;
    for (const Beat* b : beats) {
        if (b->status == 0)
            continue;
        anyBeat = true;
        const double x = drivenX(b->start);
        columns[b->start] = x;
        contentEnd = std::max(contentEnd, x + stepOf(b));
    }
    // Guarantees at least one column, which the later cols.front() and cols.back() depend on.
    if (!anyBeat)
        columns[bar.start] = 0.0;
    if (placeholder) {
        auto it = columns.find(placeholder->start);
        if (it != columns.end())
            contentEnd = std::max(contentEnd, it->second + 15);
    }
    // The accidental pass and the column pass both walk the beats by tick. Stability keeps beats
    // of the same tick in their listed order, with the placeholder last.
    std::stable_sort(beats.begin(), beats.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });

    // Accidental room: the leftmost x an accidental needs, per tick.
    std::map<int, double> accidentalRoom;
    if (notation && !track.isPercussion) {
        std::map<int, int> shown;  // staff step -> alteration
        for (const Beat* b : beats) {
            if (b->status == 0 || b->notes.empty())
                continue;
            std::vector<const Note*> order;
            double headOffset = 0.0;
            if (b->notes.size() > 1) {
                const bool up = stemGeometry(track, bar, *b, 0, staffSpace, options.transposition).up;
                for (const NoteHead& h : noteHeads(track, bar, *b, staffSpace, options.transposition, up)) {
                    order.push_back(h.note);
                    const NoteSpelling sp = spellNote(track, *h.note, writtenKey(bar.key, options.transposition), options.transposition);
                    const GlyphShape& shape =
                        noteHeadShape(heads, family, headCode(sp, b->value), h.note->harmonicType != 0, b->value);
                    double left = shape.bounds.left();
                    // A displaced head sits one head width to the right with the stem up and to
                    // the left with the stem down; only the left case takes room from the
                    // accidentals.
                    if (h.displaced)
                        left += up ? shape.bounds.width() : -shape.bounds.width();
                    headOffset = std::min(headOffset, left);
                }
            } else {
                const Note& n = b->notes.front();
                order.push_back(&n);
                const NoteSpelling sp = spellNote(track, n, writtenKey(bar.key, options.transposition), options.transposition);
                const GlyphShape& shape = noteHeadShape(heads, family, headCode(sp, b->value), n.harmonicType != 0, b->value);
                headOffset = std::min(0.0, shape.bounds.left());
            }
            for (const Note* n : order) {
                if (n->type == 2)
                    continue;
                const NoteSpelling sp = spellNote(track, *n, writtenKey(bar.key, options.transposition), options.transposition);
                // An accidental is needed only when the note differs from what is in force on its
                // staff step: the last one shown in this bar, or else the key. In C major a first
                // F sharp draws a sharp, a second draws nothing, and a following F natural draws a
                // natural. The double modulo keeps negative steps in 0..6.
                auto it = shown.find(sp.staffStep);
                const int current = it != shown.end() ? it->second
                                                      : keyAccidental(((sp.staffStep % 7) + 7) % 7, writtenKey(bar.key, options.transposition));
                if (sp.alteration == current)
                    continue;
                shown[sp.staffStep] = sp.alteration;
                const QChar code(sp.alteration > 0 ? glyph::sharp : sp.alteration == 0 ? glyph::natural : glyph::flat);
                const double width = glyphPath(family, code, glyph::noteAccidentalSize).boundingRect().width();
                const double extent = headOffset - 1.5 - width;
                auto [pos, inserted] = accidentalRoom.emplace(b->start, extent);
                if (!inserted)
                    pos->second = std::min(pos->second, extent);
            }
        }
    }

    // Column extents and collision-free distances.
    struct Column {
        int tick;
        double x;      // rhythmic position
        double newX;   // after collisions
        // Extents relative to the column's x, negative to the left. l and r set the normal
        // distance; lt and rt are the limit for squeezing.
        double l, r, lt, rt;
        std::vector<const Beat*> beats;
    };
    std::vector<Column> cols;
    cols.reserve(columns.size());
    {
        // Columns and beats are both in tick order, so a single index suffices; empty beats
        // without a column are skipped.
        std::size_t k = 0;
        for (const auto& [tick, x] : columns) {
            Column c{tick, x, x, 0, 0, 0, 0, {}};
            while (k < beats.size() && beats[k]->start < tick)
                ++k;
            while (k < beats.size() && beats[k]->start == tick)
                c.beats.push_back(beats[k++]);
            cols.push_back(std::move(c));
        }
    }
    // Tighter note spacing also narrows the extents of plain digits: at 50 percent m is 0.3,
    // giving -6.8 and 6.1 instead of -8 and 7.
    const double m = std::max(0.0, 1 - ns);
    for (Column& c : cols) {
        const bool allDigits = std::all_of(c.beats.begin(), c.beats.end(), [](const Beat* b) { return isPlainDigitBeat(*b); });
        double l = allDigits ? -8 + 4 * m : -8;
        double r = allDigits ? 7 - 3 * m : 7;
        bool anyNonEmpty = false;
        for (const Beat* b : c.beats) {
            if (b->status == 0)
                continue;
            anyNonEmpty = true;
            if (b->strokeDirection != 0)
                l = std::min(l, -10.5);
            if (b->pickStroke != 0) {
                l = std::min(l, -15.0);
                r = std::max(r, 15.0);
            }
            for (const Note& n : b->notes) {
                if (n.fret > 9)
                    r = std::max(r, 9.0);
                if (n.hasGrace)
                    l = std::min(l, -19.0);
            }
        }
        auto acc = accidentalRoom.find(c.tick);
        if (acc != accidentalRoom.end())
            l = std::min(l, acc->second);
        c.l = c.lt = l;
        c.r = c.rt = r;
        // Only columns made up of short plain beats get tight extents from their real glyph boxes;
        // the others keep lt and rt equal to l and r and so squeeze less.
        if (prog > 0 && anyNonEmpty
            && std::all_of(c.beats.begin(), c.beats.end(), [](const Beat* b) { return isShortPlainBeat(*b); })) {
            double lt = 0.0, rt = 0.0;
            for (const Beat* b : c.beats) {
                if (b->status == 0)
                    continue;
                const Note& n = b->notes.front();
                const QRectF box = fretNumberPath(family, QString::number(n.fret)).boundingRect();
                lt = std::min(lt, box.left() - 0.65);
                rt = std::max(rt, box.right() + 0.65);
                if (notation) {
                    const NoteSpelling sp = spellNote(track, n, writtenKey(bar.key, options.transposition), options.transposition);
                    const QRectF head = noteHeadShape(heads, family, headCode(sp, 4), false, 4).bounds;
                    const double y = headY(sp, track.clefTranspose);
                    // Heads a full space or more outside the staff get a wider margin.
                    const double pad = (y <= -staffSpace || y >= 5 * staffSpace) ? 2.65 : 0.65;
                    lt = std::min(lt, head.left() - pad);
                    rt = std::max(rt, head.right() + pad);
                }
            }
            if (acc != accidentalRoom.end())
                lt = std::min(lt, acc->second);
            c.lt = lt;
            c.rt = rt;
        }
    }
    const double lFirst = std::min(cols.front().lt, cols.front().l);
    // Only the part above the minimum shrinks. With a distance of 30, a minimum of 10, level 2 and
    // 100 percent scaling, a third of the 20 remains, giving 16.67. At level 0 the distance passes
    // unchanged, even below the minimum.
    auto squeeze = [&](double d, double minimum, int level) {
        const double f = std::clamp(1 - level * prog / 3, 0.0, 1.0);
        return f < 1 ? std::max(0.0, d - minimum) * f + minimum : d;
    };
    for (std::size_t k = 1; k < cols.size(); ++k) {
        const Column& p = cols[k - 1];
        Column& c = cols[k];
        const int g = c.tick - p.tick;
        // The larger of the rhythmic distance and the one that clears both extents. At default
        // spacing two ordinary columns are at least 6.3 + 0.75 + 7 + 8 = 22.05 apart.
        double d = std::max(c.x - p.x, std::max(0.0, ns - 1) * 15.75 + 0.75 + p.r - c.l);
        const int level = compressionLevel(p.tick, g, out.dottedTupletBeats);
        d = squeeze(d, std::max(0.75, p.rt - c.lt + 0.75), level);
        c.newX = p.newX + d;
    }
    double width;
    {
        const Column& q = cols.back();
        const int g = barEnd - q.tick;
        const int level = compressionLevel(q.tick, g, out.dottedTupletBeats);
        const double minimum = std::max(2.0, q.rt + 2);
        double d = squeeze(std::max(0.0, contentEnd - q.x), minimum, level);
        if (prog > 0) {
            d = std::max(d, minimum);
            // A long last gap gives up at most half of its room above the minimum: at 100 percent,
            // 40 with a minimum of 12 becomes 27.72.
            if (cols.size() > 1 && g >= 480)
                d -= std::min(1.0, prog) * std::min(12.283464566929135, std::max(0.0, d - minimum) / 2);
        }
        width = q.newX + d;
    }
    // Keeps the leftmost mark of the first column at least 4 units from the bar's start. A reach
    // of -30 needs a content start of 34, so 18.9 grows by 15.1.
    if (contentStart < 4 - lFirst) {
        const double grow = (4 - lFirst) - contentStart;
        contentStart += grow;
        fixed += grow;
    }

    // Extra room after a column for marks drawn beside it.
    {
        double shift = 0.0;
        for (std::size_t k = 0; k < cols.size(); ++k) {
            Column& c = cols[k];
            // The next column has not been shifted yet, so this is the gap before any extra room.
            // Tremolo-bar labels and lyrics ask only for what it lacks, while the other marks ask
            // for a fixed addition.
            const double w = (k + 1 < cols.size() ? cols[k + 1].newX : width) - c.newX;
            double extra = 0.0;
            for (const Beat* b : c.beats) {
                if (b->status == 0)
                    continue;
                if (options.showTablature && !b->tremoloBar.empty() && !b->notes.empty())
                    extra = std::max(extra, std::max(25.0, tremoloBarLabelWidth(b->tremoloBar) - w));
                for (const Note& n : b->notes) {
                    if (options.showTablature && !n.bend.empty())
                        extra = std::max(extra, 25.0);
                    if (n.trillFret >= 0)
                        extra = std::max(extra, 22.0);
                    if (n.harmonicType != 0)
                        extra = std::max(extra, 8.0);
                }
                if (b->wahDisplay || b->wah == -2)
                    extra = std::max(extra, 60.0);
                else if (b->wah != -1)
                    extra = std::max(extra, 12.0);
            }
            if (options.lyricWidths) {
                auto it = options.lyricWidths->find(c.tick);
                if (it != options.lyricWidths->end())
                    extra = std::max(extra, it->second + 6 - w);
            }
            // A column moves by the room of the columns before it; its own extra opens up to its
            // right. Marks in one column share the largest request instead of adding up.
            c.newX += shift;
            shift += extra;
        }
        width += shift;
    }

    // Room between chord diagrams drawn in the score.
    if (options.chordDiagramsInScore) {
        double shift = 0.0;
        // Far enough left that the first diagram is never moved.
        double last = -1000000000.0;
        const double needed = (track.stringCount - 1) * 1.25 * 1.2 * mm + 16;
        for (Column& c : cols) {
            c.newX += shift;
            const bool diagram = std::any_of(c.beats.begin(), c.beats.end(), [](const Beat* b) {
                if (!b->chord.is_object())
                    return false;
                auto it = b->chord.find("newFormat");
                return it != b->chord.end() && it->is_boolean() && it->get<bool>();
            });
            if (!diagram)
                continue;
            if (c.newX - last < needed) {
                const double move = needed - (c.newX - last);
                c.newX += move;
                shift += move;
            }
            last = c.newX;
        }
        width += shift;
    }

    // Evening must follow every pass that moves single columns, or the equal distances inside a
    // tuplet would be lost again.
    for (const Column& c : cols)
        columns[c.tick] = c.newX;
    evenTupletRuns(columns, width, tuplets);

    // Needs the final width: the text takes about 7 units per character plus 24, and the fixed
    // part covers what the content does not. "D.C. al Fine" needs 108, so a content width of 60
    // calls for at least 48.
    if (!bar.fromDirection.empty())
        fixed = std::max(fixed, 7.0 * directionText(bar.fromDirection).size() + 24 - width);
    if (bar.hasDoubleBar
        || (next && (next->hasMarker || !next->marker.empty() || next->key != bar.key || next->minor != bar.minor)))
        fixed += 4;

    out.fixedWidth = fixed;
    out.contentStart = contentStart;
    out.contentWidth = width;
    return out;
}

}  // namespace tavlo
