/*
 * Checks a chord definition on its way from JSON to a name and a set of intervals and back to
 * JSON, and the diagram data derived from a list of frets. Definitions are built directly or read
 * with chords::readDefinition, then compared through chords::name and chords::intervals. Chords,
 * in their JSON form, are changed in place by writeDefinition and completeDiagram, so the tests
 * prepare a record, call one of them and inspect the same record.
 */
#include "model/chords.h"
#include "theory/chords.h"

#include <gtest/gtest.h>

using namespace tavlo;
using chords::Definition;
using chords::Intervals;

namespace {

// Sets the bass to the root, because a different bass would add a slash to the name. Other fields
// keep their defaults.
Definition make(int root, int type, int extension = 0, bool add = false)
{
    Definition d;
    d.root = root;
    d.bass = root;
    d.type = type;
    d.extension = extension;
    d.add = add;
    return d;
}

}  // namespace

TEST(ChordDefinition, ReadsRecordsWithDefaultsAndPlainNumbers)
{
    // Anything but an object yields the default chord instead of an error, even a string that
    // looks like a chord name.
    for (const Json& notObject : {Json(), Json::array(), Json(3), Json("Cmaj")}) {
        const Definition d = chords::readDefinition(notObject);
        EXPECT_EQ(chords::name(d), "Cmaj");
        EXPECT_TRUE(d.sharp);
        EXPECT_EQ(d.bass, 0);
    }
    Json c = Json::parse(R"({"root": 5, "type": {"$enum": "ChordType", "value": 4}})");
    Definition d = chords::readDefinition(c);
    EXPECT_EQ(d.root, 0);  // a plain number is no PitchClass record
    EXPECT_EQ(d.type, 4);

    // The "$enum" key is not needed for reading; "value" is enough. The list has eight omissions,
    // and the eighth is dropped to fit the array of seven. Index 2 is the fifth, hence "(no5)",
    // while the omitted root at index 0 leaves no trace in the name.
    c = Json::parse(R"({"root": {"value": 7}, "sharp": false, "omissions": [true, false, true, false, false, false, false, true]})");
    d = chords::readDefinition(c);
    EXPECT_EQ(d.root, 7);
    EXPECT_EQ(d.bass, 7);  // no "bass": the root
    EXPECT_FALSE(d.sharp);
    EXPECT_EQ(d.omissions, (std::array<bool, 7>{true, false, true, false, false, false, false}));
    EXPECT_EQ(chords::name(d), "Gmaj (no5)");

    // A present flag of the wrong type throws and is not replaced by a default: neither 1 nor
    // "yes" passes for a boolean.
    EXPECT_THROW(chords::readDefinition(Json::parse(R"({"sharp": 1})")), nlohmann::json::type_error);
    EXPECT_THROW(chords::readDefinition(Json::parse(R"({"add": "yes"})")), nlohmann::json::type_error);
}

