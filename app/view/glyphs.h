#pragma once

#include <QChar>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <map>

class QPainter;

namespace tavlo {

// Character codes of the music font (Tavlo.ttf) and the em sizes, in layout
// units, at which each role is drawn.
namespace glyph {
inline constexpr char16_t fretDigitZero = 33;  // 33..42 tablature digits 0-9
inline constexpr char16_t fretDead = 43;       // "x"
inline constexpr char16_t fretOpenParen = 44;
inline constexpr char16_t fretCloseParen = 45;
inline constexpr char16_t wahSlash = 47;
inline constexpr char16_t timeDigitZero = 48;  // 48..57 time-signature digits
inline constexpr char16_t trebleClef = 58;
inline constexpr char16_t bassClef = 59;
inline constexpr char16_t pickStrokeUp = 60;
inline constexpr char16_t wholeHead = 61;
inline constexpr char16_t accent = 62;
inline constexpr char16_t arrowUp = 63;
inline constexpr char16_t arrowDown = 64;
inline constexpr char16_t halfHead = 65;
inline constexpr char16_t blackHead = 66;
inline constexpr char16_t deadHead = 67;
inline constexpr char16_t sharp = 68;
inline constexpr char16_t flat = 69;
inline constexpr char16_t natural = 70;
inline constexpr char16_t flagUp8 = 72;    // 72..75: 8th, 16th, 32nd, 64th
inline constexpr char16_t flagDown8 = 76;  // 76..79
inline constexpr char16_t restQuarter = 80;  // 80..84: quarter .. 64th
inline constexpr char16_t crashHead = 85;
inline constexpr char16_t rideHead = 86;
inline constexpr char16_t tremolo32 = 87;
inline constexpr char16_t tremolo16 = 88;
inline constexpr char16_t tremolo8 = 89;
inline constexpr char16_t wave = 90;
inline constexpr char16_t trill = 92;
inline constexpr char16_t crossHead = 94;
inline constexpr char16_t chinaHead = 96;
inline constexpr char16_t openHiHatHead = 97;
inline constexpr char16_t tabClef = 99;
inline constexpr char16_t tripletFeel8 = 100;
inline constexpr char16_t tripletFeel16 = 101;
inline constexpr char16_t tripletFeelOff8 = 102;
inline constexpr char16_t tripletFeelOff16 = 103;
inline constexpr char16_t tempoNote = 104;
inline constexpr char16_t ottava8va = 117;
inline constexpr char16_t ottava8vb = 118;
inline constexpr char16_t ottava15ma = 119;
inline constexpr char16_t ottava15mb = 120;
inline constexpr char16_t pickStrokeDown = 124;
inline constexpr char16_t heavyAccent = 127;

inline constexpr double headSize = 30.236221313476563;        // 8 mm
inline constexpr double keyAccidentalSize = 24.56692886352539;  // 6.5 mm
inline constexpr double noteAccidentalSize = 22.5;
inline constexpr double restSize = 27.21259880065918;         // 7.2 mm
inline constexpr double flagSize = 24.56692886352539;
inline constexpr double graceFlagSize = 13.511810874938966;
inline constexpr double clefSize = 24.377952575683594;
inline constexpr double timeDigitSize = 23.622047424316406;   // 6.25 mm
inline constexpr double fretSize = 11.149606704711914;        // 2.95 mm
inline constexpr double accentSize = 40.0;
inline constexpr double pickStrokeSize = 40.0;
inline constexpr double tremoloSize = 32.0;
inline constexpr double waveSize = 24.0;
inline constexpr double wideWaveSize = 40.0;
inline constexpr double trillSize = 24.0;
inline constexpr double ottavaSize = 24.0;
inline constexpr double arrowSize = 24.0;
inline constexpr double tabClefBaseSize = 15.118110656738281;  // times the tablature size factor
inline constexpr double tripletFeelSize = 24.0;
inline constexpr double tempoNoteSize = 15.118110656738281;   // 4 mm
inline constexpr double stringSignSize = 45.35433006286621;   // 12 mm
inline constexpr double wahSize = 16.0;
}  // namespace glyph

// A glyph outline centred on (0, 0) and its bounding box; for a glyph of the
// music font also the text, its em size and where its baseline-left origin
// lies (empty text: a drawn shape).
struct GlyphShape {
    QPainterPath path;
    QRectF bounds;
    QString text;
    double size = 0.0;
    QPointF origin;
};

// Note-head shapes of one font, keyed by the head character (+256 for a
// filled diamond, +512 for a hollow one).
struct NoteHeadCache {
    QString family;
    std::map<int, GlyphShape> shapes;
};

// The outline of `text` in the font at em size `size`, baseline-left at (0, 0).
// Cached per thread (2048 entries, least recently used dropped first).
QPainterPath glyphPath(const QString& family, const QString& text, double size);
inline QPainterPath glyphPath(const QString& family, QChar glyph, double size)
{
    return glyphPath(family, QString(glyph), size);
}

// Entries held by the calling thread's glyph cache.
int glyphPathCacheCount();

// Whether glyphs go out as text on `painter`: on a PDF, where text in the
// embedded (subset) font takes a fraction of the bytes of the outlines and
// can be searched and copied. Screens and images keep the outlines.
bool glyphsAsText(QPainter& painter);
// `text` of the font at em size `size` as text, baseline-left at `origin`.
void drawGlyphText(QPainter& painter, const QString& family, const QString& text, double size, QPointF origin,
                   const QBrush& ink);
// Fills `placed`, the outline of `text` at em size `size` moved so that its
// baseline-left origin lies at `origin`; as text where glyphsAsText.
void fillGlyphs(QPainter& painter, const QPainterPath& placed, const QString& family, const QString& text,
                double size, QPointF origin, const QBrush& ink);
// Fills `shape` moved by `at`; a font glyph as text where glyphsAsText.
void fillGlyphShape(QPainter& painter, const QString& family, const GlyphShape& shape, QPointF at, const QBrush& ink);

GlyphShape centredGlyph(const QString& family, QChar glyph, double size);
// The same computed without the per-thread cache of the last shapes.
GlyphShape centredGlyphAfresh(const QString& family, QChar glyph, double size);

// The diamond head of a harmonic; hollow (odd-even) for whole and half notes.
GlyphShape diamondHead(const QString& family, QChar glyph, int durationValue);

const GlyphShape& noteHeadShape(NoteHeadCache& cache, const QString& family, QChar glyph, bool diamond,
                                int durationValue);

// The rest of a quarter or shorter value, placed on the staff (y 0 = top line).
QPainterPath restPath(const QString& family, int durationValue, double staffSpace);
// The same as a glyph shape (its path is restPath's).
GlyphShape restShape(const QString& family, int durationValue, double staffSpace);

// A tablature fret text (digits, "x", parentheses), centred on (0, 0).
QPainterPath fretNumberPath(const QString& family, const QString& text);
// Fills `path`, fretNumberPath(family, text), at the painter's origin; as
// text where glyphsAsText.
void fillFretNumber(QPainter& painter, const QString& family, const QString& text, const QPainterPath& path,
                    const QBrush& ink);

// Cancelling naturals and the accidentals of `key`, origin on the top line.
QPainterPath keySignaturePath(const QString& family, int previousKey, int key, bool bassClef);
// Fills `placed`, keySignaturePath(...) moved to `origin`; as text where
// glyphsAsText.
void fillKeySignature(QPainter& painter, const QPainterPath& placed, const QString& family, int previousKey, int key,
                      bool bassClef, QPointF origin, const QBrush& ink);

// The character of the string-number sign of string 1..16.
QChar stringNumberGlyph(int string);

void drawWaveLine(QPainter& painter, const QString& family, bool wide, double x1, double x2, double y);
void drawTrill(QPainter& painter, const QString& family, double x, double y, double endX);

// What a bar's key and time signature block shows.
struct KeyTimeChange {
    bool showTime = false;
    bool showKey = false;
    int previousKey = 0;
    int key = 0;
};

inline constexpr double keySignatureColumn = 6.614173228346457;  // 1.75 mm

}  // namespace tavlo
