// Tablature of one system: fret numbers with their knock-out, articulations
// without notation, hammer-on arcs and slide lines, grace notes, trills,
// fingering, tapped harmonics, rhythm stems, bends, vibrato lines and the
// let-ring and palm-mute runs.

#include "view/painter.h"

#include "shell/textstyles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

using namespace tavlo;

namespace tavlo {

// Tells whether a bend span of the beat's voice and string covers the beat's start; callers pass
// string 0 to ask about the tremolo bar. With midSegmentOnly it is true only if no segment starts
// on that very tick. For segments starting at 0 and 960 and ending at 1920, a beat at 480 is true
// in both modes, one at 960 only without the flag, and one at 1920 in neither, because the end
// tick is exclusive.
bool insideBendSpan(const BendSpans& spans, int bar, const Beat& beat, int string, bool midSegmentOnly)
{
    auto it = spans.spansByBar.find(bar);
    if (it == spans.spansByBar.end())
        return false;
    for (qint64 index : it->second) {
        if (index < 0 || index >= static_cast<qint64>(spans.spans.size()))
            continue;
        const BendSpan& span = spans.spans[static_cast<std::size_t>(index)];
        if (span.voice != beat.voice || span.string != string || span.segments.empty())
            continue;
        // Reads just the first and last segment, so the segments have to be kept in tick order.
        // The first span that passes this test settles the answer; later ones are not looked at.
        if (beat.start < span.segments.front().startTick || beat.start >= span.segments.back().endTick)
            continue;
        if (!midSegmentOnly)
            return true;
        return std::none_of(span.segments.begin(), span.segments.end(),
                            [&](const BendSegment& s) { return s.startTick == beat.start; });
    }
    return false;
}

}  // namespace tavlo

