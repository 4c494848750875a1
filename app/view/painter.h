#pragma once

// The painter of one system (one track's row of staves) and the helpers the
// render passes share. Used only by the paint*.cpp files of the score page.

#include "view/scorepage.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace tavlo {

// The mix-table marker icon and its grey copy, as images: pages are also
// painted on pool threads, where pixmaps cannot be used.
struct MixTableIcons {
    QImage normal;
    QImage grey;
};

// Loaded once per quality, on the first call (the GUI thread's: it goes
// through pixmaps); a missing file leaves null images.
const MixTableIcons& mixTableIcons(bool printQuality);

// The line-break icon of a bar's lineBreak value 1 or 2 (null otherwise).
const QPixmap& lineBreakIcon(int lineBreak);

// Every pixel replaced by (11 r + 16 g + 5 b) / 32 with its alpha kept.
QImage greyImage(const QImage& image);

// Thickness of one beam (ScorePage::drawBeam), in layout units.
inline constexpr double beamThickness = 3;

void drawBendPolyline(QPainter& painter, const QPolygonF& points);
void drawBendCurve(QPainter& painter, const QPolygonF& points, const QString& family, double arrowSize);
void drawBendArrow(QPainter& painter, const QString& family, bool up, double x, double y, double height);

// One chord diagram (its "strings", "firstFret", barres and, with withName,
// its name above the grid) centred on x with its top at y, in the painter's
// pen colour; nothing for a record without a string list.
void drawChordDiagram(QPainter* painter, const Json& chord, bool withName, double x, double y);

// Whether the beat lies inside a bend span of its voice on `string` (0: the
// tremolo bar) registered under `bar`.
bool insideBendSpan(const BendSpans& spans, int bar, const Beat& beat, int string, bool midSegmentOnly);

// Opacity of a velocity when dynamics are shown.
double velocityOpacity(int velocity);

// Glyph level of a duration value: floor(log2(value / divisor)), never
// below zero; values below the divisor give 0.
int durationLevel(int value, int divisor);

// Fret text of a note: "x", "(5)", "5", ghost "(5)".
QString fretText(const Note& note);

namespace paint {

// What the painter remembers of the last note met on one voice and string.
struct RememberedNote {
    int bar = -1;
    long endTick = 0;
    double headX = 0.0;
    double headY = 0.0;
    bool hasHead = false;
};

// A note found on one string of one voice, and its bar.
struct NextNote {
    int bar = 0;
    const Beat* beat = nullptr;
    const Note* note = nullptr;
};

// The next (previous) note on `string` in the beat's voice, looking into the
// following (preceding) bar; a beat with notes on other strings ends the search.
std::optional<NextNote> nextNoteOnString(const Track& track, int bar, const Beat& beat, int string);
std::optional<NextNote> previousNoteOnString(const Track& track, int bar, const Beat& beat, int string);

// The accidental glyph of a note head (sharp, natural, flat), centred on 0.
GlyphShape accidentalShape(const QString& family, int alteration);

int beamLevel(int value);
// Beams of every level between stem ends; partial beams reach
// min(partialReach / |dx|, 0.4) of the way to the neighbouring stem.
void drawBeamLevels(ScorePage& page, QPainter& p, bool up, const std::vector<const Beat*>& beats,
                    const std::vector<QPointF>& ends, double partialReach);

// A tie whose end points are collected while the system's notes are drawn.
struct PendingTie {
    bool up = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double opacity = 1.0;
};

// Where a tuplet group's bracket and number go, relative to the top line.
struct TupletPlacement {
    bool above = true;      // over the group, else under it
    double bracketY = 0;    // the bracket line
    double numberTop = 0;   // the top of the number (drawn on the bracket line)
};

class SystemPainter {
public:
    SystemPainter(ScorePage& page, QPainter& painter, std::size_t index, const QList<BarLayout>& bars,
                  const Track& track, TrackPaintCache& cache);

    void paint();

    // Staves and bar furniture.
    void drawTrackLabel();
    void drawBrace();
    void drawStaffLines();
    void drawStartLine();
    void drawLetRingThroughout();
    void drawClefs();
    void drawBarFurniture(const BarLayout& layout);

