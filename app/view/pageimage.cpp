#include "view/pageimage.h"

#include "view/pngencoder.h"
#include "view/scorepage.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

double defaultPageImageFactor(const ScorePage& page)
{
    return 2.0 * page.spacing().zoom * page.metrics().pageScale;
}

PageImage renderPageImage(ScorePage& page, std::size_t pageIndex, double factor, QImage canvas)
{
    PageImage result;
    if (pageIndex >= page.pageRects().size()) {
        result.error = QStringLiteral("This page is too large to export.");
        return result;
    }
    if (!(factor > 0) || !std::isfinite(factor))
        factor = defaultPageImageFactor(page);
    const QRectF rect = page.pageRects()[pageIndex];
    const double w = std::round(rect.width() * factor);
    const double h = std::round(rect.height() * factor);
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || w * h > 100000000.0) {
        result.error = QStringLiteral("This page is too large to export.");
        return result;
    }
    const QSize size(static_cast<int>(w), static_cast<int>(h));
    QImage image = canvas.size() == size && canvas.format() == QImage::Format_RGB32 && canvas.isDetached()
                       ? std::move(canvas)
                       : QImage(size, QImage::Format_RGB32);
    if (image.isNull()) {
        result.error = QStringLiteral("Not enough memory to render this page.");
        return result;
    }
    // The page paints its own paper over the whole page: with opaque paper
    // only the last row and column or two, which the page's edge may cover in
    // part, need white beneath them (filling the whole image first costs as
    // much as that paper fill again).
    const QColor paper = page.colors().paperColor;
    if (paper.isValid() && paper.alpha() == 255) {
        const int fullWidth = std::clamp(static_cast<int>(std::floor(rect.width() * factor)) - 1, 0, image.width());
        const int fullHeight = std::clamp(static_cast<int>(std::floor(rect.height() * factor)) - 1, 0, image.height());
        const QRgb white = qRgb(255, 255, 255);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(row + (y < fullHeight ? fullWidth : 0), row + image.width(), white);
        }
    } else {
        image.fill(Qt::white);
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(factor, factor);
        painter.translate(-rect.topLeft());
        page.render(&painter, rect);
    }
    // The image's own resolution: a layout unit is 1/96 inch of paper at page
    // scale 1, so the default factor gives 192 dpi at zoom 1.
    const int dotsPerMeter = static_cast<int>(std::lround(factor / page.metrics().pageScale * 96.0 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    result.image = std::move(image);
    return result;
}

namespace {

// The distinct colours of an opaque page with their pixel counts, and later
// the palette index of each: an open-addressing table keyed by the pixel
// (an opaque pixel is never 0). Holds up to kMaxColours colours.
class ColourTable {
public:
    static constexpr int kMaxColours = 4096;

    // The slot of `colour`, added when new; -1 when the table is full.
    int slotOf(QRgb colour)
    {
        std::size_t slot = (colour * 2654435761u) >> (32 - kBits);
        for (;;) {
            const QRgb key = keys[slot];
            if (key == colour)
                return static_cast<int>(slot);
            if (key == 0)
                break;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (used.size() == kMaxColours)
            return -1;
        keys[slot] = colour;
        used.push_back(static_cast<int>(slot));
        return static_cast<int>(slot);
    }

    static constexpr int kBits = 13;
    static constexpr std::size_t kSlots = std::size_t(1) << kBits;
    std::vector<QRgb> keys = std::vector<QRgb>(kSlots, 0);
    std::vector<quint32> counts = std::vector<quint32>(kSlots, 0);
    std::vector<uchar> indices = std::vector<uchar>(kSlots, 0);
    std::vector<int> used;  // the filled slots, in order of first appearance
};

bool isGrey(QRgb c)
{
    return qRed(c) == qBlue(c) && qGreen(c) == qBlue(c);
}

// `value` on a grid of step 2^shift, rounded to the nearest point of it;
// 0 and 255 stay as they are.
int onGrid(int value, int shift)
{
    if (shift == 0 || value == 0 || value == 255)
        return value;
    const int step = 1 << shift;
    const int q = (value + step / 2) / step * step;
    return std::clamp(q, 0, 255);
}

// The palette of at most 256 colours for the colours of `table`, each slot's
// index filled in; empty when none fits. The colours exactly when there are
// at most 256 of them; otherwise the most common ones (the paper, the ink,
// the marks' own colours) stay exact and the rest, the shades of their
// antialiased edges, go to the nearest point of a grid of step 2, 4, 8 or
// 16, the first that fits: at most 8 levels of 255 off in any channel.
QList<QRgb> paletteFor(ColourTable& table)
{
    constexpr int kExact = 48;
    std::vector<int> order = table.used;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return table.counts[a] > table.counts[b]; });
    for (int shift = 0; shift <= 4; ++shift) {
        QList<QRgb> palette;
        QHash<QRgb, int> index;
        bool fits = true;
        for (std::size_t i = 0; i < order.size() && fits; ++i) {
            const int slot = order[i];
            QRgb colour = table.keys[static_cast<std::size_t>(slot)];
            if (shift > 0 && static_cast<int>(i) >= kExact)
                colour = qRgb(onGrid(qRed(colour), shift), onGrid(qGreen(colour), shift), onGrid(qBlue(colour), shift));
            auto found = index.constFind(colour);
            if (found == index.constEnd()) {
                if (palette.size() == 256) {
                    fits = false;
                    break;
                }
                found = index.insert(colour, static_cast<int>(palette.size()));
                palette.push_back(colour);
            }
            table.indices[static_cast<std::size_t>(slot)] = static_cast<uchar>(found.value());
        }
        if (fits)
            return palette;
    }
    return {};
}

// The end of the run of pixels of colour `p` (with `mask` or'ed in) that goes
// on at `x`: several pixels a step where the processor has SSE2.
int runEnd(const QRgb* from, int x, int width, QRgb p, QRgb mask)
{
    // The shades of an edge are runs of a pixel or two.
    if (x >= width || (from[x] | mask) != p)
        return x;
    if (x + 1 >= width || (from[x + 1] | mask) != p)
        return x + 1;
    x += 2;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(static_cast<int>(p));
    const __m128i bits = _mm_set1_epi32(static_cast<int>(mask));
    const auto same4 = [&](int at) {
        return _mm_cmpeq_epi32(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)), bits), want);
    };
    // Sixteen pixels a step over long runs (paper), then four.
    while (x + 16 <= width) {
        // The page was painted long before: ask for the pixels well ahead.
        _mm_prefetch(reinterpret_cast<const char*>(from + x) + 1024, _MM_HINT_T0);
        const __m128i all = _mm_and_si128(_mm_and_si128(same4(x), same4(x + 4)), _mm_and_si128(same4(x + 8), same4(x + 12)));
        if (_mm_movemask_epi8(all) != 0xFFFF)
            break;
        x += 16;
    }
    while (x + 4 <= width) {
        const __m128i four = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), bits);
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi32(four, want));
        if (same != 0xFFFF)
            return x + std::countr_one(static_cast<unsigned>(same)) / 4;
        x += 4;
    }
