/*
 * Checks the engraving decisions for single bars: which beats share a beam or a tuplet, which way
 * stems point and how long they are, how a beam slants, and which heads of a chord step aside. The
 * tests append beats to a voice of a bar with the shared fill helper and pass the bar to functions
 * that return groups, stem geometry or head layouts. Groups point into the bar's own beat list, so
 * the bar must outlive them and must not gain beats while they are in use. Heights are measured
 * downwards from the top staff line, so a smaller value is higher on the page.
 */
#include "view/notation.h"

#include "model/score.h"
#include "view_support.h"

#include <gtest/gtest.h>

using namespace tavlo;
using test::beat;
using test::note;

namespace {

// Expected heights are multiples of this staff space: the middle line is at 2 and the bottom line
// at 4 spaces.
const double ss = defaultStaffSpace;

// The start and voice given here are provisional, since fill sets both when it appends the beat to
// a bar.
Beat eighth(std::initializer_list<Note> notes = {note(1, 0)})
{
    return beat(0, 0, 8, notes);
}

// Group sizes, voice 0 then voice 1.
std::vector<std::size_t> sizes(const std::vector<BeatGroup>& groups)
{
    std::vector<std::size_t> s;
    for (const BeatGroup& g : groups)
        s.push_back(g.size());
    return s;
}

// Three strings tuned to 0: a note's fret is its pitch.
Track pitchTrack()
{
    Track t;
    t.tuning = {0, 0, 0};
    t.stringCount = 3;
    return t;
}

}  // namespace

TEST(BeamGroups, BeatUnitsFlagsAndBreaks)
{
    struct Case {
        const char* what;
        int numerator;
        int denominator;
        std::vector<int> beams;
        int count;  // eighths
        // An index of -1 matches no beat, so the flag stays off throughout the bar.
        int forceBeamAt;
        int breakBeamAt;
        std::vector<std::size_t> expected;
    };
    // The beam list counts eighths per unit. With {3} in 4/4 the first unit takes three eighths;
    // the list is then used up and quarter pulses take over, leaving the fourth eighth alone
    // before two pairs: 3, 1, 2, 2.
    const std::vector<Case> cases = {
        {"4/4 in pairs", 4, 4, {2, 2, 2, 2}, 8, -1, -1, {2, 2, 2, 2}},
        {"6/8 without beams groups in threes", 6, 8, {}, 6, -1, -1, {3, 3}},
        {"7/8 without beams groups by quarters", 7, 8, {}, 7, -1, -1, {2, 2, 2, 1}},
        {"units beyond the list fall back to pulses", 4, 4, {3}, 8, -1, -1, {3, 1, 2, 2}},
        {"zero counts are skipped", 4, 4, {0, 4, 0, 4}, 8, -1, -1, {4, 4}},
        {"breakBeam on the second leaves the first alone", 4, 4, {2, 2, 2, 2}, 8, -1, 1, {1, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        Bar b = test::bar(960, c.numerator, c.denominator, {});
        b.beams = c.beams;
        // Beats are added one at a time because the force and break flags belong to a single beat
        // of the run.
        for (int i = 0; i < c.count; ++i) {
            Beat e = eighth();
            e.forceBeam = i == c.forceBeamAt;
            e.breakBeam = i == c.breakBeamAt;
            test::fill(b, 0, {e});
        }
        EXPECT_EQ(sizes(beamGroups(b)), c.expected) << c.what;
    }

    // forceBeam on the third eighth joins it to the second.
    Bar forced = test::bar(960, 4, 4, {2, 2, 2, 2});
    for (int i = 0; i < 8; ++i) {
        Beat e = eighth();
        // The third eighth opens the second unit, so pairs would normally split before it. Forcing
        // the beam removes that split and merges the first two pairs into four.
        e.forceBeam = i == 2;
        test::fill(forced, 0, {e});
    }
    const auto groups = beamGroups(forced);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].size(), 4u);
    // Comparing addresses shows that a group refers to the beats of this very bar, not to copies.
    EXPECT_EQ(groups[0][1], &forced.beats[1]);
    EXPECT_EQ(groups[0][2], &forced.beats[2]);
}

