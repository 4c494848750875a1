#pragma once

// The piano roll's note canvas. This build has no note editing yet: the
// canvas records the calls it gets and reports the selection a caller set.

#include <QList>
#include <QWidget>

// One note edit of the piano roll (source and target position of a note).
struct PianoRollEdit {
    int track = 0;
    int bar = 0;
    long tick = 0;
    int pitch = 0;
};

class PianoRollCanvas : public QWidget {
    Q_OBJECT

public:
    explicit PianoRollCanvas(QWidget* parent = nullptr);

    // The selected notes as move edits; empty without a selection.
    QList<PianoRollEdit> moveEditsForSelection() const { return selectedNotes; }
    void deleteSelectedNotes();
    bool copySelection();
    void pasteNotes();
    void selectAll();

    QList<PianoRollEdit> selectedNotes;
    bool copyResult = false;
};
