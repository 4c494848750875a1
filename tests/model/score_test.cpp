/*
 * Exercises the score model's tick arithmetic, bad-duration bookkeeping, copying and bar storage.
 * The arithmetic and flag tests run tables of inputs with their expected results. The storage
 * tests build a score that has its bars twice, as JSON lists in the document and as typed bars in
 * the tracks, and check that reserving room treats both sides alike without changing their
 * contents.
 */
#include "model/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

using tavlo::Bar;

TEST(ScoreTicks, BarLengths)
{
    struct Case {
        int numerator, denominator, length;
    };
    // A whole note is 3840 ticks, so a length is 3840 * numerator / denominator: 7/16 gives 1680
    // and 5/3 gives 6400. The last two rows try the extremes of 128 on either side.
    const Case cases[] = {{4, 4, 3840}, {6, 8, 2880}, {7, 16, 1680}, {5, 3, 6400}, {3, 4, 2880},
                          {1, 128, 30},  {128, 1, 491520}};
    for (const Case& c : cases)
        EXPECT_EQ(tavlo::barLength(c.numerator, c.denominator), c.length) << c.numerator << "/" << c.denominator;
}

TEST(ScoreTicks, BeatTicksAndExactDurations)
{
    struct Case {
        const char* name;
        int value;
        bool dotted;
        int enters, times;
        int ticks;
        double exact;
    };
    // The ticks are 3840 / value, times 3/2 if dotted, times times / enters. A sixteenth is 240
    // ticks, so seven in the time of four gives 240 * 4 / 7 = 137.14: beatTicks returns the whole
    // number 137, exactBeatTicks keeps the fraction.
    const Case cases[] = {
        {"quarter", 4, false, 1, 1, 960, 960.0},
        {"dotted quarter", 4, true, 1, 1, 1440, 1440.0},
        {"eighth triplet", 8, false, 3, 2, 320, 320.0},
        {"quintuplet sixteenth", 16, false, 5, 4, 192, 192.0},
        {"septuplet sixteenth", 16, false, 7, 4, 137, 960.0 / 7},
        {"dotted 128th", 128, true, 1, 1, 45, 45.0},
        {"whole", 1, false, 1, 1, 3840, 3840.0},
        {"dotted whole in 128:1", 1, true, 128, 1, 45, 5760.0 / 128},
        {"128th in 1:128", 128, false, 1, 128, 3840, 3840.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavlo::beatTicks(c.value, c.dotted, c.enters, c.times), c.ticks) << c.name;
        EXPECT_DOUBLE_EQ(tavlo::exactBeatTicks(c.value, c.dotted, c.enters, c.times), c.exact) << c.name;
    }
}

// A bar rebuilt after an edit keeps telling whether an edit broke it.
TEST(ScoreModel, EditedBadDurationFollowsTheReplacedBar)
{
    struct Case {
        bool oldBad, oldEdited, newBad, expected;
    };
    // The flag is expected only when the new bar is bad and the old one was either good or already
    // marked as broken by an edit. A bar that was bad before any edit, the fourth row, stays
    // unmarked.
    const Case cases[] = {
        {false, false, false, false}, {true, true, false, false}, {false, false, true, true},
        {true, false, true, false},   {true, true, true, true},
    };
    for (const Case& c : cases) {
        Bar replaced;
        replaced.badDuration = c.oldBad;
        replaced.editedBadDuration = c.oldEdited;
        Bar rebuilt;
        rebuilt.badDuration = c.newBad;
        // Start from the opposite of the expected value, so that a call which leaves the flag
        // alone fails in each row.
        rebuilt.editedBadDuration = !c.expected;
        tavlo::carryEditedBadDuration(replaced, rebuilt);
        EXPECT_EQ(rebuilt.editedBadDuration, c.expected)
            << c.oldBad << c.oldEdited << c.newBad;
    }
}

TEST(ScoreModel, CopiesAreIndependent)
{
    tavlo::Score score;
    score.document = tavlo::Json{{"song", {{"title", "A"}}}};
    score.tracks.resize(1);
    score.tracks[0].bars.resize(1);
    tavlo::Beat beat;
    beat.notes.resize(1);
    beat.mixTableChange = tavlo::Json{{"tempo", {{"value", 90}}}};
    score.tracks[0].bars[0].beats.push_back(beat);

    tavlo::Score copy = score;
    EXPECT_EQ(copy, score);
    // Change the copy at three depths, in the document, in a nested note and in a beat's own JSON,
    // because sharing at any one of them would show up in the original.
    copy.document["song"]["title"] = "B";
    copy.tracks[0].bars[0].beats[0].notes[0].fret = 7;
    copy.tracks[0].bars[0].beats[0].mixTableChange["tempo"]["value"] = 100;
    EXPECT_EQ(score.document["song"]["title"], "A");
    EXPECT_EQ(score.tracks[0].bars[0].beats[0].notes[0].fret, 0);
    EXPECT_EQ(score.tracks[0].bars[0].beats[0].mixTableChange["tempo"]["value"], 90);
    EXPECT_NE(copy, score);
}

