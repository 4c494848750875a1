/*
 * Sorts command ids into classes by exact name and by prefix. One function tells whether a
 * command's state depends on score, cursor or selection; the other decides from a summary of the
 * selected notes whether an effect applies. Both just look at their arguments and constant tables,
 * so they keep no state between calls.
 */
#include "mainwindow/commandclasses.h"

#include <QSet>
#include <QStringList>

namespace tavlo {

namespace {

bool startsWithAny(const QString& id, const QStringList& prefixes)
{
    for (const QString& prefix : prefixes)
        if (id.startsWith(prefix))
            return true;
    return false;
}

}  // namespace

bool isSelectionCommand(const QString& id)
{
    // The trailing underscore keeps the families apart: "Beat_" does not match "BeatEffect_",
    // which needs its own entry.
    static const QStringList prefixes{
        "WahWah_", "NoteEffect_", "Note_", "Fingering_", "BeatEffect_", "Rhythm_", "Dynamic_", "Beat_",
        "BarNotation_",
    };
    static const QSet<QString> ids{
        "Bar_Insert",
        "Bar_InsertAfter",
        "Bar_Delete",
        "Bar_Clear",
        "Track_Insert",
        "Track_Remove",
        "Track_MoveUp",
        "Track_MoveDown",
        "Track_Properties",
        "Voice_Edit_1",
        "Voice_Edit_2",
        "Voice_GrayInactive",
        "Voice_MoveNoteToActive",
        "Tempo_StartingTempo",
        "Marker_List",
        "Edit_Copy",
        "Edit_SelectAll",
        "Tools_Scales",
        "Tools_IntelligentScaleDetection",
        "File_PageSetup",
        "Edit_Undo",
        "Edit_Redo",
        "Edit_Cut",
        "Edit_Paste",
        "Beat_MixTable",
        "Marker_Insert",
        "Tools_Transpose",
        "Tools_ModalShift",
        "Tools_TransposeBars",
        "Tools_LetRingSetup",
        "Tools_PalmMuteSetup",
        "Tools_DynamicsSetup",
        "Tools_AutomaticFingerPositioning",
        "Tools_CompleteBarsWithRests",
    };
    return startsWithAny(id, prefixes) || ids.contains(id);
}

// First rejects ids outside the supported effects, then picks the one condition the id's group
// needs. With a normal and a tied note selected, NoteEffect_Bend is available but
// NoteEffect_LetRing is not.
bool pianoRollEffectAvailable(const QString& id, const SelectionNoteTypes& types)
{
    static const QSet<QString> effects{
        "NoteEffect_DeadNote",
        "NoteEffect_GhostNote",
        "NoteEffect_Accent",
        "NoteEffect_HeavyAccent",
        "NoteEffect_LetRing",
        "NoteEffect_PalmMute",
        "NoteEffect_Staccato",
        "NoteEffect_HammerOnPullOff",
        "NoteEffect_Vibrato",
        "NoteEffect_Bend",
        "NoteEffect_Trill",
        "NoteEffect_GraceNote",
        "NoteEffect_Harmonic_Natural",
        "NoteEffect_Harmonic_Artificial",
        "NoteEffect_LegatoSlide",
        "NoteEffect_ShiftSlide",
        "NoteEffect_SlideIntoBelow",
        "NoteEffect_SlideIntoAbove",
        "NoteEffect_SlideOutDown",
        "NoteEffect_SlideOutUp",
        "Note_SoundDuration",
        "BeatEffect_WideVibrato",
        "BeatEffect_FadeIn",
        "BeatEffect_Upstroke",
        "BeatEffect_Downstroke",
        "BeatEffect_PickStroke_Up",
        "BeatEffect_PickStroke_Down",
        "BeatEffect_Tapping",
        "BeatEffect_Slap",
        "BeatEffect_Pop",
        "BeatEffect_TremoloBar",
    };
    // Has to come first: the other fields default to true and would let every listed effect
    // through.
    if (!types.valid)
        return false;
    // These ids have varying endings, so they are matched by prefix instead of being listed above.
    const bool tremoloPicking = id.startsWith(QLatin1String("NoteEffect_TremoloPicking_"));
    if (!tremoloPicking && !effects.contains(id))
        return false;

    if (id.startsWith(QLatin1String("BeatEffect_")) || id == QLatin1String("NoteEffect_Vibrato"))
        return types.beatsSounding;
    // The legato and shift slides don't match these prefixes and fall through to the last rule.
    if (id == QLatin1String("NoteEffect_DeadNote") || id.startsWith(QLatin1String("NoteEffect_SlideInto"))
        || id.startsWith(QLatin1String("NoteEffect_SlideOut")))
        return types.allNormalTiedOrDead;
    if (id == QLatin1String("NoteEffect_GhostNote") || id == QLatin1String("NoteEffect_Accent")
        || id == QLatin1String("NoteEffect_HeavyAccent"))
        return types.allNormalOrDead;
    if (id == QLatin1String("NoteEffect_LetRing") || id == QLatin1String("NoteEffect_Staccato") || tremoloPicking
        || id.startsWith(QLatin1String("NoteEffect_Harmonic_")))
        return types.allNormal;
    // The one effect that needs two conditions: sounding beats, and notes that are all normal or
    // dead.
    if (id == QLatin1String("NoteEffect_GraceNote"))
        return types.beatsSounding && types.allNormalOrDead;
    // Whatever is left of the list, such as bends, trills and palm mute, accepts tied notes but
    // not dead ones. A new id added to the list ends up here unless a rule above catches it.
    return types.allNormalOrTied;
}

}  // namespace tavlo
