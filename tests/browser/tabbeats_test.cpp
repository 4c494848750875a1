// Beats, durations, notes and effects of the tab converter.

#include "tabtest.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using tavlo::Json;
using tavlo::rational;
using namespace tavlo::songsterr;
using tavlo::test::barsTrack;
using tavlo::test::convertError;
using tavlo::test::convertOne;
using tavlo::test::notesBeat;
using tavlo::test::voiceBar;

namespace {

// Parsing throws on malformed text, so a typo in a test's JSON fails that test instead of passing
// as null.
Json J(const char* text)
{
    return Json::parse(text);
}

// The parts of a duration record that the table below checks, flattened so that one EXPECT_EQ
// compares them together.
struct Written {
    int value;
    bool dotted;
    int enters;
    int times;
    friend bool operator==(const Written&, const Written&) = default;
};

// GoogleTest finds this operator through the argument's namespace and prints a failed comparison
// as, say, {8, dotted, 3:2}; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Written& w)
{
    return out << "{" << w.value << (w.dotted ? ", dotted" : "") << ", " << w.enters << ":" << w.times << "}";
}

// The JSON library's const operator[] requires the key to exist, so this takes only a complete
// duration record; a value of the wrong type throws from get.
Written written(const Json& duration)
{
    return {duration["value"].get<int>(), duration["isDotted"].get<bool>(),
            duration["tuplet"]["enters"].get<int>(), duration["tuplet"]["times"].get<int>()};
}

// The converted beats of voice `voice` of the first bar of a one-track song.
const Json& beats(const Json& doc, int voice = 0, int bar = 0)
{
    // The result refers into doc, so the converted document has to stay in a named variable for as
    // long as the beats are read.
    return tavlo::measureRecord(doc, 0, bar)["voices"][std::size_t(voice)]["beats"];
}

// A std::string, so that comparing it with what() compares the text and not two pointers.
const std::string noteLength = "Invalid Songsterr note length.";

}  // namespace

TEST(TabDuration, WrittenForms)
{
    struct Case {
        const char* beat;
        Written expected;
    };
    // A tuplet is played in the time of the largest power of two below it (3:2, 6:4, 11:8), but a
    // tuplet of 2 or 4 only shortens the note: a quarter with tuplet 4 is a plain 16th. Two or
    // three dots still give the single dotted flag. A usable type wins over the duration fraction,
    // so type 2 with [3, 8] stays a half, while type 0 with [2, 3] becomes a whole note in 3:2.
    // Fractions with a float part or without a matching written form fall back to a quarter.
    const Case cases[] = {
        {R"({})", {4, false, 1, 1}},
        {R"({"type": 8, "tuplet": 3})", {8, false, 3, 2}},
        {R"({"type": 8, "dotted": true, "tuplet": 3})", {8, true, 3, 2}},
        {R"({"type": 8, "tuplet": 6})", {8, false, 6, 4}},
        {R"({"type": 8, "tuplet": 11})", {8, false, 11, 8}},
        {R"({"type": 16, "dots": 2})", {16, true, 1, 1}},
        {R"({"type": 128})", {4, false, 1, 1}},
        {R"({"type": 128, "duration": [1, 64]})", {64, false, 1, 1}},
        {R"({"type": 128, "duration": [1.0, 64]})", {4, false, 1, 1}},
        {R"({"type": 2, "duration": [3, 8]})", {2, false, 1, 1}},
        {R"({"type": 4, "tuplet": 2})", {8, false, 1, 1}},
        {R"({"type": 4, "tuplet": 4})", {16, false, 1, 1}},
        {R"({"type": 1, "tuplet": 2})", {2, false, 1, 1}},
        {R"({"type": 0, "duration": [2, 3]})", {1, false, 3, 2}},
        {R"({"type": 4, "dots": 3})", {4, true, 1, 1}},
        {R"({"type": 128, "duration": [9223372036854775807, 3]})", {4, false, 1, 1}},
        {R"({"type": 128, "duration": [18446744073709551615, 64]})", {4, false, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        EXPECT_EQ(written(convertDuration(J(c.beat))), c.expected);
    }
}

TEST(TabDuration, FractionsStayExact)
{
    // An eighth in 3:2 is 1/8 * 2/3 = 1/12; a 16th with two dots is 1/16 * (1 + 1/2 + 1/4) = 7/64.
    EXPECT_EQ(tavlo::durationFraction(8, 0, 3, 2), rational(1, 12));
    EXPECT_EQ(tavlo::durationFraction(16, 2, 1, 1), rational(7, 64));
    // The sign moves to the numerator and the fraction is reduced. Zero has one form whatever its
    // denominator, and a denominator of 0 counts as 1.
    EXPECT_EQ(rational(2, -4), rational(-1, 2));
    EXPECT_EQ(rational(0, -5), rational());
    EXPECT_EQ(rational(3, 0), rational(3, 1));
    EXPECT_LT(rational(1, 3), rational(1, 2));
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Cross-multiplying these gives products close to 2^126, so a plain 64-bit comparison would
    // overflow.
    EXPECT_LT(rational(max - 1, max), rational(max, max - 1)) << "compared without overflow";

    struct Case {
        const char* what;
        std::function<rational()> make;
    };
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // None of these fits in 64 bits: negating -2^63 gives one more than the maximum, and the
    // product's denominator is 2^80. The sum's denominators share no factor, so two of them still
    // fit at about 2^62 but the third takes it to about 2^93. The dots multiply a denominator of
    // about 2^62 by 2^15.
    const Case failing[] = {
        {"a denominator of -2^63", [&] { return rational(1, min); }},
        {"-2^63 / -1", [&] { return rational(min, -1); }},
        {"a product past 64 bits", [&] { return rational(1, 1LL << 40) * rational(1, 1LL << 40); }},
        {"a sum past 64 bits", [&] { return rational(1, 2147483647) + rational(1, 2147483645) + rational(1, 2147483643); }},
        {"15 dots on a long tuplet", [] { return tavlo::durationFraction(2147483647, 15, 2147483647, 1); }},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.what);
        // The value is built here, through make, because building it while the table is filled
        // would throw outside the try.
        try {
            c.make();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), noteLength);
        }
    }
}