TEST(BeamGroups, RestsQuartersAndGapsEndAGroup)
{
    Bar b = test::bar(960, 4, 4, {4, 4});
    // The rest at 1920 closes the first pair, the eighth at 2400 stays alone, and the quarter at
    // 2880 is in no group because it carries no beam.
    test::fill(b, 0, {eighth(), eighth(), beat(0, 0, 8, {}, 2), eighth(), beat(0, 0, 4, {note(1, 0)}), eighth()});
    Beat late = eighth();
    // The last eighth starts at 4560, 240 ticks after the previous one ends at 4320. Both lie in
    // the second unit of four, so the gap alone keeps them apart.
    late.start = b.beats.back().start + 480 + 240;  // leaves a gap
    b.beats.push_back(late);
    // Voice 1 is grouped on its own, after voice 0.
    test::fill(b, 1, {eighth(), eighth()});
    const auto groups = beamGroups(b);
    EXPECT_EQ(sizes(groups), (std::vector<std::size_t>{2, 1, 1, 1, 2}));
    EXPECT_EQ(groups.back()[0]->voice, 1);
}

TEST(TupletGroups, ClosingAndIncompleteGroups)
{
    struct Case {
        const char* what;
        std::vector<Beat> beats;
        std::vector<std::size_t> expected;
    };
    auto triplet = [] { return test::tupletBeat(0, 0, 8, 3, 2, {note(1, 0)}); };
    auto sextuplet = [] { return test::tupletBeat(0, 0, 16, 6, 4, {note(1, 0)}); };
    // A group closes once it holds a full tuplet, so six triplet eighths give 3 and 3 while six
    // sextuplet sixteenths stay together. An unfinished group is kept at the size it reached.
    const std::vector<Case> cases = {
        {"triplet eighths close after three", {triplet(), triplet(), triplet(), triplet(), triplet(), triplet()}, {3, 3}},
        {"sextuplet sixteenths close after six",
         {sextuplet(), sextuplet(), sextuplet(), sextuplet(), sextuplet(), sextuplet()}, {6}},
        {"an interrupted triplet keeps its group", {triplet(), triplet(), eighth(), eighth()}, {2}},
        {"plain beats make no group", {eighth(), eighth()}, {}},
    };
    for (const Case& c : cases) {
        Bar b = test::bar(960, 4, 4, {});
        for (const Beat& x : c.beats)
            test::fill(b, 0, {x});
        EXPECT_EQ(sizes(tupletGroups(b)), c.expected) << c.what;
    }
}

