#pragma once

// The drum pads of the "Drum Machine" toolbar: sixteen pads, each with a
// General MIDI drum note and a preferred tablature string.

#include <QAbstractButton>
#include <QPaintEvent>
#include <QWidget>

#include <array>

class PercussionPad : public QAbstractButton {
    Q_OBJECT

public:
    using QAbstractButton::QAbstractButton;

    int note = 36;   // 0..127
    int string = 6;  // 1..16

protected:
    void paintEvent(QPaintEvent*) override {}
};

class PercussionPads : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    std::array<PercussionPad*, 16> pads{};
};
