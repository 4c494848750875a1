// Piano-roll edits applied to copies of the touched bars: single edits,
// delete lists, batches, drum edits and the note commands, read back from
// what one step would commit.

#include "edit_documents.h"

#include "model/access.h"
#include "model/reader.h"
#include "model/score.h"
#include "panes/percussionpads.h"
#include "pianoroll/pianorolledits.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <stdexcept>

using tavlo::Json;
using namespace tavlo::test;
namespace roll = tavlo::pianoRoll;
using Kind = roll::EditOutcome::Kind;

namespace {

// Status 2 marks a rest and 1 a beat with notes. The tests read the same values back when a beat
// has lost its last note.
Json restBeat(int value)
{
    return beat(duration(value), 2);
}

// Bars of the template (bar 1 at tick 960) and what a step would commit.
struct Doc {
    explicit Doc(int bars = 2) : document(documentWith(bars)) {}

    Json document;
    tavlo::Score score;

    // A reference into the document, for a test to fill before it calls build(). The score is read
    // from the document there, so a later change does not show in it until build() runs again.
    Json& beats(int bar, int voice = 0) { return beatsOf(document, 0, bar, voice); }
    Json& track() { return tavlo::trackRecord(document, 0); }
    void percussion()
    {
        track()["isPercussionTrack"] = true;
    }
    // The timeline is rebuilt before the score is read, so that the score gets its bar and beat
    // starts from the document as the test left it.
    Doc& build()
    {
        tavlo::editing::rebuildTimeline(document);
        score = tavlo::Reader::fromDocument(document);
        return *this;
    }
    // Read from the score, so it is meaningful only after build().
    int barStart(int bar) const { return score.tracks[0].bars[size_t(bar)].start; }

    // The document after the outcome's commit.
    Json after(const roll::EditOutcome& out) const
    {
        // An edit that appended bars brings a longer document, which must be the base because the
        // new bars do not exist in the old one. The changed measures are then laid over it. The
        // Doc itself stays as it was, so several outcomes can be tried against the same start.
        Json result = out.extended ? out.extended->document : document;
        for (const auto& [bar, measure] : out.measures)
            tavlo::measureRecord(result, out.track, bar) = measure;
        return result;
    }

    // Hands the edit to the code under test with the score and cursor of this Doc. Without pads
    // the drum cases run on the strings of their note records.
    roll::EditOutcome single(const PianoRollEdit& edit, const PercussionPads* pads = nullptr)
    {
        return roll::applySingleEdit(score, edit, cursor, pads);
    }
    roll::EditOutcome batch(const QList<PianoRollEdit>& edits, const PercussionPads* pads = nullptr)
    {
        return roll::applyBatch(score, edits, cursor, pads);
    }

    roll::Cursor cursor{0, 0, 0, 0, 1};
};

// An add, kind 0, in which source and target agree. Ticks are absolute with bar 1 at 960, a
// quarter is 960 ticks and a bar of four quarters is 3840.
PianoRollEdit add(int tick, int pitch, int length, int bar = 0)
{
    PianoRollEdit e;
    e.kind = 0;
    e.bar = e.targetBar = bar;
    e.tick = e.targetTick = tick;
    e.pitch = e.targetPitch = pitch;
    e.length = length;
    e.defaultLength = 960;
    return e;
}

// An edit of an existing note: kind 1 moves it, 2 changes its length, 3 deletes it. The targets
// start equal to the source, so a test sets just the target it wants to change. For a length edit
// targetTick is the new end of the note.
PianoRollEdit onNote(int kind, int bar, int beatIndex, int n, int tick, int pitch, int length = 960)
{
    PianoRollEdit e;
    e.kind = kind;
    e.bar = e.targetBar = bar;
    e.beat = beatIndex;
    e.note = n;
    e.tick = e.targetTick = tick;
    e.pitch = e.targetPitch = pitch;
    e.length = length;
    e.defaultLength = 960;
    return e;
}

// Returns a reference into the given document. Keep the result of after() in a variable first,
// since a reference into a temporary would dangle.
const Json& voiceOf(const Json& document, int bar, int voice = 0)
{
    return tavlo::measureRecord(document, 0, bar)["voices"][size_t(voice)]["beats"];
}

// Sums the notated lengths, rests included, and not how long the notes sound. A full bar gives
// 3840.
int voiceTicks(const Json& beats)
{
    int sum = 0;
    for (const Json& b : beats)
        sum += tavlo::durationTicks(b["duration"]).first;
    return sum;
}

// Searches objects and arrays at any depth for the placement key. Batches must not leave it in
// what they commit, wherever in the document it might sit.
bool holdsMarker(const Json& value)
{
    if (value.is_object()) {
        if (value.contains("_pianoRollPlacement"))
            return true;
        for (const auto& item : value)
            if (holdsMarker(item))
                return true;
    } else if (value.is_array()) {
        for (const Json& item : value)
            if (holdsMarker(item))
                return true;
    }
    return false;
}

}  // namespace

