#pragma once

// The open score as a document: it applies each edit to the document record
// and the typed score together, builds the edit's undo step, and tells the
// views what changed. Views connect to its signals once; what the window
// does around an edit (cursor, actions, title, audition) it asks of the
// EditViews it is given.

#include "edit/editing.h"
#include "edit/undostack.h"
#include "model/json.h"
#include "model/score.h"
#include "score/cursor.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tavlo::editing {

using BarKey = std::pair<int, int>;  // (track, bar)
using BarKeys = std::set<BarKey>;

// What the window does around an edit the document applies, in the order
// the document calls them. The window forwards each to its own functions.
class EditViews {
public:
    virtual ~EditViews() = default;

    // Where the edit cursor stands now (the "before" of a new step).
    virtual Cursor editCursor() const = 0;
    // The score view's vertical scroll position, kept across an edit.
    virtual int editScrollValue() const = 0;
    // An applied step's cursor, shown before the changed bars are told.
    virtual void showEditCursor(const Cursor& cursor) = 0;
    // After the bars of a swap step were told: the cursor-dependent views,
    // the title and the audition of the cursor bar. `oneBar`: a step of one
    // bar, which resequences a running playback and auditions only when
    // `audition` is set; otherwise the cursor bar is auditioned unless the
    // piano roll is the layout.
    virtual void measuresApplied(const BarKeys& keys, const Cursor& cursor, bool oneBar, bool audition) = 0;
    // A one-bar edit of (track, bar): the cursor moves there before the bar
    // is told, the rest of the window follows after, the scroll position
    // `scrollValue` restored.
    virtual void placeCursorOnBar(int track, int bar) = 0;
    virtual void barEdited(int track, int bar, int scrollValue, bool audition) = 0;
    // Header records were written: the overview's bar tips (marker titles by
    // bar) and markers before the bars are told, the rest after.
    virtual void headerMarkersChanged(const std::map<int, QString>& titles) = 0;
    virtual void headersApplied(int scrollValue) = 0;
    // The song's starting tempo changed: every bar shows it.
    virtual void startingTempoApplied() = 0;
    // A track's solo or mute switch changed.
    virtual void trackSwitchApplied(int track, const char* key, bool value) = 0;
};

// A step that inserted or removed bars, as the views take it once the
// score has it.
struct BarStructureEdit {
    int index = 0;          // the first bar that came or went
    bool inserted = false;  // bars came (true) or went
    Cursor cursor;          // the step's cursor
    int track = -1;         // a bar rewritten with the insertion, or -1
    int bar = -1;
    bool allBars = false;   // every bar went (one empty bar stands)
    // The bars whose notes the step rewrote besides the new ones (a tie into
    // a removed bar made a plain note), as (track, bar) where they stand now.
    std::vector<BarKey> rewritten;
};

// What the window does around such a step: `before(redo)` ahead of the
// change, `after(edit)` once the score has it (either may be empty).
struct BarStructureHooks {
    std::function<void(bool redo)> before;
    std::function<void(const BarStructureEdit& edit)> after;
};

// What the window keeps of the tracks and does after a track step: the
// tracks hidden now, whether the multitrack view shows, and the views' side
// once the tracks changed, with the hidden tracks renumbered and the cursor
// on a shown track (any may be empty).
struct TrackChangeHooks {
    std::function<std::set<int>()> hiddenTracks;
    std::function<bool()> multitrack;
    std::function<void(const std::set<int>& hidden, const Cursor& cursor)> after;
};

class ScoreDocument : public QObject {
    Q_OBJECT

public:
    // The session's score pointer and edit history, which the document
    // reaches where they are (both outlive it).
    ScoreDocument(std::shared_ptr<Score>& score, MemoryUndoStack& undoStack, QObject* parent = nullptr);

    // The window around the edits; null (the default) before it is built and
    // after it goes, when edits are not applied to views.
    void setViews(EditViews* views) { editViews = views; }

    // --- Applying -----------------------------------------------------------------
    // Swaps `change` with bar (track, bar) of the document and the typed
    // score. `keepMark`: a bar whose durations do not add up keeps showing
    // that as an edit. Throws std::out_of_range for a bar outside the score.
    void swapMeasure(int track, int bar, MeasureChange& change, bool keepMark);
    // Writes `measure` as bar (track, bar), read first so that a refused
    // record changes nothing, and follows it as a one-bar edit.
    void applyMeasure(int track, int bar, const Json& measure, bool audition);
    // The views' side of a one-bar edit already written; `scrollValue` is
    // the position to restore.
    void barEditDone(int track, int bar, int scrollValue, bool audition);

    // --- Steps --------------------------------------------------------------------
    // Each builds and pushes one undo step, or does nothing when nothing
    // changes (the ones returning bool return whether a step was pushed);
    // the step applies at once. Errors of the records given throw
    // before anything changes.

