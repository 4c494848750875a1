/*
 * Draws the neck of a track and turns points on it into string and fret positions. fretX and
 * stringY hold the geometry that painting, inlays and hit testing share, so a click lands on what
 * is drawn. Tablature frets become absolute ones by adding tavlo::stringStart; mixing the two
 * shifts marks whenever a string starts above the nut. setMarks rebuilds the mark sets and
 * schedules a repaint only if they or the transposition changed, while assigning `track` or
 * `fretCount` directly schedules none.
 */
#include "panes/fretboard.h"

#include "panes/notedisplay.h"
#include "theory/notes.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Right edge of the nut, which is also where fretX puts fret 0.
constexpr double nutRight = 20.0;
constexpr double edgeMargin = 9.0;  // string 1 and the last string sit this far from the edges

bool fiveStringBanjo(const tavlo::Track& track)
{
    return track.isBanjo && track.stringCount == 5;
}

// The second modulo step keeps the index in 0 to 11 for negative pitches, which a downward
// transposition can produce: -1 becomes 11.
QString sharpName(int pitch)
{
    return tavlo::notes::sharpNames().value(((pitch % 12) + 12) % 12);
}

}  // namespace

Fretboard::Fretboard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Fretboard"));
    setFixedSize(720, 96);
    // Delivers move events with no button held, which the position tooltip depends on.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

// Leaves 15 pixels between strings plus both edge margins: seven strings need 108, while six need
// only 93 and get the minimum of 96.
int Fretboard::heightFor(int stringCount)
{
    return std::max(96, 15 * (stringCount - 1) + 18);
}

// Equal-tempered spacing, scaled so that fret 0 lands at 20 and the last fret at width() - 1. At
// 720 pixels and 24 frets the span is 0.75, so fret 12 lies at 699 × 0.5 / 0.75 + 20 = 486.
// fretCount must be above 0, since the span is the divisor.
double Fretboard::fretX(double n) const
{
    const double span = 1.0 - std::pow(2.0, -double(fretCount) / 12.0);
    return (width() - 21) * (1.0 - std::pow(2.0, -n / 12.0)) / span + nutRight;
}

// String 1 is at the top. Six strings in 96 pixels run from 9 to 87, 15.6 apart; the max() avoids
// dividing by zero for a single string.
double Fretboard::stringY(int s) const
{
    return double(height() - 18) * (s - 1) / std::max(track.stringCount - 1, 1) + edgeMargin;
}

// Returns -1 for a string without a tuning. The sum is not capped at 127; hitTest does that for
// its callers.
int Fretboard::pitchAt(int string, int fret) const
{
    if (string < 1 || string > int(track.tuning.size()))
        return -1;
    return track.tuning[size_t(string - 1)] + fret + tavlo::stringOffset(track, string);
}

std::vector<Fretboard::Inlay> Fretboard::inlays() const
{
    std::vector<Inlay> out;
    // Inlays count from the capo: with an offset of 2, the dot for fret 3 sits midway between
    // absolute frets 4 and 5. The highest ones can then fall beyond the right edge.
    const int capo = std::max(track.offset, 0);
    for (int n = 1; n <= fretCount; ++n) {
        const int m = n % 12;
        if (m == 0 || m == 3 || m == 5 || m == 7 || m == 9)
            out.push_back({n, (fretX(capo + n - 1) + fretX(capo + n)) / 2, m == 0 ? 2 : 1});
    }
    return out;
}

int Fretboard::markPixelSize(int fret) const
{
    if (fret <= 0)
        return 10;
    // Narrow cells get the smaller font. At the default width fret 12 is about 27.7 pixels wide
    // and gets 10, while fret 24 at about 13.9 gets 8.
    return std::max(fretX(fret) - fretX(fret - 1) - 2, 14.0) >= 19 ? 10 : 8;
}

