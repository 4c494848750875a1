#pragma once

// The output devices playback can send to, and the four logical ports of the
// preferences resolved to them. The list is the one the window shows, in its
// order: entries with an id >= 0 are devices, the others (the "None" entry)
// are not.

#include "model/json.h"
#include "shell/preferences.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tavlo::midi {

// The device name that stands for "no output" in the preferences.
inline const QString noOutputDevice = QStringLiteral("@none");

struct OutputEntry {
    QString name;
    int id = -1;
};

// The ports 1..4 (index 0..3) resolved for a playback.
struct OutputResolution {
    std::array<int, 4> ids{-1, -1, -1, -1};
    // Playback can start: a needed port resolved, or with no port needed the
    // metronome's did.
    bool ok = false;
    // "Audio output unavailable on port 1, 3." for examined ports whose
    // device is not listed; empty when every one was found.
    QString problem;

    // Whether the user is told: playback cannot start or a port is missing.
    bool reportable() const { return !ok || !problem.isEmpty(); }
};

class OutputRouter {
public:
    void setDevices(std::vector<OutputEntry> entries);
    const std::vector<OutputEntry>& devices() const { return entries; }

    // The id of `device`: the first listed device of exactly that name, the
    // first device at all for "" (the default), -1 for "@none" or a device
    // that is not listed.
    int deviceId(const QString& device) const;
    // The device name of logical port 1..4, clamped ("Playback/Device",
    // "Playback/Device2".."Playback/Device4").
    static QString portDevice(const Preferences& preferences, int port);
    // The id of the device of logical port 1..4 (clamped), -1 when none.
    int portOutput(const Preferences& preferences, int port) const;
    // The output id of the track record's "port" (1 when missing, clamped to
    // 1..4), -1 when none resolves.
    int trackOutput(const Preferences& preferences, const Json& track) const;

    // Whether a port that an audible track plays on names a device that is
    // not listed: the list may be older than the device. `audible` empty
    // means every track is heard.
    bool missesDevice(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                      const std::vector<bool>& audible) const;
    // The ports the audible tracks play on, and with `metronomeExamined` the
    // metronome's port ("Metronome/Port"), resolved to device ids. A port set
    // to no output is a choice and not a problem, except for the metronome's.
    OutputResolution resolve(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                             const std::vector<bool>& audible, bool metronomeExamined) const;
    // The first logical port a track plays on (`used`) that is not set to no
    // output: the one opened at start-up. 0 when there is none.
    static int startupPort(const Preferences& preferences, const std::array<bool, 4>& used);

private:
    std::vector<OutputEntry> entries;
};

}  // namespace tavlo::midi
