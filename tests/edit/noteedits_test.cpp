// Single-beat document edits: tuplet numbers, ties to the previous note,
// the wah mark, beat copies and removing a sounding pitch.

#include "edit/noteedits.h"

#include "edit_documents.h"
#include "model/defaults.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <string>

using tavlo::Json;
using namespace tavlo::test;
namespace editing = tavlo::editing;

// Parsing and accepting are separate steps: tupletNumberOf turns the id's tail into a number, or 0
// when it can't, and isTupletNumber then decides. So 2, 4, 8 and -3 parse but do nothing, while
// "5x" gives 0 instead of 5, and a number too large for an int gives 0 too.
TEST(TupletIds, OnlyTheMenuNumbersAct)
{
    const struct {
        const char* id;
        int n;
        bool acts;
    } cases[] = {
        {"Rhythm_Tuplet_3", 3, true},   {"Rhythm_Tuplet_13", 13, true}, {"Rhythm_Tuplet_0", 0, false},
        {"Rhythm_Tuplet_x", 0, false},  {"Rhythm_Tuplet_", 0, false},   {"Rhythm_Tuplet_2", 2, false},
        {"Rhythm_Tuplet_4", 4, false},  {"Rhythm_Tuplet_8", 8, false},  {"Rhythm_Tuplet_99999999999", 0, false},
        {"Rhythm_Tuplet_5x", 0, false}, {"Rhythm_Tuplet_-3", -3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editing::tupletNumberOf(c.id), c.n) << c.id;
        EXPECT_EQ(editing::isTupletNumber(editing::tupletNumberOf(c.id)), c.acts) << c.id;
    }
    // The second number is the largest power of two below the first: 13 notes go in the time of 8,
    // 6 in the time of 4.
    const std::pair<int, int> times[] = {{3, 2}, {5, 4}, {6, 4}, {7, 4}, {9, 8}, {13, 8}};
    for (const auto& [n, t] : times)
        EXPECT_EQ(editing::tupletTimes(n), t) << n;
}

namespace {

// Bar 0: string 3 fret 7 velocity 80, then a rest; bar 1: rests only; bar 2
// holds the beat to tie.
Json tieDocument()
{
    Json document = documentWith(3);
    // Fret 7 and velocity 80 are what a tie has to carry over; the note to tie starts at fret 2,
    // so a copied fret shows.
    Json first = note(3, 7);
    first["velocity"] = 80;
    beatsOf(document, 0, 0) = Json::array({beat(duration(2), 1, {first}), beat(duration(2), 2)});
    beatsOf(document, 0, 1) = Json::array({beat(duration(1), 2)});
    beatsOf(document, 0, 2) = Json::array({beat(duration(4), 1, {note(1, 0), note(3, 2)})});
    // The beats were replaced by hand, so their starts must be set again before an edit reads
    // them.
    tavlo::editing::rebuildTimeline(document);
    return document;
}

}  // namespace

// From bar 2 the search passes the whole rest of bar 1 and the half rest of bar 0, and finds
// string 3 at fret 7.
TEST(TieNoteToPrevious, TakesFretAndVelocityAcrossRestsAndBars)
{
    Json document = tieDocument();
    // The edit works on a copy of the bar, while the document serves the search for the earlier
    // note and keeps the bar as it was.
    Json measure = measureOf(document, 0, 2);
    ASSERT_TRUE(editing::tieNoteToPrevious(document, measure, 0, 2, 0, 0, 3, duration(4)));
    const Json& tied = measure["voices"][0]["beats"][0]["notes"][1];
    EXPECT_EQ(tied["string"], 3);
    EXPECT_EQ(tied["value"], 7);
    EXPECT_EQ(tied["velocity"], 80);
    EXPECT_EQ(tied["type"]["value"], 2);
    // Again: untied, nothing else changes.
    Json again = measure;
    // The document still holds the untied bar, so the toggle has to read the tie from the measure
    // passed in. Untying keeps fret 7 and does not bring back the old fret 2.
    ASSERT_TRUE(editing::tieNoteToPrevious(document, again, 0, 2, 0, 0, 3, duration(4)));
    EXPECT_EQ(again["voices"][0]["beats"][0]["notes"][1]["type"]["value"], 1);
    EXPECT_EQ(again["voices"][0]["beats"][0]["notes"][1]["value"], 7);
}