TEST(SingleEdits, LengthEditContinuesIntoTheNextBar)
{
    enum class Next { Empty, WholeRest, Blocked };
    for (Next next : {Next::Empty, Next::WholeRest, Next::Blocked}) {
        Doc d;
        // The note is the last quarter of bar 1: 960 + 2880 = 3840, and the bar ends at 4800.
        // String 1 sounds 64 when open, so fret 5 is pitch 69.
        d.beats(0) = Json::array({restBeat(2), restBeat(4), beat(duration(4), 1, {note(1, 5)})});
        if (next == Next::WholeRest)
            d.beats(1) = Json::array({restBeat(1)});
        if (next == Next::Blocked) {
            // Frets end at 7: the note (69, fret 5) and the one in its way
            // (71) both fit string 1 only.
            d.beats(1) = Json::array({restBeat(2), beat(duration(2), 1, {note(1, 7)})});
            // String 2 sounds 59 when open, so 69 and 71 would need its frets 10 and 12. With 7
            // frets both notes want string 1, and the longer note cannot pass the one in its way.
            d.track()["fretCount"] = 7;
        }
        d.build();
        PianoRollEdit e = onNote(2, 0, 2, 0, 960 + 2880, 69);
        // The new end is 7680, which makes the note 3840 long: 960 in its own bar and 2880 tied
        // into the next, which starts at 4800.
        e.targetTick = 960 + 2880 + 3840;
        const roll::EditOutcome out = d.single(e);
        if (next == Next::Blocked) {
            EXPECT_EQ(out.kind, Kind::Beep);
            continue;
        }
        ASSERT_EQ(out.kind, Kind::Commit);
        EXPECT_EQ(out.text, "Piano roll: note length");
        const Json result = d.after(out);
        EXPECT_DOUBLE_EQ(voiceOf(result, 0)[2]["notes"][0]["durationPercent"].get<double>(), 1.0);
        const Json& second = voiceOf(result, 1);
        // In the template's empty bar the tied part comes out as three beats, each holding a note
        // of type 2, a tie.
        if (next == Next::Empty) {
            ASSERT_EQ(second.size(), 3u);
            for (const Json& b : second)
                EXPECT_EQ(b["notes"][0]["type"]["value"], 2);
        } else {
            ASSERT_EQ(second.size(), 2u);
            // A dotted half is 1920 + 960 = 2880 ticks, just the tied part. The rest behind it
            // completes the bar.
            EXPECT_EQ(second[0]["duration"]["value"], 2);
            EXPECT_TRUE(second[0]["duration"]["isDotted"].get<bool>());
            EXPECT_EQ(second[0]["status"]["value"], 1);
            EXPECT_EQ(second[1]["status"]["value"], 2);
        }
    }
}

TEST(SingleEdits, RefusalsAndTheirBeeps)
{
    Doc d(1);
    // Sixteen notes in one beat, with the strings repeating from 1 to 6. Only the number matters
    // here: the beat starts at 1920, where the add of a seventeenth is tried.
    Json full = beat(duration(4), 1);
    for (int s = 0; s < 16; ++s)
        full["notes"].push_back(note(1 + s % 6, s));
    d.beats(0) = Json::array({beat(duration(4), 1, {note(2, 3)}), full});
    d.build();
    struct Case {
        const char* what;
        PianoRollEdit edit;
        Kind kind;
    };
    // Nothing and Beep are kept apart. An edit that changes nothing or addresses no valid place
    // ends as Nothing, while a note that cannot be placed, because no string reaches 20 or the
    // beat is full, ends as Beep.
    const Case cases[] = {
        {"a move onto its own place", onNote(1, 0, 0, 0, 960, 62), Kind::Nothing},
        {"an add before the first bar", add(480, 60, 240), Kind::Nothing},
        {"a pitch no string holds", add(960 + 2880, 20, 240), Kind::Beep},
        {"a seventeenth note in a beat", add(1920, 60, 240), Kind::Beep},
        {"a note index outside its beat", onNote(3, 0, 0, 4, 960, 62), Kind::Nothing},
        {"another voice than 0 and 1", [] {
             PianoRollEdit e = add(960, 60, 240);
             e.voice = 2;
             return e;
         }(), Kind::Nothing},
    };
    for (const Case& c : cases) {
        const roll::EditOutcome out = d.single(c.edit);
        EXPECT_EQ(out.kind, c.kind) << c.what;
        EXPECT_TRUE(out.measures.empty() || c.kind != Kind::Commit) << c.what;
    }
    // The start plus the length would be 2147483960, above the largest 32-bit int, 2147483647. The
    // edit has to throw and must not produce an outcome.
    EXPECT_THROW(d.single(add(2147483000, 60, 960)), std::runtime_error);
}

