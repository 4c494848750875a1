// One system: its order of drawing, the staves, clefs and the furniture of
// every bar (numbers, signatures, bar lines, repeats, endings, directions).

#include "view/painter.h"
#include "view/spelling.h"

#include "view/barspacing.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tavlo;

namespace tavlo {

double velocityOpacity(int velocity)
{
    static constexpr double table[8] = {0.5, 0.6, 0.7, 0.8, 0.88, 0.94, 1.0, 1.0};
    const int index = std::clamp((velocity + 1) / 16 - 1, 0, 7);
    return table[index];
}

int durationLevel(int value, int divisor)
{
    int q = divisor > 0 ? value / divisor : 0;
    int level = 0;
    while (q > 1) {
        q /= 2;
        ++level;
    }
    return level;
}

QString fretText(const Note& note)
{
    QString text;
    if (note.type == 3)
        text = QStringLiteral("x");
    else if (note.type == 2)
        text = QStringLiteral("(%1)").arg(note.fret);
    else
        text = QString::number(note.fret);
    if (note.ghost && note.type != 2)
        text = QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

}  // namespace tavlo

QString ScorePage::repeatCountText(const Track& track, int bar) const
{
    if (bar < 0 || bar >= static_cast<int>(track.bars.size()))
        return {};
    const Bar& closing = track.bars[static_cast<std::size_t>(bar)];
    const QString base = QStringLiteral("%1x").arg(closing.repeatClose + 1);
    if (playbackTick < 0)
        return base;
    int open = bar;
    int n = 0;
    while (true) {
        if (track.bars[static_cast<std::size_t>(open)].isRepeatOpen) {
            if (n == 0)
                break;
            --n;
        }
        if (open == 0)
            break;
        --open;
        if (track.bars[static_cast<std::size_t>(open)].repeatClose >= 0)
            ++n;
    }
    if (cursorBar < open || cursorBar > bar)
        return base;
    int j = 0;
    for (const auto& segment : performanceTimeline.segments)
        if (segment.bar == bar && segment.performanceStart + segment.length > performanceTick)
            ++j;
    if (j < 2)
        return base + QStringLiteral(" (final time)");
    return base + QStringLiteral(" (%1x remaining)").arg(j);
}

void ScorePage::drawRepeatDots(QPainter* painter, double x, double centreY, double gap)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(textColor);
    painter->drawEllipse(QPointF(x, centreY - gap / 2), 1.65, 1.65);
    painter->drawEllipse(QPointF(x, centreY + gap / 2), 1.65, 1.65);
    painter->restore();
}

void ScorePage::drawDiagramPlacement(QPainter* painter, const DiagramPlacement& placement)
{
    painter->save();
    painter->setPen(textColor);
    drawChordDiagram(painter, placement.chord, true, placement.x + placement.width / 2, placement.y);
    painter->restore();
}

