#include "score_generator.h"

#include "model/defaults.h"

namespace tavlo::bench {

Json generateScore(const GeneratedScoreShape& shape)
{
    using gp::defaultObject;
    Json song = defaultObject("Song");
    song["title"] = "Generated";
    song["versionTuple"] = Json::array({5, 1, 0});

    Json& headers = song["measureHeaders"];
    for (int i = 0; i < shape.bars; ++i) {
        Json h = defaultObject("MeasureHeader");
        h["number"] = i + 1;
        h["start"] = 960 + std::int64_t(i) * 3840;
        headers.push_back(std::move(h));
    }

    const int tuning[6] = {64, 59, 55, 50, 45, 40};
    Json& tracks = song["tracks"];
    for (int k = 0; k < shape.tracks; ++k) {
        Json t = defaultObject("Track");
        t["number"] = k + 1;
        t["name"] = "Track " + std::to_string(k + 1);
        t["port"] = k / 16 + 1;
        t["channel"]["channel"] = k % 16;
        t["channel"]["effectChannel"] = k % 16;
        t["isPercussionTrack"] = k % 16 == 9;
        for (int s = 0; s < 6; ++s) {
            Json gs = defaultObject("GuitarString");
            gs["number"] = s + 1;
            gs["value"] = tuning[s];
            t["strings"].push_back(std::move(gs));
        }
        Json& measures = t["measures"];
        measures.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(shape.bars));
        for (int i = 0; i < shape.bars; ++i) {
            Json m = defaultObject("Measure");
            m["headerIndex"] = i;
            Json& beats = m["voices"][0]["beats"];
            for (int b = 0; b < shape.beatsPerBar; ++b) {
                Json beat = defaultObject("Beat");
                beat["status"]["value"] = 1;
                beat["duration"]["value"] = shape.beatValue;
                beat["start"] = 960 + std::int64_t(i) * 3840 + b * (3840 / shape.beatValue);
                for (int n = 0; n < shape.notesPerBeat && n < 6; ++n) {
                    Json note = defaultObject("Note");
                    note["string"] = n + 1;
                    note["value"] = (i + b + n) % 13;
                    beat["notes"].push_back(std::move(note));
                }
                beats.push_back(std::move(beat));
            }
            measures.push_back(std::move(m));
        }
        tracks.push_back(std::move(t));
    }

    Json doc = Json::object();
    doc["schema"] = "tavlo.score";
    doc["schemaVersion"] = 2;
    doc["sourceVersion"] = "FICHIER GUITAR PRO v5.10";
    doc["sourceSha256"] = "";
    doc["song"] = std::move(song);
    return doc;
}

Json generateFromTemplate(const GeneratedScoreShape& shape, Json doc, const TemplateTools& tools)
{
    Json& song = doc["song"];
    const Json header = song["measureHeaders"][0];
    const Json firstTrack = song["tracks"][0];
    const Json measure = firstTrack["measures"][0];
    Json duration = gp::defaultObject("Duration");
    duration["value"] = shape.beatValue;

    Json& headers = song["measureHeaders"];
    headers = Json::array();
    for (int i = 0; i < shape.bars; ++i)
        headers.push_back(header);
    Json& tracks = song["tracks"];
    tracks = Json::array();
    for (int k = 0; k < shape.tracks; ++k) {
        Json t = firstTrack;
        t["number"] = k + 1;
        t["name"] = "Track " + std::to_string(k + 1);
        Json& measures = t["measures"];
        measures = Json::array();
        measures.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(shape.bars));
        for (int i = 0; i < shape.bars; ++i) {
            Json m = measure;
            Json& beats = m["voices"][0]["beats"];
            for (int b = 0; b < shape.beatsPerBar; ++b) {
                Json beat = tools.makeBeat(duration);
                beat["status"]["value"] = 1;
                for (int n = 0; n < shape.notesPerBeat && n < 6; ++n) {
                    Json note = gp::defaultObject("Note");
                    note["string"] = n + 1;
                    note["value"] = (i + b + n) % 13;
                    note["type"]["value"] = 1;
                    beat["notes"].push_back(std::move(note));
                }
                beats.push_back(std::move(beat));
            }
            measures.push_back(std::move(m));
        }
        tracks.push_back(std::move(t));
    }
    tools.retime(doc);
    return doc;
}

} // namespace tavlo::bench
