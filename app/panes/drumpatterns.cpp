#include "panes/drumpatterns.h"

#include <stdexcept>

namespace tavlo {

const Json& drumPatternMeasures(const Json& document)
{
    auto refuse = [] {
        throw std::runtime_error("Drum Patterns.gp5 must contain exactly one drum track with at least one bar. "
                                 "Keep other tracks in a separate score.");
    };
    if (!document.is_object())
        refuse();
    const auto song = document.find("song");
    if (song == document.end() || !song->is_object())
        refuse();
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || tracks->size() != 1)
        refuse();
    const Json& track = tracks->front();
    if (!track.is_object())
        refuse();
    const auto drums = track.find("isPercussionTrack");
    const auto measures = track.find("measures");
    if (drums == track.end() || !drums->is_boolean() || !drums->get<bool>() || measures == track.end()
        || !measures->is_array() || measures->empty())
        refuse();
    return *measures;
}

}  // namespace tavlo
