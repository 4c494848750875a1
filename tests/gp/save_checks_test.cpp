/*
 * Tests the checks that run on a score before it is saved, comparing the exact text they throw and
 * the problem record they fill in. The tables apply one edit per case to a fresh two-track score,
 * run the check through failure and compare both results. Several cases hold more than one fault,
 * so the order in which faults are reported is fixed as well. The last test calls the message
 * builder for writer refusals directly, with places given by hand.
 */
#include "gp/checks.h"

#include "save_fixtures.h"
#include "model/access.h"
#include "document_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// The message of the exception f throws, or "" when it returns.
template <class F>
std::string failure(F&& f)
{
    // Failures outside std::exception are not caught and fail the test. The JSON library's errors
    // derive from it, so malformed documents can be tested through here too.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Six strings on Lead, four on Bass, two bars each. The expected pitches follow from these
// tunings: string 1 is the first number listed, so fret 70 on Lead gives 64 + 70 = 134.
Json leadDocument()
{
    return document({track("Lead", {64, 59, 55, 50, 45, 40}, 2), track("Bass", {43, 38, 33, 28}, 2)});
}

struct PitchCase {
    const char* name;
    std::function<void(Json&)> edit;
    std::string message; // "" when the document passes
    // Read only for failing cases; a passing one must leave the record as the empty object it
    // started as.
    Json record;         // expected problem record when it fails
};

TEST(SaveChecks, NotePitchesTable)
{
    const std::string tail = ", outside the supported range of 0\u2013127. Correct this note before saving. The "
                             "destination file was not changed.";
    // Indices in the record count from 0 while the message counts from 1. The string number is the
    // same in both.
    const Json first = {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 1}};
    const std::vector<PitchCase> cases = {
        {"fret 70 on the top string",
         [](Json& d) { beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(1, 70)); },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 70 produces MIDI pitch 134" + tail, first},
        {"percussion track adds no base pitch",
         [](Json& d) {
             // With the base pitch of 64 the sum would be 64 + 70 + 12 = 146 and fail. Without it,
             // even fret and offset together reach only 82.
             tavlo::trackRecord(d, 0)["isPercussionTrack"] = true;
             tavlo::trackRecord(d, 0)["offset"] = 12;
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(1, 70));
         },
         "", {}},
        {"negative fret counts as 0, printed as stored",
         [](Json& d) {
             // The sum is 64 + 70 + 0 = 134. Adding the stored -3 would give 131, also out of
             // range, so the number in the message is what proves the clamping.
             tavlo::trackRecord(d, 0)["offset"] = 70;
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(1, -3));
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret -3 produces MIDI pitch 134" + tail, first},
        {"pitch below 0",
         [](Json& d) {
             // 64 - 70 + 0 = -6, the lower end of the range.
             tavlo::trackRecord(d, 0)["offset"] = -70;
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(1, 0));
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 0 produces MIDI pitch -6" + tail, first},
        {"note of type 0 is never tested",
         [](Json& d) {
             Json n = note(1, 70);
             n["type"]["value"] = 0;
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(n);
         },
         "", {}},
        {"tied note is tested",
         [](Json& d) {
             Json n = note(1, 70);
             n["type"]["value"] = 2;
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(n);
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: fret 70 produces MIDI pitch 134" + tail, first},
        {"grace-note fret",
         [](Json& d) {
             // The note itself is in range at pitch 64, so the failure can come only from the
             // grace note, 64 + 80 = 144.
             Json n = note(1, 0);
             n["effect"]["grace"] = tavlo::gp::defaultObject("GraceEffect");
             n["effect"]["grace"]["fret"] = 80;
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(n);
         },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 1: grace-note fret 80 produces MIDI pitch 144" + tail,
         first},
        {"empty track name prints empty parentheses",
         [](Json& d) {
             tavlo::trackRecord(d, 0)["name"] = "";
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(1, 70));
         },
         "Track 1 (), bar 1, voice 1, beat 1, string 1: fret 70 produces MIDI pitch 134" + tail, first},
        {"strings outside the track are left to the structure checks",
         [](Json& d) {
             // Fret 500 would be out of range on any string of the track, so passing shows that
             // strings 0 and 7 are skipped, not looked up.
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(0, 500));
             beatAt(d, 0, 0, 0, 0)["notes"].push_back(note(7, 500));
         },
         "", {}},
        {"place of a later note in document order",
         [](Json& d) {
             Json& voice2 = tavlo::measureRecord(d, 1, 1)["voices"][1]["beats"];
             // Two faults: fret 100 on string 4 gives 28 + 100 = 128 in voice 2, beat 3, and the
             // next line adds 148 in voice 1, beat 4. Reporting the latter shows that a whole
             // voice is walked before the next one.
             voice2 = Json::array({beat(), beat(), beat({note(2, 1), note(4, 100)})});
             beatAt(d, 1, 1, 0, 3)["notes"].push_back(note(4, 120)); // voice 1 comes first
         },
         "Track 2 (Bass), bar 2, voice 1, beat 4, string 4: fret 120 produces MIDI pitch 148" + tail,
         {{"track", 1}, {"bar", 1}, {"voice", 0}, {"beat", 3}, {"string", 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = leadDocument();
        c.edit(doc);
        // Starts as an object, not null, so that a passing check which touched the record would
        // show.
        Json problem = Json::object();
        EXPECT_EQ(failure([&] { tavlo::gp::checkNotePitches(doc, &problem); }), c.message);
        EXPECT_EQ(problem, c.message.empty() ? Json::object() : c.record);
        // Without a record the same check throws the same text.
        EXPECT_EQ(failure([&] { tavlo::gp::checkNotePitches(doc, nullptr); }), c.message);
    }
}

TEST(SaveChecks, MalformedDocumentGetsJsonError)
{
    Json doc = leadDocument();
    beatAt(doc, 0, 0, 0, 0)["notes"].push_back(note(1, 3));
    beatAt(doc, 0, 0, 0, 0)["notes"][0]["value"] = "three";
    EXPECT_THROW(tavlo::gp::checkNotePitches(doc, nullptr), Json::type_error);
    // Each breakage replaces the one before it, so one document serves all three. A value of the
    // wrong type gives type_error, a missing key out_of_range.
    tavlo::test::songTracks(doc) = Json::object();
    EXPECT_THROW(tavlo::gp::checkNotePitches(doc, nullptr), Json::type_error);
    doc["song"].erase("tracks");
    EXPECT_THROW(tavlo::gp::checkNotePitches(doc, nullptr), Json::out_of_range);
}

struct StructureCase {
    const char* name;
    std::function<void(Json&)> edit;
    std::string message;
    // Stays empty for cases that pass and for failures that have no place in the score, such as a
    // wrong schema.
    Json record = Json::object();
};

TEST(SaveChecks, StructureTableInOrder)
{
    const std::string seven =
        "GP5 supports at most seven strings per track. This score has an extended-range track. Modify the track to "
        "use at most seven strings before saving. The existing file has not been changed.";
    const std::string malformedOffset = "[json.exception.type_error.302] type must be number, but is string";
    // The inner lambda copies value because the parameter is gone by the time the case runs. The
    // change goes to the last bar of the second track, far from the note faults of the other
    // cases.
    auto offset = [](Json value) {
        return [value](Json& d) {
            Json change = tavlo::gp::defaultObject("MixTableChange");
            change["_gpifOffset"] = value;
            beatAt(d, 1, 1, 0, 2)["effect"]["mixTableChange"] = change;
        };
    };
    auto notes = [](std::vector<Json> list) {
        return [list](Json& d) { beatAt(d, 0, 0, 0, 0)["notes"] = list; };
    };
    const std::vector<StructureCase> cases = {
        {"valid score passes", notes({note(1, 0), note(3, 2), note(6, 3)}), ""},
        {"eight strings fail first and set no record",
         [&](Json& d) {
             // Bass gets the six Lead strings plus two copies of the sixth, eight in all. The bad
             // offset, the doubled string and the wrong schema version are added so that the case
             // also proves the string count is checked first.
             tavlo::trackRecord(d, 1)["strings"] = tavlo::trackRecord(d, 0)["strings"];
             tavlo::trackRecord(d, 1)["strings"].push_back(tavlo::trackRecord(d, 0)["strings"][5]);
             tavlo::trackRecord(d, 1)["strings"].push_back(tavlo::trackRecord(d, 0)["strings"][5]);
             offset("1")(d);
             notes({note(3, 0), note(3, 1)})(d);
             d["schemaVersion"] = 1;
         },
         seven},
        // A change inside its beat is saved on that beat, whatever its offset.
        {"offset 1", offset(1), ""},
        {"offset -2", offset(-2), ""},
        {"offset true", offset(true), ""},
        {"offset 0", offset(0), ""},
        {"offset 0.4", offset(0.4), ""},
        {"offset -0.9", offset(-0.9), ""},
        {"offset text", offset("1"), malformedOffset},
        {"malformed mix-table offset before note strings",
         [&](Json& d) {
             // The bad offset is in track 2, bar 2 and the doubled string in track 1, bar 1. The
             // offset still wins, so all offsets are checked before any note strings, not beat by
             // beat.
             offset("1")(d);
             notes({note(3, 0), note(3, 1)})(d);
         },
         malformedOffset},
        {"two notes on string 3", notes({note(1, 0), note(3, 0), note(3, 1)}),
         "Track 1 (Lead), bar 1, voice 1, beat 1: multiple notes on string 3. GP5 requires one note per valid "
         "string in each beat. The destination was not changed.",
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 3}}},
        {"string 0", notes({note(0, 0)}),
         "Track 1 (Lead), bar 1, voice 1, beat 1: invalid string 0. GP5 requires one note per valid string in "
         "each beat. The destination was not changed.",
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 0}}},
        {"string 7 of six", notes({note(7, 0)}),
         "Track 1 (Lead), bar 1, voice 1, beat 1: invalid string 7. GP5 requires one note per valid string in "
         "each beat. The destination was not changed.",
         {{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 7}}},
        {"string 5 of a four-string track",
         [](Json& d) { beatAt(d, 1, 1, 0, 3)["notes"] = Json::array({note(5, 0)}); },
         "Track 2 (Bass), bar 2, voice 1, beat 4: invalid string 5. GP5 requires one note per valid string in "
         "each beat. The destination was not changed.",
         {{"track", 1}, {"bar", 1}, {"voice", 0}, {"beat", 3}, {"string", 5}}},
        {"schema version 1", [](Json& d) { d["schemaVersion"] = 1; }, "Unsupported score model"},
        {"other schema", [](Json& d) { d["schema"] = "tavlo.clipboard"; }, "Unsupported score model"},
        {"no schema", [](Json& d) { d.erase("schema"); }, "Unsupported score model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = leadDocument();
        c.edit(doc);
        Json problem = Json::object();
        EXPECT_EQ(failure([&] { tavlo::gp::checkGp5Structure(doc, &problem); }), c.message);
        EXPECT_EQ(problem, c.record);
    }
}

TEST(SaveChecks, LocatedWriteRefusal)
{
    // The place counts from 0 and the text adds 1 to track, bar, voice and beat. The string number
    // is printed as it stands.
    tavlo::gp::NotePlace place{0, 0, 0, 0, 3, "Lead"};
    Json problem = Json::object();
    EXPECT_EQ(tavlo::gp::locatedWriteRefusal(place, "GP5 integer is outside the format range", &problem),
              "Track 1 (Lead), bar 1, voice 1, beat 1, string 3: GP5 integer is outside the format range. Correct "
              "this note before saving. The destination file was not changed.");
    EXPECT_EQ(problem, Json({{"track", 0}, {"bar", 0}, {"voice", 0}, {"beat", 0}, {"string", 3}}));

    // A string of -1 marks a fault of the whole beat: the text drops the string and says "this
    // beat", while the record keeps the -1. The record of the first call is reused to show that it
    // is overwritten.
    place = {2, 9, 1, 1, -1, "Keys"};
    EXPECT_EQ(tavlo::gp::locatedWriteRefusal(place, "Unsupported tuplet", &problem),
              "Track 3 (Keys), bar 10, voice 2, beat 2: Unsupported tuplet. Correct this beat before saving. The "
              "destination file was not changed.");
    EXPECT_EQ(problem, Json({{"track", 2}, {"bar", 9}, {"voice", 1}, {"beat", 1}, {"string", -1}}));
}

} // namespace
