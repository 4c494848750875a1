/*
 * Turns the port settings of the preferences into device ids by looking device names up in a
 * stored list. That list is the only state: setDevices replaces it whole, and lookups see what was
 * last set, so it has to be filled first. A query picks a port's name with portDevice and passes
 * it to deviceId, while resolve and missesDevice first reduce the tracks to the ports they need.
 * Since -1 means both no output and not found, these two compare the name itself to tell a choice
 * from a missing device.
 */
#include "playback/outputrouter.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace tavlo::midi {

namespace {

// Which logical ports 1..4 (index 0..3) the audible tracks play on.
std::array<bool, 4> neededPorts(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible)
{
    std::array<bool, 4> needed{};
    for (std::size_t t = 0; t < trackPorts.size(); ++t) {
        // A non-empty `audible` shorter than trackPorts silences the tracks beyond its end. Ports
        // outside 1..4, 0 included, mark nothing.
        const bool heard = audible.empty() || (t < audible.size() && audible[t]);
        const int port = trackPorts[t];
        if (heard && port >= 1 && port <= 4)
            needed[size_t(port - 1)] = true;
    }
    return needed;
}

}  // namespace

void OutputRouter::setDevices(std::vector<OutputEntry> list)
{
    entries = std::move(list);
}

int OutputRouter::deviceId(const QString& device) const
{
    // Tested before the list, so a listed device that happens to bear this name is never matched.
    if (device == noOutputDevice)
        return -1;
    // With the list None (-1), A (0), B (1), an empty name gives 0, "B" gives 1 and "C" gives -1.
    for (const OutputEntry& entry : entries)
        if (entry.id >= 0 && (device.isEmpty() || entry.name == device))
            return entry.id;
    return -1;
}

QString OutputRouter::portDevice(const Preferences& preferences, int port)
{
    port = std::clamp(port, 1, 4);
    // Port 1 has its own field and ports 2 to 4 use indexes 0 to 2 of the array, so port 3 reads
    // index 1.
    return port == 1 ? preferences.playbackDevice : preferences.playbackDevices[size_t(port - 2)];
}

int OutputRouter::portOutput(const Preferences& preferences, int port) const
{
    return deviceId(portDevice(preferences, port));
}

int OutputRouter::trackOutput(const Preferences& preferences, const Json& track) const
{
    int port = 1;
    if (track.is_object()) {
        // The number is clamped as a double before the cast, since converting an out-of-range
        // double to int is undefined. 2.9 becomes port 2 and 1e12 becomes port 4; a value that is
        // not a number leaves port 1.
        const auto it = track.find("port");
        if (it != track.end() && it->is_number())
            port = int(std::clamp<double>(it->get<double>(), 1, 4));
    }
    return portOutput(preferences, port);
}

bool OutputRouter::missesDevice(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                                const std::vector<bool>& audible) const
{
    const std::array<bool, 4> needed = neededPorts(trackPorts, audible);
    for (int port = 1; port <= 4; ++port) {
        if (!needed[size_t(port - 1)])
            continue;
        const QString name = portDevice(preferences, port);
        if (name != noOutputDevice && deviceId(name) < 0)
            return true;
    }
    return false;
}

OutputResolution OutputRouter::resolve(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                                       const std::vector<bool>& audible, bool metronomeExamined) const
{
    const std::array<bool, 4> needed = neededPorts(trackPorts, audible);
    const int metronomePort = std::clamp(preferences.metronomePort, 1, 4);
    OutputResolution result;
    QStringList unavailable;
    bool anyNeeded = false;
    bool anyResolved = false;
    for (int port = 1; port <= 4; ++port) {
        const bool isNeeded = needed[size_t(port - 1)];
        const bool isMetronome = metronomeExamined && port == metronomePort;
        if (!isNeeded && !isMetronome)
            continue;
        const QString name = portDevice(preferences, port);
        // Ports that are not examined are skipped above and keep their initial -1.
        int& id = result.ids[size_t(port - 1)];
        id = deviceId(name);
        if (id < 0 && (name != noOutputDevice || isMetronome))
            unavailable << QString::number(port);
        if (isNeeded) {
            anyNeeded = true;
            anyResolved = anyResolved || id >= 0;
        }
    }
    if (!unavailable.isEmpty())
        result.problem = QStringLiteral("Audio output unavailable on port ") + unavailable.join(QStringLiteral(", "))
                         + QLatin1Char('.');
    // One resolved track port is enough to start, even if the metronome's device is missing. The
    // metronome decides only when no track needs a port. With nothing needed and no metronome
    // examined, the result is ok.
    const bool failed = (anyNeeded && !anyResolved)
                        || (!anyNeeded && metronomeExamined && result.ids[size_t(metronomePort - 1)] < 0);
    result.ok = !failed;
    return result;
}

int OutputRouter::startupPort(const Preferences& preferences, const std::array<bool, 4>& used)
{
    // Looks at names alone and not at the device list, so a port whose device is not listed can
    // still be returned.
    for (int port = 1; port <= 4; ++port)
        if (portDevice(preferences, port) != noOutputDevice && used[size_t(port - 1)])
            return port;
    return 0;
}

}  // namespace tavlo::midi
