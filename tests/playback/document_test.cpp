// Scores read from documents by the Reader render as their typed copies say.

#include "playback_support.h"

#include "model/defaults.h"
#include "model/reader.h"
#include "model/access.h"

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// `bars` 4/4 bars of one guitar track, each with one quarter note on string
// 1 (fret = bar index) and three quarter rests.
Json document(int bars)
{
    using gp::defaultObject;
    Json song = defaultObject("Song");
    for (int i = 0; i < bars; ++i) {
        Json h = defaultObject("MeasureHeader");
        h["number"] = i + 1;
        // The first bar starts at tick 960 and a 4/4 bar lasts 3840, so bar index 2 starts at
        // 8640. The beats below use the same formula and must stay in step with it.
        h["start"] = 960 + 3840 * i;
        song["measureHeaders"].push_back(std::move(h));
    }
    Json track = defaultObject("Track");
    track["name"] = "Lead";
    // MIDI keys of the open strings, string 1 first. The note on string 1 in bar i therefore
    // sounds 64 + i.
    const int tuning[] = {64, 59, 55, 50, 45, 40};
    for (int s = 0; s < 6; ++s) {
        Json g = defaultObject("GuitarString");
        g["number"] = s + 1;
        g["value"] = tuning[s];
        track["strings"].push_back(std::move(g));
    }
    for (int i = 0; i < bars; ++i) {
        Json m = defaultObject("Measure");
        m["headerIndex"] = i;
        for (int k = 0; k < 4; ++k) {
            Json b = defaultObject("Beat");
            b["start"] = 960 + 3840 * i + 960 * k;
            // Status 1 marks the beat that has a note, 2 the three rests.
            b["status"]["value"] = k == 0 ? 1 : 2;
            if (k == 0) {
                Json n = defaultObject("Note");
                n["string"] = 1;
                n["value"] = i;
                n["type"]["value"] = 1;
                b["notes"].push_back(std::move(n));
            }
            m["voices"][0]["beats"].push_back(std::move(b));
        }
        track["measures"].push_back(std::move(m));
    }
    song["tracks"].push_back(std::move(track));
    return Json{{"schema", "tavlo.score"}, {"schemaVersion", 2}, {"song", std::move(song)}};
}

Json& firstBeat(Json& doc, int bar)
{
    // Returns a reference into doc, so the test changes the document in place.
    return tavlo::beatRecord(doc, 0, bar, 0, 0);
}

}  // namespace

TEST(DocumentScores, MixTableRecordsRepeatsAndSwitches)
{
    Json doc = document(3);
    Json mix = gp::defaultObject("MixTableChange");  // every parameter null
    Json tempo = gp::defaultObject("MixTableItem");
    tempo["value"] = 90;
    mix["tempo"] = tempo;
    Json volume = gp::defaultObject("MixTableItem");
    volume["value"] = 10;
    // The volume change is spread over one quarter, which is why its target is looked for 960
    // ticks after the bar start.
    volume["duration"] = 1;
    mix["volume"] = volume;
    firstBeat(doc, 1)["effect"]["mixTableChange"] = mix;
    // Bars 0 and 1 form the repeat; a repeatClose of 1 means one extra pass.
    doc["song"]["measureHeaders"][0]["isRepeatOpen"] = true;
    doc["song"]["measureHeaders"][1]["repeatClose"] = 1;
    tavlo::trackRecord(doc, 0)["channel"]["volume"] = 96;
    const Score score = Reader::fromDocument(doc);
    const midi::Sequence s = midi::renderScore(score, true);

    std::vector<int> keys;
    for (const NoteSpan& n : notesOf(s.eventList()))
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{64, 65, 64, 65, 66})) << "bars 0 1 0 1 2";
    EXPECT_EQ(s.endTick, 5 * 3840);
    // Bar 1 sets 90 at 3840. The second pass starts at 7680 and must return to 120, since bar 0
    // was first played at that tempo; bar 1 then sets 90 again at 11520, and bar 2 keeps it.
    EXPECT_EQ(s.tempo, (std::vector<midi::TempoPoint>{{0, 120}, {3840, 90}, {7680, 120}, {11520, 90}}))
        << "the restore change of the second pass brings the first tempo back";
    std::vector<std::pair<std::int64_t, int>> volumes;
    for (const midi::Event& e : s.eventList())
        if (isController(e, 7))
            volumes.emplace_back(e.tick, data2(e));
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front(), (std::pair<std::int64_t, int>{0, 96}));
    // The change's 10 arrives as controller value 80, eight times as much, while the track's own
    // 96 is sent unchanged.
    EXPECT_TRUE(std::find(volumes.begin(), volumes.end(), std::pair<std::int64_t, int>{3840 + 960, 80})
                != volumes.end())
        << "the ramp reaches 80 a quarter after the change";
    EXPECT_TRUE(std::find(volumes.begin(), volumes.end(), std::pair<std::int64_t, int>{7680, 96}) != volumes.end())
        << "the second pass restores the channel volume";

    // The document is read again so that the mute reaches a Score. Rendering with the flag leaves
    // no notes; without it the mute is ignored and all five played bars sound.
    tavlo::trackRecord(doc, 0)["isMute"] = true;
    const Score muted = Reader::fromDocument(doc);
    EXPECT_TRUE(notesOf(midi::renderScore(muted, true).eventList()).empty());
    EXPECT_EQ(notesOf(midi::renderScore(muted, false).eventList()).size(), 5u);
}
