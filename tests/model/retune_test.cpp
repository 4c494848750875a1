#include "model/defaults.h"
#include "model/retune.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using tavlo::Json;
using tavlo::editing::preserveTuningPitches;
using tavlo::gp::defaultObject;

namespace {

using Fretting = std::vector<std::pair<int, int>>; // (string, fret) per note

const std::vector<int> kStandard = {64, 59, 55, 50, 45, 40};

Json makeTrack(const std::vector<int>& pitches, int bars = 1, int offset = 0)
{
    Json track = defaultObject("Track");
    track["offset"] = offset;
    for (std::size_t s = 0; s < pitches.size(); ++s) {
        Json g = defaultObject("GuitarString");
        g["number"] = static_cast<int>(s + 1);
        g["value"] = pitches[s];
        track["strings"].push_back(std::move(g));
    }
    for (int b = 0; b < bars; ++b) {
        Json m = defaultObject("Measure");
        m["headerIndex"] = b;
        track["measures"].push_back(std::move(m));
    }
    return track;
}

Json& addBeat(Json& track, int start, const Fretting& notes, int voice = 0, int type = 1, int bar = 0)
{
    Json beat = defaultObject("Beat");
    beat["start"] = start;
    beat["status"]["value"] = 1;
    for (const auto& [string, fret] : notes) {
        Json n = defaultObject("Note");
        n["string"] = string;
        n["value"] = fret;
        n["type"]["value"] = type;
        beat["notes"].push_back(std::move(n));
    }
    Json& beats = track["measures"][bar]["voices"][voice]["beats"];
    beats.push_back(std::move(beat));
    return beats.back();
}

Json& beatAt(Json& track, int index, int voice = 0, int bar = 0)
{
    return track["measures"][bar]["voices"][voice]["beats"][index];
}

Fretting fretting(const Json& beat)
{
    Fretting out;
    for (const Json& n : beat.at("notes"))
        out.emplace_back(n.at("string").get<int>(), n.at("value").get<int>());
    return out;
}

// The old track and a copy of it with new string pitches.
struct Retune {
    Json oldTrack;
    Json track;

    Retune(const std::vector<int>& oldPitches, const std::vector<int>& newPitches) : oldTrack(makeTrack(oldPitches))
    {
        track = oldTrack;
        track["strings"] = makeTrack(newPitches)["strings"];
    }
    // Same notes in both.
    Json& beat(int start, const Fretting& notes, int voice = 0, int type = 1)
    {
        addBeat(oldTrack, start, notes, voice, type);
        return addBeat(track, start, notes, voice, type);
    }
    bool run(bool deleteUnplayable = false, bool octaveShift = false)
    {
        return preserveTuningPitches(oldTrack, track, deleteUnplayable, octaveShift);
    }
};

} // namespace

TEST(Retune, LoweredLowStringKeepsItsNotesTwoFretsHigher)
{
    Retune r(kStandard, {64, 59, 55, 50, 45, 38});
    r.beat(960, {{6, 0}, {5, 2}});
    r.beat(1920, {{6, 3}});
    r.beat(2880, {{6, 5}, {1, 0}});
    ASSERT_TRUE(r.run());
    EXPECT_EQ(fretting(beatAt(r.track, 0)), (Fretting{{5, 2}, {6, 2}}));
    EXPECT_EQ(fretting(beatAt(r.track, 1)), (Fretting{{6, 5}}));
    EXPECT_EQ(fretting(beatAt(r.track, 2)), (Fretting{{1, 0}, {6, 7}}));
}

TEST(Retune, RaisedStringMovesOpenNotesToTheNearestFreeString)
{
    // G string up a semitone: fretted notes one fret lower, open notes move.
    Retune r(kStandard, {64, 59, 56, 50, 45, 40});
    r.beat(960, {{3, 4}});
    r.beat(1920, {{3, 0}});           // to string 4 fret 5 (string 2 cannot sound it)
    r.beat(2880, {{4, 2}, {3, 0}});   // string 4 taken in this voice: string 5 fret 10
    r.beat(2880, {{4, 0}}, 1);        // the other voice may use string 4 at the same time
    ASSERT_TRUE(r.run());
    EXPECT_EQ(fretting(beatAt(r.track, 0)), (Fretting{{3, 3}}));
    EXPECT_EQ(fretting(beatAt(r.track, 1)), (Fretting{{4, 5}}));
    EXPECT_EQ(fretting(beatAt(r.track, 2)), (Fretting{{4, 2}, {5, 10}}));
    EXPECT_EQ(fretting(beatAt(r.track, 0, 1)), (Fretting{{4, 0}}));

    // Two equally near strings: the lower string number wins.
    Retune tie({64, 52, 55, 50}, {64, 52, 56, 50});
    tie.beat(960, {{3, 0}});
    ASSERT_TRUE(tie.run());
    EXPECT_EQ(fretting(beatAt(tie.track, 0)), (Fretting{{2, 3}}));
}

