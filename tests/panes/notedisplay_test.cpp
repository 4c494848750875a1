// What the panes show at a tick: beat and context pitches by display mode,
// the scale sets, the next-beat search and the fretboard marks.

#include "panes/fretboard.h"
#include "panes/notedisplay.h"
#include "score_builders.h"
#include "theory/scales.h"

#include <gtest/gtest.h>

#include <algorithm>

using tavlo::test::addBar;
using tavlo::test::addBeat;
using tavlo::test::guitar;

namespace {

// Finds the scale by content, so the tests do not depend on the library's order. A copy is sorted
// because a list need not be ascending. Returns -1 if there is no match, which the caller must
// check before using the index.
int majorScaleIndex()
{
    const auto& lists = tavlo::scales::intervals();
    const std::vector<int> major{0, 2, 4, 5, 7, 9, 11};
    for (size_t i = 0; i < lists.size(); ++i) {
        std::vector<int> sorted = lists[i];
        std::sort(sorted.begin(), sorted.end());
        if (sorted == major)
            return int(i);
    }
    return -1;
}

// Bar 0: E2 (string 6 open) quarter, then A2 (string 5 open) quarter, two rests.
// Bar 1: empty (status 0 beat only). Bar 2: G on string 1 fret 3.
tavlo::Track fixture()
{
    // The open strings sound as 40 and 45, and fret 3 on string 1 as 64 + 3 = 67. Each bar is
    // filled before the next is added, so no bar reference is used after the track has grown.
    tavlo::Track t = guitar();
    tavlo::Bar& b0 = addBar(t);
    addBeat(b0, 4, {{6, 0}});
    addBeat(b0, 4, {{5, 0}});
    // The last argument is the beat's status: 2 makes a rest, and 0 below an empty beat.
    addBeat(b0, 4, {}, 0, 2);
    addBeat(b0, 4, {}, 0, 2);
    tavlo::Bar& b1 = addBar(t);
    addBeat(b1, 1, {}, 0, 0);
    tavlo::Bar& b2 = addBar(t);
    addBeat(b2, 4, {{1, 3}});
    return t;
}

}  // namespace

TEST(NoteDisplay, SoundingNotesByModeAndPosition)
{
    const tavlo::Track t = fixture();
    // The first bar starts at tick 960 and a 4/4 bar lasts 3840 ticks, so bar 2 starts at 8640.
    const long bar0 = 960;
    const long bar2 = 960 + 2 * 3840;
    // Mode 1 gives the beat, 2 adds its bar and 4 the next beat. When stopped, a beat counts at
    // its exact start tick; while playing it also counts at 1060, inside the E2 quarter. The
    // search for the next beat passes the empty bar 1 to reach 67, but a rest ends it with an
    // empty context.
    struct Case {
        const char* what;
        long tick;
        int mode;
        bool playing;
        std::set<int> beat;
        std::set<int> context;
    } cases[] = {
        {"beat and next", bar0, 4, false, {40}, {45}},
        {"between beats, not playing", bar0 + 100, 4, false, {}, {45}},
        {"between beats, playing", bar0 + 100, 1, true, {40}, {}},
        {"beat and bar", bar0 + 960, 2, false, {45}, {40, 45}},
        {"next skips the empty bar", bar0 + 2880, 4, false, {}, {67}},
        {"a rest is the next beat", bar0 + 960, 4, false, {45}, {}},
        {"beat only", bar0, 1, false, {40}, {}},
        {"before the first bar", 10, 4, false, {}, {}},
        {"after the last bar", bar2 + 3840, 4, false, {}, {}},
    };
    for (const Case& c : cases) {
        const tavlo::InstrumentNotes n = tavlo::soundingNotes(t, c.tick, c.mode, 0, 0, c.playing, 0);
        EXPECT_EQ(n.beat, c.beat) << c.what;
        EXPECT_EQ(n.context, c.context) << c.what;
    }
    // The display transposition moves pitched notes.
    EXPECT_EQ(tavlo::soundingNotes(t, bar0, 4, 0, 0, false, 2).beat, std::set<int>{42});
}

