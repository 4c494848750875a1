/*
 * Lays out, hit-tests and paints a fixed-size piano keyboard. keyRect is the one source of key
 * geometry: keyAt searches its rectangles to turn a mouse position into a note, and paintEvent
 * places the keys and the red marks with them. Painting goes white keys first and black keys
 * second, while hit-testing goes the other way round, so the key seen on top is the key that is
 * hit. The note sets are only read here, and changing them does not trigger a repaint.
 */
#include "panes/pianokeyboard.h"

#include "theory/notes.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr double whiteKeyWidth = 85.0 / 7.0;  // 56 white keys fill 680 px
constexpr double whiteKeyHeight = 63.0;
constexpr double blackKeyWidth = 0.64 * whiteKeyWidth;
constexpr double blackKeyHeight = 40.0;
constexpr double markDiameter = 6.4;

}  // namespace

PianoKeyboard::PianoKeyboard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PianoKeyboard"));
    setFixedSize(680, 64);
    // Without tracking, move events arrive only while a button is held, and the hover tooltip
    // would not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

QSize PianoKeyboard::sizeHint() const
{
    return {680, 64};
}

bool PianoKeyboard::isBlack(int note)
{
    return tavlo::notes::isBlackKey(note);
}

int PianoKeyboard::lastNote() const
{
    // With firstNote 12 this is min(108, 128) - 1 = 107; with firstNote 40 the limit gives 127.
    return std::min(firstNote + 96, 128) - 1;
}

QRectF PianoKeyboard::keyRect(int note) const
{
    if (note < firstNote || note > lastNote())
        return {};
    int whites = 0;
    for (int n = firstNote; n < note; ++n)
        if (!isBlack(n))
            ++whites;
    // 0.32 is half of the 0.64 width factor, so a black key is centred on the edge between two
    // white keys. With firstNote 12, note 13 has one white key before it: x = 12.14 - 3.89 = 8.26.
    if (isBlack(note))
        return {whites * whiteKeyWidth - 0.32 * whiteKeyWidth, 0, blackKeyWidth, blackKeyHeight};
    return {whites * whiteKeyWidth, 0, whiteKeyWidth, whiteKeyHeight};
}

int PianoKeyboard::keyAt(double x, double y) const
{
    // Both edges count as inside. A point exactly on the edge between two white keys goes to the
    // lower note, because the search runs upwards.
    auto contains = [x, y](const QRectF& r) {
        return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
    };
    for (int pass = 0; pass < 2; ++pass)
        for (int n = firstNote; n <= lastNote(); ++n)
            if (isBlack(n) == (pass == 0) && contains(keyRect(n)))
                return n;
    return -1;
}

void PianoKeyboard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored press travels on to the parent widget; a left press is consumed even when it
        // hits no key.
        event->ignore();
        return;
    }
    const int note = keyAt(event->position().x(), event->position().y());
    if (note >= 0 && onNoteClicked)
        onNoteClicked(note);
    event->accept();
}

void PianoKeyboard::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void PianoKeyboard::mouseMoveEvent(QMouseEvent* event)
{
    const int note = keyAt(event->position().x(), event->position().y());
    // Off the keys the tooltip keeps the text of the last key.
    if (note >= 0)
        setToolTip(QStringLiteral("%1 (MIDI %2)").arg(tavlo::notes::pitchName(note)).arg(note));
}

void PianoKeyboard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // Set after the background fill, so a disabled keyboard fades its keys and marks but not the
    // background.
    if (!isEnabled())
        p.setOpacity(0.55);
    QFont labelFont = font();
    labelFont.setPixelSize(8);
    p.setFont(labelFont);
    for (int pass = 0; pass < 2; ++pass) {
        const bool black = pass == 1;
        for (int n = firstNote; n <= lastNote(); ++n) {
            if (isBlack(n) != black)
                continue;
            const QRectF r = keyRect(n);
            const double x = r.x();
            const double kw = r.width();
            const double kh = r.height();
            QLinearGradient g(x, 0, x, kh);
            if (black) {
                g.setColorAt(0, QColor(42, 42, 42));
                g.setColorAt(0.65, QColor(12, 12, 12));
                g.setColorAt(1, QColor(58, 58, 58));
            } else {
                g.setColorAt(0, QColor(231, 231, 229));
                g.setColorAt(0.12, QColor(252, 252, 250));
                g.setColorAt(0.85, QColor(255, 255, 253));
                g.setColorAt(1, QColor(224, 224, 222));
            }
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(g);
            p.drawRect(QRectF(x + 0.5, 0.5, kw - 1, kh - 1));
            if (black) {
                p.setPen(QColor(110, 110, 110));
                p.drawLine(QPointF(x + 1.5, 2), QPointF(x + 1.5, kh - 4));
                p.drawLine(QPointF(x + 1.5, kh - 3), QPointF(x + kw - 1.5, kh - 3));
                p.setPen(QColor(5, 5, 5));
                p.drawLine(QPointF(x + kw - 1.5, 2), QPointF(x + kw - 1.5, kh - 2));
            } else {
                p.setPen(Qt::white);
                p.drawLine(QPointF(x + 1.5, 2), QPointF(x + 1.5, kh - 2));
                p.setPen(QColor(176, 176, 174));
                p.drawLine(QPointF(x + 1, kh - 1.5), QPointF(x + kw - 1, kh - 1.5));
            }
            // Drawn before the label, so the C names stay readable on greyed keys; the one-pixel
            // inset leaves the outline visible.
            if (playableValid && !playableNotes.count(n))
                p.fillRect(QRectF(x + 1, 1, kw - 2, kh - 2), black ? QColor(95, 95, 95, 90) : QColor(95, 95, 95, 100));
            if (!black && n % 12 == 0) {
                p.setPen(QColor(120, 120, 120));
                p.drawText(QRectF(x, 0, kw, kh - 2), Qt::AlignHCenter | Qt::AlignBottom,
                           QStringLiteral("C%1").arg(n / 12 - 1));
            }
        }
    }
    // Switched on only now: the straight key edges are drawn without smoothing, the round marks
    // with it.
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(255, 0, 0);
    for (int n = 0; n < 128; ++n) {
        const bool beat = beatNotes.count(n) > 0;
        if (!beat && !contextNotes.count(n))
            continue;
        const QRectF r = keyRect(n);
        // The sets may hold notes outside the shown range; keyRect returns an empty rectangle for
        // those and they get no mark.
        if (r.isEmpty())
            continue;
        p.setPen(QPen(red, 1.25));
        p.setBrush(beat ? QBrush(red) : QBrush(Qt::NoBrush));
        p.drawEllipse(QPointF(r.x() + r.width() / 2, r.height() - 13), markDiameter / 2, markDiameter / 2);
    }
}
