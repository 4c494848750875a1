#pragma once

// Small score documents for the save tests, built from the model defaults.

#include "model/defaults.h"
#include "model/json.h"
#include "model/access.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavlo::test {

using tavlo::Json;

inline Json note(int string, int fret)
{
    Json n = gp::defaultObject("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = 1;
    return n;
}

inline Json beat(std::vector<Json> notes = {})
{
    Json b = gp::defaultObject("Beat");
    b["status"]["value"] = 1;
    b["notes"] = Json::array();
    for (auto& n : notes)
        b["notes"].push_back(std::move(n));
    return b;
}

// A track with the given open-string pitches (string 1 first) and one bar
// per measure header; the first voice of each bar holds one quarter beat.
inline Json track(const std::string& name, std::initializer_list<int> tuning = {64, 59, 55, 50, 45, 40},
                  int bars = 1)
{
    Json t = gp::defaultObject("Track");
    t["name"] = name;
    t["strings"] = Json::array();
    int number = 1;
    for (int pitch : tuning) {
        Json s = gp::defaultObject("GuitarString");
        s["number"] = number++;
        s["value"] = pitch;
        t["strings"].push_back(s);
    }
    t["measures"] = Json::array();
    for (int m = 0; m < bars; ++m) {
        Json bar = gp::defaultObject("Measure");
        bar["headerIndex"] = m;
        t["measures"].push_back(bar);
    }
    return t;
}

// A document with the given tracks and as many measure headers as the first
// track has bars; every bar of 4/4 holds four quarter beats in voice 1
// unless the track already has beats there. Beat starts follow the
// durations, as a decode gives them (see restart()).
// Sets every beat's "start" from the bar starts and the beat durations.
inline void restart(Json& song)
{
    for (auto& t : song["tracks"]) {
        for (auto& bar : t["measures"]) {
            const int barStart = song["measureHeaders"][bar["headerIndex"].get<int>()]["start"].get<int>();
            for (auto& voice : bar["voices"]) {
                int tick = barStart;
                for (auto& b : voice["beats"]) {
                    b["start"] = tick;
                    if (b["status"]["value"] == 0)
                        continue;
                    const Json& d = b["duration"];
                    int ticks = 3840 / d["value"].get<int>();
                    if (d["isDotted"] == true)
                        ticks += ticks / 2;
                    tick += d["tuplet"]["times"].get<int>() * ticks / d["tuplet"]["enters"].get<int>();
                }
            }
        }
    }
}

inline Json document(std::vector<Json> tracks)
{
    Json song = gp::defaultObject("Song");
    const std::size_t bars = tracks.empty() ? 1 : tracks[0]["measures"].size();
    for (std::size_t m = 0; m < bars; ++m) {
        Json h = gp::defaultObject("MeasureHeader");
        h["number"] = static_cast<int>(m + 1);
        h["start"] = 960 + static_cast<int>(m) * 3840;
        song["measureHeaders"].push_back(h);
    }
    int number = 1;
    for (auto& t : tracks) {
        t["number"] = number;
        t["channel"]["channel"] = 2 * (number - 1);
        t["channel"]["effectChannel"] = 2 * (number - 1) + 1;
        ++number;
        for (auto& bar : t["measures"]) {
            Json& beats = bar["voices"][0]["beats"];
            while (beats.size() < 4)
                beats.push_back(beat());
        }
        song["tracks"].push_back(std::move(t));
    }
    restart(song);
    Json doc = Json::object();
    doc["schema"] = "tavlo.score";
    doc["schemaVersion"] = 2;
    doc["sourceVersion"] = "FICHIER GUITAR PRO v5.10";
    doc["song"] = std::move(song);
    return doc;
}

// The beat k of voice v of bar m of track t; a beat past the end of the
// voice is added (as null), so a case can fill an empty voice.
inline Json& beatAt(Json& doc, int t, int m, int v, int k)
{
    return tavlo::measureRecord(doc, t, m)["voices"][std::size_t(v)]["beats"][std::size_t(k)];
}

// Standard-tuned tracks "T1", "T2"... of `bars` bars, a note in every
// quarter beat of voice 1: on string 1 + (m + k) % 6 of beat k of bar m, at
// fret fret(t, m, k).
inline Json notesInEveryBeat(int tracks, int bars, const std::function<int(int t, int m, int k)>& fret)
{
    std::vector<Json> list;
    for (int t = 0; t < tracks; ++t)
        list.push_back(track("T" + std::to_string(t + 1), {64, 59, 55, 50, 45, 40}, bars));
    Json doc = document(std::move(list));
    for (int t = 0; t < tracks; ++t)
        for (int m = 0; m < bars; ++m)
            for (int k = 0; k < 4; ++k)
                beatAt(doc, t, m, 0, k)["notes"] = Json::array({note(1 + (m + k) % 6, fret(t, m, k))});
    return doc;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace tavlo::test
