// The note, effect and dynamics commands on small scores: the shared
// command frame, beams, stems and accidentals, transposition and string
// moves, accents, note and beat effects, slides, tremolo picking, marks and
// dynamics. Each edit is one undo step that undoes byte for byte.

#include "notationtest.h"

#include "view/notation.h"
#include "view/spelling.h"
#include "model/access.h"

#include <functional>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Ranges below are built from this tick with a quarter worth 960, an eighth 480, a sixteenth 240
// and a triplet eighth 320. A range's end is the start tick of the last beat it takes, so barStart
// to barStart + 960 covers two quarters.
constexpr long barStart = 960;  // tick of bar 1

// One bar of `beats` in voice 0 (and optionally voice 1) of the template score.
Json oneBar(Json voice0, Json voice1 = Json::array(), int bars = 1)
{
    Json document = documentWith(bars);
    for (int b = 0; b < bars; ++b) {
        beatsOf(document, 0, b, 0) = voice0;
        beatsOf(document, 0, b, 1) = voice1;
    }
    return document;
}

// Gives independent copies: changing one element afterwards, as many tests do to plant a rest or a
// tied note, leaves its neighbours alone. A count of 0 gives an empty array.
Json repeated(const Json& beat, int count)
{
    Json beats = Json::array();
    for (int i = 0; i < count; ++i)
        beats.push_back(beat);
    return beats;
}

// Reading through at() makes a record without an "effect" entry throw instead of passing for an
// empty one. The result refers into the record, so callers read it within the same expression.
const Json& effect(const Json& record)
{
    return record.at("effect");
}

// What the newest step counts beyond its change of bar `bar`: measured
// against the bar it replaced (undone for that, then redone).
std::uint64_t stepOverhead(NotationWindow& w, int bar)
{
    // Needs at least one step done: index() - 1 is the command last applied. The result is
    // unsigned, so a cost below the size of the bar change would wrap to a huge number and fail
    // the comparison loudly.
    MemoryUndoStack& stack = w.window->session.undoStack();
    const std::uint64_t cost = stack.command(stack.index() - 1)->cost;
    // Taken before the undo, because afterwards the window holds the old bar. The change is then
    // built from the edited bar against the old score, the same direction in which the command
    // made it.
    const Json edited = w.measure(bar);
    stack.undo();
    const tavlo::Score& score = *w.window->session.score();
    const std::uint64_t bytes = tavlo::editing::makeMeasureChange(score, 0, edited).bytes(score, 0, bar);
    // Redone so that the caller finds the window as it left it and can go on with expectUndoRedo
    // or another command.
    stack.redo();
    return cost - bytes;
}

}  // namespace

// Runs each command under each blocking state and then with none. A refused command must leave no
// step and an identical document; an accepted one must make exactly one step.
TEST(CommandFrame, GuardsRefuseAndThreeCommandsRunDuringPlayback)
{
    // `range` marks a command that does nothing without a selection, and `duringPlayback` one that
    // still acts while the playback position is shown. A new command needs the right flags here,
    // or its row expects the wrong outcome.
    struct Handler {
        const char* name;
        std::function<void(MainWindow&)> run;
        bool range;
        bool duringPlayback;
    };
    const Handler handlers[] = {
        {"beam", [](MainWindow& w) { w.beamCommand("Note_BreakLink"); }, true, false},
        {"accidental", [](MainWindow& w) { w.notationCommand("Note_ChangeAccidental"); }, false, false},
        {"stems", [](MainWindow& w) { w.notationCommand("Note_InvertDirection"); }, false, false},
        {"transpose", [](MainWindow& w) { w.notePositionCommand("Note_TransposeUpSemitone"); }, false, false},
        {"accent", [](MainWindow& w) { w.accentCommand("NoteEffect_Accent"); }, false, false},
        {"note effect", [](MainWindow& w) { w.noteEffectCommand("NoteEffect_Vibrato"); }, false, false},
        {"octave", [](MainWindow& w) { w.octaveCommand(1); }, false, false},
        {"fingering", [](MainWindow& w) { w.notationMarkCommand("Fingering_Left1"); }, false, false},
        {"bracket", [](MainWindow& w) { w.forceTupletBracket(); }, false, false},
        {"slide", [](MainWindow& w) { w.slideCommand(1, 0); }, false, true},
        {"tremolo", [](MainWindow& w) { w.tremoloPickingCommand(16); }, false, true},
        {"dynamic", [](MainWindow& w) { w.dynamicCommand("Dynamic_pp"); }, false, true},
    };
    enum Block { None, NoScore, Loading, Saving, PlaybackShown };
    // Twelve triplet eighths on string 2: every command has a target.
    const Json document = oneBar(repeated(chord(8, {{2, 5}}, 3, 2), 12));
    // One window serves the whole table. The step count is compared with 0 or 1 after every run,
    // so the loop relies on open() starting with an empty undo history.
    NotationWindow w;
    for (const Handler& h : handlers) {
        // None comes last as the control: it shows that the same command, document and cursor do
        // produce an edit, so the refusals before it come from the block and not from a command
        // without a target.
        for (Block block : {NoScore, Loading, Saving, PlaybackShown, None}) {
            SCOPED_TRACE(std::string(h.name) + " block " + std::to_string(block));
            w.open(document);
            // The cursor is placed before the range, since placing it ends a selection. String 2
            // is the one that holds the notes; on another string the cursor commands would find
            // nothing to change.
            w.cursor(0, 0, 2);
            // Only the beam command gets a range. Ticks 960 to 960 + 3 * 320 = 1920 take in the
            // first four triplet eighths, which gives it neighbouring beats to separate.
            if (h.range)
                w.select(0, barStart, 0, barStart + 3 * 320);
            const std::string before = w.doc().dump();
            // Holds the score alive while the NoScore case sets the session's pointer to null, so
            // that the same object can be put back afterwards.
            std::shared_ptr<tavlo::Score> kept = w.window->session.score();
            switch (block) {
            case NoScore: w.window->session.setScore(nullptr); break;
            case Loading: w.window->session.setLoading(true); break;
            case Saving: w.window->session.setSaving(true); break;
            // A tick of 0 or more stands for a playback position on the page; -1, set again below,
            // means there is none. Nothing is really played.
            case PlaybackShown: w.window->scorePage->testProbes().playbackTick() = 0; break;
            case None: break;
            }
            h.run(*w.window);
            // Every block is lifted, whichever one was set, before the checks: the document has to
            // be readable again, and undo and redo should run in an unblocked window.
            w.window->session.setScore(kept);
            w.window->session.setLoading(false);
            w.window->session.setSaving(false);
            w.window->scorePage->testProbes().playbackTick() = -1;
            // For example, "slide" acts with PlaybackShown and with None but not with Loading,
            // while "beam" acts with None only.
            const bool acts = block == None || (block == PlaybackShown && h.duringPlayback);
            EXPECT_EQ(w.steps(), acts ? 1 : 0);
            if (!acts)
                EXPECT_EQ(w.doc().dump(), before);
            else
                w.expectUndoRedo(before, h.name);
        }
    }
}

