#pragma once

// The piano-roll panel. For now only its key column, whose label column of
// the track panel size sets the widths of its three parts, and the scroll
// area "PianoRollScroll" beside it with its two flat scroll bars.

#include <QWidget>

#include <array>
#include <functional>
#include <set>

class QScrollArea;
class QWheelEvent;
namespace tavlo {
struct Score;
}
class PianoRollCanvas;

class PianoRollView : public QWidget {
    Q_OBJECT

public:
    explicit PianoRollView(QWidget* parent = nullptr);

    // Fixes the key column's parts to `width`: the track labels and the key
    // gutter to that width, the corner above them to width x 24.
    void setLabelColumnWidth(int width);
    // Gives the keyboard focus to the canvas when the view is visible, the
    // canvas lacks it and no modal widget is open.
    void focusCanvas();

    QWidget* keyColumn = nullptr;
    QWidget* trackLabels = nullptr;
    QWidget* keyGutter = nullptr;
    QWidget* keyCorner = nullptr;
    QScrollArea* scroll = nullptr;

    // The score shown (null when the piano roll is not the editor view) and
    // whether it changed since the piano roll last rebuilt its notes.
    const tavlo::Score* score = nullptr;
    bool scoreChanged = false;
    // The note canvas; null until a score is shown in the piano roll.
    PianoRollCanvas* canvas = nullptr;

    // Settings the main window hands over. The note grid that uses them is
    // not built yet: the calls below record themselves in the call log.
    bool multitrack = false;
    std::set<int> hiddenTracks;
    // Invert flags: horizontal scroll, vertical scroll, horizontal zoom, vertical zoom.
    std::array<bool, 4> invertWheel{};
    // Gestures 0..3: vertical scroll, horizontal wheel, vertical wheel, horizontal scroll.
    std::array<int, 4> wheelGestures{};
    int alternateTrackOpacity = 15;
    int transposition = 0;
    int newNoteTicks = 960;
    double horizontalZoom = 1.0;
    double verticalZoom = 1.0;
    void applySettings();
    void updateZoomControls();
    void setHorizontalZoom(double zoom, bool notify);
    void setVerticalZoom(double zoom, bool notify);
    void setTrackAndBar(int track, int voice, int bar);
    void setPlaybackTick(long tick, bool follow);
    void scrollOrZoom(QWheelEvent* event);
    // A context-menu request at a global position (installed by the window).
    std::function<void(const QPoint& globalPosition)> contextMenuRequested;

    // Length in ticks of the notes the canvas draws; applySettings passes it on.
    int defaultNoteLength = 960;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
