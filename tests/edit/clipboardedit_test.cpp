// "Keep Notes" re-fingering of a copied chord on another tuning: the exact
// pitch before the nearest string, octaves only when needed, grace frets
// kept in range, ties continued on their previous string, dead notes kept.

#include "edit/clipboardedit.h"

#include "edit_documents.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;
namespace editing = tavlo::editing;

namespace {

Json strings(std::initializer_list<int> pitches)
{
    Json list = Json::array();
    for (int pitch : pitches)
        list.push_back(Json{{"value", pitch}});
    return list;
}

const Json guitar = strings({64, 59, 55, 50, 45, 40});

}  // namespace

TEST(KeepNotes, PlacesEachCopiedNoteByItsPriorities)
{
    struct Placed {
        int string;
        int fret;
        std::optional<int> grace;
    };
    struct Case {
        const char* name;
        Json sourceStrings;
        int sourceCapo;
        Json destinationStrings;
        int destinationCapo;
        Json note;
        editing::PreviousStrings previous;
        Placed placed;
        int octaveChanged;
    };
    Json graced = note(1, 5);
    graced["effect"]["grace"] = Json{{"fret", 2}, {"isDead", false}};
    const Case cases[] = {
        // E1 of a bass lies below the guitar: one octave up on the low E string.
        {"octave only when needed", strings({43, 38, 33, 28}), 0, guitar, 0, note(4, 0), {}, {6, 0, {}}, 1},
        {"a capo shortens the fret", guitar, 0, guitar, 2, note(6, 5), {}, {6, 3, {}}, 0},
        // Fret 1 on string 1 would push the grace below fret 0: string 2 keeps both.
        {"grace frets stay in place", guitar, 0, guitar, 4, graced, {}, {2, 6, 3}, 0},
        {"a tie starts on its own string", guitar, 0, guitar, 0, note(2, 0, 2), {}, {2, 0, {}}, 0},
        {"a tie continues where its string went", guitar, 0, guitar, 0, note(2, 0, 2), {{2, {3, 4}}}, {3, 4, {}}, 0},
        // A dead note takes the string aligned from the lowest and keeps its fret.
        {"a dead note keeps its fret", guitar, 0, strings({64, 59, 55, 50, 45, 40, 35}), 0, note(3, 7, 3), {},
         {4, 7, {}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tavlo::Track source = editing::trackFromTuning(c.sourceStrings, c.sourceCapo, false);
        const tavlo::Track destination = editing::trackFromTuning(c.destinationStrings, c.destinationCapo, false);
        Json copied = beat(duration(4), 1, {c.note});
        editing::PreviousStrings previous = c.previous;
        editing::PasteWarnings warnings;
        editing::placeClipboardChord(copied, source, destination, previous, warnings);
        ASSERT_EQ(copied["notes"].size(), 1u);
        const Json& placed = copied["notes"][0];
        EXPECT_EQ(placed["string"], c.placed.string);
        EXPECT_EQ(placed["value"], c.placed.fret);
        if (c.placed.grace)
            EXPECT_EQ(placed["effect"]["grace"]["fret"], *c.placed.grace);
        EXPECT_EQ(placed["type"], c.note["type"]);
        EXPECT_EQ(warnings.octaveChanged, c.octaveChanged);
        EXPECT_EQ(warnings.notPasted, 0);
        const std::pair<int, int> remembered{c.placed.string, c.placed.fret};
        EXPECT_EQ(previous.at(c.note["string"].get<int>()), remembered) << "the next beat's ties follow";
    }
}

TEST(KeepNotes, AChordKeepsItsPitchesAndDropsWhatFindsNoString)
{
    // E2 and G2 both sound exactly only on the low E string: G2, the one
    // farther from its aligned string, goes up an octave to the open G.
    const tavlo::Track source = editing::trackFromTuning(strings({43, 38, 33, 28}), 0, false);
    const tavlo::Track destination = editing::trackFromTuning(guitar, 0, false);
    Json copied = beat(duration(4), 1, {note(2, 2), note(1, 0)});  // E2 and G2
    editing::PreviousStrings previous;
    editing::PasteWarnings warnings;
    editing::placeClipboardChord(copied, source, destination, previous, warnings);
    ASSERT_EQ(copied["notes"].size(), 2u);
    EXPECT_EQ(copied["notes"][0]["string"], 6);  // E2 = 40, open low E
    EXPECT_EQ(copied["notes"][0]["value"], 0);
    EXPECT_EQ(copied["notes"][1]["string"], 3);
    EXPECT_EQ(copied["notes"][1]["value"], 0);
    EXPECT_EQ(warnings.octaveChanged, 1);

    // More notes than strings: the one left over is counted.
    Json crowded = beat(duration(4), 1, {note(1, 0), note(2, 0), note(3, 0)});
    const tavlo::Track twoStrings = editing::trackFromTuning(strings({64, 59}), 0, false);
    editing::PasteWarnings counted;
    editing::placeClipboardChord(crowded, destination, twoStrings, previous, counted);
    EXPECT_EQ(crowded["notes"].size(), 2u);
    EXPECT_EQ(counted.notPasted, 1);

    // No E at all on a string tuned to G9: the beat loses its note and rests.
    Json lost = beat(duration(4), 1, {note(1, 0)});
    editing::PasteWarnings dropped;
    editing::placeClipboardChord(lost, destination, editing::trackFromTuning(strings({127}), 0, false), previous,
                                 dropped);
    EXPECT_TRUE(lost["notes"].empty());
    EXPECT_EQ(lost["status"]["value"], 2);
    EXPECT_EQ(dropped.notPasted, 1);
}

// A payload member that is absent or null reads as its default; one of another
// kind is a damaged payload and throws, so the paste is refused as a whole.
TEST(ClipboardPayloadFields, AbsentOrNullGiveTheDefaultAndOtherKindsThrow)
{
    const Json payload = {{"on", true}, {"off", false}, {"none", nullptr}, {"capo", 3}, {"text", "3"}};
    EXPECT_TRUE(editing::payloadFlag(payload, "on"));
    EXPECT_FALSE(editing::payloadFlag(payload, "off"));
    EXPECT_EQ(editing::payloadInt(payload, "capo", 7), 3);
    for (const char* key : {"none", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(editing::payloadFlag(payload, key));
        EXPECT_EQ(editing::payloadInt(payload, key, 7), 7);
    }
    EXPECT_FALSE(editing::payloadFlag(Json::array(), "on"));
    EXPECT_EQ(editing::payloadInt(Json(5), "capo", 7), 7);
    EXPECT_THROW((void)editing::payloadFlag(payload, "capo"), Json::type_error);
    EXPECT_THROW((void)editing::payloadInt(payload, "text", 0), Json::type_error);
}
