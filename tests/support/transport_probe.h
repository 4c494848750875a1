#pragma once

// Sets a transport's loop directly, for tests that need a loop state the
// loop requests do not make (a given revision, a range without a dialog),
// and cancels its scheduled resequence.

#include "playback/transport.h"

namespace tavlo::midi::testing {

struct TransportProbe {
    static LoopState& loop(Transport& transport) { return transport.loopState; }
    // Cancels a seamless resequence the transport scheduled.
    static void cancelSeamlessResequence(Transport& transport) { transport.seamlessTimer.stop(); }
};

}  // namespace tavlo::midi::testing
