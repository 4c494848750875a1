/*
 * Builds the timeline of a performance and places tempo marks, tempo ramps and mix-table markers
 * on the laid-out rows. The timeline lists the bars in playing order with their swung pairs and
 * tempo points, all in ticks counted from the start of the performance. The layout pass first
 * renews the mix timeline and then the performance timeline that reads its tempo curve, each only
 * when its dirty flag asks for it. It then walks the rows, so the rows and the list of mix changes
 * have to be ready before it runs.
 */
#include "view/tempomarks.h"

#include "model/score.h"
#include "score/mixtimeline.h"
#include "score/repeats.h"
#include "view/glyphs.h"
#include "view/rowgeometry.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace tavlo {

// Records note pairs that swing: the key is the score tick of the first note, the value the
// written length of one note. Callers pass the same map for every track, so a pair found in
// several voices or tracks is stored once.
void tripletFeelPairs(const Bar& bar, std::map<int, int>& pairs)
{
    int value, note, span;
    if (bar.tripletFeel == 1) {
        value = 8, note = 480, span = 960;
    } else if (bar.tripletFeel == 2) {
        value = 16, note = 240, span = 480;
    } else {
        return;
    }
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<const Beat*> beats;
        for (const Beat& b : bar.beats)
            if (b.voice == voice && b.status != BeatStatus::empty)
                beats.push_back(&b);
        std::stable_sort(beats.begin(), beats.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });
        // Only undotted notes outside a tuplet with their full length can swing; anything else
        // breaks the pair.
        auto plain = [&](const Beat* b) {
            return b->value == value && !b->dotted && b->enters == b->times && b->ticks == note;
        };
        std::size_t i = 0;
        while (i + 1 < beats.size()) {
            const Beat* a = beats[i];
            const Beat* b = beats[i + 1];
            // A pair must begin on a multiple of its span from the bar's start. With eighths,
            // notes at 0 and 480 pair up, while notes at 480 and 960 do not, because 480 % 960 is
            // not 0.
            if (plain(a) && plain(b) && b->start == a->start + note && (a->start - bar.start) % span == 0) {
                pairs[a->start] = note;
                // Both notes are used up, so the second cannot open another pair. A failed match
                // moves on by one beat only, since its second note may still start one.
                i += 2;
            } else {
                ++i;
            }
        }
    }
}

// Returns the ticks needed ahead of the given tick by grace notes that play before the beat,
// taking the longest need over all tracks. Grace notes on the beat need none, and the result is 0
// if nothing qualifies.
int graceLeadIn(const Score& score, int tick)
{
    int lead = 0;
    for (const Track& track : score.tracks) {
        // Steps back from the first bar starting after the tick to the one that may hold it; the
        // length check below drops a tick past that bar's end.
        auto it = std::upper_bound(track.bars.begin(), track.bars.end(), tick,
                                   [](int t, const Bar& b) { return t < b.start; });
        if (it == track.bars.begin())
            continue;
        const Bar& bar = *std::prev(it);
        if (tick >= bar.start + bar.length)
            continue;
        for (const Beat& beat : bar.beats) {
            if (beat.status != BeatStatus::normal || beat.start != tick)
                continue;
            for (const Note& n : beat.notes) {
                if ((n.type != NoteType::normal && n.type != NoteType::dead) || !n.hasGrace || n.graceOnBeat)
                    continue;
                // The grace note may take at most half of its beat. A grace duration of 16 needs
                // 3840 / 16 = 240 ticks before a quarter of 960, but only 120 before a beat of
                // 240. The floor of 1 keeps very short beats from giving 0.
                const int need = beat.ticks < 4 ? 1
                                                : std::min(beat.ticks / 2, std::max(3840 / std::max(1, n.graceDuration), 1));
                lead = std::max(lead, need);
            }
        }
    }
    return lead;
}

}  // namespace tavlo

using namespace tavlo;

