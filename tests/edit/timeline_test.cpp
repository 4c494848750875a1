// The new-score template, rest beats and the time line of bars and beats.

#include "edit/template.h"
#include "edit_documents.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using tavlo::Json;
using namespace tavlo::test;

TEST(ScoreTemplate, IsExactlyTheDefaultSongWithItsChanges)
{
    const Json& defaults = tavlo::gp::parsedModelDefaults();
    // The expected song is built from the model defaults, with each deviation written out. A
    // default that changes moves both sides together, while a deviation added to the template
    // alone fails the comparison.
    Json song = defaults.at("Song");
    song["pageSetup"]["headerAndFooter"] = 511;
    song["title"] = "Untitled";
    song["versionTuple"] = Json::array({5, 1, 0});
    song["masterEffect"]["volume"] = 100;
    song["measureHeaders"] = Json::array({defaults.at("MeasureHeader")});
    Json track = defaults.at("Track");
    track["name"] = "Guitar";
    track["channel"]["instrument"] = 30;
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    track["strings"] = Json::array();
    int number = 1;
    // The strings are numbered from 1 and their values fall, so string 1 has the highest value,
    // 64, and string 6 the lowest, 40.
    for (int pitch : {64, 59, 55, 50, 45, 40}) {
        Json string = defaults.at("GuitarString");
        string["number"] = number++;
        string["value"] = pitch;
        track["strings"].push_back(string);
    }
    track["measures"] = Json::array({defaults.at("Measure")});
    song["tracks"] = Json::array({track});

    const Json document = tavlo::editing::newScoreDocument();
    // The size is checked first because the lines below test only members known by name; a fifth
    // one at the top level would go unnoticed.
    ASSERT_EQ(document.size(), 4u);
    EXPECT_EQ(document.at("schema"), "tavlo.score");
    EXPECT_EQ(document.at("schemaVersion"), 2);
    EXPECT_EQ(document.at("sourceVersion"), "FICHIER GUITAR PRO v5.10");
    EXPECT_EQ(document.at("song"), song);
    // Comparing songs is not enough for this, since JSON equality treats 511 and 511.0 as the same
    // number.
    EXPECT_TRUE(document.at("song").at("pageSetup").at("headerAndFooter").is_number_integer())
        << "a plain integer, not an enumeration record";
}

TEST(ScoreTemplate, NewBeatIsARestOfTheGivenDuration)
{
    const Json dottedEighth = duration(8, true);
    const Json b = tavlo::editing::newBeat(dottedEighth);
    EXPECT_EQ(b.at("status").at("$enum"), "BeatStatus");
    EXPECT_EQ(b.at("status").at("value"), 2);
    EXPECT_EQ(b.at("duration"), dottedEighth);
    // The start stays null until the beat is given a place on the time line.
    EXPECT_TRUE(b.at("start").is_null());
    EXPECT_TRUE(b.at("notes").empty());
}