#endif
    while (x < width && (from[x] | mask) == p)
        ++x;
    return x;
}

// A page's pixels as runs of one colour, row after row, and its colours:
// the run's slot in `table`, which later becomes its palette index or grey
// level. Empty when the page keeps its own pixels (translucent, too many
// colours).
struct PageRuns {
    ColourTable table;
    std::vector<PngRun> runs;  // value: the slot in `table`, then the byte written
    bool grey = false;
    QList<QRgb> palette;       // when not grey
};

// The first walk counts the colours in runs (most of a page is paper);
// false when the page stays as it is: a translucent pixel, too many colours.
bool pageRuns(const QImage& page, PageRuns& out)
{
    const bool opaque = page.format() == QImage::Format_RGB32;
    if (page.isNull() || (!opaque && page.format() != QImage::Format_ARGB32))
        return false;
    ColourTable& table = out.table;
    const QRgb mask = opaque ? 0xff000000u : 0u;
    const int width = page.width();
    const int height = page.height();
    std::vector<PngRun>& runs = out.runs;
    runs.reserve(static_cast<std::size_t>(height) * 16);
    for (int y = 0; y < height; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < width;) {
            const QRgb p = from[x] | mask;
            const int start = x;
            x = runEnd(from, x + 1, width, p, mask);
            if (qAlpha(p) != 255)
                return false;
            const int slot = table.slotOf(p);
            if (slot < 0)
                return false;
            table.counts[static_cast<std::size_t>(slot)] += static_cast<quint32>(x - start);
            runs.push_back({static_cast<quint32>(x - start), static_cast<quint32>(slot)});
        }
    }
    out.grey = std::all_of(table.used.begin(), table.used.end(),
                           [&](int slot) { return isGrey(table.keys[static_cast<std::size_t>(slot)]); });
    if (out.grey) {
        // The grey levels themselves, exactly: no palette to write.
        for (int slot : table.used)
            table.indices[static_cast<std::size_t>(slot)] = static_cast<uchar>(qBlue(table.keys[static_cast<std::size_t>(slot)]));
    } else {
        out.palette = paletteFor(table);
        if (out.palette.isEmpty())
            return false;
    }
    // Each run's index (or grey level).
    for (PngRun& run : runs)
        run.value = table.indices[run.value];
    return true;
}

}  // namespace

