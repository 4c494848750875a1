/*
 * Checks two rules that classify commands by their id text: whether a command depends on a
 * selection, and whether a piano roll effect is available for the notes selected. The second rule
 * combines the id with a SelectionNoteTypes summary, so the tests switch off its flags in groups
 * and compare the answer for each id.
 */
#include "mainwindow/commandclasses.h"

#include <gtest/gtest.h>

// Matching respects case and the whole text: edit_copy and a trailing space both fail. Some
// families match by prefix, as BarNotation_Anything shows, yet Voice_Edit_3 and a bare Note are
// refused.
TEST(CommandClasses, SelectionDependentIds)
{
    struct Case {
        const char* id;
        bool selection;
    };
    const Case cases[] = {
        {"Edit_Copy", true},         {"Beat_MixTable", true},     {"Note_8va", true},
        {"Tools_CompleteBarsWithRests", true},                    {"Voice_Edit_2", true},
        {"WahWah_Open", true},       {"BarNotation_Anything", true}, {"Dynamic_ff", true},
        {"File_PageSetup", true},    {"File_Open", false},        {"Transport_Play", false},
        {"edit_copy", false},        {"note_8va", false},         {"Edit_Copy ", false},
        {"Voice_Edit_3", false},     {"Note", false},             {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavlo::isSelectionCommand(QString::fromLatin1(c.id)), c.selection) << c.id;
}

TEST(CommandClasses, PianoRollEffectsFollowTheirNoteTypes)
{
    // All six flags are true, so each summary below differs from it only in the flags it clears.
    const SelectionNoteTypes allTrue{true, true, true, true, true, true};
    SelectionNoteTypes invalid = allTrue;
    invalid.valid = false;

    // Each field switched off alone, with the ids that must then be unavailable.
    SelectionNoteTypes notSounding = allTrue;
    notSounding.beatsSounding = false;
    SelectionNoteTypes tied = allTrue;  // a tied note among the selection
    // One tied note rules out the two flags that do not admit ties; allNormalOrTied and
    // allNormalTiedOrDead stay true.
    tied.allNormal = false;
    tied.allNormalOrDead = false;
    SelectionNoteTypes dead = allTrue;  // a dead note among the selection
    dead.allNormal = false;
    dead.allNormalOrTied = false;
    SelectionNoteTypes ghostly = allTrue;  // type 4 (or worse) among the selection
    // Such a note fits none of the four type flags, so just the effects that ask for sounding
    // beats alone remain available.
    ghostly.allNormal = ghostly.allNormalOrTied = ghostly.allNormalTiedOrDead = ghostly.allNormalOrDead = false;

    struct Case {
        const char* id;
        // Expected answers, one per summary. NoteEffect_PalmMute, for example, accepts ties but no
        // dead notes, and NoteEffect_GraceNote needs sounding beats as well as a suitable note
        // type.
        bool whenNotSounding, withTied, withDead, withOther;
    };
    const Case cases[] = {
        {"BeatEffect_Tapping", false, true, true, true},
        {"BeatEffect_TremoloBar", false, true, true, true},
        {"NoteEffect_Vibrato", false, true, true, true},
        {"NoteEffect_DeadNote", true, true, true, false},
        {"NoteEffect_SlideIntoAbove", true, true, true, false},
        {"NoteEffect_SlideOutDown", true, true, true, false},
        {"NoteEffect_GhostNote", true, false, true, false},
        {"NoteEffect_HeavyAccent", true, false, true, false},
        {"NoteEffect_LetRing", true, false, false, false},
        {"NoteEffect_TremoloPicking_1", true, false, false, false},
        {"NoteEffect_Harmonic_Natural", true, false, false, false},
        {"NoteEffect_GraceNote", false, false, true, false},
        {"NoteEffect_PalmMute", true, true, false, false},
        {"Note_SoundDuration", true, true, false, false},
        {"NoteEffect_ShiftSlide", true, true, false, false},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(tavlo::pianoRollEffectAvailable(id, allTrue));
        // An invalid summary blocks every listed effect, even with its other flags still true.
        EXPECT_FALSE(tavlo::pianoRollEffectAvailable(id, invalid));
        EXPECT_EQ(tavlo::pianoRollEffectAvailable(id, notSounding), c.whenNotSounding);
        EXPECT_EQ(tavlo::pianoRollEffectAvailable(id, tied), c.withTied);
        EXPECT_EQ(tavlo::pianoRollEffectAvailable(id, dead), c.withDead);
        EXPECT_EQ(tavlo::pianoRollEffectAvailable(id, ghostly), c.withOther);
    }

    // Ids outside the list are refused even when all flags are true. A shortened id does not count
    // either: NoteEffect_Harmonic fails although NoteEffect_Harmonic_Natural is accepted.
    for (const char* unlisted : {"BeatEffect_Rasgueado", "NoteEffect_Harmonic", "NoteEffect_TremoloPicking",
                                 "noteeffect_vibrato", "Note_8va", "Edit_Copy", ""})
        EXPECT_FALSE(tavlo::pianoRollEffectAvailable(QString::fromLatin1(unlisted), allTrue)) << unlisted;

    // A default summary describes no selection at all.
    EXPECT_FALSE(tavlo::pianoRollEffectAvailable("NoteEffect_PalmMute", SelectionNoteTypes()));
}