namespace tavlo::paint {

SystemPainter::SystemPainter(ScorePage& page_, QPainter& painter, std::size_t index_, const QList<BarLayout>& bars_,
                             const Track& track_, TrackPaintCache& cache_)
    : page(page_), p(painter), index(index_), bars(bars_), track(track_), cache(cache_), row(page_.systemRows()[index_])
{
    family = page.musicFont();
    ink = page.colors().textColor;
    transposition = page.notationTransposition(track);
    notationBottom = row.notationTop + 4 * page.metrics().staffSpace;
    tabBottom = row.tabTop + std::max(track.stringCount - 1, 0) * page.metrics().tabLineSpacing;
    bottomLine = page.staffFlags().showTablature ? tabBottom : notationBottom;
    topLine = page.staffFlags().showNotation ? row.notationTop : row.tabTop;
    firstSystem = index == 0 || page.layoutMode().multitrack;
}

double SystemPainter::barX(const BarLayout& layout) const
{
    return page.metrics().systemLeft + layout.x;
}

double SystemPainter::barEnd(const BarLayout& layout) const
{
    return page.metrics().systemLeft + layout.x + layout.width;
}

double SystemPainter::beatX(const BarLayout& layout, const Beat& beat) const
{
    auto it = layout.beatX.find(beat.start);
    if (it != layout.beatX.end())
        return barX(layout) + it->second;
    return page.tickX(layout, beat.start);
}

double SystemPainter::beatOpacity(const Beat& beat) const
{
    if (!page.layoutMode().exportMode && !page.isPlaybackDimmingOff() && page.displayOptions().dimOtherVoices && beat.voice != page.editCursor().voice)
        return 0.35;
    return 1.0;
}

double SystemPainter::stringY(int string) const
{
    return row.tabTop + (string - 1) * page.metrics().tabLineSpacing;
}

const BarLayout* SystemPainter::layoutOf(int bar) const
{
    for (const BarLayout& l : bars)
        if (l.bar == bar)
            return &l;
    return nullptr;
}

bool SystemPainter::barMeetsArea(int k) const
{
    const auto n = static_cast<int>(bars.size());
    // The row's ends draw past it (continuations from the row before, ties
    // and lines on to the next row, the page's right edge).
    if (k <= 0 || k >= n - 1)
        return true;
    const BarLayout& layout = bars[k];
    if (layout.bar < 0 || layout.bar >= static_cast<int>(track.bars.size()))
        return true;
    const Bar& bar = track.bars[static_cast<std::size_t>(layout.bar)];
    // What a bar draws stays within this much of its bar lines (accidentals,
    // grace notes, slides in and out, fret numbers, effect marks, bar numbers).
    constexpr double reach = 60;
    const double left = barX(layout) - reach;
    if (left > areaRight)
        return false;
    // Texts run on to the right as far as they are long.
    const auto barIndex = static_cast<std::size_t>(layout.bar);
    if (!bar.marker.empty() || !bar.direction.empty() || !bar.fromDirection.empty()
        || (barIndex < cache.alternateEndings.size() && cache.alternateEndings[barIndex] != 0))
        return true;
    bool intoNext = false;
    for (const Beat& beat : bar.beats) {
        if (!beat.text.empty() || !beat.chordName.empty() || beat.wahDisplay || beat.wah == -2)
            return true;
        if (!beat.tremoloBar.empty() || beat.fadeIn || beat.vibrato || beat.slapEffect != 0)
            intoNext = true;
        for (const Note& note : beat.notes)
            if (note.hammer || !note.slides.empty() || !note.bend.empty() || note.trillFret >= 0
                || note.tremoloPicking > 0 || note.vibrato || note.hasGrace)
                intoNext = true;
    }
    // Arcs, slide lines and bends end at the next note, at the latest in the next bar.
    const double right = barEnd(intoNext ? bars[k + 1] : layout) + reach;
    return right >= areaLeft;
}

void SystemPainter::paint()
{
    if (page.layoutMode().multitrack) {
        drawTrackLabel();
        if (page.staffFlags().showNotation && page.staffFlags().showTablature)
            drawBrace();
    }
    drawStaffLines();
    drawStartLine();
    if (firstSystem)
        drawLetRingThroughout();

    drawVibratoRuns();
    drawLetRingAndPalmMute();
    drawBendSpans();
    drawOctaveLines();
    drawLyrics();

    for (int k = 0; k < static_cast<int>(bars.size()); ++k) {
        const BarLayout& layout = bars[k];
        if (layout.bar < 0 || layout.bar >= static_cast<int>(track.bars.size()))
            continue;
        const Bar& bar = track.bars[static_cast<std::size_t>(layout.bar)];
        if (!barMeetsArea(k)) {
            walkBarOutsideArea(layout, bar);
            continue;
        }
        drawBarFurniture(layout);
        drawBarMarker(layout, bar);
        std::shared_ptr<const BarNotation> notation;
        if (page.staffFlags().showNotation)
            notation = page.barNotation(track, bar, layout.beatX, barX(layout));
        std::map<std::pair<int, int>, int> accidentals;
        for (std::size_t b = 0; b < bar.beats.size(); ++b) {
            const Beat& beat = bar.beats[b];
            beatHeads.clear();
            drawBeatMarks(layout, bar, beat);
            if (notation)
                drawNotationBeat(layout, bar, beat, *notation, accidentals);
            drawTabBeat(layout, bar, beat, b);
            rememberBeat(layout, beat);
        }
        if (notation)
            drawBeamsAndTuplets(layout, bar, *notation);
        drawTabRhythm(layout, bar);
    }
    p.setOpacity(1.0);
    for (const PendingTie& t : ties) {
        p.setOpacity(t.opacity);
        page.drawTie(&p, t.up, true, t.x0, t.y0, t.x1, t.y1);
    }
    p.setOpacity(1.0);
    drawClefs();
}

void SystemPainter::rememberBeat(const BarLayout& layout, const Beat& beat)
{
    for (const Note& note : beat.notes) {
        RememberedNote& m = memory[{beat.voice, note.string}];
        m.bar = layout.bar;
        m.endTick = static_cast<long>(beat.start) + beat.ticks;
        auto h = beatHeads.find(note.string);
        m.hasHead = h != beatHeads.end();
        if (m.hasHead) {
            m.headX = h->second.x();
            m.headY = h->second.y();
        }
    }
}

void SystemPainter::walkBarOutsideArea(const BarLayout& layout, const Bar& bar)
{
    std::shared_ptr<const BarNotation> notation;
    if (page.staffFlags().showNotation)
        notation = page.barNotation(track, bar, layout.beatX, barX(layout));
    std::map<std::pair<int, int>, int> accidentals;
    headsOnly = true;
    for (const Beat& beat : bar.beats) {
        beatHeads.clear();
        if (notation)
            drawNotationBeat(layout, bar, beat, *notation, accidentals);
        rememberBeat(layout, beat);
    }
    headsOnly = false;
}

void SystemPainter::drawTrackLabel()
{
    p.save();
    p.translate(page.metrics().marginLeft - 24, (topLine + bottomLine) / 2);
    p.rotate(-90);
    const QFont font = scoreFont(TrackNamesRole, true, false, 11.0);
    p.setFont(font);
    const QColor c = scoreTextStyles[TrackNamesRole].color;
    p.setPen(c.isValid() ? c : ink);
    const double w = bottomLine - topLine + 20;
    const QString name =
        QFontMetricsF(font).elidedText(QString::fromStdString(track.name), Qt::ElideRight, std::round(w));
    p.drawText(QRectF(-w / 2, -9, w, 18), Qt::AlignCenter, name);
    p.restore();
}

void SystemPainter::drawBrace()
{
    const double x = page.metrics().marginLeft;
    const double t = row.notationTop;
    const double b = tabBottom;
    const double m = (t + b) / 2;
    QPainterPath path(QPointF(x - 6, t));
    path.cubicTo(QPointF(x - 16, t), QPointF(x - 5, m - 6), QPointF(x - 14, m));
    path.cubicTo(QPointF(x - 5, m + 6), QPointF(x - 16, b), QPointF(x - 6, b));
    p.save();
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

static QPen staffPen(const ScorePage& page)
{
    QPen pen(page.colors().staffColor, page.isPrintQuality() ? 1.0 / page.metrics().pageScale : 0.0, Qt::SolidLine, Qt::FlatCap,
             Qt::BevelJoin);
    if (!page.isPrintQuality())
        pen.setCosmetic(true);
    return pen;
}

void SystemPainter::drawStaffLines()
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, page.isPrintQuality());
    p.setPen(staffPen(page));
    const double x0 = page.metrics().marginLeft;
    double x1 = page.metrics().systemLeft + page.naturalLayoutWidth();
    // The track's final bar line ends the staff: nothing runs on past it.
    // (The whole row's bars: the horizontal view paints a culled part of them.)
    const QList<BarLayout>& rowBars = index < page.rowBarLayouts().size() ? page.rowBarLayouts()[index] : bars;
    if (!rowBars.isEmpty() && rowBars.back().bar + 1 == static_cast<int>(track.bars.size()))
        x1 = std::min(x1, barEnd(rowBars.back()));
    if (page.staffFlags().showNotation)
        for (int k = 0; k < 5; ++k)
            p.drawLine(QPointF(x0, row.notationTop + k * page.metrics().staffSpace),
                       QPointF(x1, row.notationTop + k * page.metrics().staffSpace));
    if (page.staffFlags().showTablature)
        for (int k = 0; k < track.stringCount; ++k)
            p.drawLine(QPointF(x0, row.tabTop + k * page.metrics().tabLineSpacing),
                       QPointF(x1, row.tabTop + k * page.metrics().tabLineSpacing));
    p.restore();
}

