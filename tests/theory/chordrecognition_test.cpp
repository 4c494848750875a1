/*
 * Checks how chords are recognised from the notes of a score and how a tracker steadies those
 * readings over time. The score tests build tracks by hand and pass a tick or a range to
 * chords::recognize, or ask chords::firstMatchingOnset whether a root is written with sharps. The
 * tracker tests turn one beat into a recognition and feed it, mostly in 30-tick steps, with a root
 * and type beside it; order matters there, because the tracker keeps its history, shown chord and
 * last tick between calls. Chord types are plain numbers: 0 major, 1 seventh, 2 major seventh, 4
 * minor, 9 suspended fourth, 12 diminished, 13 augmented, 14 root and fifth.
 */
#include "model/score.h"
#include "theory/chordrecognition.h"
#include "view/spelling.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tavlo;
using chords::ChordRecognition;
using chords::ChordTracker;
using chords::TrackedChord;

namespace {

// A track whose strings are all tuned to MIDI 0, so that a fret is a pitch;
// bars of 4/4 from tick 0.
Track pitchTrack(int bars = 2)
{
    Track t;
    t.name = "Keys";
    t.stringCount = 6;
    t.tuning = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < bars; ++i) {
        Bar b;
        // Bars follow one another without gaps: the second starts at 3840, so tick 3839 still
        // belongs to the first.
        b.start = i * 3840;
        b.length = 3840;
        b.headerIndex = i;
        t.bars.push_back(b);
    }
    return t;
}

// Adds a beat to the last bar that starts at or before `start`; a start beyond the track therefore
// lands in its final bar. Notes take strings 1 to 6 in turn, and a seventh pitch would go back to
// string 1. The reference points into the bar's own list, so finish with it before putting another
// beat in that bar.
Beat& put(Track& track, int start, int ticks, const std::vector<int>& pitches)
{
    Bar* bar = &track.bars.front();
    for (Bar& b : track.bars)
        if (b.start <= start)
            bar = &b;
    Beat beat;
    beat.start = start;
    beat.ticks = ticks;
    // Status 1 marks a beat that sounds; the percussion test changes it to 2 to get a rest that
    // still holds a note.
    beat.status = 1;
    for (size_t i = 0; i < pitches.size(); ++i) {
        Note n;
        n.string = int(i % 6) + 1;
        n.fret = pitches[i];
        n.type = 1;
        beat.notes.push_back(n);
    }
    bar->beats.push_back(beat);
    return bar->beats.back();
}

struct Sounding {
    int start;
    int ticks;
    std::vector<int> pitches;
    // Beats on different tracks count as separate beats even when they start together. The index
    // must stay below 4, the number of tracks the test creates.
    int track = 0;
};

// For a single tick `from` equals `to` and `range` is false. `root` and `type` are compared only
// when `found` is true, so the silent rows leave them at 0.
struct RecognitionCase {
    const char* what;
    std::vector<Sounding> beats;
    long from;
    long to;
    bool range;
    bool found;
    int root;
    int type;
};

}  // namespace

