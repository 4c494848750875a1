/*
 * Builds small tracks in memory and checks the horizontal spacing that computeBarSpacing works out
 * for one bar at a time. The result holds where the content starts, a fixed and a content width,
 * and an x position for each tick that has a column. Expected values are rebuilt from millimetre
 * and unit constants, or taken as the difference between a bar and a changed copy of it, so that
 * only the effect under test counts. Tests that compare variants copy the track or build it anew
 * for each case, so one case's change can't leak into the next.
 */
#include "layout_support.h"
#include "view/barspacing.h"
#include "view/glyphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

constexpr double mm = unitsPerMm;

// The defaults give 100 % note spacing, no progressive scaling and no notation staff, so a test
// names just what it varies. The head cache is new on each call, which keeps results independent
// of earlier calls.
BarSpacing space(const Track& track, int bar, int noteSpacing = 100, int progressive = 0, bool notation = false)
{
    BarSpacingOptions o;
    o.noteSpacing = noteSpacing;
    o.progressiveScaling = progressive;
    o.showNotation = notation;
    o.musicFontFamily = musicFamily();
    NoteHeadCache heads;
    return computeBarSpacing(track, bar, o, heads);
}

// Ticks are absolute, not offsets into the bar: the first bar starts at 960, which is also the
// length of a quarter. at() throws for a tick without a column, so a missing column fails the test
// instead of reading as 0.
double gap(const BarSpacing& s, int fromTick, int toTick)
{
    return s.beatX.at(toTick) - s.beatX.at(fromTick);
}

}  // namespace

TEST(BarSpacing, OpeningOfTheFirstBar)
{
    const double s = (5.5 + 5.8 + 5) * mm;  // time signature, clef, 5 mm; key C shows no sign
    Track plain = guitar(1);
    addBeat(plain.bars[0], 1, {{1, 0}});
    const BarSpacing a = space(plain, 0, 100, 0, true);
    EXPECT_DOUBLE_EQ(a.contentStart, s);
    EXPECT_DOUBLE_EQ(a.fixedWidth, s + 1.75 * mm);

    // An opening repeat moves the content start by 6 mm, and the 1.75 mm that the plain bar has
    // beyond its content start no longer shows in the fixed width.
    Track repeated = plain;
    repeated.bars[0].isRepeatOpen = true;
    const BarSpacing b = space(repeated, 0, 100, 0, true);
    EXPECT_DOUBLE_EQ(b.contentStart, s + 6 * mm);
    EXPECT_DOUBLE_EQ(b.fixedWidth, s + 6 * mm);

    // The opening repeat is still set here, so the closing one adds 2 mm on top of the 6 mm.
    repeated.bars[0].repeatClose = 1;
    EXPECT_DOUBLE_EQ(space(repeated, 0, 100, 0, true).fixedWidth, s + 8 * mm);
}

TEST(BarSpacing, KeySignatureSignsIncludeCancellingNaturals)
{
    // The expected count is the larger of the two signatures: 3 to 1 sharps takes one sharp and
    // two naturals, while 2 sharps to 3 flats takes just the three flats. An unchanged key shows
    // nothing, and keys beyond seven signs count as 7.
    struct Case {
        int previous, key, signs;
    } cases[] = {{3, 1, 3}, {2, -3, 3}, {3, 0, 3}, {0, 4, 4}, {-2, -5, 5}, {-5, -2, 5}, {1, 1, 0}, {9, -9, 7}};
    for (const Case& c : cases) {
        // The key change is measured in the second bar, because the first one also makes room for
        // the clef and the time signature.
        Track t = guitar(2);
        t.bars[0].key = c.previous;
        t.bars[1].key = c.key;
        addBeat(t.bars[0], 1, {{1, 0}});
        addBeat(t.bars[1], 1, {{1, 0}});
        EXPECT_NEAR(space(t, 1, 100, 0, true).contentStart, 5 * mm + c.signs * 1.75 * mm, 1e-9)
            << c.previous << " -> " << c.key;
        t.isPercussion = true;
        EXPECT_NEAR(space(t, 1, 100, 0, true).contentStart, 5 * mm, 1e-9) << "no key on a drum staff";
    }
}

TEST(BarSpacing, ColumnExtentsSetTheTightestGap)
{
    // Sixteenths at 50 % note spacing are closer rhythmically than their
    // fret numbers allow, so the glyph extents decide the gap.
    struct Case {
        int firstFret;
        double expected;
    } cases[] = {
        {5, 0.75 + 6.1 + 6.8},  // plain digit columns: -6.8 / 6.1
        {10, 0.75 + 9 + 6.8},   // a 10th fret reaches 9 to the right
    };
    for (const Case& c : cases) {
        Track t = guitar(1);
        // Only the first fret varies. The second column keeps its reach of 6.8 to the left, so the
        // two results, 13.65 and 16.55, differ by the first column's reach to the right.
        addBeat(t.bars[0], 16, {{1, c.firstFret}});
        addBeat(t.bars[0], 16, {{1, 5}});
        const BarSpacing s = space(t, 0, 50);
        EXPECT_NEAR(gap(s, 960, 1200), c.expected, 1e-9) << c.firstFret;
    }
}

