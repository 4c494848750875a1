// The effect commands on the notes selected in the piano roll (a canvas
// whose reported selection the test presets), the note-type summary and the
// commit of piano-roll bars.

#include "call_log.h"
#include "notationtest.h"

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"

#include <QPushButton>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// These tests run effect commands on notes the canvas reports as selected, without any mouse
// gesture. The fixture opens a two-bar score and presetSelection supplies the references that at
// builds; pianoRollEffectCommand then edits those notes through the window's undo stack. The
// results are read back from the document, so each test must set the selection before it runs a
// command. The last two tests call the window directly, for the note-type summary and for
// committing whole bars.
struct PianoRoll : NotationWindow {
    PianoRoll()
    {
        Json document = documentWith(2);
        // The first bar has a two-note chord, a three-note chord and a half rest. The second has
        // four quarters in voice 0 and, set further down, one whole note in voice 1 for the tests
        // that need a second voice.
        beatsOf(document, 0, 0) = Json::array({chord(4, {{1, 3}, {2, 5}}), chord(4, {{1, 3}, {2, 5}, {3, 4}}), rest(2)});
        beatsOf(document, 0, 1) = quarters({1, 2, 3, 4});
        beatsOf(document, 0, 1, 1) = Json::array({chord(1, {{5, 2}})});
        open(document);
        canvas = window->pianoRoll->canvas;
        // Only the preference is set and applyViewMode is not called: the effect commands go by
        // the preference itself.
        window->preferences.layout = QStringLiteral("PianoRoll");
        cursor(0, 0, 1);
    }

    // Fills in only what locates a note. Kind, ticks and pitches keep their defaults, since the
    // effect commands need just the position.
    static PianoRollEdit at(int bar, int beatIndex, int n, int voice = 0, int track = 0)
    {
        PianoRollEdit edit;
        edit.track = track;
        edit.voice = voice;
        edit.bar = bar;
        edit.beat = beatIndex;
        edit.note = n;
        return edit;
    }

    // Returns whether the roll took the command, which is not the same as having changed
    // something: an empty selection or a cancelled dialog also gives true.
    bool run(const char* id) { return window->pianoRollEffectCommand(QLatin1String(id)); }

    PianoRollCanvas* canvas = nullptr;
};

bool same(const SelectionNoteTypes& a, const SelectionNoteTypes& b)
{
    return a.valid == b.valid && a.beatsSounding == b.beatsSounding && a.allNormal == b.allNormal
           && a.allNormalOrTied == b.allNormalOrTied && a.allNormalTiedOrDead == b.allNormalTiedOrDead
           && a.allNormalOrDead == b.allNormalOrDead;
}

}  // namespace

TEST(PianoRollEffects, OnlyInThePianoRollViewAndNothingWithoutASelection)
{
    PianoRoll w;
    EXPECT_TRUE(w.run("NoteEffect_Vibrato")) << "taken, so the score view does not act either";
    EXPECT_EQ(w.steps(), 0);
    w.canvas->presetSelection = {PianoRoll::at(0, 0, 0)};
    // Transposing is not one of the effect commands, so it is left to others even with a note
    // selected.
    EXPECT_FALSE(w.run("Note_TransposeUpSemitone"));
    // The selection stays set here, so the layout alone decides that the commands are not taken.
    w.window->preferences.layout = QStringLiteral("Page");
    for (const char* id : {"NoteEffect_Vibrato", "BeatEffect_Slap", "Note_SoundDuration", "NoteEffect_Bend"})
        EXPECT_FALSE(w.run(id)) << id;
    EXPECT_EQ(w.steps(), 0);
}

