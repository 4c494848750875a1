#pragma once

// The converter from the tab service's notation (one meta document and one
// notation document per track) to a score document that the GP5 writer
// saves. Qt Core only; safe on any thread (its tables are read-only after
// their first, thread-safe construction).
//
// Input members are read by these rules: integers with tavlo::numberAsInt,
// texts with tavlo::stringField, flags only when JSON true, arrays with
// tavlo::arrayField, objects only when they are JSON objects.

#include "browser/rational.h"
#include "model/json.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavlo {

// The member `key` of `object` when it is an array; otherwise one shared,
// never changed empty array.
const Json& arrayField(const Json& object, const char* key);

}  // namespace tavlo

namespace tavlo::songsterr {

// What the conversion of one track carries from bar to bar.
struct TrackState {
    // Current dynamic of voice 1 and voice 2.
    std::array<int, 2> velocity{95, 95};
    // Per voice and string number 0..12: the fret of the last untied note.
    std::array<std::array<int, 13>, 2> lastFret{};
};

// The whole song as a new score document. Throws std::runtime_error with a
// sentence for the user, or lets the JSON library's type error pass for a
// track, beat or signature element of the wrong kind. `sourceBytes`, the
// size of the track bodies as received (0: unknown), bounds the records the
// score may build (scoreRecordBudget).
Json convert(const Json& meta, const std::vector<Json>& tracks, std::uint64_t sourceBytes = 0);

// The text in the single-byte character set of a GP5 file, at most
// maxLength characters, as UTF-8.
std::string gp5SafeText(const QString& text, int maxLength);

// A tempo change on a beat record; bpm outside 1..999 changes nothing.
void applyTempo(Json& beat, int bpm, bool visible);

// The Duration record of a source beat.
Json convertDuration(const Json& sourceBeat);

// The length in whole notes of the longest voice of a source bar, grace
// beats left out.
rational measureLength(const Json& sourceBar);

// A position inside a bar in whole notes: an integer counts in ticks (3840
// to a whole note) when `ticks`, else in whole notes; a float in whole notes
// to the nearest tick; [n, d] is n/d. Anything else is 0.
rational positionField(const Json& object, const char* key, bool ticks);

// The first beat of voice 1 of a converted bar starting at or after the
// position, else its last beat; null when the voice is empty.
Json* beatAtPosition(Json& measure, rational position);

// One Measure record; sourceBar is null for a bar the track lacks.
Json convertMeasure(const Json* sourceBar, TrackState& state, bool percussion, int stringCount);

// The Note record of a source note, or null when it is dropped. `index`
// counts the beat's notes that are not rests, `velocity` is the voice's
// current dynamic.
Json convertNote(const Json& note, const Json& beat, bool percussion, int index, int stringCount, int velocity);

// A BendEffect record of a bend or whammy-bar curve, or null without points.
Json convertBend(const Json& curve);

}  // namespace tavlo::songsterr
