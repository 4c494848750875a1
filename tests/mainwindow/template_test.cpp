/*
 * Checks the document that a new score starts from, first as raw JSON and then as the score the
 * reader makes of it. The JSON checks compare whole records with the parsed model defaults, so
 * that only the fields the template sets on purpose are spelled out. The last test changes one
 * document and makes sure that neither later documents nor the defaults notice.
 */
#include "edit/template.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/access.h"

#include <gtest/gtest.h>

using tavlo::Json;

TEST(NewScoreDocument, EnvelopeAndSong)
{
    const Json document = tavlo::editing::newScoreDocument();
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document.size(), 4u);
    EXPECT_EQ(document.at("schema"), "tavlo.score");
    EXPECT_EQ(document.at("schemaVersion"), 2);
    EXPECT_EQ(document.at("sourceVersion"), "FICHIER GUITAR PRO v5.10");

    const Json& song = document.at("song");
    EXPECT_EQ(song.at("title"), "Untitled");
    EXPECT_EQ(song.at("versionTuple"), Json::array({5, 1, 0}));
    EXPECT_EQ(song.at("masterEffect").at("volume"), 100);
    const Json& headerAndFooter = song.at("pageSetup").at("headerAndFooter");
    // The type is checked first because get<int> would also convert a floating-point number and
    // hide a wrong type.
    ASSERT_TRUE(headerAndFooter.is_number_integer());
    EXPECT_EQ(headerAndFooter.get<int>(), 511);
    ASSERT_EQ(song.at("measureHeaders").size(), 1u);
    EXPECT_EQ(song.at("measureHeaders")[0], tavlo::gp::parsedModelDefaults().at("MeasureHeader"));
    // Untouched fields keep their defaults.
    EXPECT_EQ(song.at("tempo"), tavlo::gp::parsedModelDefaults().at("Song").at("tempo"));

    ASSERT_EQ(song.at("tracks").size(), 1u);
    const Json& track = song.at("tracks")[0];
    EXPECT_EQ(track.at("name"), "Guitar");
    EXPECT_EQ(track.at("channel").at("instrument"), 30);
    EXPECT_EQ(track.at("clefTranspose"), 0);
    EXPECT_EQ(track.at("clefTransposeSecondary"), 0);
    // Highest string first: string number 1 has pitch 64 and number 6 has pitch 40, so index i
    // goes with number i + 1.
    const int pitches[] = {64, 59, 55, 50, 45, 40};
    ASSERT_EQ(track.at("strings").size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(track.at("strings")[size_t(i)].at("number"), i + 1);
        EXPECT_EQ(track.at("strings")[size_t(i)].at("value"), pitches[i]);
    }
    ASSERT_EQ(track.at("measures").size(), 1u);
    EXPECT_EQ(track.at("measures")[0], tavlo::gp::parsedModelDefaults().at("Measure"));
}

TEST(NewScoreDocument, ReadsAsOneEmptyBarOfStandardGuitar)
{
    const tavlo::Score score = tavlo::Reader::fromDocument(tavlo::editing::newScoreDocument());
    EXPECT_EQ(score.title, "Untitled");
    EXPECT_EQ(score.tempo, 120);
    EXPECT_EQ(score.barCount, 1);
    ASSERT_EQ(score.tracks.size(), 1u);
    const tavlo::Track& track = score.tracks[0];
    EXPECT_EQ(track.name, "Guitar");
    EXPECT_EQ(track.stringCount, 6);
    EXPECT_EQ(track.tuning, std::vector<int>({64, 59, 55, 50, 45, 40}));
    ASSERT_EQ(track.bars.size(), 1u);
    // The first bar begins at 960, not at 0.
    EXPECT_EQ(track.bars[0].start, 960);
}

TEST(NewScoreDocument, EachCallIsIndependent)
{
    // A copy by value, taken before any document is made, so a change to the defaults during the
    // test would show in the last check.
    const Json defaultsBefore = tavlo::gp::parsedModelDefaults();
    Json first = tavlo::editing::newScoreDocument();
    const Json second = tavlo::editing::newScoreDocument();
    EXPECT_EQ(first, second);
    // Both edits reach into nested records, one in the track and one in the measure header. If
    // documents shared such a record, the next new document would differ from the second one.
    tavlo::trackRecord(first, 0)["name"] = "Changed";
    first["song"]["measureHeaders"][0]["number"] = 7;
    EXPECT_EQ(tavlo::editing::newScoreDocument(), second);
    EXPECT_EQ(tavlo::gp::parsedModelDefaults(), defaultsBefore);
}
