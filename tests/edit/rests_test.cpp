// Spans of ticks turned into durations and rests, and beats split at a tick.

#include "edit/rests.h"
#include "edit/template.h"
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using tavlo::Json;
namespace ed = tavlo::editing;

namespace {

// A compact spelling of a Duration record: "4", "4.", "4 12:8".
std::string spell(const Json& d)
{
    std::string text = std::to_string(d.at("value").get<int>());
    if (d.at("isDotted").get<bool>())
        text += ".";
    const int enters = d.at("tuplet").at("enters").get<int>();
    const int times = d.at("tuplet").at("times").get<int>();
    // A plain 1:1 tuplet is left out, so 960 ticks spell as "4", while a quarter at 12:8, which
    // lasts 960 * 8 / 12 = 640 ticks, spells as "4 12:8".
    if (enters != 1 || times != 1)
        text += " " + std::to_string(enters) + ":" + std::to_string(times);
    return text;
}

// Takes beats as well as bare Duration records: an element with a "duration" member is spelled by
// that member, any other as it stands.
std::vector<std::string> spellAll(const Json& durations)
{
    std::vector<std::string> out;
    for (const Json& d : durations)
        out.push_back(spell(d.contains("duration") ? d.at("duration") : d));
    return out;
}

// Starts from a copy of the model's default Duration, so the tuplet that spell() reads with at()
// is present.
Json duration(int value, bool dotted = false)
{
    Json d = tavlo::gp::parsedModelDefaults().at("Duration");
    d["value"] = value;
    d["isDotted"] = dotted;
    return d;
}

// The type decides what a split does with the note: type 1 is carried on as a tied note of type 2,
// while type 3 is a dead note and is dropped from the second piece.
Json note(int string, int fret, int type = 1, int velocity = 95)
{
    Json n = tavlo::gp::parsedModelDefaults().at("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = type;
    n["velocity"] = velocity;
    return n;
}

// newBeat gives a rest, so the status has to be set to 1 here for the beat to count as sounding.
// The notes come in by value, and moving them out leaves the caller's own notes as they were.
Json noteBeat(const Json& d, std::vector<Json> notes)
{
    Json beat = ed::newBeat(d);
    beat["status"]["value"] = 1;
    for (Json& n : notes)
        beat["notes"].push_back(std::move(n));
    return beat;
}

// Each length is a whole number of ticks, rounded before it is added, so the sum shows whether the
// pieces fill a span without losing or gaining a tick.
int durationSum(const Json& durations)
{
    int sum = 0;
    for (const Json& d : durations)
        sum += ed::durationRecordTicks(d);
    return sum;
}

}  // namespace

TEST(SplitBeatAt, DecomposesSpansIntoHeldDurations)
{
    struct Row {
        int span;
        std::vector<std::string> pieces;
    };
    // A quarter is 960 ticks and a tuplet scales a length by times / enters, rounded down. So 35
    // is 30 * 8 / 13 = 18 plus 30 * 4 / 7 = 17. The span of 20000 first gives up three dotted
    // wholes of 5760, and the 2720 left are a dotted quarter of 1440 and a half at 12:8 of 1280.
    const Row rows[] = {
        {1200, {"4", "16"}},
        {640, {"4 12:8"}},
        {17, {"128 7:4"}},
        {35, {"128 13:8", "128 7:4"}},
        {20000, {"1.", "1.", "1.", "4.", "2 12:8"}},
        {3840, {"1"}},
        {0, {}},
        {-5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.span);
        const Json pieces = ed::splitBeatAt(row.span);
        EXPECT_EQ(spellAll(pieces), row.pieces);
        // A negative span is no error: like zero it gives an empty list, whose sum is 0, hence the
        // clamp on the expected side.
        EXPECT_EQ(durationSum(pieces), std::max(row.span, 0));
    }
}

// A span of 17 ticks still has a spelling in the table above, 16 has none. The function has to
// throw then, not return pieces that come close.
TEST(SplitBeatAt, RefusesSpansNoDurationReaches)
{
    for (int span : {1, 16}) {
        SCOPED_TRACE(span);
        try {
            ed::splitBeatAt(span);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "This insertion would split a beat at an unsupported rhythmic position.");
        }
    }
}

