// Notes and note and beat effects of the tab converter.

#include "tabtest.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using tavlo::Json;
using namespace tavlo::songsterr;
using tavlo::test::barsTrack;
using tavlo::test::convertOne;
using tavlo::test::voiceBar;

namespace {

// Json::parse throws on malformed text, so a slip in a test's JSON stops the test at once.
Json J(const char* text)
{
    return Json::parse(text);
}

// Converts one note outside a track, so no earlier beat can lend it a tied fret or a running
// dynamic. A dropped note comes back as null, and callers check for that before they look inside
// it.
Json note(const char* source, const char* beat = "{}", bool percussion = false)
{
    return convertNote(J(source), J(beat), percussion, 0, 6, 95);
}

// Keeps the stored order and any duplicates, so comparing the result checks order and repetition
// as well as the values.
std::vector<int> slidesOf(const Json& n)
{
    std::vector<int> out;
    for (const Json& s : n["effect"]["slides"])
        out.push_back(s["value"].get<int>());
    return out;
}

// The beats of voice `voice` of bar `bar` of a one-track conversion.
const Json& beats(const Json& doc, int voice = 0, int bar = 0)
{
    // The reference points into doc, so the converted document has to stay in a named variable for
    // as long as the beats are used. Both indexes count from 0.
    return tavlo::measureRecord(doc, 0, bar)["voices"][std::size_t(voice)]["beats"];
}

}  // namespace

TEST(TabNotes, StringsFretsAndTypes)
{
    struct Case {
        const char* note;
        int string;  // 0: dropped
        int fret;
        int type;
    };
    // Input strings count from 0 and output strings from 1, so 5 becomes 6. Fractions are cut, not
    // rounded: 2.9 gives string 3, where rounding would give 4. Frets are held to 0 to 99, so 120
    // becomes 99 and -2 becomes 0. Adding 1 to 2147483647 would overflow an int, so that string
    // has to be refused before the shift. A tie wins over dead when both are true, and the number
    // 1 does not count as true, which leaves type 1.
    const Case cases[] = {
        {R"({"string": 0, "fret": 3})", 1, 3, 1},
        {R"({"string": 5, "fret": 120})", 6, 99, 1},
        {R"({"string": 2.9, "fret": -2})", 3, 0, 1},
        {R"({"string": 6})", 0, 0, 0},
        {R"({"fret": 1})", 0, 0, 0},
        {R"({"string": 2147483647})", 0, 0, 0},
        {R"({"string": 0, "tie": true, "dead": true})", 1, 0, 2},
        {R"({"string": 0, "dead": true})", 1, 0, 3},
        {R"({"string": 0, "tie": 1})", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Json n = note(c.note);
        // Looking up a key in a const null value throws, so a dropped note has to leave the loop
        // body here.
        if (c.string == 0) {
            EXPECT_TRUE(n.is_null());
            continue;
        }
        ASSERT_FALSE(n.is_null());
        EXPECT_EQ(n["string"], c.string);
        EXPECT_EQ(n["value"], c.fret);
        EXPECT_EQ(n["type"]["value"], c.type);
    }

    // Percussion: strings in input order, at most one per string of the track.
    const Json drums = J(R"({"instrumentId": 1024, "measures": [{"voices": [{"beats": [{"notes": [
        {"fret": 36, "string": 5}, {"rest": true}, {"fret": 38}, {"fret": 42}, {"fret": 44}, {"fret": 46},
        {"fret": 49}, {"fret": 51}]}]}]}]})");
    // Eight entries go in. The rest takes no string, and of the seven notes left the track's six
    // strings take 36, 38, 42, 44, 46 and 49; nothing remains for 51. The string 5 written beside
    // fret 36 is ignored, since that note lands on string 1.
    const Json doc = convertOne(drums);
    const Json& played = beats(doc)[0]["notes"];
    // The size is asserted because the lookups below index a const array, which has no bounds
    // check.
    ASSERT_EQ(played.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(played[std::size_t(i)]["string"], i + 1);
    EXPECT_EQ(played[0]["value"], 36);
    EXPECT_EQ(played[1]["value"], 38);
}

