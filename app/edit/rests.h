#pragma once

// Turning spans of ticks into durations and rests the score can hold, and
// making a beat start at any tick of a voice. Nothing here touches a widget.

#include "model/json.h"

#include <cstdint>

namespace tavlo::editing {

// Ticks of a Duration record without the remainder (3840 per whole note).
int durationRecordTicks(const Json& duration);

// The Duration records whose ticks add up to `ticks`, larger pieces first,
// from every value 1..128, a single dot and the tuplets 3:2 .. 13:8; empty
// for a span <= 0. Throws std::runtime_error "This insertion would split a
// beat at an unsupported rhythmic position." when no combination fits.
Json splitBeatAt(int ticks);

// Appends one rest beat (no "start") for each record of splitBeatAt(ticks).
// A null `beats` becomes an array.
void appendRests(Json& beats, int ticks);

// Rest beats with "start" filling [position, end) from the values 1..64, a
// dot and the rest tuplets; the piece that completes the span comes last.
// `position` ends at `end`. Throws std::runtime_error "This voice position
// cannot be represented by GP5 rests." when no combination fits.
void gp5Rests(Json& beats, int& position, int end);

// One piece per record of `durations` appended to `out`: the first piece of
// an empty `out` is a copy of `source`; later pieces continue its notes as
// tied notes (dead notes dropped), or are rests when nothing is left.
void normalizeBeatNotes(Json& out, const Json& source, const Json& durations);

// Inserts `newBeats` at `tick` of a voice starting at `voiceStart`: a beat
// holding the tick is split there, a voice ending before it is padded with
// rests. Returns the index of the first inserted beat.
int insertBeats(Json& beats, std::int64_t voiceStart, std::int64_t tick, const Json& newBeats);

// The index of the beat of voice `voice` holding `tick`; when none does,
// rests fill the voice from its end up to the tick and a rest beat of
// `duration` is appended there. Empty beats are removed first.
int fillVoiceWithRests(Json& measure, int voice, std::int64_t barStart, std::int64_t tick,
                       const Json& duration);

// Fills voice `voice` (0 or 1) of `measure` with rests up to the bar length
// of `header`: the empty beats go first, then rests close each beat of the
// time signature (a dotted quarter in compound time). An unused second voice
// and a full voice stay as they are. Throws what gp5Rests throws.
void completeVoiceWithRests(Json& measure, const Json& header, int voice);

}  // namespace tavlo::editing
