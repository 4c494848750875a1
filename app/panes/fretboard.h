#pragma once

#include "model/score.h"

#include <QWidget>

#include <functional>
#include <set>
#include <utility>
#include <vector>

// The widget of the "Fretboard" toolbar: the neck of the current track with
// its strings, frets, inlays and capo, and marks labelled with note names.
// Frets in the marks and the callback are tablature frets, counted from the
// capo. The owner keeps `track` and the marks up to date; a left press on a
// position reports it through `onPositionClicked`.
class Fretboard : public QWidget {
public:
    using Position = std::pair<int, int>;  // (string, fret)

    explicit Fretboard(QWidget* parent = nullptr);

    double fretX(double fret) const;
    double stringY(int string) const;
    // The position under a point; string 0 means nothing.
    Position hitTest(double x, double y) const;
    // Sounding pitch of a tablature fret, without the display transposition.
    int pitchAt(int string, int fret) const;

    // Recomputes the marks for `tick`; repaints when they changed.
    void setMarks(const tavlo::Track& track, long tick, int mode, int root, int scale, bool playing, bool showBeat,
                  int transposition);

    tavlo::Track track;
    int transposition = 0;
    int fretCount = 24;
    std::set<Position> beatMarks;
    std::set<Position> contextMarks;
    std::set<int> scalePitches;
    std::function<void(int string, int fret)> onPositionClicked;

    // The inlays: the fret they mark, the centre x (counted from the capo)
    // and the dot count (two at multiples of 12).
    struct Inlay {
        int fret;
        double x;
        int dots;
    };
    std::vector<Inlay> inlays() const;
    // The label font's pixel size of a mark at absolute fret `fret`.
    int markPixelSize(int fret) const;
    // The height for a string count: max(96, 15 × (count − 1) + 18).
    static int heightFor(int stringCount);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
