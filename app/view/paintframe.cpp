// The page painter: entry points, the order of the passes, culling and
// clipping, pages, the header block, tempo and mix-table marks, and the loop
// over systems.

#include "view/painter.h"

#include "shell/assets.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace tavlo;

namespace tavlo {

// Turns repaint requests into a drawn score. paintEvent splits the exposed region into rectangles,
// paintRect converts each from widget pixels to layout units, and render draws pages, header and
// marks before paintSystem hands each exposed row to a SystemPainter. Culling relies on pages and
// rows being ordered from top to bottom, since the first exposed one is found by binary search.
// The page's display options are shared state: they are switched to a row's track while it is
// drawn and must be set back to the current track afterwards.
QImage greyImage(const QImage& image)
{
    // ARGB32 holds one unpremultiplied QRgb per pixel, which the cast below and the channel sums
    // rely on. The caller's image stays untouched, because scanLine detaches shared data.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // The weights add up to 32, so white stays 255 and the result needs no clamping; pure
            // green gives 16 * 255 / 32 = 127.
            const int g = (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32;
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return out;
}

const MixTableIcons& mixTableIcons(bool printQuality)
{
    // The first call builds both entries whichever quality it asks for, so a single call on the
    // GUI thread is enough before pool threads read them.
    static const MixTableIcons icons[2] = {
        [] {
            MixTableIcons i;
            const QIcon icon(assetsDirectory() + QStringLiteral("icons/Note_MixTable.png"));
            // The screen entry is the icon's 14 x 14 rendition, while the print entry below keeps
            // the file's own resolution.
            i.normal = icon.pixmap(14, 14).toImage();
            if (!i.normal.isNull())
                i.grey = QPixmap::fromImage(greyImage(i.normal)).toImage();
            return i;
        }(),
        [] {
            MixTableIcons i;
            i.normal = QPixmap(assetsDirectory() + QStringLiteral("icons/Note_MixTable.png")).toImage();
            if (!i.normal.isNull())
                i.grey = QPixmap::fromImage(greyImage(i.normal)).toImage();
            return i;
        }(),
    };
    return icons[printQuality ? 1 : 0];
}

const QPixmap& lineBreakIcon(int lineBreak)
{
    static const QPixmap force(assetsDirectory() + QStringLiteral("icons/Bar_ForceBreakLine.png"));
    static const QPixmap prevent(assetsDirectory() + QStringLiteral("icons/Bar_PreventBreakLine.png"));
    // The function returns a reference, so the null pixmap must be static as well.
    static const QPixmap none;
    return lineBreak == 1 ? force : lineBreak == 2 ? prevent : none;
}

}  // namespace tavlo

namespace {

// The pointer leads into the shown score's document and is valid only as long as that document is
// neither replaced nor changed.
const Json* songRecord(const ScorePage& page)
{
    if (!page.shownScore())
        return nullptr;
    const Json& doc = page.shownScore()->document;
    if (!doc.is_object())
        return nullptr;
    auto it = doc.find("song");
    if (it == doc.end() || !it->is_object())
        return nullptr;
    return &*it;
}

// Only an explicit boolean true counts. A missing level, a wrong type or a track index out of
// range gives false, so callers need no checks of their own.
bool trackSetting(const ScorePage& page, int track, const char* key)
{
    const Json* song = songRecord(page);
    if (!song)
        return false;
    auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track < 0 || track >= static_cast<int>(tracks->size()))
        return false;
    const Json& t = (*tracks)[static_cast<std::size_t>(track)];
    if (!t.is_object())
        return false;
    auto settings = t.find("settings");
    if (settings == t.end() || !settings->is_object())
        return false;
    auto v = settings->find(key);
    return v != settings->end() && v->is_boolean() && v->get<bool>();
}

int headerRole(int element)
{
    switch (element) {
    case 0: return TitleRole;
    case 1: return SubtitleRole;
    case 2:
    case 3: return HeadingsRole;
    case 4:
    case 5:
    case 6: return CreditsRole;
    case 7: return CopyrightTextRole;
    default: return PageNumbersRole;
    }
}

QColor roleColor(int role)
{
    // A role out of range gives an invalid colour, just like a style that sets none; callers test
    // isValid() and use their own colour instead.
    if (role < 0 || role >= scoreTextRoleCount)
        return {};
    return scoreTextStyles[static_cast<std::size_t>(role)].color;
}

}  // namespace

