// Bar changes, sparse working documents, the loop range in bars and the tie
// check.

#include "edit/editing.h"
#include "edit_documents.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

using tavlo::Json;
using namespace tavlo::test;

TEST(MeasureChanges, TypedBarsAndTheirCost)
{
    Json document = documentWith(2);
    beatsOf(document, 0, 1) = quarters({1, 2, 3, 4});
    tavlo::editing::rebuildTimeline(document);
    const tavlo::Score score = tavlo::Reader::fromDocument(document);

    // A copy: the document and the typed score keep the old fret, so old and new bar can be
    // compared below.
    Json edited = measureOf(document, 0, 1);
    edited["voices"][0]["beats"][0]["notes"][0]["value"] = 9;
    const tavlo::MeasureChange change = tavlo::editing::makeMeasureChange(score, 0, edited);
    EXPECT_EQ(change.measure, edited);
    ASSERT_EQ(change.bar.beats.size(), 4u);
    EXPECT_EQ(change.bar.beats[0].notes[0].fret, 9);
    // The first bar starts at tick 960 and lasts 3840, so the second starts at 4800. The typed bar
    // has to carry its place in the score, not start from zero.
    EXPECT_EQ(change.bar.start, 4800);
    const size_t oldBytes = tavlo::editing::jsonByteSize(measureOf(document, 0, 1))
                            + tavlo::editing::reservedBarBytes(score.tracks[0].bars[1]);
    const size_t newBytes = tavlo::editing::jsonByteSize(edited) + tavlo::editing::reservedBarBytes(change.bar);
    // A change costs the larger of its old and new state, each counted as JSON size plus the
    // memory reserved by the typed bar.
    EXPECT_EQ(change.bytes(score, 0, 1), std::max(oldBytes, newBytes));
    EXPECT_GT(tavlo::editing::reservedBarBytes(change.bar), 4 * sizeof(tavlo::Beat) - 1);

    // The score has one track, so 0 is the only valid index. A bad track fails while the change is
    // made, a bad bar index when its cost is asked for.
    EXPECT_THROW(tavlo::editing::makeMeasureChange(score, 1, edited), std::out_of_range);
    EXPECT_THROW(tavlo::editing::makeMeasureChange(score, -1, edited), std::out_of_range);
    EXPECT_THROW(change.bytes(score, 0, 2), std::out_of_range);
    // 17 more notes make 18 in one beat, which is refused as a bad score value with runtime_error
    // and not as a bad index.
    Json crowded = edited;
    for (int i = 0; i < 17; ++i)
        crowded["voices"][0]["beats"][0]["notes"].push_back(note(2, 0));
    EXPECT_THROW(tavlo::editing::makeMeasureChange(score, 0, crowded), std::runtime_error);
}

TEST(SparseDocuments, CarryMeasuresAtTheirIndexes)
{
    std::map<int, Json> measures;
    measures[3] = Json::object({{"m", 3}});
    measures[1] = Json::object({{"m", 1}});
    // Measures keep their real indexes: gaps and the tracks before index 2 are filled with null,
    // and the list ends at the highest bar given. Keys 3 and 1 therefore give four entries,
    // whatever order they were added in.
    const Json document = tavlo::editing::sparseTrackDocument(2, measures);
    EXPECT_TRUE(tavlo::editing::isSparseDocument(document));
    EXPECT_EQ(document.dump(), R"({"_localMeasures":true,"song":{"tracks":[null,null,{"measures":[null,{"m":1},null,{"m":3}]}]}})");
    EXPECT_FALSE(tavlo::editing::isSparseDocument(tavlo::editing::newScoreDocument()));
    // The marker must be the boolean true; a number 1 does not count.
    EXPECT_FALSE(tavlo::editing::isSparseDocument(Json::parse(R"({"_localMeasures":1})")));
}