TEST(SingleEdits, AnAddPastTheEndAppendsBars)
{
    Doc d(1);
    d.build();
    // The only bar ends at 4800, so tick 5760 is the second quarter of a bar that does not exist
    // yet. The note ends at 6720, before 8640, so one new bar is enough.
    const roll::EditOutcome out = d.single(add(960 + 3840 + 960, 64, 960));
    ASSERT_EQ(out.kind, Kind::Commit);
    ASSERT_TRUE(out.extended.has_value());
    EXPECT_EQ(out.after.bar, 1);
    const Json result = d.after(out);
    EXPECT_EQ(result["song"]["measureHeaders"].size(), 2u);
    // Index 1 because a first quarter precedes the note in the new bar. Pitch 64 is the open
    // string 1, hence fret 0.
    EXPECT_EQ(voiceOf(result, 1)[1]["notes"][0]["value"], 0);
    EXPECT_TRUE(out.added);
    EXPECT_EQ(out.addedTick, 960 + 3840 + 960);
}

// The fault of a new beat that overran its bar: a quarter length at the
// last eighth, and an add over an unsplittable beat.
TEST(SingleEdits, NewBeatsStayInsideTheirBar)
{
    Doc d;
    d.build();
    // The note starts at 4200, which leaves 600 ticks before the bar line at 4800. The remaining
    // 360 of its 960 have to continue as ties in bar 2.
    PianoRollEdit e = add(960 + 3240, 64, 960);
    const roll::EditOutcome out = d.single(e);
    ASSERT_EQ(out.kind, Kind::Commit);
    const Json result = d.after(out);
    const Json& bar = voiceOf(result, 0);
    EXPECT_LE(voiceTicks(bar), 3840);
    const Json& placed = bar.back();
    ASSERT_EQ(placed["start"], 960 + 3240);
    // The sounding length is the notated length times durationPercent. Adding 0.5 before the cast
    // rounds to the nearest tick.
    const int inBar = int(placed["notes"][0]["durationPercent"].get<double>()
                          * tavlo::durationTicks(placed["duration"]).first + 0.5);
    // Adds up the parts in the next bar, where each beat must hold a tie. Both bars together have
    // to give back the 960 ticks asked for, with nothing lost at the bar line.
    int tied = 0;
    for (const Json& next : voiceOf(result, 1)) {
        ASSERT_EQ(next["notes"][0]["type"]["value"], 2);
        tied += int(next["notes"][0]["durationPercent"].get<double>() * tavlo::durationTicks(next["duration"]).first
                    + 0.5);
    }
    EXPECT_EQ(inBar + tied, 960);

    Doc s(1);
    // Seven sixteenths in the time of four take one quarter, and the dotted half takes the other
    // 2880 ticks. Each of the seven is 240 * 4 / 7, about 137.14, which is no whole number of
    // ticks.
    Json beats = Json::array();
    for (int i = 0; i < 7; ++i)
        beats.push_back(beat(duration(16, false, 7, 4), 1, {note(1, i)}));
    beats.push_back(beat(duration(2, true), 1, {note(2, 1)}));
    s.beats(0) = beats;
    s.build();
    EXPECT_EQ(s.single(add(960 + 960, 50, 240)).kind, Kind::Beep);
}