TEST(Retune, ModesDifferWhenNotEveryNoteFits)
{
    // Both notes can only sound on string 2 without an octave shift.
    auto make = [] {
        Retune r({55, 52}, {60, 50});
        r.beat(960, {{1, 0}, {2, 0}});
        r.beat(1920, {{1, 5}});
        return r;
    };
    Retune strict = make();
    const std::string before = strict.track.dump();
    EXPECT_FALSE(strict.run());
    EXPECT_EQ(strict.track.dump(), before);

    Retune drop = make();
    ASSERT_TRUE(drop.run(true, false));
    EXPECT_EQ(fretting(beatAt(drop.track, 0)), (Fretting{{2, 5}}));
    EXPECT_EQ(fretting(beatAt(drop.track, 1)), (Fretting{{1, 0}}));

    // The cheapest assignment keeps both: the first note an octave up on its
    // own string rather than the second moved and shifted.
    Retune shift = make();
    ASSERT_TRUE(shift.run(false, true));
    EXPECT_EQ(fretting(beatAt(shift.track, 0)), (Fretting{{1, 7}, {2, 2}}));
    EXPECT_EQ(fretting(beatAt(shift.track, 1)), (Fretting{{1, 0}}));
}

TEST(Retune, RemovedStringDropsWhatTheMatchingLeavesOut)
{
    // Five strings left for a six-note chord; a lone note that fits nowhere.
    const std::vector<int> fiveStrings = {64, 59, 55, 50, 45};
    auto make = [&] {
        Retune r(kStandard, fiveStrings);
        r.beat(960, {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 3}, {6, 0}});
        r.beat(1920, {{6, 0}});
        r.beat(2880, {{6, 7}});
        return r;
    };
    Retune strict = make();
    const std::string before = strict.track.dump();
    EXPECT_FALSE(strict.run());
    EXPECT_EQ(strict.track.dump(), before);

    Retune drop = make();
    ASSERT_TRUE(drop.run(true, false));
    EXPECT_EQ(fretting(beatAt(drop.track, 0)), (Fretting{{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 3}}));
    const Json& emptied = beatAt(drop.track, 1);
    EXPECT_TRUE(emptied.at("notes").empty());
    EXPECT_EQ(emptied.at("status").at("value"), 2);
    EXPECT_EQ(fretting(beatAt(drop.track, 2)), (Fretting{{5, 2}}));
    EXPECT_EQ(beatAt(drop.track, 2).at("status").at("value"), 1);
    for (const Json& beat : drop.track["measures"][0]["voices"][0]["beats"])
        for (const Json& note : beat.at("notes"))
            EXPECT_FALSE(note.contains("$retuningDelete"));
}

TEST(Retune, OctaveShiftUsesTheFewestOctaves)
{
    struct Case {
        const char* name;
        std::vector<int> newPitches;
        int fret;
        Fretting expected;
    };
    const Case cases[] = {
        {"one octave up", {64, 59, 55, 50, 45, 45}, 0, {{6, 7}}},
        {"two octaves up", {70, 65, 60, 58, 56, 53}, 0, {{6, 11}}},
        {"fits without shift", {64, 59, 55, 50, 45, 38}, 0, {{6, 2}}},
    };
    for (const Case& c : cases) {
        Retune r(kStandard, c.newPitches);
        r.beat(960, {{6, c.fret}});
        ASSERT_TRUE(r.run(false, true)) << c.name;
        EXPECT_EQ(fretting(beatAt(r.track, 0)), c.expected) << c.name;
    }

    // Pitches of 128 and above shift downwards.
    Retune high({120}, {100});
    high.beat(960, {{1, 10}}); // pitch 130
    EXPECT_FALSE(high.run());
    ASSERT_TRUE(high.run(false, true));
    EXPECT_EQ(fretting(beatAt(high.track, 0)), (Fretting{{1, 18}}));
}

