#pragma once

// What note entry keeps between keys: the duration, velocity and tuplet new
// beats and notes take, the fret digit waiting for a second one, the fret,
// pitch or string an instrument pane chose for the next key, and the
// contents of the note clipboard last copied or read. Once attached to its
// window it turns the score view's keys into edits of the open score.

#include "edit/editcommands.h"
#include "model/json.h"
#include "score/cursor.h"

#include <QElapsedTimer>
#include <QString>
#include <Qt>

#include <utility>
#include <vector>

class MemoryUndoStack;
class ScorePage;
struct Preferences;

namespace tavlo {
struct Score;
struct Track;
}

namespace tavlo::commands {
struct Scope;
}

namespace tavlo::editing {

class NoteEntryHost;

// Where a transpose or string move takes the cursor note; ok false when it
// cannot move.
struct NoteShift {
    int string = 0;
    int fret = 0;
    bool ok = false;
};

class NoteEntry {
public:
    NoteEntry();

    // The window, score view, undo history and preferences entry works on;
    // they outlive it. Keys need these first.
    void attach(NoteEntryHost& host, ScorePage& page, MemoryUndoStack& undoStack, const Preferences& preferences);

    // A key of the score view: cursor steps, frets, 'X', 'O', Delete and the
    // duration keys. A failing edit is shown in a "Note entry" warning; the
    // pane overrides are used up either way.
    void scoreKey(int key, Qt::KeyboardModifiers modifiers);
    // The edit a key makes at the cursor or over the selection.
    void editSelection(int key, Qt::KeyboardModifiers modifiers);

    // Entry from the instrument panes and the context menu: the fret, pitch
    // or drum note goes in at the cursor as one key would; a pitch, fret or
    // drum note the cursor beat already sounds is removed instead.
    void enterFretFromMenu(int fret);
    void enterKeyboardPitch(int pitch);
    void enterFretboardNote(int string, int fret);
    void enterPercussionNote(int note, int string);
    // The MIDI chord input's step on: the cursor moves right when it still
    // stands where the chord went in.
    void advanceMidiCursor(int track, int bar, int voice, int beat);

    // The rhythm commands ("Rhythm_Whole".."Rhythm_SixtyFourth", "Rhythm_Dotted",
    // "Rhythm_Tuplet_<n>", "Rhythm_Rest", "Beat_Insert", "Beat_Delete") on the
    // selection, the cursor beat, or the entry duration when the cursor
    // stands past the voice's beats. A failure shows in a "Rhythm" box.
    void rhythmCommand(const QString& id);
    // The tuplet toggle: the chosen tuplet on the cursor beat.
    void applyCurrentTuplet();
    // Chooses the tuplet of '/' and the toggle and applies it where a beat
    // is at the cursor; a number outside the menu's set changes nothing.
    void selectTuplet(int n);
    // Halves (shorter) or doubles the entry duration; nothing while a file
    // loads or saves or playback runs.
    void stepEntryDuration(bool shorter);

    // "Note_Tie", "Beat_Link" and "Beat_CopyBeatToTheEnd" on the cursor beat.
    void tieCommand(const QString& id);
    void copyBeatToEndCommand();
    // "Voice_MoveNoteToActive": the other voice's note on the cursor string
    // at the cursor tick moves into the edited voice.
    void moveVoiceNote();

    // The note commands on the selection or the cursor note: beam links
    // ("Note_BreakLink", "Note_ForceLink", "Note_AutoLink",
    // "Note_BreakSecondaryBeam"), accidentals and stem directions
    // ("Note_ChangeAccidental", "Note_InvertDirection", "Note_AutoDirection"),
    // semitone transposition and string moves ("Note_TransposeUpSemitone",
    // "Note_TransposeDownSemitone", "Note_MoveUp", "Note_MoveDown") and
    // accents and let ring ("NoteEffect_Accent", "NoteEffect_HeavyAccent",
    // "NoteEffect_LetRing"). Each makes at most one undo step.
    void beamCommand(const QString& id);
    void notationCommand(const QString& id);
    void notePositionCommand(const QString& id);
    void accentCommand(const QString& id);
    // Where a transpose or string move `id` takes the cursor note.
    NoteShift shiftCursorNote(const QString& id) const;

    // Fills the voices (0 both, 1 the first, 2 the second) of bars
    // firstBar..lastBar of `tracks` with rests up to their time signature's
    // length, as one undo step of the open score.
    void completeBarsWithRests(const std::vector<int>& tracks, int firstBar, int lastBar, int voices);

