// The chord diagram: a grid of strings and frets with the fretted dots,
// open and muted strings, barres, the first fret and the chord's name.

#include "view/painter.h"

#include "view/textstyles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tavlo {

namespace {

int intOf(const Json& record, const char* key, int fallback)
{
    auto it = record.find(key);
    if (it == record.end())
        return fallback;
    if (it->is_number_integer())
        return static_cast<int>(std::clamp<long long>(it->get<long long>(), -1000, 1000));
    if (it->is_object()) {  // an enumeration value
        auto v = it->find("value");
        if (v != it->end() && v->is_number_integer())
            return static_cast<int>(std::clamp<long long>(v->get<long long>(), -1000, 1000));
    }
    return fallback;
}

}  // namespace

void drawChordDiagram(QPainter* painter, const Json& chord, bool withName, double x, double y)
{
    if (!chord.is_object())
        return;
    auto strings = chord.find("strings");
    if (strings == chord.end() || !strings->is_array() || strings->empty())
        return;
    const int count = static_cast<int>(std::min<std::size_t>(strings->size(), 16));
    std::vector<int> frets;
    for (int i = 0; i < count; ++i) {
        const Json& v = (*strings)[static_cast<std::size_t>(i)];
        frets.push_back(v.is_number_integer() ? static_cast<int>(std::clamp<long long>(v.get<long long>(), -1, 99)) : -1);
    }
    int first = intOf(chord, "firstFret", 0);
    const int highest = *std::max_element(frets.begin(), frets.end());
    if (first <= 0)
        first = highest > 5 ? std::max(1, highest - 4) : 1;

    const QColor ink = painter->pen().color();
    const double spacing = 5.0;
    const double width = spacing * (count - 1);
    const double rowHeight = 28.346456692913385 / 5;
    const double left = x - width / 2;
    painter->save();
    double top = y;
    if (withName) {
        QString name;
        if (auto n = chord.find("name"); n != chord.end() && n->is_string())
            name = QString::fromStdString(n->get<std::string>());
        const QFont font = scoreFont(ChordNamesRole, false, false, 11.338582677165356);
        const QFontMetricsF fm(font);
        const double size = font.pixelSize();
        painter->setFont(font);
        const QColor c = scoreTextStyles[ChordNamesRole].color;
        painter->setPen(c.isValid() ? c : ink);
        painter->drawText(QPointF(x - fm.horizontalAdvance(name) / 2, y + fm.ascent()), name);
        top += std::max(size * 1.15, 11.338582677165354) + 4.535433070866142;
    }
    painter->setPen(QPen(ink, 0.5));
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i)
        painter->drawLine(QPointF(left + i * spacing, top), QPointF(left + i * spacing, top + 5 * rowHeight));
    for (int f = 0; f <= 5; ++f)
        painter->drawLine(QPointF(left, top + f * rowHeight), QPointF(left + width, top + f * rowHeight));
    if (first == 1) {
        painter->setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(QPointF(left, top), QPointF(left + width, top));
    } else {
        QFont small(QString::fromLatin1(defaultScoreFontFamily));
        small.setPixelSize(7);
        painter->setFont(small);
        painter->setPen(ink);
        const QString label = QString::number(first);
        painter->drawText(QPointF(left - 3 - QFontMetricsF(small).horizontalAdvance(label), top + rowHeight - 1), label);
    }
    // String 1 (index 0) is the highest: drawn on the right.
    auto stringX = [&](int index) { return left + (count - 1 - index) * spacing; };
    painter->setPen(QPen(ink, 0.6));
    for (int i = 0; i < count; ++i) {
        const double sx = stringX(i);
        if (frets[static_cast<std::size_t>(i)] < 0) {
            painter->drawLine(QPointF(sx - 1.5, top - 4.5), QPointF(sx + 1.5, top - 1.5));
            painter->drawLine(QPointF(sx - 1.5, top - 1.5), QPointF(sx + 1.5, top - 4.5));
        } else if (frets[static_cast<std::size_t>(i)] == 0) {
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QPointF(sx, top - 3), 1.5, 1.5);
        } else {
            const int row = frets[static_cast<std::size_t>(i)] - first;
            if (row >= 0 && row < 5) {
                painter->setBrush(ink);
                painter->drawEllipse(QPointF(sx, top + (row + 0.5) * rowHeight), 1.8, 1.8);
            }
        }
    }
    if (auto barres = chord.find("barres"); barres != chord.end() && barres->is_array()) {
        for (const Json& b : *barres) {
            if (!b.is_object())
                continue;
            const int row = intOf(b, "fret", 0) - first;
            const int from = std::clamp(intOf(b, "start", 0), 0, count - 1);
            const int to = std::clamp(intOf(b, "end", 0), 0, count - 1);
            if (row < 0 || row >= 5)
                continue;
            const double yy = top + (row + 0.5) * rowHeight;
            painter->setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(stringX(from), yy), QPointF(stringX(to), yy));
        }
    }
    painter->restore();
}

}  // namespace tavlo
