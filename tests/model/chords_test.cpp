/*
 * Checks the builders for chord records: pitch classes, enumeration values and the blank chord.
 * Results are compared with literal records and with the model defaults, so that a built record
 * has the members readers of the defaults expect.
 */
#include "model/chords.h"
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <stdexcept>

using tavlo::Json;
namespace chords = tavlo::chords;

TEST(ChordRecords, PitchClassesSpellBlackKeysBySharpOrFlat)
{
    struct Case {
        int value;
        bool sharp;
        int just, accidental, cls;
    };
    // The value is first reduced to 0..11, also for negative input: -13 becomes 11. White keys
    // have no accidental. A black key is spelled from the key below with +1 when sharp and from
    // the key above with -1 when flat, so 13 gives class 1 as 0 + 1 or 2 - 1. The smallest int is
    // written as a subtraction because 2147483648 does not fit an int; it reduces to 4.
    const Case cases[] = {
        {13, true, 0, 1, 1},   {13, false, 2, -1, 1},  {-1, false, 11, 0, 11}, {-1, true, 11, 0, 11},
        {10, true, 9, 1, 10},  {10, false, 11, -1, 10}, {0, false, 0, 0, 0},    {-13, true, 11, 0, 11},
        {-11, false, 2, -1, 1}, {64, true, 4, 0, 4},    {66, false, 7, -1, 6},  {-2147483647 - 1, true, 4, 0, 4},
    };
    for (const auto& c : cases) {
        const Json p = chords::pitch(c.value, c.sharp);
        // The value member holds the reduced class, not the number passed in. The intonation
        // follows the flag even where no accidental is needed.
        const Json expected = {{"$type", "PitchClass"},
                               {"just", c.just},
                               {"accidental", c.accidental},
                               {"value", c.cls},
                               {"intonation", c.sharp ? "sharp" : "flat"}};
        EXPECT_EQ(p, expected) << "pitch(" << c.value << ", " << c.sharp << ")";
    }
    // Same members as the PitchClass default, so writers can rely on them.
    const Json def = tavlo::gp::defaultObject("PitchClass");
    for (auto it = def.begin(); it != def.end(); ++it)
        EXPECT_TRUE(chords::pitch(3, true).contains(it.key())) << it.key().str();
}

TEST(ChordRecords, EnumerationValue)
{
    EXPECT_EQ(chords::enumeration("ChordType", 14).dump(), R"({"$enum":"ChordType","value":14})");
    EXPECT_EQ(chords::enumeration("Fingering", -2), Json::parse(R"({"$enum":"Fingering","value":-2})"));
}

TEST(ChordRecords, BlankChordForAnyStringCount)
{
    const Json none = Json::parse(R"({"$enum":"ChordAlteration","value":0})");
    // Only length and strings depend on the count. Fingerings and omissions keep seven entries,
    // even for a chord of 12 strings, and a count of 0 gives an empty strings list.
    for (int count : {0, 1, 4, 6, 7, 12}) {
        const Json chord = chords::blank(count);
        SCOPED_TRACE(count);
        EXPECT_EQ(chord.size(), 20u); // "$type" and the 19 chord fields, nothing else
        EXPECT_EQ(chord.at("$type"), "Chord");
        EXPECT_EQ(chord.at("length"), count);
        EXPECT_EQ(chord.at("strings"), Json(Json::array_t(static_cast<std::size_t>(count), Json(-1))));
        EXPECT_EQ(chord.at("fingerings"),
                  Json(Json::array_t(7, Json::parse(R"({"$enum":"Fingering","value":-2})"))));
        EXPECT_EQ(chord.at("omissions"), Json(Json::array_t(7, Json(false))));
        EXPECT_EQ(chord.at("barres"), Json::array());
        EXPECT_EQ(chord.at("name"), "C");
        EXPECT_EQ(chord.at("firstFret"), 1);
        for (const char* flag : {"newFormat", "sharp", "show"})
            EXPECT_EQ(chord.at(flag), true) << flag;
        EXPECT_EQ(chord.at("add"), false);
        EXPECT_EQ(chord.at("root"), chords::pitch(0, true));
        // Without a separate bass note, the bass repeats the root.
        EXPECT_EQ(chord.at("bass"), chord.at("root"));
        EXPECT_EQ(chord.at("type"), chords::enumeration("ChordType", 0));
        EXPECT_EQ(chord.at("extension"), chords::enumeration("ChordExtension", 0));
        for (const char* alteration : {"tonality", "fifth", "ninth", "eleventh"})
            EXPECT_EQ(chord.at(alteration), none) << alteration;
    }
    // Every member of the Chord default is present, none left null.
    const Json def = tavlo::gp::defaultObject("Chord");
    const Json six = chords::blank(6);
    for (auto it = def.begin(); it != def.end(); ++it) {
        ASSERT_TRUE(six.contains(it.key())) << it.key().str();
        EXPECT_FALSE(six.at(it.key()).is_null()) << it.key().str();
    }
    // Sharing the members does not make the two equal: a blank chord carries values of its own.
    EXPECT_NE(six, def);
}

TEST(ChordRecords, NegativeStringCountFails)
{
    // A negative count must be reported as an error, because converted to an unsigned size it
    // would ask for a huge list. The smallest int covers the far end of the range.
    EXPECT_THROW(chords::blank(-1), std::length_error);
    EXPECT_THROW(chords::blank(-2147483647 - 1), std::length_error);
}
