#pragma once

// Small score documents built from the default records, for tests of the
// reader and of the commands.

#include "model/defaults.h"

#include <string>

namespace tavlo::test {

inline Json makeBeat(int value, int status = 1, int start = 960)
{
    Json b = tavlo::gp::defaultObject("Beat");
    b["start"] = start;
    b["status"]["value"] = status;
    b["duration"]["value"] = value;
    return b;
}

inline Json makeNote(int string, int fret, int type = 1)
{
    Json n = tavlo::gp::defaultObject("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = type;
    return n;
}

// `tracks` standard-tuned guitar tracks of `bars` 4/4 bars; every bar holds a
// quarter note on string 1 and three quarter rests in voice 0.
inline Json makeDocument(int tracks = 1, int bars = 1)
{
    Json song = tavlo::gp::defaultObject("Song");
    song["title"] = "Song";
    song["artist"] = "Band";
    Json& headers = song["measureHeaders"];
    for (int i = 0; i < bars; ++i) {
        Json h = tavlo::gp::defaultObject("MeasureHeader");
        h["number"] = i + 1;
        h["start"] = 960 + 3840 * i;
        headers.push_back(std::move(h));
    }
    const int tuning[] = {64, 59, 55, 50, 45, 40};
    for (int t = 0; t < tracks; ++t) {
        Json track = tavlo::gp::defaultObject("Track");
        track["name"] = "Track " + std::to_string(t + 1);
        track["channel"]["channel"] = t;
        for (int s = 0; s < 6; ++s) {
            Json g = tavlo::gp::defaultObject("GuitarString");
            g["number"] = s + 1;
            g["value"] = tuning[s];
            track["strings"].push_back(std::move(g));
        }
        for (int i = 0; i < bars; ++i) {
            Json m = tavlo::gp::defaultObject("Measure");
            m["headerIndex"] = i;
            Json& beats = m["voices"][0]["beats"];
            const int start = 960 + 3840 * i;
            Json first = makeBeat(4, 1, start);
            first["notes"].push_back(makeNote(1, 3));
            beats.push_back(std::move(first));
            for (int k = 1; k < 4; ++k)
                beats.push_back(makeBeat(4, 2, start + 960 * k));
            track["measures"].push_back(std::move(m));
        }
        song["tracks"].push_back(std::move(track));
    }
    return Json{{"schema", "tavlo.score"}, {"schemaVersion", 2}, {"song", std::move(song)}};
}

}  // namespace tavlo::test
