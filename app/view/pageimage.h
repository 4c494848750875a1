#pragma once

// One laid-out page of an export page view as an image, the way the PNG
// export paints it, and the page view the exports lay out.

#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>

class QIODevice;
class ScorePage;

namespace tavlo {

struct PageImage {
    QImage image;   // null when the page was refused
    QString error;  // the user-facing reason when it was
};

// The factor the PNG export uses: 2 x zoom x page scale (192 pixels per
// inch of paper at zoom 1).
double defaultPageImageFactor(const ScorePage& page);

// Page `pageIndex` of `page` (laid out, normally an export copy) painted at
// `factor` image pixels per layout unit (<= 0: the default factor) into an
// RGB32 image filled white. Refuses pages of no size or of more than
// 100,000,000 pixels ("This page is too large to export.") and images that
// cannot be allocated ("Not enough memory to render this page."). Paints
// into `canvas` instead of a new image when it is an RGB32 image of the
// page's size that nothing else shares: its old pixels do not show.
PageImage renderPageImage(ScorePage& page, std::size_t pageIndex, double factor = 0.0, QImage canvas = {});

// What the PNG export writes for a painted page, its resolution kept (both
// forms below are a third of the bytes to deflate): when every pixel is an
// opaque grey, the same pixels as an 8-bit greyscale image; else, for an
// opaque page of at most 4,096 colours, an indexed image of up to 256: the
// page's own colours when they fit, else its 48 most common colours exactly
// and the rarer shades of antialiased edges each within 8 levels of 255 per
// channel (the first of grid steps 2, 4, 8, 16 whose colours fit); otherwise
// the image itself.
QImage pngPageImage(const QImage& page);

// Writes pngPageImage(page) to `device` as writePng does, byte for byte,
// without building that image: from the runs of one colour the colour count
// walks. Returns an empty string, or the reason the file could not be
// written.
QString writePngPage(const QImage& page, QIODevice& device);

// A page view for PNG (print quality off) or PDF and print (print quality
// on) that shares the view's score and takes the view's display choices:
// zoom 1, page mode, export mode. Call relayout(false, -1) before painting.
std::unique_ptr<ScorePage> exportPageView(const ScorePage& view, bool vectorOutput);

}  // namespace tavlo