TEST(ChordRecognition, RecognisesChordsAtATickAndOverARange)
{
    // In the range rows Bb fills 480 of 3840 ticks, an eighth of the window, and is ignored; 1920
    // ticks make it a seventh. The augmented row has pitch classes 0, 4 and 8, each an equally
    // good root, and 0 wins. The diminished row begins with 63, so neither the first track nor the
    // lowest pitch gives the answer: classes 3, 6, 9 and 0 tie and 0 wins again. In the last row
    // 130 and 131 would be classes 10 and 11, both sevenths over C.
    const RecognitionCase cases[] = {
        {"silence", {}, 0, 0, false, false, 0, 0},
        {"silence before a later note", {{1920, 960, {60}}}, 0, 0, false, false, 0, 0},
        {"one pitch class", {{0, 960, {52}}}, 0, 0, false, true, 4, 14},
        {"octaves of one pitch class", {{0, 960, {36, 48, 60, 72}}}, 100, 100, false, true, 0, 14},
        {"C E G Bb at one tick", {{0, 960, {48, 52, 55, 58}}}, 0, 0, false, true, 0, 1},
        {"C E G B at one tick", {{0, 960, {48, 52, 55, 59}}}, 0, 0, false, true, 0, 2},
        {"A C E", {{0, 960, {57, 60, 64}}}, 0, 0, false, true, 9, 4},
        {"range: a short Bb is no seventh",
         {{0, 3840, {48, 52, 55}}, {0, 480, {58}, 1}}, 0, 3839, true, true, 0, 0},
        {"range: a Bb over half the window is a seventh",
         {{0, 3840, {48, 52, 55}}, {0, 1920, {58}, 1}}, 0, 3839, true, true, 0, 1},
        {"root and fifth, minor third later in the bar",
         {{0, 960, {48, 55}}, {960, 960, {63}}}, 0, 0, false, true, 0, 4},
        {"root and fifth, major third later in the bar",
         {{0, 960, {48, 55}}, {1920, 960, {64}}}, 0, 0, false, true, 0, 0},
        {"root and fifth, the third only after the bar line",
         {{0, 960, {48, 55}}, {3840, 960, {63}}}, 0, 0, false, true, 0, 14},
        {"equal scores take the lower root",
         {{0, 960, {60}}, {0, 960, {64}, 1}, {0, 960, {68}, 2}}, 0, 0, false, true, 0, 13},
        {"equal scores take the lower root of a diminished chord",
         {{0, 960, {63}, 0}, {0, 960, {66}, 1}, {0, 960, {69}, 2}, {0, 960, {72}, 3}}, 0, 0, false, true, 0, 12},
        {"pitches above 127 are not counted", {{0, 960, {48, 130, 131}}}, 0, 0, false, true, 0, 14},
    };
    for (const RecognitionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Score score;
        for (int t = 0; t < 4; ++t)
            score.tracks.push_back(pitchTrack());
        for (const Sounding& s : c.beats)
            put(score.tracks[size_t(s.track)], s.start, s.ticks, s.pitches);
        const ChordRecognition r = chords::recognize(score, c.from, c.to, c.range);
        EXPECT_EQ(r.found, c.found);
        if (c.found) {
            EXPECT_EQ(r.definition.root, c.root);
            // The bass follows the root and not the lowest note: in the diminished row 63 is
            // lowest, pitch class 3, yet the bass is 0.
            EXPECT_EQ(r.definition.bass, c.root);
            EXPECT_EQ(r.definition.type, c.type);
            EXPECT_TRUE(r.definition.sharp);
        } else {
            // 128 is one above the highest MIDI pitch and means that no note was counted.
            EXPECT_EQ(r.lowestPitch, 128);
        }
    }
}

TEST(ChordRecognition, PercussionAndEmptyScoresAreSilent)
{
    Score empty;
    EXPECT_FALSE(chords::recognize(empty, 0, 0, false).found);

    Score score;
    score.tracks.push_back(pitchTrack());
    score.tracks.front().isPercussion = true;
    // On a pitched track these notes would be C major, so only the percussion flag can silence
    // them.
    put(score.tracks.front(), 0, 960, {48, 52, 55});
    score.tracks.push_back(pitchTrack());
    Beat& rest = put(score.tracks.back(), 0, 960, {60});
    // The note stays in the beat; its status alone has to keep it from counting.
    rest.status = 2;
    for (bool range : {false, true}) {
        const ChordRecognition r = chords::recognize(score, 0, range ? 3839 : 0, range);
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.lowestPitch, 128);
    }
}

TEST(ChordRecognition, WorkFieldsAndBarStart)
{
    Score score;
    score.tracks.push_back(pitchTrack(3));
    // The beat sits in the second of three bars, so `barStart` has to come from the bar holding
    // the queried tick and not from the start of the track.
    put(score.tracks[0], 3840, 960, {48, 53, 55});  // C F G: a suspended fourth on C
    const ChordRecognition r = chords::recognize(score, 4000, 4000, false);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.definition.type, 9);
    EXPECT_EQ(r.barStart, 3840);
    EXPECT_EQ(r.lowestPitch, 48);
    // Bit n of the root masks stands for pitch class n, so bit 0 is C and bit 7 is G.
    EXPECT_TRUE(r.sus4Roots & 1u);                 // C held with F and G
    EXPECT_TRUE(r.supportedRoots & (1u << 0));     // C with its fifth
    EXPECT_FALSE(r.supportedRoots & (1u << 7));    // nothing a third or fifth above G
    EXPECT_DOUBLE_EQ(r.weights[0], 1.9);           // three notes weigh 1 + 2 x 0.45
    EXPECT_DOUBLE_EQ(r.weights[1], 0.0);
    // One tick before the second bar the first one still applies: a bar's end is exclusive.
    EXPECT_EQ(chords::recognize(score, 3839, 3839, false).barStart, 0);
}

