/*
 * Paints a status bar label itself, with an optional indicator, text shortened to fit and a
 * separator line, and creates the row of such panels. The size hints and the painting share the
 * same margins, so a change to one needs the other changed too. `indicator` and `separator` are
 * plain fields: setting them neither repaints nor lays out again, so whoever changes them must ask
 * for that.
 */
#include "view/infopanel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStatusBar>

#include <algorithm>

InformationPanel::InformationPanel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize InformationPanel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(text());
    // Slanted or wide letters may reach beyond their advance or left of 0, so the larger extent on
    // each side counts.
    const int textWidth =
        std::max(bounds.right() + 1, metrics.horizontalAdvance(text())) - std::min(bounds.left(), 0);
    // paintEvent leaves the text w - 34 pixels with an indicator and w - 16 without. These
    // additions thus give it 2 pixels to spare, and it is not elided at the hinted width.
    const int width = textWidth + (indicator != 0 ? 36 : 18);
    const int height = std::max(std::max(metrics.height(), bounds.height()) + 6, 24);
    return {width, height};
}

QSize InformationPanel::minimumSizeHint() const
{
    QSize hint = sizeHint();
    const QSizePolicy::Policy policy = sizePolicy().horizontalPolicy();
    // A fixed panel never goes below its full hint. Others may shrink to about 12 or 5 characters:
    // at an average width of 6, an expanding panel may go down to 88, or to its hint if that is
    // smaller.
    if (policy != QSizePolicy::Fixed) {
        const int n = policy == QSizePolicy::Expanding ? 12 : 5;
        hint.setWidth(std::min(hint.width(), n * QFontMetrics(font()).averageCharWidth() + 16));
    }
    return hint;
}

void InformationPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Without a callback, or with another button, the event takes QLabel's usual course.
    if (event->button() == Qt::LeftButton && doubleClicked) {
        doubleClicked(event);
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

void InformationPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();

    QRect textRect;
    // setCoords takes inclusive corners, so the text ends 8 pixels before the right edge.
    textRect.setCoords(indicator != 0 ? 26 : 8, 0, w - 9, h - 1);
    if (!textRect.isEmpty()) {
        painter.setPen(pal.color(QPalette::WindowText));
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    if (indicator == 2) {
        painter.setPen(QPen(QColor(30, 120, 45), 1));
        painter.setBrush(QColor(65, 185, 75));
        // h / 2 is an integer division, which keeps the indicator on whole pixels: at height 24
        // the dot spans 6 to 18.
        painter.drawEllipse(QRectF(6, h / 2 - 6, 12, 12));
    } else if (indicator == 1) {
        painter.setPen(QPen(QColor(135, 100, 0), 1));
        painter.setBrush(QColor(255, 215, 45));
        painter.drawPolygon(QPolygonF{QPointF(12, h / 2 - 7), QPointF(4, h / 2 + 6), QPointF(20, h / 2 + 6)});
        QPen mark(Qt::black, 1.5);
        mark.setCapStyle(Qt::RoundCap);
        painter.setPen(mark);
        painter.drawLine(QPointF(12, h / 2 - 3), QPointF(12, h / 2 + 1));
        painter.drawPoint(QPointF(12, h / 2 + 4));
    }
    if (separator) {
        // A faint tint of the text colour, so the line follows the palette.
        QColor line = pal.color(QPalette::WindowText);
        line.setAlpha(40);
        painter.setPen(line);
        painter.drawLine(QPointF(w - 1, 6), QPointF(w - 1, h - 6));
    }
}

namespace tavlo {

QList<InformationPanel*> createStatusPanels(QWidget* parent, QStatusBar* statusBar)
{
    // The order counts: the track and title panels are picked below by index 6 and 7.
    static const char* const names[] = {"StatusPage",  "StatusPosition", "StatusBarValidity", "StatusMeter",
                                        "StatusTime",  "StatusChord",    "StatusTrack",       "StatusTitle"};
    QList<InformationPanel*> panels;
    for (const char* name : names) {
        auto* panel = new InformationPanel(parent);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setTextFormat(Qt::PlainText);
        QFont font(QStringLiteral("Segoe UI"));
        font.setPointSize(9);
        panel->setFont(font);
        panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        panels.append(panel);
    }
    InformationPanel* track = panels[6];
    InformationPanel* title = panels[7];
    track->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title stands last, with no panel after it to be separated from.
    title->separator = false;
    // Only the title gets a stretch factor and takes up the spare width. Without a status bar the
    // panels just remain children of `parent`.
    if (statusBar)
        for (InformationPanel* panel : panels)
            statusBar->addWidget(panel, panel == title ? 1 : 0);
    return panels;
}

}  // namespace tavlo