TEST(PianoRollEffects, TogglesOnEverySelectedNoteAndOncePerBeat)
{
    PianoRoll w;
    // One of the two selected notes starts with vibrato. A mixed selection must be switched on as
    // a whole, not flipped note by note.
    w.noteAt(0, 0, 1)["effect"]["vibrato"] = true;
    w.canvas->presetSelection = {PianoRoll::at(0, 0, 0), PianoRoll::at(0, 0, 1)};
    const std::string before = w.doc().dump();
    tavlo::test::recordCalls();
    EXPECT_TRUE(w.run("NoteEffect_Vibrato"));
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Piano roll: Vibrato");
    EXPECT_TRUE(w.noteAt(0, 0, 0)["effect"]["vibrato"].get<bool>());
    EXPECT_TRUE(w.noteAt(0, 0, 1)["effect"]["vibrato"].get<bool>());
    EXPECT_TRUE(tavlo::callLog().contains("PianoRollView::focusCanvas()"));
    w.expectUndoRedo(before, "vibrato");
    // Now both notes have vibrato, so the same command switches it off for both.
    w.run("NoteEffect_Vibrato");
    EXPECT_FALSE(w.noteAt(0, 0, 0)["effect"]["vibrato"].get<bool>());
    EXPECT_FALSE(w.noteAt(0, 0, 1)["effect"]["vibrato"].get<bool>());

    // Three notes of one chord: one beat target.
    w.canvas->presetSelection = {PianoRoll::at(0, 1, 0), PianoRoll::at(0, 1, 1), PianoRoll::at(0, 1, 2)};
    w.run("BeatEffect_Slap");
    EXPECT_EQ(w.beat(0, 1)["effect"]["slapEffect"]["value"], 2);

    // Notes in two bars: one sparse step; a record of another voice is skipped.
    w.canvas->presetSelection = {PianoRoll::at(0, 0, 0), PianoRoll::at(1, 2, 0), PianoRoll::at(1, 0, 0, 1)};
    const int steps = w.steps();
    w.run("NoteEffect_PalmMute");
    EXPECT_EQ(w.steps(), steps + 1);
    EXPECT_TRUE(w.noteAt(0, 0, 0)["effect"]["palmMute"].get<bool>());
    EXPECT_TRUE(w.noteAt(1, 2, 0)["effect"]["palmMute"].get<bool>());
    EXPECT_FALSE(w.noteAt(1, 0, 0, 1)["effect"]["palmMute"].get<bool>());
}

TEST(PianoRollEffects, AccentKeepsGhostNotesAndStaccatoKeepsTheLength)
{
    PianoRoll w;
    w.noteAt(0, 0, 0)["effect"]["ghostNote"] = true;
    // A length other than a default shows whether staccato overwrites it.
    w.noteAt(0, 0, 0)["durationPercent"] = 0.8;
    w.canvas->presetSelection = {PianoRoll::at(0, 0, 0)};
    w.run("NoteEffect_Accent");
    EXPECT_TRUE(w.noteAt(0, 0, 0)["effect"]["ghostNote"].get<bool>());
    EXPECT_EQ(w.noteAt(0, 0, 0)["velocity"], 111);
    w.run("NoteEffect_Staccato");
    EXPECT_TRUE(w.noteAt(0, 0, 0)["effect"]["staccato"].get<bool>());
    EXPECT_EQ(w.noteAt(0, 0, 0)["durationPercent"], 0.8);

    // Tremolo picking only with the three lengths the files hold.
    const int steps = w.steps();
    // Neither 4, one past the third length, nor X names a length, so both leave the step count
    // alone.
    w.run("NoteEffect_TremoloPicking_4");
    w.run("NoteEffect_TremoloPicking_X");
    EXPECT_EQ(w.steps(), steps);
    w.run("NoteEffect_TremoloPicking_3");
    EXPECT_EQ(w.noteAt(0, 0, 0)["effect"]["tremoloPicking"]["duration"]["value"], 32);
}