TEST(ChordRecognition, ARootWithoutSupportFallsBackToTheBarsChordOnTheBass)
{
    // A held low C under a C major chord at the bar start; later a lone A and
    // a lone E over it suggest A minor, which the bass does not support.
    Score score;
    for (int t = 0; t < 3; ++t)
        score.tracks.push_back(pitchTrack());
    // Separate tracks keep A and E in separate beats, so at tick 2000 neither supports the other,
    // although C, E and A sound together. G stopped at 960, so the full C major triad exists only
    // at the bar start.
    put(score.tracks[0], 0, 3840, {36});
    put(score.tracks[1], 0, 960, {52, 55});
    put(score.tracks[1], 1920, 960, {69});
    put(score.tracks[2], 1920, 960, {64});
    const ChordRecognition r = chords::recognize(score, 2000, 2000, false);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.definition.root, 0);
    EXPECT_EQ(r.definition.type, 0);

    // A root sounding with its third in one beat stays.
    Score supported;
    for (int t = 0; t < 2; ++t)
        supported.tracks.push_back(pitchTrack());
    put(supported.tracks[0], 0, 3840, {36});
    put(supported.tracks[1], 0, 960, {52, 55});
    // Here E, A and C share one beat: A has its third (72) and fifth (64) beside it, which keeps
    // root 9 despite the same low C.
    put(supported.tracks[1], 1920, 960, {64, 69, 72});
    const ChordRecognition kept = chords::recognize(supported, 2000, 2000, false);
    ASSERT_TRUE(kept.found);
    EXPECT_EQ(kept.definition.root, 9);
}

