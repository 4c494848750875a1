#pragma once

// What note entry needs of the window that holds it: the open score, the
// commits that make one undo step of a bar change, the status bar, message
// boxes and the commands of other subsystems a key leads to. The window
// implements each by one forward.

#include "edit/editcommands.h"
#include "edit/editing.h"
#include "edit/scoredocument.h"
#include "model/json.h"
#include "score/cursor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace tavlo {
struct Score;
}

namespace tavlo::editing {

class NoteEntryHost {
public:
    virtual ~NoteEntryHost() = default;

    // The open score; null while none is open.
    virtual tavlo::Score* entryScore() = 0;
    // A file loads or saves.
    virtual bool entryLoadingOrSaving() = 0;
    // Loading, saving or a playback that blocks edits: keys change nothing.
    virtual bool entryBlocked() = 0;
    // True once per save that is running: edits wait until it ends.
    virtual bool takeEditsWaitNotice() = 0;
    // Whether the action `id` exists and is disabled.
    virtual bool actionDisabled(const QString& id) = 0;
    // The menu text of the action `id`, `id` itself when there is none.
    virtual QString actionTextOr(const QString& id) = 0;
    // The menu text of the action `id`, empty when there is none.
    virtual QString entryActionText(const QString& id) = 0;

    // Commits; each makes at most one undo step (see MainWindow's commits).
    virtual void commitEntryDocument(const QString& text, tavlo::Json document, tavlo::Cursor after, int editBar) = 0;
    // One undo step of the bar's new record; `restoreCursor(redo)` puts the
    // cursor back before each apply. `audition` false: nothing is played.
    virtual void pushEntryMeasureEdit(const QString& text, int track, int bar, tavlo::Json measure,
                                      std::function<void(bool redo)> restoreCursor, bool relayout,
                                      bool audition) = 0;
    virtual void commitEntryInsertBar(const QString& text, int index, int source, tavlo::Cursor after,
                                      std::optional<std::tuple<int, int, tavlo::Json>> replacement) = 0;
    // The open score's document, which applies edits as undo steps.
    virtual ScoreDocument& entryDocument() = 0;
    // One half of an undo step of a bar change: exchanges the bar with
    // `change`, then the views follow the bar.

    // Other commands a key leads to.
    virtual void extendEntrySelection(int key, bool wholeBars) = 0;
    virtual void pageEntryCursor(int direction) = 0;

    // The window following the cursor and the score.
    virtual void entryCursorChanged(bool scroll) = 0;
    virtual void syncEntryCursorActions(bool adoptChoices) = 0;
    virtual void updateEntryStatusBar() = 0;
    virtual void showEntryStatus(const QString& text, int timeoutMs) = 0;
    virtual void showEntryWarning(const QString& title, const QString& text) = 0;
    virtual void showEntryInformation(const QString& title, const QString& text) = 0;
    // The piano roll's length of new notes follows the entry duration.
    virtual void showEntryLengthInPianoRoll(int ticks) = 0;
    virtual void focusEntryEditor() = 0;
    // The instrument panes follow the cursor beat.
    virtual void refreshEntryInstrumentViews() = 0;
    // The track's score transposition in semitones (the panes show it).
    virtual int entryScoreTransposition(int track) = 0;
    virtual bool entryPlaybackRunning() = 0;

    // What the edit commands (EditCommands) ask of the window.
    // The path of the open score; whether it is the drum-pattern file.
    virtual QString entryScorePath() = 0;
    virtual bool entryIsDrumPatternFile() = 0;
    virtual void stopEntryPlayback() = 0;
    // Bars first..last removed as one step "text"; the tracks changed as
    // one step (see ScoreDocument::commitTrackChange).
    virtual void removeEntryBars(int first, int last, const QString& text) = 0;
    virtual void changeEntryTracks(int from, int to, tavlo::Json track) = 0;
    // The solo or mute switch of `track` shows `value`.
    virtual void showEntryTrackSwitch(int track, const char* key, bool value) = 0;
    // Puts the payload on the system clipboard; false when it could not.
    virtual bool copyEntryClipboard(const char* kind, const tavlo::Json& payload) = 0;
    // "The clipboard content cannot be pasted.", with `detail`.
    virtual void showClipboardRefused(const QString& detail) = 0;
    // The questions; each gives nothing (Cancel) when it is cancelled.
    virtual std::optional<ClipboardRangeChoice> askClipboardRange(const ClipboardRangeRequest& request) = 0;
    virtual PasteTuning askPasteTuning() = 0;
    // The counters of a notes paste, unless the user turned the warning off.
    virtual void reportPasteWarnings(const PasteWarnings& counters) = 0;
    // The time signature dialog on the Measure Header record `header`.
    virtual std::optional<TimeSignatureChoice> askTimeSignature(const tavlo::Json& header) = 0;
    // "Track_Insert": the kind and place of the new track, then its
    // properties on the record `track`; the accepted record.
    virtual std::optional<NewTrackKind> askNewTrackKind() = 0;
    virtual std::optional<tavlo::Json> editNewTrack(tavlo::Json track) = 0;
};

}  // namespace tavlo::editing