namespace tavlo::paint {

namespace {

// Page x of the first column strictly after the tick. Columns are stored relative to their bar,
// hence the added barX. When the bar has no later column, found becomes false and the bar's end is
// returned, so callers can choose a different gap for that case.
double nextColumnX(const SystemPainter& sp, const BarLayout& layout, int tick, bool& found)
{
    auto it = layout.beatX.upper_bound(tick);
    found = it != layout.beatX.end();
    if (found)
        return sp.barX(layout) + it->second;
    return sp.barEnd(layout);
}

QFont timesFont(int pixelSize, bool italic)
{
    QFont font(QString::fromLatin1(defaultScoreFontFamily));
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    return font;
}

}  // namespace

// Draws what belongs to one beat on the tab staff. Stems end at tabBottom + 26, the height at
// which drawTabRhythm later puts beams and flags, so the two must change together.
void SystemPainter::drawTabBeat(const BarLayout& layout, const Bar& bar, const Beat& beat, std::size_t)
{
    if (!page.staffFlags().showTablature || track.stringCount <= 0)
        return;
    const double x = beatX(layout, beat);
    const double opacity = beatOpacity(beat);
    p.save();

    for (const Note& note : beat.notes) {
        const double y = stringY(note.string);
        bool drawn = true;
        // A type 2 note repeats a number that memory may already hold for this voice and string.
        // If that entry lies in the same bar and reaches this beat, the number is left out unless
        // the note or beat carries a marking that needs an anchor. In a new bar the number is
        // printed again.
        if (note.type == 2) {
            auto m = memory.find({beat.voice, note.string});
            if (m != memory.end() && m->second.bar == layout.bar && m->second.endTick >= beat.start) {
                const bool slide = !note.slides.empty();
                // The midSegmentOnly mode keeps the number where a bend segment begins and drops
                // it where the beat merely falls inside one.
                drawn = (!note.bend.empty() && !insideBendSpan(cache.bendSpans, layout.bar, beat, note.string, true))
                        || note.vibrato || note.trillFret >= 0 || note.tremoloPicking > 0 || note.palmMute || slide
                        || beat.vibrato || beat.fadeIn
                        || (!beat.tremoloBar.empty() && !insideBendSpan(cache.bendSpans, layout.bar, beat, 0, true));
            }
        }
        // Built even when the number stays hidden, since the slide lines below take their starting
        // gap from its width.
        const QPainterPath path = fretNumberPath(family, fretText(note));
        const QRectF b = path.boundingRect();
        if (drawn) {
            const QPointF at = page.snapToDevicePixels(&p, b, x, y);
            p.save();
            p.translate(at);
            if (b.width() > 0 && b.height() > 0) {
                // The paper patch is painted at full opacity so that the string line is hidden
                // even behind a faded beat; only the digits take the beat's and the velocity's
                // opacity. An empty outline gets no patch.
                p.setOpacity(1.0);
                p.fillRect(b.adjusted(-1.1, -0.65, 1.1, 0.65), page.colors().paperColor);
            }
            p.setOpacity(opacity * (page.displayOptions().showDynamics ? velocityOpacity(note.velocity) : 1.0));
            fillFretNumber(p, family, fretText(note), path, ink);
            if (note.trillFret >= 0) {
                const QPainterPath trill = fretNumberPath(family, QStringLiteral("(%1)").arg(note.trillFret));
                const QRectF tb = trill.boundingRect();
                p.setOpacity(opacity);
                p.save();
                // Subtracting the scaled left bearing puts the visible edge of the trill number
                // exactly 3 units right of the fret number. With tb.left() at -4 the origin moves
                // 2.8 further right, and the 0.7 scale brings the ink back by the same 2.8.
                p.translate(b.right() + 3 - tb.left() * 0.7, 0);
                p.scale(0.7, 0.7);
                fillFretNumber(p, family, QStringLiteral("(%1)").arg(note.trillFret), trill, ink);
                p.restore();
            }
            p.restore();
        }
        // Set again because restore() dropped the opacity used for the digits. Slides and arcs
        // follow the beat's opacity but not the note's velocity.
        p.setOpacity(opacity);

        // Slides into and out of the note.
        p.setPen(QPen(ink, 0.85));
        for (int slide : note.slides) {
            // With y growing downwards, -2 enters from above and -1 from below, while 3 leaves
            // downwards and 4 upwards. Codes 1 and 2 join two notes and are handled further down.
            const double d = (slide == -2 || slide == 3) ? 1.0 : -1.0;
            if (slide == -2 || slide == -1)
                p.drawLine(QPointF(x - 15, y - 5 * d), QPointF(x - 6, y));
            else if (slide == 3 || slide == 4)
                p.drawLine(QPointF(x + 6, y), QPointF(x + 15, y + 5 * d));
        }

        // Hammer-on arcs and slide lines to the next note.
        const bool shift = std::find(note.slides.begin(), note.slides.end(), 1) != note.slides.end();
        const bool legato = std::find(note.slides.begin(), note.slides.end(), 2) != note.slides.end();
        if (shift || legato || note.hammer) {
            const auto next = nextNoteOnString(track, layout.bar, beat, note.string);
            // The next note may be in a later bar. If that bar is not laid out in this system
            // nothing is drawn here; the system that holds the note draws the incoming half in the
            // first-bar case below.
            const BarLayout* nl = next ? layoutOf(next->bar) : nullptr;
            if (next && nl) {
                const double x1 = beatX(*nl, *next->beat);
                if (note.hammer || legato)
                    page.drawSlur(&p, true, x + 3, y - 5, x1 - 3, y - 5);
                if (shift || legato) {
                    const double w0 = b.width() / 2 + 0.6;
                    const double w1 = fretNumberPath(family, fretText(*next->note)).boundingRect().width() / 2 + 0.6;
                    // The line needs more than 0.5 units left between the two numbers, otherwise
                    // it is omitted. Each number takes half its width plus 0.6.
                    if (w0 + w1 + 0.5 < x1 - x) {
                        // The line crosses the string midway between the notes and tilts up
                        // towards a higher fret. With x = 100, x1 = 130 and both gaps 4, it runs
                        // from 104 to 126 around 115, so it starts 4.62 below the string and ends
                        // 4.62 above it. Equal frets give a flat line.
                        const double k = next->note->fret > note.fret ? -0.42 : next->note->fret < note.fret ? 0.42 : 0.0;
                        const double mid = (x + x1) / 2;
                        p.setPen(QPen(ink, 1.0));
                        p.drawLine(QPointF(x + w0, y + (x + w0 - mid) * k), QPointF(x1 - w1, y + (x1 - w1 - mid) * k));
                    }
                }
            }
        }
        // Only the system's first bar can receive a connection from the system before. The
        // previous note must lie in a bar without a layout here, otherwise its own beat has
        // already drawn the joint.
        if (!bars.isEmpty() && bars.front().bar == layout.bar) {
            const auto prev = previousNoteOnString(track, layout.bar, beat, note.string);
            if (prev && prev->bar != layout.bar && !layoutOf(prev->bar)) {
                const Note& pn = *prev->note;
                const bool pLegato = std::find(pn.slides.begin(), pn.slides.end(), 2) != pn.slides.end();
                const bool pShift = std::find(pn.slides.begin(), pn.slides.end(), 1) != pn.slides.end();
                if (pn.hammer || pLegato) {
                    page.drawSlur(&p, true, barX(layout) + 2, y - 5, x - 3, y - 5);
                } else if (pShift) {
                    // The stub starts 4 units above the string when coming from a higher or equal
                    // fret and 4 below when coming from a lower one, then meets the string just
                    // before the number.
                    const double d = pn.fret >= note.fret ? -4.0 : 4.0;
                    p.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                    p.drawLine(QPointF(barX(layout) + 2, y + d), QPointF(x - 7, y));
                }
            }
        }

        // Grace note.
        if (note.hasGrace) {
            const QString text = note.graceDead ? QStringLiteral("x") : QString::number(note.graceFret);
            const QPainterPath g = fretNumberPath(family, text);
            const QRectF gb = g.boundingRect();
            const double gx = x - 12;
            p.save();
            p.translate(gx, y);
            p.scale(0.6, 0.6);
            p.setOpacity(1.0);
            p.fillRect(gb.adjusted(-1.1, -0.65, 1.1, 0.65), page.colors().paperColor);
            p.setOpacity(opacity * (page.displayOptions().showDynamics ? velocityOpacity(note.graceVelocity) : 1.0));
            fillFretNumber(p, family, text, g, ink);
            p.restore();
            if (!page.staffFlags().showNotation) {
                // The outline is measured unscaled, so its width is multiplied by the same 0.6 as
                // the painter's scale to place the stem at the number's right side.
                const double w = gb.width() * 0.6;
                p.setPen(QPen(ink, 0.65));
                p.drawLine(QPointF(gx + w, y - 4), QPointF(gx + w, y - 16));
                page.drawGlyph(p, QChar(glyph::flagUp8), gx + w, y - 16, glyph::graceFlagSize);
            }
            if (note.graceTransition != 0)
                drawGraceTransition(note.graceTransition, gx, x, y, y);
        }
    }

    // Articulations without the notation staff.
    if (!page.staffFlags().showNotation && !beat.notes.empty()) {
        // The beat gets one accent however many notes ask for it, and a heavy accent on any note
        // wins over a plain one. The accent sits 12 units above the staff and the staccato dot 7,
        // which leaves room for both.
        const bool heavy =
            std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.heavyAccentuated; });
        const bool accent =
            std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.accentuated; });
        if (heavy || accent) {
            const GlyphShape g =
                centredGlyph(family, QChar(heavy ? glyph::heavyAccent : glyph::accent), glyph::accentSize);
            fillGlyphShape(p, family, g, QPointF(x, row.tabTop - 12), ink);
        }
        if (std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.staccato; })) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(x, row.tabTop - 7), 1.3, 1.3);
        }
    }

    // Tapped harmonics below the staff (the font only where there are some).
    p.setPen(ink);
    {
        std::vector<const Note*> tapped;
        // Type 2 notes are skipped so that a continued harmonic is not labelled again.
        for (const Note& n : beat.notes)
            if (n.harmonicType == 3 && n.type != 2)
                tapped.push_back(&n);
        if (!tapped.empty()) {
            // Notes need not come in string order. Sorting stacks the labels by rising string
            // number, each 12 units below the last.
            std::sort(tapped.begin(), tapped.end(), [](const Note* a, const Note* b) { return a->string < b->string; });
            const QFont font = timesFont(10, false);
            const QFontMetricsF fm(font);
            p.setFont(font);
            // The first label moves down another 12 units when rhythm stems occupy the space under
            // the staff. Half the ascent is added because drawText places the baseline, not the
            // middle of the text.
            double base = tabBottom + 12 + (page.staffFlags().showRhythm ? 12 : 0) + fm.ascent() / 2;
            for (const Note* n : tapped) {
                const QString text = QString::number(n->harmonicFret);
                p.drawText(QPointF(x - fm.horizontalAdvance(text) / 2, base), text);
                base += 12;
            }
        }
    }

    // Fingering.
    if (std::any_of(beat.notes.begin(), beat.notes.end(),
                    [](const Note& n) { return n.leftFinger >= 0 || n.rightFinger >= 0; })) {
        const QFont font = timesFont(9, false);
        p.setFont(font);
        p.setPen(QPen(ink, 0.65, Qt::SolidLine, Qt::SquareCap));
        // The staccato dot above leaves an ink brush behind; without this reset the finger circles
        // would be filled and hide their text.
        p.setBrush(Qt::NoBrush);
        double y = tabBottom + 13;
        static const QString left = QStringLiteral("T1234");
        static const QString right = QStringLiteral("PIMAC");
        // The first pass writes left-hand fingers in circles, the second writes right-hand ones
        // without circles 12 units lower. That lower row keeps its place even if the beat has no
        // left-hand fingering.
        for (int pass = 0; pass < 2; ++pass) {
            for (int s = 1; s <= track.stringCount; ++s)
                for (const Note& n : beat.notes) {
                    const int finger = pass == 0 ? n.leftFinger : n.rightFinger;
                    // The finger number indexes a five-letter string, so 0 to 4 are usable: left 0
                    // gives T and left 3 gives "3", right 0 gives P. Negative values mean no
                    // fingering.
                    if (n.string != s || finger < 0 || finger > 4)
                        continue;
                    const QRectF box(x - 5, y - 5, 10, 10);
                    if (pass == 0)
                        p.drawEllipse(box);
                    p.drawText(box, Qt::AlignCenter, (pass == 0 ? left : right).mid(finger, 1));
                }
            y += 12;
        }
    }

    // Rhythm stems.
    if (page.staffFlags().showRhythm && beat.value >= 2 && !beat.notes.empty()) {
        p.setPen(QPen(ink, 0.75));
        double from = tabBottom + 6;
        if (page.staffFlags().extendRhythm) {
            int highest = track.stringCount;
            for (const Note& n : beat.notes)
                highest = std::min(highest, n.string);
            from = stringY(highest) + 5;
        }
        p.drawLine(QPointF(x, from), QPointF(x, tabBottom + 26));
    }

    // Bends and tremolo bar of single beats.
    bool hasNext = false;
    // Keeps the bend clear of the next column by 7 units, or of the bar's end by 8, yet never
    // gives it less than 12 units. If the next column is at x + 15, the limit would be x + 8 and
    // is raised to x + 12.
    const double limit = std::max(nextColumnX(*this, layout, beat.start, hasNext) - (hasNext ? 7 : 8), x + 12);
    const long endX = static_cast<long>(std::lround(page.tickX(layout, beat.start + beat.ticks)));
    for (const Note& note : beat.notes)
        if (!note.bend.empty() && !insideBendSpan(cache.bendSpans, layout.bar, beat, note.string, false))
            drawBeatBend(note.bend, false, nullptr, stringY(note.string) - 2, x, limit, endX);
    if (!beat.tremoloBar.empty() && !insideBendSpan(cache.bendSpans, layout.bar, beat, 0, false)) {
        // Ends up as the largest string number in the beat, and low as the smallest. Without notes
        // both are the last string. The curve hangs from s: strings 2 and 4 place it three line
        // spacings plus 7 units below tabTop.
        int s = beat.notes.empty() ? track.stringCount : 1;
        int low = track.stringCount;
        for (const Note& n : beat.notes) {
            s = std::max(s, n.string);
            low = std::min(low, n.string);
        }
        QVarLengthArray<double, 8> dip;
        const auto& tb = beat.tremoloBar;
        // Only a curve of three or more points that starts and ends at zero on a beat with notes
        // becomes a dip. Other shapes pass a null pointer. The dip is a local, so the pointer is
        // valid just for that call.
        if (!beat.notes.empty() && tb.size() >= 3 && tb.front().value == 0 && tb.back().value == 0)
            dip = tremoloDipCurve(tb, low, s);
        drawBeatBend(tb, true, dip.isEmpty() ? nullptr : &dip, (s - 1) * page.metrics().tabLineSpacing + row.tabTop + 7, x,
                     limit, endX);
    }
    p.restore();
    (void)bar;
}

