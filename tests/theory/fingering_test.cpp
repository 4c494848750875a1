/*
 * Tests two ways of putting MIDI pitches on strings: timed notes of a track through
 * midiImport::place, and single chords through midiChord::place. The first fills a map from note
 * number to string index, counted from 0, and notes that overlap in time need different strings.
 * The second numbers strings from 1 and adds a fret. Helpers build the notes and add up a chord's
 * cost, so placements and totals can be compared exactly.
 */
#include "theory/fingering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace tavlo;
using midiImport::Note;

namespace {

const std::vector<int> standard = {64, 59, 55, 50, 45, 40};

// Notes are numbered 0, 1, 2 in list order, because the size is read before the push; the expected
// maps use these numbers as keys.
std::vector<Note> notesOf(std::initializer_list<std::tuple<int, int, int>> list)
{
    std::vector<Note> out;
    for (const auto& [start, end, pitch] : list)
        out.push_back({start, end, pitch, 100, 0, static_cast<int>(out.size())});
    return out;
}

// Two strings (50, 40) and four notes that the greedy pass cannot place but
// the full search can, followed by `fillers` notes of pitch 60 that each add a
// branch the full search must exhaust before it gives up.
std::vector<Note> budgetFixture(int fillers)
{
    // On strings 50 and 40 both 45s need the 40 string. The first overlaps 55 and forces it onto
    // the 50 string; 55 overlaps 70 and forces that onto the 40 string, where 70 still sounds at
    // 400 when the last 45 starts.
    std::vector<Note> notes = notesOf({{0, 100, 45}, {50, 300, 55}, {250, 500, 70}, {400, 600, 45}});
    // The fillers start after tick 600 and never overlap, so each is free to take either string:
    // ten allow 1024 combinations, twenty 1048576.
    for (int i = 0; i < fillers; ++i)
        notes.push_back({1000 + 200 * i, 1100 + 200 * i, 60, 100, 0, static_cast<int>(notes.size())});
    return notes;
}

}  // namespace

TEST(ImportFingering, StringsOfSingleNotesAndChords)
{
    // Times are half-open: a note ending at 1920 frees its string for one starting there, while an
    // end at 1921 pushes the second 45 to index 5. Percussion may lie below the tuning and lands
    // on index 0, but a pitch of -1 is refused even there.
    struct Case {
        const char* what;
        std::vector<Note> notes;
        bool percussion;
        bool ok;
        std::map<int, int> strings;
    } cases[] = {
        {"empty", {}, false, true, {}},
        {"open high E", notesOf({{0, 480, 64}}), false, true, {{0, 0}}},
        {"open A, not fret 5", notesOf({{0, 480, 45}}), false, true, {{0, 4}}},
        {"open chord", notesOf({{0, 480, 50}, {0, 480, 40}, {0, 480, 45}}), false, true, {{0, 3}, {1, 5}, {2, 4}}},
        {"below the lowest string", notesOf({{0, 480, 39}}), false, false, {}},
        {"percussion below every string", notesOf({{0, 480, 39}}), true, true, {{0, 0}}},
        {"percussion kick", notesOf({{0, 480, 36}}), true, true, {{0, 0}}},
        {"pitch 128", notesOf({{0, 480, 128}}), false, false, {}},
        {"pitch -1 on percussion", notesOf({{0, 480, -1}}), true, false, {}},
        {"seven at once", notesOf({{0, 9, 40}, {0, 9, 45}, {0, 9, 50}, {0, 9, 55}, {0, 9, 59}, {0, 9, 64}, {0, 9, 70}}),
         false, false, {}},
        {"ending and starting on one tick share", notesOf({{0, 1920, 45}, {1920, 3840, 45}}), false, true,
         {{0, 4}, {1, 4}}},
        {"overlap moves to the next string", notesOf({{0, 1921, 45}, {1920, 3840, 45}}), false, true,
         {{0, 4}, {1, 5}}},
    };
    for (const Case& c : cases) {
        // The stray entry must be gone after a success, which shows that place replaces the map
        // instead of adding to it.
        std::map<int, int> strings{{99, 1}};
        EXPECT_EQ(midiImport::place(c.notes, standard, c.percussion, strings), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(strings, c.strings) << c.what;
        }
    }
}

