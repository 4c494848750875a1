// Every effect, slide, tremolo, octave, mark, accent and dynamic id on a
// real score: one step each with its undo text, byte-exact undo and redo,
// and a verified GP5 save of the result that reads back the same effects.

#include "notationtest.h"

#include "gp/gp.h"
#include "gp/save.h"
#include "model/access.h"

#include <QTemporaryDir>

#include <algorithm>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// A command's id and the exact text its undo step must show.
struct Command {
    const char* id;
    const char* text;
};

// The order matters, because the commands are applied one after another to the same note and their
// edits stay. Where several ids change one property, the later ones meet what the earlier ones
// left.
std::vector<Command> effectCommands()
{
    std::vector<Command> list;
    // Each toggle's undo step names its effect.
    list.push_back({"NoteEffect_HammerOnPullOff", "Hammer-On / Pull-Off"});
    list.push_back({"NoteEffect_PalmMute", "Palm Mute"});
    list.push_back({"NoteEffect_Staccato", "Staccato"});
    list.push_back({"NoteEffect_Vibrato", "Vibrato"});
    list.push_back({"NoteEffect_Harmonic_Natural", "Natural Harmonic"});
    list.push_back({"BeatEffect_WideVibrato", "Wide Vibrato"});
    list.push_back({"BeatEffect_FadeIn", "Fade In"});
    list.push_back({"BeatEffect_PickStroke_Up", "Pick Stroke Up"});
    list.push_back({"BeatEffect_PickStroke_Down", "Pick Stroke Down"});
    for (const char* id : {"NoteEffect_ShiftSlide", "NoteEffect_LegatoSlide", "NoteEffect_SlideIntoBelow",
                           "NoteEffect_SlideIntoAbove", "NoteEffect_SlideOutDown", "NoteEffect_SlideOutUp"})
        list.push_back({id, "Slide"});
    for (const char* id : {"NoteEffect_TremoloPicking_1", "NoteEffect_TremoloPicking_2", "NoteEffect_TremoloPicking_3"})
        list.push_back({id, "Tremolo picking"});
    for (const char* id : {"Note_8va", "Note_15ma", "Note_8vb", "Note_15mb"})
        list.push_back({id, "Octave marking"});
    for (const char* id : {"BeatEffect_Tapping", "BeatEffect_Slap", "BeatEffect_Pop"})
        list.push_back({id, "Tap / slap / pop"});
    for (const char* id : {"Fingering_Left0", "Fingering_Left1", "Fingering_Left2", "Fingering_Left3",
                           "Fingering_Left4", "Fingering_Right0", "Fingering_Right1", "Fingering_Right2",
                           "Fingering_Right3", "Fingering_Right4"})
        list.push_back({id, "Fingering"});
    list.push_back({"NoteEffect_Accent", "Accentuated note"});
    list.push_back({"NoteEffect_HeavyAccent", "Heavy accentuated note"});
    list.push_back({"NoteEffect_LetRing", "Let ring"});
    for (const char* id : {"Dynamic_ppp", "Dynamic_pp", "Dynamic_p", "Dynamic_mp", "Dynamic_mf", "Dynamic_f",
                           "Dynamic_ff", "Dynamic_fff"})
        list.push_back({id, "Note dynamic"});
    return list;
}

// The first normal note of voice 0 of track 0: (bar, beat, string).
std::tuple<int, int, int> firstNormalNote(const tavlo::Score& score)
{
    const tavlo::Track& track = score.tracks[0];
    for (size_t b = 0; b < track.bars.size(); ++b) {
        // Counts the beats of voice 0 alone, because that is the index the cursor takes. With
        // beats in voices 0, 1, 0 the third beat has index 1.
        int index = 0;
        for (const tavlo::Beat& beat : track.bars[b].beats) {
            if (beat.voice != 0)
                continue;
            for (const tavlo::Note& note : beat.notes)
                if (beat.status == 1 && note.type == 1)
                    return {int(b), index, note.string};
            ++index;
        }
    }
    // Returned when no bar has such a note; the test checks for a negative bar before it uses the
    // position.
    return {-1, -1, -1};
}

// Bars first..last of track 0.
Json barsOf(NotationWindow& w, int first, int last)
{
    Json bars = Json::array();
    const Json& measures = tavlo::trackRecord(w.doc(), 0)["measures"];
    for (int b = first; b <= last; ++b)
        bars.push_back(measures[size_t(b)]);
    return bars;
}

// Undo gives the edited bars back unchanged, redo the edited ones. (Whole
// document dumps of this score are too slow for a sanitizer build; the
// rest of the document is compared once at the end.)
void expectUndoRedo(NotationWindow& w, int first, int last, const Json& before, const char* what)
{
    // Taken before the undo, since this state is what the redo must restore. Exactly one step is
    // undone, so the caller has to make sure that its command added one. After the redo the edit
    // remains in the document.
    const Json edited = barsOf(w, first, last);
    w.window->session.undoStack().undo();
    // Compared inside EXPECT_TRUE so that a failure prints the command and not two complete dumps
    // of the bars.
    EXPECT_TRUE(barsOf(w, first, last) == before) << what << ": undo";
    w.window->session.undoStack().redo();
    EXPECT_TRUE(barsOf(w, first, last) == edited) << what << ": redo";
}

