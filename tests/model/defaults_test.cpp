/*
 * Guards the built-in JSON text that holds one default record per model type. The text itself is
 * checked for length, member order and compact form, using a parser that keeps the order as
 * written. The parsed form is checked for its values, for number kinds and for nested records that
 * agree with their own type's default. The last tests show that defaultObject hands out
 * independent copies of one shared parsed document and refuses unknown names.
 */
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using tavlo::Json;
using tavlo::gp::defaultObject;
using tavlo::gp::parsedModelDefaults;

namespace {

// The order matters: it must match the order of the records in the text. A new type therefore has
// to be added at the same position here, and the count of 46 further down changes with it.
const std::vector<std::string> kCatalogue = {
    "Song", "Track", "Measure", "Voice", "Beat", "Note", "Chord", "PitchClass", "MixTableItem",
    "BendPoint", "Barre", "GuitarString", "DirectionSign", "Point", "Padding", "RepeatGroup",
    "Clipboard", "LyricLine", "Lyrics", "PageSetup", "RSEEqualizer", "RSEMasterEffect", "MidiChannel",
    "Tuplet", "Duration", "TimeSignature", "MeasureHeader", "Marker", "TrackSettings", "RSEInstrument",
    "TrackRSE", "BeatStroke", "BeatEffect", "BeatDisplay", "NaturalHarmonic", "ArtificialHarmonic",
    "TappedHarmonic", "PinchHarmonic", "SemiHarmonic", "GraceEffect", "TrillEffect",
    "TremoloPickingEffect", "NoteEffect", "WahEffect", "MixTableChange", "BendEffect"};

// Parses the text keeping its own member order.
nlohmann::ordered_json inTextOrder()
{
    // The ordered variant is needed because the Json type used elsewhere sorts its members by key,
    // which would hide the order in the text.
    return nlohmann::ordered_json::parse(tavlo::gp::modelDefaults);
}

// Visits every object of a document with its JSON pointer path.
template <class J>
void forEachObject(const J& j, const std::string& path, const std::function<void(const J&, const std::string&)>& f)
{
    // An object is reported before the objects inside it, and the root has the empty path. Arrays
    // are walked but not reported, and their index becomes a path step, as in "/Measure/voices/0".
    // Callers name J explicitly, since it cannot be deduced from a lambda passed for the
    // std::function.
    if (j.is_object()) {
        f(j, path);
        for (auto it = j.begin(); it != j.end(); ++it)
            forEachObject<J>(it.value(), path + "/" + std::string(it.key()), f);
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            forEachObject<J>(j[i], path + "/" + std::to_string(i), f);
    }
}

} // namespace

TEST(ModelDefaults, TextIsOneCompactLineOfExactLength)
{
    // sizeof counts the closing zero and works because the text is an array, not a pointer. strlen
    // stops at the first zero, so a result exactly one smaller shows that there is none inside the
    // text. An edit to the defaults has to update these numbers.
    EXPECT_EQ(sizeof(tavlo::gp::modelDefaults), 10495u);
    EXPECT_EQ(std::strlen(tavlo::gp::modelDefaults), 10494u);
    EXPECT_EQ(tavlo::gp::modelDefaults[10494], '\0');

    // No white space outside strings: re-serialising the text in its own
    // order without indentation gives back the very same bytes.
    EXPECT_EQ(inTextOrder().dump(), std::string(tavlo::gp::modelDefaults));
}

TEST(ModelDefaults, MembersFollowTheCatalogueAndTypeComesFirst)
{
    const auto text = inTextOrder();
    std::vector<std::string> keys;
    for (auto it = text.begin(); it != text.end(); ++it)
        keys.push_back(it.key());
    // Compares names and order together, so a moved record fails as well as a missing one.
    EXPECT_EQ(keys, kCatalogue);
    EXPECT_EQ(parsedModelDefaults().size(), 46u);

    for (const auto& name : kCatalogue)
        EXPECT_EQ(text.at(name).at("$type"), name);

    // Every record writes "$type" first and every enumeration "$enum" first.
    forEachObject<nlohmann::ordered_json>(text, "", [](const nlohmann::ordered_json& o, const std::string& path) {
        // The root only maps type names to records and has no type of its own.
        if (path.empty())
            return;
        const std::string first = o.begin().key();
        EXPECT_TRUE(first == "$type" || first == "$enum") << path << " starts with " << first;
        if (first == "$enum") {
            // An enumeration consists of its name and its value, nothing else.
            EXPECT_EQ(o.size(), 2u) << path;
            EXPECT_TRUE(o.contains("value")) << path;
        }
    });
}