TEST(TabNotes, OrderTiesAndDynamics)
{
    // Two bars of two voices. The running dynamic and the last untied fret of a string are
    // remembered per voice and pass over the bar line, so the second bar can leave out its
    // velocities and the frets of its ties.
    const Json t = J(R"({"measures": [
        {"voices": [
            {"beats": [{"velocity": "pp", "notes": [{"string": 2, "fret": 4}, {"string": 0, "fret": 1},
                                                      {"string": 2, "fret": 6}, {"string": 1, "fret": 7}]},
                       {"velocity": "PP", "notes": [{"string": 1, "tie": true, "fret": 0},
                                                     {"string": 0, "velocity": "fff"}]}]},
            {"beats": [{"notes": [{"string": 1, "fret": 3}]}]}]},
        {"voices": [
            {"beats": [{"notes": [{"string": 1, "tie": true}, {"string": 2, "tie": true}]}]},
            {"beats": [{"notes": [{"string": 1, "tie": true}]}]}]}]})");
    const Json doc = convertOne(t);
    const Json& first = beats(doc)[0]["notes"];
    ASSERT_EQ(first.size(), 3u);
    // The input order is string 2, 0, 2, 1. The output is sorted by string, and of the two notes
    // on string 2 the later one, fret 6, is left out.
    EXPECT_EQ(first[0]["string"], 1);
    EXPECT_EQ(first[1]["string"], 2);
    EXPECT_EQ(first[2]["string"], 3);
    EXPECT_EQ(first[2]["value"], 4) << "the first note of a string is kept";
    EXPECT_EQ(first[0]["velocity"], 31);

    const Json& second = beats(doc)[1]["notes"];
    // The fff note stands second in the input but comes first here, because it is on the lower
    // string number.
    EXPECT_EQ(second[0]["velocity"], 127) << "a note's own dynamic";
    EXPECT_EQ(second[1]["velocity"], 31) << "\"PP\" is no dynamic; \"pp\" carries on";
    // The tied note's own fret 0 is neither used nor remembered: the next bar still finds 7 on
    // this string.
    EXPECT_EQ(second[1]["value"], 7) << "tied to the last untied fret";

    EXPECT_EQ(beats(doc, 1)[0]["notes"][0]["velocity"], 95) << "voice 2 keeps its own dynamic";
    const Json& nextBar = beats(doc, 0, 1)[0]["notes"];
    EXPECT_EQ(nextBar[0]["value"], 7) << "across the bar line";
    // This string has no note in the second beat, so its fret comes from two beats back.
    EXPECT_EQ(nextBar[1]["value"], 4);
    // Still 31 after the fff note: a note's own dynamic holds for that note and does not become
    // the running one of the voice.
    EXPECT_EQ(nextBar[0]["velocity"], 31);
    // Voice 1 remembers 7 for this same string, so a memory shared by the voices would show up
    // here.
    EXPECT_EQ(beats(doc, 1, 1)[0]["notes"][0]["value"], 3) << "voice 2's last fret";
}

