/*
 * Supplies the parts of a tuning row: a spin box that reads note names, a painted string, a capo
 * bar and a chevron button. Validating, fixing up and reading typed text all go through
 * pitchOfName, so they agree on what a name is. The painted widgets keep a little state, ask for a
 * repaint when a setter really changes it, and draw from it in paintEvent.
 */
#include "dialogs/tuningwidgets.h"

#include "theory/notes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

// The pitch 0..127 whose name equals the text (case ignored), or -1.
int pitchOfName(const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int p = 0; p <= 127; ++p)
        if (notes::pitchName(p).compare(wanted, Qt::CaseInsensitive) == 0)
            return p;
    return -1;
}

}  // namespace

double stringThickness(int pitch)
{
    // Every 18 semitones down doubles the thickness: pitch 64 gives 1, 46 gives 2 and 40 about
    // 2.52. The limits take hold from pitch 76 up and from 17 down.
    return std::clamp(std::pow(2.0, (64 - pitch) / 18.0), 0.65, 6.0);
}

QValidator::State TuningPitchEdit::validate(QString& text, int&) const
{
    if (pitchOfName(text) >= 0)
        return QValidator::Acceptable;
    // Up to four characters may still grow into a name or be a plain number, so typing goes on;
    // longer text that is no name is refused.
    return text.size() < 5 ? QValidator::Intermediate : QValidator::Invalid;
}

void TuningPitchEdit::fixup(QString& text) const
{
    if (pitchOfName(text) >= 0)
        return;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);  // false on overflow
    // Out-of-range numbers are pulled in before naming, so 200 becomes the name of pitch 127.
    if (ok)
        text = notes::pitchName(std::clamp(number, 0, 127));
}

int TuningPitchEdit::valueFromText(const QString& text) const
{
    const int named = pitchOfName(text);
    if (named >= 0)
        return named;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);  // false on overflow
    if (ok)
        return std::clamp(number, 0, 127);
    // Text that is neither a name nor a number leaves the current pitch as it was.
    return value();
}

QString TuningPitchEdit::textFromValue(int value) const
{
    return notes::pitchName(value);
}

TuningStringLine::TuningStringLine(QWidget* parent)
    : QWidget(parent)
{
    // The picture takes no clicks; they go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TuningStringLine::setPitch(int pitch)
{
    if (pitch == pitchValue)
        return;
    pitchValue = pitch;
    update();
}

void TuningStringLine::setTwelveString(bool on)
{
    if (on == twelve)
        return;
    twelve = on;
    update();
}

void TuningStringLine::setBanjo(bool on)
{
    if (on == banjoString)
        return;
    banjoString = on;
    update();
}

void TuningStringLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A banjo string starts at mid-width instead of the left edge.
    const double left = banjoString ? width() / 2.0 : 0.5;
    const double right = width() - 0.5;
    if (!twelve) {
        paintString(painter, pitchValue, height() / 2.0, left, right);
        return;
    }
    // The pair is centred as one block with a 2 pixel gap. For pitch 40 in a height of 20 the
    // strings are about 2.52 and 1.59 thick, top is about 6.95, and the centres fall near 8.2 and
    // 12.3.
    const int octave = std::min(pitchValue + 12, 127);
    const double a = stringThickness(pitchValue);
    const double b = stringThickness(octave);
    const double top = (height() - (a + b + 2)) / 2;
    paintString(painter, pitchValue, top + a / 2, left, right);
    paintString(painter, octave, top + a + 2 + b / 2, left, right);
}

void TuningStringLine::paintString(QPainter& painter, int pitch, double centreY, double left, double right) const
{
    const double c = stringThickness(pitch);
    const QRectF bar(QPointF(left, centreY - c / 2), QPointF(right, centreY + c / 2));
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor base = palette().color(group, QPalette::Mid);
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, base.lighter(185));
    gradient.setColorAt(0.35, base.lighter(145));
    gradient.setColorAt(1, base.darker(155));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bar, c / 2, c / 2);
    // Tested per drawn string, so in a twelve-string pair the octave is hatched only when the main
    // pitch is 38 or lower.
    if (pitch > 50)
        return;
    QColor shadow = palette().color(group, QPalette::Shadow);
    shadow.setAlpha(100);
    painter.setPen(QPen(shadow, 0.6));
    // Each stroke leans one pixel back to the left, so starting 2 pixels in keeps the first one
    // inside the bar.
    for (double x = left + 2; x < right - 1; x += 2.8)
        painter.drawLine(QPointF(x, bar.top() + 0.2), QPointF(x - 1, bar.bottom() - 0.2));
}

TuningCapoOverlay::TuningCapoOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TuningCapoOverlay::setCapo(int capo)
{
    if (capo == capoValue)
        return;
    capoValue = capo;
    update();
}

void TuningCapoOverlay::paintEvent(QPaintEvent*)
{
    if (capoValue <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(57, 60, 64), 1));
    painter.setBrush(QColor(127, 133, 140));
    painter.drawRoundedRect(QRectF(0, 4, width() - 1, height() - 8), 3, 3);
    painter.setPen(QPen(QColor(217, 219, 221, 110), 1));
    painter.drawLine(QPointF(3, 7), QPointF(3, height() - 7));
}

TuningStepButton::TuningStepButton(int step, QWidget* parent)
    : QToolButton(parent)
    , direction(step)
{
    // Without a focus policy of its own, a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void TuningStepButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(QPen(palette().color(group, QPalette::ButtonText), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double w = width();
    const double h = height();
    // Widget y grows downwards, so a positive e puts the outer points below the middle one and the
    // chevron points up; a negative e turns it over.
    const double e = direction >= 1 ? 1.5 : -1.5;
    const QPointF points[] = {{w / 2 - 3, h / 2 + e}, {w / 2, h / 2 - e}, {w / 2 + 3, h / 2 + e}};
    painter.drawPolyline(points, 3);
}

}  // namespace tavlo
