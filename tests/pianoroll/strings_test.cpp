// String placement: the edited note and the notes sounding with it end on
// strings where none of them clash, at the least cost.

#include "edit_documents.h"

#include "model/reader.h"
#include "model/score.h"
#include "pianoroll/pianorolledits.h"
#include "pianoroll/pianorollrhythm.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

using tavlo::Json;
using namespace tavlo::test;
namespace roll = tavlo::pianoRoll;

namespace {

// One bar of standard tuning (64 59 55 50 45 40), 24 frets, no capo.
struct Bars {
    Json document = documentWith(1);
    tavlo::Score score;
    roll::WorkingBars copies;

    Json& beats(int bar = 0, int voice = 0) { return beatsOf(document, 0, bar, voice); }
    Json& track() { return tavlo::trackRecord(document, 0); }
    const Json& measures() { return tavlo::trackRecord(document, 0)["measures"]; }

    void build()
    {
        tavlo::editing::rebuildTimeline(document);
        score = tavlo::Reader::fromDocument(document);
    }
    // Runs the placement for (bar, voice, beat, note); string receives the result.
    bool assign(int beat, int noteIndex, int& string, int voice = 0, int bar = 0, int maxFret = 24)
    {
        return roll::assignStringsForDuration(measures(), copies, bar, voice, beat, noteIndex, score.tracks[0],
                                              maxFret, string, nullptr);
    }
    const Json& noteAt(int beat, int n, int voice = 0, int bar = 0)
    {
        const Json& m = copies.count(bar) ? copies.at(bar) : measures()[size_t(bar)];
        return m["voices"][size_t(voice)]["beats"][size_t(beat)]["notes"][size_t(n)];
    }
};

const int standard[] = {64, 59, 55, 50, 45, 40};

}  // namespace

