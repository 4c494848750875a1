/*
 * Checks how written notes turn into timed MIDI keys, by start, end, pitch and velocity. Most
 * tests build a guitar track of a few beats, wrap it with scoreOf, render it to a midi::Sequence
 * and read its events back as NoteSpan values, or as pitch bends through bendsOn. The fallback
 * test skips the score: it hands midi::NoteVoice values straight to appendFallbackIntents and
 * compares its two modes. Times are in ticks, a quarter being 960 and a 4/4 bar 3840, and keys are
 * MIDI numbers with the open first string at 64. Set up tracks and notes before rendering, since
 * the spans show the track as it stood then.
 */
#include "playback_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// The tests that start from a Score share this call, so they agree on the renderer's second
// argument.
midi::Sequence render(const Score& s)
{
    return midi::renderScore(s, false);
}

// One 4/4 bar: a quarter rest, then the beat under test (so a grace note
// before it needs no lead-in), then rests.
struct OneBeat {
    Track track = guitar(1);
    // Points into this object's own track, so a copied OneBeat would still refer to the original's
    // beat. The tests construct it in place and edit it there.
    Beat* beat = nullptr;
    // The value is the note value's denominator: 4 lasts 3840 / 4 = 960 ticks, 64 lasts 60. Notes
    // are pairs of 1-based string and fret; the default is the open first string, key 64.
    explicit OneBeat(int value, std::initializer_list<std::pair<int, int>> notes = {{1, 0}})
    {
        // The rest has to go in first: it moves the tested beat to tick 960, the start that the
        // expected times below count on.
        addRest(track.bars[0], 4);
        beat = &addBeat(track.bars[0], value, notes);
    }
    Note& note(std::size_t i = 0) { return beat->notes[i]; }
    // Renders anew on each call, so changes made through note(), beat or track count if they come
    // before it.
    std::vector<NoteSpan> notes() { return notesOf(render(scoreOf({track})).eventList()); }
};

}  // namespace

TEST(NoteVoices, LengthsOfAQuarterNote)
{
    struct Case {
        const char* name;
        int value;
        std::function<void(Note&)> setup;
        std::int64_t length;
    } cases[] = {
        {"plain", 4, [](Note&) {}, 960},
        {"duration percent 0.5", 4, [](Note& n) { n.durationPercent = 0.5; }, 480},
        {"duration percent 1.5 stops at the bar end", 2, [](Note& n) { n.durationPercent = 1.5; }, 2880},
        {"staccato", 4, [](Note& n) { n.staccato = true; }, 480},
        {"palm mute", 4, [](Note& n) { n.palmMute = true; }, 720},
        {"staccato and palm mute", 4, [](Note& n) { n.staccato = n.palmMute = true; }, 480},
        {"dead note", 4, [](Note& n) { n.type = 3; }, 96},
        {"dead note on a 64th", 64, [](Note& n) { n.type = 3; }, 60},
        {"dead note with no fret", 4, [](Note& n) { n.type = 3; n.fret = -1; }, 96},
        {"dead note never rings", 4, [](Note& n) { n.type = 3; n.letRing = true; }, 96},
    };
    for (const Case& c : cases) {
        OneBeat f(c.value);
        c.setup(f.note());
        const auto notes = f.notes();
        // The assertion leaves the test on a wrong count, which protects the indexing of notes[0]
        // that follows.
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_EQ(notes[0].on, 960) << c.name;
        EXPECT_EQ(notes[0].off - notes[0].on, c.length) << c.name;
    }
    // Kept out of the table because the loop demands exactly one span. Unlike the dead note with
    // fret -1 above, a normal note without a fret gives none.
    OneBeat skipped(4);
    skipped.note().fret = -1;
    EXPECT_TRUE(skipped.notes().empty()) << "a note without fret is skipped";
}