// Works on its own copy, so the lists of the compared notes keep their order.
std::vector<int> sorted(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

// Runs the commands first on one note and then on bars 0 to 7, and lets the edits pile up. The
// final document is then compared with the original outside those bars, saved as GP5 and read
// back.
TEST(RealScoreCommands, EveryEffectIdUndoesExactlyAndSavesAsGp5)
{
    TAVLO_REQUIRE_CORPUS();
    const QString path = canonScore();
    NotationWindow w;
    w.window->installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(path)), true, 0);
    // Fixes the expected size of the score, so a different corpus file fails here and not in a
    // later, less clear check.
    ASSERT_EQ(w.window->session.score()->barCount, 224);
    ASSERT_EQ(w.window->session.score()->tracks.size(), 9u);
    const auto [bar, beatIndex, string] = firstNormalNote(*w.window->session.score());
    ASSERT_GE(bar, 0);
    // A full copy of the untouched document, kept for the comparison after both passes.
    const Json original = w.doc();

    for (const Command& c : effectCommands()) {
        SCOPED_TRACE(c.id);
        // The cursor is set again for each command, because an earlier command or its undo and
        // redo may have moved it. The actions are then refreshed so that their enabled state
        // belongs to this position.
        w.cursor(bar, beatIndex, string);
        w.window->updateActions();
        QAction* action = w.window->actionRegistry.action(QLatin1String(c.id));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        const Json before = barsOf(w, bar, bar);
        const int steps = w.steps();
        action->trigger();
        // Exactly one step must be added. With none, the undo below would take back the previous
        // command; with two, it would restore just half of the edit.
        ASSERT_EQ(w.steps(), steps + 1);
        EXPECT_EQ(w.lastText(), c.text);
        expectUndoRedo(w, bar, bar, before, c.id);
    }

    // The same handlers over the whole bars 0-7.
    for (const Command& c : effectCommands()) {
        SCOPED_TRACE(std::string("bars 0-7 ") + c.id);
        w.cursor(bar, beatIndex, string);
        w.selectBars(0, 7);
        const Json before = barsOf(w, 0, 7);
        const int steps = w.steps();
        w.window->runCommand(QLatin1String(c.id), QLatin1String(c.id));
        // Without this test a command that added no step would make expectUndoRedo undo the step
        // of the command before it.
        if (w.steps() == steps)
            continue;  // the cursor-only marks
        expectUndoRedo(w, 0, 7, before, c.id);
    }
    // Outside the edited bars of track 0 nothing changed.
    Json outside = w.doc();
    Json expected = original;
    for (Json* d : {&outside, &expected}) {
        Json& measures = tavlo::trackRecord((*d), 0)["measures"];
        // Cuts the edited bars from both copies. The first pass edits the bar of the chosen note
        // and the second bars 0 to 7, so with the note in bar 2 the first 8 bars go, and with it
        // in bar 10 the first 11.
        measures.erase(measures.begin(), measures.begin() + std::max(8, bar + 1));
    }
    EXPECT_TRUE(outside == expected);

    // Everything applied in turn saves as a verified GP5 file that reads back
    // with the same effects on the edited note.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("edited.gp5"));
    Json problem;
    const Json result = tavlo::gp::saveFile(w.doc(), target, path, &problem, false, 1, false);
    // A result without the verified key counts as a failure, and the problem record is printed
    // with it.
    EXPECT_TRUE(result.value("verified", false)) << problem.dump();
    const tavlo::Score saved = tavlo::gp::readScore(target);
    auto beatOf = [&](const tavlo::Score& s) -> const tavlo::Beat& {
        int index = 0;
        for (const tavlo::Beat& beat : s.tracks[0].bars[size_t(bar)].beats)
            if (beat.voice == 0 && index++ == beatIndex)
                return beat;
        // A reference has to be returned even if the beat is not found, so the bar's first beat
        // stands in.
        return s.tracks[0].bars[size_t(bar)].beats.front();
    };
    const tavlo::Beat& edited = beatOf(*w.window->session.score());
    const tavlo::Beat& read = beatOf(saved);
    // The saved beat is compared with the beat in the session and not with fixed values, so the
    // test does not depend on which toggles ended on or off.
    EXPECT_EQ(read.octave, edited.octave);
    EXPECT_EQ(read.slapEffect, edited.slapEffect);
    EXPECT_EQ(read.pickStroke, edited.pickStroke);
    EXPECT_EQ(read.fadeIn, edited.fadeIn);
    EXPECT_EQ(read.vibrato, edited.vibrato);
    // The sizes must match before the loop uses one index for both lists.
    ASSERT_EQ(read.notes.size(), edited.notes.size());
    for (size_t n = 0; n < read.notes.size(); ++n) {
        const tavlo::Note& a = edited.notes[n];
        const tavlo::Note& b = read.notes[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(b.velocity, a.velocity);
        EXPECT_EQ(b.hammer, a.hammer);
        EXPECT_EQ(b.palmMute, a.palmMute);
        EXPECT_EQ(b.staccato, a.staccato);
        EXPECT_EQ(b.vibrato, a.vibrato);
        EXPECT_EQ(b.letRing, a.letRing);
        EXPECT_EQ(b.accentuated, a.accentuated);
        EXPECT_EQ(b.heavyAccentuated, a.heavyAccentuated);
        // Slides are compared as sorted lists, so a different order after reading does not count
        // as a difference.
        EXPECT_EQ(sorted(b.slides), sorted(a.slides));
        EXPECT_EQ(b.tremoloPicking, a.tremoloPicking);
        EXPECT_EQ(b.harmonicType, a.harmonicType);
        EXPECT_EQ(b.leftFinger, a.leftFinger);
        EXPECT_EQ(b.rightFinger, a.rightFinger);
    }
}
