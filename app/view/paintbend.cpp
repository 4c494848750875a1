// Bend curves with arrowheads, whammy-bar polylines, bend spans across
// beats, bars and systems, and the beam polygon.

#include "view/painter.h"

#include "score/bendamount.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

using namespace tavlo;

namespace tavlo {

namespace {

// Level in y: compared after adding 1000, as floating point values.
bool levelY(double a, double b)
{
    // The shift by 1000 keeps the relative tolerance usable near zero: 0 and 1e-10 count as level,
    // where an unshifted test would measure against a minimum of 0 and fail.
    a += 1000;
    b += 1000;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Point i of a bend curve lies on the straight rise or fall from the point
// before it to the point after it: a steady (linear) bend passes through it
// and the curve draws the whole run as one step with one arrow.
bool insideLinearRun(const QPolygonF& points, qsizetype i)
{
    if (i <= 0 || i + 1 >= points.size())
        return false;
    const QPointF a = points[i - 1];
    const QPointF b = points[i];
    const QPointF c = points[i + 1];
    // The turn test below looks only at the sine of the angle, which is also small when the second
    // segment doubles back; requiring two rises or two falls rules that out.
    if (levelY(a.y(), b.y()) || levelY(b.y(), c.y()) || (b.y() < a.y()) != (c.y() < b.y()))
        return false;
    // The two segments point the same way within about 8 degrees.
    const double cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
    const double lengths = std::hypot(b.x() - a.x(), b.y() - a.y()) * std::hypot(c.x() - b.x(), c.y() - b.y());
    return lengths > 0 && std::abs(cross) <= 0.15 * lengths;
}

}  // namespace

// Slopes take the painter's own pen, level stretches a dotted one. A level stretch at the very end
// is left out: heights 0, 6, 6 draw only the first line.
void drawBendPolyline(QPainter& painter, const QPolygonF& points)
{
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::FlatCap);
    QPen dotted = pen;
    dotted.setStyle(Qt::DotLine);
    painter.save();
    for (qsizetype i = 1; i < points.size(); ++i) {
        const bool level = levelY(points[i - 1].y(), points[i].y());
        if (level && i + 1 == points.size())
            break;
        painter.setPen(level ? dotted : pen);
        painter.drawLine(points[i - 1], points[i]);
    }
    painter.restore();
}

// Scales the glyph's outline to `height` and puts its tip at y: the top of its box for an up
// arrow, the bottom for a down arrow. The fill takes the pen's colour, so the pen must be set
// before the call.
void drawBendArrow(QPainter& painter, const QString& family, bool up, double x, double y, double height)
{
    const QPainterPath path = glyphPath(family, QChar(up ? glyph::arrowUp : glyph::arrowDown), glyph::arrowSize);
    const QRectF box = path.boundingRect();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const double s = height / box.height();
    QTransform t;
    // QTransform applies the later scale to a point first, so this shift must use the scaled box:
    // with box.top() -10, s 0.4 and y 50 the shift is 54, and -10 * 0.4 + 54 lands on 50.
    t.translate(x - box.center().x() * s, up ? y - box.top() * s : y - box.bottom() * s);
    t.scale(s, s);
    painter.fillPath(t.map(path), painter.pen().color());
}

// Points that insideLinearRun accepts are passed over, so `from` stays at the start of the run:
// evenly spaced points at y 30, 24 and 18 give one curve from 30 to 18 with one arrow.
void drawBendCurve(QPainter& painter, const QPolygonF& points, const QString& family, double arrowSize)
{
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    QPen dotted = pen;
    dotted.setStyle(Qt::DotLine);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    qsizetype from = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (insideLinearRun(points, i))
            continue;
        const QPointF p0 = points[from];
        const QPointF p1 = points[i];
        from = i;
        if (levelY(p0.y(), p1.y())) {
            painter.setPen(dotted);
            painter.drawLine(p0, p1);
            continue;
        }
        painter.setPen(pen);
        QPainterPath path(p0);
        // Both control points sit at the starting height, the second directly above or below p1,
        // so the curve leaves level and arrives vertically, in line with the arrow.
        path.cubicTo(QPointF((p0.x() + p1.x()) / 2, p0.y()), QPointF(p1.x(), p0.y()), p1);
        painter.drawPath(path);
        drawBendArrow(painter, family, p0.y() > p1.y(), p1.x(), p1.y(), arrowSize);
    }
    painter.restore();
}

}  // namespace tavlo

void ScorePage::drawBeam(QPainter& painter, bool up, int level, double x1, double y1, double x2, double y2)
{
    const double s = up ? 1.0 : -1.0;
    // As y grows downwards, `up` stacks further levels and the thickness down, the other case up.
    // With `up`, level 3 starts at y1 + 10.
    const double offset = s * 5 * (level - 1);
    const double thickness = s * beamThickness;
    QPolygonF polygon;
    polygon << QPointF(x1 - 0.425, y1 + offset) << QPointF(x2 + 0.425, y2 + offset)
            << QPointF(x2 + 0.425, y2 + offset + thickness) << QPointF(x1 - 0.425, y1 + offset + thickness);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(textColor);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    painter.restore();
    painter.setBrush(Qt::NoBrush);
}