QImage pngPageImage(const QImage& page)
{
    PageRuns colours;
    if (!pageRuns(page, colours))
        return page;
    QImage result(page.size(), colours.grey ? QImage::Format_Grayscale8 : QImage::Format_Indexed8);
    if (result.isNull())
        return page;
    if (!colours.grey)
        result.setColorTable(colours.palette);
    // The second walk writes each run's index (or grey level).
    auto run = colours.runs.cbegin();
    for (int y = 0; y < page.height(); ++y) {
        uchar* to = result.scanLine(y);
        for (int x = 0; x < page.width(); ++run) {
            std::memset(to + x, static_cast<int>(run->value), run->length);
            x += static_cast<int>(run->length);
        }
    }
    result.setDotsPerMeterX(page.dotsPerMeterX());
    result.setDotsPerMeterY(page.dotsPerMeterY());
    return result;
}

QString writePngPage(const QImage& page, QIODevice& device)
{
    // A thread writing page after page keeps its run list (a page's runs
    // would otherwise come from the kernel again), unless one was huge.
    thread_local std::vector<PngRun> kept;
    PageRuns colours;
    colours.runs.swap(kept);
    colours.runs.clear();
    const QString error = pageRuns(page, colours)
                              ? writePngRuns(page.size(), colours.runs, colours.grey ? QList<QRgb>() : colours.palette,
                                             page.dotsPerMeterX(), page.dotsPerMeterY(), device)
                              : writePng(page, device);
    if (colours.runs.capacity() <= std::size_t(1) << 20)
        kept.swap(colours.runs);
    return error;
}

std::unique_ptr<ScorePage> exportPageView(const ScorePage& view, bool vectorOutput)
{
    auto page = std::make_unique<ScorePage>();
    page->score = view.shownScore();
    page->musicFontFamily = view.musicFont();
    page->currentTrack = view.editCursor().track;
    page->multitrack = view.layoutMode().multitrack;
    page->hiddenTracks = view.hiddenTrackSet();
    page->hideStandardNotation = view.displayOptions().hideStandardNotation;
    page->hideTablature = view.displayOptions().hideTablature;
    page->capoRelativeNotation = view.displayOptions().capoRelativeNotation;
    page->fixedTransposition = view.displayOptions().fixedTransposition;
    page->fixedTranspositionSemitones = view.displayOptions().fixedTranspositionSemitones;
    page->noteSpacingPercent = view.spacing().noteSpacingPercent;
    if (vectorOutput) {
        page->paperColor = view.colors().paperColor;
        page->textColor = view.colors().textColor;
        page->staffColor = view.colors().staffColor;
        page->progressiveScalingPercent = view.spacing().progressiveScalingPercent;
        page->showDynamics = view.displayOptions().showDynamics;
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