    // Bar swaps, the cursor going to `after` (redo) or back to where it is
    // now (undo); see EditViews::measuresApplied for `audition`.
    bool commitMeasures(QString text, std::map<BarKey, MeasureChange> changes, Cursor after);
    bool commitSingleMeasure(QString text, int track, int bar, Json measure, Cursor after, bool audition);
    // The measures of track after.track given by bar index, tie-checked.
    bool commitTrackMeasures(QString text, std::map<int, Json> measures, Cursor after);
    // The whole `document` (or a sparse one carrying measures of after.track):
    // bar swaps when it only changes existing measures, else one step that
    // patches the document and hands each new score to `install` (redo
    // true: the step's after cursor). Returns false when nothing changed.
    using ScoreInstall = std::function<void(std::shared_ptr<Score> score, const Cursor& cursor, bool redo)>;
    bool commitDocument(QString text, Json document, Cursor after, ScoreInstall install);
    // One bar swap of (track, bar) with `measure`: `restoreCursor(redo)` runs
    // before the swap (after it when `cursorAfterSwap`), then the one-bar
    // follow-up. `overhead` is added to the changed bytes.
    void commitMeasureSwap(QString text, int track, int bar, Json measure, std::function<void(bool redo)> restoreCursor,
                           bool cursorAfterSwap, bool audition, std::uint64_t overhead);
    // A step between two records of bar (track, bar): `beforeApply(redo)`
    // runs first, then the record is written as a one-bar edit, then
    // `afterApply(redo)` (either may be empty).
    void commitMeasureRecords(QString text, int track, int bar, Json before, Json after,
                              std::function<void(bool redo)> beforeApply, std::function<void(bool redo)> afterApply,
                              bool audition);
    // Header records by bar index; a record equal to the current one is
    // left out. Throws std::out_of_range for a negative index or one past
    // the headers, and the JSON library's type error for a bad record.
    bool commitHeaders(QString text, std::map<int, Json> headers);
    // The song's "tempo", "tempoName" and "hideTempo" from `values`; the
    // tempo must lie in 1..1000.
    bool commitStartingTempo(const Json& values);
    // A track's "isSolo" or "isMute" switch from `old` to `on`.
    void commitTrackSwitch(int track, const std::string& key, bool old, bool on);
    // Writes the switch without a step (the step's apply).
    void setTrackSwitch(int track, const char* key, bool value);

    // One new bar at `index` of every track, its header's signatures and
    // triplet feel those of bar `source`; `replacement` (track, bar, record)
    // rewrites one bar in the same step. Throws std::runtime_error for a
    // position outside the score or a timeline past its supported length.
    bool commitInsertBar(QString text, int index, int source, Cursor after,
                         std::optional<std::tuple<int, int, Json>> replacement, BarStructureHooks hooks);
    // Bars first..last of every track, ties into the bars after them
    // repaired, lyrics and the stored clipboard renumbered; the cursor stays
    // on its track, its bar where the first one was. Nothing happens (false)
    // for a range outside the score.
    bool commitRemoveBars(int first, int last, QString text, BarStructureHooks hooks);

    // A new track `track` at `to` (from < 0), deleting track `from` (to < 0)
    // or swapping tracks from and to. Nothing happens (false) for a position
    // outside the score or deleting the last track; a new record the reader
    // refuses throws before anything changes.
    bool commitTrackChange(int from, int to, Json track, TrackChangeHooks hooks);

    // Tells the views the score was replaced or changed its structure.
    void notifyScoreReplaced() { emit scoreReplaced(); }

signals:
    // Bar `current` of `track` is about to become `incoming`: the views drop
    // what they keep of it (emitted before the swap).
    void barReplacing(int track, const tavlo::Bar& current, const tavlo::Bar& incoming);
    // The bars (track, bar) changed in place.
    void barsChanged(const tavlo::editing::BarKeys& keys);
    // A new score, or bars or tracks came or went.
    void scoreReplaced();

private:
    struct InsertBarState;
    struct RemoveBarsState;
    void pushStep(ScoreEditCommand* command);
    void applyInsertBar(InsertBarState& state, bool redo);
    void applyRemoveBars(RemoveBarsState& state, bool redo);

    std::shared_ptr<Score>& score;
    MemoryUndoStack& undoStack;
    EditViews* editViews = nullptr;
};

// --- Step builders ------------------------------------------------------------------
// The steps whose apply lives with the window (the loop, the hidden tracks,
// the score's file): each kind is built here, with the apply given and its
// byte cost.

// A whole new score (an import); the cost is `exactCost` when given, else
// the bytes of `imported`'s document with the usual overhead.
ScoreEditCommand* wholeScoreCommand(const QString& text, std::function<void(bool redo)> apply,
                                    const std::shared_ptr<Score>& imported, std::optional<std::uint64_t> exactCost);
// A volume (or pan) value of one or more channels of the mixer.
ScoreEditCommand* mixerValueCommand(bool volume, std::function<void(bool redo)> apply);

}  // namespace tavlo::editing