// A grace duration of 32 is 3840 / 32 = 120 ticks, so before the beat it runs from 840 to 960. It
// may take at most half of the main beat's length: a 64th lasts 60 ticks, so its grace shrinks to
// 30 and starts at 930. On the beat the time comes out of the main note, which then starts at 1080
// but still ends at 1920. The hammer transition holds the grace one tick into the main note, to
// 961, and softens the main note from 95 to 71.
TEST(NoteVoices, GraceNotes)
{
    struct Case {
        const char* name;
        int value;
        bool onBeat;
        int transition;
        // Values run on, off, key, velocity, then a last field that is 0 throughout. The grace
        // starts first in each case, so it is expected at index 0.
        NoteSpan grace, main;
    } cases[] = {
        {"before a quarter", 4, false, 0, {840, 960, 67, 80, 0}, {960, 1920, 69, 95, 0}},
        {"before an eighth", 8, false, 0, {840, 960, 67, 80, 0}, {960, 1440, 69, 95, 0}},
        {"before a 16th", 16, false, 0, {840, 960, 67, 80, 0}, {960, 1200, 69, 95, 0}},
        {"before a 64th", 64, false, 0, {930, 960, 67, 80, 0}, {960, 1020, 69, 95, 0}},
        {"on the beat", 4, true, 0, {960, 1080, 67, 80, 0}, {1080, 1920, 69, 95, 0}},
        {"hammer", 4, false, 3, {840, 961, 67, 80, 0}, {960, 1920, 69, 71, 0}},
    };
    for (const Case& c : cases) {
        // Fret 5 gives the main key 64 + 5 = 69, and the grace fret 3 set below gives 67.
        OneBeat f(c.value, {{1, 5}});
        Note& n = f.note();
        n.hasGrace = true;
        n.graceDuration = 32;
        n.graceFret = 3;
        n.graceVelocity = 80;
        n.graceOnBeat = c.onBeat;
        n.graceTransition = c.transition;
        const auto notes = f.notes();
        ASSERT_EQ(notes.size(), 2u) << c.name;
        EXPECT_EQ(notes[0], c.grace) << c.name;
        EXPECT_EQ(notes[1], c.main) << c.name;
    }
}