TEST(ModelDefaults, HoldsExactlyTheFifteenEnumerations)
{
    // The set folds repeated uses into one entry. Comparing whole sets catches an unexpected name
    // as well as a missing one.
    std::set<std::string> names;
    forEachObject<Json>(parsedModelDefaults(), "", [&](const Json& o, const std::string&) {
        if (o.contains("$enum"))
            names.insert(o.at("$enum").get<std::string>());
    });
    EXPECT_EQ(names, (std::set<std::string>{"HeaderFooterElements", "KeySignature", "Accentuation",
                                            "VoiceDirection", "LineBreak", "BeatStrokeDirection",
                                            "SlapEffect", "Octave", "TupletBracket", "BeatStatus",
                                            "Fingering", "NoteType", "TripletFeel",
                                            "GraceEffectTransition", "BendType"}));
}

TEST(ModelDefaults, NoteDumpsInKeyOrderWithFloatsAndIntegersApart)
{
    const Json note = defaultObject("Note");
    // The members come out sorted by key, whatever their order in the text. The dump also shows
    // the number kinds: durationPercent prints as 1.0, while velocity prints as 95.
    EXPECT_EQ(note.dump(),
              R"({"$type":"Note","durationPercent":1.0,"effect":{"$type":"NoteEffect","accentuatedNote":false,)"
              R"("bend":null,"ghostNote":false,"grace":null,"hammer":false,"harmonic":null,)"
              R"("heavyAccentuatedNote":false,"leftHandFinger":{"$enum":"Fingering","value":-1},"letRing":false,)"
              R"("palmMute":false,"rightHandFinger":{"$enum":"Fingering","value":-1},"slides":[],"staccato":false,)"
              R"("tremoloPicking":null,"trill":null,"vibrato":false},"string":0,"swapAccidentals":false,)"
              R"("type":{"$enum":"NoteType","value":0},"value":0,"velocity":95})");

    struct Case {
        const char* type;
        const char* pointer;
        bool isFloat;
    };
    // Comparing 1 with 1.0 as JSON values gives equality, so the kind has to be asked for
    // explicitly. The pointer ending in knobs/9 reaches the tenth knob.
    const Case cases[] = {
        {"Note", "/durationPercent", true},       {"Note", "/velocity", false},
        {"PageSetup", "/scoreSizeProportion", true}, {"RSEEqualizer", "/gain", true},
        {"RSEMasterEffect", "/equalizer/knobs/9", true}, {"MeasureHeader", "/start", false},
        {"GraceEffect", "/duration", false},      {"Song", "/tempo", false},
    };
    for (const auto& c : cases) {
        const Json v = defaultObject(c.type).at(Json::json_pointer(c.pointer));
        EXPECT_EQ(v.is_number_float(), c.isFloat) << c.type << c.pointer;
        // Without this, a text or boolean member would pass as "not a float".
        EXPECT_TRUE(v.is_number()) << c.type << c.pointer;
    }
}