TEST(Stems, DirectionOfGroups)
{
    const Track track = test::guitar();
    // Open B string is the middle line.
    Bar middle = test::bar(960);
    test::fill(middle, 0, {eighth({note(2, 0)}), eighth({note(2, 0)})});
    // Both heads sit exactly on the middle line. A balance of zero points down.
    EXPECT_FALSE(stemsUp(track, middle, {&middle.beats[0], &middle.beats[1]}, ss, 0));

    // A note one space above and one below the middle line tie; the signed squares cancel.
    Bar balanced = test::bar(960);
    // D (string 2 fret 3) and G (open string 3), written an octave up.
    test::fill(balanced, 0, {eighth({note(2, 3)}), eighth({note(3, 0)})});
    EXPECT_NEAR(noteHeadY(track, balanced, balanced.beats[0].notes[0], ss, 0), ss, 1e-9);
    EXPECT_NEAR(noteHeadY(track, balanced, balanced.beats[1].notes[0], ss, 0), 3 * ss, 1e-9);
    // The heads are one space above and one below the middle line at 2 spaces, so neither side
    // outweighs the other and the tie again points down.
    EXPECT_FALSE(stemsUp(track, balanced, {&balanced.beats[0], &balanced.beats[1]}, ss, 0));

    // Low notes point up.
    Bar low = test::bar(960);
    test::fill(low, 0, {eighth({note(5, 0)}), eighth({note(6, 0)})});
    EXPECT_TRUE(stemsUp(track, low, {&low.beats[0], &low.beats[1]}, ss, 0));

    // With voice 1 in use, voice 0 stems up and voice 1 down whatever the pitches.
    Bar two = test::bar(960);
    test::fill(two, 0, {eighth({note(1, 12)}), eighth({note(1, 12)})});  // high: would point down
    test::fill(two, 1, {eighth({note(6, 0)}), eighth({note(6, 0)})});    // low: would point up
    EXPECT_TRUE(stemsUp(track, two, {&two.beats[0], &two.beats[1]}, ss, 0));
    EXPECT_FALSE(stemsUp(track, two, {&two.beats[2], &two.beats[3]}, ss, 0));
    // A direction of 0 leaves the choice to the rules, and the two-voice rule holds for a single
    // stem just as it does for a beamed group.
    EXPECT_TRUE(stemGeometry(track, two, two.beats[0], 0, ss, 0).up);
    EXPECT_FALSE(stemGeometry(track, two, two.beats[2], 0, ss, 0).up);
    EXPECT_TRUE(stemsUp(track, two, {}, ss, 0)) << "an empty group with two voices";
    EXPECT_FALSE(stemsUp(track, middle, {}, ss, 0)) << "an empty group with one voice";

    // An explicit beam direction decides.
    Bar forced = low;
    // One beat with direction 2 turns the whole group down, although these low notes would point
    // up. The copied bar has beats of its own, so the group below must point into the copy.
    forced.beats[1].beamDirection = 2;
    EXPECT_FALSE(stemsUp(track, forced, {&forced.beats[0], &forced.beats[1]}, ss, 0));
}

TEST(Stems, SingleBeatOnTheMiddleLinePointsDown)
{
    const Track track = test::guitar();
    struct Case {
        const char* what;
        Note n;
        bool up;
    };
    // A single head on or above the middle line points down; one step below it is enough to point
    // up.
    const Case cases[] = {
        {"open B string, the middle line", note(2, 0), false},
        {"A below the middle line", note(3, 2), true},
        {"C above the middle line", note(2, 1), false},
    };
    for (const Case& c : cases) {
        Bar b = test::bar(960);
        test::fill(b, 0, {beat(0, 0, 4, {c.n})});
        const StemGeometry s = stemGeometry(track, b, b.beats[0], 0, ss, 0);
        EXPECT_EQ(s.up, c.up) << c.what;
    }
    // Forced directions and a beat without notes.
    Bar b = test::bar(960);
    test::fill(b, 0, {beat(0, 0, 4, {note(2, 0)}), beat(0, 0, 4, {})});
    // An argument of 1 forces the stem up and 2 forces it down, both on the same middle-line note
    // that would point down by itself.
    EXPECT_TRUE(stemGeometry(track, b, b.beats[0], 1, ss, 0).up);
    EXPECT_FALSE(stemGeometry(track, b, b.beats[0], 2, ss, 0).up);
    const StemGeometry empty = stemGeometry(track, b, b.beats[1], 0, ss, 0);
    EXPECT_TRUE(empty.up);
    // Without a head to start from, the stem begins at the bottom staff line.
    EXPECT_DOUBLE_EQ(empty.from, 4 * ss);
}