TEST(SingleEdits, DeletingATiedNoteRemovesItsTies)
{
    Doc d;
    // A half note from 2880 to the bar line, continued by a quarter in bar 2. The third argument
    // of note(), 2, makes the second one a tie.
    d.beats(0) = Json::array({restBeat(2), beat(duration(2), 1, {note(1, 5)})});
    d.beats(1) = Json::array({beat(duration(4), 1, {note(1, 5, 2)}), restBeat(2), restBeat(4)});
    d.build();
    const roll::EditOutcome out = d.single(onNote(3, 0, 1, 0, 960 + 1920, 69));
    ASSERT_EQ(out.kind, Kind::Commit);
    EXPECT_EQ(out.text, "Piano roll: delete note");
    const Json result = d.after(out);
    // Both beats stay with their durations and turn into rests, so neither bar changes its length
    // and nothing behind the deleted notes shifts.
    EXPECT_TRUE(voiceOf(result, 0)[1]["notes"].empty());
    EXPECT_EQ(voiceOf(result, 0)[1]["status"]["value"], 2);
    EXPECT_EQ(voiceOf(result, 0)[1]["duration"]["value"], 2);
    EXPECT_TRUE(voiceOf(result, 1)[0]["notes"].empty());
    EXPECT_EQ(voiceOf(result, 1)[0]["duration"]["value"], 4);
}

TEST(SingleEdits, ALengthEditDropsTheTies)
{
    Doc d;
    d.beats(0) = Json::array({restBeat(2), restBeat(4), beat(duration(4), 1, {note(1, 5)})});
    d.beats(1) = Json::array({beat(duration(2), 1, {note(1, 5, 2)}), restBeat(2)});
    d.build();
    PianoRollEdit e = onNote(2, 0, 2, 0, 960 + 2880, 69);
    // The new end is 480 ticks after the start, an eighth. The note no longer reaches the bar
    // line, so its tie in bar 2 has nothing to continue and must go.
    e.targetTick = 960 + 2880 + 480;
    const roll::EditOutcome out = d.single(e);
    ASSERT_EQ(out.kind, Kind::Commit);
    const Json result = d.after(out);
    EXPECT_TRUE(voiceOf(result, 1)[0]["notes"].empty());
    EXPECT_EQ(voiceOf(result, 1)[0]["status"]["value"], 2);
    const Json& beats = voiceOf(result, 0);
    ASSERT_EQ(beats.size(), 3u) << "the voice ends with the shortened note";
    EXPECT_EQ(beats[2]["duration"]["value"], 8);
    EXPECT_DOUBLE_EQ(beats[2]["notes"][0]["durationPercent"].get<double>(), 1.0);
}

TEST(SingleEdits, LengthEditsRenotateTheNote)
{
    struct Case {
        const char* what;
        std::function<void(Doc&)> setup;
        int newLength;
        std::vector<int> values;  // duration values of bar 1 afterwards
        double percent;           // of the edited note
    };
    // The values leave out dots. In the first case a half is cut to 480, and the 1440 up to the
    // next note need a dotted quarter, listed as 4. In the second the quarter takes the quarter
    // rest and becomes a half, and no rest is kept behind it. In the last two the notation stays a
    // quarter and the percentage becomes 1920 / 960 = 2.0.
    const Case cases[] = {
        {"shortening fills up to the next sounding beat",
         [](Doc& d) {
             d.beats(0) = Json::array({beat(duration(2), 1, {note(1, 5)}), beat(duration(2), 1, {note(1, 7)})});
         },
         480, {8, 4, 2}, 1.0},
        {"growing takes the plain rests",
         [](Doc& d) { d.beats(0) = Json::array({beat(duration(4), 1, {note(1, 5)}), restBeat(4), restBeat(2)}); },
         1920, {2}, 1.0},
        {"a rest with a text stops the growth",
         [](Doc& d) {
             Json marked = restBeat(4);
             marked["text"] = "here";
             d.beats(0) = Json::array({beat(duration(4), 1, {note(1, 5)}), marked, restBeat(2)});
         },
         1920, {4, 4, 2}, 2.0},
        {"a note sharing its beat changes only its sound",
         [](Doc& d) { d.beats(0) = Json::array({beat(duration(4), 1, {note(1, 5), note(3, 2)}), restBeat(4), restBeat(2)}); },
         1920, {4, 4, 2}, 2.0},
    };
    for (const Case& c : cases) {
        Doc d;
        c.setup(d);
        // Sets a known sounding length before the score is read, so the percentage checked below
        // comes from the edit and not from the builder's default.
        d.beats(0)[0]["notes"][0]["durationPercent"] = 1.0;
        d.build();
        PianoRollEdit e = onNote(2, 0, 0, 0, 960, 69);
        e.targetTick = 960 + c.newLength;
        const roll::EditOutcome out = d.single(e);
        ASSERT_EQ(out.kind, Kind::Commit) << c.what;
        const Json result = d.after(out);
        std::vector<int> values;
        for (const Json& b : voiceOf(result, 0))
            values.push_back(b["duration"]["value"].get<int>());
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_DOUBLE_EQ(voiceOf(result, 0)[0]["notes"][0]["durationPercent"].get<double>(), c.percent) << c.what;
    }
}

