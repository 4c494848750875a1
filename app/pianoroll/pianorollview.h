#pragma once

// The piano-roll panel. For now only its key column: the label column of the
// track panel size sets the widths of its three parts.

#include <QWidget>

class PianoRollCanvas;

class PianoRollView : public QWidget {
    Q_OBJECT

public:
    explicit PianoRollView(QWidget* parent = nullptr);

    // Fixes the key column's parts to `width`: the track labels and the key
    // gutter to that width, the corner above them to width x 24.
    void setLabelColumnWidth(int width);

    QWidget* keyColumn = nullptr;
    QWidget* trackLabels = nullptr;
    QWidget* keyGutter = nullptr;
    QWidget* keyCorner = nullptr;
    // The note canvas; null until a score is shown in the piano roll.
    PianoRollCanvas* canvas = nullptr;
};
