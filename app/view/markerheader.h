#pragma once

// The horizontal header of the track overview: bar numbers, and above them a
// strip of marker flags with their titles.

#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QString>

#include <functional>

struct MarkerFlag {
    int bar = 0;  // section index
    QString title;
    QColor colour;
};

class MarkerHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit MarkerHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    int markerStripHeight = 19;
    int barNumberHeight = 16;
    int sectionSize = 24;
    // In ascending bar order.
    QList<MarkerFlag> markers;
    std::function<void(int bar)> markerActivated;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

namespace tavlo {

// A copy of `font` at `factor` of its size: point sizes scale directly, pixel
// sizes are rounded half away from zero and kept at least 1.
QFont scaledFont(const QFont& font, double factor);

}  // namespace tavlo
