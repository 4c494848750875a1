#pragma once

// The bar edits without a dialog, as the records they change: double bar
// lines and repeat opens of a bar's header, line breaks of a track's
// measures, and the musical directions.

#include "model/json.h"
#include "model/score.h"
#include "score/cursor.h"

#include <map>
#include <string>

namespace tavlo::editing {

// Header `bar` with its double bar line (doubleBar) or repeat open switched.
// Throws the JSON library's range error for a bar outside the score.
Json toggledHeader(const Score& score, int bar, bool doubleBar);

// A sparse working document carrying the measures of cursor.track whose line
// break changes: "BarNotation_ResetLineBreaks" clears every bar's,
// "BarNotation_ForceBreakLine" (else: prevent) sets the cursor bar's, or
// clears it when it is set already.
Json lineBreakDocument(const Score& score, const Cursor& cursor, const std::string& id);

// The headers that change when direction sign `sign` ("fromDirection" when
// `jump`, else "direction") is switched at `bar`: off when it stands there,
// else on there and off in any other bar (a sign stands in one bar only).
std::map<int, Json> directionHeaders(const Score& score, int bar, bool jump, const std::string& sign);

}  // namespace tavlo::editing