// Strings start 16 ticks apart but end together at 1920. With direction 1 the first string starts
// at 960 and the sixth at 960 + 16 * 5 = 1040; direction 2 reverses that order.
TEST(NoteVoices, StrumSpreadsAChord)
{
    for (int direction : {1, 2}) {
        OneBeat f(4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
        f.beat->strokeDirection = direction;
        f.beat->strokeValue = 16;
        const auto notes = f.notes();
        ASSERT_EQ(notes.size(), 6u);
        // Open-string keys from string 1 to 6. With all frets at 0 each key is unique, so it
        // identifies the string.
        const int tuning[6] = {64, 59, 55, 50, 45, 40};
        for (int rank = 0; rank < 6; ++rank) {
            // Rank is the place in the strum, not the string: for direction 2, rank 0 is index 5,
            // the sixth string with key 40.
            const int string = direction == 1 ? rank : 5 - rank;  // 0-based
            const auto it = std::find_if(notes.begin(), notes.end(),
                                         [&](const NoteSpan& n) { return n.key == tuning[string]; });
            ASSERT_NE(it, notes.end());
            EXPECT_EQ(it->on, 960 + 16 * rank) << "direction " << direction << " string " << string + 1;
            EXPECT_EQ(it->off, 1920);
        }
    }
}

// Key is open string plus capo plus fret, so the capo case gives 64 + 2 + 3 = 69. The banjo's
// short fifth string begins at the fifth fret, so a capo at 7 raises it by 2 and 67 becomes 69.
// Natural harmonics add 19, 12 and 24 semitones at frets 7, 12 and 5. The artificial and pinch
// cases sound an octave above the fretted key: 66 + 12 = 78 and 65 + 12 = 77. Fret 70 would give
// 134, beyond the MIDI range, and the note is dropped rather than clamped.
TEST(NoteVoices, Pitches)
{
    struct Case {
        const char* name;
        std::function<void(Track&, Note&)> setup;
        int key;  // -1: no note
    } cases[] = {
        {"capo", [](Track& t, Note& n) { t.offset = 2; n.fret = 3; }, 69},
        {"banjo fifth string under the capo", [](Track& t, Note& n) {
             // The setup replaces the whole tuning, so string 5 reads the last entry, 67, which is
             // higher than its neighbours.
             t.tuning = {62, 59, 55, 50, 67};
             t.stringCount = 5;
             t.isBanjo = true;
             t.offset = 7;
             n.string = 5;
             n.fret = 0;
         }, 69},
        {"natural harmonic fret 7", [](Track&, Note& n) { n.harmonicType = 1; n.fret = 7; }, 83},
        {"natural harmonic fret 12", [](Track&, Note& n) { n.harmonicType = 1; n.fret = 12; }, 76},
        {"natural harmonic fret 5", [](Track&, Note& n) { n.harmonicType = 1; n.fret = 5; }, 88},
        {"artificial harmonic", [](Track&, Note& n) {
             n.harmonicType = 2;
             n.fret = 2;
             n.harmonicPitch = 6;
             n.harmonicOctave = 1;
         }, 78},
        // The harmonic fret is the fret touched: fret 2 tapped at 14 sounds an octave above fret 2.
        {"tapped harmonic", [](Track&, Note& n) { n.harmonicType = 3; n.fret = 2; n.harmonicFret = 14; }, 64 + 14},
        {"tapped harmonic under a capo", [](Track& t, Note& n) {
             // The touched fret is counted from the capo, so fret 12 sounds an octave above the
             // capoed open string.
             t.offset = 2;
             n.harmonicType = 3;
             n.fret = 0;
             n.harmonicFret = 12;
         }, 64 + 2 + 12},
        {"pinch harmonic", [](Track&, Note& n) { n.harmonicType = 4; n.fret = 1; }, 77},
        {"above 127", [](Track&, Note& n) { n.fret = 70; }, -1},
        {"ghost note", [](Track&, Note& n) { n.ghost = true; }, 64},
    };
    for (const Case& c : cases) {
        OneBeat f(4);
        c.setup(f.track, f.note());
        const auto notes = f.notes();
        // Cases without a note have to leave here, before the assertion that demands one span.
        if (c.key < 0) {
            EXPECT_TRUE(notes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_EQ(notes[0].key, c.key) << c.name;
    }
    OneBeat ghost(4);
    ghost.note().ghost = true;
    // Integer arithmetic: 95 * 63 / 100 is 5985 / 100, which truncates to 59.
    EXPECT_EQ(ghost.notes().at(0).velocity, 95 * 63 / 100);
}

// Bar 0 holds a single quarter, and the unfilled time after it is no cut: with nothing else in the
// way the note rings through both bars to 7680. A note on the same string cuts it even from
// another voice, while a rest cuts it only in its own voice, here at 960.
TEST(NoteVoices, LetRingStopsAtEachCut)
{
    struct Case {
        const char* name;
        std::function<void(Track&)> after;  // what follows the let-ring quarter on string 3 in bar 0
        std::int64_t off;
    } cases[] = {
        {"the track's end", [](Track&) {}, 2 * 3840},
        {"next note on its string (other voice)", [](Track& t) { addBeat(t.bars[1], 4, {{3, 2}}, 1); }, 3840},
        {"other strings do not cut", [](Track& t) { addBeat(t.bars[0], 4, {{2, 0}}); }, 2 * 3840},
        {"a rest in its voice", [](Track& t) { addRest(t.bars[0], 4); }, 960},
        {"a bar without its voice", [](Track& t) { addBeat(t.bars[1], 4, {{1, 0}}, 1); }, 3840},
    };
    for (const Case& c : cases) {
        Track t = guitar(2);
        // String 3 open is key 55, which the search below uses together with the start at 0.
        addBeat(t.bars[0], 4, {{3, 0}}).notes[0].letRing = true;
        addBeat(t.bars[1], 4, {{1, 0}});  // voice 0 plays in bar 1 unless a case says otherwise
        // Clearing must come before c.after, which then adds a beat in voice 1; the other way
        // round would leave the bar with no beats at all. The case is picked by its name, so
        // renaming it in the table means changing this comparison too.
        if (std::string(c.name) == "a bar without its voice")
            t.bars[1].beats.clear();
        c.after(t);
        const auto notes = notesOf(render(scoreOf({t})).eventList());
        const auto it = std::find_if(notes.begin(), notes.end(), [](const NoteSpan& n) { return n.key == 55 && n.on == 0; });
        ASSERT_NE(it, notes.end()) << c.name;
        EXPECT_EQ(it->off, c.off) << c.name;
    }
    // A jump ends it too: bar 1 rings on string 3 and jumps back to bar 0,
    // whose notes on another string would not cut it.
    Track jump = guitar(2);
    addBeat(jump.bars[0], 1, {{1, 0}});
    addBeat(jump.bars[1], 4, {{3, 0}}).notes[0].letRing = true;
    addBeat(jump.bars[1], 2, {{2, 0}}, 0).dotted = false;
    // The direction sends playback from the end of bar 1, at tick 7680, back to bar 0, so the note
    // is expected to stop there.
    jump.bars[1].fromDirection = "Da Capo";
    const auto jumped = notesOf(render(scoreOf({jump})).eventList());
    const auto ring = std::find_if(jumped.begin(), jumped.end(), [](const NoteSpan& n) { return n.key == 55; });
    ASSERT_NE(ring, jumped.end());
    EXPECT_EQ(ring->on, 3840);
    EXPECT_EQ(ring->off, 2 * 3840) << "the jump back ends the ringing note";

    // The song-wide switch lets every note ring.
    Track t = guitar(1);
    addBeat(t.bars[0], 4, {{3, 0}});
    Score s = scoreOf({t});
    // The switch is set in the track's settings record while the note's own letRing stays
    // untouched. The quarter then lasts to the bar end at 3840 instead of 960.
    trackRecord(s, 0)["settings"]["autoLetRing"] = true;
    EXPECT_EQ(notesOf(render(s).eventList()).at(0).off, 3840);
}

// Type 2 marks a tie. A tie that continues a note lengthens its span and adds no new one, so the
// tests look at the number of spans as well as their ends.
TEST(NoteVoices, TiesAcrossRepeatsAndLegato)
{
    // Bar 1 opens a repeat and starts with a tie of bar 0's note: its second
    // pass is entered by a jump, so the tie has nothing to continue.
    Track t = guitar(3);
    addBeat(t.bars[0], 1, {{1, 0}});
    addBeat(t.bars[1], 1, {{1, 0}}).notes[0].type = 2;
    t.bars[1].isRepeatOpen = true;
    // Bar 1 is played twice, at 3840 and at 7680. The first pass extends the note from bar 0,
    // giving one span from 0 to 7680; the second adds nothing.
    t.bars[1].repeatClose = 1;
    const auto notes = notesOf(render(scoreOf({t})).eventList());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (NoteSpan{0, 2 * 3840, 64, 95, 0}));

    // A tied note that adds a bend continues without a new attack.
    Track bent = guitar(1);
    addBeat(bent.bars[0], 2, {{1, 0}});
    Note& tie = addBeat(bent.bars[0], 2, {{1, 0}}).notes[0];
    tie.type = 2;
    // Bend points are position and height, and height 4 means two semitones. The expected peak is
    // 8192 + 2 * 8192 / 12, rounded to 9557, as the full bend range here is twelve semitones
    // either way.
    tie.bend = {{0, 0}, {12, 4}};
    const midi::Sequence b = render(scoreOf({bent}));
    const auto bentNotes = notesOf(b.eventList());
    ASSERT_EQ(bentNotes.size(), 1u);
    EXPECT_EQ(bentNotes[0].off, 3840);
    const auto bends = bendsOn(b.eventList(), 0);
    ASSERT_FALSE(bends.empty());
    // The tie starts at 1920, so its bend must not move the pitch of the first half; the earliest
    // bend value is therefore the centre, 8192.
    EXPECT_EQ(bends.front().second, 8192) << "the first half stays at pitch";
    EXPECT_EQ(std::max_element(bends.begin(), bends.end(),
                               [](auto& x, auto& y) { return x.second < y.second; })->second,
              9557);

    // A legato slide: one attack, the pitch glides to the next note.
    Track legato = guitar(1);
    addBeat(legato.bars[0], 4, {{1, 5}}).notes[0].slides = {2};
    addBeat(legato.bars[0], 4, {{1, 8}});
    const midi::Sequence l = render(scoreOf({legato}));
    const auto legatoNotes = notesOf(l.eventList());
    ASSERT_EQ(legatoNotes.size(), 1u);
    // The span keeps the first note's key, 64 + 5 = 69, through both quarters. Fret 8 is heard
    // through the pitch bend and gets no attack of its own.
    EXPECT_EQ(legatoNotes[0], (NoteSpan{0, 1920, 69, 95, 0}));
    const auto glide = bendsOn(l.eventList(), 0);
    ASSERT_FALSE(glide.empty());
    // Three frets up are three semitones: 3 * 8192 / 12 = 2048, so the glide must touch 10240.
    const int reach = 8192 + int(std::llround(3 * 8192.0 / 12));
    EXPECT_TRUE(std::any_of(glide.begin(), glide.end(), [&](auto& x) { return x.second == reach; }))
        << "the target pitch is reached";
    // The bend has to return to the centre when the note ends, or later notes on that channel
    // would sound out of tune.
    EXPECT_EQ(glide.back(), (std::pair<std::int64_t, int>{1920, 8192}));
}

// The first note is doubled an octave up, 64 with 76. For 116 the octave would be 128, above the
// MIDI range, so it sounds alone.
TEST(NoteVoices, TwelveStringDoubling)
{
    Track t = guitar(1);
    addBeat(t.bars[0], 4, {{1, 0}});
    addBeat(t.bars[0], 4, {{1, 52}});  // 116: no octave above
    Score s = scoreOf({t});
    trackRecord(s, 0)["is12StringedGuitarTrack"] = true;
    std::vector<int> keys;
    for (const NoteSpan& n : notesOf(render(s).eventList()))
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{64, 76, 116}));
    // The two switches are set against each other: the track field says yes and the record says
    // no. Two spans, one per written note, show that the record wins.
    s.tracks[0].is12String = true;
    trackRecord(s, 0)["is12StringedGuitarTrack"] = false;
    EXPECT_EQ(notesOf(render(s).eventList()).size(), 2u) << "the document's switch decides";
}

