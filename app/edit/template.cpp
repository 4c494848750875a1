#include "edit/template.h"

#include "model/defaults.h"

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

}  // namespace tavlo::editing
