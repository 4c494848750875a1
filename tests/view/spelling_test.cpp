#include "view/spelling.h"

#include "model/score.h"
#include "view_support.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tavlo;

namespace {

// One open string tuned to 0, so a note's fret is its pitch.
Track pitchTrack()
{
    Track t;
    t.tuning = {0};
    t.stringCount = 1;
    return t;
}

Note pitchNote(int pitch, bool swap = false, int octave = 0)
{
    Note n = test::note(1, pitch);
    n.swapAccidentals = swap;
    n.octave = octave;
    return n;
}

}  // namespace

TEST(Spelling, KeysPitchesAndSwappedAccidentals)
{
    struct Case {
        int key;
        int pitch;
        bool swap;
        int step;  // before the default octave shift
        int alteration;
        const char* what;
    };
    const Case cases[] = {
        {0, 61, false, 28, 1, "C sharp in C major"},
        {0, 61, true, 29, -1, "D flat when swapped"},
        {0, 63, false, 29, 1, "D sharp in C major"},
        {0, 63, true, 30, -1, "E flat when swapped"},
        {7, 60, false, 27, 1, "B sharp in C sharp major (tie to the lower octave)"},
        {-7, 59, false, 27, 0, "B natural in C flat major, not C flat"},
        {-7, 64, false, 30, 0, "E natural in C flat major, not F flat"},
        {-1, 70, false, 34, -1, "B flat in F major"},
        {-1, 71, false, 34, 0, "B natural in F major, not C flat"},
        {1, 66, false, 31, 1, "F sharp in G major"},
        {1, 65, false, 31, 0, "F natural in G major"},
        {0, 60, false, 28, 0, "middle C"},
    };
    const Track track = pitchTrack();
    for (const Case& c : cases) {
        const PitchSpelling s = spellPitch(c.pitch, c.key, c.swap);
        EXPECT_EQ(s.staffStep, c.step) << c.what;
        EXPECT_EQ(s.alteration, c.alteration) << c.what;
        const NoteSpelling n = spellNote(track, pitchNote(c.pitch, c.swap), c.key, 0);
        EXPECT_EQ(n.staffStep, c.step + 7) << c.what;
        EXPECT_EQ(n.alteration, c.alteration) << c.what;
        EXPECT_EQ(n.headGlyph, 0) << c.what;
    }
}

TEST(Spelling, OctaveValuesShiftTheWrittenNote)
{
    const Track track = pitchTrack();
    const int expected[] = {7, 0, -7, 14, 21};  // octave values 0..4
    for (int octave = 0; octave <= 4; ++octave) {
        const NoteSpelling s = spellNote(track, pitchNote(60, false, octave), 0, 0);
        EXPECT_EQ(s.staffStep, 28 + expected[octave]) << "octave value " << octave;
    }
}

TEST(Spelling, TableAnswersLikeTheSpeller)
{
    const Track track = pitchTrack();
    for (int key = -7; key <= 7; ++key)
        for (int pitch = 0; pitch <= 127; ++pitch)
            for (bool swap : {false, true}) {
                const PitchSpelling direct = spellPitch(pitch, key, swap);
                const NoteSpelling table = spellNote(track, pitchNote(pitch, swap, 1), key, 0);
                ASSERT_EQ(table.staffStep, direct.staffStep) << key << " " << pitch << " " << swap;
                ASSERT_EQ(table.alteration, direct.alteration) << key << " " << pitch << " " << swap;
            }
}

TEST(Spelling, OutOfRangeKeysAndPitchesAreSpelledDirectly)
{
    Track track = pitchTrack();
    // Transposition pushes pitches outside 0..127; keys outside -7..7 are
    // treated like the extreme keys. Nothing may crash or overflow.
    for (int transposition : {-300, -1, 200}) {
        for (int key : {-100, -8, 8, 100, INT_MIN, INT_MAX}) {
            const NoteSpelling s = spellNote(track, pitchNote(60), key, transposition);
            const PitchSpelling d = spellPitch(60 + transposition, key, false);
            EXPECT_EQ(s.staffStep, d.staffStep + 7);
            EXPECT_EQ(s.alteration, d.alteration);
            EXPECT_GE(s.alteration, -1);
            EXPECT_LE(s.alteration, 1);
        }
    }
    // A pitch below 0 still lands on a letter: -1 is the B below C of octave 0.
    EXPECT_EQ(spellPitch(-1, 0, false), (PitchSpelling{-8, 0}));
    EXPECT_EQ(spellPitch(INT_MAX, 0, false).alteration, 0);  // INT_MAX is a G
    EXPECT_EQ(spellPitch(INT_MIN, 0, false).alteration, 0);
    // Keys beyond 7 alter every letter like key 7 does.
    EXPECT_EQ(spellPitch(60, 12, false), spellPitch(60, 7, false));
}