// The lengths passed in are used only if there is one per bar of the first track; otherwise they
// are computed here. A score without tracks or bars gives an empty timeline.
midi::Timeline ScorePage::buildPerformanceTimeline(const Score& s, const AutomationCurve& tempo,
                                                   const std::vector<std::int64_t>* knownLengths) const
{
    midi::Timeline timeline;
    if (s.tracks.empty() || s.tracks.front().bars.empty())
        return timeline;
    const std::vector<Bar>& bars = s.tracks.front().bars;
    std::vector<int> order;
    try {
        order = expandRepeats(bars);
    } catch (const std::exception&) {
        // If the repeats cannot be expanded, the bars play once each in written order.
        order.resize(bars.size());
        std::iota(order.begin(), order.end(), 0);
    }
    std::map<int, int> swing;
    for (const Track& track : s.tracks)
        for (const Bar& bar : track.bars)
            tripletFeelPairs(bar, swing);

    std::vector<TempoPoint> steps;
    tempo.appendTempoSteps(std::numeric_limits<long>::min(),
                           static_cast<long>(bars.back().start) + bars.back().length, steps);
    // The score's own tempo covers the time from tick 0, including any lead-in before the first
    // bar.
    std::vector<TempoPoint> points{{0, std::clamp(s.tempo, 1, 1000)}};
    // Bars as long as they play: an overfull bar moves the bars after it.
    std::vector<std::int64_t> computed;
    const bool known = knownLengths && knownLengths->size() == bars.size();
    if (!known)
        computed = playedBarLengths(s);
    const std::vector<std::int64_t>& lengths = known ? *knownLengths : computed;
    // Performance time starts with room for the grace notes of the first played bar, so they do
    // not fall before tick 0.
    long p = order.empty() ? 0 : graceLeadIn(s, bars[order.front()].start);
    for (int index : order) {
        const Bar& bar = bars[index];
        // Score ticks past the time signature's end also belong to the next
        // bar: the tempo steps and swing of a bar are taken from its own span.
        const long length = static_cast<long>(lengths[std::size_t(index)]);
        const long start = bar.start, end = static_cast<long>(bar.start) + bar.length;
        timeline.segments.push_back({p, start, length, index});
        // Remembers where this pass's spans begin, so that the tempo steps below are tested
        // against the swing of this pass alone.
        const std::size_t firstSpan = timeline.feelSpans.size();
        for (auto it = swing.lower_bound(bar.start); it != swing.end() && it->first < end; ++it)
            timeline.feelSpans.push_back({p + it->first - start, it->second});
        // Each pass of a bar restates the tempo at its start. Without it, a jump back in a repeat
        // would keep the tempo reached at the end of the bar played before.
        points.push_back({p, static_cast<int>(std::lround(std::clamp(tempo.valueAt(start), 1.0, 1000.0)))});
        for (const TempoPoint& step : steps) {
            // A step exactly on the bar's start is already covered by the point above.
            if (step.tick <= start || step.tick >= end)
                continue;
            long h = p + step.tick - start;
            for (std::size_t k = firstSpan; k < timeline.feelSpans.size(); ++k) {
                const long sp = timeline.feelSpans[k].tick;
                const long l = timeline.feelSpans[k].length;
                if (h - sp < 0 || h - sp >= 2 * l || l <= 0)
                    continue;
                // Tempo steps move with the swung notes: the first half of a pair stretches to two
                // thirds of it and the second shrinks to one third. For l = 480, g is 640, so an
                // offset of 240 becomes 320, and 720 becomes 640 + 240 * 320 / 480 = 800.
                const long g = 4 * l / 3;
                h = h - sp < l ? sp + (h - sp) * g / l : sp + g + (h - sp - l) * (2 * l - g) / l;
                break;
            }
            points.push_back({h, step.bpm});
        }
        p += length;
    }
    buildTickOrder(timeline);
    timeline.totalLength = p;
    timeline.tempoMap = midi::tempoMap(points, 100);
    return timeline;
}