// A MIDI key can sound once per channel, so voices sharing a key must be merged. In the first case
// the quarter is stretched to 1920 and covers the eighth from 960 to 1440, leaving one span to the
// later end. In the second, fret 5 on string 2 is also key 64; it strikes the ringing key again at
// 960, and the ring still lasts to 3840. Picking and trills split the beat into sixteenths of 240
// ticks, four for a quarter and eight for a half.
TEST(NoteEvents, CountingKeys)
{
    struct Case {
        const char* name;
        std::function<void(Track&)> setup;
        std::vector<NoteSpan> notes;
    } cases[] = {
        {"overlapping voices of one key",
         [](Track& t) {
             addBeat(t.bars[0], 4, {{1, 0}}).notes[0].durationPercent = 2;
             addBeat(t.bars[0], 8, {{1, 0}});
         },
         {{0, 1920, 64, 95, 0}}},
        {"a ringing note struck again",
         [](Track& t) {
             addBeat(t.bars[0], 4, {{1, 0}}).notes[0].letRing = true;
             addBeat(t.bars[0], 4, {{2, 5}});
         },
         {{0, 960, 64, 95, 0}, {960, 3840, 64, 95, 0}}},  // the struck voice rings on
        {"two starts at one tick",
         [](Track& t) { addBeat(t.bars[0], 4, {{1, 0}, {2, 5}}); },
         {{0, 960, 64, 95, 0}}},
        {"tremolo picking",
         [](Track& t) { addBeat(t.bars[0], 4, {{1, 0}}).notes[0].tremoloPicking = 16; },
         {{0, 240, 64, 95, 0}, {240, 480, 64, 95, 0}, {480, 720, 64, 95, 0}, {720, 960, 64, 95, 0}}},
        {"trill",
         [](Track& t) {
             Note& n = addBeat(t.bars[0], 2, {{1, 0}}).notes[0];
             n.trillFret = 2;
             n.trillDuration = 16;
         },
         {{0, 240, 64, 95, 0}, {240, 480, 66, 95, 0}, {480, 720, 64, 95, 0}, {720, 960, 66, 95, 0},
          {960, 1200, 64, 95, 0}, {1200, 1440, 66, 95, 0}, {1440, 1680, 64, 95, 0}, {1680, 1920, 66, 95, 0}}},
    };
    for (const Case& c : cases) {
        Track t = guitar(1);
        c.setup(t);
        const midi::Sequence s = render(scoreOf({t}));
        EXPECT_EQ(notesOf(s.eventList()), c.notes) << c.name;
        // At one tick note-offs go before note-ons.
        for (std::size_t i = 1; i < s.eventList().size(); ++i) {
            const auto& a = s.eventList()[i - 1];
            const auto& b = s.eventList()[i];
            // A repeated key ends and starts at one tick, such as 240 in the tremolo case. A
            // note-off placed after the note-on would silence the new stroke.
            if (a.tick == b.tick)
                EXPECT_FALSE(isNoteOn(a) && isNoteOff(b)) << c.name;
        }
    }

    // With vibrato the trill is carried by the pitch bends: no alternating keys.
    Track t = guitar(1);
    Note& n = addBeat(t.bars[0], 2, {{1, 0}}).notes[0];
    n.trillFret = 2;
    n.vibrato = true;
    const midi::Sequence s = render(scoreOf({t}));
    for (const NoteSpan& x : notesOf(s.eventList()))
        EXPECT_EQ(x.key, 64);
    const auto bends = bendsOn(s.eventList(), 0);
    // The trill reaches two semitones up, 8192 + 1365 = 9557. The tolerance of 200, under a third
    // of a semitone, leaves room for the vibrato moving around it.
    const int trillUp = 8192 + int(std::llround(2 * 8192.0 / 12));
    EXPECT_TRUE(std::any_of(bends.begin(), bends.end(), [&](auto& b) { return std::abs(b.second - trillUp) < 200; }));
}

