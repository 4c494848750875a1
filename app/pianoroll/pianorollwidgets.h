#pragma once

// The two strips beside the piano-roll canvas: the pitch keyboard on its left
// (following the vertical scroll bar) and the bar ruler above it (following
// the horizontal one). Neither owns the canvas, the scroll area or the score.

#include <QWidget>

#include <functional>

class PianoRollCanvas;
class QScrollArea;
namespace tavlo {
struct Score;
}

class PianoRollKeyboardGutter : public QWidget {
    Q_OBJECT

public:
    PianoRollKeyboardGutter(PianoRollCanvas* canvas, QScrollArea* scroll, QWidget* parent = nullptr);

    PianoRollCanvas* canvas = nullptr;
    QScrollArea* scroll = nullptr;
    // A right click on a key: (pitch, Shift held). Unset: the canvas selects the pitch.
    std::function<void(int pitch, bool extend)> pitchClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class PianoRollRuler : public QWidget {
    Q_OBJECT

public:
    PianoRollRuler(PianoRollCanvas* canvas, QScrollArea* scroll, QWidget* parent = nullptr);

    PianoRollCanvas* canvas = nullptr;
    QScrollArea* scroll = nullptr;
    const tavlo::Score* score = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