TEST(Retune, TiedNotesKeepTheRememberedPosition)
{
    const std::vector<int> fiveStrings = {64, 59, 55, 50, 45};
    {
        // The predecessor moves from string 6 to string 5 fret 7; the tied
        // note must follow it, and another note in its way on string 5 makes
        // it unplayable even though string 4 is free.
        Retune r(kStandard, fiveStrings);
        r.beat(960, {{6, 12}});
        r.beat(1920, {{6, 12}}, 0, 2);
        r.beat(2880, {{5, 3}});
        r.beat(2880, {{6, 12}}, 0, 2);
        Retune copy = r;
        EXPECT_FALSE(copy.run());
        ASSERT_TRUE(r.run(true, false));
        EXPECT_EQ(fretting(beatAt(r.track, 0)), (Fretting{{5, 7}}));
        EXPECT_EQ(fretting(beatAt(r.track, 1)), (Fretting{{5, 7}}));
        EXPECT_EQ(fretting(beatAt(r.track, 2)), (Fretting{{5, 3}}));
        EXPECT_TRUE(fretting(beatAt(r.track, 3)).empty());
    }
    {
        // After the predecessor was dropped the tied note has no position;
        // an untied note at the same place is kept.
        Retune r(kStandard, fiveStrings);
        r.beat(960, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 5}});
        r.beat(1920, {{6, 5}}, 0, 2);
        r.beat(1920, {{6, 5}}, 1, 1);
        ASSERT_TRUE(r.run(true, false));
        EXPECT_EQ(fretting(beatAt(r.track, 0)), (Fretting{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
        EXPECT_TRUE(fretting(beatAt(r.track, 1)).empty());
        EXPECT_EQ(fretting(beatAt(r.track, 0, 1)), (Fretting{{5, 0}}));
    }
}

TEST(Retune, DeadNotesAndOrnaments)
{
    // A dead note keeps its string and fret; without its string it is lost.
    Retune dead(kStandard, {64, 59, 55, 50, 47, 40});
    dead.beat(960, {{5, 3}}, 0, 3);
    ASSERT_TRUE(dead.run());
    EXPECT_EQ(fretting(beatAt(dead.track, 0)), (Fretting{{5, 3}}));
    Retune gone(kStandard, {64, 59, 55, 50, 45});
    gone.beat(960, {{6, 3}}, 0, 3);
    EXPECT_FALSE(gone.run());

    // Grace and trill frets move with their note; a dead grace keeps its fret.
    Retune r(kStandard, {64, 59, 55, 50, 45, 38});
    Json& beat = r.beat(960, {{6, 5}, {5, 5}});
    Json grace = defaultObject("GraceEffect");
    grace["fret"] = 3;
    Json trill = defaultObject("TrillEffect");
    trill["fret"] = 7;
    beat["notes"][0]["effect"]["grace"] = grace;
    beat["notes"][0]["effect"]["trill"] = trill;
    grace["isDead"] = true;
    beat["notes"][1]["effect"]["grace"] = grace;
    r.oldTrack = r.track;
    r.oldTrack["strings"] = makeTrack(kStandard)["strings"];
    ASSERT_TRUE(r.run());
    const Json& notes = beatAt(r.track, 0)["notes"];
    EXPECT_EQ(notes[0]["string"], 5);
    EXPECT_EQ(notes[0]["effect"]["grace"]["fret"], 3);
    EXPECT_EQ(notes[1]["string"], 6);
    EXPECT_EQ(notes[1]["value"], 7);
    EXPECT_EQ(notes[1]["effect"]["grace"]["fret"], 5);
    EXPECT_EQ(notes[1]["effect"]["trill"]["fret"], 9);

    // A grace that would leave the fret range rules the position out: on
    // string 6 (raised to 42) it would need fret -1, so the note moves.
    Retune low(kStandard, {64, 59, 55, 50, 38, 42});
    Json& lowBeat = low.beat(960, {{6, 5}});
    Json g = defaultObject("GraceEffect");
    g["fret"] = 1;
    lowBeat["notes"][0]["effect"]["grace"] = g;
    low.oldTrack = low.track;
    low.oldTrack["strings"] = makeTrack(kStandard)["strings"];
    ASSERT_TRUE(low.run());
    EXPECT_EQ(fretting(beatAt(low.track, 0)), (Fretting{{5, 7}}));
    EXPECT_EQ(beatAt(low.track, 0)["notes"][0]["effect"]["grace"]["fret"], 3);

    // A trill that an octave shift would carry past MIDI 127.
    Retune high({40}, {60});
    Json& highBeat = high.beat(960, {{1, 0}});
    Json t = defaultObject("TrillEffect");
    t["fret"] = 80;
    highBeat["notes"][0]["effect"]["trill"] = t;
    high.oldTrack = high.track;
    high.oldTrack["strings"] = makeTrack({40})["strings"];
    ASSERT_TRUE(high.run(false, true));
    EXPECT_TRUE(fretting(beatAt(high.track, 0)).empty());
}

TEST(Retune, NotesEndSortedByString)
{
    Retune r(kStandard, {64, 59, 55, 50, 45, 38});
    r.beat(960, {{6, 0}, {4, 2}, {1, 0}, {5, 2}});
    ASSERT_TRUE(r.run());
    EXPECT_EQ(fretting(beatAt(r.track, 0)), (Fretting{{1, 0}, {4, 2}, {5, 2}, {6, 2}}));
}

// A full chord on 16 strings cannot fit 15; the answer comes at once instead
// of after trying every assignment of 16 notes to 15 strings.
TEST(Retune, ImpossibleFullChordIsRefusedPromptly)
{
    std::vector<int> sixteen;
    for (int s = 0; s < 16; ++s)
        sixteen.push_back(55 - s);
    std::vector<int> fifteen(sixteen.begin(), sixteen.end() - 1);
    Fretting chord;
    for (int s = 1; s <= 16; ++s)
        chord.emplace_back(s, 40 - (16 - s)); // each note can sit on every string
    for (int repeat = 0; repeat < 20; ++repeat) {
        Retune r(sixteen, fifteen);
        r.beat(960, chord);
        const std::string before = r.track.dump();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.track.dump(), before);
    }
    for (bool octave : {false, true}) {
        Retune r(sixteen, fifteen);
        r.beat(960, chord);
        ASSERT_TRUE(r.run(!octave, octave));
        EXPECT_EQ(beatAt(r.track, 0)["notes"].size(), 15u) << octave;
    }
}