namespace {

// Sizes are compared first because std::equal reads as many elements of b as a has.
bool sameIntents(const std::vector<midi::NoteIntent>& a, const std::vector<midi::NoteIntent>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.tick == y.tick && x.pitch == y.pitch && x.velocity == y.velocity && x.channel == y.channel
                      && x.delta == y.delta && x.letRing == y.letRing;
           });
}

}  // namespace

// The re-struck fallback skips the stretches where the pitch cannot change
// any more; the tick-by-tick walk is its reference.
TEST(NoteEvents, FallbackRunsMatchTheTickByTickWalk)
{
    // Gives a voice of 20000 ticks starting at 1000. The setup runs last, so a case can override
    // these defaults.
    auto voice = [](std::function<void(midi::NoteVoice&)> setup) {
        midi::NoteVoice v;
        v.start = 1000;
        v.end = 1000 + 20000;
        v.pitch = 60;
        v.velocity = 90;
        setup(v);
        return v;
    };
    struct Case {
        const char* name;
        midi::NoteVoice v;
        // Fewest notes the reference must produce, so a case cannot pass by comparing runs that
        // hardly restrike. Picking in sixteenths over 20000 ticks gives 20000 / 240, about 83
        // strokes, hence the limit of 80.
        std::size_t minNotes;
    } cases[] = {
        {"let-ring bend to the track end", voice([](auto& v) { v.bend = {{0, 0}, {6, 4}, {12, 4}}; v.cutTick = 1960; v.end = 1000 + 960; }), 3},
        {"long let-ring bend", voice([](auto& v) { v.bend = {{0, 0}, {12, 3}}; v.cutTick = 1960; }), 2},
        {"slide out", voice([](auto& v) { v.slides = {4}; v.end = 1960; }), 12},
        {"slide in", voice([](auto& v) { v.slides = {-2}; }), 3},
        {"shift slide", voice([](auto& v) { v.slideTarget = 65; v.slideKind = 4; v.slideEnd = 1960; }), 5},
        {"grace glide", voice([](auto& v) { v.slideTarget = 57; v.slideKind = 1; v.end = 1120; }), 3},
        {"wide vibrato", voice([](auto& v) { v.beatVibrato = true; v.end = 3000; }), 10},
        {"tremolo picking with a bend", voice([](auto& v) { v.tremoloPicking = 16; v.bend = {{0, 0}, {12, 2}}; }), 80},
        {"trill with a tremolo bar", voice([](auto& v) { v.trillPitch = 62; v.tremoloBar = {{0, 0}, {12, -4}}; v.end = 3000; }), 8},
        {"continuations", voice([](auto& v) {
             // Both parts are copied before v gets its continuations, so neither carries any
             // itself. They meet at 5000, and b keeps the end of v, 21000, which the final check
             // relies on.
             midi::NoteVoice a = v, b = v;
             a.end = 5000;
             b.start = 5000;
             b.bend = {{0, 0}, {12, 4}};
             v.continuations = {a, b};
         }), 3},
    };
    for (const Case& c : cases) {
        std::vector<midi::NoteIntent> fast, literal;
        midi::appendFallbackIntents(fast, c.v, 2, false);
        // The last argument selects the tick-by-tick walk; the other inputs are the same for both
        // runs.
        midi::appendFallbackIntents(literal, c.v, 2, true);
        EXPECT_TRUE(sameIntents(fast, literal)) << c.name << ": " << fast.size() << " vs " << literal.size();
        // Intents are halved because each note needs one to start it and one to end it.
        EXPECT_GE(literal.size() / 2, c.minNotes) << c.name;
        ASSERT_FALSE(literal.empty());
        EXPECT_EQ(literal.back().tick, c.v.end) << c.name << ": the run ends at the voice end";
    }
}