TEST(TabNotes, NoteEffects)
{
    struct Case {
        const char* what;
        const char* note;
        const char* beat;
        // The record is const, so looking up a missing key cannot quietly add a null member and
        // satisfy an is_null check.
        std::function<void(const Json& effect)> check;
    };
    // Palm mute counts from the beat alone, while harmonic and tremolo are taken from the note
    // first and from the beat when the note lacks the member. Presence decides, not validity:
    // artificial and [2, 8] give nothing even though the beat has a usable value. A tremolo may
    // write its 1 as 1.0, but 8.0 is refused as the second number. Accent 2 sets the heavy flag
    // and 3 sets neither. A tapped harmonic without a fret gets 12, and a fret of 150 is held to
    // 99.
    const Case cases[] = {
        {"beat palm mute and let ring", R"({"string": 0, "palmMute": true})", R"({"palmMute": true, "letRing": true})",
         [](const Json& e) { EXPECT_EQ(e["palmMute"], true); EXPECT_EQ(e["letRing"], true); }},
        {"a note's own palm mute is ignored", R"({"string": 0, "palmMute": true})", "{}",
         [](const Json& e) { EXPECT_EQ(e["palmMute"], false); }},
        {"flags", R"({"string": 0, "hp": true, "staccato": true, "ghost": true, "wideVibrato": true})", "{}",
         [](const Json& e) {
             // The flags come from one note, so none of them may shut out another.
             EXPECT_EQ(e["hammer"], true);
             EXPECT_EQ(e["staccato"], true);
             EXPECT_EQ(e["ghostNote"], true);
             EXPECT_EQ(e["vibrato"], true);
         }},
        {"accent 2", R"({"string": 0, "accentuated": 2})", "{}",
         [](const Json& e) { EXPECT_EQ(e["heavyAccentuatedNote"], true); EXPECT_EQ(e["accentuatedNote"], false); }},
        {"accent 3", R"({"string": 0, "accentuated": 3})", "{}",
         [](const Json& e) { EXPECT_EQ(e["heavyAccentuatedNote"], false); EXPECT_EQ(e["accentuatedNote"], false); }},
        {"tapped harmonic", R"({"string": 0, "harmonic": "tapped"})", "{}",
         [](const Json& e) { EXPECT_EQ(e["harmonic"]["fret"], 12); EXPECT_EQ(e["harmonic"]["type"], 3); }},
        {"harmonic fret 150", R"({"string": 0, "harmonic": "tapped", "harmonicFret": 150})", "{}",
         [](const Json& e) { EXPECT_EQ(e["harmonic"]["fret"], 99); }},
        {"the beat's harmonic", R"({"string": 0})", R"({"harmonic": "natural"})",
         [](const Json& e) { EXPECT_EQ(e["harmonic"]["$type"], "NaturalHarmonic"); }},
        {"artificial is none", R"({"string": 0, "harmonic": "artificial"})", R"({"harmonic": "natural"})",
         [](const Json& e) { EXPECT_TRUE(e["harmonic"].is_null()); }},
        {"trill", R"({"string": 0, "trill": {"auxiliaryFret": 7}})", "{}",
         [](const Json& e) { EXPECT_EQ(e["trill"]["fret"], 7); EXPECT_EQ(e["trill"]["duration"]["value"], 16); }},
        {"trill true", R"({"string": 0, "trill": true})", "{}", [](const Json& e) { EXPECT_TRUE(e["trill"].is_null()); }},
        {"tremolo [1, 8]", R"({"string": 0, "tremolo": [1, 8]})", "{}",
         [](const Json& e) { EXPECT_EQ(e["tremoloPicking"]["duration"]["value"], 8); }},
        {"tremolo [1.0, 16] of the beat", R"({"string": 0})", R"({"tremolo": [1.0, 16]})",
         [](const Json& e) { EXPECT_EQ(e["tremoloPicking"]["duration"]["value"], 16); }},
        {"tremolo [2, 8]", R"({"string": 0, "tremolo": [2, 8]})", "{}",
         [](const Json& e) { EXPECT_TRUE(e["tremoloPicking"].is_null()); }},
        {"tremolo [1, 8.0]", R"({"string": 0, "tremolo": [1, 8.0]})", "{}",
         [](const Json& e) { EXPECT_TRUE(e["tremoloPicking"].is_null()); }},
        {"the note's member hides the beat's", R"({"string": 0, "tremolo": [2, 8]})", R"({"tremolo": [1, 16]})",
         [](const Json& e) { EXPECT_TRUE(e["tremoloPicking"].is_null()); }},
        {"finger m", R"({"string": 0, "rightFingering": "m"})", "{}",
         [](const Json& e) { EXPECT_EQ(e["rightHandFinger"]["value"], 2); }},
        {"finger c", R"({"string": 0, "rightFingering": "c"})", "{}",
         [](const Json& e) { EXPECT_EQ(e["rightHandFinger"]["value"], 4); }},
        {"finger x", R"({"string": 0, "rightFingering": "x"})", "{}",
         [](const Json& e) { EXPECT_EQ(e["rightHandFinger"]["value"], -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json n = note(c.note, c.beat);
        ASSERT_FALSE(n.is_null());
        c.check(n["effect"]);
    }
}

TEST(TabNotes, Slides)
{
    struct Case {
        const char* slide;
        std::vector<int> slides;
    };
    // The text is a run of words without separators, read from the front up to the first unknown
    // piece: upwardsxyz keeps its -1, while xyzupwards gives nothing. Case matters, so Legato is
    // unknown. A repeated word counts once. The result has an order of its own: legatobelow and
    // belowlegato both give 2, 3, and abovedownwardsshift begins with 1, the value of its last
    // word.
    const Case cases[] = {
        {"legatobelow", {2, 3}}, {"belowlegato", {2, 3}}, {"shiftshift", {1}}, {"upwardsxyz", {-1}},
        {"xyzupwards", {}},      {"Legato", {}},          {"abovedownwardsshift", {1, 4, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slide);
        Json source = J(R"({"string": 0})");
        // The source is not const, so this adds the missing member, and the word needs no quoting
        // inside JSON text.
        source["slide"] = c.slide;
        EXPECT_EQ(slidesOf(convertNote(source, J("{}"), false, 0, 6, 95)), c.slides);
    }
}

TEST(TabNotes, Bends)
{
    struct Case {
        const char* what;
        const char* curve;
        std::vector<std::pair<int, int>> points;
        int value;
    };
    // Positions are divided by 5 and tones by 25, so 30 becomes 6 and 100 becomes 4. Fractions are
    // cut: 7.9 gives 1, where rounding would give 2. Negative tones keep their sign, -75 becoming
    // -3. The bend's value stays in input units and matches the highest tone, which is 0 for the
    // dip down to -200. The last case has no position and lands on 0.
    const Case cases[] = {
        {"one whole tone", R"({"points": [{"position": 0, "tone": 0}, {"position": 30, "tone": 100},
                                         {"position": 60, "tone": 100}]})",
         {{0, 0}, {6, 4}, {12, 4}}, 100},
        {"a half tone", R"({"points": [{"position": 0, "tone": 0}, {"position": 7.9, "tone": 50}]})",
         {{0, 0}, {1, 2}}, 50},
        {"a whammy dip", R"({"points": [{"position": 0, "tone": 0}, {"position": 30, "tone": -75},
                                       {"position": 60, "tone": -200}]})",
         {{0, 0}, {6, -3}, {12, -8}}, 0},
        {"two tones", R"({"points": [{"tone": 200}]})", {{0, 8}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json bend = convertBend(J(c.curve));
        ASSERT_FALSE(bend.is_null());
        std::vector<std::pair<int, int>> points;
        for (const Json& p : bend["points"])
            points.emplace_back(p["position"].get<int>(), p["value"].get<int>());
        // Comparing whole vectors also catches a missing, extra or misplaced point.
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(bend["value"], c.value);
    }
    // A curve without points counts as no bend, on its own as well as inside a note.
    EXPECT_TRUE(convertBend(J(R"({"points": []})")).is_null());
    EXPECT_TRUE(note(R"({"string": 0, "bend": {"points": []}})")["effect"]["bend"].is_null());
}