void ScorePage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A region of several rectangles is painted one rectangle at a time: the
    // raster engine draws some text and curves a little differently under a
    // clip of many rectangles than under one, and each pass paints only
    // the rows its rectangle meets.
    const QRegion& region = event->region();
    if (region.rectCount() <= 1) {
        paintRect(painter, event->rect());
        return;
    }
    for (const QRect& r : region) {
        // The restore after each pass removes its clip and render hints, so the next rectangle
        // starts from the same painter state.
        painter.save();
        painter.setClipRect(r);
        paintRect(painter, r);
        painter.restore();
    }
}

void ScorePage::paintRect(QPainter& painter, const QRect& r)
{
    painter.fillRect(r, palette().brush(QPalette::Current, QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Only the on-screen page view has a border around the pages, and it grows with the zoom.
    const double m = (exportMode || verticalMode || horizontalMode) ? 0.0 : 12 * zoom;
    const double s = pageScale * zoom;
    // The background is already filled here; a scale of zero would make the divisions below
    // meaningless.
    if (s <= 0)
        return;
    painter.save();
    painter.translate(m, m);
    painter.scale(s, s);
    // The inverse of the translate and scale above. QRect::right() is left + width - 1, hence the
    // + 1: with m = 12 and s = 2, a rectangle from 112 that is 100 pixels wide becomes 50 units
    // from 50.
    const QRectF area((r.left() - m) / s, (r.top() - m) / s, (r.right() - r.left() + 1) / s,
                      (r.bottom() - r.top() + 1) / s);
    render(&painter, area);
    painter.restore();
}

void ScorePage::clipToPage(QPainter* painter, unsigned pageIndex) const
{
    // A negative page index cast to unsigned is huge and fails the size test, so nothing is
    // clipped. Intersecting keeps the clip that paintEvent set for its rectangle.
    if (pageLayoutActive() && pageIndex < pages.size())
        painter->setClipRect(pages[pageIndex], Qt::IntersectClip);
}

// Moves a shape, without resizing it, so that its box, rounded to whole pixels, has its edges on
// the pixel grid. At scale 1.25 a width of 10 covers 12.5 pixels, rounded to 13; a centre at pixel
// 100.3 gives left = 94 and a new centre of 100.5, so x grows by 0.2 / 1.25 = 0.16.
QPointF ScorePage::snapToDevicePixels(QPainter* painter, QRectF bounds, double x, double y) const
{
    if (exportMode || !painter)
        return {x, y};
    const QTransform t = painter->deviceTransform();
    const bool pureScale = t.m11() > 0 && t.m22() > 0 && std::abs(t.m12()) < 1e-6 && std::abs(t.m21()) < 1e-6;
    // Rotated, sheared or mirrored painters and scales above 1.5 keep the exact position; an empty
    // box has no edges to align.
    if (!pureScale || t.m11() > 1.5 || t.m22() > 1.5 || bounds.width() <= 0 || bounds.height() <= 0)
        return {x, y};
    const QPointF c = t.map(bounds.center() + QPointF(x, y));
    const double w = std::max<double>(std::round(bounds.width() * t.m11()), 1);
    const double h = std::max<double>(std::round(bounds.height() * t.m22()), 1);
    const double left = std::round(c.x() - w * 0.5);
    const double top = std::round(c.y() - h * 0.5);
    return {x + (left + w * 0.5 - c.x()) / t.m11(), y + (top + h * 0.5 - c.y()) / t.m22()};
}

void ScorePage::drawHeaderItem(QPainter* painter, const HeaderItem& item, QColor fallback)
{
    if (!item.layout)
        return;
    const QColor c = roleColor(headerRole(item.element));
    painter->save();
    painter->setPen(c.isValid() ? c : fallback);
    // Translating before scaling keeps the item's top left corner in page units; the other way
    // round it would be scaled as well.
    painter->translate(item.rect.topLeft());
    painter->scale(item.scaleX, item.scaleY);
    // Inside a concurrent paint scope the layout that the scope supplies for this item is drawn in
    // place of the item's own.
    ConcurrentPaintScope* scope = ConcurrentPaintScope::current();
    (scope ? scope->textLayout(*item.layout) : *item.layout).draw(painter, QPointF(0, 0));
    painter->restore();
}

void ScorePage::applyTrackDisplayOptions(int track)
{
    applyTrackDisplayOptions(trackDisplayOptions(track));
    // A track with both staves switched off would leave its system empty, so one is forced on: the
    // tablature where standard notation is hidden, the notation otherwise.
    if (!showNotation && !showTablature) {
        if (hideStandardNotation)
            showTablature = true;
        else
            showNotation = true;
    }
}

// First and last row of the system that holds row k, when each system takes g consecutive rows.
// With 8 rows, k = 4 and g = 3 it is {3, 5}; if row 5 lies on another page it shrinks to {3, 4}.
// An index past the end comes back as {k, k}, so callers must check k before using the result on
// rows.
std::pair<std::size_t, std::size_t> ScorePage::systemGroup(std::size_t k, std::size_t g) const
{
    g = std::max<std::size_t>(g, 1);
    if (k >= rows.size())
        return {k, k};
    std::size_t first = k - k % g;
    std::size_t last = std::min(first + g, rows.size()) - 1;
    while (first < k && rows[first].pageIndex != rows[k].pageIndex)
        ++first;
    while (last > k && rows[last].pageIndex != rows[k].pageIndex)
        --last;
    return {first, last};
}

void ScorePage::drawTempoMark(QPainter& painter, QPointF topLeft, const QColor& color, const QString& tempoName,
                              bool hideTempo, int bpm)
{
    const QFont font = scoreFont(TempoMarkRole, true, false, 12.75);
    const QFontMetricsF fm(font);
    // drawText places text by its baseline, so the font's ascent is added to make topLeft the top
    // of the line.
    const double baseline = topLeft.y() + fm.ascent();
    const QColor styled = roleColor(TempoMarkRole);
    const QColor textPen = styled.isValid() ? styled : color;
    double x = topLeft.x();
    painter.save();
    painter.setFont(font);
    painter.setPen(textPen);
    if (!tempoName.isEmpty()) {
        painter.drawText(QPointF(x, baseline), tempoName);
        x += fm.horizontalAdvance(tempoName) + 6.375;
    }
    if (!hideTempo) {
        const QPainterPath note = glyphPath(musicFontFamily, QChar(glyph::tempoNote), glyph::tempoNoteSize);
        const QRectF b = note.boundingRect();
        // Shifts the glyph by its own bounding box, so that its left edge meets x and its lowest
        // point the baseline. The note takes the caller's colour, the text around it the style's.
        painter.fillPath(note.translated(x - b.left(), baseline - b.bottom()), color);
        painter.setPen(textPen);
        painter.drawText(QPointF(x + b.width() + 4, baseline), QStringLiteral("= %1").arg(bpm));
    }
    painter.restore();
}

void ScorePage::render(QPainter* painter, const QRectF& area)
{
    painter->save();
    if (printQuality) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setRenderHint(QPainter::LosslessImageRendering, true);
    }
    const bool screenView = verticalMode || horizontalMode;
    const bool pageLayout = pageLayoutActive();

    // Pages.
    auto firstPage = std::partition_point(pages.begin(), pages.end(),
                                          [&](const QRectF& r) { return r.y() + r.height() < area.top(); });
    bool page0Exposed = false;
    for (auto it = firstPage; it != pages.end(); ++it) {
        // Pages run downwards, so the first one below the area ends the search.
        if (it->top() > area.bottom())
            break;
        // The vertical range alone is not enough: a page can lie entirely to the left or right of
        // the area.
        if (!it->intersects(area))
            continue;
        const auto pageIndex = static_cast<int>(it - pages.begin());
        if (pageIndex == 0)
            page0Exposed = true;
        painter->fillRect(*it, paperColor);
        if (!exportMode && !screenView) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            QPen frame(Qt::black, 1);
            // A cosmetic pen stays one device pixel wide at any zoom.
            frame.setCosmetic(true);
            painter->setPen(frame);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(*it);
            painter->restore();
        }
        if (score && (exportMode || !screenView))
            for (const HeaderItem& item : footerItems(pageIndex))
                drawHeaderItem(painter, item, textColor);
    }

    if (!score) {
        painter->save();
        QFont font(QString::fromLatin1(defaultScoreFontFamily));
        font.setPixelSize(18);
        painter->setFont(font);
        painter->setPen(textColor);
        painter->drawText(QPointF(350, 100), QStringLiteral("Open a Guitar Pro score"));
        painter->restore();
        // This path leaves early, so it has to undo the save from the top of render itself, and
        // before the overlays are painted.
        painter->restore();
        if (!exportMode)
            paintOverlays(painter, area);
        return;
    }

    // Header block.
    if (!pageLayout || page0Exposed) {
        painter->save();
        clipToPage(painter, 0);
        for (const DiagramPlacement& d : diagramPlacements) {
            // The margin catches ink that reaches slightly outside the box; without it a partial
            // repaint could cut off the edge of a diagram.
            const QRectF r = QRectF(d.x, d.y, d.width, d.height).adjusted(-5, -5, 5, 5);
            if (r.intersects(area))
                drawDiagramPlacement(painter, d);
        }
        for (const HeaderItem& item : headerItems)
            if (item.rect.adjusted(-4, -4, 4, 4).intersects(area))
                drawHeaderItem(painter, item, textColor);
        if (!printQuality || page0Exposed) {
            double d = -12.75;
            // The mark follows the start of the first bar's content: contentStart 60 puts it 60 -
            // 18.90 - 12.75 = 28.35 right of the margin. Without a bar in the first row it stays
            // 12.75 left of it.
            if (!rowBars.empty() && !rowBars.front().isEmpty())
                d = rowBars.front().constFirst().contentStart - 18.897637795275593 - 12.75;
            QString tempoName;
            bool hideTempo = false;
            if (const Json* song = songRecord(*this)) {
                auto n = song->find("tempoName");
                if (n != song->end() && n->is_string())
                    tempoName = QString::fromStdString(n->get<std::string>());
                auto h = song->find("hideTempo");
                hideTempo = h != song->end() && h->is_boolean() && h->get<bool>();
            }
            const QPointF point(marginLeft + d, tempoMarkY);
            painter->save();
            // The origin moves to the mark first, so the 1.06 stretch makes it taller without
            // shifting its top left corner.
            painter->translate(point);
            painter->scale(1.0, 1.06);
            drawTempoMark(*painter, QPointF(0, 0), textColor, tempoName, hideTempo, score->tempo);
            painter->restore();
        }
        if ((exportMode || !screenView) && (!printQuality || page0Exposed) && currentTrack >= 0
            && currentTrack < static_cast<int>(score->tracks.size())) {
            const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
            // A percussion track passes false here whatever its setting says.
            const bool showTuning = trackSetting(*this, currentTrack, "indicateTuning") && !track.isPercussion;
            drawTuningHeader(*painter, track, showTuning, musicFontFamily, marginLeft,
                             headerBottom + diagramBlockHeight + 13.984251976013184, textColor);
        }
        painter->restore();
    }

    // Tempo marks.
    for (const TempoMark& mark : tempoMarks) {
        // A mark is known only by its corner, not by a box, so 60 units on either side stand in
        // for its height.
        if (mark.position.y() < area.top() - 60 || mark.position.y() > area.bottom() + 60)
            continue;
        painter->save();
        clipToPage(painter, static_cast<unsigned>(mark.pageIndex));
        painter->save();
        painter->translate(mark.position);
        painter->scale(1.0, 1.06);
        drawTempoMark(*painter, QPointF(0, 0), textColor, mark.tempoName, mark.hideTempo, mark.bpm);
        painter->restore();
        painter->restore();
    }

    // Tempo change spans.
    for (const TempoSpan& span : tempoSpans) {
        if (span.start.y() < area.top() - 40 || span.start.y() > area.bottom() + 40)
            continue;
        painter->save();
        if (pageLayout && span.pageIndex < pages.size())
            clipToPage(painter, static_cast<unsigned>(span.pageIndex));
        const QFont font = scoreFont(TempoChangeRole, false, true, 11.0);
        painter->setFont(font);
        painter->setPen(textColor);
        double x = span.start.x();
        // The text appears only where the change begins; a continuation on a later system has just
        // the dashes, starting at span.start.
        if (span.startsHere && !span.text.isEmpty()) {
            const QColor c = roleColor(TempoChangeRole);
            painter->setPen(c.isValid() ? c : textColor);
            painter->drawText(span.start, span.text);
            x += QFontMetricsF(font).horizontalAdvance(span.text) + 5;
        }
        // x is past the text by now, so a text that fills the whole span leaves no room and no
        // line is drawn.
        if (span.end.x() > x) {
            painter->setPen(QPen(textColor, 0.7, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
            painter->drawLine(QPointF(x, span.start.y() - 3), QPointF(span.end.x(), span.end.y() - 3));
        }
        painter->restore();
    }

    // Mix-table markers.
    for (std::size_t i = 0; i < mixTableMarkers.size(); ++i) {
        const MixTableMarker& marker = mixTableMarkers[i];
        if (!marker.box.adjusted(-4, -4, 4, 4).intersects(area))
            continue;
        painter->save();
        if (pageLayout)
            clipToPage(painter, static_cast<unsigned>(marker.pageIndex));
        if (static_cast<int>(i) == hoveredMixTableMarker && !exportMode) {
            painter->setPen(QPen(QColor(100, 100, 100), 0.7));
            painter->setBrush(QColor(225, 225, 225));
            painter->drawRoundedRect(marker.box.adjusted(-2, -2, 2, 2), 2, 2);
        }
        // Set after the hover box, which therefore keeps its full opacity, while the icon is both
        // grey and faded.
        if (marker.greyed)
            painter->setOpacity(0.55);
        if (printQuality)
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        const MixTableIcons& icons = mixTableIcons(printQuality);
        const QImage& icon = marker.greyed ? icons.grey : icons.normal;
        if (!icon.isNull()) {
            const QRectF& b = marker.box;
            // The rounding happens in layout units, before the painter's scale. Half of what it
            // shifts the left and top edges is added to the width and height.
            const int left = roundAway(b.x());
            const int top = roundAway(b.y());
            const QRect target(left, top, roundAway(b.width() + (b.x() - left) / 2),
                               roundAway(b.height() + (b.y() - top) / 2));
            painter->drawImage(target, icon, icon.rect());
        }
        painter->restore();
    }

    // Each system of the multitrack view takes one row per visible track; the minimum of 1 keeps
    // the grouping valid when no track is visible.
    const std::size_t groupSize = multitrack ? std::max<std::size_t>(visibleTracks().size(), 1) : 1;
    auto firstSystem = static_cast<std::size_t>(
        std::partition_point(rows.begin(), rows.end(),
                             [&](const SystemRow& r) { return rowBottom(r) < area.top(); })
        - rows.begin());

    // Multitrack system joins.
    if (multitrack) {
        painter->save();
        painter->setPen(QPen(textColor, 1.0));
        std::size_t k = firstSystem;
        while (k < rows.size()) {
            // The search may have landed in the middle of a system; going back to its first row
            // lets the line start at the top staff even when that is above the area.
            const auto [first, last] = systemGroup(k, groupSize);
            if (rows[first].top > area.bottom())
                break;
            const int lastTrack = last < rowTracks.size() ? rowTracks[last] : currentTrack;
            // showTablature must describe the bottom track before it is read below, as it decides
            // which staff the line runs down to.
            applyTrackDisplayOptions(lastTrack);
            const SystemRow& lr = rows[last];
            double bottom = lr.notationTop + 4 * staffSpace;
            if (showTablature && lastTrack >= 0 && lastTrack < static_cast<int>(score->tracks.size())) {
                const int strings = score->tracks[static_cast<std::size_t>(lastTrack)].stringCount;
                // n strings have n - 1 gaps, so six strings end 5 * tabLineSpacing below tabTop;
                // the max covers a track without strings.
                bottom = lr.tabTop + std::max(strings - 1, 0) * tabLineSpacing;
            }
            painter->save();
            clipToPage(painter, static_cast<unsigned>(rows[first].pageIndex));
            painter->drawLine(QPointF(marginLeft, rows[first].notationTop), QPointF(marginLeft, bottom));
            painter->restore();
            // One line per system: k jumps to the first row after it and advances by at least one,
            // so the loop ends.
            k = std::max(last + 1, k + 1);
        }
        painter->restore();
        // The joins left the options of the last bottom track behind; the current track's must be
        // back before other code reads them.
        applyTrackDisplayOptions(currentTrack);
    }

    // Systems.
    for (std::size_t i = firstSystem; i < rows.size() && i < rowBars.size(); ++i) {
        if (rows[i].top > area.bottom())
            break;
        painter->setOpacity(1.0);
        paintSystem(painter, i, area);
    }
    applyTrackDisplayOptions(currentTrack);
    painter->setOpacity(1.0);
    painter->restore();
    // Exported pages carry no overlays; on screen they go on top, after the painter's state has
    // been restored.
    if (exportMode)
        return;
    paintOverlays(painter, area);
}

void ScorePage::paintSystem(QPainter* painter, std::size_t i, const QRectF& area)
{
    const QList<BarLayout>* bars = &rowBars[i];
    // Declared outside the block because bars may point to it and SystemPainter keeps a reference
    // to the list until paint() returns.
    QList<BarLayout> visible;
    // In the horizontal view a row can run far beyond the window, so the bars are narrowed to the
    // exposed ones here.
    if (horizontalMode && !exportMode && !bars->isEmpty()) {
        const auto n = static_cast<int>(bars->size());
        int first = 0;
        while (first < n && systemLeft + (*bars)[first].x + (*bars)[first].width < area.left() - 80)
            ++first;
        // One more bar is kept on each side, so bars 5 to 8 in range become 4 to 9. The clamps
        // hold even if every bar lies left of the area, where first has reached n.
        first = std::max(first - 1, 0);
        int last = n - 1;
        while (last > 0 && systemLeft + (*bars)[last].x > area.right() + 80)
            --last;
        last = std::min(last + 1, n - 1);
        for (int b = first; b <= last; ++b)
            visible.push_back((*bars)[b]);
        bars = &visible;
    }
    painter->save();
    if (pageLayoutActive())
        clipToPage(painter, static_cast<unsigned>(rows[i].pageIndex));
    // Rows without an entry in rowTracks belong to the current track.
    const int trackIndex = i < rowTracks.size() ? rowTracks[i] : currentTrack;
    if (trackIndex >= 0 && trackIndex < static_cast<int>(score->tracks.size())) {
        // Applied before the painter is built, so that its constructor and paint() find this
        // track's options on the page; render puts the current track's back after the last system.
        applyTrackDisplayOptions(trackIndex);
        TrackPaintCache& cache = trackPaintCache(trackIndex);
        paint::SystemPainter system(*this, *painter, i, *bars, score->tracks[static_cast<std::size_t>(trackIndex)],
                                    cache);
        // Both limits start out practically unbounded, which would rule no bar out, so they have
        // to be set before paint() runs.
        system.areaLeft = area.left();
        system.areaRight = area.right();
        system.paint();
    }
    painter->restore();
}
