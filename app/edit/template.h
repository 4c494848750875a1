#pragma once

#include "model/json.h"

namespace tavlo::editing {

// The document every new score starts from: the score envelope around the
// default song titled "Untitled" with one empty 4/4 bar and one six-string
// guitar track in standard tuning. Freshly built on each call.
Json newScoreDocument();

}  // namespace tavlo::editing
