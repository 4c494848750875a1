// Mouse and keyboard gestures of the canvas, hit testing, snapping and the
// selection operations. Every change leaves as PianoRollEdit values.

#include "pianoroll/pianorollcanvas.h"

#include "shell/calllog.h"
#include "model/score.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse and key input into selection changes, cursor moves and PianoRollEdit values that go
// out through callbacks. A press picks the gesture and records it in shared flags such as
// pressedNote, resizing and adding; moves refresh the preview and its validity; the release works
// out the result again from the last position, clears the flags and sends the edit. Edits of kind
// 0 add, 1 move, 2 change a length and 3 delete. Notes and cursor use the shown pitch, while edits
// carry it with pitchOffset taken off.
constexpr double hitMargin = 2.0;
// Measured inwards from the right edge, with the hit margin added outside. A note 6 pixels wide or
// less is therefore all handle, and pressing it resizes instead of moving.
constexpr double handleWidth = 8.0;

// Halves go away from zero, so equal drags to the left and right give equal distances: 2.5 becomes
// 3 and -2.5 becomes -3.
long long roundAway(double v)
{
    return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5);
}

// C++ division cuts towards zero, which would put ticks just before a grid origin into the wrong
// cell: -1 / 240 is 0, while this gives -1. The divisor must not be 0, and the callers pass a grid
// of at least 1.
long long floorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int manhattan(QPointF a, QPointF b)
{
    return int(std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()));
}

}  // namespace

// --- Hit testing and snapping ----------------------------------------------------

int PianoRollCanvas::noteIndexAt(double x, double y) const
{
    const QPointF point(x, y);
    // Notes are grouped in runs of blockSize, each with a bounding box, so a miss on the box skips
    // the whole run. Both loops go backwards, so of overlapping notes the one with the highest
    // index wins. The boxes must match the current notes, or hits are lost.
    for (int block = int(blockBounds.size()) - 1; block >= 0; --block) {
        if (!blockBounds[block].adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin).contains(point))
            continue;
        const int first = block * tavlo::pianoRoll::blockSize;
        const int last = std::min(first + tavlo::pianoRoll::blockSize, int(notes.size())) - 1;
        for (int i = last; i >= first; --i) {
            const QRectF r = notes[i].rect.adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
            if (x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom())
                return i;
        }
    }
    return -1;
}

bool PianoRollCanvas::onResizeHandle(int index, QPointF point) const
{
    if (index < 0 || index >= notes.size())
        return false;
    const QRectF& rect = notes[index].rect;
    const QRectF r = rect.adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
    return point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom()
           && point.x() >= rect.x() + rect.width() - handleWidth;
}

// Rows run downwards from the highest pitch. With highestPitch 80 and rows of 10 pixels, y = 25
// lies in row 2 and gives 78; positions above or below the rows give the nearest pitch.
int PianoRollCanvas::pitchAtY(double y) const
{
    return std::clamp(highestPitch - int(std::floor(y / rowHeight)), lowestPitch, highestPitch);
}

// Gives the bar index and the absolute tick of the grid cell under x, rounded down from the start
// of the bar. With a bar starting at 3840 and a grid of 240, a point 500 ticks into it gives 3840
// + 480 = 4320.
std::optional<std::pair<int, long>> PianoRollCanvas::cellAtX(double x) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty() || barX.isEmpty())
        return std::nullopt;
    auto it = std::upper_bound(barX.begin(), barX.end(), x);
    // The last bar line at or left of x names the bar; x before the first line falls to bar 0.
    // barX may hold more entries than there are bars, so the bar is looked up with its own limit.
    const int bar = std::clamp(int(it - barX.begin()) - 1, 0, int(barX.size()) - 1);
    const tavlo::Bar& b = t->bars[size_t(std::min<qsizetype>(bar, qsizetype(t->bars.size()) - 1))];
    const long long g = std::max(1, defaultLength);
    long long step = (long long)std::floor((x - barX[bar]) / pixelsPerTick());
    // Holds the position inside the bar, so a point past its end still gives its last cell.
    step = std::clamp<long long>(step, 0, std::max(b.length - 1, 0));
    return std::make_pair(bar, long((long long)b.start + step - step % g));
}