void SystemPainter::drawStartLine()
{
    p.save();
    p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(page.metrics().marginLeft, row.notationTop), QPointF(page.metrics().marginLeft, bottomLine));
    p.restore();
}

void SystemPainter::drawLetRingThroughout()
{
    const int trackIndex = index < page.rowTrackIndex().size() ? page.rowTrackIndex()[index] : page.editCursor().track;
    if (!page.trackDisplayOptions(trackIndex).autoLetRing)
        return;
    p.save();
    QFont font(QString::fromLatin1(defaultScoreFontFamily));
    font.setPixelSize(10);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QPointF(page.metrics().marginLeft + 8, row.belowNotationY), QStringLiteral("let ring throughout"));
    p.restore();
}

void SystemPainter::drawClefs()
{
    p.save();
    if (page.staffFlags().showNotation) {
        if (!track.isPercussion) {
            if (track.clefTranspose == 0)
                page.drawGlyph(p, QChar(glyph::trebleClef), page.metrics().marginLeft + 7, row.notationTop + 3 * page.metrics().staffSpace,
                               glyph::clefSize);
            else
                page.drawGlyph(p, QChar(glyph::bassClef), page.metrics().marginLeft + 7, row.notationTop + page.metrics().staffSpace,
                               glyph::clefSize);
        } else {
            p.fillRect(QRectF(page.metrics().marginLeft + 9, row.notationTop + page.metrics().staffSpace, 3, 2 * page.metrics().staffSpace), ink);
            p.fillRect(QRectF(page.metrics().marginLeft + 15, row.notationTop + page.metrics().staffSpace, 3, 2 * page.metrics().staffSpace), ink);
        }
    }
    if (page.staffFlags().showTablature && track.stringCount > 0) {
        const double f = std::min((track.stringCount - 1) / 5.0, 1.0);
        const int pixelSize = static_cast<int>(std::round(f * glyph::tabClefBaseSize));
        // Its outline for the family and size, built once per thread.
        struct TabClef {
            QString family;
            int pixelSize = 0;
            QPainterPath path;
            QRectF bounds;
        };
        thread_local std::vector<TabClef> clefs;
        auto known = std::find_if(clefs.begin(), clefs.end(),
                                  [&](const TabClef& c) { return c.pixelSize == pixelSize && c.family == family; });
        if (known == clefs.end()) {
            if (clefs.size() >= 16)
                clefs.clear();
            QFont font(family);
            if (pixelSize > 0)
                font.setPixelSize(pixelSize);
            TabClef clef{family, pixelSize, {}, {}};
            clef.path.addText(0, 0, font, QString(QChar(glyph::tabClef)));
            clef.bounds = clef.path.boundingRect();
            clefs.push_back(std::move(clef));
            known = clefs.end() - 1;
        }
        const QPainterPath& path = known->path;
        const QRectF b = known->bounds;
        const double cy = row.tabTop + (track.stringCount - 1) * page.metrics().tabLineSpacing / 2;
        const QPointF origin(page.metrics().marginLeft + 8 - b.left(), cy - b.center().y());
        if (pixelSize > 0)
            fillGlyphs(p, path.translated(origin), family, QString(QChar(glyph::tabClef)), pixelSize, origin, ink);
        else
            p.fillPath(path.translated(origin), ink);
    }
    p.restore();
}

