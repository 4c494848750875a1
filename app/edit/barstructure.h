#pragma once

// Document helpers that keep the bar structure consistent: bar lengths, the
// 1-based bar references, inserting bars, growing the score up to a tick and
// rewriting time signatures over a range of bars.

#include "model/json.h"
#include "model/score.h"

#include <optional>

namespace tavlo::editing {

// Ticks of the bar of `header`: numerator x 3840 / denominator value,
// computed in 64 bits. Throws "Score value out of bounds" when either part
// lies outside 1..128, and the JSON library's errors for missing keys.
int barTicks(const Json& header);

// One 1-based bar reference after a bar was inserted at (or removed from)
// the 0-based `index`, held to 1..barCount.
int shiftBarReference(int value, int index, bool inserted, int barCount);

// Moves the lyrics lines' "startingMeasure" (lines with text only) and the
// song clipboard's "startMeasure" / "stopMeasure" after one bar was inserted
// at or removed from `index` of `song`.
void shiftBarReferences(Json& song, int index, bool inserted);

// Inserts a bar at `index` into every array of `document`: a template header
// carrying the time signature, key signature and triplet feel of header
// `source` (negative: the bar before index, or the first), template measures,
// shifted bar references. With `retime`, renumbers and retimes the document.
// Throws "Score bar limit reached." when it already holds 100000 bars.
void insertBar(Json& document, int index, int source, bool retime);

// A new score whose first track's last bar ends at or after `tick`, grown by
// bars of the last bar's time signature; empty when nothing needs adding.
// Throws "Score timeline exceeds its supported length." for a tick of 2^31 or
// more or a last bar without length.
std::optional<Score> extendToTick(const Score& score, long tick);

// The last bar index a change at `bar` reaches for a time-signature dialog
// scope: 0 one bar, 2 until the end, otherwise until the next header whose
// value of `key` differs.
int applyRangeEnd(const Json& headers, int bar, int scope, const char* key);

// Sets numerator / denominator and beams [2, 2, 2, 2] on the bars firstBar..
// lastBar, then retimes the document.
void setTimeSignature(Json& document, int firstBar, int lastBar, int numerator, int denominator);

// The typed numerator of the time-signature dialog: a whole number 1..128,
// else throws "The numerator must be a whole number from 1 to 128.".
int parseNumerator(const std::string& text);

}  // namespace tavlo::editing
