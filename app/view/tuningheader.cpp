/*
 * Draws the tuning name, the numbered strings with their notes in two columns, and the capo line,
 * from top to bottom. drawTuningHeader tracks the height used so far, and tuningTextSize sets the
 * vertical steps for the text.
 */
#include "view/scorepage.h"

#include "score/tuninglabel.h"
#include "score/tunings.h"
#include "view/glyphs.h"
#include "shell/textstyles.h"

#include <QPainter>

using namespace tavlo;

namespace {

constexpr double rowHeight = 12.925984067916868;

// Converts points to pixels at 96 per inch: 9 points give 12. A size of 0 or less selects the
// default.
double tuningTextSize()
{
    const double p = scoreTextStyles[TuningLabelsRole].pointSize;
    return p > 0 ? p * 96.0 / 72.0 : 10.204724311828613;
}

QColor tuningTextColor(const QColor& fallback)
{
    const QColor& c = scoreTextStyles[TuningLabelsRole].color;
    return c.isValid() ? c : fallback;
}

QString tuningName(const Track& track)
{
    return tuningLabel(track);
}

void drawBoxText(QPainter& painter, const QString& text, double x, double y, double s, const QColor& color)
{
    painter.save();
    painter.setFont(scoreFont(TuningLabelsRole, false, false, 10.204724311828613));
    painter.setPen(tuningTextColor(color));
    painter.drawText(QRectF(x, y, 241, 1.5 * s + 1), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

}  // namespace

// y is a lower reference line and the box starts above it: with s 12 and y 100, at 91 when raised
// by half and at 82 otherwise.
void ScorePage::drawTuningHeaderText(QPainter& painter, const QString& text, bool raiseHalf, double x, double y,
                                     const QColor& color) const
{
    const double s = tuningTextSize();
    drawBoxText(painter, text, x, y - (raiseHalf ? 0.75 * s : 1.5 * s), s, color);
}

void ScorePage::drawTuningHeader(QPainter& painter, const Track& track, bool showTuning, const QString& family,
                                 double x, double y, const QColor& color) const
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double s = tuningTextSize();
    double next = y;
    if (showTuning) {
        const QString name = tuningName(track);
        double y0 = y + s;
        if (!name.isEmpty()) {
            drawTuningHeaderText(painter, name, true, x, y, color);
            y0 = y + 2 * s;
        }
        const int strings = static_cast<int>(track.tuning.size());
        // Rounded up, so the left column takes the odd string: seven strings give four rows, with
        // strings 1 to 4 on the left and 5 to 7 on the right. The integer division i / rows below
        // picks the column.
        const int rows = (strings + 1) / 2;
        for (int i = 0; i < strings && rows > 0; ++i) {
            const double cx = x + 56.0 * (i / rows);
            const double cy = y0 + rowHeight * (i % rows);
            QPainterPath sign = glyphPath(family, stringNumberGlyph(i + 1), glyph::stringSignSize);
            const QRectF box = sign.boundingRect();
            // Aligns the signs by their right edge and centres them on the row, so numbers of
            // different widths end at the same distance from the "=".
            sign.translate(cx + 20.862991828918457 - box.right(), cy - box.center().y());
            painter.fillPath(sign, color);
            // Stays in 0..11 for negative values too; 64 gives 4, which is E.
            const int pitchClass = ((track.tuning[i] % 12) + 12) % 12;
            drawBoxText(painter, QStringLiteral("= ") + QLatin1String(names[pitchClass]), cx + 24.862991828918457,
                        cy - 1.5 * s, s, color);
        }
        // The capo line goes below the last string row, or at y itself when the tuning is not
        // shown.
        next = y0 + rows * rowHeight;
    }
    if (track.offset != 0)
        drawTuningHeaderText(painter, QStringLiteral("Capo. %1").arg(track.offset), false, x, next, color);
}