TEST(TimeLine, BeatStartsAndBarStarts)
{
    struct Case {
        const char* what;
        std::vector<Json> beats;           // voice 0 of bar 1
        std::vector<std::int64_t> starts;  // expected starts
    };
    const Json q = beat(duration(4), 1, {note(1, 0)});
    std::vector<Json> septuplets(8, beat(duration(16, false, 7, 4), 2));
    std::vector<std::int64_t> septupletStarts;
    // A sixteenth is 240 ticks and 240 * 4 / 7 is 137.14, which is cut to 137 for each beat. Seven
    // of them make 959, so the eighth beat starts at 1919 and not on the quarter at 1920.
    for (int i = 0; i < 8; ++i)
        septupletStarts.push_back(960 + i * 137);
    // An empty beat of status 0 gets a start but takes no time, so the eighth after it starts at
    // 1920 as well. The eighth triplet lasts 480 * 2 / 3 = 320 ticks and the dotted 64th 60 + 30 =
    // 90.
    const Case cases[] = {
        {"quarter, empty, eighth", {q, beat(duration(4), 0), beat(duration(8), 2)}, {960, 1920, 1920}},
        {"eighth triplet advances 320", {beat(duration(8, false, 3, 2), 2), q}, {960, 1280}},
        {"dotted 64th advances 90", {beat(duration(64, true), 2), q}, {960, 1050}},
        {"seven septuplet sixteenths add 959", septuplets, septupletStarts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json document = documentWith(1);
        Json& beats = beatsOf(document, 0, 0);
        for (const Json& b : c.beats)
            beats.push_back(b);
        beatsOf(document, 0, 0, 1).push_back(q);  // voice 2 counts from the bar start
        tavlo::editing::rebuildTimeline(document);
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(beats[i].at("start"), c.starts[i]) << "beat " << i;
        EXPECT_EQ(beatsOf(document, 0, 0, 1)[0].at("start"), 960);
    }

    // Headers 4/4, 3/4, 6/8 in two tracks.
    Json document = documentWith(3, 2);
    // A reference into the document, so the loop below changes the document itself and the
    // expectations after the rebuild read the new values.
    Json& headers = document["song"]["measureHeaders"];
    headers[1]["timeSignature"]["numerator"] = 3;
    headers[2]["timeSignature"]["numerator"] = 6;
    headers[2]["timeSignature"]["denominator"]["value"] = 8;
    for (Json& h : headers) {
        // Number and start get wrong values on purpose, and so does one headerIndex below. The
        // rebuild has to derive all of them from the order and the lengths of the bars, not trust
        // what is stored.
        h["number"] = 99;
        h["start"] = 0;
    }
    measureOf(document, 1, 2)["headerIndex"] = 0;
    beatsOf(document, 1, 2).push_back(beat(duration(4), 2));
    tavlo::editing::rebuildTimeline(document);
    // The first bar starts at 960. A 4/4 bar lasts 3840 ticks, which gives 4800, and the 3/4 bar
    // after it lasts 2880, which gives 7680.
    const std::int64_t starts[] = {960, 4800, 7680};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(headers[size_t(i)].at("start"), starts[i]);
        EXPECT_EQ(headers[size_t(i)].at("number"), i + 1);
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(measureOf(document, t, i).at("headerIndex"), i);
    }
    EXPECT_EQ(beatsOf(document, 1, 2)[0].at("start"), 7680);
    // A fresh read has to agree with the records, so the typed bar of the second track is checked
    // as well.
    const tavlo::Score score = tavlo::Reader::fromDocument(document);
    EXPECT_EQ(score.tracks[1].bars[2].start, 7680);
}

TEST(TimeLine, SupportedLengthEndsAtTheLastTick)
{
    // 128/1 bars last 491,520 ticks: 4,369 of them end at 2,147,451,840.
    for (const auto& [bars, fits] : {std::pair{4369, true}, std::pair{4370, false}}) {
        SCOPED_TRACE(bars);
        Json document = tavlo::editing::newScoreDocument();
        Json& song = document["song"];
        Json header = song["measureHeaders"][0];
        header["timeSignature"]["numerator"] = 128;
        header["timeSignature"]["denominator"]["value"] = 1;
        // Header and measure are copied out before the arrays are emptied, since they would be
        // gone afterwards.
        const Json measure = song["tracks"][0]["measures"][0];
        song["measureHeaders"] = Json::array();
        song["tracks"][0]["measures"] = Json::array();
        for (int b = 0; b < bars; ++b) {
            song["measureHeaders"].push_back(header);
            // Every header needs a measure in the track, as a track with fewer measures than
            // headers fails with another error.
            song["tracks"][0]["measures"].push_back(measure);
        }
        if (fits) {
            // The end is 960 + 4369 * 491520 = 2147451840, which is below 2147483647. One more bar
            // would end at 2147943360 and has to be refused.
            EXPECT_NO_THROW(tavlo::editing::rebuildTimeline(document));
        } else {
            try {
                tavlo::editing::rebuildTimeline(document);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Score timeline exceeds its supported length.");
            }
        }
    }

    // A beat whose start would pass the last tick.
    Json measure = tavlo::measureRecord(documentWith(1), 0, 0);
    measure["voices"][0]["beats"].push_back(beat(duration(1), 2));
    measure["voices"][0]["beats"].push_back(beat(duration(1), 2));
    // The second whole starts 3840 ticks after the first, here exactly on the last tick, which is
    // allowed although the beat itself lasts longer. One tick later the start itself would be out
    // of range.
    EXPECT_NO_THROW(tavlo::editing::assignBeatStarts(measure, 2147483647 - 3840));
    EXPECT_THROW(tavlo::editing::assignBeatStarts(measure, 2147483647 - 3839), std::runtime_error);
}

