/*
 * Checks the playable shapes chords::voicings offers for a chord on a given tuning. Each call
 * passes a definition, the open pitches, a capo fret, a difficulty from 0 (simple) to 2 (widest)
 * and the number of frets, and returns JSON records whose "strings" hold one fret per string. The
 * tests turn these back into pitches by adding the open string, then check order, span, chord
 * tones and the limits of the search.
 */
#include "theory/chorddiagrams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tavlo;
using chords::Definition;

namespace {

// Open pitches from string 1 down to the low E, so a higher index is a lower string, and the last
// sounding index carries the bass.
const std::vector<int> standard = {64, 59, 55, 50, 45, 40};

Definition chord(int root, int type)
{
    Definition d;
    d.root = root;
    d.bass = root;
    d.type = type;
    return d;
}

// -1 stands for a muted string and 0 for an open one, so code that computes a pitch has to test
// for >= 0 first.
std::vector<int> fretsOf(const Json& record)
{
    std::vector<int> frets;
    for (const Json& f : record["strings"])
        frets.push_back(f.get<int>());
    return frets;
}

}  // namespace

TEST(ChordVoicings, CMajorStartsWithTheOpenShape)
{
    const std::vector<Json> list = chords::voicings(chord(0, 0), standard, 0, 1, 24);
    ASSERT_FALSE(list.empty());
    // Sounds 64, 60, 55, 52 and 48, that is E, C, G, E and C from the top, with C in the bass and
    // the low E string muted.
    EXPECT_EQ(fretsOf(list.front()), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    EXPECT_EQ(list.front()["firstFret"], 1);
    EXPECT_EQ(list.front()["root"]["value"], 0);
    EXPECT_TRUE(list.front()["barres"].empty());
    int previousWindow = 0;
    for (const Json& record : list) {
        const std::vector<int> frets = fretsOf(record);
        ASSERT_EQ(frets.size(), 6u);
        EXPECT_NE(frets, (std::vector<int>{-1, 1, 0, 2, 3, -1}));  // contained in the open shape
        EXPECT_NE(frets[5], 0);                                     // a low E is no C bass
        const int window = record["firstFret"].get<int>();
        // Shapes come ordered by first fret, lowest first; equal values may follow one another.
        EXPECT_GE(window, previousWindow);
        previousWindow = window;
        // Medium: within four frets, no muted string inside the shape.
        int lo = 100, hi = 0, first = -1, last = -1;
        for (int s = 0; s < 6; ++s) {
            if (frets[size_t(s)] > 0) {
                lo = std::min(lo, frets[size_t(s)]);
                hi = std::max(hi, frets[size_t(s)]);
            }
            if (frets[size_t(s)] >= 0) {
                if (first < 0)
                    first = s;
                last = s;
            }
        }
        if (hi > 0) {
            EXPECT_LT(hi - lo, 4);
        }
        for (int s = first; s <= last; ++s)
            EXPECT_GE(frets[size_t(s)], 0);
    }
}

TEST(ChordVoicings, PowerChordsAreRootFifthAndOctaveOnNeighbouringStrings)
{
    const std::vector<Json> list = chords::voicings(chord(4, 14), standard, 0, 2, 24);
    ASSERT_GT(list.size(), 1u);
    for (const Json& record : list) {
        const std::vector<int> frets = fretsOf(record);
        std::vector<int> sounding;
        for (int s = 0; s < 6; ++s)
            if (frets[size_t(s)] >= 0)
                sounding.push_back(s);
        ASSERT_EQ(sounding.size(), 3u);
        // Three sounding strings that lie two apart from first to last must be neighbours.
        EXPECT_EQ(sounding[2] - sounding[0], 2);
        const auto pitch = [&](int s) { return standard[size_t(s)] + frets[size_t(s)]; };
        // The last index is the lowest string. For the open E shape the pitches are 40, 47 and 52:
        // 40 % 12 = 4 is the root, 7 above it the fifth and 12 above it the octave.
        EXPECT_EQ(pitch(sounding[2]) % 12, 4);
        EXPECT_EQ(pitch(sounding[1]), pitch(sounding[2]) + 7);
        EXPECT_EQ(pitch(sounding[0]), pitch(sounding[2]) + 12);
    }
    // The open E shape and its moved copies are both there.
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [](const Json& r) { return fretsOf(r) == std::vector<int>{-1, -1, -1, 2, 2, 0}; }));
}

