// Converted songs saved as GP5 files and read back.

#include "tabtest.h"

#include "gp/gp.h"
#include "gp/save.h"
#include "model/access.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavlo::Json;
using tavlo::songsterr::convert;
using tavlo::test::tabFixture;

namespace {

Json J(const char* text)
{
    return Json::parse(text);
}

// Saves the document into a temporary ".gp5" and reads it back.
tavlo::Score saveAndRead(const Json& doc, const QTemporaryDir& dir, const char* name = "song.gp5")
{
    // The same name in the same directory gives the same path, so a later save replaces the
    // earlier file. The directory and its files are removed when dir is destroyed.
    const QString path = dir.filePath(QString::fromLatin1(name));
    Json problem;
    tavlo::gp::saveFile(doc, path, QString(), &problem, false, 1, false);
    return tavlo::gp::readScore(path);
}

const Json& notesOf(const Json& song, int track, int bar, int beat)
{
    // Reads the first voice and returns a reference into song. The indexes count from 0 and are
    // not checked, so a test has to know that the beat exists.
    return song["tracks"][std::size_t(track)]["measures"][std::size_t(bar)]["voices"][0]["beats"][std::size_t(beat)]
               ["notes"];
}

}  // namespace

TEST(TabRoundTrip, FixtureSong)
{
    QTemporaryDir dir;
    // The order of this list fixes the track numbers used below: the guitar is 0 and the drums are
    // 1.
    const Json doc = convert(tabFixture("meta.json"), {tabFixture("guitar.json"), tabFixture("drums.json")});
    const tavlo::Score score = saveAndRead(doc, dir);
    const Json& song = score.document["song"];

    EXPECT_EQ(score.title, "C: D?");
    EXPECT_EQ(score.artist, "A/B");
    EXPECT_EQ(score.tempo, 96);
    EXPECT_EQ(score.barCount, 3);
    // Asserted, since the lookups that follow index both tracks without a bounds check.
    ASSERT_EQ(score.tracks.size(), 2u);
    EXPECT_EQ(song["tracks"][0]["name"], "Lead Guitar");
    EXPECT_EQ(song["tracks"][1]["name"], "Drums");
    EXPECT_EQ(song["tracks"][0]["isPercussionTrack"], false);
    EXPECT_EQ(song["tracks"][1]["isPercussionTrack"], true);
    EXPECT_EQ(song["tracks"][0]["offset"], 2);
    EXPECT_EQ(song["tracks"][0]["channel"]["instrument"], 30);
    EXPECT_EQ(song["tracks"][0]["channel"]["volume"], 104);

    const Json& headers = song["measureHeaders"];
    EXPECT_EQ(headers[0]["marker"]["title"], "Intro");
    EXPECT_EQ(headers[1]["timeSignature"]["numerator"], 4);
    EXPECT_EQ(headers[2]["timeSignature"]["numerator"], 3);
    EXPECT_EQ(headers[2]["timeSignature"]["denominator"]["value"], 4);

    EXPECT_EQ(notesOf(song, 0, 0, 0)[0]["value"], 3);
    EXPECT_EQ(notesOf(song, 0, 0, 1)[0]["effect"]["bend"]["value"], 100);
    EXPECT_FALSE(notesOf(song, 0, 0, 2)[0]["effect"]["slides"].empty());
    const Json& tied = notesOf(song, 0, 1, 0)[0];
    EXPECT_EQ(tied["type"]["value"], 2);
    EXPECT_EQ(tied["value"], 9) << "the tied fret over the bar line";
    EXPECT_EQ(notesOf(song, 0, 1, 1)[0]["effect"]["grace"]["fret"], 5);
    // This beat carries a tuplet and a tempo change together, so reading both back shows that
    // neither displaces the other in the file.
    const Json& triplet = song["tracks"][0]["measures"][1]["voices"][0]["beats"][2];
    EXPECT_EQ(triplet["duration"]["tuplet"]["enters"], 3);
    EXPECT_EQ(triplet["effect"]["mixTableChange"]["tempo"]["value"], 140);
    EXPECT_EQ(triplet["effect"]["mixTableChange"]["hideTempo"], false);

    EXPECT_EQ(notesOf(song, 1, 0, 0).size(), 2u);
    EXPECT_EQ(notesOf(song, 1, 0, 0)[1]["value"], 42);
}

