/*
 * Catches QPainter output as data that a test can query. QPainter asks the device for its engine;
 * the engine caches the pen, brush, opacity, transform and font family as they change, and each
 * draw callback copies them into a DrawCall appended to the device's list. Integer overloads
 * convert and go through the floating-point ones, so each primitive is recorded in one place.
 * Tests then pick calls by kind or by text, and can map their geometry through the stored
 * transform.
 */
#include "recorder.h"

#include <QPixmap>
#include <QTextItem>

namespace tavlo::painttest {

namespace {

// AllFeatures tells QPainter that the engine handles everything itself, so QPainter does not break
// primitives down or transform them first. Coordinates therefore arrive in logical units, and the
// transform has to be stored beside them.
class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(RecordingDevice& device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the members whose dirty flag is set are read; the others keep the value of an earlier
    // update. Every DrawCall field that mirrors painter state needs its own branch here.
    void updateState(const QPaintEngineState& state) override
    {
        const auto flags = state.state();
        if (flags & DirtyPen)
            pen_ = state.pen();
        if (flags & DirtyBrush)
            brush_ = state.brush();
        if (flags & DirtyOpacity)
            opacity_ = state.opacity();
        if (flags & DirtyTransform)
            transform_ = state.transform();
        if (flags & DirtyFont)
            family_ = state.font().family();
    }

    void drawPath(const QPainterPath& path) override
    {
        DrawCall c = base(DrawCall::Path);
        c.path = path;
        device_.calls.push_back(std::move(c));
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            DrawCall c = base(DrawCall::Line);
            c.line = lines[i];
            device_.calls.push_back(std::move(c));
        }
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    // The draw mode is dropped, so an open polyline and a closed polygon are both recorded as
    // Polygon.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        DrawCall c = base(DrawCall::Polygon);
        for (int i = 0; i < count; ++i)
            c.polygon << points[i];
        device_.calls.push_back(std::move(c));
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        QPolygonF f;
        for (int i = 0; i < count; ++i)
            f << QPointF(points[i]);
        drawPolygon(f.constData(), count, mode);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            DrawCall c = base(DrawCall::Rect);
            c.rect = rects[i];
            device_.calls.push_back(std::move(c));
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    void drawEllipse(const QRectF& r) override
    {
        DrawCall c = base(DrawCall::Ellipse);
        c.rect = r;
        device_.calls.push_back(std::move(c));
    }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        DrawCall c = base(DrawCall::Text);
        c.text = item.text();
        c.position = p;
        // Replaces the family that base() took from the painter state with that of the item
        // itself.
        c.fontFamily = item.font().family();
        c.font = item.font();
        device_.calls.push_back(std::move(c));
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override
    {
        DrawCall c = base(DrawCall::Pixmap);
        c.rect = r;
        device_.calls.push_back(std::move(c));
    }
    // Images share the Pixmap kind with pixmaps; the pixels and the source rectangle are not kept.
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        DrawCall c = base(DrawCall::Pixmap);
        c.rect = r;
        device_.calls.push_back(std::move(c));
    }

private:
    // Copies the state by value, so later pen or transform changes leave earlier records alone.
    DrawCall base(DrawCall::Kind kind) const
    {
        DrawCall c;
        c.kind = kind;
        c.pen = pen_;
        c.brush = brush_;
        c.opacity = opacity_;
        c.transform = transform_;
        c.fontFamily = family_;
        return c;
    }

    // The device owns this engine, so the reference holds for the engine's whole life.
    RecordingDevice& device_;
    QPen pen_;
    QBrush brush_;
    double opacity_ = 1.0;
    QTransform transform_;
    QString family_;
};

}  // namespace

QRectF DrawCall::deviceRect() const
{
    switch (kind) {
    // The shape is mapped before its bounds are taken, which keeps the box tight under rotation. A
    // path from (0,0) to (10,10) turned by 45 degrees gives a box of width 0, whereas mapping its
    // 10 by 10 bounds would give one about 14.1 wide.
    case Path: return transform.map(path).boundingRect();
    case Polygon: return transform.map(polygon).boundingRect();
    // A line may run leftwards or upwards, which would give negative sizes: (10,20) to (0,5)
    // becomes a 10 by 15 box at (0,5).
    case Line: return QRectF(transform.map(line.p1()), transform.map(line.p2())).normalized();
    // Text calls leave rect unset; use devicePosition() for them.
    default: return transform.mapRect(rect);
    }
}

RecordingDevice::RecordingDevice(int width, int height)
    : width_(width), height_(height), engine_(std::make_unique<RecordingEngine>(*this))
{
}

RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const
{
    return engine_.get();
}

int RecordingDevice::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth: return width_;
    case PdmHeight: return height_;
    // At 96 dots per inch one pixel is 25.4 / 96 mm, written in whole numbers as 254 / 960. The
    // default width of 2000 gives 529, the fraction being cut off.
    case PdmWidthMM: return width_ * 254 / 960;
    case PdmHeightMM: return height_ * 254 / 960;
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    // Qt expects the ratio in fixed point here, so a ratio of 1 is the scale factor itself.
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

// Matches the whole text and keeps drawing order. The pointers lead into calls, so they dangle
// once more is recorded or the device is gone.
std::vector<const DrawCall*> RecordingDevice::texts(const QString& text) const
{
    std::vector<const DrawCall*> out;
    for (const DrawCall& c : calls)
        if (c.kind == DrawCall::Text && c.text == text)
            out.push_back(&c);
    return out;
}

std::vector<const DrawCall*> RecordingDevice::ofKind(DrawCall::Kind kind) const
{
    std::vector<const DrawCall*> out;
    for (const DrawCall& c : calls)
        if (c.kind == kind)
            out.push_back(&c);
    return out;
}

}  // namespace tavlo::painttest
