/*
 * Finds the logical ports a song's tracks use and words the warning for a failed output. A song
 * that is no object or has no track array uses none.
 */
#include "playback/startupoutput.h"

#include <algorithm>

namespace tavlo::midi {

std::array<bool, 4> portsOfTracks(const Json& song)
{
    std::array<bool, 4> used{};
    if (!song.is_object())
        return used;
    const auto tracks = song.find("tracks");
    if (tracks == song.end() || !tracks->is_array())
        return used;
    for (const Json& track : *tracks) {
        int port = 1;
        if (track.is_object()) {
            const auto it = track.find("port");
            // Clamped as a double before the cast, so a huge number can't overflow int: 9 gives 4,
            // and 2.7 gives 2.
            if (it != track.end() && it->is_number())
                port = int(std::clamp<double>(it->get<double>(), 1, 4));
        }
        used[size_t(port - 1)] = true;
    }
    return used;
}

QString StartupOutput::warningText() const
{
    if (!failure.isEmpty())
        return failure;
    return QStringLiteral("Audio output unavailable on port %1.").arg(failedPort);
}

}  // namespace tavlo::midi