TEST(TabRoundTrip, SixteenthMelodicTrackIsOnThe2ndPort)
{
    QTemporaryDir dir;
    // The parentheses matter: they make 16 copies, while braces would make a list of two values,
    // the number 16 and the track.
    std::vector<Json> tracks(16, J(R"({"measures": [{}]})"));
    const Json doc = convert(Json::object(), tracks);
    // Channels count from 0, and melodic tracks skip 9. Tracks 0 to 8 get 0 to 8, tracks 9 to 14
    // get 10 to 15, and track 15 gets 16. Asserting this before the save tells a converter failure
    // from a file failure.
    ASSERT_EQ(tavlo::trackRecord(doc, 15)["channel"]["channel"], 16);
    const tavlo::Score score = saveAndRead(doc, dir);
    const Json& last = tavlo::trackRecord(score.document, 15);
    EXPECT_EQ(last["port"], 2);
    // The remainder is compared, so the check holds whether the channel is counted within its port
    // or across ports.
    EXPECT_EQ(last["channel"]["channel"].get<int>() % 16, 0);
    EXPECT_EQ(tavlo::trackRecord(score.document, 14)["channel"]["channel"].get<int>() % 16, 15);
}

TEST(TabRoundTrip, ValuesTheReaderRefusesAreHeldToItsRange)
{
    QTemporaryDir dir;
    // Numbers outside the range move to its nearer end: capo 40 to 36, tuning 130 to 127, trill
    // fret 300 to 99, tremolo 64 to 32 and tremolo 4 to 8.
    const Json track = J(R"({"capo": 40, "tuning": [64, 59, 130],
        "automations": {"tempo": [{"bpm": 0}]},
        "measures": [{"voices": [{"beats": [{"notes": [
            {"string": 0, "fret": 1, "tremolo": [1, 64], "trill": {"auxiliaryFret": 300}},
            {"string": 1, "fret": 1, "tremolo": [1, 4]}]}]}]}]})");
    const tavlo::Score score = saveAndRead(convert(Json::object(), {track}), dir);
    const Json& song = score.document["song"];
    // The tempo is the exception: 0 is not raised to the lowest bpm but replaced by 120.
    EXPECT_EQ(score.tempo, 120);
    EXPECT_EQ(song["tracks"][0]["offset"], 36);
    EXPECT_EQ(song["tracks"][0]["strings"][2]["value"], 127);
    const Json& notes = notesOf(song, 0, 0, 0);
    EXPECT_EQ(notes[0]["effect"]["tremoloPicking"]["duration"]["value"], 32);
    EXPECT_EQ(notes[0]["effect"]["trill"]["fret"], 99);
    EXPECT_EQ(notes[1]["effect"]["tremoloPicking"]["duration"]["value"], 8);
}

TEST(TabRoundTrip, CraftedInputConvertsOrFailsCleanly)
{
    // entryList returns bare file names, which is why the folder is put in front again below.
    const QStringList files = QDir(QStringLiteral(TAVLO_TAB_FIXTURES "/crafted")).entryList({"*.json"});
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir dir;
    int saved = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const Json track = tabFixture("crafted/" + file);
        // Saving and reading stay outside the try, so once a conversion has succeeded, an
        // exception from either fails the test.
        Json doc;
        try {
            // The file serves as both tracks, so its values also meet the merging of signatures
            // and markers across tracks.
            doc = convert(J(R"({"title": "Crafted"})"), {track, track});
        } catch (const std::exception& e) {
            EXPECT_STRNE(e.what(), "") << "a failure names its cause";
            continue;
        }
        const tavlo::Score score = saveAndRead(doc, dir, "crafted.gp5");
        EXPECT_EQ(score.title, "Crafted");
        ++saved;
    }
    // Without this count the test would pass even if every file were refused.
    EXPECT_GE(saved, 1) << "out-of-range values are held to what the file takes";
}
