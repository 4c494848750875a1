/*
 * Paints the bend curve, turns clicks on it into snapped points, and draws the preset buttons with
 * a small curve beside their text. The curve widget does not edit its own points: mousePressEvent
 * converts the pixel to a position and a quarter-tone value and hands both to onPointClick, and
 * the listener has to update curvePoints and ask for a repaint. Clicking and painting both take
 * their geometry from plotArea(), lowest() and highest(), so a click maps back to the point drawn
 * there. The buttons map unit coordinates to pixels and leave the final stroke to the shared bend
 * drawing helpers.
 */
#include "dialogs/bendpreview.h"

#include "score/bendamount.h"
#include "model/access.h"
#include "shell/musicfont.h"
#include "view/painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double leftMargin = 42;
constexpr double topMargin = 12;
constexpr double horizontalMargins = 58;  // 42 left + 16 right
constexpr double verticalMargins = 58;    // 12 top + 46 bottom
constexpr int lastPosition = 12;

// Rounds halves away from zero.
int roundAway(double value)
{
    return int(std::lround(value));
}

}  // namespace

BendCurvePreview::BendCurvePreview()
{
    setObjectName(QStringLiteral("BendPreview"));
    setMinimumSize(380, 150);
}

QRectF BendCurvePreview::plotArea() const
{
    // At the minimum size of 380 by 150 the plot measures 322 by 92. A widget smaller than the
    // margins would give a negative size, which mousePressEvent tests for before it divides.
    return QRectF(leftMargin, topMargin, width() - horizontalMargins, height() - verticalMargins);
}

void BendCurvePreview::mousePressEvent(QMouseEvent* event)
{
    const QRectF p = plotArea();
    const QPointF at = event->position();
    // Edges belong to the plotting area.
    if (at.x() < p.left() || at.x() > p.right() || at.y() < p.top() || at.y() > p.bottom() || !onPointClick
        || p.width() <= 0 || p.height() <= 0)
        return;
    const int lo = lowest();
    const int hi = highest();
    // With a widget 418 wide the plot is 360 wide, 30 pixels per position: a click at x 142 gives
    // 100 * 12 / 360 = 3.33, so position 3.
    const int position = std::clamp(roundAway((at.x() - leftMargin) * lastPosition / p.width()), 0, lastPosition);
    // Pixels grow downwards, so the value is measured up from the bottom edge. In a bend plot 96
    // high, 20 pixels above the bottom give 20 * 12 / 96 = 2.5, rounded to 3.
    int value = std::clamp(roundAway((p.bottom() - at.y()) * (hi - lo) / p.height() + lo), lo, hi);
    // A tremolo bar takes even quarter tones only. Halves round away from zero, so 3 becomes 4 and
    // -3 becomes -4, the same in both directions.
    if (isTremoloBar)
        value = std::clamp(2 * roundAway(value / 2.0), -24, 24);
    onPointClick(position, value, event->button() == Qt::RightButton);
}

void BendCurvePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.brush(QPalette::Base));
    const QRectF p = plotArea();
    const int lo = lowest();
    const int hi = highest();
    const double span = hi - lo;
    const auto x = [&](double position) { return leftMargin + position * p.width() / lastPosition; };
    const auto y = [&](double value) { return p.bottom() - (value - lo) * p.height() / span; };

    painter.setPen(colours.color(QPalette::Mid));
    for (int position = 0; position <= lastPosition; position += 3)
        painter.drawLine(QPointF(x(position), p.bottom()), QPointF(x(position), p.top()));
    // Both steps divide their range evenly, so lines fall on zero and on both ends: 7 lines for
    // 0..12, 13 for -24..24.
    const int step = isTremoloBar ? 4 : 2;
    for (int q = lo; q <= hi; q += step) {
        painter.drawLine(QPointF(leftMargin, y(q)), QPointF(leftMargin + p.width(), y(q)));
        painter.drawText(QRectF(0, y(q) - 9, 36, 18), Qt::AlignRight | Qt::AlignVCenter,
                         tavlo::bendAmountText(q, !isTremoloBar));
    }

    painter.setPen(colours.color(QPalette::Text));
    for (int position = 0; position <= lastPosition; position += 3) {
        const QString label = position == 0              ? QStringLiteral("Start")
                              : position == lastPosition ? QStringLiteral("End")
                                                         : QString::number(position * 100 / lastPosition) + '%';
        painter.drawText(QRectF(x(position) - 20, p.bottom() + 3, 40, 16), Qt::AlignCenter, label);
    }
    painter.drawText(QRectF(leftMargin, p.bottom() + 21, p.width(), 18), Qt::AlignCenter,
                     QStringLiteral("Note duration"));

    // Without points the grid and its labels still stand. The return is also needed because
    // points.front() below requires at least one point.
    if (!curvePoints.is_array() || curvePoints.empty())
        return;
    std::vector<QPointF> points;
    std::vector<bool> vibrato;
    for (const tavlo::Json& point : curvePoints) {
        points.emplace_back(x(tavlo::intField(point, "position", 0)), y(tavlo::intField(point, "value", 0)));
        // A missing or non-boolean flag counts as no vibrato; get<bool>() on another type would
        // throw.
        const tavlo::Json* flag = point.is_object() && point.contains("vibrato") ? &point["vibrato"] : nullptr;
        vibrato.push_back(flag && flag->is_boolean() && flag->get<bool>());
    }
    QPainterPath path(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    const QPen pen(colours.brush(QPalette::Highlight), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // The markers come after the path so that their fill covers the line. A filled marker in the
    // highlight colour shows vibrato; a lone point is visible through its marker alone.
    for (size_t i = 0; i < points.size(); ++i) {
        painter.setBrush(colours.brush(vibrato[i] ? QPalette::Highlight : QPalette::Base));
        painter.drawEllipse(QRectF(points[i].x() - 4, points[i].y() - 4, 8, 8));
    }
}

BendPresetButton::BendPresetButton(int type, QWidget* parent) : QToolButton(parent), preset(type) {}

QSize BendPresetButton::sizeHint() const
{
    // The text stands at x 44 and ends 6 pixels before the right edge.
    const QSize hint = QToolButton::sizeHint();
    // The 44 and 6 must match the text rectangle in paintEvent, or the text would be cut.
    return QSize(std::max(hint.width(), 44 + fontMetrics().horizontalAdvance(text()) + 6), hint.height());
}

namespace {

// The picture of a preset in unit coordinates (u right, w up).
QPolygonF presetPicture(int preset)
{
    // An unlisted type gets the plain rising line, so there are at least two points to draw.
    switch (preset) {
    case 1:
        return {{0, 0}, {0.5, 1}, {1, 1}};
    case 2:
    case 9:
        return {{0, 0}, {0.5, 1}, {1, 0}};
    case 3:
        return {{0, 0}, {0.33, 1}, {0.66, 0}, {1, 1}};
    case 4:
        return {{0, 1}, {1, 1}};
    case 5:
    case 7:
    case 10:
        return {{0, 1}, {1, 0}};
    case 6:
        return {{0, 1}, {0.5, 0}, {1, 1}};
    case 8:
        return {{0, 0}, {0.25, 0}, {1, 1}};
    case 11:
        return {{0, 1}, {0.25, 1}, {1, 0}};
    default:
        return {{0, 0}, {1, 1}};
    }
}

}  // namespace

void BendPresetButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style draws the frame and state without the text, which is drawn below at its own place;
    // otherwise it would appear twice.
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::Antialiasing);

    const double middle = height() / 2.0;
    // The unit square becomes 27 by 12 pixels, centred vertically: u 0..1 is x 9..36, and w 1 lies
    // 6 pixels above the middle.
    const auto pixel = [&](QPointF unit) { return QPointF(9 + 27 * unit.x(), middle + 6 - 12 * unit.y()); };
    QPolygonF points;
    // These two pictures begin at the top, so an extra point at the bottom left goes first: 4
    // becomes (0,0), (0,1), (1,1).
    if (preset == 4 || preset == 5)
        points << pixel({0, 0});
    for (const QPointF& unit : presetPicture(preset))
        points << pixel(unit);

    const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(QPen(QBrush(colour), 1.3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The type also picks the drawing style: 2 and 9 share one picture, but 2 is drawn as a curve
    // and 9 as a polyline.
    if (preset < 6)
        tavlo::drawBendCurve(painter, points, tavlo::theme::musicFontFamily(), 3.5);
    else
        tavlo::drawBendPolyline(painter, points);
    painter.setPen(colour);
    painter.drawText(QRect(QPoint(44, 0), QPoint(width() - 6, height() - 1)), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}