    // The effect commands: note and beat effects, slides of `kind`, tremolo
    // picking of `duration` (8, 16 or 32), octave marks of `kind`, fingerings
    // and tap/slap/pop, the forced tuplet bracket and the dynamics
    // ("Dynamic_ppp".."Dynamic_fff", which also set the entry velocity).
    void noteEffectCommand(const QString& id);
    void slideCommand(int kind, int second);
    void tremoloPickingCommand(int duration);
    void octaveCommand(int kind);
    void notationMarkCommand(const QString& id);
    void forceTupletBracket();
    void dynamicCommand(const QString& id);

    // The duration record, velocity and tuplet number of entered beats and notes.
    const tavlo::Json& duration() const { return entryDuration; }
    void setDuration(tavlo::Json duration) { entryDuration = std::move(duration); }
    int velocity() const { return entryVelocity; }
    void setVelocity(int velocity) { entryVelocity = velocity; }
    int tuplet() const { return entryTuplet; }
    void setTuplet(int n) { entryTuplet = n; }
    // A dynamic reaches every note of the cursor beat, not only the cursor's.
    bool dynamicsToChord() const { return chordDynamics; }
    void setDynamicsToChord(bool on) { chordDynamics = on; }
    // Back to a new score's duration (a quarter) and velocity.
    void resetDurationAndVelocity();
    // Halves (shorter) or doubles the duration's note value within whole..64th;
    // false when it stays.
    bool stepDuration(bool shorter);

    // What an instrument pane chose for the next key (-1: nothing); the next
    // key uses them up.
    int fretOverride() const { return paneFret; }
    int pitchOverride() const { return panePitch; }
    int preferredString() const { return paneString; }
    void overrideFret(int fret) { paneFret = fret; }
    void overridePitch(int pitch) { panePitch = pitch; }
    void preferString(int string) { paneString = string; }
    void clearOverrides();

    // A typed fret digit: it completes the waiting digit into a two-digit fret
    // when that came less than `timeoutMs` ago and the fret stays within
    // `limit`, else it waits for a second digit itself. A pane's fret
    // (fretOverride) never joins. Returns the fret to enter now.
    int typeDigit(int digit, int limit, int timeoutMs);
    // The digit waiting for a second one, -1 when none.
    int pendingDigit() const { return waitingDigit; }
    void clearDigit() { waitingDigit = -1; }

    // The last "notes" or "bars" payload copied or read for a paste (null: none).
    const tavlo::Json& clipboardNotes() const { return notesClipboard; }
    const tavlo::Json& clipboardBars() const { return barsClipboard; }
    // Keeps `payload` as the one clipboard content, dropping the other kind.
    void keepClipboardNotes(tavlo::Json payload);
    void keepClipboardBars(tavlo::Json payload);
    // Forgets both kinds.
    void clearClipboard();

    // The edit commands of the score view on the same window and page.
    EditCommands& edits() { return editCommands; }
    const EditCommands& edits() const { return editCommands; }

private:
    tavlo::Score& score() const;
    tavlo::Cursor cursor() const;
    // Runs one entry with the overrides reset and the pending digit cleared
    // afterwards, whatever happens; an edit the score cannot hold is shown in
    // a "Note entry" box.
    template <typename F>
    void guardedEntry(F&& entry);
    bool editingAllowed() const;
    // A score is open, no file loads or saves and, with `playbackTest`, no
    // playback blocks edits.
    bool commandAllowed(bool playbackTest) const;
    // The scope of the selection, or of the cursor alone.
    tavlo::commands::Scope commandScope() const;
    // The cursor's track, null outside the score.
    const tavlo::Track* cursorTrack() const;
    bool removeKeyboardNote(int pitch, bool drums);
    void stepForward();
    void stepBack();
    void enterAtCursor(int key);
    // The duration keys: '+' and '=' (shorter) and '-' (longer).
    void stepCursorDuration(bool shorter);
    // 'X', 'O' and Delete over an active selection.
    void toggleSelectedNotes(bool dead);
    void deleteSelectedBeats();

    tavlo::Json entryDuration;
    int entryVelocity = 95;
    int entryTuplet = 3;
    bool chordDynamics = false;
    int paneFret = -1;
    int panePitch = -1;
    int paneString = -1;
    int waitingDigit = -1;
    QElapsedTimer digitTimer;
    tavlo::Json notesClipboard;
    tavlo::Json barsClipboard;

    EditCommands editCommands;

    NoteEntryHost* host = nullptr;
    ScorePage* scorePage = nullptr;
    MemoryUndoStack* undoStack = nullptr;
    const Preferences* preferences = nullptr;
};

}  // namespace tavlo::editing
