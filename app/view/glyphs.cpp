/*
 * Turns characters of a font into painter paths, places them by their measured bounds and fills
 * them with a brush. Font outlines come from glyphPath, which keeps them in a cache per thread;
 * the shape functions then shift such a path and record the shift as the shape's origin. The fill
 * functions ask glyphsAsText first: on a PDF they send the characters as text at that origin,
 * elsewhere they fill the path. Path and origin must therefore describe the same placement, or the
 * two outputs drift apart.
 */
#include "view/glyphs.h"

#include <QCache>
#include <QFont>
#include <QFontInfo>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavlo {

namespace {

// QFont takes whole pixel sizes, so fonts are set to this size and scaled by size / 256; an em
// size of 24 gives the factor 0.09375.
constexpr double renderPixelSize = 256.0;
constexpr double staffSpace155 = 5.858267784118652;

// The limit is a sum of costs; glyphPath inserts at cost 1, so here it counts paths.
QCache<QString, QPainterPath>& glyphCache()
{
    thread_local QCache<QString, QPainterPath> cache(2048);
    return cache;
}

// Entries are keyed by the fret text alone, so all of them must belong to `family`; fretNumberPath
// empties the cache when the family changes.
struct FretCache {
    QCache<QString, QPainterPath> paths{128};
    QString family;
};

FretCache& fretCache()
{
    thread_local FretCache cache;
    return cache;
}

// The size as the cache key prints it (17 significant digits). Printing that
// many digits is slow, and a view draws at a handful of sizes: remember them.
const QString& sizeText(double size)
{
    // Keyed by the bit pattern, so only exactly the same double finds its text.
    thread_local std::unordered_map<quint64, QString> texts;
    quint64 bits = 0;
    std::memcpy(&bits, &size, sizeof bits);
    auto it = texts.find(bits);
    if (it != texts.end())
        return it->second;
    // Clearing frees every stored text, so a returned reference must be used before the next call;
    // glyphPath appends it to its key at once.
    if (texts.size() >= 256)
        texts.clear();
    // With 17 digits no two different doubles print alike, so two sizes cannot share an outline in
    // the glyph cache.
    return texts.emplace(bits, QString::number(size, 'g', 17)).first->second;
}

QPainterPath buildGlyphPath(const QString& family, const QString& text, double size)
{
    QFont font(family);
    font.setPixelSize(static_cast<int>(renderPixelSize));
    // Draw only from the music font: a missing code must not come from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Hinting would fit the outline to the pixel grid of the large size, and the scaling below
    // would carry that distortion along.
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(0, 0, font, text);
    // The baseline starts at (0, 0), which scaling leaves in place, so the result still has its
    // origin there.
    const double scale = size / renderPixelSize;
    return QTransform::fromScale(scale, scale).map(path);
}

}  // namespace

QPainterPath glyphPath(const QString& family, const QString& text, double size)
{
    // The separators keep the fields apart: without them family "A1" at size 2 and family "A" at
    // size 12 would both begin with "A12".
    QString key;
    key.reserve(family.size() + text.size() + 24);
    key += family;
    key += QChar(0x1F);
    key += sizeText(size);
    key += QChar(0x1F);
    key += text;
    auto& cache = glyphCache();
    // Returned by value because a later insert may delete the cached object; copying is cheap, as
    // QPainterPath shares its data until it is changed.
    if (const QPainterPath* hit = cache.object(key))
        return *hit;
    QPainterPath path = buildGlyphPath(family, text, size);
    // The cache owns the heap copy and may drop it at any insert, so the local path is what the
    // caller gets.
    cache.insert(key, new QPainterPath(path), 1);
    return path;
}

int glyphPathCacheCount()
{
    return static_cast<int>(glyphCache().count());
}

