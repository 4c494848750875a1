#pragma once

// The audio output opened at start-up and the one warning it may give.
//
// At start-up the first configured output is opened ahead of the first
// playback. When its device is missing or does not open, the user is told at
// most once per session, and only when a track of the open score plays on
// that logical port: an output set to no output ("@none") is a choice, not a
// fault. The warning never opens above a modal window such as a file dialog;
// it waits until that window has closed (and until a score being loaded has
// arrived, so that its tracks decide).

#include "model/json.h"

#include <QElapsedTimer>
#include <QString>

#include <array>

namespace tavlo::midi {

// The logical ports 1..4 (index 0..3) that the song's tracks play on: each
// track's "port", clamped to 1..4, 1 when missing.
std::array<bool, 4> portsOfTracks(const Json& song);

struct StartupOutput {
    // The logical port whose output the preview player is opening, 0 when none.
    int openingPort = 0;
    // A logical port whose output did not open and is not reported yet, 0 when none.
    int failedPort = 0;
    // What went wrong with it: empty for a device that is not listed.
    QString failure;

    // The text of the warning about the failed port.
    QString warningText() const;
};

// The outputs the window plays through.
struct OutputState {
    // The connected output of each logical port 1..4, -1 for none.
    std::array<int, 4> ids{-1, -1, -1, -1};
    // The age of the device list; invalid after an output failed.
    QElapsedTimer devicesAge;
    StartupOutput startup;
};

}  // namespace tavlo::midi
