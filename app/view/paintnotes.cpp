// Standard notation of one system: rests, heads, accidentals, dots, ledger
// lines, stems, flags, ties, articulations, grace notes, slides and slurs,
// then the beams and tuplets of each bar.

#include "view/painter.h"

#include "view/barmetrics.h"
#include "view/spelling.h"
#include "shell/textstyles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

using namespace tavlo;

// Fills the lens between two cubic curves that share both end points, so the tie tapers to nothing
// at the ends. y grows downward, which is why s is -1 for a tie that bows up.
void ScorePage::drawTie(QPainter* painter, bool up, bool notationTie, double x0, double y0, double x1, double y1)
{
    const double d = x1 - x0;
    // Also drops ties whose end lies left of their start, where d is negative and the height and
    // thickness below would flip sign.
    if (d <= 0.5)
        return;
    const double s = up ? -1.0 : 1.0;
    // The caps keep long ties flat. Without notationTie and with d = 20, t is min(2.8, 1.25) =
    // 1.25 and h is min(6, 5) = 5; level ends then give an inner edge 3.75 from the end points at
    // mid-span, three quarters of h.
    const double t = notationTie ? std::min(0.14 * d, 1.55) : std::min(0.14 * d, 1.25);
    const double h = notationTie ? std::min(0.3 * d, 0.4 * staffSpace) : std::min(0.3 * d, 5.0);
    const double f = notationTie ? 0.1 : 0.25;
    QPainterPath path(QPointF(x0, y0));
    path.cubicTo(QPointF(x0 + f * d, y0 + s * h), QPointF(x1 - f * d, y1 + s * h), QPointF(x1, y1));
    // Runs back from the right end with its control points t further out, so the outline closes on
    // its starting point and is thickest in the middle.
    path.cubicTo(QPointF(x1 - f * d, y1 + s * (h + t)), QPointF(x0 + f * d, y0 + s * (h + t)), QPointF(x0, y0));
    path.closeSubpath();
    // fillPath takes its own colour and leaves the painter's pen and brush alone, so no save and
    // restore is needed here, unlike in drawSlur.
    painter->fillPath(path, textColor);
}

// Same two-curve outline as drawTie, but with the control points fixed a quarter in from either
// end and its own height limits. The sign is already folded into h, so only t is multiplied by s
// below.
void ScorePage::drawSlur(QPainter* painter, bool up, double x0, double y0, double x1, double y1)
{
    const double d = x1 - x0;
    if (d <= 2)
        return;
    const double s = up ? -1.0 : 1.0;
    const double t = std::min(0.045 * d, 1.5);
    // The height follows the span between two limits: d = 20 gives 3, raised to 4; d = 40 gives 6;
    // from d = 60 on it stays at 9.
    const double h = s * std::min(std::max(0.15 * d, 4.0), 9.0);
    QPainterPath path(QPointF(x0, y0));
    path.cubicTo(QPointF(x0 + 0.25 * d, y0 + h), QPointF(x1 - 0.25 * d, y1 + h), QPointF(x1, y1));
    path.cubicTo(QPointF(x1 - 0.25 * d, y1 + h + s * t), QPointF(x0 + 0.25 * d, y0 + h + s * t), QPointF(x0, y0));
    path.closeSubpath();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(textColor);
    painter->drawPath(path);
    painter->restore();
}

