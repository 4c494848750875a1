#pragma once

// The piano-roll panel. For now only its key column, whose label column of
// the track panel size sets the widths of its three parts, and the scroll
// area "PianoRollScroll" beside it with its two flat scroll bars.

#include <QWidget>

#include <set>

class QScrollArea;
namespace tavlo {
struct Score;
}
class PianoRollCanvas;

class PianoRollView : public QWidget {
    Q_OBJECT

public:
    explicit PianoRollView(QWidget* parent = nullptr);

    // Fixes the key column's parts to `width`: the track labels and the key
    // gutter to that width, the corner above them to width x 24.
    void setLabelColumnWidth(int width);
    // Gives the keyboard focus to the canvas when the view is visible, the
    // canvas lacks it and no modal widget is open.
    void focusCanvas();

    QWidget* keyColumn = nullptr;
    QWidget* trackLabels = nullptr;
    QWidget* keyGutter = nullptr;
    QWidget* keyCorner = nullptr;
    QScrollArea* scroll = nullptr;

    // The score shown (null when the piano roll is not the editor view) and
    // whether it changed since the piano roll last rebuilt its notes.
    const tavlo::Score* score = nullptr;
    bool scoreChanged = false;
    // The note canvas; null until a score is shown in the piano roll.
    PianoRollCanvas* canvas = nullptr;
    // Copies of the main window's multitrack flag and the score view's
    // hidden-track set.
    bool multitrack = false;
    std::set<int> hiddenTracks;
};