// Adds beams, flags and tuplet numbers for a whole bar to the stems made by drawTabBeat. Beams
// come first and record their beats, so that the flag loop can leave those out.
void SystemPainter::drawTabRhythm(const BarLayout& layout, const Bar& bar)
{
    if (!page.staffFlags().showTablature || !page.staffFlags().showRhythm)
        return;
    std::set<const Beat*> beamed;
    p.save();
    for (const BeatGroup& group : beamGroups(bar)) {
        std::vector<const Beat*> beats;
        for (const Beat* b : group)
            if (b && !b->notes.empty() && b->value >= 2)
                beats.push_back(b);
        // Beats without notes and beats of value 1 were filtered out before this count. A group
        // reduced to a single beat is not beamed and falls through to the flag loop.
        if (beats.size() < 2)
            continue;
        std::vector<QPointF> ends;
        for (const Beat* b : beats) {
            ends.emplace_back(beatX(layout, *b), tabBottom + 26);
            beamed.insert(b);
        }
        // A beam is shared, so its opacity is taken from the first remaining beat of the group.
        p.setOpacity(beatOpacity(*beats.front()));
        drawBeamLevels(page, p, false, beats, ends, 8);
    }
    for (const Beat& beat : bar.beats) {
        if (beamed.count(&beat) || beat.notes.empty() || beat.value < 8)
            continue;
        p.setOpacity(beatOpacity(beat));
        // The level is capped at 4 because it selects the glyph by offset; higher levels reuse the
        // last one.
        const int n = std::min(durationLevel(beat.value, 4), 4);
        page.drawGlyph(p, QChar(static_cast<char16_t>(75 + n)), beatX(layout, beat), tabBottom + 26, glyph::flagSize);
    }
    for (const BeatGroup& group : tupletGroups(bar)) {
        if (group.empty() || !group.front())
            continue;
        p.setOpacity(beatOpacity(*group.front()));
        const double x = (beatX(layout, *group.front()) + beatX(layout, *group.back())) / 2 - 3;
        page.drawScoreText(p, QString::number(group.front()->enters), 10, false, false, x, tabBottom + 26 + 13,
                           noScoreTextRole);
    }
    p.restore();
}

