#pragma once

// The edits of the bar commands the window asks through its dialogs.

#include "model/json.h"

#include <string>

namespace tavlo::editing {

// The document with the time signature `numerator` (as typed) / `denominator`
// and beam groups `beams` on bar `bar` and the bars the dialog's `scope`
// reaches (see applyRangeEnd), retimed. Throws what parseNumerator throws
// before anything is written.
Json timeSignatureDocument(const Json& document, int bar, int scope, const std::string& numerator, int denominator,
                           const Json& beams);

}  // namespace tavlo::editing