TEST(ChordVoicings, RefusalsLimitsAndOmissions)
{
    Definition noFifth = chord(0, 0);
    // Unlike chords::intervals, the search respects omissions: G, pitch class 7, must not sound on
    // any string.
    noFifth.omissions[2] = true;
    const std::vector<Json> withoutFifth = chords::voicings(noFifth, standard, 0, 2, 24);
    ASSERT_FALSE(withoutFifth.empty());
    for (const Json& record : withoutFifth) {
        const std::vector<int> frets = fretsOf(record);
        for (int s = 0; s < 6; ++s)
            if (frets[size_t(s)] >= 0) {
                EXPECT_NE((standard[size_t(s)] + frets[size_t(s)]) % 12, 7);
            }
    }

    Definition thirteenth = chord(0, 1);
    thirteenth.extension = 3;
    const chords::Intervals degrees = chords::intervals(thirteenth);
    // Guards the refusal below: it makes sense only if all seven degrees are present, one more
    // than six strings can sound.
    ASSERT_TRUE(std::all_of(degrees.begin(), degrees.end(), [](int i) { return i >= 0; }));
    struct Refusal {
        const char* what;
        Definition d;
        std::vector<int> tuning;
    };
    const Refusal refusals[] = {
        {"eight strings", chord(0, 0), {64, 59, 55, 50, 45, 40, 35, 30}},
        {"seven classes on six strings", thirteenth, standard},
        {"no tuning", chord(0, 0), {}},
    };
    for (const Refusal& r : refusals)
        EXPECT_TRUE(chords::voicings(r.d, r.tuning, 0, 2, 24).empty()) << r.what;

    // Three frets above the capo: window 1 only, frets 1 to 3.
    const std::vector<Json> short_ = chords::voicings(chord(0, 0), standard, 2, 2, 5);
    ASSERT_FALSE(short_.empty());
    for (const Json& record : short_) {
        EXPECT_EQ(record["firstFret"], 1);
        for (int f : fretsOf(record))
            EXPECT_LE(f, 3);
    }

    // Simple keeps shapes within three frets.
    for (const Json& record : chords::voicings(chord(9, 4), standard, 0, 0, 24)) {
        int lo = 100, hi = 0;
        for (int f : fretsOf(record))
            if (f > 0) {
                lo = std::min(lo, f);
                hi = std::max(hi, f);
            }
        if (hi > 0) {
            // Three frets means a difference of at most 2, for example frets 5 to 7.
            EXPECT_LE(hi - lo, 2);
        }
    }

    // The widest search stops at the result cap, and at the node cap for a
    // thirteenth chord.
    const std::vector<int> seven = {64, 59, 55, 50, 45, 40, 35};
    // Seven strings are accepted, whereas the eight above were refused. This chord has enough
    // shapes to fill the list exactly.
    EXPECT_EQ(chords::voicings(chord(0, 0), seven, 0, 2, 99).size(), size_t(chords::voicingResultLimit));
    // Only an upper bound here, since the node cap may end the search before the list is full.
    EXPECT_LE(chords::voicings(thirteenth, seven, 0, 2, 99).size(), size_t(chords::voicingResultLimit));
    // Pitches above 127 are never offered.
    for (const Json& record : chords::voicings(chord(0, 0), {120, 115, 110, 105}, 0, 2, 24)) {
        const std::vector<int> frets = fretsOf(record);
        const int open[] = {120, 115, 110, 105};
        // The top string can go up to fret 7, as 120 + 7 = 127; a muted string counts as open - 1
        // and passes.
        for (int s = 0; s < 4; ++s)
            EXPECT_LE(open[s] + frets[size_t(s)], 127);
    }
}