TEST(SingleEdits, ALengthEditOverDenseBarsFindsFreeStrings)
{
    Doc d(9);
    for (int bar = 1; bar < 9; ++bar) {
        Json beats = Json::array();
        // One note on each sixteenth, on strings 2, 3 and 4 in turn. The long note is pitch 60,
        // string 2 fret 1, so on each beat whose own note is on string 2 the two cannot both stay
        // there.
        for (int i = 0; i < 16; ++i)
            beats.push_back(beat(duration(16), 1, {note(2 + i % 3, i % 5)}));
        d.beats(bar) = beats;
    }
    d.beats(0) = Json::array({restBeat(2), restBeat(4), beat(duration(4), 1, {note(2, 1)})});
    d.build();
    PianoRollEdit e = onNote(2, 0, 2, 0, 960 + 2880, 60);
    // Extends the note to the end of the last bar. It then crosses 8 * 16 = 128 beats that each
    // hold a note, and needs a tie with a string of its own in all of them.
    e.targetTick = d.barStart(8) + 3840;
    const roll::EditOutcome out = d.single(e);
    ASSERT_EQ(out.kind, Kind::Commit);
    // The search counts the nodes it visits. Staying below the budget means that the strings were
    // found and the search was not cut off.
    EXPECT_LT(roll::stringSearchNodes(), roll::stringSearchBudget) << "the search ends before its budget";
    const Json result = d.after(out);
    // No beat holds two notes on one string.
    for (int bar = 0; bar < 9; ++bar)
        for (const Json& b : voiceOf(result, bar)) {
            // The insert reports false for a string already seen, which is how a doubled string
            // shows up.
            std::set<int> strings;
            for (const Json& n : b["notes"])
                EXPECT_TRUE(strings.insert(n["string"].get<int>()).second) << bar;
        }
    EXPECT_EQ(voiceOf(result, 8).back()["notes"].size(), 2u) << "the last sixteenth holds the tie too";
}

TEST(Batches, SilentRefusals)
{
    Doc d;
    d.beats(0) = Json::array({beat(duration(4), 1, {note(1, 5)})});
    d.build();
    PianoRollEdit move = onNote(1, 0, 0, 0, 960, 69);
    move.targetTick = 1920;
    PianoRollEdit otherVoice = add(2880, 60, 240);
    otherVoice.voice = 1;
    // The first list mixes a move with an add, the second mixes voices 0 and 1. A batch has to be
    // of one sort and one voice, otherwise it is refused as a whole and without a beep.
    for (const QList<PianoRollEdit>& list : {QList<PianoRollEdit>{move, add(2880, 60, 240)},
                                            QList<PianoRollEdit>{add(1920, 60, 240), otherVoice}}) {
        EXPECT_EQ(d.batch(list).kind, Kind::Nothing);
    }
}

TEST(Batches, MovedNotesLeaveBeforeTheyLand)
{
    Doc d;
    d.beats(0) = Json::array({beat(duration(4), 1, {note(1, 5), note(2, 5)}), beat(duration(4), 1, {note(1, 7)}),
                              restBeat(2)});
    d.build();
    // Both chord notes onto one new beat, and the whole selection later by
    // less than its own length (one quarter).
    QList<PianoRollEdit> moves;
    // Beat index, note index and pitch. The chord moves from 960 to 1920, exactly where the third
    // note still stands, and the third moves on to 2880. Its fret 7 and the chord's fret 5 both
    // use string 1, so placing the chord before the old notes are gone would find that string
    // taken.
    for (const auto& [b, n, pitch] : {std::tuple{0, 0, 69}, std::tuple{0, 1, 64}, std::tuple{1, 0, 71}}) {
        PianoRollEdit e = onNote(1, 0, b, n, 960 + 960 * b, pitch);
        e.targetTick = e.tick + 960;
        e.targetPitch = pitch;
        moves.push_back(e);
    }
    const roll::EditOutcome out = d.batch(moves);
    ASSERT_EQ(out.kind, Kind::Commit);
    EXPECT_EQ(out.text, "Piano roll: move notes");
    const Json result = d.after(out);
    EXPECT_FALSE(holdsMarker(result));
    const Json& beats = voiceOf(result, 0);
    ASSERT_GE(beats.size(), 3u);
    EXPECT_EQ(beats[1]["start"], 1920);
    ASSERT_EQ(beats[1]["notes"].size(), 2u);
    EXPECT_NE(beats[1]["notes"][0]["string"], beats[1]["notes"][1]["string"]);
    // Fret 7 on string 1 is pitch 71: the third note arrived one quarter later and was not
    // swallowed by the chord.
    EXPECT_EQ(beats[2]["notes"][0]["value"], 7);
    // The outcome lists where the moved notes ended up, one entry for each of the three.
    ASSERT_TRUE(out.placed.has_value());
    EXPECT_EQ(out.placed->size(), 3u);
}