// The same command is given three scopes over the same document, reopened each time so that marks
// from the previous scope cannot count towards the next.
TEST(CommandFrame, CursorRangeAndWholeBarScopes)
{
    // Voice 0: quarter chords on strings 1 and 2; voice 1: quarters on string 4.
    const Json document = oneBar(repeated(chord(4, {{1, 3}, {2, 5}}), 4), repeated(chord(4, {{4, 2}}), 4));
    // Lists marked notes as voice:beat:string in a fixed order, so one comparison catches both a
    // note that was missed and one that was marked by mistake. "0:1:2" is voice 0, the second
    // beat, string 2.
    auto vibratos = [](NotationWindow& w) {
        std::vector<std::string> marked;
        for (int voice = 0; voice < 2; ++voice)
            for (int b = 0; b < 4; ++b)
                for (const Json& n : w.beat(0, b, voice)["notes"])
                    if (n["effect"]["vibrato"].get<bool>())
                        marked.push_back(std::to_string(voice) + ":" + std::to_string(b) + ":"
                                         + std::to_string(n["string"].get<int>()));
        return marked;
    };
    NotationWindow w;
    w.open(document);
    w.cursor(0, 1, 2);
    w.window->noteEffectCommand("NoteEffect_Vibrato");
    EXPECT_EQ(vibratos(w), (std::vector<std::string>{"0:1:2"})) << "cursor: the cursor string's note only";

    w.open(document);
    w.cursor(0, 0, 1);
    // The end tick is the start of the second quarter, which is included. Voice 1 has notes at the
    // same ticks but stays unmarked, because a tick range keeps to the cursor's voice.
    w.select(0, barStart, 0, barStart + 960);
    w.window->noteEffectCommand("NoteEffect_Vibrato");
    EXPECT_EQ(vibratos(w), (std::vector<std::string>{"0:0:1", "0:0:2", "0:1:1", "0:1:2"}))
        << "range: the selected beats of the cursor voice";

    w.open(document);
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    w.window->noteEffectCommand("NoteEffect_Vibrato");
    // Voice 0 gives 4 beats of 2 notes and voice 1 gives 4 beats of 1 note: 8 + 4 = 12. Selecting
    // whole bars therefore reaches past the cursor voice, unlike the tick range above.
    EXPECT_EQ(vibratos(w).size(), 12u) << "whole bars: both voices";
}

TEST(Beams, BreakLinkSkipsARestAndTheBeatAfterIt)
{
    Json beats = repeated(chord(8, {{1, 0}}), 8);
    beats[3] = rest(8);
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    // A cursor alone is not enough for these four commands; each needs a selection and otherwise
    // leaves the undo history empty.
    for (const char* id : {"Note_AutoLink", "Note_ForceLink", "Note_BreakLink", "Note_BreakSecondaryBeam"}) {
        w.window->beamCommand(id);
        EXPECT_EQ(w.steps(), 0) << id << " without a selection";
    }
    w.selectBars(0, 0);
    const std::string before = w.doc().dump();
    w.window->beamCommand("Note_BreakLink");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), w.window->actionRegistry.action("Note_BreakLink")->text());
    // A beat is marked only if it and the beat before it in the selection are both chords. Beat 0
    // has no predecessor, beat 3 is the rest and beat 4 follows it, which leaves 1, 2, 5, 6 and 7.
    const bool expected[] = {false, true, true, false, false, true, true, true};
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(w.beat(0, b)["display"]["breakBeam"].get<bool>(), expected[b]) << "beat " << b;
    w.expectUndoRedo(before, "break beam");
}