// String 3 is missing from the chord of strings 1 and 4, so the tie has to create its note and
// insert it between them.
TEST(TieNoteToPrevious, EmptyStringOfAChordAndTheSlotAfterTheLastBeat)
{
    Json document = tieDocument();
    beatsOf(document, 0, 2) = Json::array({beat(duration(4), 1, {note(1, 0), note(4, 2)})});
    tavlo::editing::rebuildTimeline(document);
    Json measure = measureOf(document, 0, 2);
    ASSERT_TRUE(editing::tieNoteToPrevious(document, measure, 0, 2, 0, 0, 3, duration(4)));
    const Json& notes = measure["voices"][0]["beats"][0]["notes"];
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]["string"], 1);
    EXPECT_EQ(notes[1]["string"], 3); // ordered by string
    EXPECT_EQ(notes[2]["string"], 4);

    // After the last beat: a beat of the entry duration holds the tie.
    Json after = measureOf(document, 0, 2);
    // Beat index 1 equals the number of beats, which means the slot after the last one. The note
    // to continue is the open string 1 in the beat just before, in the same bar.
    ASSERT_TRUE(editing::tieNoteToPrevious(document, after, 0, 2, 0, 1, 1, duration(8)));
    const Json& beats = after["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 2u);
    // The new beat starts where the quarter before it ends, 960 ticks on; its own eighth duration
    // plays no part in that.
    EXPECT_EQ(beats[1]["start"], beats[0]["start"].get<int>() + 960);
    EXPECT_EQ(beats[1]["duration"]["value"], 8);
    EXPECT_EQ(beats[1]["status"]["value"], 1);
    EXPECT_EQ(beats[1]["notes"][0]["type"]["value"], 2);
    EXPECT_EQ(beats[1]["notes"][0]["value"], 0);
}

// A refused tie returns false and must leave the measure as it was, since the caller holds the
// copy being edited.
TEST(TieNoteToPrevious, ADeadNoteOrNoNoteBackToBarZeroChangesNothing)
{
    Json document = tieDocument();
    // This is the only earlier note on string 3, and as a dead note it has no pitch to hold on.
    beatsOf(document, 0, 0)[0]["notes"][0]["type"]["value"] = 3;
    Json measure = measureOf(document, 0, 2);
    const Json before = measure;
    EXPECT_FALSE(editing::tieNoteToPrevious(document, measure, 0, 2, 0, 0, 3, duration(4)));
    // No bar has a note on string 5, and the next call asks for voice 1, where tieDocument puts no
    // notes.
    EXPECT_FALSE(editing::tieNoteToPrevious(document, measure, 0, 2, 0, 0, 5, duration(4)));
    EXPECT_FALSE(editing::tieNoteToPrevious(document, measure, 0, 2, 1, 0, 3, duration(4)));
    EXPECT_EQ(measure, before);
}

// String 2 is already tied and loses its tie, while string 3 gains one and takes fret 6 from the
// beat before. A mixed beat is therefore swapped string by string, not made all tied or all
// untied.
TEST(TieBeatToPrevious, EachStringTogglesByItself)
{
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(2, 5), note(3, 6)}),
                                           beat(duration(4), 1, {note(2, 5, 2), note(3, 1)})});
    tavlo::editing::rebuildTimeline(document);
    Json measure = measureOf(document, 0, 0);
    ASSERT_TRUE(editing::tieBeatToPrevious(document, measure, 0, 0, 0, 1, 6, duration(4)));
    const Json& notes = measure["voices"][0]["beats"][1]["notes"];
    EXPECT_EQ(notes[0]["type"]["value"], 1);
    EXPECT_EQ(notes[1]["type"]["value"], 2);
    EXPECT_EQ(notes[1]["value"], 6);
    // Index 2 is the slot after the last beat. Unlike the tie of a single string, the tie of a
    // whole beat creates no beat there.
    EXPECT_FALSE(editing::tieBeatToPrevious(document, measure, 0, 0, 0, 2, 6, duration(4)));
}

TEST(SetWah, PressesToggleAndAnEmptyMixTableChangeGoes)
{
    // Reading a const Json with [] needs the key to exist, so a change that goes must leave null
    // under its key and not erase the key.
    const auto mixOf = [](const Json& b) { return b["effect"]["mixTableChange"]; };
    Json b = beat(duration(4), 1, {note(1, 0)});
    editing::setWah(b, 0);
    EXPECT_EQ(mixOf(b)["wah"]["value"], 0);
    // The same value pressed twice takes the wah away; a different value, as 100 after 0 below,
    // replaces it.
    editing::setWah(b, 0);
    EXPECT_TRUE(mixOf(b).is_null());

    editing::setWah(b, 0);
    editing::setWah(b, 100);
    EXPECT_EQ(mixOf(b)["wah"]["value"], 100);
    editing::setWah(b, -1);
    editing::setWah(b, -2);
    EXPECT_EQ(mixOf(b)["wah"]["value"], -2);
    EXPECT_EQ(mixOf(b)["wah"]["display"], false);

    Json shown = beat(duration(4), 1);
    // On a beat without a wah, -1 keeps the value at -1 and only turns the display on. The second
    // press turns it off, and as nothing else is set the whole change becomes null.
    editing::setWah(shown, -1);
    EXPECT_EQ(mixOf(shown)["wah"]["value"], -1);
    EXPECT_EQ(mixOf(shown)["wah"]["display"], true);
    editing::setWah(shown, -1);
    EXPECT_TRUE(mixOf(shown).is_null());

    // A change that also sets a tempo stays when its wah goes.
    Json tempo = beat(duration(4), 1);
    tempo["effect"]["mixTableChange"] = tavlo::gp::defaultObject("MixTableChange");
    // The tempo keeps the change in use, so removing the wah may only put its value back to -1.
    tempo["effect"]["mixTableChange"]["tempo"] = Json{{"value", 90}, {"duration", 0}};
    editing::setWah(tempo, 0);
    editing::setWah(tempo, 0);
    ASSERT_TRUE(mixOf(tempo).is_object());
    EXPECT_EQ(mixOf(tempo)["wah"]["value"], -1);
}

