/*
 * Builds score documents as JSON, either from default records with every start tick written here,
 * or by copying the first header, track and bar of a given document and leaving the time line to a
 * callback that runs last. Both ways move finished records into their parent arrays, so large
 * trees are not copied on the way up. Frets follow a fixed formula of bar, beat and string, so
 * equal shapes give equal notes.
 */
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
        // Bars are 3840 ticks long and the first starts at 960, so bars 0, 1 and 2 start at 960,
        // 4800 and 8640. The cast comes before the multiplication to make the product 64-bit.
        h["start"] = 960 + std::int64_t(i) * 3840;
        if (i == shape.repeatOpen)
            h["isRepeatOpen"] = true;
        if (i == shape.repeatClose)
            h["repeatClose"] = 1;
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
        // Channels count from 0, so 9 is the General MIDI drum channel: k = 9, 25, 41 and so on
        // are percussion, with the same strings and frets as the other tracks.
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
            // 960 ticks for a quarter, 480 for an eighth; beatValue must not be 0. beatsPerBar is
            // not adapted to it: four eighths fill 1920 of the 3840 ticks.
            const int beatTicks = 3840 / shape.beatValue;
            for (int b = 0; b < shape.beatsPerBar; ++b) {
                Json beat = defaultObject("Beat");
                beat["status"]["value"] = 1;
                beat["duration"]["value"] = shape.beatValue;
                beat["start"] = 960 + std::int64_t(i) * 3840 + b * beatTicks;
                const int notes = shape.chordTracks < 0 || k < shape.chordTracks ? shape.notesPerBeat : 1;
                for (int n = 0; n < notes && n < 6; ++n) {
                    Json note = defaultObject("Note");
                    note["string"] = n + 1;
                    note["value"] = (i + b + n) % 13;
                    note["type"]["value"] = shape.noteType;
                    // The test for > 0 also keeps the modulo from dividing by zero. Bar 0 always
                    // matches: a value of 4 picks bars 0, 4, 8 and so on.
                    if (shape.letRingEvery > 0 && i % shape.letRingEvery == 0)
                        note["effect"]["letRing"] = true;
                    if (shape.bendEvery > 0 && i % shape.bendEvery == 0 && b == 0 && n == 0) {
                        Json bend = defaultObject("BendEffect");
                        bend["points"] = Json::array();
                        for (auto [position, value] : {std::pair{0, 0}, std::pair{6, 4}, std::pair{12, 4}}) {
                            Json point = defaultObject("BendPoint");
                            point["position"] = position;
                            point["value"] = value;
                            bend["points"].push_back(std::move(point));
                        }
                        note["effect"]["bend"] = std::move(bend);
                    }
                    beat["notes"].push_back(std::move(note));
                }
                if (shape.volumeRampEvery > 0 && i % shape.volumeRampEvery == 0 && b == 0) {
                    Json mix = defaultObject("MixTableChange");
                    Json volume = defaultObject("MixTableItem");
                    // Successive ramps alternate, so each differs from the one before: with
                    // volumeRampEvery 8, bar 0 goes to 10, bar 8 to 14 and bar 16 to 10 again.
                    volume["value"] = (i / shape.volumeRampEvery) % 2 == 0 ? 10 : 14;
                    volume["duration"] = 2;
                    mix["volume"] = std::move(volume);
                    beat["effect"]["mixTableChange"] = std::move(mix);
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
    // Copies, not references, because the arrays they come from are replaced below. The template
    // must hold at least one header and one track with one bar.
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
            // New beats go after any that the template bar's first voice already holds; the bar
            // gets exactly beatsPerBar beats only if that voice is empty.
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
    // Must come last: the headers are still identical copies and no beat was given a start here,
    // so the callback needs the complete document.
    tools.retime(doc);
    return doc;
}

} // namespace tavlo::bench
