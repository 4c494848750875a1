// Marks above the staff (beat texts, chord names, section markers), the
// lyrics of a system and the screen overlays (cursor, selection, playhead).

#include "view/painter.h"

#include "shell/textstyles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

using namespace tavlo;

// Draws a translucent fill with an opaque outline. The outline takes the separate border colour
// only while color still equals reference; a different colour is outlined in itself, so the frame
// always matches a custom fill. Painter pen and brush stay changed afterwards, so callers save and
// restore around it.
void ScorePage::fillHighlightRect(QPainter* painter, QRectF rect, QColor color, int alpha, QColor reference,
                                  QColor border)
{
    // Written as negations so that a NaN size is turned away along with zero and negative ones.
    // paintOverlays relies on this when it passes a null rectangle for a cursor that is not shown.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return;
    painter->setPen(QPen(color == reference ? border : color, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The alpha goes on a copy, since the pen above must keep the full opacity of color.
    QColor fill = color;
    fill.setAlpha(alpha);
    painter->setBrush(fill);
    painter->drawRect(rect);
}

// Builds one rectangle per row for the stretch between two (bar, tick) positions of the current
// track, given in either order. A non-null area limits the work to rows that touch it, and
// endsOnly leaves out the rows in the middle. Positions outside the track or the layout give an
// empty list.
QList<QRectF> ScorePage::rangeRects(int barA, long tickA, int barB, long tickB, bool wholeBars, bool endsOnly,
                                    const QRectF* area) const
{
    QList<QRectF> out;
    if (!score || currentTrack < 0 || currentTrack >= static_cast<int>(score->tracks.size()))
        return out;
    const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
    if (track.bars.empty())
        return out;
    int barEarly = barA;
    long tickEarly = tickA;
    int barLate = barB;
    long tickLate = tickB;
    // Pairs compare by bar first and by tick second, so (3, 0) and (2, 960) are swapped although
    // the second tick is larger.
    if (std::make_pair(barA, tickA) > std::make_pair(barB, tickB)) {
        std::swap(barEarly, barLate);
        std::swap(tickEarly, tickLate);
    }
    // After the swap barEarly is the smaller bar, so testing it against zero and barLate against
    // the sizes covers both ends. barToRow is checked apart from the track because it is indexed
    // by bar just below.
    if (barEarly < 0 || barLate >= static_cast<int>(track.bars.size()) || barLate >= static_cast<int>(barToRow.size()))
        return out;
    const int rowEarly = barToRow[static_cast<std::size_t>(barEarly)];
    const int rowLate = barToRow[static_cast<std::size_t>(barLate)];
    if (rowEarly < 0 || rowEarly > rowLate || rowLate >= static_cast<int>(rows.size()))
        return out;
    int start = rowEarly;
    if (area) {
        // Binary search for the first row whose bottom reaches the area, with one unit of slack.
        // It needs rows to be ordered from top to bottom, as does the early break in the loop.
        const auto first = std::partition_point(rows.begin(), rows.end(), [&](const SystemRow& r) {
            return rowBottom(r) < area->top() - 1;
        });
        start = std::max(rowEarly, static_cast<int>(first - rows.begin()));
        if (start > rowLate)
            return out;
    }
    for (int r = start; r <= rowLate; ++r) {
        const SystemRow& row = rows[static_cast<std::size_t>(r)];
        if (area && row.top > area->bottom() + 1)
            break;
        // Rows of other tracks can lie between the first and last row and are passed over. A row
        // with no entry in rowTracks counts as belonging to the current track.
        if (r < static_cast<int>(rowTracks.size()) && rowTracks[static_cast<std::size_t>(r)] != currentTrack)
            continue;
        if (r >= static_cast<int>(rowBars.size()))
            break;
        const QList<BarLayout>& layouts = rowBars[static_cast<std::size_t>(r)];
        // The range lo to hi holds this row's bars from barEarly to barLate inclusive, which
        // requires the layouts to be sorted by bar. It is empty when the row has none of them, and
        // then no rectangle is added.
        auto lo = std::lower_bound(layouts.begin(), layouts.end(), barEarly,
                                   [](const BarLayout& l, int b) { return l.bar < b; });
        auto hi = std::upper_bound(layouts.begin(), layouts.end(), barLate,
                                   [](int b, const BarLayout& l) { return b < l.bar; });
        const double h = rowBottom(row) - row.top;
        // Insets the rectangle at top and bottom by 15% of the row height, limited to 5: a height
        // of 20 gives 3, a height of 60 would give 9 and is cut to 5. A negative or NaN result
        // becomes 0.
        double d = 0.15 * h;
        if (!(d > 0))
            d = 0;
        d = std::min(d, 5.0);
        QRectF united;
        auto xOf = [](const BarLayout& b, long tick, double fallback) {
            // beatX is keyed by int, so the tick is clamped before the cast to keep a huge value
            // from wrapping onto another beat. A tick without a beat of its own uses the fallback.
            auto it = b.beatX.find(static_cast<int>(std::clamp<long>(tick, INT32_MIN, INT32_MAX)));
            return it != b.beatX.end() ? it->second : fallback;
        };
        auto add = [&](double left, double right) {
            // At least one unit in each direction, so that a collapsed bar still yields a visible
            // rectangle and passes the size test below.
            const QRectF rect(left, row.top + d, std::max(right - left, 1.0), std::max(h - 2 * d, 1.0));
            united = united.isNull() ? rect : united.united(rect);
        };
        if (lo != hi) {
            if (wholeBars) {
                const BarLayout& a = *lo;
                const BarLayout& z = *(hi - 1);
                add(systemLeft + a.x, systemLeft + z.x + z.width);
            } else {
                // Only the outer bars are cut at their ticks, with 9 units of margin around the
                // beat; bars between them count in full. Both cuts apply when the range lies in
                // one bar: with it->x at 100 and both ticks at offset 40, the result runs from 131
                // to 149 past systemLeft.
                for (auto it = lo; it != hi; ++it) {
                    double left = systemLeft + it->x;
                    double right = left + it->width;
                    if (it->bar == barEarly)
                        left = systemLeft + it->x + xOf(*it, tickEarly, it->contentStart) - 9;
                    if (it->bar == barLate)
                        right = systemLeft + it->x + xOf(*it, tickLate, it->contentEnd) + 9;
                    add(left, right);
                }
            }
        }
        if (united.width() > 0 && united.height() > 0)
            out.push_back(united);
        // Jumps to the last row: for rows 2 to 7, r becomes 6 after row 2 and the loop increment
        // makes it 7. Rows skipped by the continue above do not get here, so the jump follows the
        // first row of the current track.
        if (endsOnly && r < rowLate)
            r = rowLate - 1;
    }
    return out;
}

// Turns two ticks into bar positions and asks rangeRects for the end rows only, which is enough
// for the loop brackets. The front of the list holds the start and the back holds the end; they
// are the same rectangle when all fits in one row.
QList<QRectF> ScorePage::tickRangeRects(long tickFrom, long tickTo, bool wholeBars) const
{
    if (!score || currentTrack < 0 || currentTrack >= static_cast<int>(score->tracks.size()))
        return {};
    const auto& bars = score->tracks[static_cast<std::size_t>(currentTrack)].bars;
    auto barOf = [&](long tick) {
        // Finds the first bar that starts after the tick and steps back one. With bars at 0, 3840
        // and 7680, tick 4000 finds index 2 and returns 1. A tick before the first bar, or an
        // empty track, returns -1, while a tick past the end returns the last bar.
        auto it = std::upper_bound(bars.begin(), bars.end(), tick, [](long t, const Bar& b) { return t < b.start; });
        return static_cast<int>(it - bars.begin()) - 1;
    };
    const int from = barOf(tickFrom);
    const int to = barOf(tickTo);
    if (from < 0 || to < 0 || to < from)
        return {};
    return rangeRects(from, tickFrom, to, tickTo, wholeBars, true, nullptr);
}

// Paints from bottom to top: selection, secondary cursor, active cursor, loop brackets, playhead.
// Selection and cursors are left out during playback, which a playbackTick of zero or more
// signals. The outer save and restore keep the pens and brushes set here from reaching the caller.
void ScorePage::paintOverlays(QPainter* painter, const QRectF& area)
{
    shownOverlayState = overlayState();
    shownCursorBoxes = cursorBoxes();
    painter->save();
    const bool playing = playbackTick >= 0;
    // The visible area is passed on so that a long selection costs only the rows being repainted.
    if (!playing && selectionActive && score)
        for (const QRectF& r : rangeRects(selectionAnchorBar, selectionAnchorTick, selectionEndBar, selectionEndTick,
                                          wholeBarSelection, false, &area))
            fillHighlightRect(painter, r, selectionColor, 45, QColor(115, 185, 240), QColor(130, 200, 255));
    if (!playing && score) {
        QRectF secondary;
        // The active cursor sits on one staff and the secondary one mirrors it on the other. From
        // the notation side the mirror needs a visible tablature, no selection and a note on the
        // cursor's string; from the tablature side it has none of these conditions here.
        if (cursorOnNotation) {
            if (!selectionActive && cursorOnNote && showTablature && currentTrack >= 0
                && currentTrack < static_cast<int>(score->tracks.size())) {
                const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
                if (cursorBar >= 0 && cursorBar < static_cast<int>(track.bars.size())) {
                    // Counts only beats of the cursor's voice, because cursorBeat is an index
                    // within that voice. For beats in voices 0, 1, 0 with cursorVoice 0,
                    // cursorBeat 1 picks the third beat.
                    int index = 0;
                    for (const Beat& beat : track.bars[static_cast<std::size_t>(cursorBar)].beats) {
                        if (beat.voice != cursorVoice)
                            continue;
                        if (index++ != cursorBeat)
                            continue;
                        if (std::any_of(beat.notes.begin(), beat.notes.end(),
                                        [&](const Note& n) { return n.string == cursorString; }))
                            secondary = cursorRect();
                        break;
                    }
                }
            }
        } else {
            secondary = notationCaretRect();
        }
        fillHighlightRect(painter, secondary, secondaryCursorColor, 105, QColor(85, 85, 85), QColor(105, 105, 105));
        if (!selectionActive)
            fillHighlightRect(painter, cursorOnNotation ? notationCaretRect() : cursorRect(), activeCursorColor, 45,
                              QColor(230, 195, 0), QColor(255, 235, 0));
    }
    painter->setBrush(Qt::NoBrush);
    // The end tick is exclusive, so a loop whose start equals its end is empty and gets no
    // brackets.
    if (score && loopStartTick >= 0 && loopStartTick < loopEndTick) {
        // Red is used on bright paper with little colour, such as white with saturation 0 and
        // value 255; on darker or tinted paper the brackets take the text colour.
        const QColor colour = paperColor.hsvSaturation() <= 30 && paperColor.value() >= 200 ? QColor(Qt::red) : textColor;
        // Without a usable last tick the one before the exclusive end is taken. For a loop from 0
        // to 3840 that is 3839, which stays in the first bar, where 3840 would already select the
        // next bar.
        const long last = loopLastTick < loopStartTick ? loopEndTick - 1 : loopLastTick;
        const QList<QRectF> rects = tickRangeRects(loopStartTick, last, loopWholeBars);
        if (!rects.isEmpty()) {
            painter->save();
            painter->setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(Qt::NoBrush);
            // The opening bracket has its arms pointing right and the closing one has them
            // pointing left, each 9 units into the loop.
            const QRectF& a = rects.front();
            painter->drawLine(QPointF(a.x(), a.y()), QPointF(a.x(), a.bottom()));
            painter->drawLine(QPointF(a.x(), a.y()), QPointF(a.x() + 9, a.y()));
            painter->drawLine(QPointF(a.x(), a.bottom()), QPointF(a.x() + 9, a.bottom()));
            const QRectF& z = rects.back();
            painter->drawLine(QPointF(z.right(), z.y()), QPointF(z.right(), z.bottom()));
            painter->drawLine(QPointF(z.right(), z.y()), QPointF(z.right() - 9, z.y()));
            painter->drawLine(QPointF(z.right(), z.bottom()), QPointF(z.right() - 9, z.bottom()));
            painter->restore();
        }
    }
    if (score) {
        const QRectF r = playbackCursorRect();
        if (r.width() > 0 && r.height() > 0) {
            QPen pen(playheadColor, playheadThickness, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            // A cosmetic pen keeps its width on screen whatever the zoom of the painter.
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->drawLine(QPointF(r.x() + r.width() / 2, r.y()), QPointF(r.x() + r.width() / 2, r.bottom()));
        }
    }
    painter->restore();
}

// Measures how far bar numbers, clefs and key signatures reach above the top staff line.
// drawBarMarker uses it as the first limit for the marker. The result is a positive height,
// although the paths use negative y above the line.
double ScorePage::staffFurnitureHeight() const
{
    const QFontMetricsF numbers(scoreFont(BarNumbersRole, false, false, 8.22047233581543));
    double height = 3 + numbers.ascent();
    if (showNotation) {
        const auto reach = [&](const QPainterPath& path) { height = std::max(height, -path.boundingRect().top()); };
        // The clefs are moved to their place on the staff before measuring, three spaces below the
        // top line for treble and one for bass, since only the part above that line counts.
        reach(glyphPath(musicFontFamily, QChar(glyph::trebleClef), glyph::clefSize).translated(0, 3 * staffSpace));
        reach(glyphPath(musicFontFamily, QChar(glyph::bassClef), glyph::clefSize).translated(0, staffSpace));
        // Both ends of the key range are measured in both clefs, so the height holds for any key
        // between them and does not change from bar to bar.
        for (bool bass : {false, true})
            for (int key : {-7, 7})
                reach(keySignaturePath(musicFontFamily, 0, key, bass));
    }
    return height;
}

// Draws text line by line with its top left corner at the given point and returns the height used.
// An empty text still counts as one line, because splitting it yields one empty string.
double ScorePage::drawTextBlock(QPainter* painter, int role, const QString& text, double size, bool bold, int style,
                                QPointF at, QColor color)
{
    QFont font(scoreFontFamily(role));
    // QFont needs a pixel size above zero. Only the font is rounded; line spacing and the returned
    // height use the exact size.
    const int pixels = std::max(roundAway(size), 1);
    font.setPixelSize(pixels);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style != 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const double ascent = QFontMetricsF(font).ascent();
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    // The ascent turns the top of each line into the baseline drawText expects. At size 10 the
    // baselines are 11 apart.
    for (int k = 0; k < lines.size(); ++k)
        painter->drawText(QPointF(at.x(), at.y() + k * size * 1.1 + ascent), lines[k]);
    painter->restore();
    return lines.size() * size * 1.1;
}

namespace tavlo::paint {

namespace {

// The style of a text role after user settings and defaults have been merged; size is in pixels at
// 96 per inch.
struct RoleText {
    double size;
    bool bold;
    bool italic;
    QColor color;
};

// Resolves each property on its own, so a style may set just a colour and keep the default size
// and weight. The role indexes both tables unchecked and must be valid for them.
RoleText roleText(int role, double defaultSize, const QColor& ink)
{
    const ScoreTextStyle& style = scoreTextStyles[static_cast<std::size_t>(role)];
    RoleText t;
    // Points become pixels, so 9 pt gives 12. Zero or less means no size was chosen.
    t.size = style.pointSize > 0 ? style.pointSize * 96.0 / 72.0 : defaultSize;
    // Three states: negative takes the role's default, 0 switches bold off explicitly and other
    // values switch it on. Italic works the same way.
    t.bold = style.bold < 0 ? scoreFontRoles[static_cast<std::size_t>(role)].bold : style.bold != 0;
    t.italic = style.italic < 0 ? scoreFontRoles[static_cast<std::size_t>(role)].italic : style.italic != 0;
    t.color = style.color.isValid() ? style.color : ink;
    return t;
}

constexpr double markerSize = 11.716535568237305;
constexpr double beatTextSize = 10.204724311828613;
constexpr double chordNameSize = 11.338582677165356;

// Counts newlines plus one, so an empty string gives 1; callers test for empty text first to avoid
// reserving a line for nothing.
int lineCount(const std::string& text)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Decides how high the chord and text rows of this bar lie. They start in the lanes of the system
// row and are pulled down towards the notes when nothing else needs the space between. The results
// in chordRow, textRow, pulledTop and rowsPulled are read by drawBarMarker and drawBeatMarks, so
// this must run for a bar before either uses them.
void SystemPainter::computeBarRows(const BarLayout& layout, const Bar& bar)
{
    // Resets everything first, because each early return below must leave the normal lanes and
    // nothing from the bar painted before.
    rowsPulled = false;
    chordRow = row.chordY;
    textRow = row.textY;
    pulledTop = 0;
    if (!page.staffFlags().showNotation)
        return;
    const auto index = static_cast<std::size_t>(layout.bar);
    const Bar* previous = index > 0 ? &track.bars[index - 1] : nullptr;
    const bool chordsCount = !page.staffFlags().diagramsBelowStaff && (page.staffFlags().diagramsInScore || page.staffFlags().diagramsAreBelow);
    bool wanted = !bar.marker.empty();
    for (const Beat& b : bar.beats)
        if (b.status != BeatStatus::empty && (!b.text.empty() || (!b.chordName.empty() && chordsCount)))
            wanted = true;
    // Directions, endings, repeat counts and a change of triplet feel use lanes above the staff.
    // Pulled rows could run into them, so such a bar keeps the normal positions.
    if (!wanted || !bar.direction.empty() || !bar.fromDirection.empty() || bar.repeatAlternative != 0
        || bar.repeatClose > 1 || (previous && previous->tripletFeel != bar.tripletFeel))
        return;
    const double x0 = barX(layout);
    const double x1 = barEnd(layout);
    // The tick range is half open, so a mark on the first tick of the next bar does not hold this
    // one back. The y test limits the match to marks placed in this row.
    for (const TempoMark& m : page.tempoMarkList())
        if (m.tick >= bar.start && m.tick < bar.start + bar.length && m.position.y() >= row.top
            && m.position.y() <= row.bottom)
            return;
    // A tempo span can cross bars, so it is tested by horizontal overlap and not by ticks.
    for (const TempoSpan& sp : page.tempoSpanList())
        if (sp.start.y() >= row.top && sp.start.y() <= row.bottom && sp.start.x() < x1 && sp.end.x() > x0)
            return;
    // Effects drawn above the staff also need the room, and one such beat is enough to keep the
    // whole bar in the normal lanes.
    for (const Beat& b : bar.beats) {
        auto v = cache.vibratoBeats.find(&b);
        const bool vib = v != cache.vibratoBeats.end() && (v->second.noteVibrato || v->second.beatVibrato);
        if (b.octave == 1 || b.octave == 2 || vib || b.vibrato || b.wah != -1 || b.wahDisplay || b.slapEffect != 0
            || b.fadeIn)
            return;
    }
    const double ss = page.metrics().staffSpace;
    // The highest point of the bar's notation relative to the top staff line, negative upwards. It
    // starts at -9, so even a bar of low notes keeps that much distance.
    double top = -9;
    std::shared_ptr<const BarNotation> notation = page.barNotation(track, bar, layout.beatX, x0);
    std::map<std::pair<int, int>, int> accidentals;  // the bar's running state, as the heads draw them
    for (const Beat& b : bar.beats) {
        if (b.notes.empty() && b.status == 2)
            top = std::min(top, beatExtent(bar, b, *notation).first);
        for (const Note& n : b.notes) {
            const QChar g(noteHeadGlyph(track, bar, b, n, transposition));
            const GlyphShape& shape = noteHeadShape(page.paintHeadCache(), family, g, n.harmonicType != 0, b.value);
            const double y = noteHeadY(track, bar, n, ss, transposition);
            top = std::min(top, y + std::min(shape.bounds.top(), -2.0));
            if (const std::optional<int> alteration = accidentalOf(bar, n, accidentals))
                top = std::min(top, y + accidentalShape(family, *alteration).bounds.top());
            // A tie into a head above the middle line bends upwards: at most
            // its height and thickness above its end.
            if (n.type == 2 && y < 2 * ss) {
                // q is the height in staff spaces, a whole number for a head on a line. With ss =
                // 8 and y = 4, q is 0.5 and the head lies in a space, so dist is 6.4 and the tie
                // may reach 4 - 6.4 - 3.2 - 1.55 = -7.15.
                const double q = y / ss;
                const double dist = std::abs(q - std::round(q)) < 0.01 ? 0.32 * ss : 0.8 * ss;
                top = std::min(top, y - dist - 0.4 * ss - 1.55);
            }
        }
        if (auto st = notation->stems.find(&b); st != notation->stems.end() && b.value >= 2)
            top = std::min(top, std::min(st->second.from, st->second.to));
    }
    for (const BeatGroup& group : notation->tupletGroups) {
        const TupletPlacement tuplet = tupletPlacement(bar, group, *notation);
        if (tuplet.above)
            top = std::min(top, tuplet.numberTop);
    }
    double r = row.notationTop + top - 3;
    double hc = 0;
    const RoleText chord = roleText(ChordNamesRole, chordNameSize, ink);
    for (const Beat& b : bar.beats) {
        if (b.chordName.empty())
            continue;
        const double name = std::max(chord.size * 1.2, 14.0);
        const double diagram = std::max(chord.size * 1.15, 11.338582677165354) + 4.535433070866142
                               + 28.346456692913385 + 12 + 4;
        if (!page.staffFlags().diagramsInScore) {
            if (page.staffFlags().diagramsAreBelow && !page.staffFlags().diagramsBelowStaff)
                hc = std::max(hc, name);
        } else if (!page.staffFlags().diagramsBelowStaff) {
            hc = std::max(hc, b.chord.is_object() ? diagram : name);
        }
    }
    if (hc > 0) {
        // The lane from the system row is the upper bound: a bar with very high notes is not
        // pushed above chordY. The text row follows the same rule with textY.
        chordRow = std::max(r - hc, row.chordY);
        r = chordRow - 1;
    }
    const RoleText text = roleText(BeatTextRole, beatTextSize, ink);
    double ht = 0;
    for (const Beat& b : bar.beats)
        if (!b.text.empty())
            ht = std::max(ht, lineCount(b.text) * text.size * 1.1);
    if (ht > 0) {
        textRow = std::max(r - ht, row.textY);
        r = textRow - 1;
    }
    rowsPulled = true;
    pulledTop = r;
}

// Places the section marker in two stages: a first guess close above the bar's content, then a
// shift upwards until it clears each lane in use. Smaller y is higher, so the min calls below
// raise the marker.
void SystemPainter::drawBarMarker(const BarLayout& layout, const Bar& bar)
{
    // Comes before the early returns because drawBeatMarks needs the rows even for a bar without a
    // marker.
    computeBarRows(layout, bar);
    if (bar.marker.empty())
        return;
    // Once per system: on its first row, even when the system runs on over
    // a page break.
    if (page.layoutMode().multitrack && index % std::max<std::size_t>(page.visibleTracks().size(), 1) != 0)
        return;
    const RoleText role = roleText(MarkersRole, markerSize, ink);
    const QString text = QString::fromStdString(bar.marker);
    const double ss = page.metrics().staffSpace;
    double y = 0;
    if (rowsPulled) {
        y = std::max(row.markerY, pulledTop - role.size * 1.16 - 2);
    } else {
        // Reach of the notes above the staff: a head at y = -20 gives 32, while 18 is the least
        // with notation shown.
        double a = page.staffFlags().showNotation ? 18 : 12;
        if (page.staffFlags().showNotation)
            for (const Beat& b : bar.beats)
                for (const Note& n : b.notes)
                    a = std::max(a, 12 - noteHeadY(track, bar, n, ss, transposition));
        double m = 0;
        const RoleText beatText = roleText(BeatTextRole, beatTextSize, ink);
        const RoleText chord = roleText(ChordNamesRole, chordNameSize, ink);
        // Estimates the tallest stack of marks over a single beat. Beat effects add up because
        // they are drawn above each other, whereas note effects only raise the height to a
        // minimum: wah plus pick stroke gives 32, and a trill needing 20 adds nothing.
        for (const Beat& b : bar.beats) {
            double h = 0;
            auto v = cache.vibratoBeats.find(&b);
            if (v != cache.vibratoBeats.end()) {
                h += v->second.noteVibrato ? 12 : 0;
                h += v->second.beatVibrato ? 14 : 0;
            }
            h += (b.wah != -1 || b.wahDisplay) ? 20 : 0;
            h += b.pickStroke != 0 ? 12 : 0;
            h += b.fadeIn ? 13 : 0;
            h += b.slapEffect != 0 ? 12 : 0;
            h += b.vibrato ? 8 : 0;
            for (const Note& n : b.notes) {
                if (n.harmonicType != 0)
                    h = std::max(h, 12.0);
                if (n.trillFret >= 0)
                    h = std::max(h, 20.0);
                if (n.accentuated || n.heavyAccentuated)
                    h = std::max(h, 16.0);
                if (page.staffFlags().showTablature)
                    for (const BendPoint& bp : n.bend)
                        h = std::max(h, 15.0 + 6 * std::abs(bp.value));
            }
            double total = h;
            if (!b.text.empty())
                total += lineCount(b.text) * beatText.size * 1.1;
            if (!b.chordName.empty() && !page.staffFlags().diagramsBelowStaff)
                total += std::max(chord.size * 1.2, 14.0);
            m = std::max(m, total);
        }
        y = std::max(row.markerY, row.notationTop - a - m - role.size * 1.1 - 6);
    }
    const double height = text.count(QLatin1Char('\n')) + 1;
    for (const TempoMark& mark : page.tempoMarkList())
        if (mark.tick >= bar.start && mark.tick < bar.start + bar.length && mark.position.y() >= row.top
            && mark.position.y() <= row.bottom && mark.pageIndex == row.pageIndex)
            y = std::min(y, mark.position.y() - height * role.size * 1.1 - 12);

    // The marker stays above every other lane of its bar: bar number, clef and
    // key signature, beat texts, chords, directions, endings, triplet feel and
    // octave lines (the row keeps room for it above them).
    double limit = (page.staffFlags().showNotation ? row.notationTop : row.tabTop) - page.staffFurnitureHeight();
    const bool chordsShown = !page.staffFlags().diagramsBelowStaff && (page.staffFlags().diagramsInScore || page.staffFlags().diagramsAreBelow);
    for (const Beat& b : bar.beats) {
        if (b.status == 0)
            continue;
        if (!b.text.empty())
            limit = std::min(limit, textRow);
        if (!b.chordName.empty() && chordsShown)
            limit = std::min(limit, chordRow);
    }
    if (!bar.direction.empty() || !bar.fromDirection.empty())
        limit = std::min(limit, row.directionY);
    const auto barIndex = static_cast<std::size_t>(layout.bar);
    // The size test comes first because the cache may hold fewer entries than the track has bars.
    if ((barIndex < cache.alternateEndings.size() && cache.alternateEndings[barIndex] != 0) || bar.repeatClose > 1)
        limit = std::min(limit, row.endingY);
    if (layout.bar > 0 && track.bars[static_cast<std::size_t>(layout.bar) - 1].tripletFeel != bar.tripletFeel)
        limit = std::min(limit, row.tripletFeelY);
    if (page.staffFlags().showNotation && std::any_of(bar.beats.begin(), bar.beats.end(), [](const Beat& b) {
            return !b.notes.empty() && (b.octave == 1 || b.octave == 2);
        }))
        limit = std::min(limit, octaveLineYs().first - 8);
    // Applied last, so it overrides the markerY bound used above. With limit 100 and two lines of
    // size 10 the top may be no lower than 100 - 22 - 1 = 77.
    y = std::min(y, limit - height * role.size * 1.1 - 1);
    page.drawTextBlock(&p, MarkersRole, text, role.size, role.bold, role.italic ? 1 : 0, QPointF(barX(layout), y),
                       role.color);
}

// Draws chord and text in the rows set by computeBarRows, then stacks effect marks upwards from
// the staff. y is the running baseline: each mark is drawn at it and then subtracts its own
// height, so the order of the blocks is the order on the page. Slap letters and strum arrows have
// positions of their own outside the stack.
void SystemPainter::drawBeatMarks(const BarLayout& layout, const Bar& bar, const Beat& beat)
{
    const double x = beatX(layout, beat);
    p.save();
    p.setOpacity(beatOpacity(beat));

    // Chord and beat text.
    if (!beat.chordName.empty()) {
        const RoleText chord = roleText(ChordNamesRole, chordNameSize, ink);
        const QString name = QString::fromStdString(beat.chordName);
        if (page.staffFlags().diagramsInScore && beat.chord.is_object()) {
            p.setPen(ink);
            // Without its name the diagram still keeps the open and muted
            // string marks over its grid inside the chord row.
            const double marksRoom = page.staffFlags().diagramsAreBelow ? 0.0 : 4.535433070866142;
            drawChordDiagram(&p, beat.chord, page.staffFlags().diagramsAreBelow, x, chordRow + marksRoom);
        } else if (page.staffFlags().diagramsAreBelow) {
            // Without a diagram the name stands alone, and only when diagramsAreBelow is set.
            page.drawTextBlock(&p, ChordNamesRole, name, chord.size, chord.bold, chord.italic ? 1 : 0,
                               QPointF(x - 3, chordRow), chord.color);
        }
    }
    if (!beat.text.empty()) {
        const RoleText text = roleText(BeatTextRole, beatTextSize, ink);
        page.drawTextBlock(&p, BeatTextRole, QString::fromStdString(beat.text), text.size, text.bold,
                           text.italic ? 1 : 0, QPointF(x - 3, textRow), text.color);
    }

    // Effect stack.
    double y = 0;
    std::shared_ptr<const BarNotation> notation;
    if (page.staffFlags().showNotation)
        notation = page.barNotation(track, bar, layout.beatX, barX(layout));
    if (page.staffFlags().showTablature) {
        y = row.tabTop - 16;
    } else {
        double to = 0;
        if (notation)
            if (auto st = notation->stems.find(&beat); st != notation->stems.end())
                to = st->second.to;
        // Stays 12 above the stem end and at least 18 above the staff. With notationTop 100, a
        // stem end at -20 gives 68, while no stem gives 82.
        y = std::min(row.notationTop + to - 12, row.notationTop - 18);
    }
    if (notation)
        if (const BeatGroup* group = tupletGroupOf(*notation, beat)) {
            double groupTop = 0;
            // The highest beat of the whole group decides, so that marks over a low beat also
            // clear a bracket spanning its higher neighbours. Entries of a group may be null.
            for (const Beat* b : *group)
                if (b)
                    groupTop = std::min(groupTop, beatExtent(bar, *b, *notation).first);
            y = std::min(y, row.notationTop + groupTop - 26);
        }
    // Right end for trill and fade-in: 7 before the next beat, or 8 before the bar's end after the
    // last one. The lower bound of x + 12 keeps the shapes from collapsing or turning back in
    // tight spacing.
    auto next = layout.beatX.upper_bound(beat.start);
    const double limit = next != layout.beatX.end() ? std::max(barX(layout) + next->second - 7, x + 12)
                                                    : std::max(barEnd(layout) - 8, x + 12);
    // Nothing is drawn for vibrato here; the stack only leaves room for it, using the same 12 and
    // 14 as the estimate in drawBarMarker.
    if (auto v = cache.vibratoBeats.find(&beat); v != cache.vibratoBeats.end()) {
        if (v->second.noteVibrato)
            y -= 12;
        if (v->second.beatVibrato)
            y -= 14;
    }
    QStringList harmonics;
    for (const Note& n : beat.notes) {
        if (n.harmonicType == 0)
            continue;
        static const char* names[] = {"N.H.", "A.H.", "T.H.", "P.H."};
        const QString label = n.harmonicType >= 1 && n.harmonicType <= 4 ? QString::fromLatin1(names[n.harmonicType - 1])
                                                                          : QStringLiteral("S.H.");
        // Each label appears once per beat, so a chord of three notes with type 1 shows a single
        // N.H., and mixed types are joined in note order.
        if (!harmonics.contains(label))
            harmonics << label;
    }
    if (!harmonics.isEmpty()) {
        page.drawScoreText(p, harmonics.join(QLatin1Char(' ')), 9, false, false, x - 4, y, noScoreTextRole);
        y -= 12;
    }
    if (std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.trillFret >= 0; })) {
        p.save();
        p.setPen(ink);
        p.setBrush(ink);
        drawTrill(p, family, x - 3, y - 9, limit);
        p.restore();
        y -= 19;
    }
    // A wah of -2 means off and wins over wahDisplay. The value -1 stands for no wah, and values
    // from 0 up are drawn as a symbol in the next block, with 51 as the switch from circle to
    // slash.
    if (beat.wahDisplay || beat.wah == -2) {
        const QString text = beat.wahDisplay && beat.wah != -2 ? QStringLiteral("Wah-wah on") : QStringLiteral("Wah-wah off");
        page.drawScoreText(p, text, 10, false, false, x - 3, y, noScoreTextRole);
        y -= 14;
    }
    if (beat.wah >= 0) {
        if (beat.wah < 51) {
            p.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::SquareCap));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, y - 3), 2.5, 2.5);
        } else {
            page.drawGlyph(p, QChar(glyph::wahSlash), x - 3, y, glyph::wahSize);
        }
        y -= 10;
    }
    if (beat.pickStroke != 0) {
        const QPainterPath path =
            glyphPath(family, QChar(beat.pickStroke == 1 ? glyph::pickStrokeUp : glyph::pickStrokeDown),
                      glyph::pickStrokeSize);
        // The glyph's own origin need not be its centre, so its bounding box is used to centre it
        // on the beat and set its bottom 2 above y.
        const QRectF b = path.boundingRect();
        p.fillPath(path.translated(x - b.center().x(), y - 2 - b.bottom()), ink);
        y -= 12;
    }
    // Two lines open from a point to a gap of 8 at limit. This is the last mark of the stack, so y
    // is not moved on.
    if (beat.fadeIn) {
        p.setPen(QPen(ink, 0.8));
        p.drawLine(QPointF(x, y), QPointF(limit, y - 4));
        p.drawLine(QPointF(x, y), QPointF(limit, y + 4));
    }

    // Tapping, slapping and popping.
    if (beat.slapEffect >= 1 && beat.slapEffect <= 3 && (page.staffFlags().showTablature || beat.slapEffect >= 2)) {
        QFont font(QString::fromLatin1(defaultScoreFontFamily));
        font.setPixelSize(11);
        font.setWeight(QFont::Bold);
        const QString letter = QString(QLatin1Char("TSP"[beat.slapEffect - 1]));
        double baseline = row.tabTop - 10;
        if (!page.staffFlags().showTablature) {
            // Starts at the top staff line, so low notes do not pull the letter down into the
            // staff.
            double highest = 0;
            for (const Note& n : beat.notes)
                highest = std::min(highest, noteHeadY(track, bar, n, page.metrics().staffSpace, transposition));
            baseline = row.notationTop + highest - 14;
            // Over a tuplet's bracket and number.
            if (notation)
                if (const BeatGroup* group = tupletGroupOf(*notation, beat)) {
                    const TupletPlacement tuplet = tupletPlacement(bar, *group, *notation);
                    if (tuplet.above)
                        baseline = std::min(baseline, row.notationTop + tuplet.numberTop - 2);
                }
        }
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QPointF(x - QFontMetricsF(font).horizontalAdvance(letter) / 2, baseline), letter);
    }

    // Strums and rasgueado.
    if (page.staffFlags().showTablature && beat.strokeDirection != 0 && !beat.notes.empty()) {
        // String numbers grow downwards, so high ends as the smallest number and low as the
        // largest: notes on strings 2, 3 and 5 give 2 and 5.
        int high = track.stringCount;
        int low = 1;
        for (const Note& n : beat.notes) {
            high = std::min(high, n.string);
            low = std::max(low, n.string);
        }
        double top = stringY(high) - 5;
        double bottom = stringY(low) + 5;
        // On a single string the arrow would be 10 long, too little for shaft and tip, so it is
        // stretched to 20.
        if (high == low) {
            top -= 5;
            bottom += 5;
        }
        const double sx = x - 7.5;
        const bool upwards = beat.strokeDirection == 2;
        const double from = upwards ? bottom : top;
        const double to = upwards ? top : bottom;
        // The shaft stops 3 short of the end, where the base of the arrowhead lies. The sign
        // follows the direction: for an upward stroke the base is below the tip.
        const double back = upwards ? 3 : -3;
        p.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.drawLine(QPointF(sx, from), QPointF(sx, to + back));
        QPolygonF tip;
        tip << QPointF(sx, to) << QPointF(sx - 3, to + back) << QPointF(sx + 3, to + back);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(tip);
        if (beat.hasRasgueado)
            page.drawScoreText(p, QStringLiteral("R"), 11, true, false, x - 11.5, stringY(low) + 17, noScoreTextRole);
    } else if (!page.staffFlags().showTablature && beat.hasRasgueado) {
        page.drawScoreText(p, QStringLiteral("R"), 11, true, false, x - 3, notationBottom + 17, noScoreTextRole);
    }
    p.restore();
}