// Joins neighbouring vibrato beats into continuous wave lines. Pass 0 handles note vibrato and
// pass 1 beat vibrato, each separately per voice, so a beat with both takes part in two runs. A
// run collects its extent and heights first and is painted by flush once it ends.
void SystemPainter::drawVibratoRuns()
{
    if (cache.vibratoBeats.empty() || (!page.staffFlags().showNotation && !page.staffFlags().showTablature))
        return;
    for (int pass = 0; pass < 2; ++pass) {
        for (int voice = 0; voice < 2; ++voice) {
            bool open = false;
            double x1 = 0;
            double x2 = 0;
            double notationLane = 0;
            double tabLane = 0;
            bool anyNarrow = false;
            long expected = -1;
            auto flush = [&] {
                if (!open)
                    return;
                x2 = std::max(x2, x1 + 1);
                p.save();
                p.setPen(ink);
                // When the beat-vibrato run contains a beat that also has note vibrato, its wave
                // is raised 13 units to stay above the other one.
                const double lift = pass == 1 && anyNarrow ? 13 : 0;
                if (page.staffFlags().showNotation)
                    drawWaveLine(p, family, pass == 1, x1, x2, notationLane - lift);
                if (page.staffFlags().showTablature)
                    drawWaveLine(p, family, pass == 1, x1, x2, tabLane - lift);
                p.restore();
                open = false;
            };
            for (const BarLayout& layout : bars) {
                if (layout.bar < 0 || layout.bar >= static_cast<int>(track.bars.size()))
                    continue;
                const Bar& bar = track.bars[static_cast<std::size_t>(layout.bar)];
                for (const Beat& beat : bar.beats) {
                    if (beat.voice != voice)
                        continue;
                    auto v = cache.vibratoBeats.find(&beat);
                    const bool on = v != cache.vibratoBeats.end()
                                    && (pass == 0 ? v->second.noteVibrato : v->second.beatVibrato);
                    // A beat without vibrato ends the run, and so does one that does not start on
                    // the tick where the last one ended. A bar line alone does not, since the
                    // state is kept across the bar loop.
                    if (!on || (open && beat.start != expected))
                        flush();
                    if (!on)
                        continue;
                    const double bx = beatX(layout, beat);
                    if (!open) {
                        open = true;
                        x1 = bx;
                        // The lanes start at their normal height and are only ever moved up with
                        // std::min. The whole run is therefore one straight line that clears the
                        // tallest obstacle of all its beats.
                        notationLane = row.notationTop - 15;
                        tabLane = row.tabTop - 16;
                        anyNarrow = false;
                    }
                    anyNarrow = anyNarrow || v->second.noteVibrato;
                    bool hasNext = false;
                    // Asking from one tick before the beat's end finds the first column at or
                    // after that end. For a beat at 960 lasting 960, a column of the other voice
                    // at 1440 is passed over and one at 1920 counts.
                    const double next = nextColumnX(*this, layout, beat.start + beat.ticks - 1, hasNext);
                    x2 = hasNext ? next - 4 : barEnd(layout);
                    expected = static_cast<long>(beat.start) + beat.ticks;
                    std::optional<double> top;  // of the beat's stem
                    if (page.staffFlags().showNotation && !beat.notes.empty()) {
                        const StemGeometry stem = stemGeometry(track, bar, beat, 0, page.metrics().staffSpace, transposition);
                        top = std::min(stem.from, stem.to) + row.notationTop;
                        // Beats in a tuplet keep 28 units above the stem instead of 13.
                        notationLane = std::min(notationLane, *top - (beat.enters != beat.times ? 28 : 13));
                        for (const Note& n : beat.notes)
                            notationLane =
                                std::min(notationLane, row.notationTop + noteHeadY(track, bar, n, page.metrics().staffSpace, transposition) - 15);
                    }
                    if (page.staffFlags().showTablature) {
                        // A raised bend point pushes both lanes up by 6 units per step of its
                        // value. A value of 4 puts the tab lane at least 24 + 18 = 42 units above
                        // that note's string.
                        for (const Note& n : beat.notes)
                            for (const BendPoint& b : n.bend)
                                if (b.value > 0) {
                                    notationLane = std::min(notationLane, row.notationTop
                                                                              + noteHeadY(track, bar, n, page.metrics().staffSpace, transposition)
                                                                              - 6 * b.value - 20);
                                    tabLane = std::min(tabLane, stringY(n.string) - 6 * b.value - 18);
                                }
                        // A rising tremolo bar: over its highest point.
                        int topString = beat.notes.empty() ? 1 : track.stringCount;
                        for (const Note& n : beat.notes)
                            topString = std::min(topString, n.string);
                        for (const BendPoint& b : beat.tremoloBar)
                            if (b.value > 0) {
                                // The stem top is known only if notation is shown and the beat has
                                // notes; otherwise the tremolo bar moves just the tab lane.
                                if (top)
                                    notationLane = std::min(notationLane, *top - 3 * b.value - 18);
                                tabLane = std::min(tabLane, stringY(topString) - 3 * b.value - 18);
                            }
                    }
                }
            }
            // Paints a run still open at the end of the system. Nothing carries over, so vibrato
            // that goes on in the next system opens a new run there.
            flush();
        }
    }
}