TEST(Batches, PastesKeepTheirRecordsAndAppendBars)
{
    Doc d(1);
    d.build();
    // The record says string 3 fret 0 while the pastes ask for pitches 64 and 67. What has to
    // survive is the rest of the record, its velocity and effect.
    Json record = note(3, 0);
    record["velocity"] = 111;
    record["effect"] = Json{{"vibrato", true}};
    // Starts at 3840 and is 1920 long, so 960 ticks fall into bar 1 and 960 into a bar that must
    // be appended. The second paste starts at 5760, right where that tie ends.
    PianoRollEdit a = add(960 + 2880, 64, 1920);
    a.noteRecord = record;
    PianoRollEdit b = add(960 + 3840 + 960, 67, 960);
    b.noteRecord = record;
    const roll::EditOutcome out = d.batch({a, b});
    ASSERT_EQ(out.kind, Kind::Commit);
    EXPECT_EQ(out.text, "Piano roll: paste notes");
    ASSERT_TRUE(out.extended.has_value());
    const Json result = d.after(out);
    EXPECT_FALSE(holdsMarker(result));
    const Json& placed = voiceOf(result, 0).back()["notes"][0];
    EXPECT_EQ(placed["velocity"], 111);
    EXPECT_TRUE(placed["effect"]["vibrato"].get<bool>());
    EXPECT_EQ(out.placed->size(), 2u) << "the ties are not selected";
}

// A written pitch above 127 (a displayed 127 with a transposition of -6)
// would reach the file as 133.
TEST(Batches, APitchAboveMidiRangeBeeps)
{
    Doc d(1);
    // With 99 frets string 1 reaches 64 + 69 = 133, so a string could hold this pitch. The beep
    // can then come only from the pitch limit of 127.
    d.track()["fretCount"] = 99;
    d.build();
    EXPECT_EQ(d.batch({add(960, 127 + 6, 240)}).kind, Kind::Beep);
}

TEST(Batches, DeleteListsMakeOneStepAndRemoveLaterTies)
{
    Doc d(3);
    // The first half note ends within bar 1, the second is tied to a whole note in bar 2. Bar 3 is
    // left as the template has it.
    d.beats(0) = Json::array({beat(duration(2), 1, {note(1, 5)}), beat(duration(2), 1, {note(2, 5)})});
    d.beats(1) = Json::array({beat(duration(1), 1, {note(2, 5, 2)})});
    d.build();
    // Tick and pitch are 0 on purpose: a delete finds its note by bar, beat and note index.
    auto del = [](int bar, int b, int n) { return onNote(3, bar, b, n, 0, 0); };
    const roll::EditOutcome one = roll::applyDeleteList(d.score, {del(0, 0, 0)}, d.cursor);
    ASSERT_EQ(one.kind, Kind::Commit);
    EXPECT_EQ(one.measures.size(), 1u);
    EXPECT_EQ(one.text, "Piano roll: delete notes");
    // The later note comes first, so the list need not be in order. Its tie makes bar 2 the second
    // changed measure, while both deletions still form one step.
    const roll::EditOutcome two = roll::applyDeleteList(d.score, {del(0, 1, 0), del(0, 0, 0)}, d.cursor);
    ASSERT_EQ(two.measures.size(), 2u);
    const Json result = d.after(two);
    EXPECT_TRUE(voiceOf(result, 1)[0]["notes"].empty());
    // Bar 3 has no such note, so there is nothing to commit and no beep either.
    EXPECT_EQ(roll::applyDeleteList(d.score, {del(2, 0, 0)}, d.cursor).kind, Kind::Nothing);
}