TEST(Beams, BreakSecondaryCyclesOnlyBetweenSixteenths)
{
    NotationWindow w;
    // The beats start at offsets 0, 240, 480 and 960 from the bar start; the two ranges below pick
    // the pair of sixteenths and then the sixteenth with the eighth.
    w.open(oneBar(Json::array({chord(16, {{1, 0}}), chord(16, {{1, 2}}), chord(8, {{1, 3}}), chord(2, {{1, 5}})})));
    w.cursor(0, 0, 1);
    w.select(0, barStart, 0, barStart + 240);
    // The value lands on the second beat of the pair. Running the command again on the same pair
    // returns it to 0, and both runs count as steps.
    for (int expected : {1, 0}) {
        w.window->beamCommand("Note_BreakSecondaryBeam");
        EXPECT_EQ(w.beat(0, 1)["display"]["breakSecondary"], expected);
    }
    EXPECT_EQ(w.steps(), 2);
    // A sixteenth next to an eighth has one shared beam: nothing to break.
    w.select(0, barStart + 240, 0, barStart + 480);
    w.window->beamCommand("Note_BreakSecondaryBeam");
    EXPECT_EQ(w.steps(), 2);
    EXPECT_EQ(w.beat(0, 2)["display"]["breakSecondary"], 0);
}

// Stem direction belongs to a beam group, not to one beat. The test selects a single beat and
// expects the rest of its group to follow while the beats of later groups stay automatic.
TEST(Stems, InvertTurnsTheWholeBeamGroupAndAutoClearsIt)
{
    // High notes: the automatic stems point down.
    NotationWindow w;
    w.open(oneBar(repeated(chord(8, {{1, 12}}), 8)));
    const tavlo::Bar& bar = w.window->session.score()->tracks[0].bars[0];
    // The group size is asked of the layout code instead of being written down, so the test holds
    // for any grouping with at least two beats. With a group of one, nothing outside the selection
    // could show the spread.
    const std::vector<tavlo::BeatGroup> groups = tavlo::beamGroups(bar);
    ASSERT_FALSE(groups.empty());
    ASSERT_GE(groups.front().size(), 2u);
    const size_t groupSize = groups.front().size();
    // Establishes the starting point: since the automatic stems point down, the first inversion
    // has to give up. `bar` and `groups` are used only before the first edit; afterwards just the
    // copied size matters.
    ASSERT_FALSE(tavlo::stemsUp(w.window->session.score()->tracks[0], bar, groups.front(), tavlo::defaultStaffSpace,
                                     w.window->scorePage->notationTransposition(0)));

    w.cursor(0, 0, 1);
    w.select(0, barStart, 0, barStart);  // the first beat only
    const std::string before = w.doc().dump();
    auto directions = [&] {
        std::vector<int> values;
        for (int b = 0; b < 8; ++b)
            values.push_back(w.beat(0, b)["display"]["beamDirection"]["value"].get<int>());
        return values;
    };
    // Builds the eight expected values: `inGroup` for the first group and 0, automatic, for the
    // others. The values are 0 automatic, 1 up and 2 down.
    auto expect = [&](int inGroup) {
        std::vector<int> values(8, 0);
        for (size_t b = 0; b < groupSize; ++b)
            values[b] = inGroup;
        return values;
    };
    w.window->notationCommand("Note_InvertDirection");
    EXPECT_EQ(directions(), expect(1)) << "up, also on beats outside the selection";
    EXPECT_EQ(w.lastText(), "Invert direction");
    // Ends with the edit redone, which the next line needs: the second inversion starts from up
    // and must give down, not up again.
    w.expectUndoRedo(before, "invert");
    w.window->notationCommand("Note_InvertDirection");
    EXPECT_EQ(directions(), expect(2)) << "inverted again: down";
    w.window->notationCommand("Note_AutoDirection");
    // Back to 0 and not to 2, although the automatic direction here also points down: the command
    // removes the forced direction instead of storing the current one.
    EXPECT_EQ(directions(), expect(0));
    EXPECT_EQ(w.lastText(), "Automatic direction");
}

TEST(Accidentals, NormalNotesOnlyAndNeverOnPercussion)
{
    Json beats = Json::array({chord(4, {{1, 1}}), chord(4, {{1, 1}}), chord(4, {{1, 3}}), chord(4, {{1, 4}})});
    // Type 2 is a tied note, as opposed to a normal one. It has the same fret as the note before
    // it, so only its type can explain why the command passes it over.
    beats[1]["notes"][0]["type"]["value"] = 2;
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    const std::string before = w.doc().dump();
    w.window->notationCommand("Note_ChangeAccidental");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Change accidental");
    EXPECT_TRUE(w.noteAt(0, 0)["swapAccidentals"].get<bool>());
    w.expectUndoRedo(before, "accidental");

    w.cursor(0, 1, 1);
    w.window->notationCommand("Note_ChangeAccidental");
    EXPECT_EQ(w.steps(), 1) << "a tied note keeps its spelling";

    // Beat 0 was switched on above and goes off, the tied beat 1 is skipped, and beats 2 and 3 go
    // on. Mixed selections are not made uniform here, unlike with the accent and effect commands.
    w.selectBars(0, 0);
    w.window->notationCommand("Note_ChangeAccidental");
    ASSERT_EQ(w.steps(), 2);
    EXPECT_EQ(w.lastText(), "Change accidentals");
    EXPECT_FALSE(w.noteAt(0, 0)["swapAccidentals"].get<bool>()) << "each note inverts by itself";
    EXPECT_FALSE(w.noteAt(0, 1)["swapAccidentals"].get<bool>());
    EXPECT_TRUE(w.noteAt(0, 2)["swapAccidentals"].get<bool>());

    Json drums = oneBar(beats);
    // Percussion refuses both scopes, the cursor and the whole bar, so neither call may leave a
    // step. The flag has to be in the document before it is opened.
    tavlo::trackRecord(drums, 0)["isPercussionTrack"] = true;
    w.open(drums);
    w.cursor(0, 0, 1);
    w.window->notationCommand("Note_ChangeAccidental");
    w.selectBars(0, 0);
    w.window->notationCommand("Note_ChangeAccidental");
    EXPECT_EQ(w.steps(), 0);
}

