// Automatic finger positioning on small tracks of the new-score template
// (standard tuning 64, 59, 55, 50, 45, 40; 24 frets).

#include "edit_documents.h"
#include "theory/positioning.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace tavlo;
using editing::automaticPosition;
using test::beat;
using test::duration;
using test::note;

namespace {

using Place = std::pair<int, int>;  // string, fret

Json& beatsOf(Json& track, int bar, int voice = 0)
{
    return track["measures"][size_t(bar)]["voices"][size_t(voice)]["beats"];
}

// A track of `bars` bars; `bar 0` gets one quarter beat per chord given.
struct TrackFixture {
    explicit TrackFixture(int bars = 2) { document = test::documentWith(bars); }

    Json& track() { return tavlo::trackRecord(document, 0); }

    // Puts one beat per chord into `bar` of `voice`, then rebuilds the ticks.
    void chords(int bar, std::initializer_list<std::vector<Json>> list, int voice = 0)
    {
        Json& beats = beatsOf(track(), bar, voice);
        beats = Json::array();
        for (const std::vector<Json>& notes : list) {
            Json b = beat(duration(4), 1);
            for (const Json& n : notes)
                b["notes"].push_back(n);
            beats.push_back(std::move(b));
        }
        editing::rebuildTimeline(document);
    }

    std::vector<Place> places(int bar, int beatIndex, int voice = 0)
    {
        std::vector<Place> out;
        for (const Json& n : beatsOf(track(), bar, voice)[size_t(beatIndex)]["notes"])
            out.emplace_back(n["string"].get<int>(), n["value"].get<int>());
        return out;
    }

    Json document;
};

Json withGrace(Json n, int fret, bool dead = false)
{
    n["effect"]["grace"] = gp::parsedModelDefaults().at("GraceEffect");
    n["effect"]["grace"]["fret"] = fret;
    n["effect"]["grace"]["isDead"] = dead;
    return n;
}

}  // namespace

TEST(AutomaticPosition, SingleNotesDeadNotesAndGraces)
{
    struct Case {
        const char* name;
        Json note;
        Place expected;
        int graceAfter;  // -1: no grace to check
    };
    const Case cases[] = {
        // 0.05 for moving against 0.8 x 5 + 2 x 5 = 14 for staying.
        {"lone note moves to the open string", note(2, 5), {1, 0}, -1},
        {"dead note keeps its string", note(2, 5, 3), {2, 5}, -1},
        // On string 1 the grace would be at fret -3; on string 3 it fits
        // but costs 25.25: the note stays.
        {"grace below fret 0 keeps the note", withGrace(note(2, 5), 2), {2, 5}, 2},
        // A grace at fret 7 on string 2 moves with its note to fret 2.
        {"grace follows the note", withGrace(note(2, 5), 7), {1, 0}, 2},
        // A dead grace does not follow and does not limit the note.
        {"dead grace stays", withGrace(note(2, 5), 2, true), {1, 0}, 2},
        // A low E on string 6 cannot go anywhere else.
        {"only one string holds it", note(6, 0), {6, 0}, -1},
    };
    for (const Case& c : cases) {
        TrackFixture f;
        f.chords(0, {{c.note}});
        automaticPosition(f.track(), 0, 0);
        EXPECT_EQ(f.places(0, 0), std::vector<Place>{c.expected}) << c.name;
        if (c.graceAfter >= 0) {
            EXPECT_EQ(beatsOf(f.track(), 0)[0]["notes"][0]["effect"]["grace"]["fret"].get<int>(), c.graceAfter)
                << c.name;
        }
    }
}

TEST(AutomaticPosition, TiesPinThemselvesTheirOriginAndBlockStrings)
{
    TrackFixture f;
    f.chords(0, {{note(2, 5)}});
    // The tied E continues string 2; B on string 3 fret 4 would go to the open
    // string 2, which the tie holds.
    f.chords(1, {{note(2, 5, 2), note(3, 4)}});
    automaticPosition(f.track(), 0, 1);
    EXPECT_EQ(f.places(0, 0), (std::vector<Place>{{2, 5}}));
    EXPECT_EQ(f.places(1, 0), (std::vector<Place>{{2, 5}, {3, 4}}));

    // Without the tie both move to open strings.
    TrackFixture free;
    free.chords(1, {{note(2, 5), note(3, 4)}});
    automaticPosition(free.track(), 1, 1);
    EXPECT_EQ(free.places(1, 0), (std::vector<Place>{{1, 0}, {2, 0}}));
}

TEST(AutomaticPosition, ChordsAcrossVoicesAndSortedBeats)
{
    TrackFixture f;
    // Voice 1 and voice 2 both sound E4 on the first tick: they are one group
    // and never share a string.
    f.chords(0, {{note(2, 5)}}, 0);
    f.chords(0, {{note(2, 5)}}, 1);
    automaticPosition(f.track(), 0, 0);
    const std::vector<Place> first = f.places(0, 0, 0);
    const std::vector<Place> second = f.places(0, 0, 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].first, second[0].first);
    EXPECT_EQ(first[0], Place(1, 0));
    EXPECT_EQ(second[0], Place(2, 5));

    // An open E major chord given high string first comes back sorted, fingers unchanged.
    TrackFixture chord;
    chord.chords(0, {{note(1, 0), note(2, 0), note(3, 1), note(4, 2), note(5, 2), note(6, 0)}});
    std::reverse(beatsOf(chord.track(), 0)[0]["notes"].begin(), beatsOf(chord.track(), 0)[0]["notes"].end());
    automaticPosition(chord.track(), 0, 0);
    EXPECT_EQ(chord.places(0, 0), (std::vector<Place>{{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 2}, {6, 0}}));
}