Fretboard::Position Fretboard::hitTest(double x, double y) const
{
    const int count = track.stringCount;
    // Besides points off the board, this refuses tracks with fewer tunings than strings, so the
    // string found below has a tuning.
    if (track.isPercussion || count <= 0 || int(track.tuning.size()) < count || x < 0 || x >= width() || y < 2
        || y > height() - 2)
        return {0, 0};
    int string = 1;
    if (count > 1) {
        // Inverts stringY and rounds to the nearest string. With six strings in 96 pixels, y = 30
        // gives t = 1.35, so h = 1 and string 2.
        const double t = (y - edgeMargin) / (height() - 18) * (count - 1);
        const int h = int(std::round(t));
        // With closely spaced strings the edge margin can round to one string before the first or
        // after the last.
        if (h < 0 || h + 1 > count)
            return {0, 0};
        string = h + 1;
    }
    const int start = tavlo::stringStart(track, string);
    // The short fifth string has nothing to hit left of its peg.
    if (fiveStringBanjo(track) && string == 5 && x < fretX(5) - 5)
        return {0, 0};
    // A string starting above the nut gets a narrow strip right of its start fret that still
    // counts as open, at most 7 pixels or 40% of the first cell. From the nut none is needed, as
    // the nut itself is that area.
    const double zone = start == 0 ? 0.0 : std::min(0.4 * (fretX(start + 1) - fretX(start)), 7.0);
    int fret = 0;
    if (x > fretX(start) + zone && start < fretCount) {
        // Stands for points just right of the last wire; otherwise the loop takes the first wire
        // at or beyond x.
        fret = fretCount - start;
        for (int k = 1; k <= fretCount - start; ++k)
            if (x <= fretX(start + k)) {
                fret = k;
                break;
            }
    }
    // MIDI pitches end at 127, so higher positions are neither reported nor given a tooltip.
    if (pitchAt(string, fret) >= 128)
        return {0, 0};
    return {string, fret};
}

void Fretboard::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the checks, so a press with another button does not pass on to the parent
    // widget either.
    event->accept();
    if (track.isPercussion || event->button() != Qt::LeftButton)
        return;
    const Position at = hitTest(event->position().x(), event->position().y());
    if (at.first != 0 && onPositionClicked)
        onPositionClicked(at.first, at.second);
}

void Fretboard::mouseMoveEvent(QMouseEvent* event)
{
    const Position at = track.isPercussion ? Position{0, 0} : hitTest(event->position().x(), event->position().y());
    if (at.first == 0) {
        // Clears the last position's text, which would otherwise linger over empty areas.
        setToolTip(QString());
        return;
    }
    setToolTip(QStringLiteral("String %1 · Fret %2 · MIDI %3").arg(at.first).arg(at.second).arg(pitchAt(at.first, at.second)));
}

void Fretboard::setMarks(const tavlo::Track& shown, long tick, int mode, int root, int scale, bool playing,
                         bool showBeat, int newTransposition)
{
    const int oldTransposition = transposition;
    // The old sets are moved out for the comparison at the end. A moved-from set has unspecified
    // contents, hence the explicit clear() calls.
    std::set<Position> oldBeat = std::move(beatMarks);
    std::set<Position> oldContext = std::move(contextMarks);
    std::set<int> oldScale = std::move(scalePitches);
    beatMarks.clear();
    contextMarks.clear();
    scalePitches.clear();
    transposition = newTransposition;
    // If either the given or the displayed track is percussion, the marks stay empty.
    if (!shown.isPercussion && !track.isPercussion) {
        const int b = tavlo::barAtOrBefore(shown.bars, tick);
        if (b >= 0) {
            const tavlo::Bar& bar = shown.bars[size_t(b)];
            const long end = long(bar.start) + bar.length;
            // Adds only fretted notes of normal beats; the set merges positions that several beats
            // share.
            auto addNotes = [](std::set<Position>& into, const tavlo::Beat& beat) {
                if (beat.status != tavlo::BeatStatus::normal)
                    return;
                for (const tavlo::Note& note : beat.notes)
                    if (note.type != tavlo::NoteType::none && note.fret >= 0)
                        into.insert({note.string, note.fret});
            };
            // `end` is exclusive. A tick past the end of the bar found gets no beat or context
            // marks, but the scale branch below has no such test and keeps its marks.
            if (showBeat && tick < end)
                for (const tavlo::Beat& beat : bar.beats)
                    if (tavlo::beatSoundsAt(beat, tick, playing))
                        addNotes(beatMarks, beat);
            if (mode == tavlo::BeatAndBarMode && tick < end) {
                for (const tavlo::Beat& beat : bar.beats)
                    if (beat.start < end)
                        addNotes(contextMarks, beat);
            } else if (mode == tavlo::BeatAndNextMode && tick < end) {
                int at = -1;
                // Sets `at` to the bar holding the next beat, which need not be bar `b`; a
                // negative result adds no marks. All beats of that bar with this start are
                // included.
                const long h = tavlo::nextBeatStart(shown, b, tick, &at);
                if (h >= 0)
                    for (const tavlo::Beat& beat : shown.bars[size_t(at)].beats)
                        if (beat.start == h)
                            addNotes(contextMarks, beat);
            } else if (mode == tavlo::BeatAndScaleMode) {
                scalePitches = tavlo::scalePitches(root, scale);
            }
        }
    }
    if (transposition != oldTransposition || beatMarks != oldBeat || contextMarks != oldContext
        || scalePitches != oldScale)
        update();
}

