#pragma once

// The piano-roll panel. For now only its key column, whose label column of
// the track panel size sets the widths of its three parts, and the scroll
// area "PianoRollScroll" beside it with its two flat scroll bars.

#include <QWidget>

class QScrollArea;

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
    QScrollArea* scroll = nullptr;
};