TEST(CopyBeatToEnd, AppendsWithoutTheChordAndRefusesEmptyBeats)
{
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
    beatsOf(document, 0, 0)[0]["effect"]["chord"] = Json{{"name", "A"}};
    // A fifth beat of status 0 is the empty one that cannot be copied; index 9 below is past the
    // end. Both give 0 and leave the bar alone.
    beatsOf(document, 0, 0).push_back(beat(duration(4), 0));
    tavlo::editing::rebuildTimeline(document);
    Json measure = measureOf(document, 0, 0);
    EXPECT_EQ(editing::copyBeatToEnd(measure, 0, 4), 0); // empty beat
    EXPECT_EQ(editing::copyBeatToEnd(measure, 0, 9), 0);
    EXPECT_EQ(measure, measureOf(document, 0, 0));
    // Without the empty beat the bar ends with its fourth quarter.
    measure["voices"][0]["beats"].erase(4);
    ASSERT_EQ(editing::copyBeatToEnd(measure, 0, 0), 1);
    const Json& beats = measure["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), 5u);
    // The bar starts at 960 and its four quarters take 4 * 960 = 3840 ticks, so the copy starts at
    // 4800.
    EXPECT_EQ(beats[4]["start"], 960 + 3840);
    EXPECT_TRUE(beats[4]["effect"]["chord"].is_null());
    EXPECT_EQ(beats[4]["notes"][0]["value"], 1);
}

// Each call returns a new measure, or nothing when no note matches, and leaves the given one
// unchanged, so all calls start from the same notes.
TEST(RemoveSoundingPitch, ComparesDisplayedPitchesAndDrumNotes)
{
    Json document = documentWith(1);
    Json second = beat(duration(4), 1, {note(6, 12)}); // 40 + 12 = 52
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 0), note(6, 12)})});
    beatsOf(document, 0, 0, 1) = Json::array({second});
    tavlo::editing::rebuildTimeline(document);
    const tavlo::Score score = tavlo::Reader::fromDocument(Json(document));
    const Json& measure = measureOf(document, 0, 0);

    // The last argument is added to each note's pitch before comparing. With 12, the notes of
    // voice 0 count as 76 and 64, so 52 matches nothing and 64 matches string 6, not the open
    // string 1.
    EXPECT_FALSE(editing::removeSoundingPitch(score.tracks[0], measure, 0, 960, 52, 0 + 12));
    const auto one = editing::removeSoundingPitch(score.tracks[0], measure, 0, 960, 64, 12);
    ASSERT_TRUE(one);
    EXPECT_EQ((*one)["voices"][0]["beats"][0]["notes"].size(), 1u);
    EXPECT_EQ((*one)["voices"][1], measure["voices"][1]); // only the given voice
    // Voice -1 means all voices. Voice 1 loses its only note and becomes a rest, status 2, instead
    // of staying a beat without notes.
    const auto both = editing::removeSoundingPitch(score.tracks[0], measure, -1, 960, 52, 0);
    ASSERT_TRUE(both);
    EXPECT_EQ((*both)["voices"][1]["beats"][0]["status"]["value"], 2);
    EXPECT_TRUE((*both)["voices"][1]["beats"][0]["notes"].empty());
    // No beat starts at 1920; the quarters end there.
    EXPECT_FALSE(editing::removeSoundingPitch(score.tracks[0], measure, -1, 1920, 52, 0));

    tavlo::Track drums = score.tracks[0];
    drums.isPercussion = true;
    // For drums neither the string's 40 nor the shift of 7 is added: 12 matches the note's value
    // 12.
    EXPECT_TRUE(editing::removeSoundingPitch(drums, measure, -1, 960, 12, 7)); // the value itself
}