TEST(TabDuration, CraftedLengthsFailCleanly)
{
    struct Case {
        const char* what;
        Json track;
        std::string error;
    };
    // These run the whole conversion, so the error has to come through unchanged from beat lengths
    // as well as from the positions of tempo and sound changes.
    const Case cases[] = {
        {"three coprime types", tavlo::test::tabFixture("crafted/coprime-types.json"), noteLength},
        {"15 dots and a huge tuplet", tavlo::test::tabFixture("crafted/dots-and-tuplet.json"), noteLength},
        {"a tempo position of -2^63", tavlo::test::tabFixture("crafted/tempo-position.json"), noteLength},
        {"a float position of 1e300",
         J(R"({"trackAutomations": {"trackSoundAutomations": [{"measure": 0, "soundId": 0, "position": 1e300}]},
               "sounds": [{}], "measures": [{}]})"),
         noteLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convertError(Json::object(), {c.track}), c.error);
    }
}

TEST(TabDuration, LengthsAndPositions)
{
    // The longest voice sets the length. An empty or false graceNote leaves a beat an ordinary one
    // that counts, so the voices last 1/2 + 1/4 + 1 = 7/4 and 1 + 3/2 = 5/2.
    EXPECT_EQ(measureLength(J(R"({"voices": [
        {"beats": [{"type": 2}, {"type": 4}, {"graceNote": "", "type": 1}]},
        {"beats": [{"type": 1}, {"graceNote": false, "type": 1, "dots": 1}]}]})")),
              rational(5, 2));
    EXPECT_EQ(measureLength(J(R"({"voices": [{"beats": [{"type": 2, "dotted": true}]}, {"beats": [{"type": 1}]}]})")),
              rational(1, 1));
    EXPECT_EQ(measureLength(J(R"({"voices": [{"beats": [{"type": "8", "tuplet": 3}, {"type": 8, "tuplet": 3}]}]})")),
              rational(1, 6) + rational(1, 12)) << "a type that is no number counts as a quarter";
    EXPECT_EQ(measureLength(J("{}")), rational());

    struct Case {
        const char* object;
        bool ticks;
        rational expected;
    };
    // With ticks set, a number is divided by 3840, so 1920 is 1/2; otherwise it counts whole
    // notes. A zero denominator, a wrong type or array size, a missing key and an integer past the
    // signed 64-bit range all read as position zero, not as an error.
    const Case cases[] = {
        {R"({"p": 1920})", true, rational(1, 2)},
        {R"({"p": 1920})", false, rational(1920, 1)},
        {R"({"p": 0.5})", false, rational(1, 2)},
        {R"({"p": [3, 8]})", false, rational(3, 8)},
        {R"({"p": [1, 0]})", false, rational()},
        {R"({"p": [1, 2, 3]})", false, rational()},
        {R"({"p": "1"})", true, rational()},
        {R"({"q": 1})", true, rational()},
        {R"([1])", true, rational()},
        {R"({"p": 18446744073709551615})", true, rational()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(positionField(J(c.object), "p", c.ticks), c.expected);
    }

    TrackState state;
    Json bar = convertMeasure(nullptr, state, false, 6);
    const Json q = notesBeat(4, {0});
    const Json source = voiceBar({q, q, q, q});
    Json quarters = convertMeasure(&source, state, false, 6);
    Json* first = &quarters["voices"][0]["beats"][0];
    // A position between two beats picks the later one, so 1/8 gives beat 1, and a position past
    // the bar gives the last beat. The check compares addresses, so quarters must not be changed
    // while first is in use.
    for (const auto& [position, beat] : std::vector<std::pair<rational, int>>{
             {rational(), 0}, {rational(1, 4), 1}, {rational(1, 8), 1}, {rational(2, 1), 3}})
        EXPECT_EQ(beatAtPosition(quarters, position), first + beat);
    EXPECT_EQ(beatAtPosition(bar, rational(1, 2)), &bar["voices"][0]["beats"][0]) << "the filler beat";
}

