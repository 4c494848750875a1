#include "view/pageimage.h"

#include "view/scorepage.h"

#include <QPainter>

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

QImage pngPageImage(const QImage& page)
{
    const bool opaque = page.format() == QImage::Format_RGB32;
    if (page.isNull() || (!opaque && page.format() != QImage::Format_ARGB32))
        return page;
    QImage grey(page.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return page;
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        uchar* to = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb p = from[x];
            const int v = qBlue(p);
            if (qRed(p) != v || qGreen(p) != v || (!opaque && qAlpha(p) != 255))
                return page;
            to[x] = static_cast<uchar>(v);
        }
    }
    grey.setDotsPerMeterX(page.dotsPerMeterX());
    grey.setDotsPerMeterY(page.dotsPerMeterY());
    return grey;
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
