#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <set>

// The widget of the "Keyboard" toolbar: 96 piano keys from MIDI 12 (C0) to
// 107 (B7). Filled red dots mark `beatNotes`, rings `contextNotes`; keys
// outside `playableNotes` are greyed once `playableValid` is set. The owner
// writes the sets and calls update(); a left press on a key reports its
// note through `onNoteClicked`.
class PianoKeyboard : public QWidget {
public:
    explicit PianoKeyboard(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The rectangle of key `note`; an empty rectangle outside the shown range.
    QRectF keyRect(int note) const;
    // The key under a point (black keys win over white ones), or -1.
    int keyAt(double x, double y) const;

    std::set<int> beatNotes;
    std::set<int> contextNotes;
    std::set<int> playableNotes;
    bool playableValid = false;
    int firstNote = 12;
    std::function<void(int)> onNoteClicked;

    // The last shown note (firstNote + 95, at most 127).
    int lastNote() const;
    static bool isBlack(int note);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
