#include "view/pageimage.h"

#include "view/scorepage.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavlo {

double defaultPageImageFactor(const ScorePage& page)
{
    return 2.0 * page.zoom * page.pageScale;
}

PageImage renderPageImage(ScorePage& page, std::size_t pageIndex, double factor)
{
    PageImage result;
    if (pageIndex >= page.pages.size()) {
        result.error = QStringLiteral("This page is too large to export.");
        return result;
    }
    if (!(factor > 0) || !std::isfinite(factor))
        factor = defaultPageImageFactor(page);
    const QRectF rect = page.pages[pageIndex];
    const double w = std::round(rect.width() * factor);
    const double h = std::round(rect.height() * factor);
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || w * h > 100000000.0) {
        result.error = QStringLiteral("This page is too large to export.");
        return result;
    }
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (image.isNull()) {
        result.error = QStringLiteral("Not enough memory to render this page.");
        return result;
    }
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(factor, factor);
        painter.translate(-rect.topLeft());
        page.render(&painter, rect);
    }
    // The image's own resolution: a layout unit is 1/96 inch of paper at page
    // scale 1, so the default factor gives 192 dpi at zoom 1.
    const int dotsPerMeter = static_cast<int>(std::lround(factor / page.pageScale * 96.0 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    result.image = std::move(image);
    return result;
}

namespace {

// The colours of an opaque page, up to 256, each with its index: an open
// addressing table keyed by the pixel (an opaque pixel is never 0).
class Palette {
public:
    // The index of `colour`, added when new; -1 when the palette is full.
    int indexOf(QRgb colour)
    {
        std::size_t slot = (colour * 2654435761u) >> (32 - kBits);
        for (;;) {
            const QRgb key = keys[slot];
            if (key == colour)
                return indices[slot];
            if (key == 0)
                break;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (colours.size() == 256)
            return -1;
        keys[slot] = colour;
        indices[slot] = static_cast<uchar>(colours.size());
        colours.push_back(colour);
        return indices[slot];
    }

    QList<QRgb> colours;

private:
    static constexpr int kBits = 10;
    static constexpr std::size_t kSlots = std::size_t(1) << kBits;
    std::array<QRgb, kSlots> keys{};
    std::array<uchar, kSlots> indices{};
};

}  // namespace

QImage pngPageImage(const QImage& page)
{
    const bool opaque = page.format() == QImage::Format_RGB32;
    if (page.isNull() || (!opaque && page.format() != QImage::Format_ARGB32))
        return page;
    // One walk gives every pixel its palette index; a page of more than
    // 256 colours, or with a translucent pixel, stays as it is.
    QImage indexed(page.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return page;
    Palette palette;
    const int width = page.width();
    const QRgb mask = opaque ? 0xff000000u : 0u;
    QRgb last = reinterpret_cast<const QRgb*>(page.constScanLine(0))[0] | mask;
    if (qAlpha(last) != 255)
        return page;
    uchar lastIndex = static_cast<uchar>(palette.indexOf(last));
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        uchar* to = indexed.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb p = from[x] | mask;
            if (p != last) {
                if (qAlpha(p) != 255)
                    return page;
                const int index = palette.indexOf(p);
                if (index < 0)
                    return page;
                last = p;
                lastIndex = static_cast<uchar>(index);
            }
            to[x] = lastIndex;
        }
    }
    const bool grey = std::all_of(palette.colours.begin(), palette.colours.end(),
                                  [](QRgb c) { return qRed(c) == qBlue(c) && qGreen(c) == qBlue(c); });
    QImage result;
    if (grey) {
        // The grey levels themselves: no palette to write.
        std::array<uchar, 256> level{};
        for (qsizetype i = 0; i < palette.colours.size(); ++i)
            level[static_cast<std::size_t>(i)] = static_cast<uchar>(qBlue(palette.colours[i]));
        result = QImage(page.size(), QImage::Format_Grayscale8);
        if (result.isNull())
            return page;
        for (int y = 0; y < page.height(); ++y) {
            const uchar* from = indexed.constScanLine(y);
            uchar* to = result.scanLine(y);
            for (int x = 0; x < width; ++x)
                to[x] = level[from[x]];
        }
    } else {
        indexed.setColorTable(palette.colours);
        result = std::move(indexed);
    }
    result.setDotsPerMeterX(page.dotsPerMeterX());
    result.setDotsPerMeterY(page.dotsPerMeterY());
    return result;
}

std::unique_ptr<ScorePage> exportPageView(const ScorePage& view, bool vectorOutput)
{
    auto page = std::make_unique<ScorePage>();
    page->score = view.score;
    page->musicFontFamily = view.musicFontFamily;
    page->currentTrack = view.currentTrack;
    page->multitrack = view.multitrack;
    page->hiddenTracks = view.hiddenTracks;
    page->hideStandardNotation = view.hideStandardNotation;
    page->hideTablature = view.hideTablature;
    page->capoRelativeNotation = view.capoRelativeNotation;
    page->fixedTransposition = view.fixedTransposition;
    page->fixedTranspositionSemitones = view.fixedTranspositionSemitones;
    page->noteSpacingPercent = view.noteSpacingPercent;
    if (vectorOutput) {
        page->paperColor = view.paperColor;
        page->textColor = view.textColor;
        page->staffColor = view.staffColor;
        page->progressiveScalingPercent = view.progressiveScalingPercent;
        page->showDynamics = view.showDynamics;
        page->printQuality = true;
    }
    page->zoom = 1.0;
    page->darkTheme = false;
    page->pageMode = true;
    page->exportMode = true;
    page->verticalMode = false;
    page->horizontalMode = false;
    return page;
}

}  // namespace tavlo
