// Painting of the canvas, the keyboard gutter and the bar ruler, and the
// clicks on gutter and ruler. Every widget picks its dark or light colour set
// on each paint from the lightness of its palette's window colour.

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollwidgets.h"

#include "model/score.h"
#include "shell/assets.h"
#include "theory/notes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using tavlo::Json;

namespace {

// Rounds halves away from zero in both directions, so 2.5 gives 3 and -2.5 gives -3. Negative
// values are mirrored before floor is applied; otherwise -2.5 would become -2, and a drag to the
// left would round differently from the same drag to the right.
long long roundAway(double v)
{
    return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5);
}

// QColor lightness runs from 0 to 255, so the split lies at the middle. A window colour of (27,
// 30, 36) has lightness 31 and counts as dark.
bool darkPalette(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

// Argument order matters at the call sites: the dark variant comes first, the light one second.
QColor pick(bool dark, QColor a, QColor b)
{
    return dark ? a : b;
}

// Mixes each channel linearly: percent 0 returns a, 100 returns b, and values outside that range
// are clamped. A channel going from 35 to 135 at 25 percent becomes 60. The result is opaque,
// whatever alpha the inputs had.
QColor blend(QColor a, QColor b, int percent)
{
    const int q = std::clamp(percent, 0, 100);
    auto mix = [q](int x, int y) { return int(roundAway(x + (y - x) * q / 100.0)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// The square cap extends a line by half its width past both end points, so grid lines meet the
// edges without a gap.
QPen linePen(QColor colour, double width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

// Adding 120, a multiple of 12, leaves the pitch class unchanged and keeps the remainder
// non-negative for pitches down to -120. Pitch 61 gives 181 % 12 = 1, a black key.
bool blackKey(int pitch)
{
    const int pc = (pitch + 120) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Both images are loaded from disk on the first call, whichever is asked for, and then live until
// the program ends, so the returned reference stays valid. A file that cannot be read leaves a
// null image, which the caller has to check for.
const QImage& rulerIcon(int which)
{
    static const QImage direction(tavlo::assetsDirectory() + QStringLiteral("icons/Bar_Direction.png"));
    static const QImage endings(tavlo::assetsDirectory() + QStringLiteral("icons/Bar_AlternateEndings.png"));
    return which == 0 ? direction : endings;
}

// ARGB32 stores colour without premultiplied alpha, so the three channels can be replaced while
// each pixel keeps its own alpha and the soft edges survive. scanLine detaches the copy, which
// leaves the source image as it was.
QImage recoloured(const QImage& source, QColor colour)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                line[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(line[x]));
    }
    return image;
}

}  // namespace

// --- Canvas ------------------------------------------------------------------------------

void PianoRollCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintCanvas(painter, event->rect());
}

// Marks notes that lie above or below the visible rows with small triangles at the view's edge.
// The hints must be sorted by x with equal ticks side by side: the binary search and the grouping
// by tick both rely on it. Pen, brush and opacity are the caller's.
void PianoRollCanvas::paintPitchHints(QPainter& painter, const QList<PianoRollPitchHint>& hints,
                                      const QRectF& exposed) const
{
    const double top = visibleTop;
    const double bottom = double(visibleTop) + visibleHeight;
    const double end = endX();
    // The 5 pixels of slack on either side cover the triangle's half width of 4, so one whose
    // centre lies just outside the exposed area still gets its visible part redrawn.
    auto it = std::lower_bound(hints.begin(), hints.end(), exposed.x() - 5.0,
                               [](const PianoRollPitchHint& h, double x) { return h.x < x; });
    while (it != hints.end() && it->x <= exposed.x() + exposed.width() + 5.0 && it->x < end) {
        const double x = it->x;
        const int tick = it->tick;
        bool above = false;
        bool below = false;
        // This inner loop also advances the outer one. It consumes all hints of a tick, so a chord
        // yields at most one triangle up and one down. With highestPitch 127 and rows of 10
        // pixels, pitch 60 is centred at 675; a view starting at 700 puts it above.
        for (; it != hints.end() && it->tick == tick; ++it) {
            const double centre = (highestPitch - it->pitch + 0.5) * rowHeight;
            above = above || centre < top;
            below = below || centre >= bottom;
        }
        if (above)
            painter.drawPolygon(QPolygonF({QPointF(x, top + 3), QPointF(x - 4, top + 10), QPointF(x + 4, top + 10)}));
        if (below)
            painter.drawPolygon(
                QPolygonF({QPointF(x, bottom - 3), QPointF(x - 4, bottom - 10), QPointF(x + 4, bottom - 10)}));
    }
}

// Later layers cover earlier ones: rows, grid, other tracks, own notes, gesture outlines, cursor,
// rubber band, hints, the area past the end, playhead. Moving a block changes what hides what. The
// rows, grid and notes limit their loops to the exposed rectangle R.
void PianoRollCanvas::paintCanvas(QPainter& painter, const QRect& R)
{
    const bool dark = darkPalette(*this);
    const QRectF RF(R.x(), R.y(), R.width(), R.height());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(R, dark ? QColor(27, 30, 36) : palette().color(QPalette::Base));
    const tavlo::Track* t = editedTrack();
    // Without a track or bars only the background is painted. The code below depends on this
    // check, as it dereferences t and searches barX.
    if (!t || barX.isEmpty() || t->bars.empty())
        return;
    const double w = width();
    const double h = height();
    const double ppt = pixelsPerTick();

    // Pitch rows.
    const int firstPitch = std::clamp(highestPitch - int((R.y() + R.height()) / rowHeight) - 1, lowestPitch, highestPitch);
    // Pitch falls as y grows, so the top edge of R gives the highest pitch. One spare row is taken
    // on each side and the range clamped. With highestPitch 127, rows of 10 pixels and R from y
    // 100 to 150, the loop runs from 111 to 118.
    const int lastPitch = std::clamp(highestPitch - int(R.y() / rowHeight) + 1, lowestPitch, highestPitch);
    for (int p = firstPitch; p <= lastPitch; ++p) {
        const double y = (highestPitch - p) * rowHeight;
        const int pc = (p + 120) % 12;
        QColor row;
        // scalePitchClasses is a bit mask with bit 0 for C. Zero means no scale, and then the
        // black keys get the stripe; otherwise the pitch classes whose bit is set do. C major
        // would be 2741, the bits 0, 2, 4, 5, 7, 9 and 11.
        if (scalePitchClasses == 0) {
            row = pick(dark, QColor(35, 40, 48), QColor(250, 251, 253));
            if (blackKey(p))
                row = blend(row, keyStripeColor, keyStripeOpacity);
        } else {
            row = pick(dark, QColor(27, 33, 42), QColor(246, 248, 252));
            if (scalePitchClasses & (1 << pc))
                row = blend(row, scaleStripeColor, scaleStripeOpacity);
        }
        painter.fillRect(QRectF(0, y, w, rowHeight), row);
        // The line sits on the top edge of its row, so the stronger one for pitch class 4
        // separates E from the F above it. The keyboard gutter uses the same rule.
        if (pc == 4)
            painter.setPen(linePen(pick(dark, QColor(116, 124, 137), QColor(159, 171, 185)), 1.5));
        else
            painter.setPen(linePen(pick(dark, QColor(53, 60, 70), QColor(212, 219, 228)), 1.0));
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    }

    // Time grid.
    const long long step = std::max(1, defaultLength);
    {
        // Finds the first bar starting right of the exposed edge and steps back one, which is the
        // bar containing the edge. The maximum with 0 covers an edge left of the first bar.
        auto it = std::upper_bound(barX.begin(), barX.end(), RF.x() - 2.0);
        int bar = std::max(0, int(it - barX.begin()) - 1);
        const QPen barPen = linePen(pick(dark, QColor(125, 134, 151), QColor(124, 139, 158)), 2.0);
        const QPen quarterPen = linePen(pick(dark, QColor(86, 96, 110), QColor(179, 191, 206)), 1.0);
        const QPen finePen = linePen(pick(dark, QColor(52, 59, 69), QColor(220, 226, 234)), 1.0);
        for (; bar < barX.size() && size_t(bar) < t->bars.size() && barX[bar] <= RF.x() + RF.width() + 2.0; ++bar) {
            const double bx = barX[bar];
            const long long length = t->bars[size_t(bar)].length;
            // Skips straight to the last grid line at or before the exposed edge. With a step of
            // 240, 0.1 pixels per tick and an edge 100 pixels into the bar, k is 4 and drawing
            // starts at tick 960. The clamp keeps k from going negative when the bar starts inside
            // the exposed area.
            long long k = (long long)std::floor((RF.x() - 2.0 - bx) / (double(step) * ppt));
            k = std::clamp<long long>(k, 0, length / step + 1);
            // Ticks count from the bar's own start, so the grid restarts at every bar line. A step
            // that does not divide the bar's length leaves a shorter last cell.
            for (long long tk = k * step; tk < length; tk += step) {
                const double x = bx + double(tk) * ppt;
                if (x > RF.x() + RF.width() + 2.0)
                    break;
                painter.setPen(tk == 0 ? barPen : (tk % 960 == 0 ? quarterPen : finePen));
                painter.drawLine(QPointF(x, 0), QPointF(x, h));
            }
        }
    }

    // Other tracks.
    if (!otherTracks.empty()) {
        // The saved state brings back full opacity before the edited track's notes are drawn.
        painter.save();
        painter.setOpacity(otherTrackOpacity);
        painter.setPen(QPen(Qt::black, 1));
        for (const auto& [index, other] : otherTracks) {
            bool brushSet = false;
            // Notes are grouped in runs of blockSize, and blockBounds holds one rectangle per run.
            // A run outside the exposed area is skipped with a single test. The bounds must
            // enclose every note of their run, or notes would vanish in partial repaints.
            for (int block = 0; block < other.blockBounds.size(); ++block) {
                if (!other.blockBounds[block].intersects(RF))
                    continue;
                const int first = block * tavlo::pianoRoll::blockSize;
                const int last = std::min(first + tavlo::pianoRoll::blockSize, int(other.notes.size()));
                for (int i = first; i < last; ++i) {
                    if (!other.notes[i].rect.intersects(RF))
                        continue;
                    // The colour is looked up only once a track turns out to have a note to draw.
                    if (!brushSet) {
                        painter.setBrush(trackColor(index));
                        brushSet = true;
                    }
                    painter.drawRoundedRect(other.notes[i].rect, 2, 2);
                }
            }
        }
        painter.restore();
    }

    // Notes of the edited track.
    const QColor C = trackColor(track);
    const QFont previousFont = painter.font();
    QFont font = previousFont;
    // Qt reports a point size of -1 for a font set in pixels; 10 then serves as the base for
    // zooming.
    const double basePoint = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(std::max(5.0, basePoint * verticalZoom));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double pad = std::max(2.0, 3.0 * verticalZoom);
    // At zoom 1 a badge is 12 pixels wide; at 0.3 the rounded size of 4 is raised to the floor of
    // 5.
    const int badgeSize = std::max(5, int(roundAway(12.0 * verticalZoom)));
    const int badgeGap = std::max(1, int(roundAway(verticalZoom)));
    for (int block = 0; block < blockBounds.size(); ++block) {
        if (!blockBounds[block].intersects(RF))
            continue;
        const int first = block * tavlo::pianoRoll::blockSize;
        const int last = std::min(first + tavlo::pianoRoll::blockSize, int(notes.size()));
        for (int i = first; i < last; ++i) {
            const PianoRollNote& n = notes[i];
            if (!n.rect.intersects(RF))
                continue;
            // Selection is keyed by bar, beat and note rather than by index into notes. Selected
            // notes are filled with the inverse of the track colour.
            const bool selected = selection.contains(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
            const QColor fill = selected ? QColor(255 - C.red(), 255 - C.green(), 255 - C.blue()) : C;
            painter.setPen(QPen(selected ? Qt::white : Qt::black, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(n.rect, 2, 2);
            // The label colour follows the actual fill, not the track colour, because selection
            // inverts it. A fill of (255, 220, 0) has a luminance near 212 and gets dark text; its
            // inverse (0, 35, 255) comes to about 43 and gets white.
            const double luminance = 0.2126 * fill.red() + 0.7152 * fill.green() + 0.0722 * fill.blue();
            painter.setPen(luminance < 145 ? QColor(Qt::white) : QColor(20, 22, 28));
            const QString label = QString::number(n.string);
            painter.drawText(QRectF(n.rect.x() + pad, n.rect.y(), n.rect.width() - 1 - pad, n.rect.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
            if (n.badges.isEmpty())
                continue;
            double x = n.rect.x() + pad + metrics.horizontalAdvance(label) + pad;
            for (const QString& id : n.badges) {
                // Badges are laid out in list order, and the first one that would cross the note's
                // right edge ends the row.
                if (x + badgeSize > n.rect.x() + n.rect.width() - 1)
                    break;
                // A badge without an icon paints nothing but still takes up its slot, since x
                // advances either way.
                const QIcon icon = actionIcon ? actionIcon(id) : QIcon();
                if (!icon.isNull())
                    icon.paint(&painter,
                               QRect(int(roundAway(x)), int(roundAway(n.rect.y() + n.rect.height() / 2 - badgeSize / 2.0)),
                                     badgeSize, badgeSize),
                               Qt::AlignCenter, QIcon::Normal, QIcon::Off);
                x += badgeSize + badgeGap;
            }
        }
    }
    painter.setFont(previousFont);

    // Gesture feedback.
    const bool leftDown = QApplication::mouseButtons() & Qt::LeftButton;
    QPen dashed(pick(dark, QColor(255, 218, 128), QColor(182, 114, 29)), 2, Qt::DashLine);
    // Sets pen and brush on each call, because the steps around it leave their own in the painter.
    auto dashedRect = [&](const QRectF& r) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(dashed);
        painter.drawRect(r);
    };
    // Pressing to add a note shows just the solid preview until the drag starts; clearing this
    // flag then keeps the move outline from being drawn as well.
    bool moveFeedback = true;
    if (adding && gestureValid && leftDown) {
        painter.setBrush(C);
        painter.setPen(QPen(pick(dark, QColor(219, 230, 248), QColor(32, 45, 67)), 1.2));
        painter.drawRoundedRect(noteRectFor(addPitch, int(addTick), std::max(1, defaultLength)), 2, 2);
        if (dragStarted) {
            // The dashed outline runs from the tick where the note was begun to the snapped end
            // under the pointer. Dragging left of the start still leaves a length of 1 tick.
            const long long length = std::max<long long>(1, (long long)snapEndTick(addTick, currentPos.x()) - addTick);
            dashedRect(noteRectFor(addPitch, int(addTick), int(length)));
        } else {
            moveFeedback = false;
        }
    }
    if (moveFeedback && dragStarted && pressedNote >= 0 && pressedNote < notes.size() && (!resizing || gestureValid)
        && leftDown) {
        const PianoRollNote& p = notes[pressedNote];
        // Pointer travel since the press, in ticks: 25 pixels at 0.1 pixels per tick are 250
        // ticks. It is unsnapped here; each branch below snaps the resulting position rather than
        // the distance.
        const long long raw = roundAway((currentPos.x() - pressPos.x()) / ppt);
        if (resizing) {
            // snapEndTick takes a pixel position, so the moved end goes through tickToX first.
            // Adding the travel to the old end, rather than using the pointer directly, keeps the
            // offset at which the edge was grabbed.
            const long e = snapEndTick(p.tick, tickToX(long((long long)p.tick + p.length + raw)));
            dashedRect(noteRectFor(p.pitch, p.tick, int(std::max<long long>(1, (long long)e - p.tick))));
        } else if (selectedNotes().size() > 1) {
            // Only the pressed note is snapped, and the shift it gets applies to the whole group,
            // which preserves the spacing. If the pressed note at 1000 with a travel of 130 snaps
            // to 1200, dt is 200, and a note at 1500 is outlined at 1700.
            const long long dt = (long long)snapTick(long((long long)p.tick + raw)) - p.tick;
            const int dp = pitchAtY(currentPos.y()) - pitchAtY(pressPos.y());
            for (int index : draggedNotes) {
                if (index < 0 || index >= notes.size())
                    continue;
                const PianoRollNote& n = notes[index];
                const QRectF r(tickToX(long((long long)n.tick + dt)) + 1, (highestPitch - (n.pitch + dp)) * rowHeight + 2,
                               std::max(4.0, n.length * ppt - 2), rowHeight - 4);
                if (r.intersects(RF))
                    dashedRect(r);
            }
        } else {
            // A single note takes the row under the pointer and snaps its start; its length stays
            // the same.
            dashedRect(noteRectFor(pitchAtY(currentPos.y()), int(snapTick(long((long long)p.tick + raw))), p.length));
        }
    }

    // Cursor.
    if (cursorTick >= 0) {
        const QRectF r = cursorRect();
        painter.fillRect(r, dark ? QColor(251, 208, 71, 78) : QColor(244, 193, 55, 105));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pick(dark, QColor(252, 210, 68), QColor(201, 145, 14)), 1.5));
        painter.drawRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1));
    }

    // Rubber band.
    if (rubberBand) {
        painter.fillRect(rubberBandRect, QColor(52, 119, 234, dark ? 56 : 42));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pick(dark, QColor(91, 161, 255), QColor(48, 107, 198)), 1, Qt::DashLine));
        painter.drawRect(rubberBandRect);
    }

    // Pitch hints.
    if (pitchHintsShown && visibleHeight > 0) {
        // paintPitchHints draws with whatever is set here. The other tracks go first at reduced
        // opacity, so the edited track's triangles end up on top. Antialiasing is on for the
        // slanted edges only and is switched off again afterwards.
        painter.setPen(Qt::NoPen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const auto& [index, other] : otherTracks) {
            painter.setOpacity(otherTrackOpacity);
            painter.setBrush(trackColor(index));
            paintPitchHints(painter, other.pitchHints, RF);
        }
        painter.setOpacity(1.0);
        painter.setBrush(C);
        paintPitchHints(painter, pitchHints, RF);
        painter.setOpacity(1.0);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // Past the end and the end line.
    const double end = endX();
    // Painted this late because the pitch rows span the full widget width; the fill hides their
    // part beyond the last bar.
    if (end < w)
        painter.fillRect(QRectF(end, 0, w - end, h), pick(dark, QColor(22, 25, 29), QColor(230, 233, 238)));
    painter.setPen(linePen(pick(dark, QColor(151, 161, 178), QColor(113, 125, 143)), 2));
    painter.drawLine(QPointF(end, 0), QPointF(end, h));

    // Playhead.
    if (playbackTick >= 0) {
        const double x = tickToX(playbackTick);
        const QColor colour = pick(dark, QColor(77, 231, 113), QColor(30, 139, 75));
        painter.setPen(linePen(colour, 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF({QPointF(x - 5, 0), QPointF(x + 5, 0), QPointF(x, 9)}));
    }
}

// --- Keyboard gutter -------------------------------------------------------------------------

PianoRollKeyboardGutter::PianoRollKeyboardGutter(PianoRollCanvas* c, QScrollArea* s, QWidget* parent)
    : QWidget(parent), canvas(c), scroll(s)
{
    setObjectName(QStringLiteral("PianoRollKeyboardGutter"));
    // With tracking on, the widget receives mouse moves even while no button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

// The gutter does not scroll itself: it subtracts the scroll bar's value from each key's position
// and takes the row height from the canvas, so zoom and scrolling need a repaint here. With rows
// of 12 pixels and a scroll value of 600, pitch 72 is drawn at 55 * 12 - 600 = 60.
void PianoRollKeyboardGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = darkPalette(*this);
    painter.fillRect(rect(), dark ? QColor(39, 44, 52) : palette().color(QPalette::Window));
    if (!canvas)
        return;
    const int s = scroll ? scroll->verticalScrollBar()->value() : 0;
    const double h = canvas->rowHeight;
    const int w = width();
    const tavlo::Track* track = canvas->editedTrack();
    const bool percussion = track && track->isPercussion;
    for (int p = 0; p <= 127; ++p) {
        const double y = (127 - p) * h - s;
        if (y + h < 0 || y > height())
            continue;
        const bool black = blackKey(p);
        const bool playable = canvas->canPlayPitch(p);
        QColor key;
        if (black)
            key = playable ? pick(dark, QColor(42, 47, 56), QColor(70, 77, 87))
                           : pick(dark, QColor(66, 68, 71), QColor(151, 157, 166));
        else
            key = playable ? pick(dark, QColor(232, 235, 239), QColor(255, 255, 255))
                           : pick(dark, QColor(110, 114, 121), QColor(221, 225, 230));
        painter.fillRect(QRectF(0, y, w - 1, h), key);
        // The translucent overlay lets the key's own colour show through while its pitch sounds.
        if (canvas->soundingPitches.count(p))
            painter.fillRect(QRectF(0, y, w - 1, h), QColor(77, 231, 113, 110));
        const int pc = (p + 120) % 12;
        painter.setPen(pc == 4 ? linePen(pick(dark, QColor(119, 126, 135), QColor(132, 142, 154)), 1.5)
                               : linePen(pick(dark, QColor(68, 73, 80), QColor(188, 196, 206)), 1.0));
        painter.drawLine(QPointF(0, y), QPointF(w - 1, y));
        QString label;
        if (percussion) {
            label = tavlo::notes::percussionName(p);
            // A name with this prefix is only a generic one carrying the number, so the key stays
            // blank.
            if (label.startsWith(QStringLiteral("MIDI note "), Qt::CaseInsensitive))
                label.clear();
        } else if (pc == 0) {
            // Integer division gives the octave: pitch 60 is labelled C4 and pitch 0 is C-1.
            label = QStringLiteral("C%1").arg(p / 12 - 1);
        }
        if (!label.isEmpty()) {
            const QColor colour = !playable ? pick(dark, QColor(155, 157, 160), QColor(114, 120, 129))
                                            : (black ? QColor(Qt::white) : QColor(30, 31, 34));
            QFont font = painter.font();
            int pixels = std::clamp(int(std::floor(0.66 * h)), 6, 13);
            const int room = std::max(1, w - 14);
            font.setPixelSize(pixels);
            // Starts at about two thirds of the row height, held between 6 and 13 pixels, and
            // shrinks until the text fits in both directions. A row of 14 pixels starts at 9. The
            // loop ends at 6 even if the text is still too wide, and eliding then cuts it.
            while (pixels > 6) {
                const QFontMetrics m(font);
                if (m.height() <= h - 1 && m.horizontalAdvance(label) <= room)
                    break;
                font.setPixelSize(--pixels);
            }
            painter.setFont(font);
            painter.setPen(colour);
            const QString shown = QFontMetrics(font).elidedText(label, Qt::ElideRight, room);
            painter.drawText(QRectF(6, y, w - 14, h), Qt::AlignRight | Qt::AlignVCenter, shown);
        }
        if (playable && p == canvas->cursorPitch) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(66, 155, 243), 1.5));
            painter.drawRect(QRectF(3, y + 3, w - 7, std::max(1.0, h - 6)));
        }
    }
}