TEST(DrumEdits, StringsAndTexts)
{
    Doc d(1);
    d.percussion();
    // On a percussion track the fret value is the drum's pitch, here 38, and not a distance from
    // an open string.
    d.beats(0) = Json::array({beat(duration(4), 1, {note(3, 38)}), restBeat(4), restBeat(2)});
    d.build();
    // Both hits share this record and so ask for string 4. Its value, 36, is replaced by the pitch
    // of each edit.
    Json hit = note(4, 36);
    PianoRollEdit a = add(1920, 42, 240);
    a.noteRecord = hit;
    PianoRollEdit b = add(1920, 46, 240);
    b.noteRecord = hit;
    roll::EditOutcome out = d.batch({a, b});
    ASSERT_EQ(out.kind, Kind::Commit);
    EXPECT_EQ(out.text, "Piano roll: add drum notes");
    Json result = d.after(out);
    const Json& notes = voiceOf(result, 0)[1]["notes"];
    ASSERT_EQ(notes.size(), 2u);
    // The first hit keeps the string of its record. The second finds it taken in the same beat and
    // moves to string 3.
    EXPECT_EQ(notes[0]["string"], 4);
    EXPECT_EQ(notes[1]["string"], 3);
    EXPECT_EQ(notes[1]["value"], 46);

    // A pad of the pitch decides the preferred string; string 1 goes to 2.
    QTemporaryDir settingsDir;
    // The pads get a settings file in a temporary folder, which is removed with settingsDir, so
    // the test does not touch the user's own settings.
    PercussionPads pads(settingsDir.filePath(QStringLiteral("TavloGuitar.ini")));
    for (size_t i = 0; i < pads.pads.size(); ++i) {
        // One pad has the pitch 42, the others 0, and all name string 1. Pitch 46 matches no pad,
        // so that hit falls back to string 4 of its record, which is free now that 42 sits
        // elsewhere.
        pads.pads[i]->note = int(i) == 5 ? 42 : 0;
        pads.pads[i]->string = 1;
    }
    out = d.batch({a, b}, &pads);
    result = d.after(out);
    EXPECT_EQ(voiceOf(result, 0)[1]["notes"][0]["string"], 1);
    EXPECT_EQ(voiceOf(result, 0)[1]["notes"][1]["string"], 4);

    PianoRollEdit length = onNote(2, 0, 0, 0, 960, 38);
    // Halves the sounding length to 480 of 960 ticks. The beat stays a quarter, since resizing a
    // drum hit changes durationPercent and not the notation.
    length.targetTick = 960 + 480;
    out = d.single(length);
    ASSERT_EQ(out.kind, Kind::Commit);
    EXPECT_EQ(out.text, "Piano roll: resize drum note");
    result = d.after(out);
    EXPECT_EQ(voiceOf(result, 0)[0]["duration"]["value"], 4);
    EXPECT_DOUBLE_EQ(voiceOf(result, 0)[0]["notes"][0]["durationPercent"].get<double>(), 0.5);

    // The same place before the first bar gives Nothing on a fretted track but a beep on a drum
    // track.
    EXPECT_EQ(d.single(add(480, 36, 240)).kind, Kind::Beep);
    // The step's text depends on the way in: a single delete on a drum track names drum notes, a
    // delete list uses the general text.
    EXPECT_EQ(d.single(onNote(3, 0, 0, 0, 960, 38)).text, "Piano roll: delete drum notes");
    EXPECT_EQ(roll::applyDeleteList(d.score, {onNote(3, 0, 0, 0, 960, 38)}, d.cursor).text,
              "Piano roll: delete notes");
}

// The drum path never renotates: one hit with a quarter length at the last
// eighth of an empty bar must not overfill it.
TEST(DrumEdits, AHitAtTheLastEighthKeepsTheBarLength)
{
    Doc d(1);
    d.percussion();
    d.build();
    // The hit starts at 4320, 480 ticks before the bar line, but asks for 960. Its beat has to be
    // cut to an eighth.
    const roll::EditOutcome out = d.single(add(960 + 3360, 36, 960));
    ASSERT_EQ(out.kind, Kind::Commit);
    const Json result = d.after(out);
    const Json& beats = voiceOf(result, 0);
    EXPECT_LE(voiceTicks(beats), 3840);
    EXPECT_EQ(beats.back()["start"], 960 + 3360);
    EXPECT_EQ(beats.back()["duration"]["value"], 8);
}

