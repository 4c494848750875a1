/*
 * Prepares pages for the painting tests and inspects what they draw. A page is laid out first,
 * then painted into a recording device or an image; the probes search the recorded calls, count
 * pixels or turn layout positions into x coordinates. Qt's messages are gathered through one
 * handler whose state is global to this code and guarded by a mutex.
 */
#include "paint_support.h"

#include "view/glyphs.h"
#include "view/scorepage.h"

#include <algorithm>
#include <cmath>

#include <QMutex>
#include <QPainter>

#include <mutex>

namespace tavlo::painttest {

std::unique_ptr<ScorePage> laidOutPage(std::shared_ptr<Score> score, bool exportMode)
{
    auto page = layouttest::pageFor(std::move(score));
    // Set before relayout() so that the layout is computed with the mode in force.
    page->testProbes().exportMode() = exportMode;
    page->relayout(false, -1);
    return page;
}

std::unique_ptr<RecordingDevice> record(ScorePage& page, QRectF area)
{
    // A page without rectangles falls back to a fixed area of 1000 by 1400. The device reaches 100
    // units past the area's right and bottom edges.
    if (area.isEmpty())
        area = page.pageRects().empty() ? QRectF(0, 0, 1000, 1400) : page.pageRects().front();
    auto device = std::make_unique<RecordingDevice>(static_cast<int>(area.right() + 100),
                                                    static_cast<int>(area.bottom() + 100));
    QPainter painter(device.get());
    page.render(&painter, area);
    return device;
}

QImage paintScreen(ScorePage& page, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double m = (page.layoutMode().exportMode || page.layoutMode().verticalMode || page.layoutMode().horizontalMode) ? 0.0 : 12 * page.spacing().zoom;
    const double s = page.metrics().pageScale * page.spacing().zoom;
    painter.translate(m, m);
    painter.scale(s, s);
    // The exposed area in layout units, the inverse of the transform above: with m = 12 and s = 2
    // it starts at -6, which maps back to pixel 0.
    page.render(&painter, QRectF(-m / s, -m / s, size.width() / s, size.height() / s));
    return image;
}

int inkPixels(const QImage& image, const QRect& rect, QColor background)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A difference of exactly 40 is still background: on white, a channel of 215 does not
            // count and 214 does. Faint edge pixels are thereby left out.
            if (std::abs(c.red() - background.red()) > 40 || std::abs(c.green() - background.green()) > 40
                || std::abs(c.blue() - background.blue()) > 40)
                ++n;
        }
    return n;
}

std::vector<const DrawCall*> glyphCalls(const RecordingDevice& device, const QString& family, QChar glyph,
                                        double size)
{
    const QRectF want = tavlo::glyphPath(family, glyph, size).boundingRect();
    std::vector<const DrawCall*> out;
    for (const DrawCall* c : device.ofKind(DrawCall::Path)) {
        const QRectF b = c->path.boundingRect();
        // Compares width and height but not position, so a glyph is found wherever it was drawn.
        if (std::abs(b.width() - want.width()) < 0.01 && std::abs(b.height() - want.height()) < 0.01)
            out.push_back(c);
    }
    return out;
}

std::vector<const DrawCall*> verticalLines(const RecordingDevice& device, double width)
{
    std::vector<const DrawCall*> out;
    for (const DrawCall* c : device.ofKind(DrawCall::Line))
        if (c->line.dx() == 0 && c->line.dy() != 0 && std::abs(c->pen.widthF() - width) < 1e-9)
            out.push_back(c);
    std::sort(out.begin(), out.end(), [](const DrawCall* a, const DrawCall* b) { return a->line.x1() < b->line.x1(); });
    return out;
}

double barLeftOf(const ScorePage& page, int bar)
{
    const BarLayout* l = page.barLayoutOf(bar);
    return l ? page.metrics().systemLeft + l->x : -1;
}

double barRightOf(const ScorePage& page, int bar)
{
    const BarLayout* l = page.barLayoutOf(bar);
    return l ? page.metrics().systemLeft + l->x + l->width : -1;
}

double beatXOf(const ScorePage& page, int bar, int tick)
{
    const BarLayout* l = page.barLayoutOf(bar);
    // The tick is looked up first because at() throws for a missing key; -1 stands for no such bar
    // or beat.
    if (!l || !l->beatX.count(tick))
        return -1;
    return page.metrics().systemLeft + l->x + l->beatX.at(tick);
}

namespace {

QMutex messageMutex;
QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        // The lock ends with this block, before the message is passed on, so the previous handler
        // does not run while the mutex is held.
        QMutexLocker lock(&messageMutex);
        capturedMessages << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

// Captures must not overlap, since they share the list and the saved handler. Starting one
// discards the messages of the last.
MessageCapture::MessageCapture()
{
    QMutexLocker lock(&messageMutex);
    capturedMessages.clear();
    previousHandler = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList MessageCapture::messages() const
{
    QMutexLocker lock(&messageMutex);
    return capturedMessages;
}

}  // namespace tavlo::painttest
