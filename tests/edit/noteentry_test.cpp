// What note entry keeps between keys: the two-digit fret rule, the duration
// steps, the pane overrides and the one clipboard content.

#include "edit/noteentry.h"

#include <gtest/gtest.h>

#include <thread>

using tavlo::Json;
using tavlo::editing::NoteEntry;

// A digit is entered at once and also waits. The next digit joins it as ten times the first plus
// the second, or else is entered alone and waits in its place.
TEST(NoteEntryDigits, TwoDigitsJoinWithinTheTimeoutAndTheLimit)
{
    struct Case {
        const char* name;
        int first, second, limit, timeoutMs, override;
        int fret;     // entered by the second digit
        int pending;  // waiting after it
    };
    // With limit 24, 2 then 4 gives 24, but 2 then 5 would give 25, so 5 is entered alone. A
    // timeout of 0 leaves no time to join, and with a fret override 1 then 7 stays 7, although 17
    // is within the limit.
    const Case cases[] = {
        {"joined", 1, 2, 99, 60000, -1, 12, -1},
        {"joined at the limit", 2, 4, 24, 60000, -1, 24, -1},
        {"over the limit", 2, 5, 24, 60000, -1, 5, 5},
        {"timed out", 1, 2, 99, 0, -1, 2, 2},
        {"a pane's fret never joins", 1, 7, 99, 60000, 7, 7, 7},
    };
    for (const Case& c : cases) {
        NoteEntry entry;
        EXPECT_EQ(entry.pendingDigit(), -1) << c.name;
        EXPECT_EQ(entry.typeDigit(c.first, c.limit, c.timeoutMs), c.first) << c.name;
        EXPECT_EQ(entry.pendingDigit(), c.first) << c.name;
        // Most cases pass -1, which means no override. It is set after the first digit, so only
        // the second one meets it.
        entry.overrideFret(c.override);
        EXPECT_EQ(entry.typeDigit(c.second, c.limit, c.timeoutMs), c.fret) << c.name;
        EXPECT_EQ(entry.pendingDigit(), c.pending) << c.name;
    }

    NoteEntry entry;
    entry.typeDigit(1, 99, 60000);
    entry.clearDigit();
    EXPECT_EQ(entry.typeDigit(2, 99, 60000), 2) << "a cleared digit does not join";
    // The 2 entered alone above was still waiting, so it joins here; the joined 23 then leaves
    // nothing for the 4.
    EXPECT_EQ(entry.typeDigit(3, 99, 60000), 23);
    EXPECT_EQ(entry.typeDigit(4, 99, 60000), 4) << "a joined fret leaves nothing waiting";
}

TEST(NoteEntryDigits, TheTimeoutCountsFromTheLastDigit)
{
    NoteEntry entry;
    entry.typeDigit(1, 99, 40);
    // sleep_for may last longer than asked but not shorter, so the 40 ms timeout has surely
    // passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(entry.typeDigit(2, 99, 40), 2) << "too late: the second digit waits itself";
    EXPECT_EQ(entry.typeDigit(3, 99, 10000), 23) << "and joins the next one in time";
}

// The value is the note's denominator, so a shorter step doubles it (4 to 8) and a longer one
// halves it (4 to 2). At 64 and at 1 the step returns false and keeps the value.
TEST(NoteEntryDuration, StepsHalveAndDoubleWithinWholeAndSixtyFourth)
{
    struct Step {
        int value;
        bool shorter;
        int expected;
        bool changed;
    };
    const Step steps[] = {{4, true, 8, true},   {4, false, 2, true},  {64, true, 64, false},
                          {1, false, 1, false}, {32, true, 64, true}, {2, false, 1, true}};
    for (const Step& s : steps) {
        NoteEntry entry;
        // Starting from the entry's own duration keeps its other members complete; the dot is set
        // to show that a step leaves it alone.
        Json start = entry.duration();
        start["value"] = s.value;
        start["isDotted"] = true;
        entry.setDuration(start);
        EXPECT_EQ(entry.stepDuration(s.shorter), s.changed) << s.value << s.shorter;
        EXPECT_EQ(entry.duration().at("value"), s.expected) << s.value << s.shorter;
        EXPECT_EQ(entry.duration().at("isDotted"), true) << "only the note value steps";
    }
}

TEST(NoteEntryDuration, ANewScoreEntersQuartersAtVelocityNinetyFive)
{
    NoteEntry entry;
    // This is a copy, so it still holds the starting duration after the changes below.
    const Json fresh = entry.duration();
    EXPECT_EQ(fresh.value("value", 0), 4);
    EXPECT_EQ(entry.velocity(), 95);
    Json sixteenth = fresh;
    sixteenth["value"] = 16;
    entry.setDuration(sixteenth);
    // Duration, velocity and tuplet are all changed first, so that what the reset restores and
    // what it leaves can be seen.
    entry.setVelocity(31);
    entry.setTuplet(5);
    entry.resetDurationAndVelocity();
    EXPECT_EQ(entry.duration(), fresh);
    EXPECT_EQ(entry.velocity(), 95);
    EXPECT_EQ(entry.tuplet(), 5) << "the tuplet choice stays";
}

// An unset override reads as -1 and an empty clipboard as null. Keeping notes drops the bars and
// keeping bars drops the notes, so a paste never has to choose between two contents.
TEST(NoteEntryState, OverridesClearTogetherAndTheClipboardHoldsOneKind)
{
    NoteEntry entry;
    entry.overrideFret(3);
    entry.overridePitch(40);
    entry.preferString(2);
    entry.clearOverrides();
    EXPECT_EQ(entry.fretOverride(), -1);
    EXPECT_EQ(entry.pitchOverride(), -1);
    EXPECT_EQ(entry.preferredString(), -1);

    entry.keepClipboardNotes(Json{{"beats", 1}});
    EXPECT_FALSE(entry.clipboardNotes().is_null());
    entry.keepClipboardBars(Json{{"headers", Json::array()}});
    EXPECT_TRUE(entry.clipboardNotes().is_null());
    EXPECT_FALSE(entry.clipboardBars().is_null());
    // The switch is tried in the other direction too, and the new notes replace the first ones.
    entry.keepClipboardNotes(Json{{"beats", 2}});
    EXPECT_TRUE(entry.clipboardBars().is_null());
    EXPECT_EQ(entry.clipboardNotes(), (Json{{"beats", 2}}));
    entry.clearClipboard();
    EXPECT_TRUE(entry.clipboardNotes().is_null());
    EXPECT_TRUE(entry.clipboardBars().is_null());
}