TEST(TimeLine, DivisorsOutOfBoundsAndMissingMeasures)
{
    struct Case {
        const char* field;
        int value;
    };
    const Case cases[] = {{"value", 0},      {"value", -1},     {"value", 129},     {"enters", 0},
                          {"enters", -1},    {"enters", 129},   {"times", 0},       {"times", 129},
                          {"numerator", 0},  {"numerator", -1}, {"numerator", 129}, {"denominator", 0},
                          {"denominator", -1}, {"denominator", 129}};
    // Each case spoils one number and leaves the rest of the document valid, so the error can only
    // come from that number. The bounds are 1 to 128 for all of them, also for "times", which
    // multiplies and does not divide.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        Json document = documentWith(1);
        Json d = duration(4);
        const std::string field = c.field;
        if (field == "value")
            d["value"] = c.value;
        else if (field == "enters" || field == "times")
            d["tuplet"][field] = c.value;
        beatsOf(document, 0, 0).push_back(beat(d, 1));
        Json& signature = document["song"]["measureHeaders"][0]["timeSignature"];
        if (field == "numerator")
            signature["numerator"] = c.value;
        else if (field == "denominator")
            signature["denominator"]["value"] = c.value;
        try {
            tavlo::editing::rebuildTimeline(document);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Score value out of bounds");
        }
    }

    // A track with fewer measures than headers: the JSON range error, and no
    // null measure appended.
    Json document = documentWith(2);
    tavlo::trackRecord(document, 0)["measures"].erase(1);
    // Reading a missing index with the non-const operator[] would append a null to the array,
    // which is why the size is checked after the throw.
    EXPECT_THROW(tavlo::editing::rebuildTimeline(document), Json::out_of_range);
    EXPECT_EQ(tavlo::trackRecord(document, 0)["measures"].size(), 1u);

    Json wrongKind = documentWith(1);
    beatsOf(wrongKind, 0, 0).push_back(beat(duration(4), 1));
    beatsOf(wrongKind, 0, 0)[0]["duration"]["isDotted"] = "no";
    // A member of the wrong kind keeps the library's type error and is not turned into the out of
    // bounds message.
    EXPECT_THROW(tavlo::editing::rebuildTimeline(wrongKind), Json::type_error);

    Json empty = tavlo::editing::newScoreDocument();
    empty["song"]["measureHeaders"] = Json::array();
    tavlo::trackRecord(empty, 0)["measures"] = Json::array();
    const Json before = empty;
    // With no bars there is nothing to time, and the call has to return without reading a first
    // header.
    tavlo::editing::rebuildTimeline(empty);
    EXPECT_EQ(empty, before);
}

namespace {

// `bars` bars in `tracks` tracks with varied beats in both voices: the
// septuplets, empty beats and triplets of the cases above, and 3/4 and 6/8
// headers; timed by rebuildTimeline.
Json variedDocument(int bars, int tracks)
{
    Json document = documentWith(bars, tracks);
    const Json q = beat(duration(4), 1, {note(1, 0)});
    for (int b = 0; b < bars; ++b) {
        Json& header = document["song"]["measureHeaders"][size_t(b)];
        // Bar 3 is the first in 3/4 and bar 4 the first in 6/8. Where both rules match, as for bar
        // 18, the second one overwrites the numerator and the bar is in 6/8.
        if (b % 5 == 3)
            header["timeSignature"]["numerator"] = 3;
        if (b % 7 == 4) {
            header["timeSignature"]["numerator"] = 6;
            header["timeSignature"]["denominator"]["value"] = 8;
        }
        for (int t = 0; t < tracks; ++t) {
            Json& beats = beatsOf(document, t, b);
            // The track number shifts the pattern, so the tracks have different beats in the same
            // bar. Where the sum leaves 3, as for bar 3 of track 0, the bar has no beats at all.
            switch ((b + t) % 4) {
            case 0: beats = quarters({1, 2, 3}); break;
            case 1:
                for (int i = 0; i < 8; ++i)
                    beats.push_back(beat(duration(16, false, 7, 4), 2));
                break;
            case 2:
                beats.push_back(q);
                beats.push_back(beat(duration(4), 0));
                beats.push_back(beat(duration(8, false, 3, 2), 2));
                // The second voice gets a beat of its own length, so a wrong start carried over
                // from the first voice would show.
                beatsOf(document, t, b, 1).push_back(beat(duration(2, true), 1, {note(2, 5)}));
                break;
            default: break;  // empty bar
            }
        }
    }
    tavlo::editing::rebuildTimeline(document);
    return document;
}

}  // namespace