TEST(NoteCommands, MovesAndTranspositions)
{
    // The new string and fret are read for committed cases only, so the refused ones carry zeros
    // there.
    struct Case {
        const char* id;
        int string;
        int fret;
        int fretCount;
        Kind kind;
        int newString;
        int newFret;
    };
    // Moving keeps the pitch: open string 1 is 64, which string 2 reaches at fret 5. String 1 has
    // no neighbour above and string 6 none below. Transposing keeps the string, so fret 0 cannot
    // go down and the last fret cannot go up. Fret 24 may rise once the track has more frets, yet
    // 99 stays the highest even with a fret count of 150.
    const Case cases[] = {
        {"Note_MoveDown", 1, 0, 24, Kind::Commit, 2, 5},
        {"Note_MoveUp", 1, 0, 24, Kind::Beep, 0, 0},
        {"Note_MoveDown", 6, 3, 24, Kind::Beep, 0, 0},
        {"Note_TransposeDownSemitone", 2, 0, 24, Kind::Beep, 0, 0},
        {"Note_TransposeUpSemitone", 2, 24, 24, Kind::Beep, 0, 0},
        {"Note_TransposeUpSemitone", 2, 24, 150, Kind::Commit, 2, 25},
        {"Note_TransposeUpSemitone", 2, 99, 150, Kind::Beep, 0, 0},
    };
    for (const Case& c : cases) {
        Doc d(1);
        d.track()["fretCount"] = c.fretCount;
        d.beats(0) = Json::array({beat(duration(1), 1, {note(c.string, c.fret)})});
        d.build();
        const roll::EditOutcome out
            = roll::noteCommand(d.score, QLatin1String(c.id), QStringLiteral("text"), {onNote(1, 0, 0, 0, 960, 0)}, d.cursor);
        ASSERT_EQ(out.kind, c.kind) << c.id << " " << c.fret;
        if (c.kind != Kind::Commit)
            continue;
        const Json result = d.after(out);
        const Json& n = voiceOf(result, 0)[0]["notes"][0];
        EXPECT_EQ(n["string"], c.newString) << c.id;
        EXPECT_EQ(n["value"], c.newFret) << c.id;
        EXPECT_EQ(out.text, "text");
    }
}

TEST(NoteCommands, ChordsAndTieChains)
{
    Doc d(2);
    // A chord on strings 1 and 2, then string 3 fret 2, which is tied to a whole note in bar 2.
    d.beats(0) = Json::array({beat(duration(2), 1, {note(1, 5), note(2, 5)}), beat(duration(2), 1, {note(3, 2)})});
    d.beats(1) = Json::array({beat(duration(1), 1, {note(3, 2, 2)})});
    d.build();
    // Passes the command's id as the step's text too, since the text is not checked here.
    auto run = [&](const char* id, const QList<PianoRollEdit>& edits) {
        return roll::noteCommand(d.score, QLatin1String(id), QLatin1String(id), edits, d.cursor);
    };
    // Alone, the upper chord note finds string 2 held by the lower one and is refused. When both
    // move together they make room for each other: 69 goes to string 2 fret 10 and 64 to string 3
    // fret 9.
    EXPECT_EQ(run("Note_MoveDown", {onNote(1, 0, 0, 0, 960, 69)}).kind, Kind::Beep);
    const roll::EditOutcome both = run("Note_MoveDown", {onNote(1, 0, 0, 0, 960, 69), onNote(1, 0, 0, 1, 960, 64)});
    ASSERT_EQ(both.kind, Kind::Commit);
    // Only the first note of the chain is named, but the tie in bar 2 must rise with it from fret
    // 2 to 3. Otherwise the tie would hold another pitch than the note it continues.
    const roll::EditOutcome chain = run("Note_TransposeUpSemitone", {onNote(1, 0, 1, 0, 2880, 57)});
    ASSERT_EQ(chain.kind, Kind::Commit);
    EXPECT_EQ(chain.measures.size(), 2u);
    const Json transposed = d.after(chain);
    EXPECT_EQ(voiceOf(transposed, 1)[0]["notes"][0]["value"], 3);
    // An empty list is no failed command, so it ends quietly.
    EXPECT_EQ(run("Note_MoveUp", {}).kind, Kind::Nothing);
}