TEST(BarSpacing, RoomAfterMarkedColumns)
{
    // Without the display flag, -1 adds nothing, 0 and 50 add 12, and -2 adds 60. With the flag
    // set the room is 60 whatever the value, even for -1.
    struct Case {
        int wah;
        bool shown;
        double extra;
    } cases[] = {{-1, false, 0}, {50, false, 12}, {60, true, 60}, {-1, true, 60}, {-2, false, 60}, {0, false, 12}};
    Track base = guitar(1);
    addBeat(base.bars[0], 4, {{1, 0}});
    addBeat(base.bars[0], 4, {{1, 0}});
    const BarSpacing plain = space(base, 0);
    for (const Case& c : cases) {
        Track t = base;
        t.bars[0].beats[0].wah = c.wah;
        t.bars[0].beats[0].wahDisplay = c.shown;
        const BarSpacing s = space(t, 0);
        EXPECT_NEAR(s.contentWidth - plain.contentWidth, c.extra, 1e-9) << c.wah << " " << c.shown;
        // The gap grows by the same amount as the whole content, so the room lies directly after
        // the marked beat and the second beat keeps its own width.
        EXPECT_NEAR(gap(s, 960, 1920) - gap(plain, 960, 1920), c.extra, 1e-9);
    }
}

TEST(BarSpacing, TripletRunsAreEvenedToTheirLargestGap)
{
    Track t = guitar(1);
    Bar& bar = t.bars[0];
    // The two-digit fret comes first, so the first column of the run reaches further right than
    // the other two.
    const int frets[] = {10, 5, 5};
    for (int f : frets) {
        Beat& b = addBeat(bar, 8, {{1, f}});
        b.enters = 3;
        b.times = 2;
        // The length has to follow the tuplet values set above: an eighth of 480 ticks becomes 480
        // * 2 / 3 = 320, which puts the columns at 960, 1280 and 1600 and the half note at 1920.
        b.ticks = beatTicks(8, false, 3, 2);
    }
    addBeat(bar, 2, {{1, 0}});
    addBeat(bar, 4, {{1, 0}});
    const BarSpacing s = space(t, 0);
    const double first = gap(s, 960, 1280);
    EXPECT_GT(first, 0);
    EXPECT_DOUBLE_EQ(gap(s, 1280, 1600), first);
    EXPECT_DOUBLE_EQ(gap(s, 1600, 1920), first);

    // The same distances without the tuplet set: the run grew by the difference.
    std::map<int, double> columns{{0, 0}, {320, 24}, {640, 46}, {960, 70}, {1920, 100}};
    double end = 120;
    // The run's gaps are 24, 22 and 24. Raising the middle one to 24 moves the columns at 640 and
    // 960 by 2, and everything behind the run, the column at 1920 and the end, moves by the same
    // 2.
    evenTupletRuns(columns, end, {{0, 320}, {320, 320}, {640, 320}});
    EXPECT_EQ(columns, (std::map<int, double>{{0, 0}, {320, 24}, {640, 48}, {960, 72}, {1920, 102}}));
    EXPECT_DOUBLE_EQ(end, 122);

    std::map<int, double> untouched = columns;
    evenTupletRuns(untouched, end, {});
    EXPECT_EQ(untouched, columns);
}

TEST(BarSpacing, WholeNotesStepByTheSquareRootOfTheirLength)
{
    for (int progressive : {0, 100, 200, 300}) {
        // The exponent falls from 0.5 to 0.35 as progressive scaling goes from 0 to 200, then
        // stays there, so 300 must give the same width as 200.
        const double e = 0.5 - 0.15 * std::min(1.0, progressive / 200.0);
        for (int noteSpacing : {50, 100, 200}) {
            Track t = guitar(1);
            addBeat(t.bars[0], 1, {{1, 0}});
            // A whole note is four quarters, hence the power of 4. At 100 % without progressive
            // scaling that is 20.075 * 1.4 * 2 = 56.21.
            const double ns = noteSpacing * 1.4 / 100;
            EXPECT_NEAR(space(t, 0, noteSpacing, progressive).contentWidth, 20.075 * ns * std::pow(4.0, e), 1e-9)
                << noteSpacing << " " << progressive;
        }
    }
}

