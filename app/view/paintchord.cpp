// The chord diagram of the score pages: the grid of strings and frets, the
// open and muted strings, dots, barres, the first fret, the fingers and the
// chord's name, in page points.

#include "view/painter.h"

#include "shell/textstyles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

// Draws one chord diagram straight from its JSON record. Two tolerant readers turn members into
// ints, so a missing member or a wrong type gives a fallback instead of an exception.
// drawChordDiagram derives every position from the left edge X0, the grid top T and the string
// count, draws marks, dots and barres, lays the grid lines over them and adds the small text last.
// The painter's state is saved before the first change and restored at the end, so the caller's
// pen, brush and font survive.
constexpr double mm = 72.0 / 25.4;
constexpr double spacing = 2 * mm;

// An integer member, or the value of an enumeration record; a wrong type
// counts as `fallback`.
int intOf(const Json& value, int fallback)
{
    // Clamped while still 64 bits wide: 5000000000 becomes 100000 instead of wrapping when
    // narrowed to int.
    if (value.is_number_integer())
        return static_cast<int>(std::clamp<long long>(value.get<long long>(), -100000, 100000));
    // Converting NaN or infinity to int is undefined, so those give the fallback; a fraction is
    // cut towards zero, 2.9 to 2.
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return static_cast<int>(std::clamp(value.get<double>(), -1e5, 1e5));
    if (value.is_object()) {
        const auto v = value.find("value");
        // Only one level is unwrapped: a "value" that is itself an object gives the fallback,
        // which also bounds the recursion.
        if (v != value.end() && !v->is_object())
            return intOf(*v, fallback);
    }
    return fallback;
}

int memberOf(const Json& record, const char* key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it == record.end() ? fallback : intOf(*it, fallback);
}

}  // namespace