TEST(TabBars, VoicesAndFillers)
{
    TrackState state;
    const Json none = convertMeasure(nullptr, state, false, 6);
    const Json empty = Json::object();
    const Json noVoices = convertMeasure(&empty, state, false, 6);
    // A missing measure and one without voices get the same filler: a single whole-note beat with
    // the empty status in the first voice, and no beats in the second.
    for (const Json* m : {&none, &noVoices}) {
        ASSERT_EQ((*m)["voices"][0]["beats"].size(), 1u);
        EXPECT_EQ((*m)["voices"][0]["beats"][0]["duration"]["value"], 1);
        EXPECT_EQ((*m)["voices"][0]["beats"][0]["status"]["value"], 0);
        EXPECT_TRUE((*m)["voices"][1]["beats"].empty());
    }
    // An empty notes list and a note marked as a rest both become a rest beat (status 2), and the
    // third voice is dropped.
    const Json three = J(R"({"voices": [{"beats": [{"notes": []}]}, {"beats": [{"notes": [{"rest": true}]}]},
                                        {"beats": [{}, {}]}]})");
    const Json m = convertMeasure(&three, state, false, 6);
    ASSERT_EQ(m["voices"].size(), 2u);
    EXPECT_EQ(m["voices"][0]["beats"][0]["status"]["value"], 2);
    EXPECT_EQ(m["voices"][1]["beats"][0]["status"]["value"], 2);
}

TEST(TabBars, GraceNotes)
{
    // The grace and the second note of main share source string 1, which is what ties them
    // together.
    const Json grace = J(R"({"graceNote": true, "notes": [{"string": 1, "fret": 5, "hp": true}]})");
    const Json main = J(R"({"velocity": "mf", "notes": [{"string": 0, "fret": 1}, {"string": 1, "fret": 2}]})");
    {
        const Json doc = convertOne(barsTrack({voiceBar({grace, main})}));
        const Json& b = beats(doc);
        // The grace beat does not survive as a beat of its own: it is folded into the following
        // beat's note on the same string, and the note on the other string stays without one.
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(b[0]["notes"][0]["effect"]["grace"].is_null());
        const Json& g = b[0]["notes"][1]["effect"]["grace"];
        ASSERT_FALSE(g.is_null());
        EXPECT_EQ(g["fret"], 5);
        EXPECT_EQ(g["transition"]["value"], 3);
        EXPECT_EQ(g["velocity"], 79);
        // The grace beat names no type here and gets 32; the onBeat case at the end names 64 and
        // keeps it.
        EXPECT_EQ(g["duration"], 32);
        EXPECT_EQ(g["isOnBeat"], false);
    }
    struct Case {
        const char* what;
        std::vector<Json> beats;
        bool percussion;
        int gracedNotes;
    };
    const Json second = J(R"({"graceNote": true, "notes": [{"string": 1, "fret": 9}]})");
    const Json rest = J(R"({"notes": []})");
    // A note holds one grace at most, and a grace that finds no following note on its string is
    // dropped. In the last case the empty text makes an ordinary beat, so both beats stay without
    // a grace.
    const Case cases[] = {
        {"second grace on the string", {grace, second, main}, false, 1},
        {"before a rest", {grace, rest}, false, 0},
        {"at the voice's end", {main, grace}, false, 0},
        {"on a percussion track", {grace, main}, true, 0},
        {"an empty text is no grace", {J(R"({"graceNote": "", "notes": [{"string": 1}]})"), main}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json t = barsTrack({});
        Json bar = voiceBar({});
        for (const Json& b : c.beats)
            bar["voices"][0]["beats"].push_back(b);
        t["measures"].push_back(bar);
        if (c.percussion)
            t["instrumentId"] = 1024;
        const Json doc = convertOne(t);
        // Counted over every beat of the voice, so a grace that landed on an unexpected beat would
        // show up as well.
        int graced = 0;
        for (const Json& b : beats(doc))
            for (const Json& n : b["notes"])
                graced += n["effect"]["grace"].is_null() ? 0 : 1;
        EXPECT_EQ(graced, c.gracedNotes);
    }
    // Covers the other readings of a grace: played on the beat, a slide giving transition 1 where
    // hp gave 3, and a fret of 300 held to 99.
    const Json onBeat = J(R"({"graceNote": "onBeat", "type": 64, "notes": [{"string": 0, "fret": 300, "slide": "x"}]})");
    const Json doc = convertOne(barsTrack({voiceBar({onBeat, main})}));
    const Json& g = beats(doc)[0]["notes"][0]["effect"]["grace"];
    EXPECT_EQ(g["isOnBeat"], true);
    EXPECT_EQ(g["duration"], 64);
    EXPECT_EQ(g["transition"]["value"], 1);
    EXPECT_EQ(g["fret"], 99);
}
