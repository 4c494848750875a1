#pragma once

#include <QSlider>
#include <QToolButton>

// The horizontal slider of the mixer rows and the mix table: the value is
// drawn inside the handle over a level bar from green (minimum) to red
// (maximum), and a click jumps to the pointer. Configured through the
// dynamic properties "HandleWidth" (int, 24 when unset) and "FillBothSides"
// (bool: the level fills the whole groove instead of ending at the handle).
class MixerSlider : public QSlider {
public:
    explicit MixerSlider(QWidget* parent = nullptr);

    // The handle width in logical pixels, held to 1 .. max(width - 2, 1).
    int handleWidth() const;
    // The value that puts the handle's centre under the logical x.
    int valueAtPosition(double x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The flat solo ("S") or mute ("M") button of a mixer row: blue when a
// checked solo, red when a checked mute.
class MixerToggle : public QToolButton {
public:
    explicit MixerToggle(bool solo, QWidget* parent = nullptr);

    const bool solo;

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace tavlo::mixer {

// A logical rectangle in device pixels at this ratio (edges rounded half
// away from zero, at least one pixel wide and high).
QRect deviceRect(double x, double y, double w, double h, double dpr);

}  // namespace tavlo::mixer
