#pragma once

// The piano roll's note canvas: one voice of one track of the typed score as
// note rectangles on a pitch-by-time grid (pitch 127 in the top row), the
// other tracks faintly behind it, the cursor, the selection and the gestures
// that turn into PianoRollEdit values. The canvas never writes the score; it
// points to the main window's typed score without owning it.

#include "model/json.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace tavlo {
struct Score;
struct Track;
}

// One gesture's result, applied by the main window as at most one undo step.
// kind: 0 add, 1 move, 2 length, 3 delete. Pitches are written pitches (the
// canvas's pitchOffset removed); ticks are absolute score ticks; for a
// length edit targetTick is the new END tick.
struct PianoRollEdit {
    int kind = 0;
    int track = 0;
    int voice = 0;
    int bar = 0;
    int beat = -1;
    int note = -1;
    int pitch = 0;
    int tick = 0;
    int targetBar = 0;
    int targetTick = 0;
    int targetPitch = 0;
    int defaultLength = 240;
    int length = 0;
    tavlo::Json noteRecord;
};

// A note item of the edited voice; its selection key is
// bar << 32 | beat << 16 | note.
struct PianoRollNote {
    int bar = 0;
    int beat = 0;
    int note = 0;
    int pitch = 60;
    int tick = 0;
    int length = 240;
    int string = 1;
    QRectF rect;
    QStringList badges;
};

struct PianoRollOtherNote {
    int pitch = 60;
    int tick = 0;
    int length = 240;
    QRectF rect;
};

// A note onset for the off-screen pitch hints; bar is -1 for other tracks.
struct PianoRollPitchHint {
    int tick = 0;
    int pitch = 0;
    int bar = -1;
    double x = 0.0;
};

struct PianoRollOtherTrack {
    QList<PianoRollOtherNote> notes;
    QList<QRectF> blockBounds;
    QList<PianoRollPitchHint> pitchHints;
};

namespace tavlo::pianoRoll {

// Notes per bounding block of the note lists.
inline constexpr int blockSize = 128;
// Pixels per quarter note at zoom 1.
inline constexpr double pixelsPerQuarter = 67.2;
// Moves may not reach this tick (2^31 - 960).
inline constexpr long long moveTickLimit = 2147482688LL;

// The selection key of (bar, beat, note), computed in 64 bits.
inline quint64 selectionKey(int bar, int beat, int note)
{
    return (quint64(quint32(bar)) << 32) | (quint64(quint32(beat) & 0xffffu) << 16) | (quint64(quint32(note)) & 0xffffu);
}

// (bar, beat, note) of a note and its tied continuations on the same string
// in one voice of a track's "measures" array; empty for bad indices or a
// note without a string.
std::vector<std::tuple<int, int, int>> tieChain(const tavlo::Json& measures, int bar, int voice, int beat, int note);

// Whether some beat starting at `tick` has a note on `string`.
bool beatHasNoteOnString(const tavlo::Json& beats, int tick, int string);

// Erases the "_pianoRollPlacement" markers of the working bars and returns
// the keys of the marked notes that are not ties.
std::set<quint64> collectPlacedNotes(std::map<int, tavlo::Json>& measures, int voice);

}  // namespace tavlo::pianoRoll

namespace tavlo {
// Beeps and counts the beep (a beep cannot be observed offscreen).
void beep();
int& beepCount();
}  // namespace tavlo

class PianoRollCanvas : public QWidget {
    Q_OBJECT

public:
    explicit PianoRollCanvas(QWidget* parent = nullptr);

    // --- Model -------------------------------------------------------------
    const tavlo::Score* score = nullptr;
    bool otherTracksShown = false;
    std::set<int> excludedTracks;
    std::function<int(int)> trackTransposition;
    int track = 0;
    int voice = 0;
    int defaultLength = 240;
    int lowestPitch = 0;
    int highestPitch = 127;
    int pitchOffset = 0;
    int contentWidth = 900;
    int viewportWidth = 0;
    int visibleTop = 0;
    int visibleHeight = 0;
    long cursorTick = -1;
    long playbackTick = -1;
    bool cursorNotifyPending = false;
    bool appendPending = false;
    int cursorPitch = 60;
    int cursorBar = 0;
    bool pitchHintsShown = true;
    double horizontalZoom = 1.0;
    double verticalZoom = 1.0;
    double rowHeight = 17.0;
    double otherTrackOpacity = 0.15;
    QList<PianoRollNote> notes;
    QList<QRectF> blockBounds;
    std::vector<int> tieCarry;
    std::map<int, PianoRollOtherTrack> otherTracks;
    QList<PianoRollPitchHint> pitchHints;
    QList<double> barX;
    QList<std::pair<int, int>> barSpans;
    QSet<quint64> selection;
    // Gutter keys that sound now (the playback or MIDI input); painted as a
    // highlight of those keys.
    std::set<int> soundingPitches;

