/*
 * Paints the header in two bands, marker flags with titles on top and section labels below, and
 * turns a double click in the top band into a call of markerActivated. The base class paints the
 * sections first through paintSection, which leaves the strip rows alone; paintEvent then draws
 * the strip across the whole viewport. markerStripHeight is the boundary shared by the size hint,
 * the hit test and both painters, and 0 removes the strip.
 */
#include "view/markerheader.h"

#include "view/scorepage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace tavlo {

QFont scaledFont(const QFont& font, double factor)
{
    QFont result = font;
    // Qt reports a point size of -1 for a font set in pixels, hence the two branches; 12 px at
    // 0.92 gives 11.04, so 11.
    if (font.pointSizeF() > 0)
        result.setPointSizeF(font.pointSizeF() * factor);
    else
        result.setPixelSize(std::max(roundAway(font.pixelSize() * factor), 1));
    return result;
}

}  // namespace tavlo

MarkerHeader::MarkerHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

QSize MarkerHeader::sizeHint() const
{
    // The sections keep a fixed size, so the hint needs no measuring of their
    // labels (which Qt redoes for two hundred sections after every renumbering).
    return {defaultSectionSize(), barNumberHeight + markerStripHeight};
}

void MarkerHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (pos.y() < markerStripHeight && markerActivated) {
        const int section = logicalIndexAt(pos.x());
        // logicalIndexAt gives -1 beyond the last section; such a click goes to the base class, as
        // do clicks on the bar numbers. A section needs no marker to be reported.
        if (section >= 0) {
            markerActivated(section);
            event->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void MarkerHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const QRect band(rect.x(), markerStripHeight, rect.width(), barNumberHeight);
    painter->save();
    painter->fillRect(band, palette().color(QPalette::Window));
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    painter->setPen(palette().color(QPalette::WindowText));
    painter->setFont(tavlo::scaledFont(font(), 0.9));
    painter->drawText(band, Qt::AlignCenter, text);
    painter->restore();
}

void MarkerHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    if (markerStripHeight == 0)
        return;
    QPainter painter(viewport());
    const int width = viewport()->width();
    const QRect strip(0, 0, width, markerStripHeight);
    painter.setClipRect(strip);
    painter.fillRect(strip, palette().color(QPalette::Window));

    QFont titleFont = tavlo::scaledFont(font(), 0.92);
    titleFont.setWeight(QFont::Bold);
    const QFontMetrics metrics(titleFont);
    // The division is done in integers: a strip of 19 gives 9, and the flag spans y 4.5 to 16.5.
    const double m = markerStripHeight / 2;
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const MarkerFlag& marker = markers[i];
        const int x = sectionViewportPosition(marker.bar);
        // A title may run as far as the next flag, or to the viewport edge for the last one, which
        // is why the markers must be in ascending bar order.
        const int next = i + 1 < markers.size() ? sectionViewportPosition(markers[i + 1].bar) : width;
        if (!(next > 0 && x <= width))
            continue;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(marker.colour);
        const QPolygonF flag{QPointF(x, m - 4.5), QPointF(x + 11, m + 1.5), QPointF(x, m + 7.5)};
        painter.drawPolygon(flag);

        // The 18 is the 15 units before the title plus a gap of 3: flags at 48 and 120 leave 54,
        // from 63 to 117.
        const int titleWidth = std::max(next - x - 18, 0);
        const QRect titleRect(x + 15, 2, titleWidth, markerStripHeight - 2);
        painter.setFont(titleFont);
        painter.setPen(marker.colour);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(marker.title, Qt::ElideRight, titleWidth));
    }
}