namespace tavlo::paint {

// Finds the note a tie, slide or hammer leads to: same voice, same string, in the rest of this bar
// or in the next one. Beats are taken in stored order, so they must be sorted by start. The result
// points into track and holds only while its beats stay in place.
std::optional<NextNote> nextNoteOnString(const Track& track, int barIndex, const Beat& beat, int string)
{
    for (int b = barIndex; b <= barIndex + 1 && b < static_cast<int>(track.bars.size()); ++b) {
        for (const Beat& other : track.bars[static_cast<std::size_t>(b)].beats) {
            // Start times are compared only within the beat's own bar; the test also skips the
            // beat itself and others that start with it.
            if (other.voice != beat.voice || (b == barIndex && other.start <= beat.start))
                continue;
            for (const Note& n : other.notes)
                if (n.string == string)
                    return NextNote{b, &other, &n};
            // The first beat that is not empty settles the search. If it is a rest or lacks the
            // string, the connection is broken and later beats are not looked at.
            if (other.status != BeatStatus::empty)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// Mirror image of nextNoteOnString: walks back through this bar and the one before it, and stops
// at the first beat that is not empty.
std::optional<NextNote> previousNoteOnString(const Track& track, int barIndex, const Beat& beat, int string)
{
    for (int b = barIndex; b >= barIndex - 1 && b >= 0; --b) {
        const auto& beats = track.bars[static_cast<std::size_t>(b)].beats;
        for (auto it = beats.rbegin(); it != beats.rend(); ++it) {
            const Beat& other = *it;
            if (other.voice != beat.voice || (b == barIndex && other.start >= beat.start))
                continue;
            for (const Note& n : other.notes)
                if (n.string == string)
                    return NextNote{b, &other, &n};
            if (other.status != BeatStatus::empty)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

// y is measured from the top staff line. With a staff space of 8, 16 gives 2 and lies on a line,
// while 12 gives 1.5 and lies in a space. Ledger positions above and below count as lines too; the
// tolerance is a hundredth of a space.
bool onLine(double y, double staffSpace)
{
    const double q = y / staffSpace;
    return std::abs(q - std::round(q)) < 0.01;
}

// Picks between a stem of constant device width and one that scales with the page. The one-pixel
// cosmetic pen is for screen drawing at a scale of 1.5 or less without rotation, shear or
// mirroring; otherwise the given width applies in page units.
QPen stemPen(QPainter& p, const ScorePage& page, double width)
{
    if (!page.layoutMode().exportMode) {
        const QTransform t = p.deviceTransform();
        if (t.m11() > 0 && t.m22() > 0 && std::abs(t.m12()) < 1e-6 && std::abs(t.m21()) < 1e-6 && t.m11() <= 1.5
            && t.m22() <= 1.5) {
            QPen pen(page.colors().textColor, 1.0, Qt::SolidLine, Qt::FlatCap);
            pen.setCosmetic(true);
            return pen;
        }
    }
    return QPen(page.colors().textColor, width, Qt::SolidLine, Qt::FlatCap);
}

// Shared by tupletPlacement, which measures the number, and drawBeamsAndTuplets, which draws it,
// so both work with the same text size.
QFont tupletNumberFont()
{
    QFont font(QString::fromLatin1(defaultScoreFontFamily));
    font.setPixelSize(10);
    font.setWeight(QFont::Black);
    font.setItalic(true);
    return font;
}

// Only the sign of the alteration counts; its size does not change the glyph.
char16_t accidentalGlyph(int alteration)
{
    return alteration > 0 ? glyph::sharp : alteration < 0 ? glyph::flat : glyph::natural;
}

}  // namespace

// Compares the note's alteration with what is in force on its staff step: the last one recorded in
// the map, or else the key signature. Returning 0 asks for a natural sign, nullopt for no sign.
// The map is updated on the way, so call this once per note, in the order the notes are read.
std::optional<int> SystemPainter::accidentalOf(const Bar& bar, const Note& note,
                                               std::map<std::pair<int, int>, int>& accidentals) const
{
    // Tied notes leave before the map is touched, so they neither show an accidental nor change
    // what later notes on that step are compared with.
    if (track.isPercussion || note.type == NoteType::tie)
        return std::nullopt;
    const int key = writtenKey(bar.key, transposition);
    const NoteSpelling spelled = spellNote(track, note, key, transposition);
    const int step = spelled.staffStep;
    // The second modulo brings negative steps into 0 to 6: for step -1, -1 % 7 is -1 in C++, and
    // adding 7 gives 6.
    const int letter = ((step % 7) + 7) % 7;
    auto it = accidentals.find({step, 0});
    const int state = it != accidentals.end() ? it->second : keyAccidental(letter, key);
    if (spelled.alteration == state)
        return std::nullopt;
    // If the step was natural and a sharp arrives, 1 is stored and returned. A second sharp there
    // then matches and shows nothing, while a following natural differs and returns 0.
    accidentals[{step, 0}] = spelled.alteration;
    return spelled.alteration;
}

GlyphShape accidentalShape(const QString& family, int alteration)
{
    return centredGlyph(family, QChar(accidentalGlyph(alteration)), glyph::noteAccidentalSize);
}

// Queues a tie from the head remembered for this voice and string. It returns false when there is
// none, which lets drawNotationBeat draw a short tie from the bar's left edge instead. The tie
// goes into ties rather than being painted here.
bool SystemPainter::pushTieFromMemory(const Beat& beat, const Note& note, double headX, double headY, double opacity)
{
    auto m = memory.find({beat.voice, note.string});
    if (m == memory.end() || !m->second.hasHead)
        return false;
    const double ss = page.metrics().staffSpace;
    const double rel = headY - row.notationTop;
    // The side depends on the head's height, not on the stem: from the middle staff line downward
    // the tie hangs below, higher up it arches above.
    const bool downTie = rel >= 2 * ss;
    // Distance from the head's centre. With a staff space of 8 a head on a line gets 2.56 and a
    // head in a space 6.4. The arriving head decides for both ends.
    const double dist = onLine(rel, ss) ? 0.32 * ss : 0.8 * ss;
    const double yy0 = m->second.headY + (downTie ? dist : -dist);
    const double yy1 = headY + (downTie ? dist : -dist);
    ties.push_back({!downTie, m->second.headX + 4, yy0, headX - 4, yy1, opacity});
    return true;
}

// Places the heads first, then draws the rest of the beat from those stored positions. The beats
// of a bar must come in reading order, because accidentals carries state from one to the next.
// Each early return restores the painter itself, to match the save near the top.
void SystemPainter::drawNotationBeat(const BarLayout& layout, const Bar& bar, const Beat& beat,
                                     const BarNotation& notation, std::map<std::pair<int, int>, int>& accidentals)
{
    const double ss = page.metrics().staffSpace;
    const double top = row.notationTop;
    const double x = beatX(layout, beat);
    const double opacity = beatOpacity(beat);
    // On screen a cosmetic pen of width 0 gives one device pixel at whatever zoom; in print
    // quality the width is real and shrinks as pageScale grows.
    const QPen ledgerPen = [&] {
        QPen pen(page.colors().staffColor, page.isPrintQuality() ? 1.0 / page.metrics().pageScale : 0.0, Qt::SolidLine, Qt::FlatCap,
                 Qt::BevelJoin);
        pen.setCosmetic(!page.isPrintQuality());
        return pen;
    }();
    p.save();
    p.setOpacity(opacity);

    // Rests.
    if (beat.notes.empty()) {
        // A beat without notes whose status is not rest draws nothing, but still passes through
        // the restore and return below.
        if (beat.status == BeatStatus::rest && !headsOnly) {
            const double offset = restVoiceOffset(bar, beat.voice, ss);
            GlyphShape rest;
            const bool block = beat.value == 1 || beat.value == 2;
            if (!block)  // also values below a quarter that are no whole or half (the quarter rest)
                rest = restShape(family, beat.value, ss);
            if (beat.dotted) {
                // The dot sits 3 units past the rest's right edge. The whole and half rests are
                // blocks 10 wide centred on x, hence 5; the others use their outline's edge.
                const double w = beat.value <= 2 ? 5.0 : rest.path.boundingRect().right();
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                p.drawEllipse(QPointF(x + 3 + w, top + 1.5 * ss + offset), 1.4, 1.4);
            }
            // The dot has already added offset to its own y, so the painter is shifted only after
            // it. The shapes below are given without the offset.
            p.translate(0, offset);
            // The whole rest hangs from the second staff line, while the half rest below stands on
            // the third: its 4-unit block ends exactly at 2 * ss.
            if (beat.value == 1)
                p.fillRect(QRectF(x - 5, top + ss, 10, 4), ink);
            else if (beat.value == 2)
                p.fillRect(QRectF(x - 5, top + 2 * ss - 4, 10, 4), ink);
            else
                fillGlyphShape(p, family, rest, QPointF(x, top), ink);
        }
        p.restore();
        return;
    }

    bool up = false;
    // Stem ends are relative to the staff top. This is a copy, so lengthening it for tremolo
    // strokes below does not reach notation.stems, which the beams are drawn from.
    StemGeometry stem;
    if (auto it = notation.stems.find(&beat); it != notation.stems.end()) {
        stem = it->second;
        up = stem.up;
    } else {
        stem = stemGeometry(track, bar, beat, 0, ss, transposition);
        up = stem.up;
    }
    // Needs the final stem direction, since that decides which heads of a chord are displaced and
    // to which side.
    const NoteHeadLayout heads = noteHeadLayout(track, bar, beat, up, ss, transposition);
    const double sx = page.stemX(p, track, bar, beat, up, barX(layout), layout.beatX);

    // x and y are painter coordinates, while bounds is relative to that point. shape refers to the
    // object returned by noteHeadShape, so it must stay valid while later calls for grace notes
    // and slide targets use the same cache.
    struct Placed {
        const Note* note;
        double x;
        double y;
        QRectF bounds;
        const GlyphShape* shape;
    };
    std::vector<Placed> placed;
    double leftmost = x;
    // Unlike Placed::y, minY and maxY are relative to the staff top and taken before snapping;
    // articulations and the tapping sign add top themselves.
    double minY = 1e9;
    double maxY = -1e9;
    for (const NoteHead& h : heads.heads) {
        const QChar g(noteHeadGlyph(track, bar, beat, *h.note, transposition));
        const GlyphShape& shape =
            noteHeadShape(page.paintHeadCache(), family, g, h.note->harmonicType != 0, beat.value);
        double hx = x;
        double hy = top + h.y;
        if (!track.isPercussion) {
            // A displaced head moves by its full width to the far side of the stem, right for an
            // up stem and left for a down stem.
            if (h.displaced)
                hx += up ? shape.bounds.width() : -shape.bounds.width();
            // Snapping happens before the position is stored, so ledger lines, dots, ties and
            // slides line up with the head as painted.
            const QPointF snapped = page.snapToDevicePixels(&p, shape.bounds, hx, hy);
            hx = snapped.x();
            hy = snapped.y();
        } else {
            // Percussion heads are set against the stem instead of around x. An up stem has its
            // normal heads on the left and displaced ones on the right, a down stem the reverse.
            // The 0.45 lets head and stem overlap by about half the stem's width.
            const bool right = (up && h.displaced) || (!up && !h.displaced);
            hx = right ? sx - 0.45 - shape.bounds.left() : sx + 0.45 - shape.bounds.right();
        }
        placed.push_back({h.note, hx, hy, shape.bounds, &shape});
        leftmost = std::min(leftmost, hx + shape.bounds.left());
        minY = std::min(minY, h.y);
        maxY = std::max(maxY, h.y);
    }

    // A bar outside the painted area only leaves its heads behind, for the
    // ties that start or end in it.
    if (headsOnly) {
        // The result of pushTieFromMemory is ignored here: with no remembered head there is
        // nothing to queue, and no stub is wanted for a bar that is not painted.
        for (const Placed& h : placed) {
            if (h.note->type == 2)
                pushTieFromMemory(beat, *h.note, h.x, h.y, opacity);
            beatHeads[h.note->string] = QPointF(h.x, h.y);
        }
        p.restore();
        return;
    }

    // Ledger lines.
    p.setPen(ledgerPen);
    for (const Placed& h : placed) {
        const double y = h.y - top;
        const double l = h.x + h.bounds.left() - 2;
        const double r = h.x + h.bounds.right() + 2;
        // Steps upward from the first position above the staff to the head. With ss = 8, a head at
        // -16 gets lines at -8 and -16, one at -12 only the line at -8. The 0.1 absorbs rounding;
        // heads within the staff get none.
        for (double ly = -ss; ly >= y - 0.1; ly -= ss)
            p.drawLine(QPointF(l, top + ly), QPointF(r, top + ly));
        // The bottom staff line is at 4 * ss, so ledger lines below begin at 5 * ss.
        for (double ly = 5 * ss; ly <= y + 0.1; ly += ss)
            p.drawLine(QPointF(l, top + ly), QPointF(r, top + ly));
    }

    // Heads, accidentals and grace notes.
    for (const Placed& h : placed) {
        const Note& note = *h.note;
        // Velocity fades the note on top of the voice's opacity, and the accidental drawn further
        // down shares the result.
        const double noteOpacity = opacity * (page.displayOptions().showDynamics ? velocityOpacity(note.velocity) : 1.0);
        p.setOpacity(noteOpacity);
        fillGlyphShape(p, family, *h.shape, QPointF(h.x, h.y), ink);
        beatHeads[note.string] = QPointF(h.x, h.y);
        if (const std::optional<int> alteration = accidentalOf(bar, note, accidentals)) {
            const GlyphShape acc = accidentalShape(family, *alteration);
            // leftmost covers the whole chord, so its accidentals end at one common edge, 1.5
            // units left of the outermost head, before snapping.
            const QPointF at = page.snapToDevicePixels(&p, acc.bounds, leftmost - 1.5 - acc.bounds.right(), h.y);
            fillGlyphShape(p, family, acc, at, ink);
        }
        if (note.hasGrace) {
            // A copy with the grace note's fret and type lets the ordinary spelling and height
            // functions place it; the stored note is not changed.
            Note grace = note;
            grace.fret = note.graceFret;
            grace.type = note.graceDead ? 3 : 1;
            const double gy = top + noteHeadY(track, bar, grace, ss, transposition);
            const double gx = x - 12;
            p.setOpacity(opacity * (page.displayOptions().showDynamics ? velocityOpacity(note.graceVelocity) : 1.0));
            p.setPen(ledgerPen);
            for (double ly = -ss; ly >= gy - top - 0.1; ly -= ss)
                p.drawLine(QPointF(gx - 5, top + ly), QPointF(gx + 5, top + ly));
            for (double ly = 5 * ss; ly <= gy - top + 0.1; ly += ss)
                p.drawLine(QPointF(gx - 5, top + ly), QPointF(gx + 5, top + ly));
            QChar g(note.graceDead ? glyph::deadHead : glyph::blackHead);
            // On percussion tracks the spelling's own head replaces both defaults, the dead head
            // included, whenever it supplies one.
            if (track.isPercussion) {
                const NoteSpelling s = spellNote(track, grace, writtenKey(bar.key, transposition), transposition);
                if (s.headGlyph > 0)
                    g = QChar(static_cast<char16_t>(s.headGlyph));
            }
            // The normal-size quarter head comes from the shared cache and is shrunk by the
            // painter, so offsets taken from its bounds must be multiplied by 0.55 too, as the
            // stem's x below is.
            const GlyphShape& shape = noteHeadShape(page.paintHeadCache(), family, g, false, 4);
            p.save();
            p.translate(gx, gy);
            p.scale(0.55, 0.55);
            fillGlyphShape(p, family, shape, QPointF(), ink);
            p.restore();
            const double gsx = gx + (shape.bounds.right() - 0.45) * 0.55;
            p.setPen(QPen(ink, 0.65, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(gsx, gy), QPointF(gsx, gy - 14));
            fillGlyphs(p, glyphPath(family, QChar(glyph::flagUp8), glyph::graceFlagSize).translated(gsx, gy - 14), family,
                       QString(QChar(glyph::flagUp8)), glyph::graceFlagSize, QPointF(gsx, gy - 14), ink);
            // The slash marks a grace note played before the beat.
            if (!note.graceOnBeat)
                p.drawLine(QPointF(gsx - 4, gy - 2), QPointF(gsx + 5, gy - 8));
            if (!track.isPercussion) {
                const NoteSpelling s = spellNote(track, grace, writtenKey(bar.key, transposition), transposition);
                const int letter = ((s.staffStep % 7) + 7) % 7;
                // Grace notes are compared with the key signature alone. They neither read nor
                // update accidentals, so they have no effect on the signs of the main notes.
                const int keyAlt = keyAccidental(letter, writtenKey(bar.key, transposition));
                int shown = 2;  // none
                // If the key sharpens the letter and the grace note is natural, keyAlt is 1 and
                // the alteration 0, so shown becomes 0 and a natural is drawn.
                if (keyAlt != 0) {
                    if (s.alteration != keyAlt)
                        shown = s.alteration;
                } else if (s.alteration != 0) {
                    shown = s.alteration;
                }
                if (shown != 2) {
                    // Level with the small head, as a main note's accidental is with its head.
                    const GlyphShape acc = centredGlyph(family, QChar(accidentalGlyph(shown)), 16);
                    fillGlyphShape(p, family, acc, QPointF(gx - 8 - acc.bounds.right(), gy), ink);
                }
            }
            if (note.graceTransition != 0)
                drawGraceTransition(note.graceTransition, gx, x, gy, h.y);
        }
    }
    // The loop leaves the opacity of the last note or grace note on the painter; what follows
    // belongs to the whole beat and uses the voice's opacity again.
    p.setOpacity(opacity);

    // Dots.
    if (beat.dotted) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (const Placed& h : placed) {
            // A dot beside a head on a line moves up half a space so that the line does not run
            // through it. A head in a space keeps its dot level.
            const double dy = onLine(h.y - top, ss) ? -ss / 2 : 0.0;
            p.drawEllipse(QPointF(h.x + h.bounds.right() + 3, h.y + dy), 1.4, 1.4);
        }
    }

    // Tremolo-picking strokes sit on the stem 17 units from its end, but never
    // on the heads: the stem grows by what the strokes need to stay clear.
    const bool beamed = notation.beamedBeats.count(&beat) != 0;
    // The first note with tremolo picking decides the strokes for the whole chord.
    const auto tremolo = std::find_if(beat.notes.begin(), beat.notes.end(),
                                      [](const Note& n) { return n.tremoloPicking > 0; });
    std::optional<GlyphShape> strokes;
    // Whole notes have no stem to carry the strokes and keep this height above the staff; from
    // half notes on it is replaced below.
    double strokesY = top - 13;
    if (tremolo != beat.notes.end()) {
        const int n = durationLevel(tremolo->tremoloPicking, 1) - 2;
        // The clamp limits the glyph code to 87 through 89, whatever the duration level works out
        // to.
        const char16_t c = static_cast<char16_t>(90 - std::clamp(n, 1, 3));
        strokes = centredGlyph(family, QChar(c), glyph::tremoloSize);
        if (beat.value >= 2) {
            const double half = strokes->bounds.height() / 2;
            const double gap = 1.5;  // paper between head and first stroke
            const double endRoom = 2.0;
            // Finds the head edge nearest the stem's end: the top of the highest head for an up
            // stem, the bottom of the lowest for a down stem.
            double headEdge = up ? 1e9 : -1e9;
            for (const Placed& h : placed)
                headEdge = up ? std::min(headEdge, h.y + h.bounds.top()) : std::max(headEdge, h.y + h.bounds.bottom());
            const double end = top + stem.to;
            // Up stem ending at 100, head edge at 110, half = 5: 17 from the end would be 117, but
            // clearing the head needs 103.5, so 103.5 wins. The stem must then reach 103.5 - 5 - 2
            // = 96.5 and grows by 3.5.
            strokesY = up ? std::min(end + 17, headEdge - gap - half) : std::max(end - 17, headEdge + gap + half);
            // A beamed stem keeps its length, because drawBeamsAndTuplets places the beam at the
            // end stored in notation.stems and would not follow a change made here.
            if (!beamed) {
                if (up)
                    stem.to = std::min(stem.to, strokesY - half - endRoom - top);
                else
                    stem.to = std::max(stem.to, strokesY + half + endRoom - top);
            }
        }
    }

    // Stem and flag.
    if (beat.value >= 2) {
        // A beamed stem stops where it meets its main beam, which lies on the
        // heads' side of the stem end: walked in 128 steps from the head, so
        // that a translucent voice shows no darker overlap.
        double end = stem.to;
        const double length = std::abs(stem.to - stem.from);
        // A stem no longer than the beam is thick has nothing to cut off and is drawn whole.
        if (beamed && length > beamThickness) {
            // Rounding up makes the stem reach at least the beam's edge. For a length of 30 and a
            // thickness of 3, 128 * 27 / 30 is 115.2, so k is 116 and the stem stops at about
            // 27.2. The 1e-9 keeps rounding noise from adding a step when the quotient is whole.
            const double k = std::ceil(128 * (length - beamThickness) / length - 1e-9);
            end = stem.from + (stem.to - stem.from) * k / 128;
        }
        p.setPen(stemPen(p, page, 0.85));
        p.drawLine(QPointF(sx, top + stem.from), QPointF(sx, top + end));
        if (!beamed && beat.value >= 8) {
            // The level is capped at 4, so up flags end at code 75 and down flags at 79. The flag
            // hangs at stem.to, which includes any lengthening for tremolo strokes.
            const int n = std::min(durationLevel(beat.value, 4), 4);
            const char16_t flag = static_cast<char16_t>((up ? 71 : 75) + n);
            page.drawGlyph(p, QChar(flag), sx, top + stem.to, glyph::flagSize);
        }
    }

    // Ties.
    const double headDistanceSide = 4;
    for (const Placed& h : placed) {
        const Note& note = *h.note;
        if (note.type == NoteType::tie) {
            // With no remembered head the tie starts 2 units inside the bar and runs level to the
            // head, on the side away from the stem.
            if (!pushTieFromMemory(beat, note, h.x, h.y, opacity)) {
                const double side = up ? headDistanceSide : -headDistanceSide;
                p.save();
                page.drawTie(&p, !up, false, barX(layout) + 2, h.y + side, h.x - 4, h.y + side);
                p.restore();
            }
        }
        // A tie that continues in a later system.
        const auto next = nextNoteOnString(track, layout.bar, beat, note.string);
        // Draws the outgoing half only when the tied note's bar is not laid out in this system.
        // Within the system the receiving beat makes the whole tie, so drawing here as well would
        // double it.
        if (next && next->note->type == 2 && next->bar != layout.bar && !layoutOf(next->bar)) {
            const double side = up ? headDistanceSide : -headDistanceSide;
            // Aims for 5 units before the bar's end, but at least 15 and at most 29 past the beat.
            // For x = 100, a bar end at 200 gives 129, one at 120 gives 115, and one at 110 still
            // gives 115.
            const double end = std::max(x + 15, std::min(x + 29, barEnd(layout) - 5));
            page.drawTie(&p, !up, false, h.x + 4, h.y + side, end, h.y + side);
        }
    }

    // Articulations.
    const bool accent = std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.accentuated; });
    const bool heavy =
        std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.heavyAccentuated; });
    const bool staccato = std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.staccato; });
    if (accent || heavy) {
        // The heavy accent wins when a chord carries both kinds.
        const GlyphShape g = centredGlyph(family, QChar(heavy ? glyph::heavyAccent : glyph::accent), glyph::accentSize);
        // Accents go on the side away from the stem, 12 units from the outermost head. The
        // staccato dot uses 6 on the same side, so it fits between head and accent.
        const double y = up ? top + maxY + 12 : top + minY - 12;
        fillGlyphShape(p, family, g, QPointF(x, y), ink);
    }
    if (staccato) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(x, up ? top + maxY + 6 : top + minY - 6), 1.3, 1.3);
    }

    // Tremolo picking.
    if (strokes)
        p.fillPath(strokes->path.translated(x, strokesY), ink);

    // Slides into and out of notes, and connections to the next note.
    for (const Placed& h : placed) {
        const Note& note = *h.note;
        p.setPen(QPen(ink, 0.85));
        for (int slide : note.slides) {
            // d is +1 for a slide moving down the page. -2 comes in from a space above and -1 from
            // a space below; 3 leaves downward and 4 upward. Values 1 and 2 join two notes and are
            // handled further down.
            const double d = (slide == -2 || slide == 3) ? 1.0 : -1.0;
            if (slide == -2 || slide == -1)
                p.drawLine(QPointF(h.x - 15, h.y - d * ss), QPointF(h.x - 6, h.y));
            else if (slide == 3 || slide == 4)
                p.drawLine(QPointF(h.x + 6, h.y), QPointF(h.x + 15, h.y + d * ss));
        }
        const bool shift = std::find(note.slides.begin(), note.slides.end(), 1) != note.slides.end();
        const bool legato = std::find(note.slides.begin(), note.slides.end(), 2) != note.slides.end();
        if (shift || legato || note.hammer) {
            const auto next = nextNoteOnString(track, layout.bar, beat, note.string);
            const BarLayout* nl = next ? layoutOf(next->bar) : nullptr;
            // The other end must be laid out in this system; a link to a later one is picked up
            // there by the continuation code below.
            if (next && nl) {
                const Bar& nb = track.bars[static_cast<std::size_t>(next->bar)];
                const double x1 = beatX(*nl, *next->beat);
                const double y1 = top + noteHeadY(track, nb, *next->note, ss, transposition);
                if (shift || legato) {
                    const QChar g(noteHeadGlyph(track, nb, *next->beat, *next->note, transposition));
                    const GlyphShape& ns = noteHeadShape(page.paintHeadCache(), family, g,
                                                         next->note->harmonicType != 0, next->beat->value);
                    const double r0 = h.bounds.right();
                    const double l1 = ns.bounds.left();
                    // Leaves 0.7 clear at both heads and skips the line unless more than 0.5
                    // remains. With head edges 5 units from their centres, the heads must be over
                    // 11.9 apart.
                    if ((r0 + 0.7) + (0.7 - l1) + 0.5 < x1 - h.x) {
                        p.setPen(QPen(ink, 1.0));
                        p.drawLine(QPointF(h.x + r0 + 0.7, h.y), QPointF(x1 + l1 - 0.7, y1));
                    }
                }
                // A legato slide gets this slur as well as the line above; a hammer gets the slur
                // alone.
                if (note.hammer || legato) {
                    const double s = up ? 1.0 : -1.0;
                    page.drawSlur(&p, !up, x + 3, h.y + 5 * s, x1 - 3, y1 + 5 * s);
                }
            }
        }
        // Continuation from a note of the previous system.
        if (!bars.isEmpty() && bars.front().bar == layout.bar) {
            const auto prev = previousNoteOnString(track, layout.bar, beat, note.string);
            // A previous note inside this system has already drawn its own connection, so only one
            // whose bar is not laid out here needs a continuation.
            if (prev && prev->bar != layout.bar && !layoutOf(prev->bar)) {
                const Note& pn = *prev->note;
                const bool pLegato = std::find(pn.slides.begin(), pn.slides.end(), 2) != pn.slides.end();
                const bool pShift = std::find(pn.slides.begin(), pn.slides.end(), 1) != pn.slides.end();
                const double s = up ? 1.0 : -1.0;
                // The slur takes precedence: a previous note with both a hammer and a shift slide
                // leaves no slanted line here.
                if (pn.hammer || pLegato) {
                    page.drawSlur(&p, !up, barX(layout) + 2, h.y + 5 * s, x - 3, h.y + 5 * s);
                } else if (pShift) {
                    // The earlier note's height is only hinted at by its fret. Going from fret 7
                    // to 5, the line starts one space above the head and falls to it; equal frets
                    // also start above.
                    const double d = pn.fret >= note.fret ? -ss : ss;
                    p.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                    p.drawLine(QPointF(barX(layout) + 2, h.y + d), QPointF(x - 7, h.y));
                }
            }
        }
    }

    // Tapping.
    if (beat.slapEffect == 1) {
        // y is relative to the staff top until top is added at the end, and smaller means higher.
        // Each following test can only raise the sign: over the stem, the tuplet and the vibrato.
        double y = std::min(-7.0, minY - 8);
        if (up && beat.value >= 2)
            y = std::min(y, stem.to - 7);
        // Above a tuplet's bracket and number.
        if (up && beat.enters != beat.times)
            if (const BeatGroup* group = tupletGroupOf(notation, beat)) {
                double groupTop = 1e9;
                for (const Beat* b : *group)
                    if (b)
                        groupTop = std::min(groupTop, beatExtent(bar, *b, notation).first);
                // The tuplet bracket lies 8 units above the group's highest point when it is on
                // top; 26 clears it and the number.
                y = std::min(y, groupTop - 26);
            }
        auto v = cache.vibratoBeats.find(&beat);
        if (v != cache.vibratoBeats.end()) {
            y = std::min(y, std::min(stem.from, stem.to) - 22);
            if (v->second.beatVibrato)
                y -= 13;
        }
        y += top;
        p.setPen(QPen(ink, 0.8));
        p.drawLine(QPointF(x - 2.3, y), QPointF(x + 2.3, y));
        p.drawLine(QPointF(x, y - 2.3), QPointF(x, y + 2.3));
    }
    p.restore();
}

