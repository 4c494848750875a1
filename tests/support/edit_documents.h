#pragma once

// Small score documents for the edit-engine tests: the new-score template
// with bars, beats and notes added through the document's own records.

#include "edit/template.h"
#include "model/defaults.h"
#include "model/access.h"

#include <initializer_list>
#include <utility>

namespace tavlo::test {

inline Json duration(int value, bool dotted = false, int enters = 1, int times = 1)
{
    Json d = gp::parsedModelDefaults().at("Duration");
    d["value"] = value;
    d["isDotted"] = dotted;
    d["tuplet"]["enters"] = enters;
    d["tuplet"]["times"] = times;
    return d;
}

// type: 1 normal, 2 tied, 3 dead.
inline Json note(int string, int fret, int type = 1)
{
    Json n = gp::parsedModelDefaults().at("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = type;
    return n;
}

// status: 0 empty, 1 normal, 2 rest.
inline Json beat(const Json& length, int status, std::initializer_list<Json> notes = {})
{
    Json b = editing::newBeat(length);
    b["status"]["value"] = status;
    for (const Json& n : notes)
        b["notes"].push_back(n);
    return b;
}

inline Json& measureOf(Json& document, int track, int bar)
{
    return tavlo::measureRecord(document, track, bar);
}

inline Json& beatsOf(Json& document, int track, int bar, int voice = 0)
{
    return measureOf(document, track, bar)["voices"][size_t(voice)]["beats"];
}

// The template with `bars` empty 4/4 bars and `tracks` copies of its guitar
// track (named "Guitar", "Guitar 2", ...), time line rebuilt.
inline Json documentWith(int bars, int tracks = 1)
{
    Json document = editing::newScoreDocument();
    Json& song = document["song"];
    const Json header = song["measureHeaders"][0];
    const Json measure = song["tracks"][0]["measures"][0];
    for (int b = 1; b < bars; ++b) {
        song["measureHeaders"].push_back(header);
        song["tracks"][0]["measures"].push_back(measure);
    }
    const Json first = song["tracks"][0];
    for (int t = 1; t < tracks; ++t) {
        Json copy = first;
        copy["number"] = t + 1;
        copy["name"] = "Guitar " + std::to_string(t + 1);
        song["tracks"].push_back(std::move(copy));
    }
    editing::rebuildTimeline(document);
    return document;
}

// Four quarter notes on string 1 with the given frets (type normal).
inline Json quarters(std::initializer_list<int> frets)
{
    Json beats = Json::array();
    for (int fret : frets)
        beats.push_back(beat(duration(4), 1, {note(1, fret)}));
    return beats;
}

}  // namespace tavlo::test