TEST(ChordRecognition, SpellingFollowsTheEarliestAccidentalThenTheKey)
{
    // Find how the notation spells B flat / A sharp in G major.
    Track probe = pitchTrack();
    Note n;
    n.string = 1;
    n.fret = 70;
    n.type = 1;
    // The probe finds out which flag value gives a flat instead of assuming one. If `false` does
    // not spell pitch 70 with alteration -1, `true` is tried, and the assertion below stops the
    // test should neither work.
    bool swapForFlat = false;
    n.swapAccidentals = false;
    if (spellNote(probe, n, 1, 0).alteration != -1)
        swapForFlat = true;
    n.swapAccidentals = swapForFlat;
    ASSERT_EQ(spellNote(probe, n, 1, 0).alteration, -1);

    struct Case {
        const char* what;
        int key;
        int pitchClassRoot;
        // Read only by the rows with root 10; the natural roots have no accidental to follow and
        // leave the choice to the key.
        bool flatNoteFirst;  // a flat-spelled root note before a sharp-spelled one
        bool expectSharp;
    };
    const Case cases[] = {
        {"flat-spelled root in a sharp key", 1, 10, true, false},
        {"sharp-spelled root first", 1, 10, false, true},
        {"natural root in a flat key", -2, 0, false, false},
        {"natural root in a sharp key", 2, 0, false, true},
        {"natural root in C", 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score score;
        score.tracks.push_back(pitchTrack());
        score.tracks.push_back(pitchTrack());
        for (Track& t : score.tracks)
            for (Bar& b : t.bars)
                b.key = c.key;
        if (c.pitchClassRoot == 10) {
            // Both notes are pitch class 10 (70 and 58) but are spelled in opposite ways, so
            // picking the later one would flip the result.
            Beat& early = put(score.tracks[0], 0, 1920, {70});
            Beat& late = put(score.tracks[1], 480, 960, {58});
            early.notes[0].swapAccidentals = c.flatNoteFirst ? swapForFlat : !swapForFlat;
            late.notes[0].swapAccidentals = c.flatNoteFirst ? !swapForFlat : swapForFlat;
        } else {
            put(score.tracks[0], 0, 1920, {48, 52, 55});
        }
        EXPECT_EQ(chords::firstMatchingOnset(score, 0, c.pitchClassRoot, 0, 3839, true), c.expectSharp);
        // At tick 600 both notes sound. The one from tick 0 must still decide, not the one from
        // 480 that began closer to the queried tick.
        EXPECT_EQ(chords::firstMatchingOnset(score, 0, c.pitchClassRoot, 600, 600, false), c.expectSharp);
    }

    // Without a track or outside its bars: sharps.
    Score flatKey;
    flatKey.tracks.push_back(pitchTrack());
    // The track has no notes, so the answer comes from the key alone. Its two bars end at 7680,
    // far below the tick 99999 used for the last check.
    flatKey.tracks[0].bars[0].key = -3;
    EXPECT_FALSE(chords::firstMatchingOnset(flatKey, 0, 0, 10, 10, false));
    EXPECT_TRUE(chords::firstMatchingOnset(flatKey, -1, 0, 10, 10, false));
    EXPECT_TRUE(chords::firstMatchingOnset(flatKey, 0, 0, 99999, 99999, false));
}

TEST(ChordTones, BitSetsPerType)
{
    // Bit p is set for pitch class p, so {0, 4, 7} becomes 1 + 16 + 128 = 145.
    const auto bits = [](std::initializer_list<int> pcs) {
        std::uint32_t b = 0;
        for (int p : pcs)
            b |= 1u << p;
        return b;
    };
    // Tones wrap at 12: type 4 on root 9 gives 9, 12 and 16, that is 9, 0 and 4. Type 12 has three
    // tones here, while chords::intervals gives it a fourth degree, 9.
    const struct {
        int root, type;
        std::uint32_t tones;
    } cases[] = {
        {0, 0, bits({0, 4, 7})},     {0, 1, bits({0, 4, 7, 10})}, {0, 2, bits({0, 4, 7, 11})},
        {0, 4, bits({0, 3, 7})},     {0, 5, bits({0, 3, 7, 10})}, {0, 6, bits({0, 3, 7, 11})},
        {0, 12, bits({0, 3, 6})},    {0, 13, bits({0, 4, 8})},    {0, 9, bits({0, 5, 7})},
        {0, 14, bits({0, 7})},       {9, 4, bits({9, 0, 4})},     {11, 14, bits({11, 6})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chords::chordTones(c.root, c.type), c.tones) << c.root << " " << c.type;
}

namespace {

// The single-tick recognition of one beat holding `pitches`.
ChordRecognition heard(const std::vector<int>& pitches)
{
    Score score;
    score.tracks.push_back(pitchTrack());
    if (!pitches.empty())
        put(score.tracks[0], 0, 3840, pitches);
    return chords::recognize(score, 10, 10, false);
}

// Drives one tracker along a running clock. `tick` is the next tick to feed and carries over
// between calls, so consecutive plays join without a gap.
struct Feeder {
    ChordTracker tracker;
    long tick = 0;

    // Feeds `now` as (root, type) every 30 ticks for `ticks` ticks; returns the
    // tick of the first step that showed (showRoot, showType), or -1.
    long play(const ChordRecognition& now, int root, int type, bool found, long ticks, int showRoot = -1,
              int showType = -1, long barStart = 0)
    {
        long first = -1;
        // The end is exclusive: 900 ticks from 0 feed 0 to 870 and leave `tick` at 900. Feeding
        // goes on after the first match, so the tracker still receives the whole stretch.
        for (long end = tick + ticks; tick < end; tick += 30) {
            const TrackedChord shown = tracker.feed(tick, now, root, type, found, barStart);
            if (first < 0 && shown.hasChord && shown.root == showRoot && shown.type == showType)
                first = tick;
        }
        return first;
    }
    TrackedChord step(const ChordRecognition& now, int root, int type, bool found, long barStart = 0)
    {
        const TrackedChord shown = tracker.feed(tick, now, root, type, found, barStart);
        tick += 30;
        return shown;
    }
};

}  // namespace

TEST(ChordTracker, HoldTimesOfChangingChords)
{
    const ChordRecognition c = heard({48, 52, 55});
    struct Case {
        const char* what;
        ChordRecognition next;
        int root, type;
        int showRoot, showType;
        long after;  // ticks after the change at which it first shows; -1 never
    };
    // Added sevenths wait, while a changed third or a new chord of several notes shows at once.
    // The lone notes differ by whether they belong to C major: F# does not and takes over after
    // 480 ticks, whereas E and G do and leave C standing.
    const Case cases[] = {
        {"C to C7 waits 960 ticks", heard({48, 52, 55, 58}), 0, 1, 0, 1, 960},
        {"C to Cmaj7 waits 960 ticks", heard({48, 52, 55, 59}), 0, 2, 0, 2, 960},
        {"C to Cm switches at once", heard({48, 51, 55}), 0, 4, 0, 4, 0},
        {"C to F with several notes switches at once", heard({53, 57, 60}), 5, 0, 5, 0, 0},
        {"C to a lone F# waits 480 ticks", heard({54}), 6, 14, 6, 14, 480},
        {"C to a lone E keeps C", heard({52}), 4, 14, 4, 14, -1},
        {"C to a lone G keeps C", heard({55}), 7, 14, 7, 14, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Feeder f;
        // The very first chord needs no waiting time and shows at tick 0.
        EXPECT_EQ(f.play(c, 0, 0, true, 1200, 0, 0), 0);
        const long change = f.tick;
        const long first = f.play(k.next, k.root, k.type, true, 2400, k.showRoot, k.showType);
        // `first` is an absolute tick. With the change at 1200, a seventh that shows at 2160 gives
        // 960.
        EXPECT_EQ(first < 0 ? -1 : first - change, k.after);
        if (k.after < 0) {
            EXPECT_TRUE(f.tracker.hasChord);
            EXPECT_EQ(f.tracker.chordRoot, 0);
            EXPECT_EQ(f.tracker.chordType, 0);
        }
    }
}

TEST(ChordTracker, ASus4ShowsAsAFifthUntilItHolds)
{
    const ChordRecognition sus = heard({48, 53, 55});
    ASSERT_EQ(sus.definition.type, 9);
    Feeder f;
    const TrackedChord first = f.step(sus, 0, 9, true);
    EXPECT_EQ(first, (TrackedChord{true, 0, 14}));
    // The hold counts from the step above at tick 0, not from this call's start at 30, so the
    // result is 960 and not 990.
    EXPECT_EQ(f.play(sus, 0, 9, true, 2000, 0, 9), 960);
}

TEST(ChordTracker, SilenceClearsOnlyAfter960Ticks)
{
    const ChordRecognition c = heard({48, 52, 55});
    const ChordRecognition quiet = heard({});
    // Silence begins at tick 600. At 1560 exactly 960 ticks have passed and the chord still shows;
    // one step later, at 1590, it is gone.
    for (const auto& [silence, shown] : {std::pair{960L, true}, std::pair{990L, false}}) {
        Feeder f;
        f.play(c, 0, 0, true, 600);
        const long start = f.tick;
        f.play(quiet, 0, 0, false, silence);
        const TrackedChord last = f.tracker.feed(start + silence, quiet, 0, 0, false, 0);
        EXPECT_EQ(last.hasChord, shown) << silence;
    }
}

TEST(ChordTracker, JumpsEmptyTheHistoryAndBarChangesDampIt)
{
    const ChordRecognition c = heard({48, 52, 55});
    const auto historySum = [](const ChordTracker& t) {
        double sum = 0;
        for (double h : t.history)
            sum += h;
        return sum;
    };
    struct Case {
        const char* what;
        long offset;  // from the last fed tick
        bool empties;
    };
    const Case cases[] = {{"earlier tick", -30, true}, {"gap over 1920", 1921, true}, {"gap of 1920", 1920, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Feeder f;
        f.play(c, 0, 0, true, 900);
        ASSERT_GT(historySum(f.tracker), 0.0);
        // `tick` has already moved on, so the last tick the tracker saw is one step back: 870.
        const long last = f.tick - 30;
        f.tracker.feed(last + k.offset, c, 0, 0, true, 0);
        // An exact zero also shows that the feed which makes the jump adds nothing to the history
        // itself.
        EXPECT_EQ(historySum(f.tracker) == 0.0, k.empties);
        EXPECT_TRUE(f.tracker.hasChord);  // the recognised chord shows again at once
    }

    // A bar change at the same tick damps only the silent pitch classes.
    Feeder f;
    f.play(c, 0, 0, true, 900);
    // A copy, since the next feed changes the tracker in place.
    const ChordTracker before = f.tracker;
    const ChordRecognition onlyC = heard({48});
    // Repeating the last tick means no time passes, so any change comes from the new bar start. C
    // still sounds and keeps its weight; E and G are silent and drop to 0.35 of theirs.
    f.tracker.feed(before.lastTick, onlyC, 0, 14, true, 3840);
    EXPECT_DOUBLE_EQ(f.tracker.history[0], before.history[0]);
    EXPECT_DOUBLE_EQ(f.tracker.history[4], before.history[4] * 0.35);
    EXPECT_DOUBLE_EQ(f.tracker.history[7], before.history[7] * 0.35);

    f.tracker.reset();
    EXPECT_EQ(f.tracker.lastTick, -1);
    EXPECT_EQ(f.tracker.silenceSince, -1);
    EXPECT_FALSE(f.tracker.hasChord);
    EXPECT_EQ(historySum(f.tracker), 0.0);
}

TEST(ChordTracker, HistoryChoosesTheThirdOfABareFifth)
{
    // A minor chord, then root and fifth only: the history keeps it minor.
    Feeder f;
    f.play(heard({57, 60, 64}), 9, 4, true, 900);
    const ChordRecognition fifth = heard({45, 52});
    // Asked before the fifth is fed, so the minor third can come only from the 900 ticks of A
    // minor. The step below then shows type 4 although type 14 is passed in.
    EXPECT_EQ(f.tracker.historyChord(fifth), (TrackedChord{true, 9, 4}));
    EXPECT_EQ(f.step(fifth, 9, 14, true), (TrackedChord{true, 9, 4}));
    EXPECT_FALSE(ChordTracker{}.historyChord(heard({})).hasChord);
}
