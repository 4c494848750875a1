// Tick spans as notated durations, beats split or made at a tick, and notes
// continued across bar lines.

#include "edit_documents.h"

#include "model/access.h"
#include "model/reader.h"
#include "model/score.h"
#include "pianoroll/pianorollrhythm.h"

#include <gtest/gtest.h>

#include <string>

using tavlo::Json;
using namespace tavlo::test;
namespace roll = tavlo::pianoRoll;

namespace {

// "4", "8.", "16 3:2" ...
std::string nameOf(const Json& d)
{
    // A plain quarter becomes "4", a dotted eighth "8." and a triplet sixteenth "16 3:2"; a tuplet
    // that enters with 1 adds no suffix.
    std::string s = std::to_string(d["value"].get<int>());
    if (d["isDotted"].get<bool>())
        s += ".";
    if (d["tuplet"]["enters"].get<int>() != 1)
        s += " " + std::to_string(d["tuplet"]["enters"].get<int>()) + ":" + std::to_string(d["tuplet"]["times"].get<int>());
    return s;
}

std::vector<std::string> names(const std::vector<Json>& list)
{
    std::vector<std::string> out;
    for (const Json& d : list)
        out.push_back(nameOf(d));
    return out;
}

std::vector<std::string> beatNames(const Json& beats)
{
    std::vector<std::string> out;
    for (const Json& b : beats)
        out.push_back(nameOf(b["duration"]));
    return out;
}

// Status 2 and no notes is how these tests write a rest.
Json restBeat(int value)
{
    return beat(duration(value), 2);
}

// Adds notated lengths only. The beats' starts are ignored, so a gap between two beats does not
// show in the sum.
int ticksOf(const Json& beats)
{
    int sum = 0;
    for (const Json& b : beats)
        sum += tavlo::durationTicks(b["duration"]).first;
    return sum;
}

}  // namespace

TEST(Rhythm, DurationsForTicks)
{
    struct Case {
        int ticks;
        bool ok;
        std::vector<std::string> pieces;
    };
    // Pieces come shortest first: 1200 is 240 + 960, and 1000 is 40 + 960, where 40 is a 64th (60)
    // times 2/3. A 128th is 30 ticks, so in 7:4 it rounds to 17, which is accepted while 16 is
    // refused. Zero succeeds with no pieces.
    const Case cases[] = {
        {0, true, {}},
        {16, false, {}},
        {17, true, {"128 7:4"}},
        {960, true, {"4"}},
        {2880, true, {"2."}},
        {4800, true, {"4", "1"}},
        {1200, true, {"16", "4"}},
        {320, true, {"8 3:2"}},
        {1000, true, {"64 3:2", "4"}},
        {-1, false, {}},
        {131073, false, {}},
    };
    for (const Case& c : cases) {
        // The list starts with a stale element, so the comparison also proves that the call
        // empties it, even when it returns false.
        std::vector<Json> out{Json::object()};
        EXPECT_EQ(roll::durationsForTicks(c.ticks, out), c.ok) << c.ticks;
        EXPECT_EQ(names(out), c.pieces) << c.ticks;
    }
    // The largest accepted span. Only the sum is checked, since which pieces are used does not
    // matter here, but rounding in tuplets must not lose a tick.
    std::vector<Json> longest;
    ASSERT_TRUE(roll::durationsForTicks(131072, longest));
    int sum = 0;
    for (const Json& d : longest)
        sum += tavlo::durationTicks(d).first;
    EXPECT_EQ(sum, 131072);
}

TEST(Rhythm, TableOrderShowsInTheShortestAndLongestSpans)
{
    // A single-piece span takes the table's first entry of that length.
    struct Case {
        int ticks;
        const char* piece;
    };
    // The tuplet lengths follow from the plain ones: 5760 * 4/5 = 4608, 30 * 4/5 = 24 and 30 * 2/3
    // = 20.
    for (const Case& c : {Case{5760, "1."}, Case{4608, "1. 5:4"}, Case{3840, "1"}, Case{24, "128 5:4"},
                          Case{20, "128 3:2"}, Case{17, "128 7:4"}}) {
        std::vector<Json> out;
        ASSERT_TRUE(roll::durationsForTicks(c.ticks, out)) << c.ticks;
        EXPECT_EQ(names(out), std::vector<std::string>{c.piece}) << c.ticks;
    }
}