    // --- Row stripes (written by the main window) ----------------------------
    int scalePitchClasses = 0;
    QColor keyStripeColor = QColor(0, 0, 0);
    int keyStripeOpacity = 15;
    QColor scaleStripeColor = QColor(0x00, 0x55, 0xff);
    int scaleStripeOpacity = 25;

    // --- Gesture state --------------------------------------------------------
    struct PreviewCache {
        long tick = -1;
        long length = 0;
        int pitch = 0;
        int ignoredNote = -1;
        bool answer = false;
    };
    int pressedNote = -1;
    bool cursorPitchSet = false;
    QPointF pressPos;
    QPointF currentPos;
    bool resizing = false;
    bool dragStarted = false;
    bool rubberBand = false;
    bool adding = false;
    bool rightPressPending = false;
    bool rubberBandDragged = false;
    bool extendSelection = false;
    bool pressedSelectedNote = false;
    bool clickDeleted = false;
    QPointF clickDeletedPos;
    bool gestureValid = false;
    long addTick = 0;
    int addPitch = 60;
    QSet<quint64> savedSelection;
    QList<int> draggedNotes;
    QRectF rubberBandRect;
    mutable PreviewCache previewCache;
    // Counts the bar scans of canPreviewNote (a test seam for its cache).
    mutable int previewScans = 0;

    // --- Callbacks (each optional) --------------------------------------------
    std::function<void(const PianoRollEdit&)> editRequested;
    std::function<void(int track, int voice, int bar, int tick)> cursorMoved;
    std::function<void(const QList<PianoRollEdit>&)> editsRequested;
    std::function<void()> notesCopied;
    std::function<bool()> appendBarRequested;
    std::function<void(bool shorter)> entryDurationStep;
    std::function<void()> changed;
    std::function<void(const QPoint& globalPosition)> contextMenuRequested;
    std::function<QIcon(const QString& id)> actionIcon;

    // --- Model operations ------------------------------------------------------
    void rebuildModel();
    void rebuildBars(int first, int last);
    void rebuildOtherTrack(int track);
    void buildBarNotes(int bar, QList<PianoRollNote>& out, std::array<int, 17>& lastOnString);
    int tieCarryOfBar(int bar) const;
    static void updateBlockBounds(const QList<PianoRollNote>& list, QList<QRectF>& blocks, int from, int to);
    void sortPitchHints(int from);
    double tickToX(long tick) const;
    QList<const PianoRollNote*> selectedNotes() const;
    QRectF cursorRect() const;
    void moveCursor(long tick, int pitch);
    void moveCursorToSelection();
    void notifyChanged();
    QColor trackColor(int track) const;
    bool canPlayPitch(int pitch) const;
    double pixelsPerTick() const { return horizontalZoom * tavlo::pianoRoll::pixelsPerQuarter / 960.0; }
    // x of the score's end (0 without a score or bars).
    double endX() const;
    // The edited track when score and track index are valid.
    const tavlo::Track* editedTrack() const;
    // The end tick of the edited track (0 without bars).
    long long trackEnd() const;

    // --- Placement test ---------------------------------------------------------
    bool canPreviewNote(long tick, int pitch, long length, int ignoredNote) const;

    // --- Hit testing and snapping -----------------------------------------------
    int noteIndexAt(double x, double y) const;
    std::optional<std::pair<int, long>> cellAtX(double x) const;
    int pitchAtY(double y) const;
    long snapTick(long tick) const;
    long snapEndTick(long startTick, double x) const;
    QRectF noteRectFor(int pitch, int tick, int length) const;

    // --- Selection and edits ------------------------------------------------------
    void selectAll();
    void selectBar(int bar, bool extend);
    bool selectPitch(int pitch, bool extend);
    bool selectNoteAt(long tick, int pitch, int string);
    void setSelectionKeys(int track, int voice, const std::set<quint64>& keys);
    void updateRubberBandSelection();
    void addNoteAtCursor(int pitch);
    void deleteSelectedNotes();
    QList<PianoRollEdit> moveEditsForSelection() const;
    bool moveEditForOffset(const PianoRollNote& note, long long tickDelta, int pitchDelta,
                           QList<PianoRollEdit>& edits) const;
    // The "piano" clipboard: the selected notes (or the notes under the
    // cursor) with their records; a paste emits add edits at the cursor.
    bool copySelection();
    void pasteNotes();

    // A test seam for the command tests: when not empty, the notes that
    // moveEditsForSelection reports instead of the canvas selection.
    QList<PianoRollEdit> presetSelection;
    // Full model rebuilds so far.
    int modelRebuilds = 0;

    // Paints the rectangle `exposed` of the canvas with `painter`.
    void paintCanvas(QPainter& painter, const QRect& exposed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyCanvasSize();
    void queueCursorNotification();
    int lastBarAtOrBefore(long long tick) const;
    bool onResizeHandle(int index, QPointF point) const;
    void emitEdits(const QList<PianoRollEdit>& edits);
    PianoRollEdit editFor(const PianoRollNote& note, int kind) const;
    void paintPitchHints(QPainter& painter, const QList<PianoRollPitchHint>& hints, const QRectF& exposed) const;
};