TEST(Retune, BadRecordsRaiseJsonErrorsAndLeaveTheTrack)
{
    Retune r(kStandard, {64, 59, 55, 50, 45, 38});
    r.beat(960, {{6, 0}});
    r.track["measures"][0]["voices"][0]["beats"][0]["notes"][0].erase("type");
    const std::string before = r.track.dump();
    EXPECT_THROW(r.run(), Json::out_of_range);
    EXPECT_EQ(r.track.dump(), before);

    Retune wrongString(kStandard, {64, 59, 55, 50, 45, 38});
    wrongString.beat(960, {{9, 0}});
    EXPECT_THROW(wrongString.run(), Json::out_of_range);
    Retune zeroString(kStandard, {64, 59, 55, 50, 45, 38});
    zeroString.beat(960, {{0, 0}});
    EXPECT_THROW(zeroString.run(), Json::out_of_range);

    Retune noStrings(kStandard, kStandard);
    noStrings.oldTrack["strings"] = 5;
    EXPECT_THROW(noStrings.run(), Json::type_error);

    Retune huge(kStandard, kStandard);
    huge.beat(960, {{1, 0}});
    huge.track["measures"][0]["voices"][0]["beats"][0]["notes"][0]["value"] = 1e300;
    EXPECT_THROW(huge.run(), std::runtime_error);
}

// Many beats of one voice at one tick (a broken time line) form one large
// group; every mode still answers at once and keeps at most one note per
// string of the voice.
TEST(Retune, CrowdedTickStaysBounded)
{
    for (int mode = 0; mode < 3; ++mode) {
        Retune r(kStandard, {64, 59, 55, 50, 45, 38});
        for (int b = 0; b < 12; ++b)
            r.beat(960, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}});
        const bool done = r.run(mode == 1, mode == 2);
        if (mode == 0) {
            EXPECT_FALSE(done);
            continue;
        }
        ASSERT_TRUE(done) << mode;
        std::size_t kept = 0;
        for (const Json& beat : r.track["measures"][0]["voices"][0]["beats"])
            kept += beat.at("notes").size();
        EXPECT_EQ(kept, 6u) << mode;
    }
}