TEST(Rhythm, SplitBeatCarriesTheSoundingNotes)
{
    // The quarter is cut into two eighths of 480 ticks; the last argument is the piece's offset
    // inside the old beat.
    const std::vector<Json> eighth{duration(8)};
    Json n = note(1, 5);
    n["durationPercent"] = 1.0;
    const Json quarter = beat(duration(4), 1, {n, note(2, 0, 3)});
    auto first = roll::splitBeat(quarter, eighth, true, 0);
    auto second = roll::splitBeat(quarter, eighth, false, 480);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0]["notes"].size(), 2u) << "the dead note stays in the first piece";
    EXPECT_EQ(first[0]["notes"][0]["type"]["value"], 1);
    EXPECT_DOUBLE_EQ(first[0]["notes"][0]["durationPercent"].get<double>(), 1.0);
    // The note on string 1 goes on as a tie (type 2), while the dead note (type 3) is not
    // repeated. Each percent is relative to its own piece, so a note filling the quarter fills
    // both eighths at 1.0.
    ASSERT_EQ(second[0]["notes"].size(), 1u);
    EXPECT_EQ(second[0]["notes"][0]["type"]["value"], 2);
    EXPECT_DOUBLE_EQ(second[0]["notes"][0]["durationPercent"].get<double>(), 1.0);

    // A quarter of 960 ticks is 240, so this note has ended before the second piece begins at 480,
    // and that piece becomes a rest.
    Json shortNote = note(1, 5);
    shortNote["durationPercent"] = 0.25;
    const auto rest = roll::splitBeat(beat(duration(4), 1, {shortNote}), eighth, false, 480);
    EXPECT_TRUE(rest[0]["notes"].empty());
    EXPECT_EQ(rest[0]["status"]["value"], 2);
}

TEST(Rhythm, BeatAtTickInFreeSpaceAndAtAStart)
{
    Json document = documentWith(1);
    Json& measure = measureOf(document, 0, 0);
    // The bar runs from 960 to 4800. The 960 ticks before the requested tick are filled with a
    // quarter, which puts the new eighth at index 1.
    EXPECT_EQ(roll::beatAtTick(measure, 0, 960, 4800, 1920, 480), 1);
    Json& beats = beatsOf(document, 0, 0);
    EXPECT_EQ(beatNames(beats), (std::vector<std::string>{"4", "8"}));
    EXPECT_EQ(beats[1]["start"], 1920);
    EXPECT_EQ(beats[1]["status"]["value"], 2);
    // When a beat already starts at the tick, its index is returned and the requested length, 960
    // here against an eighth, is ignored.
    const Json before = measure;
    EXPECT_EQ(roll::beatAtTick(measure, 0, 960, 4800, 1920, 960), 1) << "an existing start";
    EXPECT_EQ(measure, before);

    Json other = documentWith(1);
    // 700 ticks need two pieces, 60 + 640, and the new beat takes the first, a 64th.
    ASSERT_EQ(roll::beatAtTick(measureOf(other, 0, 0), 0, 960, 4800, 960, 700), 0);
    EXPECT_EQ(beatNames(beatsOf(other, 0, 0)), std::vector<std::string>{"64"});
}

// A new beat never overruns its bar or pushes later beats.
TEST(Rhythm, BeatAtTickKeepsTheBarWithinItsLength)
{
    Json document = documentWith(1);
    Json& measure = measureOf(document, 0, 0);
    // The tick is 480 before the bar's end, so the requested 960 is cut to an eighth.
    const int k = roll::beatAtTick(measure, 0, 960, 4800, 960 + 3360, 960);
    Json& beats = beatsOf(document, 0, 0);
    ASSERT_GE(k, 0);
    EXPECT_EQ(nameOf(beats[size_t(k)]["duration"]), "8");
    EXPECT_EQ(beats[size_t(k)]["start"], 960 + 3360);
    EXPECT_LE(ticksOf(beats), 3840);

    // Before an existing beat the rest of the gap becomes rests.
    Json gap = documentWith(1);
    // A voice whose first beat starts late (the gap a removed empty beat leaves).
    beatsOf(gap, 0, 0) = Json::array({beat(duration(2), 1, {note(1, 3)})});
    // Set by hand so that 960 to 2880 holds no beat.
    beatsOf(gap, 0, 0)[0]["start"] = 960 + 1920;
    // The beat starts 240 ticks into the gap, so a filler takes index 0. It would end at 2160,
    // leaving 720 ticks before the half note.
    const int g = roll::beatAtTick(measureOf(gap, 0, 0), 0, 960, 4800, 960 + 240, 960);
    ASSERT_EQ(g, 1);
    EXPECT_EQ(beatsOf(gap, 0, 0)[1]["start"], 1200);
    EXPECT_EQ(beatsOf(gap, 0, 0).back()["start"], 960 + 1920) << "the half note keeps its place";
    EXPECT_LE(ticksOf(beatsOf(gap, 0, 0)), 3840);
}