// Each row puts one whole note in the bar and gives the string and fret expected after the
// command. Rows that refuse have 0, 0 as their target, which is not compared.
TEST(NotePosition, CursorMovesAndTranspositions)
{
    struct Case {
        const char* name;
        const char* id;
        int string;
        int fret;
        bool otherVoiceOnString1;
        int capo;
        int tuningOfString2;
        bool ok;
        int toString;
        int toFret;
    };
    // The rows follow from open-string pitches 64, 59 and 55 for strings 1 to 3. String 2 fret 5
    // is 59 + 5 = 64, string 1 fret 0. With string 2 tuned to 67, string 3 fret 10 is 65: that
    // would be fret -2 on string 2, so string 1 takes it at fret 1. With a capo at 2 the last fret
    // is 24 - 2 = 22.
    const Case cases[] = {
        {"move up keeps the pitch", "Note_MoveUp", 2, 5, false, 0, 59, true, 1, 0},
        {"string taken by the other voice", "Note_MoveUp", 2, 5, true, 0, 59, false, 0, 0},
        {"no string above string 1", "Note_MoveUp", 1, 5, false, 0, 59, false, 0, 0},
        {"move down", "Note_MoveDown", 1, 0, false, 0, 59, true, 2, 5},
        {"negative fret tries the next string", "Note_MoveUp", 3, 10, false, 0, 67, true, 1, 1},
        {"every higher string negative", "Note_MoveUp", 3, 2, false, 0, 59, false, 0, 0},
        {"transpose up", "Note_TransposeUpSemitone", 2, 5, false, 0, 59, true, 2, 6},
        {"transpose up at fret 24", "Note_TransposeUpSemitone", 2, 24, false, 0, 59, false, 0, 0},
        {"transpose up at the capo's last fret", "Note_TransposeUpSemitone", 2, 22, false, 2, 59, false, 0, 0},
        {"transpose down at fret 0", "Note_TransposeDownSemitone", 2, 0, false, 0, 59, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json voice1 = Json::array();
        if (c.otherVoiceOnString1)
            voice1 = Json::array({chord(1, {{1, 7}})});
        Json document = oneBar(Json::array({chord(1, {{c.string, c.fret}})}), voice1);
        tavlo::trackRecord(document, 0)["offset"] = c.capo;
        // Strings are stored from index 0, so index 1 is string 2.
        tavlo::trackRecord(document, 0)["strings"][1]["value"] = c.tuningOfString2;
        NotationWindow w;
        w.open(document);
        w.cursor(0, 0, c.string);
        // Works out the target without applying it. The step count checked after the command, 0 or
        // 1, also proves that this query left no step of its own.
        const MainWindow::NoteShift shift = w.window->shiftCursorNote(c.id);
        EXPECT_EQ(shift.ok, c.ok);
        const std::string before = w.doc().dump();
        // Puts a half-typed fret number in place. A move that succeeds must drop it, or the next
        // digit typed would be joined to a number meant for the note's old place.
        w.window->noteEntry.typeDigit(1, 99, 60000);  // a digit waiting for a second
        w.window->notePositionCommand(c.id);
        if (!c.ok) {
            EXPECT_EQ(w.steps(), 0);
            EXPECT_EQ(w.doc().dump(), before);
            continue;
        }
        EXPECT_EQ(shift.string, c.toString);
        EXPECT_EQ(shift.fret, c.toFret);
        ASSERT_EQ(w.steps(), 1);
        EXPECT_EQ(w.lastText(), w.window->actionRegistry.action(c.id)->text());
        EXPECT_EQ(w.noteAt(0, 0)["string"], c.toString);
        EXPECT_EQ(w.noteAt(0, 0)["value"], c.toFret);
        EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
        // The cursor goes along with the note to its new string, so repeating the command keeps
        // moving the same note.
        EXPECT_EQ(w.window->scorePage->editCursor().string, c.toString);
        w.expectUndoRedo(before, c.name);
        // expectUndoRedo leaves the edit redone, so one more undo returns to the state before the
        // move, where the cursor has to be on the original string as well.
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.window->scorePage->editCursor().string, c.string) << "undo puts the cursor string back";
    }
}