bool glyphsAsText(QPainter& painter)
{
    // A painter that is not active has no engine; that counts as no PDF.
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

namespace {

// Must keep the same settings as buildGlyphPath: text drawn with this font has to cover the
// outlines built there.
QFont outlineFont(const QString& family)
{
    QFont font(family);
    font.setPixelSize(static_cast<int>(renderPixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The text font the music font's tablature digits, "x" and parentheses are
// copied from, unscaled at the same units per em; null when it is not
// installed. On a PDF the fret texts go out in it as themselves, so that a
// search finds the digits (the music font keeps them at other codes).
const QFont* fretTextFont()
{
    // `looked` also remembers a failed search, so the font lookup runs once per thread either way.
    thread_local std::optional<QFont> font;
    thread_local bool looked = false;
    if (!looked) {
        looked = true;
        QFont f = outlineFont(QStringLiteral("DejaVu Sans"));
        f.setKerning(false);
        // QFont accepts a family that is not installed and Qt substitutes another; QFontInfo names
        // the font really used, which reveals the substitution.
        if (QFontInfo(f).family() == QLatin1String("DejaVu Sans"))
            font = f;
    }
    return font ? &*font : nullptr;
}

// Draws at the large pixel size under a shrunken transform, then puts back by hand the three
// painter properties it changed.
void drawTextIn(QPainter& painter, const QFont& font, const QString& text, double size, QPointF origin,
                const QBrush& ink)
{
    // Without save(): on a PDF every save() writes the pending state out.
    const double scale = size / renderPixelSize;
    const QTransform transform = painter.transform();
    const QFont oldFont = painter.font();
    const QPen oldPen = painter.pen();
    // Moving before scaling keeps `origin` in the caller's units; the other way round the offset
    // would shrink by `scale` too.
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.setFont(font);
    // drawText takes its colour from the pen, not the painter's brush, so the ink goes into a pen.
    painter.setPen(QPen(ink, 0));
    painter.drawText(QPointF(0, 0), text);
    painter.setTransform(transform);
    painter.setPen(oldPen);
    painter.setFont(oldFont);
}

}  // namespace

void drawGlyphText(QPainter& painter, const QString& family, const QString& text, double size, QPointF origin,
                   const QBrush& ink)
{
    // The font the outlines are built from, scaled the same way.
    thread_local QFont font;
    // Starts empty and would equal an empty family, so the isEmpty test makes sure the font is set
    // up in that case as well.
    thread_local QString fontFamily;
    if (fontFamily != family || fontFamily.isEmpty()) {
        font = outlineFont(family);
        fontFamily = family;
    }
    drawTextIn(painter, font, text, size, origin, ink);
}

void fillGlyphs(QPainter& painter, const QPainterPath& placed, const QString& family, const QString& text,
                double size, QPointF origin, const QBrush& ink)
{
    // `placed` is not used on a PDF and `origin` not elsewhere, so a mismatch between them shows
    // in one kind of output only.
    if (glyphsAsText(painter))
        drawGlyphText(painter, family, text, size, origin, ink);
    else
        painter.fillPath(placed, ink);
}

void fillGlyphShape(QPainter& painter, const QString& family, const GlyphShape& shape, QPointF at, const QBrush& ink)
{
    // A shape without text, such as a diamond head, has no character to send and is filled as a
    // path even on a PDF.
    if (!shape.text.isEmpty() && glyphsAsText(painter))
        drawGlyphText(painter, family, shape.text, shape.size, at + shape.origin, ink);
    else
        painter.fillPath(shape.path.translated(at), ink);
}

GlyphShape centredGlyph(const QString& family, QChar glyph, double size)
{
    // Accidentals and accents are centred for every beat painted: keep the
    // few shapes a view draws, per thread (pages may paint on pool threads).
    struct Cached {
        QString family;
        char16_t glyph = 0;
        double size = 0;
        GlyphShape shape;
    };
    // Searched from front to back, which stays short because of the limit of 64; the size must
    // match exactly.
    thread_local std::vector<Cached> shapes;
    for (const Cached& c : shapes)
        if (c.glyph == glyph.unicode() && c.size == size && c.family == family)
            return c.shape;
    if (shapes.size() >= 64)
        shapes.clear();
    // The shape is handed out as a copy, since a later push_back or clear would invalidate a
    // reference into the vector.
    shapes.push_back(Cached{family, glyph.unicode(), size, centredGlyphAfresh(family, glyph, size)});
    return shapes.back().shape;
}

GlyphShape centredGlyphAfresh(const QString& family, QChar glyph, double size)
{
    const QPainterPath path = glyphPath(family, glyph, size);
    const QRectF r = path.boundingRect();
    GlyphShape shape;
    // The shift that brings the middle of the bounds to (0, 0). Bounds with left 2, top -8, width
    // 10 and height 8 give (-7, 4), and the moved path spans -5..5 by -4..4.
    shape.origin = QPointF(-(r.left() + r.width() / 2), -(r.top() + r.height() / 2));
    shape.path = path.translated(shape.origin);
    shape.bounds = shape.path.boundingRect();
    shape.text = QString(glyph);
    shape.size = size;
    return shape;
}

GlyphShape diamondHead(const QString& family, QChar glyph, int durationValue)
{
    const GlyphShape measured = centredGlyph(family, glyph, glyph::headSize);
    // Half the width follows the ordinary head within limits, while the height is fixed at 3 each
    // way: a head 10 wide would give 5 and is cut to 4.25.
    const double c = std::clamp(measured.bounds.width() / 2, 3.0, 4.25);
    QPainterPath path;
    path.moveTo(-c, 0);
    path.lineTo(0, -3);
    path.lineTo(c, 0);
    path.lineTo(0, 3);
    path.closeSubpath();
    if (durationValue == 1 || durationValue == 2) {
        // A point inside the second diamond lies within both contours, so the odd-even rule leaves
        // it unfilled. With c = 4 the hole reaches 2.8 to each side.
        path.setFillRule(Qt::OddEvenFill);
        path.moveTo(-0.7 * c, 0);
        path.lineTo(0, -1.92);
        path.lineTo(0.7 * c, 0);
        path.lineTo(0, 1.92);
        path.closeSubpath();
    } else {
        path.setFillRule(Qt::WindingFill);
    }
    // `text` stays empty, which tells fillGlyphShape to fill the path.
    GlyphShape shape;
    shape.path = path;
    shape.bounds = path.boundingRect();
    return shape;
}

// The caller owns the cache. The returned reference stays good while entries are added, as map
// nodes do not move, but ends when a call with another family clears the map.
const GlyphShape& noteHeadShape(NoteHeadCache& cache, const QString& family, QChar glyph, bool diamond,
                                int durationValue)
{
    if (cache.family != family) {
        cache.shapes.clear();
        cache.family = family;
    }
    const bool hollow = durationValue == 1 || durationValue == 2;
    // A half note's diamond for character 65 gets 577, a quarter's for 66 gets 322. The offsets
    // cannot collide for character codes below 256.
    const int key = glyph.unicode() + (diamond ? (hollow ? 512 : 256) : 0);
    auto it = cache.shapes.find(key);
    if (it == cache.shapes.end()) {
        GlyphShape shape = diamond ? diamondHead(family, glyph, durationValue)
                                   : centredGlyph(family, glyph, glyph::headSize);
        it = cache.shapes.emplace(key, std::move(shape)).first;
    }
    return it->second;
}

QPainterPath restPath(const QString& family, int durationValue, double staffSpace)
{
    return restShape(family, durationValue, staffSpace).path;
}

GlyphShape restShape(const QString& family, int durationValue, double staffSpace)
{
    // Values below a quarter would give log2(0): they use the quarter rest.
    const int value = std::max(durationValue, 4);
    // Each halving of the note value moves one character on: 16 gives log2(4) = 2 and code 82. A
    // value of 128 gives 5, which is capped at 4, the last rest character.
    const int level = static_cast<int>(std::floor(std::log2(static_cast<double>(value / 4))));
    const QChar code(static_cast<char16_t>(glyph::restQuarter + std::min(level, 4)));
    const QPainterPath path = glyphPath(family, code, glyph::restSize);
    const QRectF r = path.boundingRect();
    const int below16 = value / 16;
    // Values up to 16 stay centred on the middle line, 2 staff spaces down. Shorter ones sink half
    // a space per halving: 32 by a half, 64 by a whole space.
    const double lowered = below16 > 1 ? std::log2(static_cast<double>(below16)) : 0.0;
    const double centreY = 2 * staffSpace + lowered * staffSpace / 2;
    GlyphShape shape;
    // Centred on x = 0, while vertically the middle of the bounds goes to centreY rather than to
    // 0.
    shape.origin = QPointF(-(r.left() + r.width() / 2), centreY - (r.top() + r.height() / 2));
    shape.path = path.translated(shape.origin);
    shape.bounds = shape.path.boundingRect();
    shape.text = QString(code);
    shape.size = glyph::restSize;
    return shape;
}

// The music font's characters of a fret text.
static QString fretGlyphs(const QString& text)
{
    // Characters other than digits, "x" and parentheses are dropped, so the result may be shorter
    // than the text or empty; both callers test for empty.
    QString mapped;
    mapped.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.isDigit()) {
            // "7" becomes code 33 + 7 = 40.
            mapped += QChar(static_cast<char16_t>(glyph::fretDigitZero + ch.digitValue()));
        } else if (ch == QLatin1Char('x')) {
            mapped += QChar(glyph::fretDead);
        } else if (ch == QLatin1Char('(')) {
            mapped += QChar(glyph::fretOpenParen);
        } else if (ch == QLatin1Char(')')) {
            mapped += QChar(glyph::fretCloseParen);
        }
    }
    return mapped;
}

QPainterPath fretNumberPath(const QString& family, const QString& text)
{
    FretCache& cache = fretCache();
    if (cache.family != family) {
        cache.paths.clear();
        cache.family = family;
    }
    if (const QPainterPath* hit = cache.paths.object(text))
        return *hit;
    const QString mapped = fretGlyphs(text);
    QPainterPath path;
    // A text with nothing to draw gives an empty path, which is cached like any other.
    if (!mapped.isEmpty()) {
        path = glyphPath(family, mapped, glyph::fretSize);
        const QRectF r = path.boundingRect();
        path.translate(-(r.left() + r.width() / 2), -(r.top() + r.height() / 2));
    }
    cache.paths.insert(text, new QPainterPath(path), 1);
    return path;
}

void fillFretNumber(QPainter& painter, const QString& family, const QString& text, const QPainterPath& path,
                    const QBrush& ink)
{
    // Empty both off a PDF and when no character could be mapped; either way the given path is
    // filled.
    const QString mapped = glyphsAsText(painter) ? fretGlyphs(text) : QString();
    if (mapped.isEmpty()) {
        painter.fillPath(path, ink);
        return;
    }
    // `path` is already centred and no longer tells where its baseline began, so the uncentred
    // outline is measured again, usually from the glyph cache.
    const QRectF r = glyphPath(family, mapped, glyph::fretSize).boundingRect();
    const QPointF origin(-(r.left() + r.width() / 2), -(r.top() + r.height() / 2));
    if (const QFont* plain = fretTextFont()) {
        // The same characters that fretGlyphs maps, so the text drawn matches the outline that
        // `origin` was measured on.
        QString kept;
        for (const QChar ch : text)
            if (ch.isDigit() || ch == QLatin1Char('x') || ch == QLatin1Char('(') || ch == QLatin1Char(')'))
                kept += ch;
        drawTextIn(painter, *plain, kept, glyph::fretSize, origin, ink);
    } else {
        drawGlyphText(painter, family, mapped, glyph::fretSize, origin, ink);
    }
}

namespace {

// Each accidental of a key signature with its offset from the origin on the
// top line: the cancelling naturals, then the sharps or flats.
template <typename Place>
void forEachKeyAccidental(int previousKey, int key, bool bassClef, Place&& placeAt)
{
    // Staff spaces below the top line, in the order in which accidentals are added; negative lies
    // above it.
    static constexpr std::array<double, 7> sharpPositions{0, 1.5, -0.5, 1, 2.5, 0.5, 2};
    static constexpr std::array<double, 7> flatPositions{2, 0.5, 2.5, 1, 3, 1.5, 3.5};
    // Each table has seven entries, so the clamp also keeps the indices below in range.
    previousKey = std::clamp(previousKey, -7, 7);
    key = std::clamp(key, -7, 7);
    auto position = [bassClef](double p) {
        if (bassClef) {
            // The bass clef puts every sign one space lower; those falling below the bottom line
            // go up by 3.5. The flat at 3.5 becomes 4.5 and ends at 1.
            p += 1;
            if (p > 4)
                p -= 3.5;
        }
        return p;
    };
    // Counts on through both loops, so the new accidentals stand to the right of the naturals.
    int column = 0;
    auto place = [&](char16_t code, double p) {
        placeAt(code, QPointF(column * keySignatureColumn, position(p) * staffSpace155));
        ++column;
    };
    // Naturals appear only when the old key has more signs of the same kind, or the new one has
    // none. From 4 sharps to 2, i runs over 2 and 3: two naturals, then two sharps. From 3 sharps
    // to 2 flats the product is -6, and only the flats are drawn.
    if (previousKey * key >= 0) {
        const auto& positions = previousKey > 0 ? sharpPositions : flatPositions;
        for (int i = std::abs(key); i < std::abs(previousKey); ++i)
            place(glyph::natural, positions[static_cast<std::size_t>(i)]);
    }
    const auto& positions = key > 0 ? sharpPositions : flatPositions;
    for (int i = 0; i < std::abs(key); ++i)
        place(key > 0 ? glyph::sharp : glyph::flat, positions[static_cast<std::size_t>(i)]);
}

}  // namespace

QPainterPath keySignaturePath(const QString& family, int previousKey, int key, bool bassClef)
{
    QPainterPath result;
    forEachKeyAccidental(previousKey, key, bassClef, [&](char16_t code, QPointF offset) {
        // The glyph's own baseline origin is moved to the offset, without centring, as
        // fillKeySignature does with its text.
        result.addPath(glyphPath(family, QChar(code), glyph::keyAccidentalSize).translated(offset));
    });
    return result;
}

void fillKeySignature(QPainter& painter, const QPainterPath& placed, const QString& family, int previousKey, int key,
                      bool bassClef, QPointF origin, const QBrush& ink)
{
    if (!glyphsAsText(painter)) {
        painter.fillPath(placed, ink);
        return;
    }
    // Walks the same sequence as keySignaturePath, so each character lands where its outline
    // would.
    forEachKeyAccidental(previousKey, key, bassClef, [&](char16_t code, QPointF offset) {
        drawGlyphText(painter, family, QString(QChar(code)), glyph::keyAccidentalSize, origin + offset, ink);
    });
}

QChar stringNumberGlyph(int string)
{
    // Out-of-range strings get the nearest sign. String 7 gives 116, string 8 gives 0xE108.
    const int s = std::clamp(string, 1, 16);
    // Strings 8-16 use private-use codes so they never meet the ottava signs
    // (117-120) or the pick stroke (124) that follow the first seven signs.
    if (s <= 7)
        return QChar(static_cast<char16_t>(110 + s - 1));
    return QChar(static_cast<char16_t>(0xE100 + s));
}

void drawWaveLine(QPainter& painter, const QString& family, bool wide, double x1, double x2, double y)
{
    const QPainterPath g = glyphPath(family, QChar(glyph::wave), wide ? glyph::wideWaveSize : glyph::waveSize);
    const QRectF r = g.boundingRect();
    // Without an outline there is no step to repeat by; the negated form also catches NaN.
    if (!(r.width() > 0) || !(r.height() > 0))
        return;
    const QPointF origin(-r.left(), y - (r.top() + r.height() / 2));
    const QPainterPath placed = g.translated(origin);
    const double step = 0.9 * r.width();
    // What is left after the first copy; the small addition keeps an exact fit from being lost to
    // rounding. With a glyph 10 wide and a span of 30, step is 9 and room about 20, giving 3
    // copies that end at 28.
    const double room = std::max(x2 - x1, 0.0) - r.width() + 0.0001;
    // Bounded so a huge span cannot loop for ever.
    const double copies = std::clamp(std::floor(room / step) + 1, 1.0, 100000.0);
    const int n = static_cast<int>(copies);
    const QBrush brush(painter.pen().color());
    const QString text(QChar(glyph::wave));
    const double size = wide ? glyph::wideWaveSize : glyph::waveSize;
    for (int i = 0; i < n; ++i)
        fillGlyphs(painter, placed.translated(x1 + i * step, 0), family, text, size, origin + QPointF(x1 + i * step, 0),
                   brush);
}

void drawTrill(QPainter& painter, const QString& family, double x, double y, double endX)
{
    const QPainterPath sign = glyphPath(family, QChar(glyph::trill), glyph::trillSize);
    const QRectF sr = sign.boundingRect();
    const QPainterPath wave = glyphPath(family, QChar(glyph::wave), glyph::trillSize);
    const QRectF wr = wave.boundingRect();
    painter.save();
    // Cuts the last wave at endX, since the loop below may start a copy that runs past it. The
    // save and restore around the drawing confine this clip to the trill.
    painter.setClipRect(QRectF(x, y - 2, std::max(endX - x, 1.0), 15), Qt::IntersectClip);
    const QBrush brush(painter.pen().color());
    // Puts the top left corner of the sign's bounds at (x, y).
    const QPainterPath placedSign = sign.translated(x - sr.left(), y - sr.top());
    fillGlyphs(painter, placedSign, family, QString(QChar(glyph::trill)), glyph::trillSize,
               QPointF(x - sr.left(), y - sr.top()), brush);
    // A wave without width would make the step 0.
    if (wr.width() > 0) {
        const QPointF waveOrigin(-wr.left(), -wr.top());
        const QPainterPath placedWave = wave.translated(waveOrigin);
        const double step = 0.9 * wr.width();
        int guard = 0;
        // The waves begin 0.5 after the sign's right edge and overlap by a tenth of their width;
        // `guard` bounds their number for a huge endX.
        for (double start = placedSign.boundingRect().right() + 0.5; start < endX && guard < 100000;
             start += step, ++guard)
            fillGlyphs(painter, placedWave.translated(start, y + 2), family, QString(QChar(glyph::wave)),
                       glyph::trillSize, waveOrigin + QPointF(start, y + 2), brush);
    }
    painter.restore();
}

}  // namespace tavlo
