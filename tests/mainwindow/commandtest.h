#pragma once

// Helpers of the command tests: small score documents and a main window
// built from the shipped interface with such a score installed.

#include "windowtest.h"

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"
#include "model/defaults.h"
#include "model/reader.h"

#include <QAction>

#include <memory>
#include <ostream>
#include <string>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tavlo::test {

inline Json makeBeat(int value, int status = 1, int start = 960)
{
    Json b = gp::defaultObject("Beat");
    b["start"] = start;
    b["status"]["value"] = status;
    b["duration"]["value"] = value;
    return b;
}

inline Json makeNote(int string, int fret, int type = 1)
{
    Json n = gp::defaultObject("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = type;
    return n;
}

// `tracks` standard-tuned guitar tracks of `bars` 4/4 bars; every bar holds a
// quarter note on string 1 and three quarter rests in voice 0.
inline Json makeDocument(int tracks = 1, int bars = 1)
{
    Json song = gp::defaultObject("Song");
    song["title"] = "Song";
    song["artist"] = "Band";
    Json& headers = song["measureHeaders"];
    for (int i = 0; i < bars; ++i) {
        Json h = gp::defaultObject("MeasureHeader");
        h["number"] = i + 1;
        h["start"] = 960 + 3840 * i;
        headers.push_back(std::move(h));
    }
    const int tuning[] = {64, 59, 55, 50, 45, 40};
    for (int t = 0; t < tracks; ++t) {
        Json track = gp::defaultObject("Track");
        track["name"] = "Track " + std::to_string(t + 1);
        track["channel"]["channel"] = t;
        for (int s = 0; s < 6; ++s) {
            Json g = gp::defaultObject("GuitarString");
            g["number"] = s + 1;
            g["value"] = tuning[s];
            track["strings"].push_back(std::move(g));
        }
        for (int i = 0; i < bars; ++i) {
            Json m = gp::defaultObject("Measure");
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

inline Json& measureOf(Json& doc, int track, int bar)
{
    return doc["song"]["tracks"][size_t(track)]["measures"][size_t(bar)];
}

inline Json& beatsOf(Json& doc, int track, int bar, int voice = 0)
{
    return measureOf(doc, track, bar)["voices"][size_t(voice)]["beats"];
}

// The settings of the command tests: no output device, no MIDI input, no
// reopening, no update check.
inline QByteArray commandSettings(const QByteArray& more = QByteArray())
{
    return "ReopenLastFile=false\n[MIDIInput]\nEnabled=false\n" + more;
}

struct CommandWindow {
    explicit CommandWindow(const QByteArray& more = QByteArray()) : settings(commandSettings(more))
    {
        application();
        window = std::make_unique<MainWindow>(settings.path);
        callLog().clear();
    }

    void install(const Json& document)
    {
        window->installScore(std::make_shared<Score>(Reader::fromDocument(Json(document))), true, 0);
        callLog().clear();
    }

    // Triggers the action of `id` as a menu would.
    void trigger(const char* id)
    {
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }

    QAction* action(const char* id) const { return window->actions.value(QLatin1String(id)); }

    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tavlo::test