TEST(ModelDefaults, NestedRecordsDifferFromTheirTypeOnlyWhereListed)
{
    const Json& all = parsedModelDefaults();
    // A nested record may override its type's default: the page size is 210 x 297, while a Point
    // on its own is 0, 0.
    EXPECT_EQ(all.at("PageSetup").at("pageSize"), Json::parse(R"({"$type":"Point","x":210,"y":297})"));
    EXPECT_EQ(all.at("Point"), Json::parse(R"({"$type":"Point","x":0,"y":0})"));
    EXPECT_EQ(all.at("PageSetup").at("pageMargin"),
              Json::parse(R"({"$type":"Padding","right":10,"top":15,"left":10,"bottom":10})"));
    EXPECT_EQ(all.at("Song").at("pageSetup"), all.at("PageSetup"));
    // The number of knobs depends on the owner: ten in the master effect, three in a track, none
    // in the equalizer's own default. That is why the equalizer paths are in the list of
    // exceptions below.
    EXPECT_EQ(all.at("RSEMasterEffect").at("equalizer").at("knobs").size(), 10u);
    EXPECT_EQ(all.at("TrackRSE").at("equalizer").at("knobs").size(), 3u);
    EXPECT_EQ(all.at("RSEEqualizer").at("knobs"), Json::array());
    EXPECT_EQ(all.at("Measure").at("voices"), Json::array({all.at("Voice"), all.at("Voice")}));
    EXPECT_EQ(all.at("Lyrics").at("lines").size(), 5u);
    EXPECT_EQ(all.at("Chord").at("strings"), Json::parse("[-1,-1,-1,-1,-1,-1]"));
    EXPECT_EQ(all.at("TimeSignature").at("beams"), Json::parse("[2,2,2,2]"));
    // This enumeration holds a pair of numbers, so code reading enumerations cannot assume a
    // single integer.
    EXPECT_EQ(all.at("Song").at("key"), Json::parse(R"({"$enum":"KeySignature","value":[0,0]})"));
    // Color occurs only nested and has no record of its own, so it is compared with a literal here
    // and skipped in the walk below.
    const Json red = Json::parse(R"({"$type":"Color","r":255,"g":0,"b":0})");
    EXPECT_EQ(all.at("Track").at("color"), red);
    EXPECT_EQ(all.at("Marker").at("color"), red);
    EXPECT_EQ(all.at("PageSetup").at("copyright").get<std::string>(),
              "Copyright %copyright%\nAll Rights Reserved - International Copyright Secured");

    // Every other nested record equals its type's own default.
    const std::set<std::string> differing = {
        "/PageSetup/pageSize", "/PageSetup/pageMargin", "/Song/pageSetup/pageSize", "/Song/pageSetup/pageMargin",
        "/RSEMasterEffect/equalizer", "/Song/masterEffect/equalizer", "/TrackRSE/equalizer", "/Track/rse/equalizer"};
    int nested = 0;
    forEachObject<Json>(all, "", [&](const Json& o, const std::string& path) {
        // "/Song" has one slash and would only be compared with itself. Two or more slashes mean a
        // record inside another, such as "/Song/pageSetup".
        if (std::count(path.begin(), path.end(), '/') < 2 || !o.contains("$type"))
            return;
        const auto type = o.at("$type").get<std::string>();
        if (type == "Color" || differing.count(path))
            return;
        // Counted only after the skips, so the total covers records that were really compared.
        ++nested;
        EXPECT_EQ(o, all.at(type)) << path;
    });
    EXPECT_GT(nested, 30); // the walk really reached the nested records
}

TEST(ModelDefaults, CopiesAreIndependent)
{
    // The changes go deep into nested lists and objects, since a shallow copy would let them show
    // up in the next default.
    Json measure = defaultObject("Measure");
    measure["voices"][0]["beats"].push_back(defaultObject("Beat"));
    measure["headerIndex"] = 7;
    Json song = defaultObject("Song");
    song["pageSetup"]["pageSize"]["x"] = 1;

    EXPECT_EQ(defaultObject("Measure").at("voices").at(0).at("beats"), Json::array());
    EXPECT_EQ(defaultObject("Measure").at("headerIndex"), 0);
    EXPECT_EQ(defaultObject("Song").at("pageSetup").at("pageSize").at("x"), 210);
    // The same address on both calls shows that the text is not parsed into a new document each
    // time. Callers share this one, which is why defaultObject has to copy from it.
    EXPECT_EQ(&parsedModelDefaults(), &parsedModelDefaults());
    EXPECT_EQ(parsedModelDefaults().at("Measure"), defaultObject("Measure"));
}

TEST(ModelDefaults, UnknownTypeNamesFail)
{
    // Color and Fingering do occur in the text, but only inside other records, so they are no type
    // names. The match is exact: neither a lower-case letter nor a trailing blank is forgiven.
    for (const char* name : {"Color", "", "note", "Fingering", "Song "})
        EXPECT_THROW(defaultObject(name), Json::out_of_range) << '"' << name << '"';
    // A null name is reported like an unknown one, with the same exception.
    EXPECT_THROW(defaultObject(nullptr), Json::out_of_range);
}
