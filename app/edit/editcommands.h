#pragma once

// The edit commands of the score view that build a working document or bar
// records from the cursor and ask the score's document for the step: the
// commits the window's views route here, the clipboard ("Edit_Copy",
// "Edit_Cut", "Edit_Paste"), bars ("Bar_Insert", "Bar_InsertAfter",
// "Bar_Delete", the time signature), tracks ("Track_Insert", "Track_Remove",
// "Track_MoveUp", "Track_MoveDown", the solo and mute switches) and the bar
// headers (double bar, repeat open, line breaks, musical directions). The
// questions they ask go through the host (NoteEntryHost).

#include "edit/clipboardedit.h"
#include "edit/scoredocument.h"
#include "model/json.h"
#include "score/cursor.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScorePage;

namespace tavlo::editing {

class NoteEntry;
class NoteEntryHost;

// What the bar range dialog of a clipboard command is asked.
struct ClipboardRangeRequest {
    QString verb;             // "Copy", "Cut" or "Paste"
    int track = 0;            // the cursor's track and bar
    int bar = 0;
    bool barsHeld = false;    // a copied bar range is held (a paste can apply)
    int pasteBarCount = -1;   // a paste of held bars: how many, and whether
    bool pasteAllTracks = false;  // of all tracks; -1: no paste of bars
    int firstSelected = -1;   // a copy or cut over a selection: its bars, else -1
    int lastSelected = -1;
};

// The accepted bar range dialog.
struct ClipboardRangeChoice {
    int firstBar = 0;         // 0-based
    int lastBar = 0;          // 0-based; a paste's first bar
    bool allTracks = false;
    BarsPastePlace paste;     // where a paste goes
};

// How a notes paste onto another tuning places its notes.
enum class PasteTuning { Cancel, KeepFingerings, KeepNotes };

// The accepted time signature dialog.
struct TimeSignatureChoice {
    int range = 0;            // the Apply To id
    std::string numerator;    // as typed
    QString denominator;      // as chosen; not a number counts as 0
    std::vector<int> beams;
};

// The accepted first question of "Track_Insert".
struct NewTrackKind {
    int position = 0;         // 0 first, 2 before the cursor track, 3 after it, else last
    bool drums = false;
};

class EditCommands {
public:
    // The window, score view and entry (its clipboard) the commands work on;
    // they outlive the commands. Commands need these first.
    void attach(NoteEntryHost& host, ScorePage& page, NoteEntry& entry);

    // Commits: each asks the document for one undo step and gives the score
    // view the focus when a step was made.
    void commitMeasures(QString text, std::map<BarKey, MeasureChange> changes, Cursor after);
    void commitSingleMeasure(QString text, int track, int bar, Json measure, Cursor after, bool audition);
    void commitTrackMeasures(QString text, std::map<int, Json> measures, Cursor after);
    void commitHeaders(QString text, std::map<int, Json> headers);
    void commitStartingTempo(const Json& values);

    // The working document of the cursor track's measures: the track record
    // without measures but those of the cursor bar or the selected bars
    // (the others null), the tracks before it null; "_localMeasures" set.
    Json localMeasuresDocument() const;

    // The solo ("isSolo") or mute ("isMute") switch of `track` set to `on`:
    // one step when the document differs; otherwise (also while a file
    // loads or saves) the switch shows the document's value again.
    void trackSwitch(int track, const char* key, bool on);

    void clipboardCommand(const QString& id);
    // The held "notes" payload pasted at the cursor or over the selection;
    // throws std::runtime_error for a payload that is not a record.
    void pasteNotesAtCursor();
    // The chosen bars copied (cut when `cut`).
    void copyBars(const ClipboardRangeChoice& choice, bool cut);
    // The held "bars" payload pasted as chosen.
    void pasteBars(const ClipboardRangeChoice& choice);

    void barCommand(const QString& id);
    void timeSignatureCommand();
    // Throws std::runtime_error when the score has 256 tracks.
    void insertTrackCommand();
    void trackCommand(const QString& id);
    void headerToggleCommand(const QString& id);
    void lineBreakCommand(const QString& id);
    void directionCommand(bool jump, const std::string& sign);

private:
    Cursor cursor() const;
    NotesSelection notesSelection() const;

    NoteEntryHost* host = nullptr;
    ScorePage* page = nullptr;
    NoteEntry* entry = nullptr;
};

}  // namespace tavlo::editing
