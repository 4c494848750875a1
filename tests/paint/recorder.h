#pragma once

// A paint device that records what is drawn on it instead of rasterising:
// every path, line, polygon, rectangle, ellipse, text item and pixmap with
// the pen, brush, opacity and transform in force.

#include <QBrush>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

namespace tavlo::painttest {

struct DrawCall {
    enum Kind { Path, Line, Polygon, Rect, Ellipse, Text, Pixmap } kind = Path;
    QPainterPath path;
    QLineF line;
    QPolygonF polygon;
    QRectF rect;       // rectangle, ellipse or pixmap target
    QString text;
    QPointF position;  // baseline origin of a text item
    QPen pen;
    QBrush brush;
    double opacity = 1.0;
    QTransform transform;
    QString fontFamily;
    QFont font;        // of a text item

    // Geometry mapped through the transform.
    QRectF deviceRect() const;
    QLineF deviceLine() const { return transform.map(line); }
    QPointF devicePosition() const { return transform.map(position); }
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(int width = 2000, int height = 3000);
    ~RecordingDevice() override;
    QPaintEngine* paintEngine() const override;
    std::vector<DrawCall> calls;

    std::vector<const DrawCall*> texts(const QString& text) const;
    std::vector<const DrawCall*> ofKind(DrawCall::Kind kind) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int width_;
    int height_;
    std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace tavlo::painttest
