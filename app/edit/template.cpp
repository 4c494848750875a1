#include "edit/template.h"

#include "edit/barstructure.h"

#include "model/defaults.h"
#include "model/reader.h"

#include <stdexcept>

namespace tavlo::editing {

Json newScoreDocument()
{
    const Json& defaults = gp::parsedModelDefaults();

    Json song = defaults.at("Song");
    Json& pageSetup = song["pageSetup"];
    pageSetup["headerAndFooter"] = pageSetup.at("headerAndFooter").at("value").get<int>();
    song["title"] = "Untitled";
    song["versionTuple"] = Json::array({5, 1, 0});
    song["masterEffect"]["volume"] = 100;
    song["measureHeaders"] = Json::array({defaults.at("MeasureHeader")});

    Json track = defaults.at("Track");
    track["name"] = "Guitar";
    track["channel"]["instrument"] = 30;
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    Json strings = Json::array();
    for (int pitch : {64, 59, 55, 50, 45, 40}) {
        Json string = defaults.at("GuitarString");
        string["number"] = int(strings.size()) + 1;
        string["value"] = pitch;
        strings.push_back(std::move(string));
    }
    track["strings"] = std::move(strings);
    track["measures"] = Json::array({defaults.at("Measure")});
    song["tracks"] = Json::array({std::move(track)});

    Json document = Json::object();
    document["schema"] = "tavlo.score";
    document["schemaVersion"] = 2;
    document["sourceVersion"] = "FICHIER GUITAR PRO v5.10";
    document["song"] = std::move(song);
    return document;
}

namespace {

constexpr std::int64_t lastTick = 2147483647;

[[noreturn]] void timelineTooLong()
{
    throw std::runtime_error("Score timeline exceeds its supported length.");
}

// A value that the time line divides by or multiplies with: held to 1..128
// before any arithmetic ("Score value out of bounds"), as the typed model does.
std::int64_t factor(const Json& value)
{
    return Reader::bounded(value, 1, 128);
}

std::int64_t beatLength(const Json& duration)
{
    const std::int64_t value = factor(duration.at("value"));
    const bool dotted = duration.at("isDotted").get<bool>();
    const Json& tuplet = duration.at("tuplet");
    const std::int64_t times = factor(tuplet.at("times"));
    const std::int64_t enters = factor(tuplet.at("enters"));
    std::int64_t base = 3840 / value;
    if (dotted)
        base += base / 2;
    return times * base / enters;
}

}  // namespace

Json newBeat(const Json& duration)
{
    Json beat = gp::parsedModelDefaults().at("Beat");
    beat["duration"] = duration;
    beat["status"]["value"] = 2;
    return beat;
}

void assignBeatStarts(Json& measure, std::int64_t start)
{
    for (Json& voice : measure.at("voices")) {
        std::int64_t position = start;
        for (Json& beat : voice.at("beats")) {
            if (position > lastTick)
                timelineTooLong();
            beat["start"] = position;
            if (beat.at("status").at("value").get<std::int64_t>() != 0)
                position += beatLength(beat.at("duration"));
        }
    }
}

void rebuildTimeline(Json& document)
{
    Json& song = document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    std::int64_t start = 960;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        Json& header = headers.at(i);
        header["number"] = std::int64_t(i) + 1;
        header["start"] = start;
        for (Json& track : tracks) {
            Json& measure = track.at("measures").at(i);
            measure["headerIndex"] = std::int64_t(i);
            assignBeatStarts(measure, start);
        }
        start += barTicks(header);
        if (start > lastTick)
            timelineTooLong();
    }
}

}  // namespace tavlo::editing