void Fretboard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double W = width();
    const double H = height();
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.55);
    QFont font = this->font();
    font.setPixelSize(10);
    p.setFont(font);
    // Stays in force through the capo, so the banjo cut clips the neck but not the note labels
    // drawn after the matching restore.
    p.save();
    const bool banjo = fiveStringBanjo(track);
    const int count = track.stringCount;
    if (banjo) {
        QPainterPath keep;
        keep.addRect(QRectF(0, 0, W, H));
        QPainterPath cut;
        // Removes the corner below the midline of strings 4 and 5, up to just before fret 5, where
        // the banjo's neck is narrower.
        cut.addRect(QRectF(0, (stringY(4) + stringY(5)) / 2, fretX(5) - 4, H));
        p.setClipPath(keep.subtracted(cut));
    }
    const QRectF board(0, 1, W - 1, H - 2);
    QLinearGradient wood(0, 1, 0, H - 1);
    wood.setColorAt(0, QColor(35, 25, 22));
    wood.setColorAt(0.25, QColor(66, 43, 32));
    wood.setColorAt(0.65, QColor(48, 31, 26));
    wood.setColorAt(1, QColor(25, 20, 19));
    p.fillRect(board, wood);

    p.save();
    // Intersecting keeps the banjo cut; the default operation would replace it.
    p.setClipRect(board, Qt::IntersectClip);
    const QPen darkGrain(QColor(5, 3, 2, 45), 0.6);
    const QPen lightGrain(QColor(148, 100, 66, 19), 0.6);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < int(H); ++i) {
        QPainterPath grain(QPointF(0, i));
        // One wavy line per pixel row. The phase depends only on the row, so each repaint shows
        // the same grain.
        for (double x = 0; x <= W + 10; x += 30)
            grain.lineTo(x, i + 1.2 * std::sin(0.017 * x + 0.9 * i));
        p.setPen(i % 3 == 0 ? darkGrain : lightGrain);
        p.drawPath(grain);
    }
    p.restore();

    p.setPen(QPen(QColor(15, 13, 12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(board);
    p.setPen(QColor(136, 107, 77));
    p.drawLine(QPointF(0, 1), QPointF(W - 1, 1));

    const double top = stringY(1);
    const double bottom = stringY(std::max(count, 1));
    for (int n = 1; n <= fretCount; ++n) {
        const double x = fretX(n);
        QLinearGradient wire(x - 1.5, 0, x + 2, 0);
        wire.setColorAt(0, QColor(76, 78, 79));
        wire.setColorAt(0.35, QColor(233, 235, 233));
        wire.setColorAt(0.6, QColor(166, 171, 173));
        wire.setColorAt(1, QColor(67, 69, 70));
        p.fillRect(QRectF(x - 1.5, 2, 3.5, H - 4), wire);
    }
    for (const Inlay& inlay : inlays()) {
        const int n = inlay.fret;
        const double r = std::min(0.24 * (fretX(n) - fretX(n - 1)), 6.5);
        const double cx = inlay.x;
        const double cy = (top + bottom) / 2;
        // Offset of a double dot from the middle: six strings in 96 pixels span 78, which puts the
        // dots about 22.6 above and below.
        const double d = count < 2 ? 10.0 : 0.29 * (bottom - top);
        QList<double> ys;
        if (inlay.dots == 2)
            ys = {cy - d, cy + d};
        else
            ys = {cy};
        for (double y : ys) {
            QRadialGradient dot(QPointF(cx - 1, y - 1), r + 1);
            dot.setColorAt(0, QColor(247, 243, 219));
            dot.setColorAt(1, QColor(162, 161, 146));
            p.setBrush(dot);
            p.setPen(QPen(QColor(30, 23, 20), 1));
            p.drawEllipse(QPointF(cx, y), r, r);
        }
    }

    QLinearGradient nut(0, 0, nutRight, 0);
    nut.setColorAt(0, QColor(158, 151, 129));
    nut.setColorAt(0.3, QColor(246, 240, 213));
    nut.setColorAt(0.65, QColor(235, 228, 200));
    nut.setColorAt(1, QColor(170, 163, 141));
    p.fillRect(QRectF(0, 1, nutRight, H - 2), nut);
    p.setPen(QColor(255, 250, 227));
    p.drawLine(QPointF(3, 2), QPointF(3, H - 2));

    // Thickness shrinks as `pitch` rises above `open`: an octave gives 2^(-12/18) = 0.63, raised
    // to the 0.65 limit. Equal pitches keep `base`. Only strings starting at x 0 cast a shadow on
    // the nut.
    auto drawString = [&](double y, double x0, int pitch, double base, int open) {
        const double t = base * std::clamp(std::pow(2.0, (open - pitch) / 18.0), 0.65, 1.5);
        if (x0 == 0) {
            p.setPen(QPen(QColor(40, 35, 28, 160), 1 + t));
            p.drawLine(QPointF(0, y + 0.7), QPointF(nutRight, y + 0.7));
        }
        p.setPen(QPen(QColor(0, 0, 0, 145), 1.5 + t));
        p.drawLine(QPointF(x0, y + 1), QPointF(W - 1, y + 1));
        QLinearGradient body(0, y - t / 2, 0, y + t / 2);
        body.setColorAt(0, QColor(113, 117, 119));
        body.setColorAt(0.35, QColor(246, 248, 247));
        body.setColorAt(0.55, QColor(192, 196, 195));
        body.setColorAt(1, QColor(77, 82, 83));
        p.fillRect(QRectF(x0, y - t / 2, W - 1 - x0, t), body);
        if (pitch <= 50) {
            p.setPen(QPen(QColor(47, 49, 49, 155), 0.55));
            for (double v = x0 + 1; v < W - 1; v += 2.7)
                p.drawLine(QPointF(v, y + t / 2), QPointF(v + 0.9, y - t / 2));
        }
    };
    for (int s = 1; s <= count && s <= int(track.tuning.size()); ++s) {
        const double y = stringY(s);
        // Grows from 0.8 for the first string to 2.5 for the last, then widens with fewer than six
        // strings: four get a factor of 1.5.
        const double base = ((s - 1) * 1.7 / std::max(count - 1, 1) + 0.8) * std::max(6.0 / count, 1.0);
        double x0 = 0;
        if (banjo && s == 5) {
            const double x5 = fretX(5);
            if (x5 > 0) {
                const double m = (stringY(4) + stringY(5)) / 2;
                QLinearGradient peg(x5 - 4, 0, x5 + 4, 0);
                peg.setColorAt(0, QColor(158, 151, 129));
                peg.setColorAt(0.5, QColor(246, 240, 213));
                peg.setColorAt(1, QColor(170, 163, 141));
                p.fillRect(QRectF(x5 - 4, m, 8, H - 1 - m), peg);
                // The string now begins at its peg, which also skips the nut shadow.
                x0 = x5 - 4;
            }
        }
        const int open = track.tuning[size_t(s - 1)];
        if (track.is12String) {
            drawString(y - 2.1, x0, open, base, open);
            // The partner string is drawn an octave higher, and so thinner, 4.2 pixels below the
            // first.
            drawString(y + 2.1, x0, std::min(open + 12, 127), base, open);
        } else {
            drawString(y, x0, open, base, open);
        }
    }

    if (track.offset > 0 && track.offset <= fretCount && count > 0) {
        const double x = fretX(track.offset);
        const double capoTop = stringY(1) - 10;
        // Below fret 5 a banjo capo stops under string 4, because the fifth string has not begun
        // there.
        const double capoBottom = banjo && track.offset < 5 ? stringY(4) + 10 : stringY(count) + 12;
        QLinearGradient bar(x - 8, 0, x + 8, 0);
        bar.setColorAt(0, QColor(19, 48, 93));
        bar.setColorAt(0.18, QColor(36, 85, 151));
        bar.setColorAt(0.48, QColor(57, 111, 171));
        bar.setColorAt(0.78, QColor(35, 78, 139));
        bar.setColorAt(1, QColor(16, 40, 83));
        p.setBrush(bar);
        p.setPen(QPen(QColor(12, 33, 68), 1.4));
        p.drawRoundedRect(QRectF(x - 8, capoTop, 16, capoBottom - capoTop), 4, 4);
        p.setPen(QPen(QColor(154, 193, 223, 120), 1.2));
        p.drawLine(QPointF(x - 4, capoTop + 4), QPointF(x - 4, capoBottom - 4));
    }
    p.restore();

    if (track.isPercussion)
        return;
    font.setWeight(QFont::Bold);
    for (int s = 1; s <= count && s <= int(track.tuning.size()); ++s) {
        const int start = tavlo::stringStart(track, s);
        // Visits every position, since scale marks are matched by pitch and can occur on any
        // string. The bound keeps start + f within fretCount.
        for (int f = 0; f <= fretCount - start; ++f) {
            const bool beat = beatMarks.count({s, f}) > 0;
            // Includes the display transposition, so labels and scale matches use the shown pitch,
            // while beat and context marks match by position.
            const int q = track.tuning[size_t(s - 1)] + tavlo::stringOffset(track, s) + f + transposition;
            if (!beat && !contextMarks.count({s, f}) && !scalePitches.count(q))
                continue;
            const int F = start + f;
            // Three cases: at the nut the label centres on it, an open string behind a capo sits
            // on the start fret's wire, and other frets centre between two wires.
            const double x = F == 0 ? 10.0 : f == 0 ? fretX(F) : (fretX(F - 1) + fretX(F)) / 2;
            const double cell = F == 0 ? 20.0 : std::max(fretX(F) - fretX(F - 1) - 2, 14.0);
            const int pixels = markPixelSize(F);
            font.setPixelSize(pixels);
            p.setFont(font);
            const QString text = sharpName(q);
            // The label fits its text with at least 18 pixels, but never exceeds the cell, so
            // neighbours in narrow high frets overlap less.
            const double w = std::min(cell, std::max(QFontMetricsF(font).horizontalAdvance(text) + 6, 18.0));
            const QRectF label(x - w / 2, stringY(s) - 6.5, w, 13);
            // Beat colours win where a position is also a context or scale mark.
            p.setPen(QPen(beat ? QColor(112, 0, 0) : QColor(181, 61, 52), 0.8));
            p.setBrush(beat ? QColor(231, 20, 20) : QColor(135, 38, 32));
            p.drawRoundedRect(label, 3, 3);
            p.setPen(beat ? Qt::white : Qt::black);
            p.drawText(label, Qt::AlignCenter, text);
        }
    }
}