TEST(LoopRanges, BarsAndOffsetsOfTheFirstTrack)
{
    const tavlo::Score score = tavlo::Reader::fromDocument(documentWith(4));
    const tavlo::Track& track = score.tracks[0];
    struct Case {
        std::int64_t start, end;
        tavlo::LoopRange want;
    };
    // The expected values are bar count, first bar, last bar, and the offsets of start and end
    // within those bars. Bars start at 960, 4800, 8640 and 12480, so 5000..9000 gives 5000 - 4800
    // = 200 in bar index 1 and 9000 - 8640 = 360 in bar index 2. An end exactly on a bar line
    // belongs to the bar before it, at offset 3840. Ticks outside the score keep the nearest bar,
    // with a negative or oversized offset.
    const Case cases[] = {
        {960, 4800, {4, 0, 0, 0, 3840}},       // the end of bar 1 lies in bar 1
        {4800, 12480, {4, 1, 2, 0, 3840}},
        {5000, 9000, {4, 1, 2, 200, 360}},
        {0, 100000, {4, 0, 3, -960, 100000 - 12480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(tavlo::loopRangeOf(track, c.start, c.end), c.want);
    }
    // A track without bars gives the default range, although the ticks themselves are valid.
    EXPECT_EQ(tavlo::loopRangeOf(tavlo::Track(), 960, 4800), tavlo::LoopRange());
}

namespace {

// Tie check cases over a two-bar, one-track document. Each bar is a list of
// (voice, string, fret, type) notes as quarter beats; rests with string 0.
struct TieNote {
    int voice;
    int string;
    int fret;
    int type;  // 0: a rest beat
};

// Type 1 is a plain note, 2 a tied one and 3 a dead one. Each note is appended to its own voice,
// so the order in a list matters only among notes of the same voice.
Json tieDocument(const std::vector<std::vector<TieNote>>& bars)
{
    Json document = documentWith(int(bars.size()));
    for (size_t b = 0; b < bars.size(); ++b) {
        for (const TieNote& n : bars[b]) {
            Json& beats = beatsOf(document, 0, int(b), n.voice);
            if (n.type == 0)
                beats.push_back(beat(duration(4), 2));
            else
                beats.push_back(beat(duration(4), 1, {note(n.string, n.fret, n.type)}));
        }
    }
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// The note types of every beat with a note, bar by bar, voice 0 then 1.
std::vector<int> types(const Json& document)
{
    // Rests have no notes and add nothing, so the list can be shorter than the number of beats.
    std::vector<int> result;
    for (const Json& measure : document.at("song").at("tracks")[0].at("measures"))
        for (const Json& voice : measure.at("voices"))
            for (const Json& b : voice.at("beats"))
                for (const Json& n : b.at("notes"))
                    result.push_back(n.at("type").at("value").get<int>());
    return result;
}

}  // namespace

TEST(TieCheck, WholeTrackAndChangedMeasures)
{
    struct Case {
        const char* what;
        std::vector<std::vector<TieNote>> bars;
        std::vector<int> want;
        bool readable = true;  // the typed model refuses strings above the count
    };
    // A tie holds only if the last note on the same string and voice has the same fret and is not
    // dead; otherwise its type 2 becomes 1. In the third case fret 7 follows fret 5, so {1, 2}
    // turns into {1, 1}. A rest does not clear what the string last played, and a bar line does
    // not either.
    const Case cases[] = {
        {"a first tied note", {{{0, 1, 5, 2}}, {}}, {1}},
        {"a tie continuing the same fret", {{{0, 1, 5, 1}}, {{0, 1, 5, 2}}}, {1, 2}},
        {"a tie after another fret", {{{0, 1, 5, 1}}, {{0, 1, 7, 2}}}, {1, 1}},
        {"a tie after a dead note", {{{0, 1, 5, 3}, {0, 1, 5, 2}}, {}}, {3, 1}},
        {"a rest between keeps the tie", {{{0, 1, 5, 1}, {0, 0, 0, 0}, {0, 1, 5, 2}}, {}}, {1, 2}},
        {"voices are independent", {{{0, 1, 5, 1}, {1, 1, 5, 2}}, {}}, {1, 1}},
        {"other strings do not count", {{{0, 2, 5, 1}, {0, 1, 5, 2}}, {}}, {1, 1}},
        {"a string above the count is left alone", {{{0, 7, 5, 2}}, {}}, {2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json document = tieDocument(c.bars);
        // Corrected in place, so the original is kept for the second half of the loop.
        Json checked = document;
        tavlo::editing::fixTiedFrets(checked, 0);
        EXPECT_EQ(types(checked), c.want);
        if (!c.readable)
            continue;

        // The same from the typed score with nothing changed: every bar whose
        // tie breaks joins the map, corrected.
        const tavlo::Score score = tavlo::Reader::fromDocument(document);
        // Starts empty and is filled by the call with the bars that needed a correction. Merging
        // them into the original must give the same types as the check over the whole track.
        std::map<int, Json> changed;
        tavlo::editing::fixTiedFretsInMeasures(score, 0, changed);
        Json merged = document;
        for (auto& [bar, record] : changed)
            measureOf(merged, 0, bar) = record;
        EXPECT_EQ(types(merged), c.want);
        // Bars with sound ties must not be added: the map stays empty exactly when the document
        // already had the wanted types.
        EXPECT_EQ(changed.empty(), types(document) == c.want);
    }

    // Fret 5 -> 7 in bar 1 breaks the unchanged bar 2's tie: bar 2 joins.
    const Json document = tieDocument({{{0, 1, 5, 1}}, {{0, 1, 5, 2}}});
    const tavlo::Score score = tavlo::Reader::fromDocument(document);
    std::map<int, Json> changed;
    Json first = document.at("song").at("tracks")[0].at("measures")[0];
    first["voices"][0]["beats"][0]["notes"][0]["value"] = 7;
    // An entry in the map stands in for the score's own bar, so the check of the next bar sees
    // fret 7 and not the 5 still in the score.
    changed[0] = first;
    tavlo::editing::fixTiedFretsInMeasures(score, 0, changed);
    ASSERT_EQ(changed.size(), 2u);
    // The edited bar itself has no broken tie and must come back exactly as it was put in.
    EXPECT_EQ(changed[0], first);
    EXPECT_EQ(changed[1].at("voices")[0].at("beats")[0].at("notes")[0].at("type").at("value"), 1);
    EXPECT_THROW(tavlo::editing::fixTiedFretsInMeasures(score, 1, changed), std::out_of_range);

    // With a document, a track index outside the score changes nothing, while the typed form above
    // throws.
    Json outside = document;
    tavlo::editing::fixTiedFrets(outside, 3);
    EXPECT_EQ(outside, document);
}
