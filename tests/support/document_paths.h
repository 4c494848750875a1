#pragma once

// The song's track list of a document a test builds or reads. The mutable
// form makes the member when it is absent and takes any value, so a test
// can also damage the list on purpose; the const form requires it. Records
// inside the list are reached through the checked accessors of
// model/access.h (trackRecord, measureRecord, beatRecord).

#include "model/json.h"

namespace tavlo::test {

inline Json& songTracks(Json& document)
{
    return document["song"]["tracks"];
}

inline const Json& songTracks(const Json& document)
{
    return document.at("song").at("tracks");
}

} // namespace tavlo::test