TEST(AutomaticPosition, GroupsThatCannotBePlacedAndEmptyRanges)
{
    // Seven notes on six strings stay as they are (still sorted by string).
    TrackFixture crowded;
    crowded.chords(0, {{note(1, 5), note(2, 5), note(3, 5), note(4, 5), note(5, 5), note(6, 5), note(6, 7)}});
    const Json before = crowded.track();
    automaticPosition(crowded.track(), 0, 0);
    EXPECT_EQ(crowded.track(), before);

    // A first bar after the last changes nothing.
    TrackFixture reversed;
    reversed.chords(0, {{note(2, 5)}});
    const Json untouched = reversed.track();
    automaticPosition(reversed.track(), 1, 0);
    EXPECT_EQ(reversed.track(), untouched);

    // Only the range moves.
    TrackFixture range(3);
    range.chords(0, {{note(2, 5)}});
    range.chords(2, {{note(2, 5)}});
    automaticPosition(range.track(), 2, 2);
    EXPECT_EQ(range.places(0, 0), (std::vector<Place>{{2, 5}}));
    EXPECT_EQ(range.places(2, 0), (std::vector<Place>{{1, 0}}));
}

TEST(AutomaticPosition, DenseChordOnManyStringsFindsTheCompactShape)
{
    // Sixteen strings a semitone apart (76 down to 61) and sixteen notes
    // 81 - n, each playable on nearly every string, given in swapped pairs
    // (frets 4 and 6). All at fret 5 is the one best shape: the fret sum is
    // the same for every assignment, and only there do span and hand cost
    // least. Every string then holds its note at fret 5.
    TrackFixture f;
    Json strings = Json::array();
    for (int s = 0; s < 16; ++s) {
        Json string = f.track()["strings"][0];
        string["value"] = 76 - s;
        strings.push_back(string);
    }
    f.track()["strings"] = strings;
    std::vector<Json> chord;
    for (int n = 0; n < 16; ++n) {
        const int string = n ^ 1;  // 0-based
        chord.push_back(note(string + 1, 5 + string - n));
    }
    f.chords(0, {chord});
    automaticPosition(f.track(), 0, 0);
    std::vector<Place> expected;
    for (int s = 1; s <= 16; ++s)
        expected.emplace_back(s, 5);
    EXPECT_EQ(f.places(0, 0), expected);
}

TEST(AutomaticPosition, CapoAndBanjoShortStringBoundTheFrets)
{
    // Capo 5 on 24 frets leaves 19 frets: string 2 cannot take 84 (fret 20).
    TrackFixture capo;
    capo.track()["offset"] = 5;
    capo.chords(0, {{note(1, 19)}, {note(1, 15)}});
    automaticPosition(capo.track(), 0, 0);
    EXPECT_EQ(capo.places(0, 0), (std::vector<Place>{{1, 19}}));
    EXPECT_EQ(capo.places(0, 1), (std::vector<Place>{{1, 15}}));

    // Five-string banjo, capo 7: string 1 fret 5 sounds 74; string 5 (67)
    // counts only 2 of the capo (69 open), so fret 5 there sounds 74 too but
    // costs 14.05 against 14: the note stays.
    TrackFixture banjo;
    Json& track = banjo.track();
    Json strings = Json::array();
    for (int pitch : {62, 59, 55, 50, 67}) {
        Json s = track["strings"][0];
        s["number"] = int(strings.size()) + 1;
        s["value"] = pitch;
        strings.push_back(s);
    }
    track["strings"] = strings;
    track["isBanjoTrack"] = true;
    track["offset"] = 7;
    banjo.chords(0, {{note(1, 5)}, {note(5, 7)}});
    automaticPosition(track, 0, 0);
    EXPECT_EQ(banjo.places(0, 0), (std::vector<Place>{{1, 5}}));
    // String 5 fret 7 sounds 76, as string 1 fret 7 does: staying costs 9.6,
    // moving 9.65.
    EXPECT_EQ(banjo.places(0, 1), (std::vector<Place>{{5, 7}}));

    // The short string allows only 24 - max(5, capo) = 17 frets: a note at
    // 69 + 18 = 87 fits no string and stays.
    TrackFixture high;
    high.track() = track;
    high.chords(0, {{note(5, 18)}});
    automaticPosition(high.track(), 0, 0);
    EXPECT_EQ(high.places(0, 0), (std::vector<Place>{{5, 18}}));
}

TEST(AutomaticPosition, BrokenNotesThrowAndLeaveTheTrack)
{
    struct Case {
        const char* name;
        Json note;
        int bar;  // 0: inside the range; 1: outside
    };
    Json noType = note(2, 5);
    noType.erase("type");
    Json textFret = note(2, 5);
    textFret["value"] = "5";
    const Case cases[] = {
        {"string 9 of 6", note(9, 0), 0},
        {"string 0", note(0, 0), 0},
        {"no type", noType, 1},
        {"fret as text", textFret, 1},
    };
    for (const Case& c : cases) {
        TrackFixture f;
        f.chords(0, {{note(2, 5)}});
        f.chords(c.bar, {{note(3, 4), c.note}});
        const Json before = f.track();
        try {
            automaticPosition(f.track(), 0, 0);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "A note lies on a string this track does not have.") << c.name;
        }
        EXPECT_EQ(f.track(), before) << c.name;
    }
}