// Rounds to the nearest grid line counted from the start of the tick's own bar, so the grid begins
// anew in each bar. With a bar at 960 and a grid of 240, tick 1100 gives (140 + 120) / 240 = 1
// step, so 1200.
long PianoRollCanvas::snapTick(long tick) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty())
        return tick;
    const long long g = std::max(1, defaultLength);
    long long a = std::max<long long>(tick, t->bars.front().start);
    if (a >= 2147483647LL)
        a = 2147483646LL;
    const long long end = trackEnd();
    // Past the last bar the grid runs on from that bar's start, which lets a note be dragged
    // beyond the end. The cap keeps the result within an int, the type edits use for ticks.
    if (a >= end) {
        const long long lastStart = t->bars.back().start;
        return long(std::min<long long>(lastStart + floorDiv(a + g / 2 - lastStart, g) * g, 2147483646LL));
    }
    const long long s = t->bars[size_t(lastBarAtOrBefore(a))].start;
    const long long snapped = s + floorDiv(a - s + g / 2, g) * g;
    return long(std::clamp<long long>(snapped, t->bars.front().start, end));
}

// Gives a snapped end that lies at least one tick after the start, short of the int limit. With
// start 0 and a grid of 240, a pointer at tick 50 snaps to 0; the start snaps to 0 as well, so one
// grid step is added and the end is 240.
long PianoRollCanvas::snapEndTick(long startTick, double x) const
{
    const double ppt = pixelsPerTick();
    const long long g = std::max(1, defaultLength);
    const long long raw = (long long)startTick + roundAway((x - tickToX(startTick)) / ppt);
    long long c = snapTick(long(std::clamp<long long>(raw, -2147483647LL, 2147483647LL)));
    if (c <= startTick)
        c = snapTick(startTick);
    if (c <= startTick)
        c = snapTick(long(std::min<long long>((long long)startTick + g, 2147483647LL)));
    return long(std::min<long long>(std::max<long long>(c, (long long)startTick + 1), 2147483647LL));
}

// --- Edits ---------------------------------------------------------------------------

PianoRollEdit PianoRollCanvas::editFor(const PianoRollNote& n, int kind) const
{
    PianoRollEdit edit;
    edit.kind = kind;
    edit.track = track;
    edit.voice = voice;
    edit.bar = n.bar;
    edit.beat = n.beat;
    edit.note = n.note;
    edit.pitch = n.pitch - pitchOffset;
    edit.tick = n.tick;
    edit.targetBar = n.bar;
    edit.targetTick = n.tick;
    edit.targetPitch = edit.pitch;
    edit.defaultLength = std::max(1, defaultLength);
    edit.length = n.length;
    return edit;
}

QList<PianoRollEdit> PianoRollCanvas::moveEditsForSelection() const
{
    // A preset list takes the place of the selected notes entirely.
    if (!presetSelection.isEmpty())
        return presetSelection;
    QList<PianoRollEdit> out;
    for (const PianoRollNote* n : selectedNotes())
        out.push_back(editFor(*n, 1));
    return out;
}

// Adds a move only when the note stays at or after the first bar, below the tick limit and on a
// playable pitch. False leaves the list without this note, so a caller that moves a group must
// then give up the whole list.
bool PianoRollCanvas::moveEditForOffset(const PianoRollNote& n, long long tickDelta, int pitchDelta,
                                        QList<PianoRollEdit>& edits) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty())
        return false;
    const long long target = (long long)n.tick + tickDelta;
    if (target < t->bars.front().start || target >= tavlo::pianoRoll::moveTickLimit)
        return false;
    // The sum is made in 64 bits and checked before it is narrowed, so an extreme offset is
    // refused instead of wrapping round.
    const long long shown = (long long)n.pitch + pitchDelta;
    if (shown < INT_MIN || shown > INT_MAX || !canPlayPitch(int(shown)))
        return false;
    PianoRollEdit edit = editFor(n, 1);
    edit.targetBar = lastBarAtOrBefore(target);
    edit.targetTick = int(target);
    edit.targetPitch = int(shown) - pitchOffset;
    edits.push_back(edit);
    return true;
}