TEST(ImportFingering, FullSearchFindsWhatTheGreedyPassMissesAndEmptyTuning)
{
    // 52 takes the middle string at fret 2, so 53 must go to the low string,
    // where 45 later finds no room; the full search puts 52 on the low string.
    const std::vector<Note> notes = notesOf({{0, 100, 52}, {50, 300, 53}, {200, 300, 45}});
    const std::vector<int> tuning = {60, 50, 40};
    std::map<int, int> strings;
    EXPECT_FALSE(midiImport::placeGreedy(notes, tuning, false, strings));
    EXPECT_TRUE(midiImport::place(notes, tuning, false, strings));
    EXPECT_EQ(strings, (std::map<int, int>{{0, 2}, {1, 1}, {2, 2}}));
    EXPECT_FALSE(midiImport::place(notesOf({{0, 1, 60}}), {}, false, strings));
    EXPECT_FALSE(midiImport::place(notesOf({{0, 1, 60}}), {}, true, strings));
    EXPECT_TRUE(midiImport::place({}, {}, false, strings));
}

TEST(ImportFingering, BudgetFixtureFallsBackToTheSearchAndItsLimit)
{
    const std::vector<int> tuning = {50, 40};
    std::map<int, int> strings;
    const std::vector<Note> solvable = budgetFixture(0);
    EXPECT_FALSE(midiImport::placeGreedy(solvable, tuning, false, strings));
    // At most two notes sound together, so two strings look enough by count, and the conflict
    // shows up only when assignments are tried.
    EXPECT_FALSE(midiImport::place(solvable, tuning, false, strings));  // the density check passes, the search fails

    EXPECT_FALSE(midiImport::place(budgetFixture(10), tuning, false, strings));
    // Giving up differs from finding no answer: ten fillers return false, twenty must throw, and a
    // plain return is recorded as a failure.
    try {
        midiImport::place(budgetFixture(20), tuning, false, strings);
        ADD_FAILURE() << "no budget error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Fingering search is too complex for this tuning. Choose another tuning or simplify "
                               "overlapping notes.");
    }
}

TEST(ImportFingering, ReentrantOnEightThreads)
{
    std::vector<Note> notes;
    // The lowest note of each step lasts 480 ticks instead of 240 and runs into the next step, so
    // up to five notes sound at once on six strings.
    for (int i = 0; i < 2000; ++i)
        for (int p : {45, 52, 57, 60})
            notes.push_back({i * 240, i * 240 + 240 + (p == 45 ? 240 : 0), p + i % 5, 100, 0, static_cast<int>(notes.size())});
    std::map<int, int> reference;
    ASSERT_TRUE(midiImport::place(notes, standard, false, reference));
    ASSERT_EQ(reference.size(), notes.size());
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Apart from the atomic counter, the threads only read what they capture and write to
            // a map of their own, so a differing result would point to state shared inside place.
            std::map<int, int> strings;
            if (midiImport::place(notes, standard, false, strings) && strings == reference)
                ++same;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(same.load(), 8);
}

namespace {

struct ChordResult {
    bool ok;
    std::vector<std::pair<int, int>> placed;  // string, fret
    int total;
};

ChordResult chord(const std::vector<int>& pitches, const std::vector<int>& tuning, int capo, int limit,
                  const std::vector<bool>& avoided = {}, bool banjo = false)
{
    // The 9, 9 entry is a leftover for place to remove; the refusal tests rely on it to notice an
    // untouched result.
    std::vector<midiChord::Fingering> result{{9, 9}};
    ChordResult r{midiChord::place(pitches, tuning, capo, limit, avoided, result, banjo), {}, 0};
    for (size_t p = 0; p < result.size(); ++p) {
        r.placed.emplace_back(result[p].string, result[p].fret);
        // The avoided list is indexed by the string number itself, so index 0 is unused and
        // {false, false, true} marks string 2.
        const bool avoid = static_cast<size_t>(result[p].string) < avoided.size() && avoided[result[p].string];
        r.total += 12 * std::abs(result[p].string - static_cast<int>(p + 1)) + 3 * result[p].fret + (avoid ? 35 : 0);
    }
    return r;
}

}  // namespace