namespace {

// A score of `bars` bars in `tracks` tracks whose lists hold exactly their
// bars, as a read leaves them at worst.
tavlo::Score tightScore(int bars, int tracks)
{
    tavlo::Score score;
    tavlo::Json headers = tavlo::Json::array();
    for (int b = 0; b < bars; ++b)
        headers.push_back({{"number", b + 1}});
    tavlo::Json trackList = tavlo::Json::array();
    for (int t = 0; t < tracks; ++t) {
        tavlo::Json measures = tavlo::Json::array();
        for (int b = 0; b < bars; ++b)
            measures.push_back({{"headerIndex", b}, {"track", t}});
        // Drop spare capacity left by push_back; otherwise the list might already have the room
        // that the tests expect reserveBarRoom to make.
        measures.get_ref<tavlo::Json::array_t&>().shrink_to_fit();
        trackList.push_back({{"measures", std::move(measures)}});
        tavlo::Track track;
        for (int b = 0; b < bars; ++b) {
            Bar bar;
            bar.headerIndex = b;
            track.bars.push_back(bar);
        }
        track.bars.shrink_to_fit();
        score.tracks.push_back(std::move(track));
    }
    headers.get_ref<tavlo::Json::array_t&>().shrink_to_fit();
    score.document = {{"song", {{"measureHeaders", std::move(headers)}, {"tracks", std::move(trackList)}}}};
    return score;
}

} // namespace

// Every bar list gets room for the bars asked for plus a sixteenth (at least
// 16), keeps its contents, and is left alone while it has the room.
TEST(ScoreBarRoom, ListsGrowByASixteenthAndKeepTheirBars)
{
    for (const auto& [bars, tracks, more] : {std::tuple{0, 1, 1}, std::tuple{5, 3, 1}, std::tuple{1000, 2, 1},
                                             std::tuple{2000, 2, 40}}) {
        SCOPED_TRACE(testing::Message() << bars << " bars, " << tracks << " tracks, room for " << more);
        tavlo::Score score = tightScore(bars, tracks);
        const tavlo::Json before = score.document;
        // Typed bars are compared with this copy afterwards, since growing a vector moves its
        // elements to new storage.
        const std::vector<tavlo::Track> typed = score.tracks;
        tavlo::reserveBarRoom(score, std::size_t(more));

        // For 1000 bars and 1 more this is 1001 + 62 = 1063; for 5 bars the minimum of 16 applies
        // and gives 22.
        const std::size_t wanted = std::size_t(bars + more) + std::max<std::size_t>(16, std::size_t(bars) / 16);
        const tavlo::Json& song = score.document["song"];
        EXPECT_GE(song["measureHeaders"].get_ref<const tavlo::Json::array_t&>().capacity(), wanted);
        for (int t = 0; t < tracks; ++t) {
            EXPECT_GE(song["tracks"][std::size_t(t)]["measures"].get_ref<const tavlo::Json::array_t&>().capacity(),
                      wanted);
            EXPECT_GE(score.tracks[std::size_t(t)].bars.capacity(), wanted);
        }
        EXPECT_EQ(score.document, before);
        for (int t = 0; t < tracks; ++t)
            EXPECT_EQ(score.tracks[std::size_t(t)].bars, typed[std::size_t(t)].bars);

        // With the room there, nothing moves.
        const Bar* kept = score.tracks[0].bars.data();
        const tavlo::Json* keptHeaders = song["measureHeaders"].get_ref<const tavlo::Json::array_t&>().data();
        // The bar count has not changed, so the same request already fits. Unchanged data pointers
        // show that neither list was reallocated.
        tavlo::reserveBarRoom(score, std::size_t(more));
        EXPECT_EQ(score.tracks[0].bars.data(), kept);
        EXPECT_EQ(song["measureHeaders"].get_ref<const tavlo::Json::array_t&>().data(), keptHeaders);
    }
}

// A document without the usual lists still gives the typed bars their room.
TEST(ScoreBarRoom, DocumentsWithoutBarListsLeaveTheTypedBarsTheirRoom)
{
    // In turn: a null document, an empty object, a song that is a number, and a song whose headers
    // are a string and whose first track is a number.
    for (const tavlo::Json& document :
         {tavlo::Json(), tavlo::Json::object(), tavlo::Json{{"song", 3}},
          tavlo::Json{{"song", {{"measureHeaders", "none"}, {"tracks", {1, tavlo::Json{{"measures", {}}}}}}}}}) {
        SCOPED_TRACE(document.dump());
        tavlo::Score score = tightScore(20, 1);
        score.document = document;
        EXPECT_NO_THROW(tavlo::reserveBarRoom(score, 1));
        // The lookup must not add missing keys either, which indexing a JSON object for writing
        // would do.
        EXPECT_EQ(score.document, document);
        // 20 bars plus 1 more plus the minimum of 16 makes 37.
        EXPECT_GE(score.tracks[0].bars.capacity(), 37u);
    }
}
