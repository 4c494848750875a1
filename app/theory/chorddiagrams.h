#pragma once

// Chord voicings for a tuning, and the painters of chord diagrams on screen:
// the fitted diagram, the dialog's preview and the voicing list cells.

#include "model/json.h"
#include "theory/chords.h"

#include <QPalette>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace tavlo::chords {

inline constexpr int voicingNodeLimit = 350000;
inline constexpr int voicingResultLimit = 240;

// Playable diagrams of `definition`, best first, as complete Chord records.
// `tuning` holds open-string pitches (string 1 first), `capo` is added to each
// and frets count from it. Mode 0 "Simple", 1 "Medium", 2 "All". Refusals
// give an empty list; the search is bounded and never fails.
std::vector<Json> voicings(const Definition& definition, const std::vector<int>& tuning, int capo, int mode,
                           int fretCount);

// Safe readers of Chord record members: a wrong type counts as the default.
int chordInt(const Json& record, const char* key, int fallback);
bool chordBool(const Json& record, const char* key, bool fallback);
QString chordText(const Json& record, const char* key);
// "strings" as frets (-1 for a non-integer entry).
std::vector<int> chordFrets(const Json& chord);
// The enumeration value of "fingerings" element i, -2 when missing.
int chordFinger(const Json& chord, size_t i);

// The geometry of drawChordShape in a rectangle for `strings` strings.
struct ShapeGeometry {
    double cell = 0;
    double gridLeft = 0;   // x of the leftmost (highest-numbered) string
    double gridTop = 0;    // y of the nut
    double gridWidth = 0;
    double stringX(int index) const { return gridLeft + gridWidth - index * cell; }
};
ShapeGeometry shapeGeometry(const QRectF& rect, int strings, bool fingersShown, bool tuningEmpty);

// The screen diagram of a Chord record fitted into `rect`.
void drawChordShape(QPainter* painter, const Json& chord, const QPalette& palette, bool showFingers,
                    const std::vector<int>& tuning, int capo, const QRectF& rect);

}  // namespace tavlo::chords

// The diagram shown in the chord dialog. It draws a copy of the dialog's
// chord and turns mouse gestures into requests: a left click on a string
// (taken where the button went down), a press on one string released on
// another in the same fret row (fret 1 or above), and a right press for the
// finger menu. String index 0 is string 1, drawn rightmost.
class ChordDiagramPreview : public QWidget {
public:
    explicit ChordDiagramPreview(QWidget* parent = nullptr);

    // The string index and fret (0: the row above the nut) under a widget
    // position, or (-1, -1); the geometry of drawChordShape.
    std::pair<int, int> hitTest(double x, double y) const;

    tavlo::Json chord = tavlo::Json::object();
    bool showFingers = true;
    std::vector<int> tuning;
    int capo = 0;

    std::function<void(int string, int fret)> onStringClicked;
    std::function<void(int fromString, int toString, int fret)> onStringsDragged;
    std::function<void(int string, QPoint globalPosition)> onFingeringMenu;

    int pressString = -1;  // -1: no gesture in progress
    int pressFret = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// List cells showing a chord stored as JSON text in the user-role data.
class ChordShapeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
