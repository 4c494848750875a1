/*
 * Checks small functions that turn score values into labels or offsets: bend amounts, tuning
 * presets, the transposition suggested by a tuning, and jump directions. They are independent of
 * each other and need no page. Most tests are tables of input and expected result.
 */
#include "score/bendamount.h"
#include "score/tuninglabel.h"
#include "layout_support.h"
#include "score/tunings.h"
#include "view/barspacing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavlo;

// Four quarter tones make a whole tone, so 13 is three whole tones and a quarter: "3 1/4".
// allowFull changes only a bend of exactly one whole tone, which becomes "full" in either
// direction and loses its minus sign.
TEST(BendAmountText, QuarterTonesAsWholeTonesAndFractions)
{
    // Negative amounts use the typographic minus, not the ASCII hyphen.
    const QString minus(QChar(0x2212));
    struct Case {
        int quarterTones;
        bool allowFull;
        QString text;
    } cases[] = {
        {0, true, "0"},           {4, true, "full"},        {-4, true, "full"},
        {4, false, "1"},          {1, false, "1/4"},        {2, false, "1/2"},
        {3, false, "3/4"},        {5, false, "1 1/4"},      {6, true, "1 1/2"},
        {12, true, "3"},          {-2, false, minus + "1/2"}, {-7, false, minus + "1 3/4"},
        {1, true, "1/4"},         {-6, false, minus + "1 1/2"}, {13, true, "3 1/4"},
        {-8, true, minus + "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bendAmountText(c.quarterTones, c.allowFull), c.text) << c.quarterTones;
}

// A preset line holds pitches, program, label and name, split by "|". The label may be empty but
// the name may not, and pitches and programs above 127 drop the line.
TEST(Tunings, ParsesPresetLinesAndSkipsMalformedOnes)
{
    const QString text = QStringLiteral(
        "[Guitar]\n"
        "1=40,45,50,55,59,64|24|Std|Standard\r\n"
        "2=38,45,50,55,59,64|24||Drop D\n"
        "3=40,45,50|24|x\n"             // three pieces
        "4=40,45,128|24|x|Bad pitch\n"
        "5=40,45|130|x|Bad program\n"
        "6=40,45|24|x|  \n"             // empty name
        "no equals sign\n"
        "7= 43 , 38 |33| Bj |Banjo\n");
    const std::vector<tunings::Tuning> list = tunings::parse(text);
    ASSERT_EQ(list.size(), 3u);
    // Files list the lowest string first, while the model starts with string 1, the highest, so
    // the pitches are reversed.
    EXPECT_EQ(list[0].pitches, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(list[0].label, "Std");
    EXPECT_EQ(list[0].name, "Standard");
    EXPECT_EQ(list[0].program, 24);
    EXPECT_TRUE(list[1].label.isEmpty());
    // The order is reversed, not sorted: 43, 38 becomes 38, 43. Spaces around the values are
    // trimmed.
    EXPECT_EQ(list[2].pitches, (std::vector<int>{38, 43}));
    EXPECT_EQ(list[2].label, "Bj");
}

TEST(Tunings, NoShippedFileGivesNoPresetsAndNoLabel)
{
    // A folder without "Tunings.dat" gives no presets, and no preset labels a tuning.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const std::vector<tunings::Tuning> none = tunings::loadFrom(empty.path());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(tunings::presetLabel(layouttest::guitar().tuning, none).isEmpty());
    EXPECT_TRUE(tuningLibraryLabel(layouttest::guitar().tuning).isEmpty());
}

// Each string is compared with standard tuning, and an offset counts only if enough strings share
// it. Strings tuned 2 semitones low give +2. Percussion tracks give 0 whatever their tuning.
TEST(AutomaticTransposition, SharedOffsetOfTwoThirdsOfTheStrings)
{
    struct Case {
        std::vector<int> tuning;
        bool percussion;
        int expected;
    } cases[] = {
        {{64, 59, 55, 50, 45, 40}, false, 0},
        {{62, 57, 53, 48, 43, 38}, false, 2},   // a whole tone down
        {{64, 59, 55, 50, 45, 38}, false, 0},   // drop D: five strings agree on 0
        {{66, 61, 57, 52, 47, 42}, false, -2},
        {{64, 59, 55, 50, 45, 40, 35}, false, 0},
        {{43, 38, 33, 28}, false, 0},           // four-string bass
        {{42, 37, 32, 27}, false, 1},
        {{60, 50, 40, 30, 20, 10}, false, 0},   // nothing shared
        {{64, 59, 55, 50, 45, 40}, true, 0},
    };
    for (const Case& c : cases) {
        Track t;
        t.tuning = c.tuning;
        t.stringCount = static_cast<int>(c.tuning.size());
        t.isPercussion = c.percussion;
        EXPECT_EQ(automaticTransposition(t), c.expected) << c.tuning.size() << " strings, first " << c.tuning[0];
    }
    // A track without strings has nothing to compare and gives 0.
    EXPECT_EQ(automaticTransposition(Track{}), 0);
}

// Only the opening words are shortened; the part after "al" stays as written. "Da Segno Segno" has
// to be recognised before the shorter "Da Segno", or the second word would be left over.
TEST(DirectionText, JumpNamesAreAbbreviated)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Da Capo al Coda", "D.C. al Coda"},
        {"Da Segno Segno al Fine", "D.S.S. al Fine"},
        {"Da Segno al Double Coda", "D.S. al Double Coda"},
        {"Da Capo", "D.C."},
        {"Da Coda", "To Coda"},
        {"Da Double Coda", "To Double Coda"},
        {"Fine", "Fine"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(directionText(name), shown) << name;
}
