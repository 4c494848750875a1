#pragma once

// Sets a transport's loop directly, for tests that need a loop state the
// loop requests do not make (a given revision, a range without a dialog).

#include "playback/transport.h"

namespace tavlo::midi::testing {

struct TransportProbe {
    static LoopState& loop(Transport& transport) { return transport.loopState; }
};

}  // namespace tavlo::midi::testing