TEST(NoteDisplay, ScaleModeGivesThePitchClassesAndTheMask)
{
    const int major = majorScaleIndex();
    ASSERT_GE(major, 0);
    const tavlo::Track t = fixture();
    const tavlo::InstrumentNotes n = tavlo::soundingNotes(t, 960, 5, 2, major, false, 0);
    std::set<int> classes;
    for (int p : n.context)
        classes.insert(p % 12);
    // Root 2 shifts the major steps 0, 2, 4, 5, 7, 9, 11 to 2, 4, 6, 7, 9, 11 and 13, which wraps
    // to 1.
    EXPECT_EQ(classes, (std::set<int>{1, 2, 4, 6, 7, 9, 11}));
    // Ten full octaves up to note 119 give 70 pitches, and 120 to 127 add the classes 1, 2, 4, 6
    // and 7.
    EXPECT_EQ(n.context.size(), 75u);
    // One bit per pitch class: bits 1, 2, 4, 6, 7, 9 and 11 make 0xAD6.
    EXPECT_EQ(tavlo::scaleMask(2, major), 0xAD6);
    // An index outside the library gives nothing and reads nothing outside it.
    const int size = int(tavlo::scales::intervals().size());
    for (int bad : {-1, size, size + 100}) {
        EXPECT_TRUE(tavlo::soundingNotes(t, 960, 5, 2, bad, false, 0).context.empty()) << bad;
        EXPECT_EQ(tavlo::scaleMask(2, bad), 0) << bad;
    }
}

TEST(NoteDisplay, DeadNotesPercussionAndBanjoPitches)
{
    tavlo::Track t = guitar();
    tavlo::Bar& bar = addBar(t);
    tavlo::Beat& beat = addBeat(bar, 4, {{1, -1}});
    // Type 3 is a dead note. It counts as the open string, 64, and its fret of -1 is not added,
    // which would give 63. The beat is a reference into the track, so the change takes effect
    // there.
    beat.notes[0].type = 3;
    EXPECT_EQ(tavlo::soundingNotes(t, 960, 1, 0, 0, false, 0).beat, std::set<int>{64});
    beat.notes[0].type = 1;  // a negative fret that is not dead counts for nothing
    EXPECT_TRUE(tavlo::soundingNotes(t, 960, 1, 0, 0, false, 0).beat.empty());

    tavlo::Track drums = guitar();
    drums.isPercussion = true;
    addBeat(addBar(drums), 4, {{5, 38}, {6, 36}});
    // On percussion the fret holds the drum's note number, so neither the string's tuning nor the
    // transposition of 7 is added.
    EXPECT_EQ(tavlo::soundingNotes(drums, 960, 1, 0, 0, false, 7).beat, (std::set<int>{36, 38}));

    tavlo::Track banjo = guitar();
    banjo.tuning = {62, 59, 55, 50, 67};
    banjo.stringCount = 5;
    banjo.isBanjo = true;
    banjo.offset = 7;
    // The fifth string starts at fret 5, so a capo moves it only by what lies beyond: capo 7 gives
    // offset 2 and start 7, capo 2 gives offset 0 and start 5. String 1 takes the full capo.
    EXPECT_EQ(tavlo::stringOffset(banjo, 5), 2);
    EXPECT_EQ(tavlo::stringStart(banjo, 5), 7);
    banjo.offset = 2;
    EXPECT_EQ(tavlo::stringOffset(banjo, 5), 0);
    EXPECT_EQ(tavlo::stringStart(banjo, 5), 5);
    EXPECT_EQ(tavlo::stringOffset(banjo, 1), 2);
}

TEST(NoteDisplay, FretboardMarksFollowTheModeAndTheBeatFlag)
{
    const tavlo::Track t = fixture();
    Fretboard board;
    board.track = t;
    board.setMarks(t, 960, 4, 0, 0, false, true, 0);
    EXPECT_EQ(board.beatMarks, (std::set<Fretboard::Position>{{6, 0}}));
    EXPECT_EQ(board.contextMarks, (std::set<Fretboard::Position>{{5, 0}}));
    // The last two flags are playing and whether beat marks are wanted. Turning the second off
    // empties the beat marks but leaves the context.
    board.setMarks(t, 960, 4, 0, 0, true, false, 0);  // silenced while playing: no beat marks
    EXPECT_TRUE(board.beatMarks.empty());
    EXPECT_EQ(board.contextMarks, (std::set<Fretboard::Position>{{5, 0}}));

    tavlo::Track dead = guitar();
    tavlo::Beat& beat = addBeat(addBar(dead), 4, {{1, -1}});
    beat.notes[0].type = 3;
    board.track = dead;
    board.setMarks(dead, 960, 1, 0, 0, false, true, 0);
    // A dead note gets no mark on the board, although soundingNotes reports a pitch for one.
    EXPECT_TRUE(board.beatMarks.empty());

    tavlo::Track drums = t;
    drums.isPercussion = true;
    // The board still holds the previous track, so the percussion flag must be read from the track
    // passed in. On a pitched track mode 2 would mark strings 5 and 6 here.
    board.setMarks(drums, 960, 2, 0, 0, false, true, 0);
    EXPECT_TRUE(board.beatMarks.empty() && board.contextMarks.empty() && board.scalePitches.empty());
}
