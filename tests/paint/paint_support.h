#pragma once

// Shared set-up of the painting tests: laid-out pages, recorded drawing
// calls, pixel probes and a record of Qt's warnings.

#include "layout_support.h"
#include "recorder.h"

#include <QImage>
#include <QRectF>
#include <QStringList>

#include <memory>

class ScorePage;

namespace tavlo::painttest {

// A page for the score, laid out; export mode gives the export page view.
std::unique_ptr<ScorePage> laidOutPage(std::shared_ptr<Score> score, bool exportMode);

// Everything render draws for `area` (the whole first page when empty), in
// layout units with an identity device transform.
std::unique_ptr<RecordingDevice> record(ScorePage& page, QRectF area = {});

// The screen route: the paint event's transform (margin and scale) on an
// image of the given size filled with grey (the widget background).
QImage paintScreen(ScorePage& page, QSize size);

// Pixels of `rect` that differ from `background` by more than a small
// tolerance on any channel.
int inkPixels(const QImage& image, const QRect& rect, QColor background = Qt::white);

// Filled paths whose bounds have the size of the music-font glyph at `size`.
std::vector<const DrawCall*> glyphCalls(const RecordingDevice& device, const QString& family, QChar glyph,
                                        double size);

// Vertical lines of a pen width, by x.
std::vector<const DrawCall*> verticalLines(const RecordingDevice& device, double width);

// x of a beat start in a laid-out bar of the current track (layout units).
double beatXOf(const ScorePage& page, int bar, int tick);
double barLeftOf(const ScorePage& page, int bar);
double barRightOf(const ScorePage& page, int bar);

// Collects Qt warnings and critical messages while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    QStringList messages() const;
};

}  // namespace tavlo::painttest