TEST(BarSpacing, EmptyBarHasOneColumnOfAtLeastOneUnit)
{
    Track t = guitar(2);
    addBeat(t.bars[1], 4, {}, 0, 0);  // an empty beat takes no room
    // Bar 0 has no beats and bar 1 has one empty beat. Both must still give a column at the bar's
    // start, since a bar without one would have no position to look up.
    for (int bar : {0, 1}) {
        const BarSpacing s = space(t, bar);
        ASSERT_EQ(s.beatX.size(), 1u);
        EXPECT_EQ(s.beatX.begin()->first, t.bars[bar].start);
        EXPECT_GE(s.contentWidth, 20.075 * 1.4);
    }
}

TEST(BarSpacing, JumpTextWidensTheBar)
{
    Track t = guitar(1);
    addBeat(t.bars[0], 16, {{1, 0}});
    t.bars[0].fromDirection = "Da Segno Segno al Double Coda";
    const BarSpacing s = space(t, 0);
    // The text needs 7 units per character plus 24, counted on the displayed wording and not on
    // the stored name. The lone sixteenth keeps the bar's own content short, and the small
    // tolerance absorbs rounding.
    EXPECT_GE(s.fixedWidth + s.contentWidth, 7.0 * directionText(t.bars[0].fromDirection).size() + 24 - 1e-9);
}

TEST(BarSpacing, AccidentalRoomUsesTheStemOfAMiddleLineCluster)
{
    // A-B-C# written on the middle lines: the mean head is exactly on the
    // middle line, so the stem points down and the displaced B sits left of
    // the stem, where the sharp of C# must clear it.
    const QString family = musicFamily();
    Track t = guitar(2);
    addBeat(t.bars[0], 1, {{1, 0}});
    addBeat(t.bars[1], 4, {{2, 2}, {3, 4}, {4, 7}});  // C#4, B3, A3 sounding
    const BarSpacing s = space(t, 1, 100, 0, true);

    NoteHeadCache heads;
    const QRectF head = noteHeadShape(heads, family, QChar(glyph::blackHead), false, 4).bounds;
    const double sharp = glyphPath(family, QChar(glyph::sharp), glyph::noteAccidentalSize).boundingRect().width();
    // Counted leftwards from the column: the displaced head takes one head width, then come 1.5
    // units of clearance and the sharp itself. The result is the negative x of the sharp's left
    // edge.
    const double accidental = head.left() - head.width() - 1.5 - sharp;
    // If the sharp fitted into the usual 5 mm opening, the content start would not depend on it
    // and the next check would prove nothing.
    ASSERT_GT(4 - accidental, 5 * mm) << "the fixture must push the content start";
    EXPECT_NEAR(s.contentStart, 4 - accidental, 1e-9);
}

TEST(BarSpacing, TremoloBarLabelsNeedRoomBetweenPoints)
{
    EXPECT_EQ(tremoloBarLabelWidth({{0, 0}, {6, -4}, {12, 0}}), 0.0);  // fewer than four points
    EXPECT_EQ(tremoloBarLabelWidth({{0, 0}, {4, -4}, {8, -2}, {12, 4}}), 0.0);  // not back at 0
    const double w = tremoloBarLabelWidth({{0, 0}, {3, -4}, {6, -8}, {12, 0}});
    EXPECT_GT(w, 0.0);
    // Labels of opposite signs do not crowd each other.
    EXPECT_EQ(tremoloBarLabelWidth({{0, 0}, {3, -4}, {6, 4}, {12, 0}}), 0.0);
}

TEST(BarSpacing, DrivingVoiceSetsTheRhythmicPositions)
{
    const double unit = 20.075 * 1.4;                   // a quarter reference at 100 %
    // This comes to 6.3 + 0.75 + 15 = 22.05, below the unit of 28.105, so the expected value tells
    // whether rhythm or glyphs decided the gap.
    const double collision = 0.4 * 15.75 + 0.75 + 7 + 8;  // two plain digit columns
    struct Case {
        const char* name;
        std::function<void(Bar&)> fill;
        int fromOffset, toOffset;
        double expected;
    } cases[] = {
        // Both voices' shortest notes are quarters: voice 1 has more beats and drives.
        {"more beats drive",
         [](Bar& b) {
             // The half note of voice 0 covers offsets 1920 to 3840, so the column at 2880 belongs
             // to voice 1 alone. A full unit between the two shows that voice 1 set the positions.
             addBeat(b, 4, {{1, 0}});
             addBeat(b, 4, {{1, 0}});
             addBeat(b, 2, {{1, 0}});
             for (int i = 0; i < 4; ++i)
                 addBeat(b, 4, {{5, 0}}, 1);
         },
         1920, 2880, unit},
        // Voice 0 is empty and voice 1 longer than the quarter reference: voice 0
        // still drives, so voice 1 is placed inside one unit and spread apart
        // only by its fret numbers.
        {"empty first voice",
         [](Bar& b) {
             addBeat(b, 2, {{5, 0}}, 1);
             addBeat(b, 2, {{5, 0}}, 1);
         },
         0, 1920, collision},
    };
    for (const Case& c : cases) {
        Track t = guitar(1);
        c.fill(t.bars[0]);
        const int start = t.bars[0].start;
        EXPECT_NEAR(gap(space(t, 0), start + c.fromOffset, start + c.toOffset), c.expected, 1e-9) << c.name;
    }
}