namespace tavlo::paint {

namespace {

void drawLabel(ScorePage& page, QPainter& p, const QString& text, double x, double y, bool above,
               double minX = -1e9, double maxX = 1e9)
{
    const double w = QFontMetricsF(scoreFont(noScoreTextRole, false, false, 9)).horizontalAdvance(text);
    // std::clamp needs its bounds in order, so a text wider than the space gets minX for both:
    // limits 10 and 30 with a width of 40 put it at 10.
    const double left = std::clamp(x - w / 2, minX, std::max(minX, maxX - w));
    page.drawScoreText(p, text, 9, false, false, left, above ? y - 5 : y + 12, noScoreTextRole);
}

}  // namespace

// Draws the curve of a single beat; drawBendSpan does the same for tied beats. Positions run from
// 0 to 12 across the width: x 100 and limit 148 give a start of 107 and a width of 41, so position
// 6 lies at 127.5. With `yOffsets` the curve runs from x to endX.
void SystemPainter::drawBeatBend(const std::vector<BendPoint>& points, bool whammyBar,
                                 const QVarLengthArray<double, 8>* yOffsets, double baseY, double x, double limit,
                                 long endX)
{
    if (points.empty())
        return;
    const double unit = whammyBar ? 3 : 6;
    double start = x + 7;
    double width = std::max(limit - (x + 7), 14.0);
    if (yOffsets) {
        start = x;
        width = static_cast<double>(endX) - x;
    }
    QPolygonF poly;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double px = start + points[i].position * width / 12;
        const double py = yOffsets && static_cast<qsizetype>(i) < yOffsets->size()
                              ? (*yOffsets)[static_cast<qsizetype>(i)] + row.tabTop
                              : baseY - points[i].value * unit;
        poly << QPointF(px, py);
    }
    // A string bend that starts away from zero gets an extra point on the base line, so the curve
    // opens with a step and the label loop, which starts at 1, still reaches the first amount.
    if (!whammyBar && points.front().value != 0)
        poly.prepend(QPointF(start, baseY));
    p.save();
    p.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (whammyBar)
        drawBendPolyline(p, poly);
    else
        drawBendCurve(p, poly, family, 4);
    const qsizetype offset = poly.size() - static_cast<qsizetype>(points.size());
    for (qsizetype i = whammyBar ? 0 : 1; i < poly.size(); ++i) {
        if (i > 0 && levelY(poly[i - 1].y(), poly[i].y()))
            continue;
        if (!whammyBar && insideLinearRun(poly, i))
            continue;
        if (i == 0 && whammyBar && poly.size() > 0 && points.front().value == 0)
            continue;
        int v = 0;
        bool above = false;
        if (whammyBar) {
            v = points[static_cast<std::size_t>(i - offset)].value;
            above = v > 0;
        } else {
            // Works the amount back from the drawn height, since poly may hold one point more than
            // `points`: baseY 100 and y 88 give 2. The 6 must match `unit` for string bends.
            v = roundAway((baseY - poly[i].y()) / 6);
            above = poly[i].y() < poly[i - 1].y();
        }
        if (v == 0)
            continue;
        drawLabel(page, p, bendAmountText(v, !whammyBar), poly[i].x(), poly[i].y(), above);
    }
    p.restore();
}