TEST(Spelling, PercussionKeysGiveStepAndHead)
{
    const Track track = test::drums();
    struct Case {
        int key;
        int step;
        int head;
    };
    const Case cases[] = {{42, 39, 94}, {36, 31, 66}, {20, 35, 66}, {80, 35, 66}, {46, 39, 97},
                          {49, 39, 85}, {51, 39, 86}, {52, 39, 96}, {31, 35, 94}, {-1, 35, 66}};
    for (const Case& c : cases) {
        Note n = test::note(1, c.key);
        n.type = 3;       // a dead note flag means nothing on drums
        n.octave = 3;     // nor does an ottava
        const NoteSpelling s = spellNote(track, n, 5, 0);
        EXPECT_EQ(s.staffStep, c.step) << "key " << c.key;
        EXPECT_EQ(s.headGlyph, c.head) << "key " << c.key;
        EXPECT_EQ(s.alteration, 0);
        EXPECT_EQ(s.deadNote, 0);
    }
}

TEST(Spelling, DeadNoteOnPitchedTrack)
{
    Note n = pitchNote(60);
    n.type = 3;
    EXPECT_EQ(spellNote(pitchTrack(), n, 0, 0).deadNote, 1);
}

TEST(Spelling, CapoAndBanjoFifthString)
{
    Track banjo;
    banjo.isBanjo = true;
    banjo.stringCount = 5;
    banjo.tuning = {62, 59, 55, 50, 67};
    struct Case {
        int capo;
        int string;
        int fret;
        int sounding;
    };
    const Case cases[] = {
        {3, 5, 0, 0},   // the fifth string ignores a capo up to fret 5
        {7, 5, 0, 2},   // and feels only the frets above it
        {7, 1, 0, 7}, {7, 4, 2, 9},
        {3, 2, -1, 3},  // a negative fret counts as 0
    };
    for (const Case& c : cases) {
        banjo.offset = c.capo;
        EXPECT_EQ(fretWithCapo(banjo, c.string, c.fret), c.sounding) << c.capo << " " << c.string;
    }
    // The same capo on a guitar moves every string.
    Track g = test::guitar();
    g.offset = 3;
    EXPECT_EQ(fretWithCapo(g, 5, 0), 3);
    g.offset = -2;
    EXPECT_EQ(fretWithCapo(g, 1, 4), 4);
}

TEST(Spelling, KeyAccidentalFollowsTheOrderOfSharpsAndFlats)
{
    // letters C D E F G A B = 0..6
    EXPECT_EQ(keyAccidental(3, 1), 1);   // G major: F sharp
    EXPECT_EQ(keyAccidental(0, 1), 0);
    EXPECT_EQ(keyAccidental(0, 2), 1);   // D major adds C sharp
    EXPECT_EQ(keyAccidental(6, -1), -1); // F major: B flat
    EXPECT_EQ(keyAccidental(2, -1), 0);
    EXPECT_EQ(keyAccidental(2, -2), -1); // B flat major adds E flat
    for (int letter = 0; letter < 7; ++letter) {
        EXPECT_EQ(keyAccidental(letter, 0), 0);
        EXPECT_EQ(keyAccidental(letter, 7), 1);
        EXPECT_EQ(keyAccidental(letter, -7), -1);
    }
}

TEST(Spelling, WrittenKeyFollowsTheNotationTransposition)
{
    struct Case {
        int key;
        int semitones;
        int written;
    };
    const Case cases[] = {
        {-2, 2, 0},   // B flat sounding, a whole step down: written in C
        {0, 2, 0},    // C (also a file without a key) stays
        {3, -2, 1},   // A down a whole step: G
        {-1, 1, -6},  // F up a semitone: G flat, not F sharp (the flat side stays)
        {-6, 6, 0},   // G flat up a tritone: C
        {6, 6, 0},
        {1, 1, -4},   // G up a semitone: A flat (4 flats) rather than G sharp (8 sharps)
        {-3, 12, -3}, // whole octaves leave the key alone
        {7, 0, 7},    // C sharp stays C sharp without transposition
        {-7, 0, -7},
        {-7, 24, -7},
        {4, -14, 2},  // E down a ninth: D
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writtenKey(c.key, c.semitones), c.written) << c.key << " by " << c.semitones;
    }
}