// A left click enters a note of that pitch at the cursor; a right click selects the pitch, with
// Shift passed along. A pitchClicked handler, when set, replaces the canvas's own selection
// instead of adding to it. Other buttons are ignored so that the parent can handle them.
void PianoRollKeyboardGutter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    if (!canvas) {
        event->accept();
        return;
    }
    const int s = scroll ? scroll->verticalScrollBar()->value() : 0;
    // The inverse of the painting formula: a click at y 65 with a scroll value of 600 and rows of
    // 12 pixels gives row 55, pitch 72. The clamp turns a click below the last key into pitch 0.
    const int row = int(std::floor((event->position().y() + s) / canvas->rowHeight));
    const int pitch = std::clamp(127 - row, 0, 127);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (event->button() == Qt::RightButton) {
        if (pitchClicked)
            pitchClicked(pitch, shift);
        else
            canvas->selectPitch(pitch, shift);
    } else {
        canvas->addNoteAtCursor(pitch);
    }
    // The gutter refuses focus, so the canvas gets it here and receives the keys typed after the
    // click.
    canvas->setFocus(Qt::MouseFocusReason);
    update();
    event->accept();
}

// --- Ruler -------------------------------------------------------------------------------------

PianoRollRuler::PianoRollRuler(PianoRollCanvas* c, QScrollArea* s, QWidget* parent) : QWidget(parent), canvas(c), scroll(s)
{
    setObjectName(QStringLiteral("PianoRollRuler"));
    setFocusPolicy(Qt::NoFocus);
}

