#pragma once

// The clipboard payloads of the score view: copying notes and bars into
// them, checking a payload read from the clipboard, pasting notes into one
// bar and adapting pasted bars to a destination track. Nothing here touches
// a widget; all edits act on working copies.

#include "model/json.h"
#include "model/score.h"
#include "score/cursor.h"

#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace tavlo::editing {

// The boolean member `key` of a payload or record, false when it is absent
// or null; the integer member, `fallback` when absent or null. A member of
// another kind throws the JSON library's type error (the payload is bad).
bool payloadFlag(const Json& object, std::string_view key);
int payloadInt(const Json& object, std::string_view key, int fallback);

// Counters of a notes paste.
struct PasteWarnings {
    int octaveChanged = 0;  // notes placed at another pitch, or grace/trill frets moved
    int notPasted = 0;      // notes no destination string could take
};

// The "notes" payload of the non-empty beats of bar `bar` of `track` whose
// start lies in [from, to].
Json copyNotes(const Json& document, int track, int bar, int voice, long from, long to);

// The drum-pattern form of the "bars" payload for bars first..last of a Track record.
Json drumPatternClipboard(const Json& track, int first, int last);

// Throws std::runtime_error with the reason when a payload of `kind`
// ("notes" or "bars") read from the clipboard breaks a bound of the score;
// `track` is the destination Track record.
void checkClipboardPayload(const char* kind, const Json& payload, const Json& track);

// A typed track of this "strings" array, capo and banjo flag.
Track trackFromTuning(const Json& strings, int capo, bool banjo);

// Source string -> (destination string, fret) of the previous pasted beat.
using PreviousStrings = std::map<int, std::pair<int, int>>;

// Re-fingers the notes of one copied beat on the destination tuning.
void placeClipboardChord(Json& beat, const Track& source, const Track& destination, PreviousStrings& previous,
                         PasteWarnings& warnings);

// Pastes a "notes" payload into `measure` at `pasteTick`; returns the index
// of the first pasted beat of `voice`, or -1 when none went there.
int pasteNotes(Json& measure, const Json& track, long barStart, int voice, long pasteTick, const Json& payload,
               bool keepNotes, PasteWarnings* warnings);

// What a bars paste reads: the payload and its two flags.
struct BarsPaste {
    const Json& payload;
    bool allTracks = false;
    bool drumPatterns = false;
};

// The Measure for bar `targetBar` of a Track record from source bar `sourceBar`.
Json adaptPastedMeasure(const BarsPaste& paste, const Json& track, int trackIndex, int sourceBar, int targetBar);

// The drum track's Measure at `targetBar` with the pattern bar's voices.
Json mapPatternStrings(const Json& patternBar, const Json& track, int targetBar);

// Pattern bar `patternIndex` placed into bars firstBar..lastBar of a drum track.
std::map<int, Json> patternMeasures(const Json& patternBars, int patternIndex, const Json& song, int track,
                                    int firstBar, int lastBar);

// --- The score view's clipboard commands -------------------------------------------
// Each builds the edit of one command from the score as it is; the caller
// commits it as one step.

// The payload's tuning, capo and banjo flag equal those of the Track record:
// notes paste without asking.
bool sameClipboardTuning(const Json& payload, const Json& track);

// Bar `bar` of `track` without the beats starting in [from, to].
Json cutNotesMeasure(const Score& score, int track, int bar, long from, long to);

// The selection of the cursor's track a command reads: ticks inclusive.
struct NotesSelection {
    bool active = false;
    bool wholeBars = false;
    int firstBar = 0;
    long fromTick = 0;
    long toTick = 0;
};

// A "notes" payload pasted at the cursor (`cursorTick` the cursor beat's
// start), replacing the selected notes, or the whole selected bar's, first.
struct NotesPasteEdit {
    int bar = 0;
    Json measure;
    int beat = 0;  // the first pasted beat of the cursor voice
    PasteWarnings warnings;
};
NotesPasteEdit pasteNotesEdit(const Score& score, const Cursor& cursor, long cursorTick,
                              const NotesSelection& selection, const Json& payload, bool keepNotes);

// The "bars" payload of bars first..last of the cursor's track, or of every
// track; the drum-pattern form when `drumPatternFile` is open on its drum track.
Json barsClipboardPayload(const Json& song, int track, int first, int last, bool allTracks, bool drumPatternFile);

// Where a "bars" payload goes: at the end, before bar `firstBar`, or over
// the bars from `firstBar` on, `count` times.
struct BarsPastePlace {
    bool atEnd = false;
    bool before = false;
    bool atSelection = false;
    int firstBar = 0;
    int count = 1;
};

// A bars paste: measures of the cursor's track by bar index when it only
// rewrites existing bars, else the whole new document, with the step's
// cursor and the bar the loop range follows. Neither for an empty payload
// or a paste that changes nothing. Throws std::runtime_error for a paste
// past the supported bar count or a track count that differs.
struct BarsPasteEdit {
    std::map<int, Json> measures;
    std::optional<Json> document;
    Cursor after;
    int editBar = -1;
};
BarsPasteEdit pasteBarsEdit(const Score& score, const Cursor& cursor, const Json& payload, const BarsPastePlace& place);

}  // namespace tavlo::editing
