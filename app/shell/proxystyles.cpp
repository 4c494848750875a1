/*
 * Two proxy styles that repaint chosen parts of Qt widgets and pass the rest to the base style.
 * ScoreScrollStyle recognises its bars by object name, has the base style draw the arrows, then
 * paints groove and thumb itself. For the horizontal timeline bar subControlRect also computes the
 * thumb, and both painting and hit testing ask it, so the thumb on screen is the one the mouse
 * grabs. InstrumentTreeStyle replaces the branch indicator and picks its lines and box from the
 * option's state flags.
 */
#include "shell/proxystyles.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int minimumTimelineThumb = 12;  // pixels

const QStyleOptionSlider* sliderOption(const QStyleOptionComplex* option)
{
    // Type and version must both fit before the static_cast below is valid. A null or foreign
    // option gives nullptr, and the callers then keep to the base style.
    if (!option || option->version < 1 || option->type != QStyleOption::SO_Slider)
        return nullptr;
    return static_cast<const QStyleOptionSlider*>(option);
}

bool isTimeline(QStyle::ComplexControl control, const QWidget* widget)
{
    return control == QStyle::CC_ScrollBar && widget && widget->objectName() == QStringLiteral("TimelineScrollBar");
}

}  // namespace

ScoreScrollStyle::ScoreScrollStyle() = default;
ScoreScrollStyle::~ScoreScrollStyle() = default;

bool ScoreScrollStyle::isScoreScrollBar(QStyle::ComplexControl control, const QWidget* widget)
{
    if (control != QStyle::CC_ScrollBar || !widget)
        return false;
    static const QString names[] = {
        QStringLiteral("ScoreVerticalScrollBar"),     QStringLiteral("ScoreHorizontalScrollBar"),
        QStringLiteral("TimelineScrollBar"),          QStringLiteral("PianoRollVerticalScrollBar"),
        QStringLiteral("PianoRollHorizontalScrollBar"),
    };
    const QString name = widget->objectName();
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

void ScoreScrollStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    const QStyleOptionSlider* slider = sliderOption(option);
    if (!isScoreScrollBar(control, widget) || !slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Only the two arrow buttons are left in the copy's subControls, so the base style is not
    // asked for its own groove and slider.
    QStyleOptionSlider arrows = *slider;
    arrows.subControls = QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;
    QProxyStyle::drawComplexControl(control, &arrows, painter, widget);

    painter->save();
    const QRect groove = QProxyStyle::subControlRect(control, slider, QStyle::SC_ScrollBarGroove, widget);
    painter->fillRect(groove, slider->palette.color(QPalette::Window));
    // With an empty range there is nothing to scroll, and the groove stays without a thumb.
    if (slider->maximum > slider->minimum) {
        // Goes through this class's own override, not QProxyStyle's, so that the timeline gets its
        // special thumb.
        const QRect thumb = subControlRect(control, slider, QStyle::SC_ScrollBarSlider, widget);
        painter->fillRect(thumb, slider->palette.color(QPalette::Button));
        painter->setPen(QPen(slider->palette.color(QPalette::Dark), 1));
        painter->setBrush(Qt::NoBrush);
        // A 1-pixel pen draws the right and bottom edges one pixel beyond the rectangle; the
        // adjustment keeps the outline on the filled area.
        painter->drawRect(thumb.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// Example: a groove starting at 20 and 200 wide, ThumbPixels 50, range 0 to 100 and position 50
// give fraction 0.5 and left 20 + 150 * 0.5 = 95, so the thumb covers 50 pixels from 95. Vertical
// position and height stay those of the base style.
QRect ScoreScrollStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                       const QWidget* widget) const
{
    const QRect base = QProxyStyle::subControlRect(control, option, sc, widget);
    const QStyleOptionSlider* slider = sliderOption(option);
    if (!isTimeline(control, widget) || sc != QStyle::SC_ScrollBarSlider || !slider
        || slider->orientation != Qt::Horizontal)
        return base;
    const QRect groove = QProxyStyle::subControlRect(control, option, QStyle::SC_ScrollBarGroove, widget);
    const int g = groove.width();
    const int wanted = widget->property("ThumbPixels").toInt();  // missing or not a number: 0
    // The groove wins over the minimum: a groove of 8 pixels gives a thumb of 8, not 12, and an
    // empty groove still gives 1.
    const int width = std::min(std::max(g, 1), std::max(wanted, minimumTimelineThumb));
    // The divisor is at least 1, so a bar whose minimum equals its maximum does not divide by
    // zero.
    double fraction = double(slider->sliderPosition - slider->minimum)
                      / double(std::max(slider->maximum - slider->minimum, 1));
    // An upside-down bar has its minimum at the right end, so fraction 0 becomes 1.
    if (slider->upsideDown)
        fraction = 1.0 - fraction;
    const int left = groove.left() + int(std::lround(double(std::max(g - width, 0)) * fraction));
    return QRect(left, base.top(), width, base.height());
}

QStyle::SubControl ScoreScrollStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                           const QPoint& pos, const QWidget* widget) const
{
    const SubControl base = QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    if (!isTimeline(control, widget))
        return base;
    // The thumb lies inside the groove, so it has to be tested first. Points outside both keep the
    // base style's answer.
    const QRect thumb = subControlRect(control, option, QStyle::SC_ScrollBarSlider, widget);
    if (thumb.contains(pos))
        return QStyle::SC_ScrollBarSlider;
    const QRect groove = QProxyStyle::subControlRect(control, option, QStyle::SC_ScrollBarGroove, widget);
    if (groove.contains(pos))
        return pos.x() < thumb.left() ? QStyle::SC_ScrollBarSubPage : QStyle::SC_ScrollBarAddPage;
    return base;
}

namespace tavlo {

// QProxyStyle takes ownership of the style created here.
InstrumentTreeStyle::InstrumentTreeStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

InstrumentTreeStyle::~InstrumentTreeStyle() = default;

void InstrumentTreeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                        const QWidget* widget) const
{
    if (element != QStyle::PE_IndicatorBranch) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    const QRect& r = option->rect;
    const int x = (r.left() + r.right()) / 2;
    const int y = (r.top() + r.bottom()) / 2;
    const QPalette& palette = option->palette;
    painter->setPen(QPen(palette.color(QPalette::Mid), 1, Qt::SolidLine));
    // With a sibling below, the line runs through the full row to meet the next one; the last item
    // of a level stops at the middle, which forms a corner with the horizontal stroke.
    if (option->state & QStyle::State_Sibling)
        painter->drawLine(x, r.top(), x, r.bottom());
    else if (option->state & QStyle::State_Item)
        painter->drawLine(x, r.top(), x, y);
    if (option->state & QStyle::State_Item)
        painter->drawLine(x, y, r.right(), y);
    // Drawn after the lines, so that the box's fill covers their crossing. Both corner points are
    // inclusive: x - 4 to x + 4 makes 9 pixels.
    if (option->state & QStyle::State_Children) {
        const QRect box(QPoint(x - 4, y - 4), QPoint(x + 4, y + 4));
        painter->fillRect(box, palette.color(QPalette::Base));
        painter->setPen(QPen(palette.color(QPalette::Mid), 1, Qt::SolidLine));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::SolidLine));
        painter->drawLine(x - 2, y, x + 2, y);
        // The horizontal stroke alone is the minus of an open branch; a closed one gets this
        // second stroke and becomes a plus.
        if (!(option->state & QStyle::State_Open))
            painter->drawLine(x, y - 2, x, y + 2);
    }
    painter->restore();
}

}  // namespace tavlo