// Removing a bar from the live score and retiming from there gives the
// document rebuildTimeline gives, and the typed bars a fresh read gives, with
// the tracks on one thread or on several (8 tracks x 520 bars).
TEST(TimeLine, RetimingTheLiveScoreEqualsRebuildingTheTimeLine)
{
    // Removing bar 0 makes a later bar the first one, which has to move back to 960. Bar 4 of six
    // is near the end, so most bars stay where they are, and the third case gives enough bars for
    // several threads.
    for (const auto& [bars, tracks, removed] : {std::tuple{6, 2, 0}, std::tuple{6, 2, 4}, std::tuple{520, 8, 1}}) {
        SCOPED_TRACE(testing::Message() << bars << " bars, bar " << removed << " removed");
        tavlo::Score score = tavlo::Reader::fromDocument(variedDocument(bars, tracks));
        Json& song = score.document["song"];
        song["measureHeaders"].erase(size_t(removed));
        for (int t = 0; t < tracks; ++t) {
            // The bar goes from the headers, the measure records, the typed bars and the bar count
            // alike. The retiming works on records and typed bars side by side, so the same index
            // has to mean the same bar in each of them.
            song["tracks"][size_t(t)]["measures"].erase(size_t(removed));
            auto& typed = score.tracks[size_t(t)].bars;
            typed.erase(typed.begin() + removed);
        }
        score.barCount = bars - 1;
        // Copied while the starts are still the old ones, so the rebuild begins from the same
        // state as the retiming.
        Json expected = score.document;
        tavlo::editing::rebuildTimeline(expected);

        tavlo::editing::retimeFrom(score, removed);
        // An assertion and not an expectation, since with thousands of bars one mistake would
        // otherwise be reported over and over.
        ASSERT_EQ(score.document, expected);
        const tavlo::Score fresh = tavlo::Reader::fromDocument(expected);
        for (int t = 0; t < tracks; ++t)
            for (int b = 0; b < bars - 1; ++b) {
                const tavlo::Bar& live = score.tracks[size_t(t)].bars[size_t(b)];
                const tavlo::Bar& read = fresh.tracks[size_t(t)].bars[size_t(b)];
                ASSERT_EQ(live.start, read.start) << t << "/" << b;
                ASSERT_EQ(live.headerIndex, read.headerIndex) << t << "/" << b;
                ASSERT_EQ(live.beats, read.beats) << t << "/" << b;
            }
    }
}

// A beat record that is no record fails the retiming with the library's own
// error, on one thread or on several, and does not end the program.
TEST(TimeLine, RetimingFailsOnABeatThatIsNoRecord)
{
    for (const auto& [bars, tracks] : {std::pair{6, 2}, std::pair{520, 8}}) {
        SCOPED_TRACE(testing::Message() << tracks << " x " << bars << " bars");
        tavlo::Score score = tavlo::Reader::fromDocument(variedDocument(bars, tracks));
        // In every track, so that each thread meets one.
        for (int t = 0; t < tracks; ++t) {
            int b = bars - 1;
            // Bars where (b + t) % 4 is 3 have no beats. In the long score that holds for bar 519
            // of track 0, so the search steps back to bar 518.
            while (b > 0 && tavlo::measureRecord(score.document, t, b)["voices"][0]["beats"].empty())
                --b;
            Json& beats = tavlo::measureRecord(score.document, t, b)["voices"][0]["beats"];
            ASSERT_FALSE(beats.empty()) << "track " << t;
            beats[0] = 7;
        }
        // An exception that leaves a thread's function ends the program, so the failure has to be
        // carried back to the calling thread to be caught here. Only the base class is checked,
        // not which of the errors arrives.
        EXPECT_THROW(tavlo::editing::retimeFrom(score, 0), std::exception);
    }
}