namespace {

// The returned pointer refers into the change itself and is valid only as long as that change
// stays in place. Null means there is no tempo object.
const Json* tempoOf(const Json& change)
{
    if (!change.is_object())
        return nullptr;
    auto it = change.find("tempo");
    return it != change.end() && it->is_object() ? &*it : nullptr;
}

double numberOr(const Json* object, const char* key, double fallback)
{
    if (!object)
        return fallback;
    auto it = object->find(key);
    return it != object->end() && it->is_number() ? it->get<double>() : fallback;
}

QString textOr(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flagOr(const Json& object, const char* key, bool fallback)
{
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Room left between two tempo marks that would overlap.
constexpr double tempoMarkGap = 6.0;

// Moves marks to the right until none overlaps another: the marks are
// taken from left to right, and each starts after every earlier one whose
// box shares its height.
void separateTempoMarks(std::vector<TempoMark>& marks, std::size_t first, const ScorePage& page)
{
    if (marks.size() - first < 2)
        return;
    std::vector<std::size_t> order(marks.size() - first);
    std::iota(order.begin(), order.end(), first);
    // The stable sort keeps marks at the same x in the order they were added, so the earlier one
    // stays put.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return marks[a].position.x() < marks[b].position.x(); });
    std::vector<QRectF> placed;
    for (std::size_t index : order) {
        TempoMark& mark = marks[index];
        QRectF box = page.tempoMarkBox(mark);
        // A mark with neither a name nor a visible tempo takes no room and pushes nothing aside.
        if (box.width() <= 0)
            continue;
        // A move past one box can run into another, so all placed boxes are checked again until a
        // full round moves nothing. Boxes only ever move right, so the loop ends. A box at 120
        // meeting one that ends at 150 goes to 156.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRectF& other : placed)
                if (box.top() < other.bottom() && other.top() < box.bottom() && box.left() < other.right() + tempoMarkGap
                    && box.right() + tempoMarkGap > other.left()) {
                    box.moveLeft(other.right() + tempoMarkGap);
                    moved = true;
                }
        }
        mark.position.setX(box.left());
        placed.push_back(box);
    }
}

// A gradual tempo change, cut short at the next tempo change if that comes first; complete is
// false in that case, as the target tempo is not reached. The pointer refers into mixChanges.
struct TempoRamp {
    const MixTableChangeRef* change;
    long endTick;
    double from;
    double to;
    bool complete;
};

}  // namespace

// Widths add up from the name with its gap and, unless the tempo is hidden, the note glyph and the
// "= bpm" text. The mark's position is the top left corner of the box.
QRectF ScorePage::tempoMarkBox(const TempoMark& mark) const
{
    const QFontMetricsF metrics(scoreFont(TempoMarkRole, true, false, 12.75));
    double width = mark.tempoName.isEmpty() ? 0 : metrics.horizontalAdvance(mark.tempoName) + 6.375;
    if (!mark.hideTempo)
        width += glyphPath(musicFontFamily, QChar(glyph::tempoNote), glyph::tempoNoteSize).boundingRect().width() + 4
                 + metrics.horizontalAdvance(QStringLiteral("= %1").arg(mark.bpm));
    return QRectF(mark.position, QSizeF(width, 1.06 * metrics.height()));
}

void ScorePage::layOutTempoAndMixMarks()
{
    // Cleared before any early return, so no marks of an earlier layout remain. The hovered index
    // pointed into the old list and goes with it.
    mixTableMarkers.clear();
    tempoMarks.clear();
    tempoSpans.clear();
    hoveredMixTableMarker = -1;
    if (!score)
        return;
    if (automationDirty) {
        mixTimeline = MixTimeline(*score);
        automationDirty = false;
        barPassesDirty = true;
    }
    // During an export the flag stays set, and the timeline is rebuilt at the next layout outside
    // it.
    if (barPassesDirty && !exportMode) {
        std::vector<std::int64_t> lengths;
        // Lengths already worked out are taken over if they match the bar count, which saves
        // computing them again.
        if (!score->tracks.empty() && movedPlayedLengths.size() == score->tracks.front().bars.size())
            lengths = std::move(movedPlayedLengths);
        else
            lengths = playedBarLengths(*score);
        performanceTimeline = buildPerformanceTimeline(*score, mixTimeline.tempo, &lengths);
        playedLengths = std::move(lengths);
        barPassesDirty = false;
    }
    movedPlayedLengths.clear();
    if (mixChanges.empty() || score->tracks.empty())
        return;

    std::map<int, std::vector<const MixTableChangeRef*>> byBar;
    // Several changes with a tempo may share a tick; the last one in mixChanges overwrites the
    // others and is the only one that counts.
    std::map<int, const MixTableChangeRef*> tempoByTick;
    for (const MixTableChangeRef& c : mixChanges) {
        byBar[c.bar].push_back(&c);
        if (tempoOf(c.change))
            tempoByTick[c.tick] = &c;
    }
    std::vector<const MixTableChangeRef*> counting;
    for (const MixTableChangeRef& c : mixChanges)
        if (auto it = tempoByTick.find(c.tick); it != tempoByTick.end() && it->second == &c)
            counting.push_back(&c);
    std::vector<TempoRamp> ramps;
    std::set<const MixTableChangeRef*> rampStarts;
    for (std::size_t i = 0; i < counting.size(); ++i) {
        const Json* t = tempoOf(counting[i]->change);
        const int d = static_cast<int>(numberOr(t, "duration", 0));
        if (d <= 0)
            continue;
        // The duration is in quarters, cut to a whole number. Four quarters from tick 0 end at
        // 3840; a tempo change at 2880 would end the ramp there. The next entry is taken as the
        // next in time, so mixChanges has to be in tick order.
        long end = counting[i]->tick + 960L * d;
        bool complete = true;
        if (i + 1 < counting.size() && counting[i + 1]->tick < end) {
            end = counting[i + 1]->tick;
            complete = false;
        }
        const double from = mixTimeline.tempo.valueAt(counting[i]->tick);
        const double to = numberOr(t, "value", from);
        // A change that hardly alters the tempo is no ramp. It stays out of rampStarts and so gets
        // an ordinary mark below.
        if (std::abs(to - from) >= 0.01) {
            ramps.push_back({counting[i], end, from, to, complete});
            rampStarts.insert(counting[i]);
        }
    }

    const int tracksPerSystem = multitrack ? std::max<int>(1, static_cast<int>(visibleTracks().size())) : 1;
    const QFontMetricsF markMetrics(scoreFont(TempoMarkRole, true, false, 12.75));
    const QFontMetricsF rampMetrics(scoreFont(TempoChangeRole, false, true, 11));

    // The ramps running through one system, and the marks of the tempi they reach.
    auto placeRamps = [&](const QList<BarLayout>& system, int track, const SystemRow& row) {
        const Track& t = score->tracks[track];
        const int firstBar = system.front().bar, lastBar = system.back().bar;
        if (firstBar < 0 || lastBar >= static_cast<int>(t.bars.size()))
            return;
        const long systemStart = t.bars[firstBar].start;
        const long systemEnd = static_cast<long>(t.bars[lastBar].start) + t.bars[lastBar].length;
        auto layoutHolding = [&](long tick, bool endInclusive) -> const BarLayout* {
            for (const BarLayout& l : system) {
                const Bar& b = t.bars[l.bar];
                const long s = b.start, e = static_cast<long>(b.start) + b.length;
                // A tick on a barline belongs to two bars. As the end of a ramp it is placed in
                // the bar that ends there, as a start in the bar that begins there, so a ramp
                // ending at a system's edge stays in that system.
                if (endInclusive ? (s < tick && tick <= e) : (s <= tick && tick < e))
                    return &l;
            }
            return &system.back();
        };
        for (const TempoRamp& ramp : ramps) {
            if (!(ramp.change->tick < systemEnd && ramp.endTick > systemStart))
                continue;
            // The ramp is cut to this system; one that crosses a system break gets a span in each
            // system it touches.
            const long a = std::max<long>(ramp.change->tick, systemStart);
            const long b = std::min(ramp.endTick, systemEnd);
            const double startX = tickX(*layoutHolding(a, false), static_cast<int>(a)) - 3;
            double endX = tickX(*layoutHolding(b, true), static_cast<int>(b));
            const double y = row.tempoY + 23;
            TempoSpan span;
            span.text = ramp.to > ramp.from ? QStringLiteral("accel.") : QStringLiteral("rall.");
            span.startsHere = ramp.change->tick >= systemStart;
            span.pageIndex = row.pageIndex;
            // The tempo reached is written only where the ramp really ends, and only if no later
            // change cut it short.
            if (ramp.complete && ramp.endTick <= systemEnd) {
                const QString name = textOr(ramp.change->change, "tempoName");
                const bool hide = flagOr(ramp.change->change, "hideTempo", false);
                if (!(hide && name.isEmpty())) {
                    TempoMark mark;
                    mark.bpm = static_cast<int>(std::lround(ramp.to));
                    // The last tick inside the ramp, so the mark does not carry the tick of what
                    // follows.
                    mark.tick = static_cast<int>(b - 1);
                    mark.tempoName = name;
                    mark.hideTempo = hide;
                    mark.pageIndex = row.pageIndex;
                    const double w = tempoMarkBox(mark).width();
                    const double left = span.startsHere ? startX + 5 + rampMetrics.horizontalAdvance(span.text) : startX;
                    // The mark stands after the ramp's word and its end, but is pulled back so
                    // that it stays 3 units inside the right edge.
                    const double x = std::min(std::max(left + 12, endX + 4), systemLeft + naturalWidth - w - 3);
                    // y is the text baseline, while a mark is positioned by its top edge, hence
                    // the step up by the ascent.
                    mark.position = QPointF(x, y - 1.06 * markMetrics.ascent());
                    tempoMarks.push_back(mark);
                    // The span now stops 4 units before the mark instead of running through it.
                    endX = x - 4;
                }
            }
            span.start = QPointF(startX, y);
            span.end = QPointF(endX, y);
            tempoSpans.push_back(span);
        }
    };

    for (std::size_t r = 0; r < rowBars.size() && r < rows.size(); ++r) {
        const QList<BarLayout>& system = rowBars[r];
        if (system.isEmpty())
            continue;
        const int track = r < rowTracks.size() ? rowTracks[r] : currentTrack;
        if (track < 0 || track >= static_cast<int>(score->tracks.size()))
            continue;
        const SystemRow& row = rows[r];
        // Rows of one system follow each other, one per visible track, so the remainder is 0 at
        // its top row, the only one that carries tempo marks and ramps.
        const bool firstOfSystem = r % tracksPerSystem == 0;
        const std::size_t firstMark = tempoMarks.size();
        const double mixY = (showTablature ? row.lyricsY - 12 : row.lyricsY - 22) + 2;
        for (const BarLayout& layout : system) {
            std::map<int, int> perTick;
            auto bucket = byBar.find(layout.bar);
            if (bucket == byBar.end())
                continue;
            auto place = [&](const MixTableChangeRef* c, bool greyed) {
                // Markers on the same tick stand side by side, 18 units apart, in the order they
                // are placed.
                const int k = perTick[c->tick]++;
                MixTableMarker m;
                m.box = QRectF(tickX(layout, c->tick) - 7 + 18.0 * k, mixY, 14, 14);
                m.track = c->track;
                m.bar = c->bar;
                m.voice = c->voice;
                m.beat = c->index;
                m.tick = c->tick;
                m.greyed = greyed;
                m.text = QString::fromStdString(score->tracks[c->track].name);
                m.pageIndex = row.pageIndex;
                mixTableMarkers.push_back(m);
            };
            // The row's own changes go first and so stand nearest their tick; changes of other
            // tracks that reach all tracks follow, greyed.
            for (const MixTableChangeRef* c : bucket->second)
                if (c->track == track)
                    place(c, false);
            for (const MixTableChangeRef* c : bucket->second)
                if (c->track != track && c->change.is_object() && mixChangeReachesAllTracks(c->change))
                    place(c, true);
            if (!firstOfSystem)
                continue;
            for (const MixTableChangeRef* c : bucket->second) {
                // Skips changes without the counting tempo of their tick, and ramp starts, whose
                // target tempo placeRamps writes at the end of the ramp. A tick with no tempo
                // change yields null here, which matches no change.
                if (tempoByTick[c->tick] != c || rampStarts.count(c))
                    continue;
                const Json* t = tempoOf(c->change);
                TempoMark mark;
                mark.position = QPointF(tickX(layout, c->tick) - 3, row.tempoY);
                mark.bpm = static_cast<int>(numberOr(t, "value", 0));
                mark.tick = c->tick;
                mark.tempoName = textOr(c->change, "tempoName");
                mark.hideTempo = flagOr(c->change, "hideTempo", false);
                mark.pageIndex = row.pageIndex;
                tempoMarks.push_back(mark);
            }
        }
        if (firstOfSystem && !ramps.empty())
            placeRamps(system, track, row);
        // Runs after the ramps, so that the marks they added are kept apart too; marks of earlier
        // rows lie before firstMark and are left alone.
        separateTempoMarks(tempoMarks, firstMark, *this);
    }
}