// Coordinates run from the grace note to the main note. Transition 1 is a straight line, 2 a
// rising curve with an arrowhead and 3 a bow below the heads; other values draw nothing.
void SystemPainter::drawGraceTransition(int transition, double x0, double x1, double y0, double y1)
{
    p.save();
    // A brush left over from earlier drawing would make drawPath fill the open curves.
    p.setBrush(Qt::NoBrush);
    if (transition == 1) {
        p.setPen(QPen(ink, 0.65, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPointF(x0 + 5, y0), QPointF(x1 - 5, y1));
    } else if (transition == 2) {
        p.setPen(QPen(ink, 0.65));
        // The control point lies 12 above the higher of the two notes, so the curve rises
        // whichever way the pitch moves. The two short lines from its end form the arrowhead.
        QPainterPath path(QPointF(x0 + 4, y0 - 3));
        path.quadTo(QPointF(x1 - 9, std::min(y0, y1) - 12), QPointF(x1 - 4, y1 - 5));
        p.drawPath(path);
        p.drawLine(QPointF(x1 - 4, y1 - 5), QPointF(x1 - 8, y1 - 8));
        p.drawLine(QPointF(x1 - 4, y1 - 5), QPointF(x1 - 3, y1 - 10));
    } else if (transition == 3) {
        p.setPen(QPen(ink, 0.8));
        const QPointF a(x0 + 3, y0 + 4);
        const QPointF b(x1 - 4, y1 + 4);
        QPainterPath path(a);
        // Control points sit a quarter of the way in from either end and 7 lower, which makes the
        // bow sag 5.25 at its middle.
        path.cubicTo(a + (b - a) / 4 + QPointF(0, 7), b - (b - a) / 4 + QPointF(0, 7), b);
        p.drawPath(path);
    }
    p.restore();
}

// Whole and half notes are counted as quarters, so they cannot yield a lower level than a quarter
// does.
int beamLevel(int value)
{
    return durationLevel(std::max(value, 4), 4);
}

// Draws the beams one level at a time: full beams between joined neighbours, and short stubs where
// a beat has a level that neither neighbour shares. beats and ends run in parallel and must hold
// at least two entries, since a stub needs a neighbour to point to.
void drawBeamLevels(ScorePage& page, QPainter& p, bool up, const std::vector<const Beat*>& beats,
                    const std::vector<QPointF>& ends, double partialReach)
{
    for (int level = 1; level <= 4; ++level) {
        auto joined = [&](std::size_t i) {  // beats i and i + 1
            if (i + 1 >= beats.size() || beamLevel(beats[i]->value) < level || beamLevel(beats[i + 1]->value) < level)
                return false;
            // The break is stored on the later beat and gives the highest level that still joins.
            // With 2, the first two beams run through and the third and fourth are interrupted;
            // with 0 none are. The main beam ignores it.
            const int br = beats[i + 1]->breakSecondary;
            return level == 1 || br < 1 || br >= level;
        };
        for (std::size_t i = 0; i < beats.size(); ++i) {
            if (beamLevel(beats[i]->value) < level)
                continue;
            if (joined(i)) {
                page.drawBeam(p, up, level, ends[i].x(), ends[i].y(), ends[i + 1].x(), ends[i + 1].y());
                continue;
            }
            // No stub is needed where a full beam already arrives from the left, and the main beam
            // has no stubs.
            if (level == 1 || (i > 0 && joined(i - 1)))
                continue;
            // Stubs point to the following beat, except on the last one, which points back.
            const std::size_t j = i + 1 == beats.size() ? i - 1 : i + 1;
            const double dx = ends[j].x() - ends[i].x();
            if (dx == 0)
                continue;
            // Stubs follow the beam's slope and take at most 40% of the gap. With a reach of 7,
            // beats 20 apart get a stub 7 wide, beats 10 apart one of 4.
            const double f = std::min(partialReach / std::abs(dx), 0.4);
            const QPointF tip = ends[i] + (ends[j] - ends[i]) * f;
            // drawBeam is given the left end first, so a stub pointing back has its ends swapped.
            const QPointF& l = tip.x() < ends[i].x() ? tip : ends[i];
            const QPointF& r = tip.x() < ends[i].x() ? ends[i] : tip;
            page.drawBeam(p, up, level, l.x(), l.y(), r.x(), r.y());
        }
    }
}

// Returns top and bottom relative to the staff top. A beat with a stem entry is measured by its
// stem alone, and others as rests. The rest blocks must match those in drawNotationBeat, or
// brackets will be spaced from shapes that are not drawn.
std::pair<double, double> SystemPainter::beatExtent(const Bar& bar, const Beat& beat, const BarNotation& notation) const
{
    if (auto st = notation.stems.find(&beat); st != notation.stems.end())
        return {std::min(st->second.from, st->second.to), std::max(st->second.from, st->second.to)};
    const double ss = page.metrics().staffSpace;
    const double offset = restVoiceOffset(bar, beat.voice, ss);
    QRectF r;
    if (beat.value == 1)
        r = QRectF(0, ss, 10, 4);
    else if (beat.value == 2)
        r = QRectF(0, 2 * ss - 4, 10, 4);
    else
        r = restPath(family, beat.value, ss).boundingRect();
    return {r.top() + offset, r.bottom() + offset};
}

// Puts the bracket 8 units beyond the outermost beat of the group. Results are relative to the
// staff top. Measuring the number builds a text path, so callers that need just the bracket pass
// false and get numberTop equal to bracketY.
TupletPlacement SystemPainter::tupletPlacement(const Bar& bar, const BeatGroup& group, const BarNotation& notation,
                                               bool measureNumber) const
{
    TupletPlacement out;
    if (group.empty() || !group.front())
        return out;
    auto firstStem = notation.stems.find(group.front());
    // The first beat chooses the side. A group of one, or one that opens without a stem entry,
    // goes above.
    out.above = group.size() == 1 || firstStem == notation.stems.end() || firstStem->second.up;
    double extreme = out.above ? 1e9 : -1e9;
    for (const Beat* b : group) {
        if (!b)
            continue;
        const auto [lo, hi] = beatExtent(bar, *b, notation);
        extreme = out.above ? std::min(extreme, lo) : std::max(extreme, hi);
    }
    out.bracketY = extreme + (out.above ? -8 : 8);
    out.numberTop = out.bracketY;
    if (!measureNumber)
        return out;
    QPainterPath number;
    // The baseline 3 below the bracket is the one drawBeamsAndTuplets uses, so the measured top
    // matches the drawn number.
    number.addText(QPointF(0, 3), tupletNumberFont(), QString::number(group.front()->enters));
    out.numberTop = out.bracketY + number.boundingRect().top();
    return out;
}

// Matches by address, so beat must be the very object the groups point to, not a copy. The result
// points into notation.
const BeatGroup* SystemPainter::tupletGroupOf(const BarNotation& notation, const Beat& beat)
{
    if (beat.enters == beat.times)
        return nullptr;
    for (const BeatGroup& group : notation.tupletGroups)
        if (std::find(group.begin(), group.end(), &beat) != group.end())
            return &group;
    return nullptr;
}

// Uses the stem ends stored in notation, the same ones drawNotationBeat starts from, so stems and
// beams meet. Beams come first, and tuplets are then placed outside the extents of their beats.
void SystemPainter::drawBeamsAndTuplets(const BarLayout& layout, const Bar& bar, const BarNotation& notation)
{
    const double top = row.notationTop;
    const double bx = barX(layout);
    p.save();
    for (const BeatGroup& group : notation.beamGroups) {
        std::vector<const Beat*> beats;
        // Gaps and beats without a stem drop out, so a beam can pass over a rest; fewer than two
        // remaining beats make no beam.
        for (const Beat* b : group)
            if (b && notation.stems.count(b))
                beats.push_back(b);
        if (beats.size() < 2)
            continue;
        // The first beat's direction and opacity hold for the whole group.
        const bool up = notation.stems.at(beats.front()).up;
        std::vector<QPointF> ends;
        for (const Beat* b : beats)
            ends.emplace_back(page.stemX(p, track, bar, *b, up, bx, layout.beatX), top + notation.stems.at(b).to);
        p.setOpacity(beatOpacity(*beats.front()));
        drawBeamLevels(page, p, up, beats, ends, 7);
    }
    p.setOpacity(1.0);

    // Tuplets.
    for (const BeatGroup& group : notation.tupletGroups) {
        if (group.empty() || !group.front())
            continue;
        const Beat& first = *group.front();
        const Beat& last = *group.back();
        const TupletPlacement placement = tupletPlacement(bar, group, notation, false);
        const bool above = placement.above;
        const double y = placement.bracketY + top;
        // Rests have no head to hang a stem on, so the bracket meets them at their beat position.
        auto stemXOf = [&](const Beat& b) {
            auto st = notation.stems.find(&b);
            const bool up = st != notation.stems.end() ? st->second.up : true;
            return b.notes.empty() ? beatX(layout, b) : page.stemX(p, track, bar, b, up, bx, layout.beatX);
        };
        const double x1 = stemXOf(first);
        const double x2 = stemXOf(last);
        const double mid = (x1 + x2) / 2;
        const QString text = QString::number(first.enters);
        // Half the gap left in the bracket for the number, wider when it has two digits.
        const double g = text.size() >= 2 ? 8 : 5;
        long sum = 0;
        long d = 0;
        for (const Beat* b : group) {
            // Durations become whole numbers, with the factor 2 or 3 covering the dot: a quarter
            // is 1920, a dotted quarter 2880, an eighth 960.
            const long m = (3840L / std::max(b->value, 1)) * (b->dotted ? 3 : 2);
            sum += m;
            d = std::gcd(d, m);
        }
        // The group is complete when its length is a multiple of enters times the common unit. A
        // triplet of quarter and eighth has sum 2880 and d 960, and 2880 % 2880 is 0. Two eighths
        // alone give 1920 % 2880, which is not 0, so that group is incomplete.
        const bool complete = d > 0 && sum % (d * first.enters) == 0;
        const bool forced = std::any_of(group.begin(), group.end(), [](const Beat* b) { return b->forceBracket; });
        bool bracket = false;
        bool everyBeat = false;
        // Complete triplets get a bracket even under a beam, as do incomplete ones of three beats,
        // such as a quarter and two eighths.
        if (complete && first.enters == 3) {
            bracket = true;
        } else if (!complete && first.enters == 3 && group.size() == 3) {
            bracket = true;
        } else if (complete) {
            // Other complete tuplets can do without a bracket when one beam holds both their first
            // and last beat, unless a beat forces it.
            const bool underOneBeam =
                std::any_of(notation.beamGroups.begin(), notation.beamGroups.end(), [&](const BeatGroup& bg) {
                    return bg.size() >= 2 && std::find(bg.begin(), bg.end(), &first) != bg.end()
                           && std::find(bg.begin(), bg.end(), &last) != bg.end();
                });
            bracket = forced || !underOneBeam;
        } else {
            // An incomplete group has either a forced bracket with one number or no bracket and
            // the number repeated at each beat.
            bracket = forced;
            everyBeat = !forced;
        }
        p.setOpacity(beatOpacity(first));
        if (bracket) {
            // The hooks at the ends point towards the notes: down from a bracket above, up from
            // one below.
            const double h = above ? 3 : -3;
            p.setPen(QPen(ink, 0.9, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(x1, y), QPointF(x1, y + h));
            p.drawLine(QPointF(x1, y), QPointF(mid - g, y));
            p.drawLine(QPointF(mid + g, y), QPointF(x2, y));
            p.drawLine(QPointF(x2, y), QPointF(x2, y + h));
        }
        auto number = [&](double x) {
            QPainterPath path;
            path.addText(QPointF(x - g + 2, y + 3), tupletNumberFont(), text);
            p.setPen(QPen(ink, 0.16, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.setBrush(ink);
            p.drawPath(path);
        };
        if (everyBeat)
            for (const Beat* b : group)
                number(stemXOf(*b));
        else
            number(mid);
    }
    p.restore();
}

// Finds one height above and one below that clear the staff, stems and heads of the system's bars
// by 18 units, so its octave lines share a level. The results include notationTop. any may be
// null; it is only ever set to true, so the caller must start it at false.
std::pair<double, double> SystemPainter::octaveLineYs(bool* any) const
{
    const double ss = page.metrics().staffSpace;
    double above = row.notationTop - 18;
    double below = row.notationTop + 4 * ss + 18;
    for (const BarLayout& layout : bars) {
        const Bar& bar = track.bars[static_cast<std::size_t>(layout.bar)];
        for (const Beat& beat : bar.beats) {
            if (any && beat.octave >= 1 && beat.octave <= 4 && !beat.notes.empty())
                *any = true;
            if (beat.notes.empty())
                continue;
            // Stems are computed afresh for the single beat; lengths stored in a BarNotation are
            // not consulted.
            const StemGeometry stem = stemGeometry(track, bar, beat, 0, ss, transposition);
            above = std::min(above, std::min(stem.from, stem.to) + row.notationTop - 18);
            below = std::max(below, std::max(stem.from, stem.to) + row.notationTop + 18);
            for (const Note& n : beat.notes) {
                const double hy = row.notationTop + noteHeadY(track, bar, n, ss, transposition);
                above = std::min(above, hy - 18);
                below = std::max(below, hy + 18);
            }
        }
    }
    return {above, below};
}

// Collects neighbouring notes with the same octave sign into runs, voice by voice, and draws a
// bracket when a run ends. The run's state lives outside the bar loop, so a bracket can cross bar
// lines within the system.
void SystemPainter::drawOctaveLines()
{
    if (!page.staffFlags().showNotation)
        return;
    bool any = false;
    const auto [above, below] = octaveLineYs(&any);
    if (!any)
        return;
    for (int voice = 0; voice < 2; ++voice) {
        int value = 0;
        double startX = 0;
        double endX = 0;
        long expected = 0;
        // Closes the current run: signs 1 and 2 go above the staff, 3 and 4 below. Resetting value
        // means a second call in a row draws nothing.
        auto flush = [&] {
            if (value >= 1 && value <= 4)
                page.drawOttavaBracket(p, value, value <= 2 ? above : below, startX, endX);
            value = 0;
        };
        for (const BarLayout& layout : bars) {
            const Bar& bar = track.bars[static_cast<std::size_t>(layout.bar)];
            for (const Beat& beat : bar.beats) {
                if (beat.voice != voice)
                    continue;
                const int v = beat.octave >= 1 && beat.octave <= 4 ? beat.octave : 0;
                // Rests neither start nor stretch a line; one with the same
                // sign inside a run lets the run go on over it.
                if (beat.notes.empty()) {
                    // After a note from 0 to 960, a rest of 960 with the same sign moves expected
                    // to 1920, so a note there continues the run. Without the sign, expected stays
                    // at 960 and that note starts a new one. endX stays on the last note either
                    // way.
                    if (value != 0 && v == value && beat.start <= expected)
                        expected = static_cast<long>(beat.start) + beat.ticks;
                    continue;
                }
                // The old run must be closed before startX and value are overwritten, so a change
                // of sign or a gap in time ends the bracket at its own last note.
                if (value != 0 && (v != value || beat.start > expected))
                    flush();
                if (v == 0)
                    continue;
                if (value == 0) {
                    value = v;
                    startX = beatX(layout, beat);
                }
                endX = beatX(layout, beat);
                expected = static_cast<long>(beat.start) + beat.ticks;
            }
        }
        // Closes a run still open at the end of the system, before the next voice starts afresh.
        flush();
    }
}

}  // namespace tavlo::paint