void PianoRollCanvas::emitEdits(const QList<PianoRollEdit>& edits)
{
    // With the list callback set, the whole list goes out in one call. Otherwise the edits go one
    // by one in list order, and the order matters if an earlier edit shifts the indexes used by a
    // later one.
    if (editsRequested) {
        editsRequested(edits);
        return;
    }
    if (editRequested)
        for (const PianoRollEdit& edit : edits)
            editRequested(edit);
}

void PianoRollCanvas::addNoteAtCursor(int pitch)
{
    const tavlo::Track* t = editedTrack();
    if (!canPlayPitch(pitch) || !t || t->bars.empty() || barX.isEmpty())
        return;
    // A negative tick means that no cursor has been placed, and the note then goes to the start of
    // the first bar.
    if (cursorTick < 0) {
        cursorTick = t->bars.front().start;
        cursorBar = 0;
        notifyChanged();
    }
    cursorPitch = pitch;
    notifyChanged();
    PianoRollEdit edit;
    edit.kind = 0;
    edit.track = track;
    edit.voice = voice;
    edit.bar = cursorBar;
    edit.pitch = pitch - pitchOffset;
    edit.tick = int(cursorTick);
    edit.targetBar = cursorBar;
    edit.targetTick = int(cursorTick);
    edit.targetPitch = edit.pitch;
    edit.defaultLength = std::max(1, defaultLength);
    edit.length = std::max(1, defaultLength);
    if (editRequested)
        editRequested(edit);
}

void PianoRollCanvas::deleteSelectedNotes()
{
    // The command routing tests read the call log.
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::deleteSelectedNotes"));
    QList<PianoRollEdit> edits;
    for (const PianoRollNote* n : selectedNotes())
        edits.push_back(editFor(*n, 3));
    if (edits.isEmpty())
        return;
    // Last notes come first, because removing a note moves those behind it in the same list. With
    // notes 1 and 3 of a beat chosen, deleting 3 leaves index 1 valid, while the other order would
    // not.
    std::sort(edits.begin(), edits.end(), [](const PianoRollEdit& a, const PianoRollEdit& b) {
        return std::tie(a.bar, a.beat, a.note) > std::tie(b.bar, b.beat, b.note);
    });
    // Selection keys and pressedNote are built on indexes that a delete can change, so they are
    // dropped before the callback runs. The edits have to be collected earlier, since
    // selectedNotes depends on the selection.
    selection.clear();
    pressedNote = -1;
    emitEdits(edits);
    notifyChanged();
}

// --- Selection ---------------------------------------------------------------------------

void PianoRollCanvas::selectAll()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::selectAll"));
    selection.clear();
    for (const PianoRollNote& n : notes)
        selection.insert(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
    notifyChanged();
}