// A record whose beats the typed bar does not mirror is timed from its own
// durations; a start beyond the last tick fails as rebuildTimeline does.
TEST(TimeLine, RetimingABarThatIsNoMirrorOrTooLate)
{
    tavlo::Score score = tavlo::Reader::fromDocument(variedDocument(4, 1));
    Json& measure = tavlo::measureRecord(score.document, 0, 2);
    tavlo::Bar& bar = score.tracks[0].bars[2];
    // The typed bar keeps the beats of both voices in one list, and the last one belongs to the
    // second voice. With one removed it has fewer beats than the record and cannot serve as the
    // source of the durations.
    bar.beats.pop_back();  // the second voice's half note is gone
    tavlo::editing::retimeBar(measure, bar, 100000);
    // The quarter moves the position by 960, the empty beat by nothing, so the second and the
    // third beat share a start. The second voice begins at the bar start again.
    const std::int64_t starts[] = {100000, 100960, 100960};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(beatsOf(score.document, 0, 2)[i].at("start"), starts[i]);
    EXPECT_EQ(beatsOf(score.document, 0, 2, 1)[0].at("start"), 100000);
    EXPECT_EQ(bar.start, 100000);
    // The typed beats that are left still get their new starts, although the counts differ.
    EXPECT_EQ(bar.beats[2].start, 100960);

    // The start of bar 1 follows from the header before it: 2147483000 + 3840 is past 2147483647,
    // so the retiming fails at its very first bar.
    score.document["song"]["measureHeaders"][0]["start"] = 2147483000;
    try {
        tavlo::editing::retimeFrom(score, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Score timeline exceeds its supported length.");
    }
}

// Retiming many bars on worker threads fails as on one thread when the
// later bars run past the last tick, with the bars before the limit
// renumbered and moved to their headers' starts (8 tracks x 600 bars).
TEST(TimeLine, RetimingManyBarsPastTheLastTickFails)
{
    tavlo::Score score = tavlo::Reader::fromDocument(variedDocument(600, 8));
    // This leaves 1536000 ticks for the bars, room for 400 of 3840 ticks. Even if all 600 bars had
    // the shorter 2880 ticks they would need 1728000, so the limit is passed somewhere in the
    // later bars.
    score.document["song"]["measureHeaders"][0]["start"] = 2147483647 - 3840 * 400;
    try {
        tavlo::editing::retimeFrom(score, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Score timeline exceeds its supported length.");
    }
    for (int t = 0; t < 8; ++t) {
        // A failed retiming is not rolled back: bar 1 lies before the limit and has been moved in
        // each track. Whoever calls it has to expect a score that is partly retimed.
        const tavlo::Bar& bar = score.tracks[size_t(t)].bars[1];
        EXPECT_EQ(bar.headerIndex, 1) << t;
        EXPECT_EQ(long(bar.start), score.document["song"]["measureHeaders"][1]["start"].get<long>()) << t;
    }
}

// The beat starts are found and written whatever else a beat record holds:
// records with members that sort around "start" ("s", "star", "starts",
// "stat", owned keys, keys first and last in order) and records that lack
// "start" altogether end up as rebuildTimeline leaves them.
TEST(TimeLine, RetimingWritesTheStartWhateverTheBeatRecordHolds)
{
    tavlo::Score score = tavlo::Reader::fromDocument(variedDocument(40, 3));
    // The names are chosen by sort order, because the members of a JSON object are kept sorted by
    // key: some fall just before "start", some just after, and two at the very ends.
    const char* extras[] = {"s", "star", "starts", "stat", "\x01first", "~last", "startz", "aardvark"};
    int k = 0;
    for (Json& track : score.document["song"]["tracks"])
        for (Json& measure : track["measures"])
            for (Json& voice : measure["voices"])
                for (Json& beat : voice["beats"]) {
                    ++k;
                    // A beat gets between 0 and 8 extra members. The list is entered at a
                    // different place for each k, and eight steps in a row do not repeat a name,
                    // so the members around "start" vary from beat to beat.
                    for (int e = 0; e < k % 9; ++e)
                        beat[extras[(k + e) % 8]] = e;
                    // Beat 11 loses its start and beat 13 gets a text in its place. Beat 143,
                    // divisible by both numbers, falls under the first rule.
                    if (k % 11 == 0)
                        beat.erase("start");
                    else if (k % 13 == 0)
                        beat["start"] = "not a number";
                }
    // Makes sure that there were enough beats for the counters of 8, 9, 11 and 13 to meet in many
    // combinations.
    ASSERT_GT(k, 300);
    // The typed score was read before the members were added, and its beats still match the
    // records in number. Both ways of timing therefore start from the same altered records.
    Json expected = score.document;
    tavlo::editing::rebuildTimeline(expected);

    tavlo::editing::retimeFrom(score, 0);
    EXPECT_EQ(score.document, expected);
}