TEST(MidiChordPlacement, CheapestDistinctStrings)
{
    ChordResult r = chord({64, 60, 55}, standard, 0, 24);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 0}}));
    EXPECT_EQ(r.total, 3);

    r = chord({64, 60, 55}, standard, 0, 24, {false, false, true});
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 0}}));
    // Staying costs 3 + 35. Moving 60 to string 3 and 55 to string 4, both at fret 5, would avoid
    // string 2 but cost 27 + 27 = 54.
    EXPECT_EQ(r.total, 38);

    // A short avoided list reads false past its end.
    r = chord({64, 60, 55}, standard, 0, 24, {false});
    EXPECT_EQ(r.total, 3);

    r = chord({64, 59}, standard, 0, 0);
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    EXPECT_FALSE(chord({60}, standard, 0, 0).ok);

    r = chord({66}, standard, 2, 24);
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{1, 0}}));

    // The most constrained pitch is placed first: 40 can only go on string 6.
    r = chord({45, 40}, standard, 0, 24);
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{5, 0}, {6, 0}}));
}

TEST(MidiChordPlacement, RefusalsLeaveAnEmptyResult)
{
    // With capo 2 the lowest string sounds 42, above the 41 asked for. 40 and 41 both lie below
    // the 45 string and would have to share string 6.
    struct Case {
        const char* what;
        std::vector<int> pitches;
        std::vector<int> tuning;
        int capo;
        int limit;
    } cases[] = {
        {"17 strings", {60}, std::vector<int>(17, 40), 0, 24},
        {"no strings", {60}, {}, 0, 24},
        {"no pitch", {}, standard, 0, 24},
        {"pitch 128", {128}, standard, 0, 24},
        {"pitch -1", {-1}, standard, 0, 24},
        {"limit 256", {60}, standard, 0, 256},
        {"limit -1", {60}, standard, 0, -1},
        {"seven pitches", {40, 45, 50, 55, 59, 64, 69}, standard, 0, 24},
        {"below every string", {39}, standard, 0, 24},
        {"below the capo", {41}, standard, 2, 24},
        {"two pitches, one string", {40, 41}, standard, 0, 24},
    };
    for (const Case& c : cases) {
        const ChordResult r = chord(c.pitches, c.tuning, c.capo, c.limit);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.placed.empty()) << c.what;
    }
    // Sixteen strings and sixteen pitches still fit.
    std::vector<int> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(100 - 5 * i);
    EXPECT_TRUE(chord(sixteen, sixteen, 0, 24).ok);
}

TEST(MidiChordPlacement, BanjoFifthStringCountsTheCapoAboveFretFive)
{
    const std::vector<int> banjo = {62, 59, 55, 50, 67};
    // With capo 7 the long strings sound 69, 66, 62 and 57 open, while string 5 adds only 7 - 5 =
    // 2 and sounds 69.
    ChordResult r = chord({71, 69, 66, 62, 57}, banjo, 7, 15, {}, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{1, 2}, {5, 0}, {2, 0}, {3, 0}, {4, 0}}));
    // 71 costs 6 for two frets, 69 costs 36 for lying three strings from its place, and the other
    // three are one string off at 12 each.
    EXPECT_EQ(r.total, 78);
    // Without the banjo flag the fifth string takes the whole capo and the chord does not fit.
    EXPECT_FALSE(chord({71, 69, 66, 62, 57}, banjo, 7, 15).ok);
    // Without a capo the short string ends five frets early: 67 + 20 is beyond it.
    EXPECT_TRUE(chord({87}, {0, 0, 0, 0, 67}, 0, 20, {}, false).ok);
    EXPECT_FALSE(chord({87}, {0, 0, 0, 0, 67}, 0, 20, {}, true).ok);
    EXPECT_TRUE(chord({82}, {0, 0, 0, 0, 67}, 0, 20, {}, true).ok);
    // A negative capo adds no frets.
    EXPECT_FALSE(chord({39}, standard, -1, 24).ok);
    // The flag only means a five-string banjo.
    r = chord({69}, {67, 59, 55, 50, 45, 40}, 3, 24, {}, true);
    // String 1 sounds 70 with the capo, too high for 69, so string 2, open at 62, takes it at fret
    // 7.
    EXPECT_EQ(r.placed, (std::vector<std::pair<int, int>>{{2, 7}}));
}
