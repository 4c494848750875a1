#pragma once

// The piano-roll panel: the note canvas in its scroll area, the pitch
// keyboard on its left, the bar ruler above it and two zoom sliders. It keeps
// them scrolled and zoomed together, follows the cursor and the playhead,
// turns wheel events into zooming or scrolling and passes the canvas's
// requests to the main window through its callback members. It points to the
// main window's typed score without owning it.

#include "pianoroll/pianorollcommands.h"

#include <QIcon>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <set>
#include <utility>

class QLabel;
class QScrollArea;
class QSlider;
class QWheelEvent;
namespace tavlo {
struct Score;
}
class PianoRollCanvas;
class PianoRollKeyboardGutter;
class PianoRollRuler;
struct PianoRollEdit;

class PianoRollView : public QWidget {
    Q_OBJECT

public:
    PianoRollView(const tavlo::Score* score, int track, int voice, QWidget* parent = nullptr);
    explicit PianoRollView(QWidget* parent = nullptr);

    const tavlo::Score* score = nullptr;
    PianoRollCanvas* canvas = nullptr;
    PianoRollKeyboardGutter* gutter = nullptr;
    QScrollArea* scrollArea = nullptr;
    PianoRollRuler* ruler = nullptr;
    QWidget* keyboardColumn = nullptr;
    QWidget* rulerCorner = nullptr;
    int track = 0;
    int voice = 0;
    int defaultLength = 240;
    int pitchOffset = 0;
    bool otherTracksShown = false;
    std::set<int> excludedTracks;
    double horizontalZoom = 1.0;
    double verticalZoom = 1.0;
    int otherTrackOpacityPercent = 15;
    // Modifier codes: 0 none, 1 Ctrl, 2 Shift, 3 Ctrl and Shift.
    int horizontalZoomWheel = 1;
    int verticalZoomWheel = 3;
    int horizontalScrollWheel = 2;
    int verticalScrollWheel = 0;
    bool invertHorizontalScroll = false;
    bool invertVerticalScroll = false;
    bool invertHorizontalZoom = false;
    bool invertVerticalZoom = false;
    bool skipCursorFollow = false;
    int horizontalZoomRemainder = 0;
    int verticalZoomRemainder = 0;
    QSlider* horizontalZoomSlider = nullptr;
    QSlider* verticalZoomSlider = nullptr;
    QLabel* horizontalZoomLabel = nullptr;
    QLabel* verticalZoomLabel = nullptr;
    bool barSyncPending = true;
    bool firstShowDone = false;

    // Callbacks, each set once by the main window and called only when set.
    std::function<void(const PianoRollEdit&)> editRequested;
    std::function<void(const QList<PianoRollEdit>&)> editsRequested;
    std::function<void()> notesCopied;
    std::function<void(int horizontalPercent, int verticalPercent)> zoomChanged;
    std::function<void(int track, int voice, int bar, int tick)> cursorMoved;
    std::function<bool()> appendBarRequested;
    std::function<void(bool shorter)> entryDurationStep;
    std::function<void(const QPoint& globalPosition)> contextMenuRequested;
    std::function<QIcon(const QString& id)> actionIcon;
    // The canvas's set of selected notes changed (after its repaint).
    std::function<void()> selectionChanged;

    void setScore(const tavlo::Score* score);
    // Pushes track, voice, length, offset, zoom and other-track settings to
    // the canvas and rebuilds what changed.
    void applySettings();
    void setTrackAndBar(int track, int voice, int bar);
    // Zoom factors are clamped (0.25..4 and 0.5..2.5); changes under 1e-5 do
    // nothing. The factor comes first: the swapped order is refused at compile
    // time, since bool and double convert into each other silently.
    void setHorizontalZoom(double factor, bool notify);
    void setVerticalZoom(double factor, bool notify);
    void setHorizontalZoom(bool notify, double factor) = delete;
    void setVerticalZoom(bool notify, double factor) = delete;
    void updateZoomControls();
    void scrollOrZoom(QWheelEvent* event);
    // The playhead at a score tick (-1: none); with follow the view scrolls
    // along. Copes with a null score.
    void setPlaybackTick(long tick, bool follow);
    void scrollToBar(int bar);
    void focusCanvas();
    // (track, bar) pairs of committed bar edits.
    void refreshChangedBars(const std::set<std::pair<int, int>>& changes);
    void setOtherTracks(bool shown, const std::set<int>& excluded);
    void applyWheelPreferences(int opacityPercent, int horizontalZoomWheel, int verticalZoomWheel,
                               int horizontalScrollWheel, int verticalScrollWheel, bool invertHorizontalScroll,
                               bool invertVerticalScroll, bool invertHorizontalZoom, bool invertVerticalZoom);
    void followCursor(int track, int voice, int bar, int tick);
    // Navigation from outside: the cursor to a tick of a bar, selecting the
    // notes between the anchor and the tick with extend.
    void setCursorTick(int bar, long tick, bool extend, long anchorTick);
    // The label column of the track panel size: the keyboard column, its
    // gutter and the ruler corner take that width.
    void setLabelColumnWidth(int width);
    // The edits and commands on this roll's notes, and its refresh state.
    tavlo::pianoRoll::PianoRollCommands& commands() { return rollCommands; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeZoomSlider(QSlider*& slider, QLabel*& label, const QString& name, const QString& letter, int min,
                            int max);
    void updateVisibleBand();
    void updateCanvasWidth();

    // The selection last reported by selectionChanged.
    QSet<quint64> reportedSelection;
    tavlo::pianoRoll::PianoRollCommands rollCommands{*this};
};