TEST(PianoRollEffects, DialogEffectsCopyTheConfirmedRecord)
{
    PianoRoll w;
    // The first entry, not the earliest note in the score, decides where the dialog opens: note 2
    // of beat 1 is on string 3, which the cursor checks below confirm.
    w.canvas->presetSelection = {PianoRoll::at(0, 1, 2), PianoRoll::at(0, 0, 0), PianoRoll::at(1, 1, 0)};
    BoxCloser closer;  // the bend dialog is cancelled first, then accepted
    bool acceptBend = false;
    // The flag is captured by reference, so the same answer lets the first dialog be cancelled and
    // presses OK on the second.
    closer.answers.insert(QStringLiteral("BendEffectDialog"), [&](QWidget* dialog) {
        if (acceptBend)
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    tavlo::test::recordCalls();
    EXPECT_TRUE(w.run("NoteEffect_Bend"));
    EXPECT_EQ(w.steps(), 0) << "cancelled";
    EXPECT_TRUE(tavlo::callLog().contains("PianoRollView::focusCanvas()"));
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 1) << "the dialog opened on the first selected note";
    EXPECT_EQ(w.window->scorePage->editCursor().string, 3);

    // Builds the expected record by hand, with the points (0, 0), (6, 4) and (12, 4), to compare
    // with what the dialog stores in all three notes.
    Json bend = tavlo::gp::defaultObject("BendEffect");
    bend["type"]["value"] = 1;
    bend["value"] = 100;
    for (int position : {0, 6, 12}) {
        Json point = tavlo::gp::defaultObject("BendPoint");
        point["position"] = position;
        point["value"] = position == 0 ? 0 : 4;
        bend["points"].push_back(point);
    }
    // The dialog accepted untouched on the first note's missing bend gives
    // the default "Bend" of one whole tone.
    acceptBend = true;
    const std::string before = w.doc().dump();
    w.run("NoteEffect_Bend");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Piano roll: Bend");
    EXPECT_EQ(w.noteAt(0, 1, 2)["effect"]["bend"], bend);
    EXPECT_EQ(w.noteAt(0, 0, 0)["effect"]["bend"], bend);
    EXPECT_EQ(w.noteAt(1, 1, 0)["effect"]["bend"], bend);
    // The other note of the first chord was not selected and must stay without a bend.
    EXPECT_TRUE(w.noteAt(0, 0, 1)["effect"]["bend"].is_null());
    w.expectUndoRedo(before, "bend");
}

// One reference that cannot be resolved makes the whole summary invalid, even next to a good one,
// as in the "bad note" case where note 4 does not exist in a two-note chord.
TEST(PianoRollEffects, NoteTypeSummaryChecksEveryReference)
{
    PianoRoll w;
    // Type 2 is a tied note. Next to a normal one it rules out "all normal" and "all normal or
    // dead", while the two summaries that allow ties hold.
    w.noteAt(0, 0, 1)["type"]["value"] = 2;
    const SelectionNoteTypes invalid{false, true, true, true, true, true};
    const struct {
        const char* name;
        QList<PianoRollEdit> notes;
        SelectionNoteTypes expected;
    } cases[] = {
        {"empty", {}, invalid},
        {"bad voice", {PianoRoll::at(0, 0, 0, 2)}, invalid},
        {"bad track", {PianoRoll::at(0, 0, 0, 0, 5)}, invalid},
        {"bad bar", {PianoRoll::at(7, 0, 0)}, invalid},
        {"bad beat", {PianoRoll::at(0, 9, 0)}, invalid},
        {"bad note", {PianoRoll::at(0, 0, 0), PianoRoll::at(0, 0, 4)}, invalid},
        {"normal and tied", {PianoRoll::at(0, 0, 0), PianoRoll::at(0, 0, 1)}, {true, true, false, true, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same(w.window->selectionNoteTypes(c.notes), c.expected)) << c.name;
}

TEST(PianoRollEffects, CommittingUnchangedBarsMakesNoStep)
{
    PianoRoll w;
    // These are copies of the bars as they stand, so the first commit equals the document and must
    // add nothing to the undo stack.
    std::map<int, Json> measures{{0, w.measure(0)}, {1, w.measure(1)}};
    w.window->commitPianoRollMeasures("Piano roll: move notes", measures, 0, std::nullopt, w.window->cursorSelection());
    EXPECT_EQ(w.steps(), 0);
    // Only the second bar differs now. Both are handed over again, and the first must come out
    // unchanged from the single step.
    measures[1]["voices"][0]["beats"][0]["notes"][0]["value"] = 9;
    w.window->commitPianoRollMeasures("Piano roll: move notes", measures, 0, std::nullopt, w.window->cursorSelection());
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Piano roll: move notes");
    EXPECT_EQ(w.noteAt(1, 0)["value"], 9);
    EXPECT_EQ(w.measure(0), measures[0]);
}