TEST(NotePosition, ACursorOnTheStaffFollowsTheNoteItMoves)
{
    // Open E on string 1 (fret 0) and the same E on string 2 (fret 5): a
    // semitone up writes F one staff step higher, a string move keeps the step.
    struct Case {
        const char* id;
        int string;
        int fret;
        int stepChange;
    };
    const Case cases[] = {
        {"Note_TransposeUpSemitone", 1, 0, 1},
        {"Note_TransposeDownSemitone", 1, 1, -1},
        {"Note_MoveUp", 2, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        NotationWindow w;
        w.open(oneBar(Json::array({chord(4, {{c.string, c.fret}})})));
        w.cursor(0, 0, c.string);
        ScorePage& page = *w.window->scorePage;
        const tavlo::Track& track = w.window->session.score()->tracks[0];
        const tavlo::Note& note = track.bars[0].beats[0].notes[0];
        // Copied as a plain number before the edit; `track` and `note` refer into the score and
        // are not read once the command has run.
        const int step = tavlo::spellNote(track, note, 0, page.notationTransposition(track)).staffStep;
        // The staff cursor follows a note only in this state: on the notation staff and on a note.
        // The step must be the note's own, since the expected values are counted from it.
        page.setCursorOnNotation(true);
        page.setCursorOnNote(true);
        page.setStaffStep(step);
        w.window->notePositionCommand(c.id);
        ASSERT_EQ(w.steps(), 1);
        EXPECT_EQ(page.staffCursor().cursorStaffStep, step + c.stepChange);
        w.window->session.undoStack().undo();
        EXPECT_EQ(page.staffCursor().cursorStaffStep, step) << "undo puts the staff cursor back on the old note";

        // On the tablature the staff position is left alone.
        page.setCursorOnNotation(false);
        // Redo moves the note once more, this time with the cursor on the tablature, so the value
        // set here must come through unchanged.
        page.setStaffStep(7);
        w.window->session.undoStack().redo();
        EXPECT_EQ(page.staffCursor().cursorStaffStep, 7);
    }
}

TEST(NotePosition, ARangeMovesOnlyBeatsThatMoveCompletely)
{
    // Beat 0 holds string 1, which cannot move up: it stays; beat 1 moves.
    NotationWindow w;
    // In beat 1 the note from string 3 goes to string 2 while that string's own note leaves for
    // string 1. The move therefore has to be judged for the chord as a whole; note by note, string
    // 2 would look taken.
    w.open(oneBar(Json::array({chord(4, {{1, 3}, {2, 5}}), chord(4, {{3, 4}, {2, 5}}), rest(2)})));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    const std::string before = w.doc().dump();
    w.window->notePositionCommand("Note_MoveUp");
    ASSERT_EQ(w.steps(), 1);
    // The string 2 note of beat 0 stays too. Moving part of a chord would change its shape, so a
    // beat either moves completely or keeps its notes as they were.
    EXPECT_EQ(w.beat(0, 0)["notes"], tavlo::beatRecord(Json::parse(before), 0, 0, 0, 0)["notes"]);
    // String 3 fret 4 -> string 2 fret 0, string 2 fret 5 -> string 1 fret 0, sorted by string.
    EXPECT_EQ(w.noteAt(0, 1, 0)["string"], 1);
    EXPECT_EQ(w.noteAt(0, 1, 0)["value"], 0);
    EXPECT_EQ(w.noteAt(0, 1, 1)["string"], 2);
    EXPECT_EQ(w.noteAt(0, 1, 1)["value"], 0);
    w.expectUndoRedo(before, "range move");

    // Transposing a range: the beat at fret 24 stays, the other moves.
    w.open(oneBar(Json::array({chord(4, {{1, 24}}), chord(4, {{1, 3}})})));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    w.window->notePositionCommand("Note_TransposeUpSemitone");
    // A refused beat does not stop the command: fret 24 stays while fret 3 becomes 4.
    EXPECT_EQ(w.noteAt(0, 0)["value"], 24);
    EXPECT_EQ(w.noteAt(0, 1)["value"], 4);
}

TEST(Accents, VelocitiesOfAccentsAndHeavyAccents)
{
    struct Case {
        int velocity;
        std::vector<std::pair<const char*, int>> steps;
    };
    // An accent adds 16 and a heavy accent 32: 95 becomes 111, then 127 when the heavy accent
    // replaces the accent, then 95 again. At the ends the start value is lost: 120 + 16 is capped
    // at 127, and taking 16 off gives 111. From 10 the accent gives 31, and removing it 15.
    const Case cases[] = {
        {95, {{"NoteEffect_Accent", 111}, {"NoteEffect_HeavyAccent", 127}, {"NoteEffect_HeavyAccent", 95}}},
        {120, {{"NoteEffect_Accent", 127}, {"NoteEffect_Accent", 111}}},
        {10, {{"NoteEffect_Accent", 31}, {"NoteEffect_Accent", 15}}},
    };
    for (const Case& c : cases) {
        Json beats = Json::array({chord(1, {{1, 3}})});
        beats[0]["notes"][0]["velocity"] = c.velocity;
        NotationWindow w;
        w.open(oneBar(beats));
        w.cursor(0, 0, 1);
        for (const auto& [id, velocity] : c.steps) {
            // Taken anew for each entry, so every accent change is checked as its own undo step
            // and not only the sequence as a whole.
            const std::string before = w.doc().dump();
            w.window->accentCommand(id);
            EXPECT_EQ(w.noteAt(0, 0)["velocity"], velocity) << c.velocity << " " << id;
            w.expectUndoRedo(before, id);
        }
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(w.lastText(), c.steps.back().first == std::string("NoteEffect_Accent") ? "Accentuated note"
                                                                                         : "Heavy accentuated note");
    }
}

TEST(Accents, MixedSelectionsGhostNotesDeadNotesAndLetRing)
{
    // One beat for each starting state: accented, heavily accented, ghost and dead (type 3). As
    // not all of them have the accent, the command puts it on everywhere instead of toggling, and
    // clears the heavy accent and the ghost mark.
    Json beats = repeated(chord(4, {{1, 3}}), 4);
    beats[0]["notes"][0]["effect"]["accentuatedNote"] = true;
    beats[1]["notes"][0]["effect"]["heavyAccentuatedNote"] = true;
    beats[2]["notes"][0]["effect"]["ghostNote"] = true;
    beats[2]["notes"][0]["durationPercent"] = 0.5;
    beats[3]["notes"][0]["type"]["value"] = 3;
    beats[3]["notes"][0]["durationPercent"] = 0.5;
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    w.window->accentCommand("NoteEffect_Accent");
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(effect(w.noteAt(0, b))["accentuatedNote"].get<bool>());
        EXPECT_FALSE(effect(w.noteAt(0, b))["heavyAccentuatedNote"].get<bool>());
        EXPECT_FALSE(effect(w.noteAt(0, b))["ghostNote"].get<bool>());
    }

    // Placing the cursor also ends the bar selection. If it were still active, let ring would
    // reach the other beats and add a step.
    w.cursor(0, 3, 1);
    const int steps = w.steps();
    w.window->accentCommand("NoteEffect_LetRing");
    EXPECT_EQ(w.steps(), steps) << "let ring skips a dead note";
    w.cursor(0, 2, 1);
    w.window->accentCommand("NoteEffect_LetRing");
    EXPECT_EQ(w.lastText(), "Let ring");
    EXPECT_TRUE(effect(w.noteAt(0, 2))["letRing"].get<bool>());
    // Beat 2 started at 0.5; a note that rings on gets its full length back.
    EXPECT_EQ(w.noteAt(0, 2)["durationPercent"], 1.0);
}

