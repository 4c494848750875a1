/*
 * Turns pointer positions into slider values and paints the slider and the toggle by hand, with
 * fills and borders laid out in device pixels so that a border stays one physical pixel wide at
 * fractional ratios. The pointer handlers and the slider's painting share handleWidth():
 * valueAtPosition() is the inverse of the handle placement in paintEvent(), so the two must change
 * together. A left-button drag runs from setSliderDown(true) to setSliderDown(false), with the
 * value taken from the pointer at each step. Both paint methods undo the painter's scale for the
 * rectangles and restore it before drawing text.
 */
#include "panes/mixerwidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace tavlo::mixer {

namespace {

int roundAway(double v)
{
    return int(std::lround(v));  // halves away from zero
}

}  // namespace

// Rounds the two edges and subtracts, instead of rounding the size, so that neighbouring
// rectangles meet exactly. At ratio 1.5, x = 1 and w = 1 give edges 2 and 3, hence width 1, and
// the neighbour at x = 2 starts at 3; a width rounded by itself would be 2 and overlap it.
QRect deviceRect(double x, double y, double w, double h, double dpr)
{
    const int left = roundAway(x * dpr);
    const int top = roundAway(y * dpr);
    const int width = std::max(roundAway((x + w) * dpr) - left, 1);
    const int height = std::max(roundAway((y + h) * dpr) - top, 1);
    return QRect(left, top, width, height);
}

}  // namespace tavlo::mixer

using tavlo::mixer::deviceRect;

namespace {

int roundAway(double v)
{
    return int(std::lround(v));
}

// Device pixels per logical pixel of this paint: the window's ratio, or the
// image's when the widget is rendered into one.
double paintRatio(const QPainter& painter)
{
    // The fallback to 1 matters because the paint methods divide by this ratio.
    const double ratio = painter.deviceTransform().m11();
    return ratio > 0 ? ratio : 1.0;
}

// Draws the frame as four one-pixel fills inside r. QRect's right() and bottom() are the last
// pixels within the rectangle, so nothing is painted outside it.
void outlineRect(QPainter& painter, const QRect& r, const QColor& colour)
{
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

}  // namespace

MixerSlider::MixerSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
}

int MixerSlider::handleWidth() const
{
    const QVariant property = this->property("HandleWidth");
    const int wanted = property.isValid() ? property.toInt() : 24;
    // The inner max keeps the upper bound at 1 or more: std::clamp is undefined when its bounds
    // cross, as they would for a width below 3. With the default 24, a slider 20 wide gets a
    // handle of 18.
    return std::clamp(wanted, 1, std::max(width() - 2, 1));
}

int MixerSlider::valueAtPosition(double x) const
{
    const int handle = handleWidth();
    // Removes the one-pixel margin and half the handle, then divides by the handle's travel. With
    // width 126 and handle 24 the travel is 100, so x = 63 gives (63 - 1 - 12) / 100 = 0.5, and a
    // range of 0 to 127 yields 63.5, rounded to 64. The max avoids a division by zero when the
    // handle fills the groove.
    double p = (x - 1 - handle / 2) / double(std::max(width() - 2 - handle, 1));
    p = std::clamp(p, 0.0, 1.0);
    if (invertedAppearance())
        p = 1 - p;
    return minimum() + roundAway(double(maximum() - minimum()) * p);
}

void MixerSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    setFocus(Qt::OtherFocusReason);
    // Marks the drag as begun before the value changes, so that slots of valueChanged already see
    // isSliderDown() as true. mouseMoveEvent() and mouseReleaseEvent() also depend on this flag.
    setSliderDown(true);
    event->accept();
    setValue(valueAtPosition(event->position().x()));
}

void MixerSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown() || !(event->buttons() & Qt::LeftButton)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    setValue(valueAtPosition(event->position().x()));
}

void MixerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    // The last value is set before the slider is let go, so sliderReleased is emitted with the
    // final value in place.
    setValue(valueAtPosition(event->position().x()));
    event->accept();
    setSliderDown(false);
}