bool SystemPainter::barStartIsCrowded(const BarLayout& layout, const Bar& bar, const Bar* previous,
                                      double numberRight) const
{
    const auto barIndex = static_cast<std::size_t>(layout.bar);
    // An alternate-ending bracket that opens here puts its label there.
    const unsigned mask =
        barIndex < cache.alternateEndings.size() ? static_cast<unsigned>(cache.alternateEndings[barIndex]) : 0;
    const unsigned previousMask = barIndex > 0 && barIndex - 1 < cache.alternateEndings.size()
                                      ? static_cast<unsigned>(cache.alternateEndings[barIndex - 1])
                                      : 0;
    if (mask != 0 && (!previous || previousMask != mask))
        return true;
    if (!page.staffFlags().showNotation)
        return false;
    // A key change: its accidentals reach above the staff.
    if (previous && !track.isPercussion && writtenKey(bar.key, transposition) != writtenKey(previous->key, transposition))
        return true;
    // Notes standing high at the bar's start, with accidentals and ledger lines.
    const double s = page.metrics().staffSpace;
    for (const Beat& beat : bar.beats) {
        if (beat.status == 0 || beat.notes.empty() || beatX(layout, beat) - 14 > numberRight)
            continue;
        for (const Note& note : beat.notes)
            if (noteHeadY(track, bar, note, s, transposition) - 1.6 * s < -3)
                return true;
    }
    return false;
}