void drawChordDiagram(QPainter* painter, const Json& chord, bool withName, double x, double y)
{
    if (!painter || !chord.is_object())
        return;
    const auto strings = chord.find("strings");
    if (strings == chord.end() || !strings->is_array() || strings->empty())
        return;
    const int n = static_cast<int>(std::min<std::size_t>(strings->size(), 64));
    std::vector<int> frets;
    // An unreadable entry becomes -1 and is drawn as a muted string; every negative number ends up
    // as -1 too.
    for (int i = 0; i < n; ++i)
        frets.push_back(std::max(-1, intOf((*strings)[static_cast<std::size_t>(i)], -1)));
    const int firstFret = memberOf(chord, "firstFret", 1);
    // F is the first fret of the grid and never below 1; the raw firstFret still decides between
    // thick top line and number.
    const int F = std::max(1, firstFret);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const ScoreTextStyle& style = scoreTextStyles[ChordNamesRole];
    painter->setFont(scoreFont(ChordNamesRole, false, false, 4 * mm));
    painter->setPen(style.color.isValid() ? style.color : QColor(Qt::black));

    const double G = std::max(1, n - 1) * spacing;
    const double X0 = x - G / 2;
    // The row for the name is reserved even without withName, so the grid stays at the same height
    // either way. A 12 point style gives 12 * 96 / 72 * 1.15 = 18.4.
    const double N = style.pointSize > 0 ? std::max(style.pointSize * 96 / 72 * 1.15, 4 * mm) : 4.6 * mm;
    const double T = y + N + 1.6 * mm;
    if (withName) {
        const auto name = chord.find("name");
        if (name != chord.end() && name->is_string())
            painter->drawText(QRectF(x - 50, y - 2, 100, N + 3), Qt::AlignHCenter | Qt::AlignTop,
                              QString::fromStdString(name->get<std::string>()));
    }

    const QColor black(Qt::black);
    // Index 0 is the rightmost string: with six strings it lies at X0 + 5 * spacing and index 5 at
    // X0.
    const auto stringX = [&](int index) { return X0 + (n - 1 - index) * spacing; };
    const double dot = 1.36 * mm / 2;
    const double markY = T - 1.6 * mm;
    for (int i = 0; i < n; ++i) {
        const int f = frets[static_cast<std::size_t>(i)];
        const double sx = stringX(i);
        painter->setPen(QPen(black, 0.32 * mm));
        if (f < 0) {
            const double h = 0.68 * mm;
            painter->drawLine(QPointF(sx - h, markY - h), QPointF(sx + h, markY + h));
            painter->drawLine(QPointF(sx - h, markY + h), QPointF(sx + h, markY - h));
        } else if (f == 0) {
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QPointF(sx, markY), dot, dot);
        } else if (f >= F && f <= F + 4) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(black);
            // Dots sit midway between two fret lines: fret 7 with F = 5 lies 2.5 spacings below T.
            // A fret outside F to F + 4 draws nothing.
            painter->drawEllipse(QPointF(sx, T + (f - F + 0.5) * spacing), dot, dot);
            painter->setBrush(Qt::NoBrush);
        }
    }
    const auto barres = chord.find("barres");
    if (barres != chord.end() && barres->is_array()) {
        // The pen is as wide as a dot and has round caps, so a barre's ends coincide with dots on
        // its outer strings.
        painter->setPen(QPen(black, 1.36 * mm, Qt::SolidLine, Qt::RoundCap));
        for (const Json& b : *barres) {
            const int fret = memberOf(b, "fret", 0);
            const int start = memberOf(b, "start", 1);
            const int end = memberOf(b, "end", 1);
            // start and end count strings from 1 and may come in either order; a barre without a
            // fret reads as 0 and is dropped here.
            if (fret < F || fret > F + 4 || start < 1 || start > n || end < 1 || end > n)
                continue;
            const double by = T + (fret - F + 0.5) * spacing;
            painter->drawLine(QPointF(stringX(start - 1), by), QPointF(stringX(end - 1), by));
        }
    }
    painter->setPen(QPen(black, 0.32 * mm, Qt::SolidLine, Qt::FlatCap));
    for (int k = 0; k <= 5; ++k)
        painter->drawLine(QPointF(X0, T + k * spacing), QPointF(X0 + G, T + k * spacing));
    for (int i = 0; i < n; ++i)
        painter->drawLine(QPointF(stringX(i), T), QPointF(stringX(i), T + 5 * spacing));
    if (firstFret < 2) {
        painter->setPen(QPen(black, 1.12 * mm, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(QPointF(X0, T), QPointF(X0 + G, T));
    }

    QFont small(QString::fromLatin1(defaultScoreFontFamily));
    small.setPixelSize(8);
    painter->setFont(small);
    painter->setPen(black);
    if (firstFret > 1)
        painter->drawText(QRectF(X0 - 20, T - 1, 16, 10), Qt::AlignRight | Qt::AlignTop, QString::number(F));
    const auto show = chord.find("show");
    const auto fingerings = chord.find("fingerings");
    // Fingers are shown unless "show" is a boolean false; a missing or non-boolean member counts
    // as true.
    if ((show == chord.end() || !show->is_boolean() || show->get<bool>()) && fingerings != chord.end()
        && fingerings->is_array()) {
        static const QString letters = QStringLiteral("T1234");
        for (int i = 0; i < n && static_cast<std::size_t>(i) < fingerings->size(); ++i) {
            // 0 to 4 index into "T1234", so 0 prints T and 3 prints 3; the fallback -2 is skipped,
            // as are open and muted strings.
            const int g = intOf((*fingerings)[static_cast<std::size_t>(i)], -2);
            if (g < 0 || g > 4 || frets[static_cast<std::size_t>(i)] <= 0)
                continue;
            painter->drawText(QRectF(stringX(i) - 4, T + 10 * mm + 2, 8, 10), Qt::AlignHCenter | Qt::AlignTop,
                              letters.mid(g, 1));
        }
    }
    painter->restore();
}

}  // namespace tavlo
