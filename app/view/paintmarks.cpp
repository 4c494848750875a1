// Marks above the staff (beat texts, chord names, section markers), the
// lyrics of a system and the screen overlays (cursor, selection, playhead).

#include "view/painter.h"

#include "view/textstyles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace tavlo;

void ScorePage::paintOverlays(QPainter* painter, const QRectF& area)
{
    if (!score)
        return;
    painter->save();
    const bool playing = playbackTick >= 0;
    if (!playing) {
        const QRectF cursor = cursorRect();
        if (cursor.isValid() && cursor.intersects(area)) {
            QColor c = activeCursorColor;
            c.setAlpha(110);
            painter->fillRect(cursor, c);
        }
    }
    const QRectF playhead = playbackCursorRect();
    if (playing && playhead.isValid() && playhead.intersects(area)) {
        QPen pen(playheadColor, std::max(playheadThickness, 1));
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawLine(QPointF(playhead.center().x(), playhead.top()),
                          QPointF(playhead.center().x(), playhead.bottom()));
    }
    painter->restore();
}

namespace tavlo::paint {

void SystemPainter::drawBeatMarks(const BarLayout& layout, const Bar&, const Beat& beat)
{
    const double x = beatX(layout, beat);
    if (!beat.chordName.empty()) {
        const QFont font = scoreFont(ChordNamesRole, false, false, 11.0);
        p.save();
        p.setFont(font);
        const QColor c = scoreTextStyles[ChordNamesRole].color;
        p.setPen(c.isValid() ? c : ink);
        p.drawText(QPointF(x, row.chordY + QFontMetricsF(font).ascent()), QString::fromStdString(beat.chordName));
        p.restore();
    }
    if (!beat.text.empty()) {
        const QFont font = scoreFont(BeatTextRole, false, false, 11.0);
        p.save();
        p.setFont(font);
        const QColor c = scoreTextStyles[BeatTextRole].color;
        p.setPen(c.isValid() ? c : ink);
        p.drawText(QPointF(x, row.textY + QFontMetricsF(font).ascent()), QString::fromStdString(beat.text));
        p.restore();
    }
}

void SystemPainter::drawBarMarker(const BarLayout& layout, const Bar& bar)
{
    if (bar.marker.empty())
        return;
    const QFont font = scoreFont(MarkersRole, true, false, 12.0);
    p.save();
    p.setFont(font);
    const QColor c = scoreTextStyles[MarkersRole].color;
    p.setPen(c.isValid() ? c : ink);
    p.drawText(QPointF(barX(layout) + 3, row.markerY + QFontMetricsF(font).ascent()),
               QString::fromStdString(bar.marker));
    p.restore();
}

void SystemPainter::drawLyrics()
{
    const int trackIndex = index < page.rowTracks.size() ? page.rowTracks[index] : page.currentTrack;
    auto t = page.lyricSyllables.find(trackIndex);
    if (t == page.lyricSyllables.end())
        return;
    const QFont font = scoreFont(LyricsRole, false, false, 11.0);
    p.save();
    p.setFont(font);
    const QColor c = scoreTextStyles[LyricsRole].color;
    p.setPen(c.isValid() ? c : ink);
    const QFontMetricsF fm(font);
    for (const BarLayout& layout : bars) {
        for (const auto& [tick, lines] : t->second) {
            if (layout.beatX.find(tick) == layout.beatX.end())
                continue;
            const double x = barX(layout) + layout.beatX.at(tick);
            for (int k = 0; k < lines.size(); ++k) {
                const QString& syllable = lines[k];
                if (syllable.isEmpty())
                    continue;
                p.drawText(QPointF(x - fm.horizontalAdvance(syllable) / 2, row.lyricsY + 11 + 14 * k), syllable);
            }
        }
    }
    p.restore();
}

}  // namespace tavlo::paint