// Collects let-ring and palm-mute runs side by side, per voice, in a single walk over the system's
// bars. Each is painted when a beat ends it or after the last bar.
void SystemPainter::drawLetRingAndPalmMute()
{
    for (int voice = 0; voice < 2; ++voice) {
        // Let ring.
        bool letOpen = false;
        double letX0 = 0;
        double letX1 = 0;
        auto flushLetRing = [&] {
            if (!letOpen)
                return;
            p.save();
            const QFont font = timesFont(10, true);
            p.setFont(font);
            p.setPen(ink);
            const double y = row.belowNotationY;
            const QString text = QStringLiteral("let ring");
            p.drawText(QPointF(letX0, y), text);
            const double w = QFontMetricsF(font).horizontalAdvance(text);
            // The dashes are drawn only if the last beat lies more than 5 units beyond the text;
            // the closing hook is drawn in any case.
            if (letX1 > letX0 + w + 5) {
                p.setPen(QPen(ink, 0.7, Qt::DashLine, Qt::SquareCap));
                p.drawLine(QPointF(letX0 + w + 5, y - 3), QPointF(letX1, y - 3));
            }
            p.setPen(QPen(ink, 0.7));
            p.drawLine(QPointF(letX1, y - 3), QPointF(letX1, y - 7));
            p.restore();
            letOpen = false;
        };
        // Palm mute.
        bool pmOpen = false;
        double pmX0 = 0;
        double pmX1 = 0;
        int pmCount = 0;
        bool pmVibrato = false;
        long pmEnd = 0;
        auto flushPalmMute = [&] {
            if (!pmOpen)
                return;
            // Above the tab the label normally sits 10 units up. If any beat of the run has
            // vibrato it moves to 40, past the waves, whose unraised lanes lie 16 units above the
            // tab, or 29 with the lift.
            double y = page.staffFlags().showTablature ? row.tabTop - (pmVibrato ? 40 : 10) : row.bottom - 8;
            p.save();
            const QFont font = timesFont(10, true);
            p.setFont(font);
            p.setPen(ink);
            const QString text = QStringLiteral("P.M.");
            p.drawText(QPointF(pmX0, y), text);
            // A single muted beat gets just the text, without dashes or hook.
            if (pmCount > 1) {
                const double x = pmX0 + QFontMetricsF(font).horizontalAdvance(text) + 4;
                const double x1 = pmX1 + 4;
                if (x1 > x) {
                    p.setPen(QPen(ink, 0.7, Qt::DashLine, Qt::SquareCap));
                    p.drawLine(QPointF(x, y - 3), QPointF(x1, y - 3));
                    p.setPen(QPen(ink, 0.7));
                    p.drawLine(QPointF(x1, y - 3), QPointF(x1, y - 7));
                }
            }
            p.restore();
            pmOpen = false;
            pmCount = 0;
        };
        for (const BarLayout& layout : bars) {
            if (layout.bar < 0 || layout.bar >= static_cast<int>(track.bars.size()))
                continue;
            const Bar& bar = track.bars[static_cast<std::size_t>(layout.bar)];
            for (const Beat& beat : bar.beats) {
                if (beat.voice != voice)
                    continue;
                const double x = beatX(layout, beat);
                const bool letRing =
                    std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.letRing; });
                if (letRing) {
                    if (!letOpen) {
                        letOpen = true;
                        letX0 = x - 8;
                    }
                    letX1 = x;
                } else if (beat.status != 0) {
                    flushLetRing();
                }
                const bool mute =
                    std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.palmMute; });
                // Must come before the opening step below: a muted beat after a gap closes the old
                // run and starts its own in the same iteration. With pmEnd at 1920, a beat at 1920
                // extends the run and one at 2400 begins a new one.
                if (pmOpen && (!mute || beat.start > pmEnd))
                    flushPalmMute();
                if (mute) {
                    if (!pmOpen) {
                        pmOpen = true;
                        pmX0 = x - 3;
                        pmVibrato = false;
                    }
                    pmX1 = x;
                    ++pmCount;
                    auto v = cache.vibratoBeats.find(&beat);
                    if (v != cache.vibratoBeats.end() && (v->second.noteVibrato || v->second.beatVibrato))
                        pmVibrato = true;
                    pmEnd = static_cast<long>(beat.start) + beat.ticks;
                }
            }
        }
        flushLetRing();
        flushPalmMute();
    }
}

}  // namespace tavlo::paint