TEST(Stems, LengthGrowsForShortValues)
{
    const double eighthLength = stemLength(8, ss);
    EXPECT_DOUBLE_EQ(eighthLength, 20.78740119934082);
    EXPECT_DOUBLE_EQ(stemLength(4, ss), eighthLength);
    EXPECT_DOUBLE_EQ(stemLength(16, ss), eighthLength);
    // From the 32nd on, each halving of the value adds half a staff space: 0.5 for a 32nd, 1 for a
    // 64th and 1.5 for a 128th.
    EXPECT_DOUBLE_EQ(stemLength(32, ss), eighthLength + ss / 2);
    EXPECT_DOUBLE_EQ(stemLength(64, ss), eighthLength + ss);
    EXPECT_DOUBLE_EQ(stemLength(128, ss), eighthLength + 1.5 * ss);
    // A value of 0 names no note length and gets the basic stem.
    EXPECT_DOUBLE_EQ(stemLength(0, ss), eighthLength);

    const Track track = test::guitar();
    Bar b = test::bar(960);
    test::fill(b, 0, {beat(0, 0, 8, {note(5, 0)}), beat(0, 0, 32, {note(5, 0)})});
    const StemGeometry s8 = stemGeometry(track, b, b.beats[0], 1, ss, 0);
    const StemGeometry s32 = stemGeometry(track, b, b.beats[1], 1, ss, 0);
    // The stem is forced up and heights grow downwards, so its head end has the larger value and
    // the difference is positive.
    EXPECT_DOUBLE_EQ(s8.from - s8.to, eighthLength);
    EXPECT_DOUBLE_EQ((s32.from - s32.to) - (s8.from - s8.to), ss / 2);
}

TEST(Beams, SlopeOfRunsAndForcedHorizontalBeams)
{
    const Track track = test::guitar();
    // Lays the notes out as one beamed run of eighths with columns 12 units apart. The bar lives
    // inside the lambda, so stem ends and direction are returned as plain values and no beat
    // pointer escapes.
    auto layOut = [&](std::vector<Note> notes, bool horizontal) {
        Bar b = test::bar(960, 4, 4, {8});
        std::map<int, double> xs;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            test::fill(b, 0, {beat(0, 0, 8, {notes[i]})});
            xs[b.beats.back().start] = 10.0 + 12.0 * double(i);
        }
        // The pointers are taken after the last beat has been added, because appending to the list
        // may move its elements.
        BeatGroup group;
        for (const Beat& x : b.beats)
            group.push_back(&x);
        const auto stems = layOutBeam(track, b, group, horizontal, ss, 100, xs, 0);
        std::vector<double> ends;
        for (const Beat* x : group)
            ends.push_back(stems.at(x).to);
        return std::make_pair(ends, stems.at(group.front()).up);
    };
    // A rising run (low E string upwards) slants, at most 0.15 per unit.
    const auto [rising, up] = layOut({note(6, 0), note(6, 3), note(6, 5), note(5, 2)}, false);
    ASSERT_TRUE(up);
    // Four columns make three gaps of 12, so the beam runs over 36 units. A negative slope means
    // that it climbs.
    const double slope = (rising.back() - rising.front()) / (12.0 * 3);
    EXPECT_LT(slope, 0.0) << "the beam rises";
    EXPECT_LE(std::abs(slope), 0.15 + 1e-12);
    // The columns are evenly spaced, so equal steps between neighbouring stem ends mean that the
    // ends lie on one line.
    for (std::size_t i = 1; i + 1 < rising.size(); ++i)
        EXPECT_NEAR(rising[i] - rising[i - 1], rising[i + 1] - rising[i], 1e-9) << "a straight beam";

    // The run ends on the pitch it started from, so the beam is level even though the middle note
    // is higher; the middle stem has to reach that same height.
    const auto [riseAndFall, up2] = layOut({note(6, 0), note(6, 5), note(6, 0)}, false);
    EXPECT_TRUE(up2);
    EXPECT_DOUBLE_EQ(riseAndFall.front(), riseAndFall.back());
    EXPECT_DOUBLE_EQ(riseAndFall[1], riseAndFall[0]);

    // This is the rising run from above, so the level result comes from the horizontal flag and
    // not from the pitches.
    const auto [horizontal, up3] = layOut({note(6, 0), note(6, 3), note(6, 5), note(5, 2)}, true);
    (void)up3;
    for (double end : horizontal)
        EXPECT_DOUBLE_EQ(end, horizontal.front());
}

