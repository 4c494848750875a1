#pragma once

// The curve editor of the bend and tremolo bar dialog and its preset
// buttons. Units: a point's "position" runs 0..12 across the note or beat,
// its "value" is in quarter tones (4 = one whole tone).

#include "model/json.h"

#include <QRectF>
#include <QToolButton>
#include <QWidget>

#include <functional>

class BendCurvePreview : public QWidget {
public:
    BendCurvePreview();

    // The plotting area: margins 42 left, 16 right, 12 top, 46 bottom.
    QRectF plotArea() const;
    // The value range: 0..12 for a bend, -24..24 for a tremolo bar.
    int lowest() const { return isTremoloBar ? -24 : 0; }
    int highest() const { return isTremoloBar ? 24 : 12; }

    tavlo::Json curvePoints;  // BendPoint records, sorted by position; null draws no curve
    bool isTremoloBar = false;
    // Hears clicks inside the plotting area, snapped and clamped.
    std::function<void(int position, int value, bool rightButton)> onPointClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A checkable tool button showing a small picture of its bend type beside
// its text.
class BendPresetButton : public QToolButton {
public:
    explicit BendPresetButton(int preset, QWidget* parent = nullptr);

    int preset = 0;  // the BendType value

    // Room for the picture and the whole text beside it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
