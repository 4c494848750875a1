/*
 * Paints the toolbar around a pane and the text buttons on it. Both paint functions let Qt draw
 * its part first and then add their own on top: grip dots, or the label and menu chevron.
 * setControlLabel sets those labels without leaving a keyboard shortcut behind.
 */
#include "panes/instrumenttoolbar.h"

#include <QKeySequence>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

InstrumentToolbar::InstrumentToolbar(const QString& name, const QString& title, QWidget* parent)
    : QToolBar(title, parent)
{
    setObjectName(name);
}

void InstrumentToolbar::paintEvent(QPaintEvent* event)
{
    QToolBar::paintEvent(event);
    if (!isMovable() || orientation() != Qt::Horizontal || height() <= 5)
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // A height of 20 puts dots at 3, 7, 11 and 15.
    for (int y = 3; y < height() - 2; y += 4) {
        p.drawPoint(3, y);
        p.drawPoint(6, y);
    }
}

void KeyboardControlButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text and menu flags are removed so that the style does not draw a second label or its own
    // arrow.
    option.text.clear();
    option.features &= ~QStyleOptionToolButton::HasMenu;
    option.features &= ~QStyleOptionToolButton::MenuButtonPopup;
    p.drawComplexControl(QStyle::CC_ToolButton, option);
    const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    p.setPen(colour);
    p.setFont(font());
    const bool hasMenu = menu() != nullptr;
    // A button 80 wide with a menu has text from 5 to 66 and its chevron from 68 to 74.
    const QRectF area(5, 0, width() - (hasMenu ? 14 : 5) - 5, height());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (!hasMenu)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double cx = width() - 9;
    const double cy = height() / 2.0;
    const QPointF chevron[] = {{cx - 3, cy - 1.5}, {cx, cy + 1.5}, {cx + 3, cy - 1.5}};
    p.drawPolyline(chevron, 3);
}

void setControlLabel(QToolButton* button, const QString& label)
{
    // Must come first, as setText itself derives a shortcut from an ampersand.
    button->setText(label);
    if (!button->shortcut().isEmpty())
        button->setShortcut(QKeySequence());
}