void MixerSlider::paintEvent(QPaintEvent*)
{
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& pal = palette();
    const QColor border = pal.color(group, QPalette::Mid);
    const QColor groove = pal.color(group, QPalette::Base);
    const QColor handleColour = pal.color(group, QPalette::Button);
    const QColor text = pal.color(group, QPalette::ButtonText);

    // An empty range counts as a span of 1, which avoids dividing by zero and leaves f at 0.
    const int span = std::max(maximum() - minimum(), 1);
    const double f = double(value() - minimum()) / span;
    // The hue runs from 120 (green) at f = 0 through 60 (yellow) at one half to 0 (red) at f = 1.
    const QColor level = isEnabled() ? QColor::fromHsv(roundAway((1 - f) * 120), 190, 220, 255)
                                     : pal.color(QPalette::Disabled, QPalette::Mid);

    const int W = width();
    const int H = height();
    // The groove takes about 60 percent of the height less 7, but at least 5 pixels, and is
    // centred. For H = 22 that is gh = 9 and gy = 6.
    const int gh = std::max(roundAway((H - 7) * 0.6), 5);
    const int gy = H - gh > 3 ? (H - gh) / 2 : 1;
    const int gw = std::max(W - 2, 1);

    const int handle = handleWidth();
    const double hf = invertedAppearance() ? 1 - f : f;
    const int travel = std::max(W - 2 - handle, 0);
    const int pos = roundAway(travel * hf);
    // Built from two inclusive corners, so its width is exactly the handle's: from pos + 1 to pos
    // + handle.
    const QRect handleRect(QPoint(pos + 1, 2), QPoint(pos + handle, std::max(H - 4, 1) + 1));

    QPainter painter(this);
    const double dpr = paintRatio(painter);
    painter.save();
    // Cancels the device ratio, so one painter unit is one device pixel until restore().
    painter.scale(1 / dpr, 1 / dpr);
    const QRect g = deviceRect(1, gy, gw, gh, dpr);
    painter.fillRect(g, groove);
    // The level needs room inside the border, so a groove less than 3 device pixels wide or high
    // gets none.
    if (g.left() + 1 <= g.right() - 1 && g.top() + 1 <= g.bottom() - 1) {
        const QRect interior = g.adjusted(1, 1, -1, -1);
        if (property("FillBothSides").toBool()) {
            painter.fillRect(interior, level);
        } else {
            // The level ends under the middle of the handle, which is painted later and covers
            // that end.
            const int cx = roundAway(((handleRect.left() + handleRect.right()) / 2) * dpr);
            if (g.left() + 1 <= cx)
                painter.fillRect(QRect(QPoint(g.left() + 1, interior.top()),
                                       QPoint(std::min(g.right() - 1, cx), interior.bottom())),
                                 level);
        }
    }
    if (g.isValid())
        outlineRect(painter, g, border);
    const QRect h = deviceRect(handleRect.x(), handleRect.y(), handleRect.width(), handleRect.height(), dpr);
    painter.fillRect(h, handleColour);
    if (h.isValid())
        outlineRect(painter, h, border);
    // Text and focus frame use logical coordinates again, which is why they take handleRect and
    // not h.
    painter.restore();

    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(handleRect, Qt::AlignCenter, QString::number(value()));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = handleRect.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

MixerToggle::MixerToggle(bool isSolo, QWidget* parent)
    : QToolButton(parent)
    , solo(isSolo)
{
}

void MixerToggle::paintEvent(QPaintEvent*)
{
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& pal = palette();
    const bool hovered = underMouse();
    QColor fill = isChecked() ? (solo ? QColor(55, 120, 225) : QColor(220, 65, 65)) : pal.color(group, QPalette::Button);
    // Pressed wins over hovered: a button held down is darkened even with the pointer on it.
    if (isDown())
        fill = fill.darker(110);
    else if (hovered)
        fill = fill.lighter(108);
    const QColor border = pal.color(group, hovered ? QPalette::Highlight : QPalette::Mid);

    QPainter painter(this);
    const double dpr = paintRatio(painter);
    painter.save();
    painter.scale(1 / dpr, 1 / dpr);
    // Covers the whole widget in device pixels; the corners are inclusive, hence the -1.
    const QRect r(QPoint(0, 0), QPoint(roundAway(width() * dpr) - 1, roundAway(height() * dpr) - 1));
    painter.fillRect(r, fill);
    outlineRect(painter, r, border);
    painter.restore();
    painter.setPen(isChecked() ? QColor(Qt::white) : pal.color(group, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, text());
}