void SystemPainter::drawBarFurniture(const BarLayout& layout)
{
    const auto barIndex = static_cast<std::size_t>(layout.bar);
    const Bar& bar = track.bars[barIndex];
    const double x0 = barX(layout);
    const double x1 = barEnd(layout);
    const bool last = barIndex + 1 == track.bars.size();
    const Bar* next = last ? nullptr : &track.bars[barIndex + 1];
    const Bar* previous = barIndex > 0 ? &track.bars[barIndex - 1] : nullptr;
    const double tabMid = row.tabTop + (track.stringCount - 1) * page.metrics().tabLineSpacing / 2;

    // Duration warning.
    if (!page.layoutMode().exportMode && bar.badDuration && !bar.editedBadDuration) {
        p.save();
        p.setPen(QPen(QColor(210, 40, 40), 0.8, Qt::SolidLine, Qt::SquareCap));
        if (page.staffFlags().showNotation)
            for (int k = 0; k < 5; ++k)
                p.drawLine(QPointF(x0, row.notationTop + k * page.metrics().staffSpace),
                           QPointF(x1, row.notationTop + k * page.metrics().staffSpace));
        if (page.staffFlags().showTablature)
            for (int k = 0; k < track.stringCount; ++k)
                p.drawLine(QPointF(x0, stringY(k + 1)), QPointF(x1, stringY(k + 1)));
        p.restore();
    }

    // Bar number.
    {
        p.save();
        p.setFont(scoreFont(BarNumbersRole, false, false, 8.22047233581543));
        const QColor configured = scoreTextStyles[BarNumbersRole].color;
        QColor pen = ink;
        if (configured.isValid())
            pen = configured;
        else if (page.colors().paperColor.hsvSaturation() <= 30 && page.colors().paperColor.value() >= 200)
            pen = QColor(Qt::red);
        p.setPen(pen);
        const QString number = QString::number(layout.bar + 1);
        const double width = QFontMetricsF(p.font()).horizontalAdvance(number);
        // Where the start of the bar is taken by other marks, the number
        // stands just before the bar line instead (never on a system's first
        // bar, whose start is free of them).
        const QList<BarLayout>& rowBars = index < page.rowBarLayouts().size() ? page.rowBarLayouts()[index] : bars;
        const bool before = !rowBars.isEmpty() && rowBars.front().bar != layout.bar
                            && barStartIsCrowded(layout, bar, previous, x0 + 5 + width);
        p.drawText(QPointF(before ? x0 - 2 - width : x0 + 3, row.notationTop - 3), number);
        p.restore();
    }

    // Signatures.
    if (page.staffFlags().showNotation) {
        KeyTimeChange change;
        if (!previous) {
            change.showTime = true;
            change.showKey = !track.isPercussion;
            change.previousKey = 0;
            change.key = writtenKey(bar.key, transposition);
        } else {
            change.showTime = bar.numerator != previous->numerator || bar.denominator != previous->denominator;
            change.previousKey = writtenKey(previous->key, transposition);
            change.key = writtenKey(bar.key, transposition);
            change.showKey = change.key != change.previousKey && !track.isPercussion;
        }
        if (change.showTime || change.showKey)
            page.drawKeyAndTimeSignature(p, track, layout, change, x0, row.notationTop);
    }

    // Closing bar line.
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        const QTransform t = p.deviceTransform();
        double w = 3.2;
        double x = x1;
        if (!page.isPrintQuality()) {
            const double s = std::max(std::hypot(t.m11(), t.m12()), 0.001);
            w = std::max<double>(std::round(3.2 * s), 1) / s;
            if (t.isInvertible()) {
                const QPointF d = t.map(QPointF(x1, row.notationTop));
                x = t.inverted().map(QPointF(std::round(d.x()) + 0.5, d.y())).x();
            }
        }
        const bool heavy = bar.repeatClose >= 0 || last;
        auto lines = [&](double lx, double width) {
            p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap));
            if (page.staffFlags().showNotation)
                p.drawLine(QPointF(lx, row.notationTop), QPointF(lx, notationBottom));
            if (page.staffFlags().showTablature)
                p.drawLine(QPointF(lx, row.tabTop), QPointF(lx, tabBottom));
        };
        lines(x, heavy ? 2.4 : 1.0);
        const bool nextChanges =
            next && (next->hasMarker || !next->marker.empty() || next->key != bar.key || next->minor != bar.minor);
        if (bar.hasDoubleBar || nextChanges || bar.repeatClose >= 0 || last)
            lines(x - w, 1.0);
        p.restore();
    }

    // Line-break icons.
    if (!page.layoutMode().exportMode && (bar.lineBreak == 1 || bar.lineBreak == 2)) {
        const QPixmap& icon = lineBreakIcon(bar.lineBreak);
        if (!icon.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawPixmap(QRectF(x1 - 16, row.notationTop - 16, 12, 12), icon, QRectF(icon.rect()));
            p.restore();
        }
    }

    // Repeat signs.
    if (bar.repeatClose >= 0) {
        if (page.staffFlags().showNotation)
            page.drawRepeatDots(&p, x1 - 8, row.notationTop + 2 * page.metrics().staffSpace, page.metrics().staffSpace);
        if (page.staffFlags().showTablature)
            page.drawRepeatDots(&p, x1 - 8, tabMid, page.metrics().tabLineSpacing);
    }
    if (bar.isRepeatOpen) {
        const double x = previous ? x0 : x0 + layout.contentStart - 34.01574803149607;
        p.save();
        auto lines = [&](double lx, double width) {
            p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            if (page.staffFlags().showNotation)
                p.drawLine(QPointF(lx, row.notationTop), QPointF(lx, notationBottom));
            if (page.staffFlags().showTablature)
                p.drawLine(QPointF(lx, row.tabTop), QPointF(lx, tabBottom));
        };
        lines(x, 2.4);
        lines(x + 3.2, 1.0);
        p.restore();
        if (page.staffFlags().showNotation)
            page.drawRepeatDots(&p, x + 8, row.notationTop + 2 * page.metrics().staffSpace, page.metrics().staffSpace);
        if (page.staffFlags().showTablature)
            page.drawRepeatDots(&p, x + 8, tabMid, page.metrics().tabLineSpacing);
    }

    // Direction sign.
    const double dirY = row.directionY + 11;
    if (!bar.direction.empty()) {
        if (bar.direction == "Fine") {
            page.drawScoreText(p, QStringLiteral("Fine"), 13, true, true, x1 - 30, dirY + 5, noScoreTextRole);
        } else {
            const int n = (bar.direction == "Double Coda" || bar.direction == "Segno Segno") ? 2 : 1;
            const bool coda = bar.direction.find("Coda") != std::string::npos;
            for (int k = 0; k < n; ++k) {
                const double x = x0 + 9 + 17 * k;
                p.save();
                p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::FlatCap));
                if (coda) {
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(x - 5.5, dirY - 5.5, 11, 11));
                    p.drawLine(QPointF(x - 8, dirY), QPointF(x + 8, dirY));
                    p.drawLine(QPointF(x, dirY - 8), QPointF(x, dirY + 8));
                } else {
                    page.drawScoreText(p, QStringLiteral("S"), 22, true, true, x - 6, dirY + 7, noScoreTextRole);
                    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::SquareCap));
                    p.drawLine(QPointF(x - 7, dirY + 8), QPointF(x + 7, dirY - 8));
                    p.setPen(Qt::NoPen);
                    p.setBrush(ink);
                    p.drawEllipse(QRectF(x - 6 - 1.2, dirY - 4 - 1.2, 2.4, 2.4));
                    p.drawEllipse(QRectF(x + 6 - 1.2, dirY + 4 - 1.2, 2.4, 2.4));
                }
                p.restore();
            }
        }
    }

    // Jump text.
    if (!bar.fromDirection.empty()) {
        const QString text = QString::fromStdString(directionText(bar.fromDirection));
        QFont font = scoreFont(noScoreTextRole, true, true, 12);
        font.setItalic(true);
        font.setWeight(QFont::Bold);
        const double y = row.directionY + (bar.direction == "Fine" ? 35 : 17);
        p.save();
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QPointF(x1 - 3 - QFontMetricsF(font).horizontalAdvance(text), y), text);
        p.restore();
    }

    // Triplet feel.
    QChar feel;
    if (!previous) {
        if (bar.tripletFeel != 0)
            feel = QChar(bar.tripletFeel == 1 ? 'd' : bar.tripletFeel == 2 ? 'e' : 'g');
    } else if (bar.tripletFeel != previous->tripletFeel) {
        if (bar.tripletFeel == 1)
            feel = QChar('d');
        else if (bar.tripletFeel == 2)
            feel = QChar('e');
        else
            feel = QChar(previous->tripletFeel == 1 ? 'f' : 'g');
    }
    if (!feel.isNull()) {
        const QPainterPath path = glyphPath(family, feel, glyph::tripletFeelSize);
        const QRectF b = path.boundingRect();
        p.fillPath(path.translated(x0 + 12 - b.left(), row.tripletFeelY - 1 - b.top()), ink);
    }

    // Alternate-ending bracket.
    const unsigned mask = barIndex < cache.alternateEndings.size()
                              ? static_cast<unsigned>(cache.alternateEndings[barIndex])
                              : static_cast<unsigned>(bar.repeatAlternative);
    if (mask != 0) {
        const double y = row.endingY + 2;
        p.save();
        p.setPen(QPen(ink, 0.7, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x0 + 1, y), QPointF(x1, y));
        const unsigned previousMask = barIndex > 0 && barIndex - 1 < cache.alternateEndings.size()
                                          ? static_cast<unsigned>(cache.alternateEndings[barIndex - 1])
                                          : 0u;
        const bool starts = !previous || previousMask != mask || (!bars.isEmpty() && bars.front().bar == layout.bar);
        if (starts) {
            p.drawLine(QPointF(x0 + 1, y), QPointF(x0 + 1, y + 8));
            QStringList labels;
            for (int k = 0; k < 8; ++k)
                if (mask & (1u << k))
                    labels << QStringLiteral("%1.").arg(k + 1);
            page.drawScoreText(p, labels.join(QStringLiteral(", ")), 10, false, false, x0 + 5, y + 12,
                               noScoreTextRole);
        }
        if (bar.repeatClose >= 0)
            p.drawLine(QPointF(x1, y), QPointF(x1, y + 8));
        p.restore();
    }

    // Repeat count.
    if (bar.repeatClose > 1) {
        const QString text = page.repeatCountText(track, layout.bar);
        QFont font(QString::fromLatin1(defaultScoreFontFamily));
        font.setPixelSize(10);
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        page.drawScoreText(p, text, 10, false, false, x1 - w - 1, row.endingY + (mask != 0 ? 27 : 25),
                           noScoreTextRole);
    }
}

}  // namespace tavlo::paint