TEST(TabBeats, TextsAndBeatEffects)
{
    struct Case {
        const char* beat;
        std::function<void(const Json& beat)> check;
    };
    // A beat's text goes before the chord's, and an empty text object falls through to the chord,
    // or to an empty text when there is none. A brushStroke member shuts out the arpeggio even
    // when it is just true, which leaves stroke value 0. With upStroke and downStroke both set
    // beside an upward brush, the direction is 1, the same as for a downward brush. The tremolo
    // bar uses the scale of the bends: -100 divided by 25 is -4.
    const Case cases[] = {
        {R"({"text": {"text": "intro"}, "chord": {"text": "Am"}})", [](const Json& b) { EXPECT_EQ(b["text"], "intro"); }},
        {R"({"chord": {"text": "Am"}})", [](const Json& b) { EXPECT_EQ(b["text"], "Am"); }},
        {R"({"text": {}, "chord": {"text": "Am"}})", [](const Json& b) { EXPECT_EQ(b["text"], "Am"); }},
        {R"({"text": {}})", [](const Json& b) { EXPECT_EQ(b["text"], ""); }},
        {R"({"pickStroke": "down", "tapping": true, "slapping": true, "vibrato": true, "fadeIn": true})",
         [](const Json& b) {
             EXPECT_EQ(b["effect"]["pickStroke"]["value"], 2);
             // There is room for one value, so tapping and slapping set together have to settle on
             // a single result.
             EXPECT_EQ(b["effect"]["slapEffect"]["value"], 1);
             EXPECT_EQ(b["effect"]["vibrato"], true);
             EXPECT_EQ(b["effect"]["fadeIn"], true);
         }},
        {R"({"wahwah": "closed"})",
         [](const Json& b) {
             // Closed is stored as 0, so a wah change must not be recognised by a nonzero value.
             EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["value"], 0);
             EXPECT_EQ(b["effect"]["mixTableChange"]["wah"]["display"], true);
         }},
        {R"({"wahwah": "half"})", [](const Json& b) { EXPECT_TRUE(b["effect"]["mixTableChange"].is_null()); }},
        {R"({"tempo": {"bpm": 90}})",
         [](const Json& b) {
             EXPECT_EQ(b["effect"]["mixTableChange"]["tempo"]["value"], 90);
             // A tempo on the beat is shown although it has no visible member; a tempo automation
             // without that member comes out hidden.
             EXPECT_EQ(b["effect"]["mixTableChange"]["hideTempo"], false);
         }},
        {R"({"tempo": {"bpm": 0}})", [](const Json& b) { EXPECT_TRUE(b["effect"]["mixTableChange"].is_null()); }},
        {R"({"arpeggio": {"direction": "up"}})",
         [](const Json& b) {
             EXPECT_EQ(b["effect"]["stroke"]["direction"]["value"], 2);
             EXPECT_EQ(b["effect"]["stroke"]["value"], 4);
         }},
        {R"({"brushStroke": {"direction": "down"}})",
         [](const Json& b) { EXPECT_EQ(b["effect"]["stroke"]["direction"]["value"], 1); }},
        {R"({"brushStroke": true, "arpeggio": {"direction": "up"}})",
         [](const Json& b) { EXPECT_EQ(b["effect"]["stroke"]["value"], 0); }},
        {R"({"brushStroke": {"direction": "up"}, "upStroke": true, "downStroke": true})",
         [](const Json& b) { EXPECT_EQ(b["effect"]["stroke"]["direction"]["value"], 1); }},
        {R"({"tremoloBar": {"points": [{"position": 0, "tone": 0}, {"position": 60, "tone": -100}]}})",
         [](const Json& b) { EXPECT_EQ(b["effect"]["tremoloBar"]["points"][1]["value"], -4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        // The beat passes through a whole one-track conversion, and doc is named because beats
        // returns a reference into it.
        const Json doc = convertOne(barsTrack({voiceBar({J(c.beat)})}));
        c.check(beats(doc)[0]);
    }
}