// Draws the part of a tied bend that falls on this system. Each visible segment maps its ticks to
// x on a scale of its own, but the points are collected first and drawn as one curve, so that it
// runs on through the joins.
void SystemPainter::drawBendSpan(const BendSpan& span, double clipLeft, double clipRight)
{
    if (bars.isEmpty() || span.segments.empty())
        return;
    const bool full = page.layoutMode().exportMode || !page.displayOptions().dimOtherVoices || page.isPlaybackDimmingOff()
                      || span.voice == page.editCursor().voice;
    p.save();
    p.setOpacity(full ? 1.0 : 0.35);
    p.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.setClipRect(QRectF(clipLeft + 2, row.top, clipRight - clipLeft - 4, row.bottom - row.top), Qt::IntersectClip);
    const int firstBar = bars.front().bar;
    const int lastBar = bars.back().bar;
    const Bar& fb = track.bars[static_cast<std::size_t>(firstBar)];
    const Bar& lb = track.bars[static_cast<std::size_t>(lastBar)];
    const long visibleStart = fb.start;
    const long visibleEnd = static_cast<long>(lb.start) + lb.length;
    const double lead = span.curveY.isEmpty() ? 7 : 0;
    QPolygonF points;
    struct Label {
        QString text;
        QPointF at;
        bool above;
    };
    std::vector<Label> labels;
    qsizetype pointIndex = 0;
    bool firstPoint = true;
    for (std::size_t s = 0; s < span.segments.size(); ++s) {
        const BendSegment& seg = span.segments[s];
        if (!(seg.endTick > visibleStart && seg.startTick < visibleEnd)) {
            // `pointIndex` counts points over the whole span, as curveY does, so a segment on
            // another system must still advance it. Clearing `firstPoint` stops a later system
            // from treating its first point as the span's.
            pointIndex += static_cast<qsizetype>(seg.points.size());
            firstPoint = false;
            continue;
        }
        const long from = std::max<long>(visibleStart, seg.startTick);
        const long to = std::min<long>(seg.endTick, visibleEnd);
        double xStart = 0;
        if (seg.bar < firstBar) {
            xStart = clipLeft + 2;
        } else {
            const BarLayout* l = layoutOf(seg.bar);
            xStart = (l ? page.tickX(*l, static_cast<int>(from)) : clipLeft + 2) + (s == 0 ? lead : 0);
        }
        const int nextBar = s + 1 < span.segments.size() ? span.segments[s + 1].bar : span.lastBar;
        double xEnd = 0;
        if (nextBar > lastBar) {
            xEnd = clipRight - 2;
        } else {
            // The segment ends where the next one starts (or the span's last
            // beat ends), in that bar: a tie may carry it past its own bar.
            const BarLayout* l = layoutOf(nextBar);
            xEnd = (l ? page.tickX(*l, static_cast<int>(to)) : clipRight - 2) - (s + 1 == span.segments.size() ? lead : 0);
        }
        const double scale = std::max(xEnd - xStart, 1.0) / std::max<double>(to - from, 1);
        if (s == 0 && span.string > 0 && !seg.points.empty() && seg.points.front().value != 0)
            points << QPointF(xStart, (span.string - 1) * page.metrics().tabLineSpacing + row.tabTop - 2);
        for (const BendPoint& bp : seg.points) {
            double y = 0;
            // bendSpans uses the same formulas for minY and maxY, so the two must change together.
            // Without curveY, value 4 on string 3 gives 2 * tabLineDistance - 2 - 24, measured
            // from the tablature's top.
            if (span.string > 0)
                y = pointIndex < span.curveY.size() ? span.curveY[pointIndex]
                                                    : (span.string - 1) * tabLineDistance - 2 - bp.value * 6;
            else
                y = pointIndex < span.curveY.size() ? span.curveY[pointIndex]
                                                    : (span.highString - 1) * tabLineDistance + 7 - bp.value * 3;
            y += row.tabTop;
            const double tick = seg.startTick + (seg.endTick - seg.startTick) * bp.position / 12.0;
            // A point before `from` lands left of the visible part and one after `to` lands right
            // of it. They are kept so that the curve reaches the edge, where the clip cuts it.
            const QPointF pt(xStart + (tick - from) * scale, y);
            ++pointIndex;
            // The range is half open so that a point on a system break is labelled once: by the
            // next system, unless its segment ends there, because the next system skips such a
            // segment.
            const bool visible = tick >= visibleStart && (tick < visibleEnd || (tick == visibleEnd && seg.endTick == visibleEnd));
            const QPointF previous = points.isEmpty() ? QPointF(-1e9, -1e9) : points.back();
            // Where a segment starts on the point the last one ended at, the duplicate is dropped,
            // as a zero-length step would break up a linear run. `pointIndex` has already moved
            // on, so the heights stay in step.
            if (!points.isEmpty() && qFuzzyCompare(previous.x() + 1000, pt.x() + 1000) && levelY(previous.y(), pt.y())) {
                firstPoint = false;
                continue;
            }
            if (visible) {
                if (firstPoint) {
                    if (span.string == 0 && bp.value != 0)
                        labels.push_back({bendAmountText(bp.value, false), pt, bp.value > 0});
                } else if (bp.value != 0 && !points.isEmpty() && previous.y() != pt.y()) {
                    const bool above = span.string > 0 ? pt.y() < previous.y() : bp.value > 0;
                    labels.push_back({bendAmountText(bp.value, span.string > 0), pt, above});
                }
            }
            firstPoint = false;
            points << pt;
        }
    }
    if (span.string > 0)
        drawBendCurve(p, points, family, 4);
    else
        drawBendPolyline(p, points);
    for (const Label& l : labels)
        drawLabel(page, p, l.text, l.at.x(), l.at.y(), l.above, clipLeft + 2, clipRight - 2);
    p.restore();
}

void SystemPainter::drawBendSpans()
{
    if (!page.staffFlags().showTablature || bars.isEmpty())
        return;
    const double clipLeft = page.metrics().marginLeft;
    const double clipRight = page.metrics().systemLeft + page.naturalLayoutWidth();
    for (const BarLayout& layout : bars) {
        auto it = cache.bendSpans.spansByBar.find(layout.bar);
        if (it == cache.bendSpans.spansByBar.end())
            continue;
        for (qint64 index : it->second) {
            if (index < 0 || index >= static_cast<qint64>(cache.bendSpans.spans.size()))
                continue;
            const BendSpan& span = cache.bendSpans.spans[static_cast<std::size_t>(index)];
            // Draws a span once per system: at its own first bar when it starts here, or at the
            // system's first bar when it comes over from an earlier one.
            if (layout.bar == bars.front().bar || layout.bar == span.firstBar)
                drawBendSpan(span, clipLeft, clipRight);
        }
    }
}

}  // namespace tavlo::paint