void PianoRollCanvas::selectBar(int bar, bool extend)
{
    const tavlo::Track* t = editedTrack();
    if (!t || bar < 0 || size_t(bar) >= t->bars.size())
        return;
    // Extending an empty selection counts as a new one, so the cursor then moves as well.
    extend = extend && !selection.isEmpty();
    if (!extend)
        selection.clear();
    const PianoRollNote* earliest = nullptr;
    for (const PianoRollNote& n : notes) {
        if (n.bar != bar)
            continue;
        selection.insert(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
        // The cursor goes to the earliest note of the bar, and to the lowest of a chord. An empty
        // bar moves it to the bar's start and keeps its pitch.
        if (!earliest || n.tick < earliest->tick || (n.tick == earliest->tick && n.pitch < earliest->pitch))
            earliest = &n;
    }
    if (!extend) {
        cursorBar = bar;
        if (earliest) {
            cursorTick = earliest->tick;
            cursorPitch = earliest->pitch;
        } else {
            cursorTick = t->bars[size_t(bar)].start;
        }
    }
    // This flag is set when a press or double click on an empty cell places the cursor. Clearing
    // it stops the next click on that cell from being read as the second click that adds a note.
    cursorPitchSet = false;
    notifyChanged();
}

// True only when a new selection found at least one note; extending returns false even when it
// added notes.
bool PianoRollCanvas::selectPitch(int pitch, bool extend)
{
    if (!editedTrack())
        return false;
    extend = extend && !selection.isEmpty();
    if (!extend)
        selection.clear();
    for (const PianoRollNote& n : notes)
        if (n.pitch == pitch)
            selection.insert(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
    cursorPitchSet = false;
    if (extend) {
        notifyChanged();
        return false;
    }
    cursorPitch = pitch;
    moveCursorToSelection();
    notifyChanged();
    return !selection.isEmpty();
}

bool PianoRollCanvas::selectNoteAt(long tick, int pitch, int string)
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty())
        return false;
    const int bar = lastBarAtOrBefore(tick);
    const PianoRollNote* found = nullptr;
    for (const PianoRollNote& n : notes) {
        if (n.bar != bar || n.tick != tick || n.pitch != pitch)
            continue;
        // The same pitch can sound on two strings at one tick. The asked string wins and ends the
        // search; without it the first match is taken.
        if (n.string == string) {
            found = &n;
            break;
        }
        if (!found)
            found = &n;
    }
    if (!found)
        return false;
    selection = {tavlo::pianoRoll::selectionKey(found->bar, found->beat, found->note)};
    cursorTick = found->tick;
    cursorPitch = found->pitch;
    cursorBar = found->bar;
    cursorPitchSet = false;
    queueCursorNotification();
    notifyChanged();
    return true;
}

void PianoRollCanvas::setSelectionKeys(int forTrack, int forVoice, const std::set<quint64>& keys)
{
    // Keys hold only bar, beat and note, so they would name other notes on another track or voice.
    // An empty set keeps the present selection.
    if (forTrack != track || forVoice != voice || keys.empty())
        return;
    pressedNote = -1;
    selection = QSet<quint64>(keys.begin(), keys.end());
    moveCursorToSelection();
    notifyChanged();
}

void PianoRollCanvas::updateRubberBandSelection()
{
    // Starts from the saved selection, or from nothing, on every move, so notes that leave the
    // band as it shrinks are dropped again.
    selection = extendSelection ? savedSelection : QSet<quint64>();
    for (int block = 0; block < blockBounds.size(); ++block) {
        if (!blockBounds[block].intersects(rubberBandRect))
            continue;
        const int first = block * tavlo::pianoRoll::blockSize;
        const int last = std::min(first + tavlo::pianoRoll::blockSize, int(notes.size()));
        for (int i = first; i < last; ++i)
            if (notes[i].rect.intersects(rubberBandRect))
                selection.insert(tavlo::pianoRoll::selectionKey(notes[i].bar, notes[i].beat, notes[i].note));
    }
}

// --- Mouse --------------------------------------------------------------------------------

void PianoRollCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::OtherFocusReason);
        // A right press may become a context menu or a selection band; the release decides by
        // whether the pointer went beyond the drag distance.
        rightPressPending = true;
        rubberBandDragged = false;
        resizing = dragStarted = rubberBand = adding = gestureValid = false;
        extendSelection = event->modifiers().testFlag(Qt::ShiftModifier);
        pressPos = currentPos = pos;
        savedSelection = selection;
        const int hit = noteIndexAt(pos.x(), pos.y());
        pressedNote = hit;
        if (hit >= 0) {
            const PianoRollNote& n = notes[hit];
            const quint64 key = tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note);
            // A right press on a note that is already selected keeps the whole selection, so the
            // menu acts on all of it. Another note replaces the selection, or joins it with Shift.
            if (extendSelection)
                selection.insert(key);
            else if (!selection.contains(key))
                selection = {key};
            const int tick = n.tick;
            const int pitch = n.pitch;
            moveCursor(tick, pitch);
        }
        notifyChanged();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::OtherFocusReason);
    clickDeleted = false;
    previewCache = PreviewCache();
    pressPos = currentPos = pos;
    const double end = endX();
    // A press to the right of the score asks for a new bar before the cell is looked up, so a bar
    // added by the callback is already counted there.
    if (pos.x() >= end && appendBarRequested)
        appendBarRequested();
    const auto cell = cellAtX(pos.x());
    const int row = pitchAtY(pos.y());
    // True for a second press on the cell where an earlier click put the cursor, so it must be
    // worked out before the cursor is moved below.
    const bool onCursor = cursorPitchSet && cell && cell->second == cursorTick && row == cursorPitch;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool extendSel = shift && !selection.isEmpty();
    const int hit = noteIndexAt(pos.x(), pos.y());
    const quint64 hitKey = hit >= 0 ? tavlo::pianoRoll::selectionKey(notes[hit].bar, notes[hit].beat, notes[hit].note)
                                    : 0;
    // Remembers a plain press on a note that was selected beforehand: released without a drag it
    // deletes the note. A note that this very press selects does not count.
    pressedSelectedNote = hit >= 0 && selection.contains(hitKey) && !ctrl && !shift;
    extendSelection = false;
    savedSelection = selection;
    gestureValid = dragStarted = rubberBand = adding = resizing = false;
    if (extendSel) {
        // With Shift and an existing selection the press only extends it. Having no pressed note
        // rules out a drag or a resize, and the release then sends no edit.
        pressedNote = -1;
    } else {
        pressedNote = hit;
        if (hit >= 0 && !ctrl && onResizeHandle(hit, pos)) {
            resizing = true;
            gestureValid = true;
        }
    }
    setCursor(hit >= 0 && onResizeHandle(hit, pos) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    addTick = cell ? cell->second : 0;
    addPitch = row;
    if (hit < 0) {
        if (!extendSel && !ctrl)
            selection.clear();
        // A note is begun on an empty cell by a second click there, or by Shift with nothing
        // selected. It goes on only if a note of the default length fits; -1 says that no existing
        // note is being resized.
        if (!extendSel && (shift || (onCursor && !ctrl)) && canPlayPitch(row)) {
            adding = true;
            gestureValid = canPreviewNote(addTick, addPitch, std::max(1, defaultLength), -1);
            if (gestureValid)
                setCursor(Qt::SizeHorCursor);
            else
                adding = false;
        }
        if (pos.y() >= 0 && !barX.isEmpty() && cell) {
            cursorTick = cell->second;
            cursorPitch = row;
            cursorBar = cell->first;
            cursorPitchSet = true;
            if (cursorMoved)
                cursorMoved(track, voice, cell->first, int(cell->second));
            notifyChanged();
        }
    } else {
        if (extendSel)
            selection.insert(hitKey);
        else if (ctrl) {
            // Ctrl flips the pressed note alone. A plain press on an already selected note changes
            // nothing, so a whole group can be dragged by one of its notes.
            if (selection.contains(hitKey))
                selection.remove(hitKey);
            else
                selection.insert(hitKey);
        } else if (!selection.contains(hitKey)) {
            selection = {hitKey};
        }
        // Tick and pitch are copied first, so the cursor call gets plain values and no reference
        // into notes.
        const int tick = notes[hit].tick;
        const int pitch = notes[hit].pitch;
        moveCursor(tick, pitch);
    }
    notifyChanged();
    event->accept();
}

void PianoRollCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const int dragDistance = QApplication::startDragDistance();
    if ((event->buttons() & Qt::RightButton) && rightPressPending) {
        currentPos = pos;
        // Small movements below the drag distance are ignored, so an unsteady right click still
        // opens the menu.
        if (manhattan(currentPos, pressPos) > dragDistance) {
            adding = false;
            rubberBandDragged = dragStarted = rubberBand = true;
            rubberBandRect = QRectF(pressPos, currentPos).normalized();
            updateRubberBandSelection();
            notifyChanged();
        }
        event->accept();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        const int hit = noteIndexAt(pos.x(), pos.y());
        setCursor((dragStarted && resizing) || onResizeHandle(hit, pos) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        QString tip;
        if (hit >= 0 && !notes[hit].badges.isEmpty()) {
            tip = notes[hit].badges.join(QStringLiteral(", "));
            tip.remove(QStringLiteral("NoteEffect_"));
            tip.remove(QStringLiteral("BeatEffect_"));
        }
        setToolTip(tip);
        QWidget::mouseMoveEvent(event);
        return;
    }
    currentPos = pos;
    if (!dragStarted && manhattan(currentPos, pressPos) > dragDistance) {
        draggedNotes.clear();
        if (pressedNote >= 0 && !resizing) {
            // More than one selected note is dragged as a group, recorded by index; a single one
            // is left to pressedNote. The subtraction needs the pointers from selectedNotes to
            // lead into notes itself.
            const QList<const PianoRollNote*> chosen = selectedNotes();
            if (chosen.size() > 1)
                for (const PianoRollNote* n : chosen)
                    draggedNotes.push_back(int(n - notes.constData()));
        }
        dragStarted = true;
    }
    const double ppt = pixelsPerTick();
    if (resizing && pressedNote >= 0 && pressedNote < notes.size()) {
        setCursor(Qt::SizeHorCursor);
        const PianoRollNote& n = notes[pressedNote];
        const long long raw = roundAway((currentPos.x() - pressPos.x()) / ppt);
        // The drag distance is added to the old end, so grabbing the handle a few pixels off the
        // edge causes no jump. For a note at 960 of length 480 in a bar at 960, a drag of 200
        // ticks gives 1640, which a grid of 240 snaps to 1680: length 720.
        const long e = snapEndTick(n.tick, tickToX(long((long long)n.tick + n.length + raw)));
        gestureValid = canPreviewNote(n.tick, n.pitch, long((long long)e - n.tick), pressedNote);
    }
    if (adding) {
        setCursor(Qt::SizeHorCursor);
        // Until the pointer passes the drag distance the new note keeps the default length; after
        // that its end follows the pointer.
        const long length = dragStarted ? long(std::max<long long>(1, (long long)snapEndTick(addTick, currentPos.x()) - addTick))
                                        : std::max(1, defaultLength);
        gestureValid = canPreviewNote(addTick, addPitch, length, -1);
    }
    if (dragStarted || adding)
        notifyChanged();
    event->accept();
}

void PianoRollCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (rightPressPending) {
            rightPressPending = false;
            if (rubberBandDragged) {
                dragStarted = rubberBand = false;
                moveCursorToSelection();
                extendSelection = rubberBandDragged = false;
                savedSelection.clear();
                notifyChanged();
            } else {
                extendSelection = rubberBandDragged = false;
                savedSelection.clear();
                // The menu opens only for a press that hit a note, and only while there is
                // something selected to act on.
                if (pressedNote >= 0 && contextMenuRequested && !moveEditsForSelection().isEmpty())
                    contextMenuRequested(event->globalPosition().toPoint());
                notifyChanged();
            }
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    currentPos = event->position();
    setCursor(Qt::ArrowCursor);
    const double ppt = pixelsPerTick();
    if (rubberBand) {
        adding = dragStarted = rubberBand = extendSelection = false;
        savedSelection.clear();
        moveCursorToSelection();
    } else if (pressedNote < 0) {
        extendSelection = false;
        savedSelection.clear();
        // Length and fit are worked out again from the release position, since the last move event
        // may have come from another point.
        const long long length = dragStarted ? (long long)snapEndTick(addTick, currentPos.x()) - addTick
                                             : std::max(1, defaultLength);
        if (adding) {
            const bool ok = length > 0 && canPreviewNote(addTick, addPitch, long(length), -1);
            // The gesture is ended before the edit goes out, so a callback that changes or redraws
            // the canvas does not find it half done.
            adding = dragStarted = gestureValid = false;
            pressedNote = -1;
            notifyChanged();
            if (ok) {
                PianoRollEdit edit;
                edit.kind = 0;
                edit.track = track;
                edit.voice = voice;
                edit.bar = cursorBar;
                edit.pitch = addPitch - pitchOffset;
                edit.tick = int(addTick);
                edit.targetBar = cursorBar;
                edit.targetTick = int(addTick);
                edit.targetPitch = edit.pitch;
                edit.defaultLength = std::max(1, defaultLength);
                edit.length = int(length);
                if (editRequested)
                    editRequested(edit);
            }
        } else {
            dragStarted = gestureValid = false;
            pressedNote = -1;
            notifyChanged();
        }
    } else if (pressedNote < notes.size()) {
        const int index = pressedNote;
        // Copied by value, because notifyChanged and the callbacks below may run code that
        // rebuilds notes.
        const PianoRollNote n = notes[index];
        const bool wasDrag = dragStarted;
        const bool wasResize = resizing;
        gestureValid = resizing = dragStarted = false;
        pressedNote = -1;
        notifyChanged();
        extendSelection = false;
        savedSelection.clear();
        if (wasDrag) {
            pressedSelectedNote = false;
            const long long raw = roundAway((currentPos.x() - pressPos.x()) / ppt);
            if (wasResize) {
                const long e = snapEndTick(n.tick, tickToX(long((long long)n.tick + n.length + raw)));
                if (canPreviewNote(n.tick, n.pitch, long((long long)e - n.tick), index)) {
                    PianoRollEdit edit = editFor(n, 2);
                    // For a length edit the target tick is the new end, not the start; length
                    // still holds the old value.
                    edit.targetTick = int(e);
                    if (editRequested)
                        editRequested(edit);
                }
            } else {
                const long long start = snapTick(long(std::clamp<long long>((long long)n.tick + raw, -2147483647LL,
                                                                             2147483647LL)));
                if (start <= 2147483647LL) {
                    // The pressed note is snapped and its offset then applied to the whole group,
                    // so the distances between the notes stay the same. A note at 1000 dragged by
                    // 150 ticks in a bar at 960 with a grid of 240 snaps to 1200, so the others
                    // move by 200 too.
                    const long long dt = start - n.tick;
                    const int dp = pitchAtY(currentPos.y()) - pitchAtY(pressPos.y());
                    QList<const PianoRollNote*> moved = selection.isEmpty() ? QList<const PianoRollNote*>()
                                                                            : selectedNotes();
                    // A Ctrl press can have taken the pressed note out of the selection and left
                    // it empty; the drag then moves that note alone.
                    if (moved.isEmpty())
                        moved = {&notes[index]};
                    QList<PianoRollEdit> edits;
                    bool ok = true;
                    for (const PianoRollNote* m : moved)
                        if (!moveEditForOffset(*m, dt, dp, edits)) {
                            // One note that cannot move stops the whole group: the edits gathered
                            // so far are thrown away and a beep sounds. A drag that ends where it
                            // began sends nothing.
                            ok = false;
                            break;
                        }
                    if (!ok)
                        tavlo::beep();
                    else if (dt != 0 || dp != 0)
                        emitEdits(edits);
                }
            }
        } else if (pressedSelectedNote && editRequested && event->modifiers() == Qt::NoModifier) {
            const PianoRollEdit edit = editFor(n, 3);
            pressedSelectedNote = false;
            // Qt reports the second press of a double click as its own event. The flag and the
            // position let mouseDoubleClickEvent see that the note there is already gone, so it
            // neither deletes another nor starts a new one.
            clickDeleted = true;
            clickDeletedPos = pressPos;
            selection.remove(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
            editRequested(edit);
        } else {
            pressedSelectedNote = false;
        }
    } else {
        // The notes became fewer between press and release, so the index no longer names one and
        // the gesture is dropped.
        pressedNote = -1;
        resizing = dragStarted = gestureValid = false;
    }
    notifyChanged();
    event->accept();
}

// A double click deletes the note it hits. On an empty cell it only begins a note: the release
// that follows adds it, and dragging before that sets its length.
void PianoRollCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !score) {
        event->accept();
        return;
    }
    const QPointF pos = event->position();
    if (clickDeleted && manhattan(pos, clickDeletedPos) < QApplication::startDragDistance()) {
        clickDeleted = adding = resizing = dragStarted = false;
        pressedNote = -1;
        event->accept();
        return;
    }
    clickDeleted = false;
    const int hit = noteIndexAt(pos.x(), pos.y());
    if (hit >= 0) {
        const PianoRollNote n = notes[hit];
        const PianoRollEdit edit = editFor(n, 3);
        pressedSelectedNote = false;
        pressedNote = -1;
        resizing = dragStarted = rubberBand = adding = cursorPitchSet = false;
        selection.remove(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
        if (editRequested)
            editRequested(edit);
        notifyChanged();
        event->accept();
        return;
    }
    pressPos = currentPos = pos;
    const auto cell = cellAtX(pos.x());
    addTick = cell ? cell->second : 0;
    // Without a pressed note the next release takes the branch that finishes an added note.
    pressedNote = -1;
    pressedSelectedNote = rubberBand = resizing = dragStarted = false;
    previewCache = PreviewCache();
    addPitch = pitchAtY(pos.y());
    if (!cell) {
        gestureValid = adding = false;
    } else if (canPlayPitch(addPitch)) {
        adding = true;
        gestureValid = canPreviewNote(addTick, addPitch, std::max(1, defaultLength), -1);
        if (gestureValid)
            setCursor(Qt::SizeHorCursor);
        else
            adding = false;
    } else {
        gestureValid = adding = false;
    }
    if (pos.y() >= 0 && !barX.isEmpty() && cell) {
        cursorTick = cell->second;
        cursorPitch = addPitch;
        cursorBar = cell->first;
        cursorPitchSet = true;
        if (cursorMoved)
            cursorMoved(track, voice, cell->first, int(cell->second));
        notifyChanged();
    }
    event->accept();
}

