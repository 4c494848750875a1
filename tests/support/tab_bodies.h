#pragma once

// Tab-service track bodies for the converter's bounds: tracks of bars written
// as "{}" and single bars of many beats.

#include "model/json.h"

#include <cstdint>

namespace tavlo::test {

// A track of `bars` bars written as "{}"; a drum track with `drums`.
inline Json emptyBarsTrack(int bars, bool drums)
{
    Json track = Json::object();
    if (drums)
        track["instrumentId"] = 1024;
    track["measures"] = Json::array();
    for (int i = 0; i < bars; ++i)
        track["measures"].push_back(Json::object());
    return track;
}

// A track of one bar whose one voice holds `beats` copies of `beat`.
inline Json oneBarTrack(std::int64_t beats, const Json& beat = Json::object())
{
    Json voice = Json::object();
    voice["beats"] = Json::array();
    for (std::int64_t i = 0; i < beats; ++i)
        voice["beats"].push_back(beat);
    Json bar = Json::object();
    bar["voices"] = Json::array({voice});
    Json track = Json::object();
    track["measures"] = Json::array({bar});
    return track;
}

} // namespace tavlo::test