TEST(NoteEffects, TogglesReplacementsAndTargets)
{
    NotationWindow w;
    // Pick strokes: all up, then down, then cleared.
    Json beats = repeated(chord(4, {{1, 3}}), 4);
    for (Json& b : beats)
        b["effect"]["pickStroke"]["value"] = 1;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    const std::string before = w.doc().dump();
    // Every beat has a stroke, but a different one, so the command replaces up (1) with down (2).
    // When it is repeated, all of them match and are cleared to 0.
    w.window->noteEffectCommand("BeatEffect_PickStroke_Down");
    EXPECT_EQ(w.lastText(), "Pick Stroke Down");
    EXPECT_EQ(w.window->session.undoStack().actionText(false), "&Undo Pick Stroke Down");
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(effect(w.beat(0, b))["pickStroke"]["value"], 2);
    w.expectUndoRedo(before, "pick stroke");
    w.window->noteEffectCommand("BeatEffect_PickStroke_Down");
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(effect(w.beat(0, b))["pickStroke"]["value"], 0);

    // Natural harmonic replaces an artificial one, then goes.
    beats = repeated(chord(4, {{1, 3}}), 2);
    beats[0]["notes"][0]["effect"]["harmonic"] = Json{{"$type", "ArtificialHarmonic"}, {"type", 2}};
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.window->noteEffectCommand("NoteEffect_Harmonic_Natural");
    // The whole object is compared, so a leftover field of the artificial harmonic would fail the
    // test as surely as a wrong type.
    EXPECT_EQ(effect(w.noteAt(0, 0))["harmonic"], (Json{{"$type", "NaturalHarmonic"}, {"type", 1}}));
    w.window->noteEffectCommand("NoteEffect_Harmonic_Natural");
    EXPECT_TRUE(effect(w.noteAt(0, 0))["harmonic"].is_null());

    // Staccato: 0.5 when put on, 1.0 when taken off whatever it was.
    beats = repeated(chord(4, {{1, 3}}), 2);
    beats[1]["notes"][0]["effect"]["staccato"] = true;
    beats[1]["notes"][0]["durationPercent"] = 0.8;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.window->noteEffectCommand("NoteEffect_Staccato");
    EXPECT_EQ(w.noteAt(0, 0)["durationPercent"], 0.5);
    w.cursor(0, 1, 1);
    w.window->noteEffectCommand("NoteEffect_Staccato");
    EXPECT_FALSE(effect(w.noteAt(0, 1))["staccato"].get<bool>());
    // The 0.8 set above is not remembered: removing staccato goes to full length and not back to
    // an earlier value.
    EXPECT_EQ(w.noteAt(0, 1)["durationPercent"], 1.0);

    // A range takes normal notes only, the cursor a tied note too; a beat
    // effect passes over a rest.
    beats = Json::array({chord(4, {{1, 3}}), chord(4, {{1, 3}}), rest(4), chord(4, {{1, 5}})});
    beats[1]["notes"][0]["type"]["value"] = 2;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    w.window->noteEffectCommand("NoteEffect_Vibrato");
    EXPECT_TRUE(effect(w.noteAt(0, 0))["vibrato"].get<bool>());
    EXPECT_FALSE(effect(w.noteAt(0, 1))["vibrato"].get<bool>());
    // Taken after the vibrato command, so the comparison covers the fade-in alone. The bar
    // selection is still active at that point, which is how beat 3 gets the effect.
    const Json restBefore = w.beat(0, 2);
    w.window->noteEffectCommand("BeatEffect_FadeIn");
    EXPECT_EQ(w.beat(0, 2), restBefore);
    EXPECT_TRUE(effect(w.beat(0, 3))["fadeIn"].get<bool>());
    // Back to a single note: the tied note that the range skipped takes the vibrato when the
    // cursor is on it.
    w.cursor(0, 1, 1);
    w.window->noteEffectCommand("NoteEffect_Vibrato");
    EXPECT_TRUE(effect(w.noteAt(0, 1))["vibrato"].get<bool>());
}

