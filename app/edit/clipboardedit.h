#pragma once

// The clipboard payloads of the score view: copying notes and bars into
// them, checking a payload read from the clipboard, pasting notes into one
// bar and adapting pasted bars to a destination track. Nothing here touches
// a widget; all edits act on working copies.

#include "model/json.h"
#include "model/score.h"

#include <map>
#include <utility>

namespace tavlo::editing {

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

}  // namespace tavlo::editing