// Seven sixteenths in 7:4 should fill 960 ticks, but each rounds to 137 and they end at 959. Tick
// 1920 therefore lies one tick inside the dotted half, too short a piece to notate.
TEST(Rhythm, AnUnsplittableBeatRefusesTheTick)
{
    Json document = documentWith(1);
    Json beats = Json::array();
    for (int i = 0; i < 7; ++i)
        beats.push_back(beat(duration(16, false, 7, 4), 1, {note(1, i)}));
    beats.push_back(beat(duration(2, true), 1, {note(2, 1)}));
    beatsOf(document, 0, 0) = beats;
    tavlo::editing::assignBeatStarts(measureOf(document, 0, 0), 960);
    ASSERT_EQ(beatsOf(document, 0, 0)[7]["start"], 960 + 959);
    // A copy is edited, so the document's own record shows whether a refused call left anything
    // changed.
    Json measure = measureOf(document, 0, 0);
    EXPECT_EQ(roll::beatAtTick(measure, 0, 960, 4800, 960 + 960, 960), -1);
    EXPECT_EQ(measure, measureOf(document, 0, 0));
}

TEST(Rhythm, ExtendNoteAcrossBars)
{
    enum class Next { Empty, WholeRest, NoteOnString };
    for (Next next : {Next::Empty, Next::WholeRest, Next::NoteOnString}) {
        Json document = documentWith(2);
        // The note sits in the last quarter of bar 0. Stretched to 3840 ticks it has 960 there and
        // needs 2880 in bar 1.
        beatsOf(document, 0, 0) = Json::array({restBeat(2), restBeat(4), beat(duration(4), 1, {note(1, 5)})});
        if (next == Next::WholeRest)
            beatsOf(document, 0, 1) = Json::array({restBeat(1)});
        if (next == Next::NoteOnString)
            beatsOf(document, 0, 1) = Json::array({restBeat(2), beat(duration(2), 1, {note(1, 7)})});
        // Starts are renumbered before reading, so the typed track and the records describe the
        // same time line.
        tavlo::editing::rebuildTimeline(document);
        const tavlo::Score score = tavlo::Reader::fromDocument(document);
        const Json& measures = tavlo::trackRecord(document, 0)["measures"];
        roll::WorkingBars copies;
        // The records are passed as const; changed bars appear in the copies under their bar
        // index.
        const bool ok = roll::extendNoteAcrossBars(measures, copies, score.tracks[0], 0, 0, 2, 0, 3840);
        // The other note on string 1 starts 1920 ticks into bar 1, before the extended note would
        // end, so the call refuses.
        if (next == Next::NoteOnString) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_DOUBLE_EQ(copies.at(0)["voices"][0]["beats"][2]["notes"][0]["durationPercent"].get<double>(), 1.0);
        const Json& beats = copies.at(1)["voices"][0]["beats"];
        if (next == Next::Empty) {
            ASSERT_EQ(beatNames(beats), (std::vector<std::string>{"4", "4", "4"}));
            for (const Json& b : beats) {
                EXPECT_EQ(b["notes"][0]["type"]["value"], 2);
                EXPECT_DOUBLE_EQ(b["notes"][0]["durationPercent"].get<double>(), 1.0);
            }
        } else {
            // The whole rest is split at 2880: a dotted half carries the tie and the remaining 960
            // ticks stay without notes.
            ASSERT_EQ(beatNames(beats), (std::vector<std::string>{"2.", "4"}));
            EXPECT_EQ(beats[0]["status"]["value"], 1);
            EXPECT_EQ(beats[0]["notes"][0]["type"]["value"], 2);
            EXPECT_TRUE(beats[1]["notes"].empty());
        }
    }
}