TEST(Slides, GroupsReplaceEachOtherAndRemovalClearsTheGroup)
{
    // Builds a slide list as the document stores it. Arrays compare by order, so the expected
    // lists also fix where a new slide is put.
    auto slides = [](std::initializer_list<int> values) {
        Json list = Json::array();
        for (int v : values)
            list.push_back(Json{{"$enum", "SlideType"}, {"value", v}});
        return list;
    };
    Json beats = repeated(chord(4, {{1, 3}}), 3);
    beats[0]["notes"][0]["effect"]["slides"] = slides({2, 3});
    beats[1]["notes"][0]["effect"]["slides"] = slides({-1, 4});
    beats[2]["notes"][0]["effect"]["slides"] = slides({3, 4});
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    const std::string before = w.doc().dump();
    // Slides 1 and 2 replace each other, as do 3 and 4. Here 2 is taken out, 3 is kept and 1 is
    // appended, hence {3, 1}.
    w.window->slideCommand(1, 0);
    EXPECT_EQ(w.lastText(), "Slide");
    EXPECT_EQ(effect(w.noteAt(0, 0))["slides"], slides({3, 1})) << "the slide out stays, the legato slide goes";
    w.expectUndoRedo(before, "shift slide");

    // Both selected notes already have slide 4, so the command removes it, and its group partner 3
    // with it. The first note keeps -1, which is in neither pair, and the second ends with an
    // empty list.
    w.select(0, barStart + 960, 0, barStart + 1920);
    w.window->slideCommand(4, 0);
    EXPECT_EQ(effect(w.noteAt(0, 1))["slides"], slides({-1}));
    EXPECT_EQ(effect(w.noteAt(0, 2))["slides"], slides({}));
}

TEST(Tremolo, ReplacesADifferentLengthAndRemovesTheSameOne)
{
    Json beats = repeated(chord(4, {{1, 3}}), 2);
    Json tremolo = tavlo::gp::defaultObject("TremoloPickingEffect");
    tremolo["duration"]["value"] = 8;
    for (Json& b : beats)
        b["notes"][0]["effect"]["tremoloPicking"] = tremolo;
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    const std::string before = w.doc().dump();
    // Both notes have tremolo picking, but with 8. The length is part of the comparison, so 16
    // replaces it, and only the second call with 16 takes the effect away.
    w.window->tremoloPickingCommand(16);
    EXPECT_EQ(w.lastText(), "Tremolo picking");
    for (int b = 0; b < 2; ++b)
        EXPECT_EQ(effect(w.noteAt(0, b))["tremoloPicking"]["duration"]["value"], 16);
    w.expectUndoRedo(before, "tremolo");
    w.window->tremoloPickingCommand(16);
    for (int b = 0; b < 2; ++b)
        EXPECT_TRUE(effect(w.noteAt(0, b))["tremoloPicking"].is_null());

    // Other lengths are no tremolo picking the file can hold.
    const int steps = w.steps();
    // The notes have no tremolo at this point, so a length that was accepted would show up as a
    // new step.
    for (int duration : {4, 64, 0})
        w.window->tremoloPickingCommand(duration);
    EXPECT_EQ(w.steps(), steps);
}

TEST(Effects, SlidesTremoloAndDynamicsAlsoTakeDeadAndTiedNotes)
{
    // Types 2 (tied) and 3 (dead) are passed over by some other commands, but these three must
    // each make a step on them at the cursor.
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        Json beats = repeated(chord(4, {{1, 3}}), 2);
        beats[1]["notes"][0]["type"]["value"] = type;
        NotationWindow w;
        w.open(oneBar(beats));
        w.cursor(0, 1, 1);
        w.window->slideCommand(3, 0);
        w.window->tremoloPickingCommand(32);
        w.window->dynamicCommand("Dynamic_ff");
        EXPECT_EQ(w.steps(), 3);
        EXPECT_EQ(effect(w.noteAt(0, 1))["slides"][0]["value"], 3);
        EXPECT_EQ(effect(w.noteAt(0, 1))["tremoloPicking"]["duration"]["value"], 32);
        EXPECT_EQ(w.noteAt(0, 1)["velocity"], 111);
    }
}

TEST(Marks, OctavesClearTheSelection)
{
    Json beats = repeated(chord(4, {{1, 3}}), 4);
    for (Json& b : beats)
        b["octave"]["value"] = 2;
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    // All four beats already have marking 2, so the command takes it away, leaving 0. The
    // selection is dropped by this command, while the effect commands keep theirs.
    w.window->octaveCommand(2);
    EXPECT_EQ(w.lastText(), "Octave marking");
    EXPECT_FALSE(w.window->scorePage->selection().active);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(w.beat(0, b)["octave"]["value"], 0);

    // The local `beats` still hold marking 2, as the window edited its own document. One differing
    // beat is enough to make the command set 2 everywhere instead of clearing it.
    beats[1]["octave"]["value"] = 1;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    w.selectBars(0, 0);
    w.window->octaveCommand(2);
    EXPECT_FALSE(w.window->scorePage->selection().active);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(w.beat(0, b)["octave"]["value"], 2);
}