    // Notation.
    void drawNotationBeat(const BarLayout& layout, const Bar& bar, const Beat& beat, const BarNotation& notation,
                          std::map<std::pair<int, int>, int>& accidentals);
    // The accidental a note's head shows against the bar's running state
    // (which it then updates): its alteration, or nothing.
    std::optional<int> accidentalOf(const Bar& bar, const Note& note,
                                    std::map<std::pair<int, int>, int>& accidentals) const;
    // A tie from the last head remembered on the note's voice and string to
    // this head, drawn after the system's notes; false without such a head.
    bool pushTieFromMemory(const Beat& beat, const Note& note, double headX, double headY, double opacity);
    void drawGraceTransition(int transition, double x0, double x1, double y0, double y1);
    void drawBeamsAndTuplets(const BarLayout& layout, const Bar& bar, const BarNotation& notation);
    // Top and bottom of a beat relative to the top line: its stem from head
    // to end, or its rest.
    std::pair<double, double> beatExtent(const Bar& bar, const Beat& beat, const BarNotation& notation) const;
    // numberTop is measured only when asked for (it lays the number's text out).
    TupletPlacement tupletPlacement(const Bar& bar, const BeatGroup& group, const BarNotation& notation,
                                    bool measureNumber = true) const;
    // The tuplet group of the bar that holds the beat (null for none).
    static const BeatGroup* tupletGroupOf(const BarNotation& notation, const Beat& beat);
    void drawOctaveLines();
    // The y of the octave lines above and below the staff of this system;
    // `any` (when given) is set when a beat with notes carries an octave sign.
    std::pair<double, double> octaveLineYs(bool* any = nullptr) const;

    // Tablature.
    void drawTabBeat(const BarLayout& layout, const Bar& bar, const Beat& beat, std::size_t beatIndex);
    // yOffsets (from the tablature top) replace the computed heights and
    // stretch the line from x to endX, the x of the beat's end.
    void drawBeatBend(const std::vector<BendPoint>& points, bool whammyBar, const QVarLengthArray<double, 8>* yOffsets,
                      double baseY, double x, double limit, long endX);
    void drawBendSpan(const BendSpan& span, double clipLeft, double clipRight);
    void drawBendSpans();
    void drawTabRhythm(const BarLayout& layout, const Bar& bar);
    void drawVibratoRuns();
    void drawLetRingAndPalmMute();

    // Marks above the staff.
    void drawBeatMarks(const BarLayout& layout, const Bar& bar, const Beat& beat);
    void drawBarMarker(const BarLayout& layout, const Bar& bar);
    // The chord and beat-text rows of a bar, pulled towards the notes where
    // nothing else needs the room above the staff.
    void computeBarRows(const BarLayout& layout, const Bar& bar);
    void drawLyrics();

    double barX(const BarLayout& layout) const;
    double barEnd(const BarLayout& layout) const;
    // Whether the top left corner of a bar, up to numberRight, holds other
    // marks: an opening alternate-ending label, a key change, high notes.
    bool barStartIsCrowded(const BarLayout& layout, const Bar& bar, const Bar* previous, double numberRight) const;
    double beatX(const BarLayout& layout, const Beat& beat) const;
    double beatOpacity(const Beat& beat) const;
    double stringY(int string) const;
    const BarLayout* layoutOf(int bar) const;

    ScorePage& page;
    QPainter& p;
    std::size_t index;
    const QList<BarLayout>& bars;
    const Track& track;
    TrackPaintCache& cache;
    const SystemRow& row;
    int transposition = 0;  // of the track's notation
    QString family;
    double notationBottom = 0;
    double tabBottom = 0;
    double topLine = 0;
    double bottomLine = 0;
    bool firstSystem = false;
    QColor ink;

    bool rowsPulled = false;
    double chordRow = 0;
    double textRow = 0;
    double pulledTop = 0;

    // The x range of the area being painted: bars whose drawing cannot reach
    // into it are only walked for what later bars need (heads, ties).
    double areaLeft = -1e300;
    double areaRight = 1e300;
    // Set while such a bar is walked: drawNotationBeat only places heads.
    bool headsOnly = false;
    // Whether the drawing of bars[k] can reach into [areaLeft, areaRight].
    bool barMeetsArea(int k) const;
    // Heads and pending ties of a bar that is not drawn.
    void walkBarOutsideArea(const BarLayout& layout, const Bar& bar);
    // Records the beat's notes (and their heads) as the last ones met.
    void rememberBeat(const BarLayout& layout, const Beat& beat);

    std::map<std::pair<int, int>, RememberedNote> memory;
    // Notation head positions of the beat being drawn, by string.
    std::map<int, QPointF> beatHeads;
    std::vector<PendingTie> ties;
};

}  // namespace paint
}  // namespace tavlo