namespace {

// The forms a bar line can take. drawBarLine tests for Repeat first, then Double, then Final, so a
// repeat at the end of the score shows as a repeat.
enum class LineForm { Plain, Double, Final, Repeat };

void drawBarLine(QPainter& painter, double x, int index, int barCount, const std::vector<tavlo::Bar>* bars,
                 const tavlo::Score* score, int height, QColor plain, QColor strong)
{
    const tavlo::Bar* prev = bars && index - 1 >= 0 && size_t(index - 1) < bars->size() ? &(*bars)[size_t(index - 1)] : nullptr;
    const tavlo::Bar* next = bars && index >= 0 && size_t(index) < bars->size() ? &(*bars)[size_t(index)] : nullptr;
    const bool closes = prev && prev->repeatClose >= 0;
    const bool opens = next && next->isRepeatOpen;
    LineForm form = LineForm::Plain;
    if (closes || opens) {
        // A double line needs a bar on both sides. Besides an explicit double bar it marks a
        // section start and a change of key or mode between the neighbours.
        form = LineForm::Repeat;
    } else if (index > 0 && index < barCount && prev && next
               && (prev->hasDoubleBar || next->hasMarker || prev->key != next->key || prev->minor != next->minor)) {
        form = LineForm::Double;
    } else if (index == barCount) {
        form = LineForm::Final;
    }
    (void)score;
    if (form == LineForm::Plain) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(linePen(plain, 1.5));
        painter.drawLine(QPointF(x, 0), QPointF(x, height));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double top = 3;
    const double bottom = height - 3;
    auto line = [&](double lx, double width) {
        QPen pen(strong, width, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(lx, top), QPointF(lx, bottom));
    };
    auto dots = [&](double cx) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(strong);
        const double middle = (top + bottom) / 2;
        painter.drawEllipse(QPointF(cx, middle - 3.7), 1.35, 1.35);
        painter.drawEllipse(QPointF(cx, middle + 3.7), 1.35, 1.35);
    };
    if (form == LineForm::Double) {
        line(x - 3, 1.15);
        line(x + 1.5, 1.15);
    } else if (form == LineForm::Final) {
        line(x - 3.5, 1);
        line(x, 2.8);
    } else {
        // A line that closes one repeat and opens another shares the heavy stroke. At x 100 the
        // dots sit at 92.5 and 107.5, the thin lines at 96.5 and 103.5.
        if (closes) {
            line(x - 3.5, 1);
            dots(x - 7.5);
        }
        line(x, 2.8);
        if (opens) {
            line(x + 3.5, 1);
            dots(x + 7.5);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

void PianoRollRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = darkPalette(*this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), pick(dark, QColor(48, 53, 63), QColor(232, 236, 242)));
    painter.setPen(QPen(pick(dark, QColor(76, 83, 94), QColor(186, 194, 205)), 1));
    painter.drawLine(QPointF(0, h - 1), QPointF(w, h - 1));
    if (!canvas || canvas->barX.isEmpty())
        return;
    const int s = scroll ? scroll->horizontalScrollBar()->value() : 0;
    const QColor plain = pick(dark, QColor(126, 136, 151), QColor(147, 159, 173));
    const QColor strong = pick(dark, QColor(225, 231, 241), QColor(54, 65, 81));
    const QColor text = pick(dark, QColor(218, 222, 230), QColor(35, 42, 52));
    // Bar attributes such as repeats and directions are read from the first track, whichever track
    // is being edited. Marker titles come from the document's measureHeaders instead.
    const std::vector<tavlo::Bar>* firstBars = score && !score->tracks.empty() ? &score->tracks.front().bars : nullptr;
    const QList<double>& barX = canvas->barX;
    const int barCount = int(barX.size());
    const double endX = canvas->endX();
    // Bars holding a selected note.
    std::set<int> selectedBars;
    // The upper 32 bits of a selection key hold the bar index, so the shift recovers it and the
    // set removes duplicates from notes in the same bar.
    for (quint64 key : canvas->selection)
        selectedBars.insert(int(key >> 32));
    // Stays null when any level of the document is missing or of another type, and the ruler is
    // then drawn without markers.
    const Json* headers = nullptr;
    if (score && score->document.is_object()) {
        const auto song = score->document.find("song");
        if (song != score->document.end() && song->is_object()) {
            const auto found = song->find("measureHeaders");
            if (found != song->end() && found->is_array())
                headers = &*found;
        }
    }
    // Starts 10 pixels early because repeat dots reach almost 9 pixels to the side of their bar
    // line.
    auto it = std::upper_bound(barX.begin(), barX.end(), double(s) - 10.0);
    const QFontMetricsF metrics(painter.font());
    for (int i = std::max(0, int(it - barX.begin()) - 1); i < barCount; ++i) {
        const double x0 = barX[i] - s;
        const double x1 = (i + 1 < barCount ? barX[i + 1] : endX) - s;
        if (x0 > w)
            break;
        if (x1 < 0)
            continue;
        if (i == canvas->cursorBar || selectedBars.count(i))
            painter.fillRect(QRectF(x0, 0, x1 - x0, h - 1), QColor(52, 119, 234, dark ? 95 : 85));
        drawBarLine(painter, x0, i, barCount, firstBars, score, h, plain, strong);
        const tavlo::Bar* bar = firstBars && size_t(i) < firstBars->size() ? &(*firstBars)[size_t(i)] : nullptr;
        // An opening repeat's dots extend almost 9 pixels into the bar, so the number moves
        // further right to clear them.
        const double o = bar && bar->isRepeatOpen ? 17 : 6;
        const QString number = QString::number(i + 1);
        painter.setPen(text);
        painter.drawText(QRectF(x0 + o, 0, std::max(0.0, x1 - x0 - o - 2), h), Qt::AlignLeft | Qt::AlignVCenter, number);

        // Title and icons are clipped to their own bar. The restore at the end also drops the bold
        // font set for the title; without it the next bar numbers would be bold, while metrics
        // measures the regular font.
        painter.save();
        painter.setClipRect(QRectF(x0 + 1, 0, std::max(0.0, x1 - x0 - 2), h - 1));
        double left = x0 + o + metrics.horizontalAdvance(number) + 9;
        const double right = x1 - 5;
        std::vector<int> icons;
        if (bar && (!bar->direction.empty() || !bar->fromDirection.empty()))
            icons.push_back(0);
        if (bar && bar->repeatAlternative != 0)
            icons.push_back(1);
        const Json* marker = nullptr;
        if (headers && size_t(i) < headers->size()) {
            const Json& header = (*headers)[size_t(i)];
            if (header.is_object()) {
                const auto found = header.find("marker");
                if (found != header.end() && found->is_object())
                    marker = &*found;
            }
        }
        if (marker) {
            const auto title = marker->find("title");
            const QString name = title != marker->end() && title->is_string()
                                     ? QString::fromStdString(title->get<std::string>())
                                     : QString();
            if (!name.isEmpty() && left < right) {
                // Space for the icons is set aside first, 19 pixels each for a 15 pixel image and
                // a gap of 4. With left at 122, right at 295 and two icons, 135 pixels remain for
                // the title. Below 9 pixels the title is dropped.
                const double avail = std::max(0.0, right - left - 19.0 * double(icons.size()));
                if (avail >= 9) {
                    int r = 255, g = 0, b = 0;
                    if (marker->contains("color") && (*marker)["color"].is_object()) {
                        const Json& c = (*marker)["color"];
                        // Each channel falls back on its own when missing or not a number, so a
                        // partial colour is completed from red. Numbers out of range are clamped:
                        // 300 becomes 255.
                        auto channel = [&](const char* key, int otherwise) {
                            return c.contains(key) && c[key].is_number() ? std::clamp(c[key].get<int>(), 0, 255)
                                                                         : otherwise;
                        };
                        r = channel("r", 255);
                        g = channel("g", 0);
                        b = channel("b", 0);
                    }
                    QFont bold = painter.font();
                    bold.setWeight(QFont::Bold);
                    painter.setFont(bold);
                    const QFontMetricsF boldMetrics(bold);
                    const QString shown = boldMetrics.elidedText(name, Qt::ElideRight, avail);
                    painter.setPen(QColor(r, g, b));
                    painter.drawText(QRectF(left, 0, avail, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
                    // Advances by the width actually used, which is the full title or, when it was
                    // elided, the space available.
                    left += std::min(boldMetrics.horizontalAdvance(name), avail) + 4;
                }
            }
        }
        for (int icon : icons) {
            // left does not move here, so once one icon fails to fit, the remaining ones fail too.
            if (left + 15 > right)
                continue;
            const QImage& image = rulerIcon(icon);
            if (!image.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                // The icons are tinted with the ruler's text colour, so they stay readable on both
                // the dark and the light background.
                painter.drawImage(QRectF(left, (h - 15) / 2.0, 15, 15), recoloured(image, text));
            }
            left += 19;
        }
        painter.restore();
    }
    // The loop draws only the line at the start of each bar. The line after the last bar is added
    // here with index barCount, which makes it a final line or a closing repeat.
    if (endX - s >= -10 && endX - s <= w + 10)
        drawBarLine(painter, endX - s, barCount, barCount, firstBars, score, h, plain, strong);
}

// A left click clears the selection and puts the cursor at the start of the bar; a right click
// selects the bar, with Shift passed along. A click past the last bar changes nothing but is still
// accepted.
void PianoRollRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Adding the scroll value turns the widget position into the canvas coordinate that barX and
    // endX use.
    const double x = event->position().x() + (scroll ? scroll->horizontalScrollBar()->value() : 0);
    if (canvas && x >= 0 && canvas->score && !canvas->barX.isEmpty() && x < canvas->endX()) {
        auto it = std::upper_bound(canvas->barX.begin(), canvas->barX.end(), x);
        const int bar = std::max(0, int(it - canvas->barX.begin()) - 1);
        if (event->button() == Qt::RightButton) {
            canvas->setFocus(Qt::MouseFocusReason);
            canvas->selectBar(bar, event->modifiers().testFlag(Qt::ShiftModifier));
        } else if (const tavlo::Track* t = canvas->editedTrack(); t && size_t(bar) < t->bars.size()) {
            canvas->selection.clear();
            // Passing the current cursorPitch keeps the cursor on its row while the time changes.
            // The flag below is cleared after this call, so its value holds whatever moveCursor
            // does with it.
            canvas->moveCursor(t->bars[size_t(bar)].start, canvas->cursorPitch);
            canvas->cursorPitchSet = false;
        }
        canvas->setFocus(Qt::MouseFocusReason);
        update();
    }
    event->accept();
}