TEST(StringChoice, CheapestStringNearThePreferredOne)
{
    Bars b;
    b.build();
    const tavlo::Track& t = b.score.tracks[0];
    struct Case {
        int pitch;
        int preferred;
        std::optional<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {64, 1, std::make_pair(1, 0)},
        {64, 3, std::make_pair(3, 9)},  // costs 20, 28 and 18
        // 59 with preferred 6: s1 impossible, s2 fret 0 cost 0+16+8=24, s3
        // fret 4 cost 8+16+6=30 ... s5 fret 14 cost 28+18=46, s6 fret 19 38.
        {59, 6, std::make_pair(2, 0)},
        // Equal costs: 45 with preferred 6 gives s5 f0 (18) and s6 f5 (10): s6.
        {45, 6, std::make_pair(6, 5)},
        {39, 1, std::nullopt},
        {89, 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roll::chooseString(t, c.pitch, c.preferred, 24), c.expected) << c.pitch << " " << c.preferred;
    // Equal cost on two strings: the lower one wins (strings 1 and 3 tuned
    // alike, string 2 preferred and too high).
    tavlo::Track twin = t;
    twin.stringCount = 3;
    twin.tuning = {50, 60, 50};
    EXPECT_EQ(roll::chooseString(twin, 52, 2, 24), std::make_pair(1, 2));
}

TEST(StringChoice, FretLimitsFollowCapoAndBanjo)
{
    tavlo::Track t;
    t.stringCount = 6;
    t.tuning = {64, 59, 55, 50, 45, 40};
    t.offset = 5;
    EXPECT_EQ(roll::fretLimit(t, 1, 24), 19);
    EXPECT_EQ(roll::openPitch(t, 1), 69);
    tavlo::Track banjo;
    banjo.stringCount = 5;
    banjo.isBanjo = true;
    banjo.tuning = {62, 59, 55, 50, 67};
    banjo.offset = 7;
    EXPECT_EQ(roll::fretLimit(banjo, 5, 24), 17);
    EXPECT_EQ(roll::openPitch(banjo, 5), 69) << "its capo counts as 2";
    EXPECT_EQ(roll::fretLimit(banjo, 1, 24), 17);
}

TEST(StringPlacement, TheEditedNoteMovesBeforeItsNeighbours)
{
    Bars b;
    // A chord on strings 2 (B, fret 1 = 60) and 3 (G, fret 2 = 57); the
    // edited note 62 sits on string 2 too (fret 3).
    b.beats() = Json::array({beat(duration(1), 1, {note(2, 1), note(3, 2), note(2, 3)})});
    b.build();
    int string = 2;
    ASSERT_TRUE(b.assign(0, 2, string));
    // Candidates for 62: s1 impossible (fret -2), s3 fret 7: 4+20+7 = 31, s4
    // fret 12: 8+20+12 = 40 ... so string 3 is taken by the neighbour and the
    // note goes to string 4 unless the neighbour moves (300).
    EXPECT_EQ(string, 4);
    EXPECT_EQ(b.noteAt(0, 0)["string"], 2);
    EXPECT_EQ(b.noteAt(0, 1)["string"], 3);
    EXPECT_EQ(b.noteAt(0, 2)["value"], 12);
}

TEST(StringPlacement, NoClashChangesNothing)
{
    Bars b;
    b.beats() = Json::array({beat(duration(1), 1, {note(2, 1), note(3, 2)})});
    b.build();
    int string = 0;
    ASSERT_TRUE(b.assign(0, 1, string));
    EXPECT_EQ(string, 3);
    EXPECT_TRUE(b.copies.empty());
}

TEST(StringPlacement, ATieMovesWithItsNote)
{
    // The edited note 65 on string 1 shares it with 64 and is tied into the next bar.
    Bars c;
    c.document = documentWith(2);
    c.beats(0) = Json::array({beat(duration(2), 1, {note(4, 0)}), beat(duration(2), 1, {note(1, 0), note(1, 1)})});
    c.beats(1) = Json::array({beat(duration(1), 1, {note(1, 1, 2)})});
    c.build();
    int s = 1;
    ASSERT_TRUE(c.assign(1, 1, s));
    ASSERT_NE(s, 1);
    const Json& tie = c.noteAt(0, 0, 0, 1);
    EXPECT_EQ(tie["string"], s) << "the tie follows its note";
    EXPECT_EQ(tie["value"], c.noteAt(1, 1)["value"]);
}

TEST(StringPlacement, PinnedNotesKeepTheirStrings)
{
    struct Case {
        int type;  // of the blocking note: 3 dead, 2 unanchored tie
        bool onlyString;
    };
    for (const Case& c : {Case{3, false}, Case{2, false}, Case{3, true}, Case{2, true}}) {
        Bars b;
        // The edited note: pitch 64 on string 1 (fret 0); with onlyString the
        // fret limit (4) leaves string 1 as its only string.
        Json blocker = note(1, 2, c.type);
        b.beats() = Json::array({beat(duration(1), 1, {blocker, note(1, 0)})});
        b.build();
        int string = 1;
        const bool ok = b.assign(0, 1, string, 0, 0, c.onlyString ? 4 : 24);
        EXPECT_EQ(ok, !c.onlyString) << c.type;
        EXPECT_EQ(b.noteAt(0, 0)["string"], 1) << c.type;
        if (ok)
            EXPECT_EQ(string, 2) << c.type;
    }
}

TEST(StringPlacement, GraceFretsMoveWithTheNote)
{
    Bars b;
    // 64 on the B string, sharing it with 60; the grace record is written
    // after the typed score is read (the placement reads only its fret).
    b.beats() = Json::array({beat(duration(1), 1, {note(2, 1), note(2, 5)})});
    b.build();
    b.beats()[0]["notes"][1]["effect"] = Json{{"grace", Json{{"fret", 0}, {"isDead", false}}}};
    int string = 2;
    ASSERT_TRUE(b.assign(0, 1, string));
    // The open string 1 would be cheapest (24) but makes the grace fret -5;
    // string 3 (fret 9) takes it and the grace fret moves by 4.
    EXPECT_EQ(string, 3);
    EXPECT_EQ(b.noteAt(0, 1)["value"], 9);
    EXPECT_EQ(b.noteAt(0, 1)["effect"]["grace"]["fret"], 4);
}

TEST(StringPlacement, AZeroDurationPercentAnywhereRefuses)
{
    Bars b;
    b.document = documentWith(2);
    b.beats(0) = Json::array({beat(duration(1), 1, {note(1, 0), note(1, 1)})});
    b.beats(1) = Json::array({beat(duration(1), 1, {note(5, 0)})});
    b.build();
    // The reader refuses such a note; a working copy may still hold one.
    b.beats(1)[0]["notes"][0]["durationPercent"] = 0.0;
    int string = 1;
    EXPECT_FALSE(b.assign(0, 1, string));
    EXPECT_TRUE(b.copies.empty());
}

// More simultaneous notes than strings: the search gives up within its budget.
TEST(StringPlacement, TooManyNotesEndWithinTheBudget)
{
    Bars b;
    Json& track = b.track();
    Json strings = Json::array();
    for (int s = 0; s < 16; ++s)
        strings.push_back(Json{{"number", s + 1}, {"value", 40}});
    track["strings"] = strings;
    track["fretCount"] = 99;
    Json first = beat(duration(1), 1);
    for (int s = 1; s <= 16; ++s)
        first["notes"].push_back(note(s, s + 10));
    b.beats(0, 0) = Json::array({first});
    b.beats(0, 1) = Json::array({beat(duration(1), 1, {note(1, 30)})});
    b.build();
    ASSERT_EQ(b.score.tracks[0].stringCount, 16);
    int string = 1;
    EXPECT_FALSE(b.assign(0, 0, string, 1, 0, 99));
    EXPECT_GT(roll::stringSearchNodes(), 0);
    EXPECT_LE(roll::stringSearchNodes(), roll::stringSearchBudget + 1);
    EXPECT_TRUE(b.copies.empty());
}

// Small chords with the edited note on a taken string: the placement's total
// cost equals a brute-force minimum, and so does the assignment where that
// minimum is unique.
TEST(StringPlacement, MatchesABruteForceMinimum)
{
    unsigned seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        const int count = 2 + next(5);  // 2..6 notes
        std::vector<int> strings;
        std::vector<int> pitches;
        for (int k = 0; k < count - 1; ++k) {
            int s = 0;
            do
                s = 1 + next(6);
            while (std::find(strings.begin(), strings.end(), s) != strings.end());
            strings.push_back(s);
            pitches.push_back(standard[s - 1] + next(8));
        }
        const int clashString = strings[size_t(next(count - 1))];
        const int targetPitch = standard[clashString - 1] + next(10);
        strings.push_back(clashString);
        pitches.push_back(targetPitch);
        Bars b;
        Json chordBeat = beat(duration(1), 1);
        for (int k = 0; k < count; ++k)
            chordBeat["notes"].push_back(note(strings[size_t(k)], pitches[size_t(k)] - standard[strings[size_t(k)] - 1]));
        b.beats() = Json::array({chordBeat});
        b.build();

        // Brute force over all string tuples.
        auto costOf = [&](int k, int j) {
            const int fret = pitches[size_t(k)] - standard[j - 1];
            const int penalty = j == strings[size_t(k)] ? 0 : k == count - 1 ? 20 : 300;
            return 4 * std::abs(strings[size_t(k)] - j) + penalty + fret;
        };
        long long best = LLONG_MAX;
        int ties = 0;
        std::vector<int> bestStrings;
        std::vector<int> chosen(size_t(count), 0);
        std::function<void(int, long long)> walk = [&](int k, long long cost) {
            if (k == count) {
                if (cost < best) {
                    best = cost;
                    ties = 1;
                    bestStrings = chosen;
                } else if (cost == best) {
                    ++ties;
                }
                return;
            }
            for (int j = 1; j <= 6; ++j) {
                const int fret = pitches[size_t(k)] - standard[j - 1];
                if (fret < 0 || fret > 24 || std::find(chosen.begin(), chosen.begin() + k, j) != chosen.begin() + k)
                    continue;
                chosen[size_t(k)] = j;
                walk(k + 1, cost + costOf(k, j));
            }
        };
        walk(0, 0);

        int string = clashString;
        const bool ok = b.assign(0, count - 1, string);
        ASSERT_EQ(ok, best != LLONG_MAX) << round;
        if (!ok)
            continue;
        long long total = 0;
        std::vector<int> result;
        for (int k = 0; k < count; ++k) {
            const int s = b.noteAt(0, k)["string"].get<int>();
            result.push_back(s);
            total += costOf(k, s);
            EXPECT_EQ(b.noteAt(0, k)["value"].get<int>(), pitches[size_t(k)] - standard[s - 1]) << round;
        }
        EXPECT_EQ(total, best) << round;
        if (ties == 1)
            EXPECT_EQ(result, bestStrings) << round;
        EXPECT_EQ(string, result.back());
        ++checked;
    }
    EXPECT_GT(checked, 30);
}