// Draws the syllables of the row's track under its beats. Syllables are looked up by tick in each
// bar's beatX, so one whose tick has no beat in this row is not drawn. If the row has no track
// entry, the track of the edit cursor is used.
void SystemPainter::drawLyrics()
{
    const int trackIndex = index < page.rowTrackIndex().size() ? page.rowTrackIndex()[index] : page.editCursor().track;
    auto t = page.lyricSyllables.find(trackIndex);
    if (t == page.lyricSyllables.end())
        return;
    const ScoreTextStyle& style = scoreTextStyles[LyricsRole];
    const double s = style.pointSize > 0 ? style.pointSize * 96.0 / 72.0 : 11.0;
    // Line spacing grows with a chosen font size but stays at 14 or more: 12 pt gives 16 pixels
    // and 18.72 spacing, while 8 pt would give about 12.5 and is raised to 14.
    const double spacing = style.pointSize > 0 ? std::max(1.17 * s, 14.0) : 14.0;
    p.save();
    p.setFont(scoreFont(LyricsRole, false, false, 12));
    p.setPen(style.color.isValid() ? style.color : ink);
    for (const BarLayout& layout : bars) {
        for (const auto& [tick, x] : layout.beatX) {
            auto lines = t->second.find(tick);
            if (lines == t->second.end())
                continue;
            for (int k = 0; k < lines->second.size(); ++k)
                if (!lines->second[k].isEmpty())
                    p.drawText(QPointF(barX(layout) + x - 3, row.lyricsY + s + k * spacing), lines->second[k]);
        }
    }
    p.restore();
}

}  // namespace tavlo::paint
