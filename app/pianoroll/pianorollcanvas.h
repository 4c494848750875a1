#pragma once

// The piano roll's note canvas. This build has no note editing yet: the
// canvas records the calls it gets and reports the selection a caller set.

#include <QList>
#include <QWidget>

#include <functional>
#include <set>

// One note edit of the piano roll (source and target position of a note):
// the note's track, voice, bar, beat index in its voice and note index in
// its beat.
struct PianoRollEdit {
    int track = 0;
    int bar = 0;
    long tick = 0;
    int pitch = 0;
    int voice = 0;
    int beat = 0;
    int note = 0;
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
    // Rebuilds the note model from the score for the canvas's track and voice.
    void rebuildModel();

    QList<PianoRollEdit> selectedNotes;
    bool copyResult = false;

    // Display settings from the window; `settingsChanged` runs after each change.
    bool pitchHints = true;
    double alternateTrackOpacity = 0.15;
    bool multitrack = false;
    std::set<int> hiddenTracks;
    int modelRebuilds = 0;
    std::function<void()> settingsChanged;
};