// Accepted without showing anything, because the right button release opens the menu itself, after
// it has ruled out a selection band.
void PianoRollCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void PianoRollCanvas::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

// --- Keys -----------------------------------------------------------------------------------

void PianoRollCanvas::keyPressEvent(QKeyEvent* event)
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty() || barX.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift and the keypad are allowed, since some keyboard layouts need Shift to type a plus or a
    // digit.
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event->key();
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        // Notes are deleted only when the copy succeeded, so a failed cut loses nothing.
        if (copySelection())
            deleteSelectedNotes();
    } else if (event->matches(QKeySequence::Paste)) {
        pasteNotes();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteSelectedNotes();
    } else if (plain && (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
        if (entryDurationStep)
            entryDurationStep(true);
    } else if (plain && key == Qt::Key_Minus) {
        if (entryDurationStep)
            entryDurationStep(false);
    } else if (plain && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // The ten digits do the same: they add a note of the default length at the cursor, if one
        // is placed on a playable pitch.
        if (cursorTick >= 0 && canPlayPitch(cursorPitch)) {
            addNoteAtCursor(cursorPitch);
            // Takes the focus back if adding the note moved it elsewhere, so typing can go on, but
            // not while a modal dialog is open.
            if (isVisible() && !hasFocus() && !QApplication::activeModalWidget())
                setFocus(Qt::OtherFocusReason);
        }
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const long long step = std::max(1, defaultLength);
        // The sum is made in 64 bits and then held within int range, so holding an arrow key
        // cannot overflow the tick.
        const long long tick = (long long)cursorTick + (key == Qt::Key_Left ? -step : step);
        moveCursor(long(std::clamp<long long>(tick, -2147483647LL, 2147483647LL)), cursorPitch);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        moveCursor(cursorTick, cursorPitch + (key == Qt::Key_Up ? 1 : -1));
    } else {
        // Unknown keys go to QWidget, which leaves them to the parent; they must not be accepted
        // here, or shortcuts handled further up would miss them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