TEST(BarNotationRecord, CollectsStemsBeamsAndTuplets)
{
    const Track track = test::guitar();
    Bar b = test::bar(960, 4, 4, {2, 2, 2, 2});
    // Two eighths, a quarter rest, a quarter and three triplet eighths fill the bar. That gives 7
    // beats, 6 stems without the rest, 2 + 3 = 5 beamed beats and one tuplet.
    test::fill(b, 0, {eighth(), eighth(), beat(0, 0, 4, {}, 2), beat(0, 0, 4, {note(1, 0)}),
                      test::tupletBeat(0, 0, 8, 3, 2, {note(1, 0)}), test::tupletBeat(0, 0, 8, 3, 2, {note(1, 0)}),
                      test::tupletBeat(0, 0, 8, 3, 2, {note(1, 0)})});
    test::fill(b, 1, {beat(1, 0, 1, {}, 0)});  // an empty beat of voice 1 counts for nothing
    std::map<int, double> xs;
    double x = 10;
    for (const Beat& beatInBar : b.beats) {
        xs[beatInBar.start] = x;
        x += 10;
    }
    const BarNotation n = computeBarNotation(track, b, xs, 0, false, ss, 0);
    EXPECT_EQ(n.beats.size(), 7u) << "the empty beat is left out";
    EXPECT_EQ(n.stems.size(), 6u) << "no stem for the rest";
    EXPECT_EQ(n.beamedBeats.size(), 5u);
    EXPECT_EQ(n.tupletGroups.size(), 1u);
    for (std::size_t i = 1; i < n.beats.size(); ++i)
        EXPECT_LE(n.beats[i - 1]->start, n.beats[i]->start);
}

TEST(NoteHeads, SecondsAreDisplaced)
{
    const Track track = pitchTrack();
    Bar b = test::bar(960);
    // The bar is emptied on each call so that its first beat is the chord under test.
    auto displaced = [&](std::initializer_list<Note> notes) {
        b.beats.clear();
        test::fill(b, 0, {beat(0, 0, 4, notes)});
        std::vector<std::pair<int, bool>> result;  // (pitch, displaced), top to bottom
        for (const NoteHead& h : noteHeads(track, b, b.beats[0], ss, 0))
            result.emplace_back(h.note->fret, h.displaced);
        return result;
    };
    using R = std::vector<std::pair<int, bool>>;
    // D is a second away from both neighbours. Moving it alone clears both collisions, so E stays
    // in line with C.
    EXPECT_EQ(displaced({note(1, 60), note(2, 62), note(3, 64)}), (R{{64, false}, {62, true}, {60, false}}))
        << "C-D-E: D displaced";
    EXPECT_EQ(displaced({note(1, 60), note(2, 62), note(3, 65)}), (R{{65, false}, {62, true}, {60, false}}))
        << "C-D-F: D displaced only";
    EXPECT_EQ(displaced({note(1, 60), note(2, 64), note(3, 67)}), (R{{67, false}, {64, false}, {60, false}}))
        << "thirds stay";

    // On drums two heads on one line: the higher string is the anchor.
    const Track kit = test::drums();
    Bar d = test::bar(960);
    // Equal frets put both heads at the same height. The one on string 2 is listed first and
    // moves; the one on string 5 keeps its place.
    test::fill(d, 0, {beat(0, 0, 4, {note(5, 38), note(2, 38)})});
    const auto heads = noteHeads(kit, d, d.beats[0], ss, 0);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].note->string, 2);
    EXPECT_TRUE(heads[0].displaced);
    EXPECT_FALSE(heads[1].displaced);
}

