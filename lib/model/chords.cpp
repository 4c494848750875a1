/*
 * Builds the JSON pieces of a chord diagram record, from enumeration values and pitch classes up
 * to whole blank chords. blank() hands out copies from a table that buildBlank() fills on first
 * use, and buildBlank() in turn composes its records with enumeration() and pitch().
 */
#include "model/chords.h"

#include <array>
#include <stdexcept>

namespace tavlo::chords {

Json enumeration(const char* name, int value)
{
    Json e = Json::object();
    e["$enum"] = name != nullptr ? name : "";
    e["value"] = value;
    return e;
}

Json pitch(int value, bool sharp)
{
    // The % operator keeps the sign of a negative value, so 12 is added and reduced again: -1
    // gives 11.
    const int c = ((value % 12) + 12) % 12;
    const bool natural = c == 0 || c == 2 || c == 4 || c == 5 || c == 7 || c == 9 || c == 11;
    const int accidental = natural ? 0 : (sharp ? 1 : -1);
    Json p = Json::object();
    p["$type"] = "PitchClass";
    // The natural the spelling starts from: class 1 is 0 raised when sharp, or 2 lowered when
    // flat.
    p["just"] = c - accidental;
    p["accidental"] = accidental;
    p["value"] = c;
    p["intonation"] = sharp ? "sharp" : "flat";
    return p;
}

namespace {

Json buildBlank(int stringCount)
{
    const Json none = enumeration("ChordAlteration", 0);
    Json c = Json::object();
    c["$type"] = "Chord";
    c["length"] = stringCount;
    c["newFormat"] = true;
    c["sharp"] = true;
    c["add"] = false;
    c["name"] = "C";
    c["firstFret"] = 1;
    c["strings"] = Json::array();
    for (int i = 0; i < stringCount; ++i)
        c["strings"].push_back(-1);
    c["barres"] = Json::array();
    c["omissions"] = Json::array();
    c["fingerings"] = Json::array();
    // Seven entries whatever the string count.
    for (int i = 0; i < 7; ++i) {
        c["omissions"].push_back(false);
        c["fingerings"].push_back(enumeration("Fingering", -2));
    }
    c["show"] = true;
    c["root"] = pitch(0, true);
    c["bass"] = pitch(0, true);
    c["type"] = enumeration("ChordType", 0);
    c["extension"] = enumeration("ChordExtension", 0);
    c["tonality"] = none;
    c["fifth"] = none;
    c["ninth"] = none;
    c["eleventh"] = none;
    return c;
}

// Blank chords of the string counts a track may have, built once: a copy
// costs a fraction of building one key by key.
constexpr int kCachedStringCounts = 17;

} // namespace

Json blank(int stringCount)
{
    // Must come before the lookup, since a negative count would pass the size test and index
    // outside the table.
    if (stringCount < 0)
        throw std::length_error("chord string count must not be negative");
    static const std::array<Json, kCachedStringCounts> cached = [] {
        std::array<Json, kCachedStringCounts> out;
        for (int n = 0; n < kCachedStringCounts; ++n)
            out[std::size_t(n)] = buildBlank(n);
        return out;
    }();
    // Returned by value, so a caller may edit its chord without touching the table. Counts of 17
    // and more are built on each call.
    return stringCount < kCachedStringCounts ? cached[std::size_t(stringCount)] : buildBlank(stringCount);
}

} // namespace tavlo::chords