TEST(SplitBeatAt, SpansOfWholeTripletSixtyFourthsAddUpExactly)
{
    // Every multiple of 20 ticks is reachable; spans past two dotted wholes
    // go through the dotted wholes taken before the search.
    for (int span = 20; span <= 24000; span += 620) {
        // The step of 620 is a multiple of 20 itself, so the spans run 20, 640, 1260 and so on up
        // to 23580. Those above 11520 are the ones longer than two dotted wholes.
        ASSERT_EQ(durationSum(ed::splitBeatAt(span)), span) << span;
    }
}

TEST(Gp5Rests, FillsSpansWithPlacedRests)
{
    struct Row {
        int from;
        int to;
        std::vector<std::string> pieces;
        std::vector<int> starts;
    };
    // The shorter rest comes first here: 1200 ticks from 240 are a sixteenth up to 480 and then a
    // quarter, where splitBeatAt gives the quarter first. From 240 to 3840 the two rests meet at
    // 240 + 720 = 960. The 640 ticks are spelled 3:2 and not 12:8.
    const Row rows[] = {
        {240, 1440, {"16", "4"}, {240, 480}},
        {240, 3840, {"8.", "2."}, {240, 960}},
        {0, 640, {"4 3:2"}, {0}},
        {500, 500, {}, {}},
        {500, 100, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        Json beats = Json::array();
        int position = row.from;
        ed::gp5Rests(beats, position, row.to);
        EXPECT_EQ(spellAll(beats), row.pieces);
        std::vector<int> starts;
        for (const Json& b : beats) {
            starts.push_back(b.at("start").get<int>());
            EXPECT_EQ(b.at("status").at("value"), 2);
        }
        EXPECT_EQ(starts, row.starts);
        // The position is passed by reference and ends on the tick asked for, but it does not move
        // back: from 500 to 100 it stays at 500.
        EXPECT_EQ(position, std::max(row.from, row.to));
    }
}

// splitBeatAt can make 35 ticks out of 128ths at 13:8 and 7:4. The rests have a narrower choice of
// durations, so the same span fails here, with a message of its own.
TEST(Gp5Rests, RefusesASpanTheRestsCannotMake)
{
    Json beats = Json::array();
    int position = 0;
    try {
        ed::gp5Rests(beats, position, 35);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This voice position cannot be represented by GP5 rests.");
    }
    // The refusal comes before the first rest is appended, so the caller's array and position can
    // still be used.
    EXPECT_TRUE(beats.empty());
    EXPECT_EQ(position, 0);
}

TEST(InsertBeats, SplitsAChordKeepingOnlyHeldNotesTied)
{
    Json beats = Json::array({noteBeat(duration(2), {note(1, 5), note(2, 0, 3)})});
    const Json marker = ed::newBeat(duration(8));
    // The half note lasts from 960 to 2880, so tick 1920 cuts it into two quarters. The marker
    // goes between them, and the result is the index where it landed.
    const int at = ed::insertBeats(beats, 960, 1920, Json::array({marker}));
    ASSERT_EQ(at, 1);
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(spellAll(beats), (std::vector<std::string>{"4", "8", "4"}));
    // The first piece is the chord itself, shortened.
    EXPECT_EQ(beats[0].at("notes").size(), 2u);
    EXPECT_EQ(beats[0].at("status").at("value"), 1);
    const Json& tail = beats[2];
    EXPECT_EQ(tail.at("status").at("value"), 1);
    // Of the two notes only the one of type 1 reaches the second piece. It keeps its string and
    // fret and becomes type 2.
    ASSERT_EQ(tail.at("notes").size(), 1u);
    EXPECT_EQ(tail["notes"][0]["string"], 1);
    EXPECT_EQ(tail["notes"][0]["value"], 5);
    EXPECT_EQ(tail["notes"][0]["type"]["value"], 2);
}

TEST(InsertBeats, PlacesAtBeatStartsAndPadsPastTheEnd)
{
    const Json marker = ed::newBeat(duration(16));
    {
        // At the start of the second beat: nothing is split.
        Json beats = Json::array({noteBeat(duration(4), {note(1, 3)}), noteBeat(duration(4), {note(1, 4)})});
        // The first quarter ends at 960 + 960 = 1920, exactly the tick asked for, so the marker
        // goes in front of the second beat.
        EXPECT_EQ(ed::insertBeats(beats, 960, 1920, Json::array({marker})), 1);
        EXPECT_EQ(spellAll(beats), (std::vector<std::string>{"4", "16", "4"}));
    }
    {
        // Past the end: rests pad the voice first; empty beats take no time.
        Json empty = ed::newBeat(duration(4));
        empty["status"]["value"] = 0;
        Json beats = Json::array({noteBeat(duration(4), {note(1, 3)}), empty});
        // The note ends at 960 and the beat of status 0 adds nothing, so 2160 - 960 = 1200 ticks
        // are padded with a quarter and a sixteenth. Note, empty beat and two rests take indexes 0
        // to 3, which puts the marker at 4.
        EXPECT_EQ(ed::insertBeats(beats, 0, 2160, Json::array({marker})), 4);
        EXPECT_EQ(spellAll(beats), (std::vector<std::string>{"4", "4", "4", "16", "16"}));
        EXPECT_EQ(beats[2].at("status").at("value"), 2);
        EXPECT_EQ(beats[3].at("status").at("value"), 2);
    }
    {
        // A split of a rest or of only dead notes leaves rests.
        Json beats = Json::array({noteBeat(duration(2), {note(3, 0, 3)})});
        // An empty insertion still splits the beat. Nothing can be tied over from a lone type 3
        // note, so the second quarter has to become a rest of status 2.
        ed::insertBeats(beats, 0, 960, Json::array());
        ASSERT_EQ(beats.size(), 2u);
        EXPECT_EQ(beats[1].at("status").at("value"), 2);
        EXPECT_TRUE(beats[1].at("notes").empty());
    }
}

TEST(InsertBeats, AnUnsupportedSplitLeavesTheVoiceAlone)
{
    Json beats = Json::array({noteBeat(duration(4), {note(1, 3)})});
    const Json before = beats;
    // Tick 10 would cut the quarter into 10 and 950 ticks. Comparing the whole array with the copy
    // would also show a first piece shortened before the throw.
    EXPECT_THROW(ed::insertBeats(beats, 0, 10, Json::array()), std::runtime_error);
    EXPECT_EQ(beats, before);
}

TEST(FillVoiceWithRests, FindsOrAppendsTheBeatAtATick)
{
    // Builds a measure whose first voice holds the given beats end to end from a start tick. An
    // empty beat moves the tick on by its written duration here, unlike in the time line.
    auto placed = [](std::vector<Json> beats, std::int64_t start) {
        Json measure = tavlo::gp::parsedModelDefaults().at("Measure");
        measure["voices"] = Json::array({Json::object(), Json::object()});
        measure["voices"][0]["beats"] = Json::array();
        measure["voices"][1]["beats"] = Json::array();
        for (Json& b : beats) {
            b["start"] = start;
            start += ed::durationRecordTicks(b.at("duration"));
            measure["voices"][0]["beats"].push_back(std::move(b));
        }
        return measure;
    };
    {
        // Beats end at 1920 (bar at 960): rests up to 2400, then the new beat.
        Json measure = placed({noteBeat(duration(4), {note(1, 1)})}, 960);
        // The gap from 1920 to 2400 is 480 ticks, one eighth rest at index 1, so the new beat is
        // at index 2.
        EXPECT_EQ(ed::fillVoiceWithRests(measure, 0, 960, 2400, duration(4)), 2);
        const Json& beats = measure["voices"][0]["beats"];
        EXPECT_EQ(spellAll(beats), (std::vector<std::string>{"4", "8", "4"}));
        EXPECT_EQ(beats[1]["start"], 1920);
        EXPECT_EQ(beats[2]["start"], 2400);
        EXPECT_EQ(beats[2]["status"]["value"], 2);
    }
    {
        // A tick inside a beat: its index; the empty beat is dropped.
        Json empty = ed::newBeat(duration(8));
        empty["status"]["value"] = 0;
        Json measure = placed({empty, noteBeat(duration(2), {note(1, 1)})}, 960);
        // The half note was placed at 1440, after the eighth, and lasts to 3360, so it contains
        // tick 2000. The index returned counts the beats left after the empty one is gone, hence 0
        // and not 1.
        EXPECT_EQ(ed::fillVoiceWithRests(measure, 0, 960, 2000, duration(4)), 0);
        EXPECT_EQ(measure["voices"][0]["beats"].size(), 1u);
    }
    {
        // A gap before a later beat: no rests, the new beat after the last.
        Json measure = placed({noteBeat(duration(4), {note(1, 1)})}, 1920);
        // The quarter lasts from 1920 to 2880. The new beat therefore starts at 2880 and not at
        // the tick 1200 asked for, so the caller has to read its start from the beat.
        EXPECT_EQ(ed::fillVoiceWithRests(measure, 0, 960, 1200, duration(8)), 1);
        const Json& beats = measure["voices"][0]["beats"];
        ASSERT_EQ(beats.size(), 2u);
        EXPECT_EQ(beats[1]["start"], 2880);
    }
}

TEST(AppendRests, MakesAnArrayAndRefusesOtherKinds)
{
    Json beats;
    // A null value turns into an array on the first append. The rests get no start, since no
    // position is passed in.
    ed::appendRests(beats, 1200);
    EXPECT_EQ(spellAll(beats), (std::vector<std::string>{"4", "16"}));
    EXPECT_TRUE(beats[0]["start"].is_null());
    Json text = "x";
    EXPECT_THROW(ed::appendRests(text, 960), Json::exception);
}

TEST(CompleteVoiceWithRests, FillsTheVoiceUpToTheBarLengthByBeats)
{
    const auto header = [](int numerator, int denominator) {
        Json h = tavlo::gp::parsedModelDefaults().at("MeasureHeader");
        h["start"] = 960;
        h["timeSignature"]["numerator"] = numerator;
        h["timeSignature"]["denominator"]["value"] = denominator;
        return h;
    };
    const auto measureOf = [](std::vector<Json> first, std::vector<Json> second) {
        Json m = tavlo::gp::parsedModelDefaults().at("Measure");
        for (Json& b : first)
            m["voices"][0]["beats"].push_back(std::move(b));
        for (Json& b : second)
            m["voices"][1]["beats"].push_back(std::move(b));
        return m;
    };
    Json empty = ed::newBeat(duration(4));
    empty["status"]["value"] = 0;
    struct Case {
        const char* name;
        int numerator;
        int denominator;
        std::vector<Json> beats;
        int voice;
        std::vector<std::string> expected;  // the voice's durations afterwards
        int restsFrom;                      // index of the first added rest
    };
    // In 6/8 the beat unit is 1440 ticks: after an eighth of 480 a quarter rest closes the first
    // unit, and a dotted quarter fills the second up to 2880. In 4/4 three quarter rests follow
    // the quarter, not a half and a quarter. Where restsFrom equals the number of beats, the loop
    // over the rests does not run.
    const Case cases[] = {
        {"an empty bar gets one whole rest", 4, 4, {}, 0, {"1"}, 0},
        // The rests after a note close each beat of the time signature.
        {"a quarter is followed by quarter rests", 4, 4, {noteBeat(duration(4), {note(1, 3)})}, 0,
         {"4", "4", "4", "4"}, 1},
        {"a dotted-quarter beat unit in 6/8", 6, 8, {noteBeat(duration(8), {note(1, 3)})}, 0, {"8", "4", "4."}, 1},
        {"a full bar stays as it is", 2, 4, {noteBeat(duration(2), {note(1, 3)})}, 0, {"2"}, 1},
        {"an unused second voice stays empty", 4, 4, {}, 1, {}, 0},
        {"empty beats go before the rests come", 2, 4, {noteBeat(duration(4), {note(1, 3)}), empty}, 0,
         {"4", "4"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The voice that is not under test stays empty, so the case of voice 1 shows that an
        // unused second voice gets no rests although the bar has a length to fill.
        Json measure = c.voice == 0 ? measureOf(c.beats, {}) : measureOf({}, c.beats);
        ed::completeVoiceWithRests(measure, header(c.numerator, c.denominator), c.voice);
        const Json& beats = measure.at("voices").at(size_t(c.voice)).at("beats");
        EXPECT_EQ(spellAll(beats), c.expected);
        for (size_t k = size_t(c.restsFrom); k < beats.size(); ++k)
            EXPECT_TRUE(beats[k].at("notes").empty()) << k;
    }
}
