#pragma once

// What the preview of an effect dialog reads while the dialog runs.

#include "model/json.h"
#include "score/cursor.h"

namespace tavlo::midi {

// All owned by the running command: the working song, the cursor, the
// working beat and the cursor note inside it (null without one).
struct EffectPreviewContext {
    bool appended = false;  // the beat is new after the voice's last beat
    const Json* note = nullptr;
    const Json* song = nullptr;
    Cursor selection;
    const Json* beat = nullptr;
};

}  // namespace tavlo::midi
