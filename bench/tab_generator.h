/*
 * Builds the JSON of one track from its index and bar count alone, so equal arguments give equal
 * tracks.
 */
#pragma once

// A generated tab-service track: `bars` bars of eight eighths on one string
// each, with ties, bends and slides; the first track carries a tempo change
// every 50 bars.

#include "model/json.h"

#include <string>

namespace tavlo::bench {

inline tavlo::Json generatedTrack(int index, int bars)
{
    tavlo::Json track = tavlo::Json::object();
    track["name"] = "Track " + std::to_string(index + 1);
    // Cycles through 25 to 32, so index 8 has 25 again.
    track["instrumentId"] = 25 + index % 8;
    track["tuning"] = tavlo::Json::array({64, 59, 55, 50, 45, 40});
    if (index == 0) {
        track["automations"]["tempo"] = tavlo::Json::array();
        for (int bar = 0; bar < bars; bar += 50) {
            tavlo::Json tempo = tavlo::Json::object();
            tempo["measure"] = bar;
            // With 120 bars the changes fall on bars 0, 50 and 100, at 100, 110 and 120 bpm; the
            // modulo keeps the tempo below 140 however long the track is.
            tempo["bpm"] = 100 + bar % 40;
            tempo["position"] = tavlo::Json::array({1, 2});
            track["automations"]["tempo"].push_back(tempo);
        }
    }
    tavlo::Json& measures = track["measures"];
    measures = tavlo::Json::array();
    for (int bar = 0; bar < bars; ++bar) {
        tavlo::Json beats = tavlo::Json::array();
        for (int b = 0; b < 8; ++b) {
            tavlo::Json note = tavlo::Json::object();
            // Strings count from 0 here: the eight beats use 0 to 5, then 0 and 1. Frets stay
            // within 0 to 14.
            note["string"] = b % 6;
            note["fret"] = (bar + b) % 15;
            // The very first note has no earlier one to continue, so bar 0 carries no tie.
            if (b == 0 && bar > 0)
                note["tie"] = true;
            if (b == 3)
                note["bend"] = tavlo::Json::parse(R"({"points": [{"position": 0, "tone": 0}, {"position": 30, "tone": 100},
                                                          {"position": 60, "tone": 100}]})");
            if (b == 5)
                note["slide"] = "legato";
            tavlo::Json beat = tavlo::Json::object();
            beat["type"] = 8;
            beat["notes"] = tavlo::Json::array({note});
            beats.push_back(beat);
        }
        tavlo::Json voice = tavlo::Json::object();
        voice["beats"] = std::move(beats);
        tavlo::Json measure = tavlo::Json::object();
        // Later bars carry no signature of their own, so a reader has to carry 4/4 on from the
        // first.
        if (bar == 0)
            measure["signature"] = tavlo::Json::array({4, 4});
        measure["voices"] = tavlo::Json::array({voice});
        measures.push_back(std::move(measure));
    }
    return track;
}

}  // namespace tavlo::bench