TEST(NoteHeads, LowerNoteOfASecondStandsLeftOfTheUpperOne)
{
    // Displaced heads go right of an up-stem and left of a down-stem, so the
    // head that keeps its side is the lowest under an up-stem and the highest
    // under a down-stem.
    Track track = pitchTrack();
    // The four-note chords need a fourth string, and the tuning list and the string count have to
    // grow together.
    track.tuning.push_back(0);
    track.stringCount = 4;
    Bar b = test::bar(960);
    using R = std::vector<std::pair<int, bool>>;  // (fret, displaced), top to bottom
    // In C-D-E-F with the stem up, C at the root stays and D moves. E is next to a head already
    // moved, so it may stay, and F then has to move. With the stem down the same walk starts from
    // F.
    struct Case {
        const char* name;
        std::vector<Note> notes;
        bool up;
        R expected;
    } cases[] = {
        {"C-D, stem up", {note(1, 60), note(2, 62)}, true, {{62, true}, {60, false}}},
        {"C-D, stem down", {note(1, 60), note(2, 62)}, false, {{62, false}, {60, true}}},
        {"C-D-E-F, stem up", {note(1, 60), note(2, 62), note(3, 64), note(4, 65)}, true,
         {{65, true}, {64, false}, {62, true}, {60, false}}},
        {"C-D-E-F, stem down", {note(1, 60), note(2, 62), note(3, 64), note(4, 65)}, false,
         {{65, false}, {64, true}, {62, false}, {60, true}}},
        {"C-D-E either way, stem down", {note(1, 60), note(2, 62), note(3, 64)}, false,
         {{64, false}, {62, true}, {60, false}}},
    };
    for (const Case& c : cases) {
        b.beats.clear();
        Beat beat4 = beat(0, 0, 4, {});
        beat4.notes = c.notes;
        test::fill(b, 0, {beat4});
        const NoteHeadLayout layout = noteHeadLayout(track, b, b.beats[0], c.up, ss, 0);
        R result;
        for (const NoteHead& h : layout.heads)
            result.emplace_back(h.note->fret, h.displaced);
        EXPECT_EQ(result, c.expected) << c.name;
        // The stem grows from the head at its root, which is never displaced.
        EXPECT_EQ(layout.endNote, c.up ? layout.heads.back().note : layout.heads.front().note) << c.name;
        EXPECT_FALSE(layout.endNoteDisplaced) << c.name;
        EXPECT_EQ(layout.stemNote, layout.endNote) << c.name;
    }
}

TEST(NoteHeads, ClusterThreshold)
{
    Note a;
    Note b;
    // Neighbouring staff steps are 0.5 space apart and a third is 1 space. The limit of 0.6 still
    // counts as a collision and 0.61 does not.
    for (const auto& [gap, cluster] : {std::pair{0.6, true}, std::pair{0.61, false}}) {
        std::vector<NoteHead> heads{{0.0, &a, false}, {gap * ss, &b, false}};
        // With false, the lower head keeps its side and the upper one moves.
        displaceSeconds(heads, false, ss);
        EXPECT_EQ(heads[0].displaced, cluster) << gap;
        EXPECT_FALSE(heads[1].displaced);
    }
}

TEST(NoteHeads, LayoutPicksStemAndEndNotes)
{
    const Track track = pitchTrack();
    Bar b = test::bar(960);
    test::fill(b, 0, {beat(0, 0, 4, {note(1, 60), note(2, 62), note(3, 67)})});
    const NoteHeadLayout up = noteHeadLayout(track, b, b.beats[0], true, ss, 0);
    EXPECT_EQ(up.endNote->fret, 60) << "an up-stem grows from the lowest head";
    EXPECT_EQ(up.stemNote->fret, 60);
    EXPECT_FALSE(up.endNoteDisplaced);
    const NoteHeadLayout down = noteHeadLayout(track, b, b.beats[0], false, ss, 0);
    EXPECT_EQ(down.endNote->fret, 67);
    EXPECT_EQ(down.stemNote->fret, 67);
    // A beat without notes has no head to grow a stem from; both pointers are null, so a caller
    // has to test them before use.
    Bar empty = test::bar(960);
    test::fill(empty, 0, {beat(0, 0, 4, {})});
    const NoteHeadLayout none = noteHeadLayout(track, empty, empty.beats[0], true, ss, 0);
    EXPECT_EQ(none.stemNote, nullptr);
    EXPECT_EQ(none.endNote, nullptr);
}