TEST(ChordDefinition, IntervalsAndSymbols)
{
    // Works on a copy of the definition. For the alterations 1 lowers by a semitone and 2 raises;
    // a negative bass keeps the one already set.
    auto altered = [](Definition d, int tonality, int fifth, int ninth, int eleventh, int bass = -1) {
        d.tonality = tonality;
        d.fifth = fifth;
        d.ninth = ninth;
        d.eleventh = eleventh;
        if (bass >= 0)
            d.bass = bass;
        return d;
    };
    Definition noFifth = make(0, 0);
    noFifth.bass = 4;
    // The omission changes the name only: the expected intervals for this chord still contain the
    // 7.
    noFifth.omissions[2] = true;
    Definition flats = make(1, 4);
    flats.sharp = false;
    struct Case {
        Definition d;
        const char* symbol;
        // Seven slots: root, third, fifth, sixth or seventh, ninth, eleventh and thirteenth, in
        // semitones within one octave, with -1 for an absent degree. A ninth is thus 14 - 12 = 2.
        Intervals intervals;
    } cases[] = {
        {make(1, 4), "C#min", {0, 3, 7, -1, -1, -1, -1}},
        {flats, "Dbmin", {0, 3, 7, -1, -1, -1, -1}},
        {make(0, 1, 1), "C9", {0, 4, 7, 10, 2, -1, -1}},
        {make(0, 1, 1, true), "C7add9", {0, 4, 7, 10, 2, -1, -1}},
        {make(0, 0, 3), "C13", {0, 4, 7, 10, 2, 5, 9}},
        {make(0, 0, 1, true), "Cmajadd9", {0, 4, 7, -1, 2, -1, -1}},
        {make(0, 0, 3, true), "Cmajadd13", {0, 4, 7, -1, -1, -1, 9}},
        {make(0, 2, 1), "Cmaj9", {0, 4, 7, 11, 2, -1, -1}},
        {make(0, 3, 1), "C69", {0, 4, 7, 9, 2, -1, -1}},
        {make(0, 9, 1), "Csus49", {0, 5, 7, 10, 2, -1, -1}},
        {make(0, 5, 2), "Cmin11", {0, 3, 7, 10, 2, 5, -1}},
        {make(0, 6, 1), "CminMaj9", {0, 3, 7, 11, 2, -1, -1}},
        {make(0, 12), "Cdim", {0, 3, 6, 9, -1, -1, -1}},
        {make(0, 13), "Caug", {0, 4, 8, -1, -1, -1, -1}},
        {make(0, 14), "C5", {0, -1, 7, -1, -1, -1, -1}},
        {altered(make(0, 1), 0, 1, 2, 0), "C7/5-/9+", {0, 4, 6, 10, 3, -1, -1}},
        {altered(make(0, 1, 1), 1, 0, 0, 0), "C9-", {0, 4, 7, 10, 1, -1, -1}},
        {altered(make(0, 0, 2), 2, 0, 0, 1), "C11+/11-", {0, 4, 7, 10, 2, 4, -1}},
        {altered(make(0, 0), 0, 0, 0, 0, 4), "Cmaj/E", {0, 4, 7, -1, -1, -1, -1}},
        {noFifth, "Cmaj/E (no5)", {0, 4, 7, -1, -1, -1, -1}},
        {altered(make(11, 13), 0, 2, 0, 0), "Baug/5+", {0, 4, 9, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chords::name(c.d), c.symbol);
        EXPECT_EQ(chords::intervals(c.d), c.intervals) << c.symbol;
    }
}

TEST(ChordDefinition, ForeignValuesStayInsideTheTables)
{
    struct Case {
        int root, type, extension, bass;
        const char* symbol;
    } cases[] = {
        {0, 20, 0, 0, "C"},        // unknown type: intervals of maj, empty label
        {0, -3, 0, 0, "C"},
        {0, 0, 7, 0, "C13"},       // unknown extension: no extended degrees
        {0, 1, -1, 0, "C13"},
        {13, 0, 0, 25, "C#maj"},   // root and bass wrap alike
        {-1, 4, 0, -1, "Bmin"},
    };
    for (const Case& c : cases) {
        Definition d = make(c.root, c.type, c.extension);
        d.bass = c.bass;
        // A raised tonality makes the out-of-range extensions pass through the alteration step
        // too.
        d.tonality = 2;
        // Only the beginning is compared, since the raised tonality may add a sign after the
        // symbol.
        EXPECT_EQ(chords::name(d).left(QString(c.symbol).size()), c.symbol);
        const Intervals iv = chords::intervals(d);
        for (int v : iv)
            EXPECT_TRUE(v >= -1 && v <= 11) << c.symbol;
    }
}

TEST(ChordDefinition, WriteKeepsOtherKeysAndMarksMissingDegrees)
{
    Json c = chords::blank(6);
    c["name"] = "kept";
    Definition d = make(9, 5);
    // A bass of 0 under root 9 has to survive the round trip, which the "/C" in the name below
    // confirms.
    d.bass = 0;
    d.sharp = false;
    chords::writeDefinition(c, d);
    EXPECT_EQ(c["name"], "kept");
    EXPECT_EQ(c["strings"].size(), 6u);
    EXPECT_EQ(c["type"]["$enum"], "ChordType");
    EXPECT_EQ(c["type"]["value"], 5);
    EXPECT_EQ(c["fifth"]["$enum"], "ChordAlteration");
    const Definition back = chords::readDefinition(c);
    EXPECT_EQ(back.root, 9);
    EXPECT_EQ(back.bass, 0);
    EXPECT_FALSE(back.sharp);
    EXPECT_EQ(chords::name(back), "Amin7/C");

    Json triad = Json::object();
    // Starts from an empty object, so every key is created. C major has intervals only in slots 0
    // to 2, and slots 3 to 6 come back as omitted.
    chords::writeDefinition(triad, make(0, 0));
    EXPECT_EQ(chords::readDefinition(triad).omissions,
              (std::array<bool, 7>{false, false, false, true, true, true, true}));
}

TEST(ChordDiagram, CompletesFirstFretFingersAndBarres)
{
    // Strings run from string 1, the highest, at index 0; -1 is muted and 0 open. Fingers follow
    // the rank of each distinct fret, so 5, 6 and 7 become 1, 2 and 3, and ranks above 4 stay at
    // finger 4. -2 means no finger. In {2, 2, 0, 2} the open third string ends the barre at string
    // 2, though the fourth string still gets finger 1.
    struct Case {
        std::vector<int> strings;
        int firstFret;
        const char* barres;
        std::vector<int> fingerings;
    } cases[] = {
        {{-1, 3, 5, 5, 5, 3}, 1, R"([{"$type":"Barre","fret":3,"start":6,"end":1}])", {-2, 1, 2, 2, 2, 1, -2}},
        {{0, 0, 0, 0, 0, 0}, 1, "[]", {-2, -2, -2, -2, -2, -2, -2}},
        {{-1, -1, -1, -1, -1, -1}, 1, "[]", {-2, -2, -2, -2, -2, -2, -2}},
        {{4, 6, 6, -1, -1, -1}, 4, "[]", {1, 2, 2, -2, -2, -2, -2}},
        {{3, 5, 5, -1, -1, -1}, 1, "[]", {1, 2, 2, -2, -2, -2, -2}},
        {{1, 2, 3, 4, 5, 6}, 1, "[]", {1, 2, 3, 4, 4, 4, -2}},
        {{1, 1, 2, 3, 3, 1}, 1, R"([{"$type":"Barre","fret":1,"start":6,"end":1}])", {1, 1, 2, 3, 3, 1, -2}},
        {{5, 5, 6, 7, 7, 5}, 5, R"([{"$type":"Barre","fret":5,"start":6,"end":1}])", {1, 1, 2, 3, 3, 1, -2}},
        {{2, 2, 0, 2}, 1, R"([{"$type":"Barre","fret":2,"start":2,"end":1}])", {1, 1, -2, 1, -2, -2, -2}},
        {{100, 100}, 1, R"([{"$type":"Barre","fret":100,"start":2,"end":1}])", {1, 1, -2, -2, -2, -2, -2}},
    };
    for (const Case& c : cases) {
        Json chord = chords::blank(static_cast<int>(c.strings.size()));
        chord["strings"] = c.strings;
        // A stale barre at fret 9 that completeDiagram must replace, not extend.
        chord["barres"] = Json::parse(R"([{"$type":"Barre","fret":9,"start":2,"end":1}])");
        chords::completeDiagram(chord);
        EXPECT_EQ(chord["firstFret"], c.firstFret) << c.strings[0];
        EXPECT_EQ(chord["barres"], Json::parse(c.barres)) << c.strings[0];
        // The list has seven slots whatever the number of strings; unused ones hold -2.
        ASSERT_EQ(chord["fingerings"].size(), 7u);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(chord["fingerings"][i]["$enum"], "Fingering");
            EXPECT_EQ(chord["fingerings"][i]["value"], c.fingerings[i]) << c.strings[0] << " slot " << i;
        }
    }
}

TEST(ChordDiagram, AtMostFiveBarres)
{
    Json chord = chords::blank(12);
    chord["strings"] = std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6};
    chords::completeDiagram(chord);
    EXPECT_EQ(chord["barres"].size(), 1u);  // every higher fret's scan stops at string 1
    // Two strings on each of six frets, the lower frets towards the bass: six
    // barres would fit, five are kept.
    chord["strings"] = std::vector<int>{6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
    chords::completeDiagram(chord);
    ASSERT_EQ(chord["barres"].size(), 5u);
    // Barres are listed from the lowest fret up, so the one dropped is at fret 6. `start` is the
    // farthest string with that fret: fret 5 lies on strings 3 and 4, which gives 4.
    EXPECT_EQ(chord["barres"][0]["fret"], 1);
    EXPECT_EQ(chord["barres"][0]["start"], 12);
    EXPECT_EQ(chord["barres"][4]["fret"], 5);
    EXPECT_EQ(chord["barres"][4]["start"], 4);
}