// A tie continues the last note on its string in its voice across beats on
// other strings; after a rest, or after a bar its voice leaves empty, it has
// nothing to continue and sounds nothing.
TEST(NoteVoices, TiesContinueAcrossOtherStringsButNotAcrossRests)
{
    Track across = guitar(1);
    addBeat(across.bars[0], 4, {{1, 0}});
    addBeat(across.bars[0], 4, {{3, 0}});
    // The tie fills the third quarter, 1920 to 2880. The beat on string 3 in between sounds as its
    // own span and does not break the hold.
    addBeat(across.bars[0], 4, {{1, 0}}).notes[0].type = 2;
    const auto held = notesOf(render(scoreOf({across})).eventList());
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], (NoteSpan{0, 3 * 960, 64, 95, 0})) << "the tie holds the first note";
    EXPECT_EQ(held[1].key, 55);

    Track rested = guitar(1);
    addBeat(rested.bars[0], 4, {{1, 0}});
    addRest(rested.bars[0], 4);
    // The rest at 960 ends the first note, so this tie at 1920 adds neither length nor a span.
    addBeat(rested.bars[0], 4, {{1, 0}}).notes[0].type = 2;
    const auto afterRest = notesOf(render(scoreOf({rested})).eventList());
    ASSERT_EQ(afterRest.size(), 1u);
    EXPECT_EQ(afterRest[0], (NoteSpan{0, 960, 64, 95, 0}));

    Track empty = guitar(3);
    addBeat(empty.bars[0], 1, {{1, 0}});
    // Bar 1 stays without beats, so the first note stops at 3840 and the tie in bar 2 is silent.
    addBeat(empty.bars[2], 1, {{1, 0}}).notes[0].type = 2;
    const auto afterEmpty = notesOf(render(scoreOf({empty})).eventList());
    ASSERT_EQ(afterEmpty.size(), 1u);
    EXPECT_EQ(afterEmpty[0].off, 3840);
}

// An overfull bar plays every beat and the bars after it follow its end.
TEST(NoteVoices, AnOverfullBarPlaysEveryBeat)
{
    Track t = guitar(2);
    for (int k = 0; k < 6; ++k)
        addBeat(t.bars[0], 4, {{1, k}});
    addBeat(t.bars[1], 4, {{2, 0}});
    const midi::Sequence s = render(scoreOf({t}));
    const auto notes = notesOf(s.eventList());
    ASSERT_EQ(notes.size(), 7u);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(notes[std::size_t(k)].on, 960 * k) << "beat " << k + 1;
    EXPECT_EQ(notes[6].on, 6 * 960);
    EXPECT_EQ(notes[6].key, 59);
    EXPECT_EQ(s.endTick, 6 * 960 + 3840);
    // Playback time and written time part ways here: tick 5760 must map to the written start of
    // bar 1, and that start must map back to 5760.
    EXPECT_EQ(s.timeline.scoreTick(6 * 960), t.bars[1].start);
    EXPECT_EQ(s.timeline.timelineTick(t.bars[1].start, 6 * 960), 6 * 960);
}