TEST(BarSpacing, ProgressiveScalingSqueezesShortGapsToTheirGlyphs)
{
    Track t = guitar(1);
    for (int i = 0; i < 8; ++i)
        addBeat(t.bars[0], 32, {{1, 3}});
    const int start = t.bars[0].start;
    // Without progressive scaling the fret numbers' rule extents keep them apart.
    EXPECT_NEAR(gap(space(t, 0), start, start + 120), 0.4 * 15.75 + 0.75 + 7 + 8, 1e-9);
    // At 300 % a 32nd gap gives back all its room down to the digits' outlines.
    const QRectF digit = fretNumberPath(musicFamily(), QStringLiteral("3")).boundingRect();
    // Each outline is grown by 0.65 on both sides and 0.75 is kept between them, so the gap is the
    // digit's width plus 2.05, and never below 0.75.
    const double minimum = std::max(0.75, (digit.right() + 0.65) - (digit.left() - 0.65) + 0.75);
    EXPECT_NEAR(gap(space(t, 0, 100, 300), start, start + 120), minimum, 1e-9);
}

TEST(BarSpacing, RoomAfterNoteMarksLyricsAndDiagrams)
{
    Track base = guitar(1);
    addBeat(base.bars[0], 4, {{1, 0}});
    addBeat(base.bars[0], 4, {{1, 0}});
    const int start = base.bars[0].start;
    BarSpacingOptions plainOptions;
    plainOptions.musicFontFamily = musicFamily();
    plainOptions.showNotation = false;
    NoteHeadCache heads;
    const BarSpacing plain = computeBarSpacing(base, 0, plainOptions, heads);
    const double w = gap(plain, start, start + 960);
    // The options hold only a pointer to this map, so it has to outlive the calls below. Its key
    // is the tick of the beat that carries the lyric.
    const std::map<int, double> lyrics{{start, 50.0}};
    struct Case {
        const char* name;
        std::function<void(Bar&, BarSpacingOptions&)> change;
        // Bend, trill and harmonic add a fixed amount to the gap. A wide lyric or a pair of
        // diagrams sets the whole gap instead, which is why those cases subtract the plain gap w.
        double extra;
    } cases[] = {
        {"bend with tablature", [](Bar& b, BarSpacingOptions&) { b.beats[0].notes[0].bend = {{0, 0}, {6, 4}}; }, 25},
        {"bend without tablature",
         [](Bar& b, BarSpacingOptions& o) {
             b.beats[0].notes[0].bend = {{0, 0}, {6, 4}};
             o.showTablature = false;
         },
         0},
        {"trill", [](Bar& b, BarSpacingOptions&) { b.beats[0].notes[0].trillFret = 2; }, 22},
        {"harmonic", [](Bar& b, BarSpacingOptions&) { b.beats[0].notes[0].harmonicType = 1; }, 8},
        {"wide lyric", [&](Bar&, BarSpacingOptions& o) { o.lyricWidths = &lyrics; }, 50 + 6 - w},
        {"diagrams close together",
         [](Bar& b, BarSpacingOptions&) {
             for (Beat& beat : b.beats)
                 beat.chord = Json{{"newFormat", true}};
         },
         5 * 1.25 * 1.2 * mm + 16 - w},
        {"diagrams not drawn in the score",
         [](Bar& b, BarSpacingOptions& o) {
             for (Beat& beat : b.beats)
                 beat.chord = Json{{"newFormat", true}};
             o.chordDiagramsInScore = false;
         },
         0},
    };
    for (const Case& c : cases) {
        Track t = base;
        BarSpacingOptions o = plainOptions;
        c.change(t.bars[0], o);
        const BarSpacing s = computeBarSpacing(t, 0, o, heads);
        EXPECT_NEAR(gap(s, start, start + 960) - w, c.extra, 1e-9) << c.name;
        // With diagrams both beats carry a chord, yet the bar grows only by the widened gap: the
        // last column gets no extra room.
        EXPECT_NEAR(s.contentWidth - plain.contentWidth, c.extra, 1e-9) << c.name;
    }
}
