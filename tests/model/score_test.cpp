#include "model/score.h"

#include <gtest/gtest.h>

using tavlo::Bar;

TEST(ScoreTicks, BarLengths)
{
    struct Case {
        int numerator, denominator, length;
    };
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
    copy.document["song"]["title"] = "B";
    copy.tracks[0].bars[0].beats[0].notes[0].fret = 7;
    copy.tracks[0].bars[0].beats[0].mixTableChange["tempo"]["value"] = 100;
    EXPECT_EQ(score.document["song"]["title"], "A");
    EXPECT_EQ(score.tracks[0].bars[0].beats[0].notes[0].fret, 0);
    EXPECT_EQ(score.tracks[0].bars[0].beats[0].mixTableChange["tempo"]["value"], 90);
    EXPECT_NE(copy, score);
}