TEST(Marks, FingeringsAndTapSlapPop)
{
    Json beats = Json::array({chord(4, {{1, 3}}), rest(4)});
    NotationWindow w;
    w.open(oneBar(beats));
    w.cursor(0, 0, 1);
    const std::string before = w.doc().dump();
    w.window->notationMarkCommand("Fingering_Left2");
    EXPECT_EQ(w.lastText(), "Fingering");
    EXPECT_EQ(effect(w.noteAt(0, 0))["leftHandFinger"]["value"], 2);
    // Checks the size the undo history counts for the step: the bar change plus a fixed 328 bytes.
    // The slap mark and the dynamic below must come to the same overhead. The helper undoes and
    // redoes, so `before` is still valid.
    EXPECT_EQ(stepOverhead(w, 0), 328u);
    w.expectUndoRedo(before, "fingering");
    w.window->notationMarkCommand("Fingering_Right3");
    EXPECT_EQ(effect(w.noteAt(0, 0))["rightHandFinger"]["value"], 3);
    EXPECT_EQ(effect(w.noteAt(0, 0))["leftHandFinger"]["value"], 2) << "the other hand keeps its finger";
    // Asking for the finger a note already has removes it; -1 means no finger, since 0 and up are
    // finger values.
    w.window->notationMarkCommand("Fingering_Left2");
    EXPECT_EQ(effect(w.noteAt(0, 0))["leftHandFinger"]["value"], -1);

    w.cursor(0, 1, 1);
    w.window->notationMarkCommand("BeatEffect_Slap");
    EXPECT_EQ(w.lastText(), "Tap / slap / pop");
    EXPECT_EQ(effect(w.beat(0, 1))["slapEffect"]["value"], 2) << "a rest takes the mark too";
    EXPECT_EQ(stepOverhead(w, 0), 328u);
    // The three marks share one field, so pop (3) replaces slap (2) without a separate removal.
    w.window->notationMarkCommand("BeatEffect_Pop");
    EXPECT_EQ(effect(w.beat(0, 1))["slapEffect"]["value"], 3);
    // The bar has two beats, so index 2 is the empty place after them.
    w.cursor(0, 2, 1);
    const int steps = w.steps();
    w.window->notationMarkCommand("BeatEffect_Tapping");
    EXPECT_EQ(w.steps(), steps) << "past the last beat";
}

TEST(Marks, ForcedTupletBracketsCoverTheCursorTriplet)
{
    Json beats = repeated(chord(8, {{1, 3}}, 3, 2), 3);
    beats.push_back(chord(4, {{1, 5}}));
    beats.push_back(chord(2, {{1, 5}}));
    NotationWindow w;
    w.open(oneBar(beats, Json::array(), 2));
    // The cursor is on the middle note of the triplet, so the bracket has to be extended both
    // backwards and forwards, and must stop before the quarter at beat 3.
    w.cursor(0, 1, 1);
    const std::string before = w.doc().dump();
    w.window->forceTupletBracket();
    EXPECT_EQ(w.lastText(), "Force tuplet bracket");
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(w.beat(0, b)["display"]["forceBracket"].get<bool>(), b < 3) << b;
    w.expectUndoRedo(before, "bracket");
    w.window->forceTupletBracket();
    for (int b = 0; b < 3; ++b)
        EXPECT_FALSE(w.beat(0, b)["display"]["forceBracket"].get<bool>());

    // A range over both bars changes the cursor bar only.
    w.open(oneBar(beats, Json::array(), 2));
    w.cursor(0, 0, 1);
    // With two identical bars, the second would show it if the command followed the selection
    // instead of the cursor.
    w.selectBars(0, 1);
    w.window->forceTupletBracket();
    EXPECT_TRUE(w.beat(0, 0)["display"]["forceBracket"].get<bool>());
    EXPECT_FALSE(w.beat(1, 0)["display"]["forceBracket"].get<bool>());
}

TEST(Dynamics, EntryVelocityChordSettingAndRanges)
{
    const Json document = oneBar(Json::array({chord(4, {{1, 3}, {2, 5}}), chord(4, {{1, 3}, {2, 5}})}));
    NotationWindow w;
    w.open(document);
    // Beat 5 does not exist in a bar of two. The command still sets the velocity for notes entered
    // later, but has nothing in the score to change.
    w.cursor(0, 5, 1);
    w.window->dynamicCommand("Dynamic_mf");
    EXPECT_EQ(w.window->noteEntry.velocity(), 79) << "also without a cursor beat";
    EXPECT_EQ(w.steps(), 0);
    w.window->dynamicCommand("Dynamic_MF");
    w.window->dynamicCommand("Dynamic_");
    EXPECT_EQ(w.window->noteEntry.velocity(), 79) << "names differ only in case: nothing";

    w.cursor(0, 0, 2);
    const std::string before = w.doc().dump();
    w.window->dynamicCommand("Dynamic_ppp");
    EXPECT_EQ(w.lastText(), "Note dynamic");
    // Notes are ordered by string, so index 1 is the cursor's string 2. Its neighbour on string 1
    // keeps 95. The levels used here lie on a scale of 16 starting at 15: ppp 15, p 47, mf 79, ff
    // 111, fff 127.
    EXPECT_EQ(w.noteAt(0, 0, 1)["velocity"], 15);
    EXPECT_EQ(w.noteAt(0, 0, 0)["velocity"], 95);
    EXPECT_EQ(stepOverhead(w, 0), 328u);
    w.expectUndoRedo(before, "dynamic");

    // With this setting on, a dynamic at the cursor goes to the whole chord instead of the cursor
    // string's note.
    w.window->noteEntry.setDynamicsToChord(true);
    w.window->dynamicCommand("Dynamic_p");
    EXPECT_EQ(w.noteAt(0, 0, 0)["velocity"], 47);
    EXPECT_EQ(w.noteAt(0, 0, 1)["velocity"], 47);

    // Switched off again to show that a selection changes every note of its beats by itself,
    // whatever the chord setting says.
    w.window->noteEntry.setDynamicsToChord(false);
    w.selectBars(0, 0);
    w.window->dynamicCommand("Dynamic_fff");
    for (int b = 0; b < 2; ++b)
        for (int n = 0; n < 2; ++n)
            EXPECT_EQ(w.noteAt(0, b, n)["velocity"], 127);
}
