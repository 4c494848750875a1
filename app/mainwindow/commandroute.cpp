#include "mainwindow/commandroute.h"

#include <QHash>
#include <QMessageBox>
#include <QSet>
#include <QStringList>

#include <array>
#include <iterator>

namespace {

constexpr std::array<DirectionCommand, 19> directionTable{{
    {"BarNotation_Coda", "Coda", false},
    {"BarNotation_DoubleCoda", "Double Coda", false},
    {"BarNotation_Segno", "Segno", false},
    {"BarNotation_SegnoSegno", "Segno Segno", false},
    {"BarNotation_Fine", "Fine", false},
    {"BarNotation_DaCapo", "Da Capo", true},
    {"BarNotation_DaCapoAlCoda", "Da Capo al Coda", true},
    {"BarNotation_DaCapoAlDoubleCoda", "Da Capo al Double Coda", true},
    {"BarNotation_DaCapoAlFine", "Da Capo al Fine", true},
    {"BarNotation_DaSegno", "Da Segno", true},
    {"BarNotation_DaSegnoSegno", "Da Segno Segno", true},
    {"BarNotation_DaSegnoAlCoda", "Da Segno al Coda", true},
    {"BarNotation_DaSegnoAlDoubleCoda", "Da Segno al Double Coda", true},
    {"BarNotation_DaSegnoSegnoAlCoda", "Da Segno Segno al Coda", true},
    {"BarNotation_DaSegnoSegnoAlDoubleCoda", "Da Segno Segno al Double Coda", true},
    {"BarNotation_DaSegnoAlFine", "Da Segno al Fine", true},
    {"BarNotation_DaSegnoSegnoAlFine", "Da Segno Segno al Fine", true},
    {"BarNotation_DaCoda", "Da Coda", true},
    {"BarNotation_DaDoubleCoda", "Da Double Coda", true},
}};

using tavlo::CommandRoute;

CommandRoute take(int step, const char* handler)
{
    return CommandRoute{step, handler, true};
}

bool oneOf(const QString& id, std::initializer_list<const char*> ids)
{
    for (const char* candidate : ids)
        if (id == QLatin1String(candidate))
            return true;
    return false;
}

}  // namespace

const DirectionCommand* findDirectionCommand(const std::string& id)
{
    for (const DirectionCommand& row : directionTable)
        if (id == row.id)
            return &row;
    return nullptr;
}

const DirectionCommand* directionCommandsBegin()
{
    return directionTable.data();
}

const DirectionCommand* directionCommandsEnd()
{
    return directionTable.data() + directionTable.size();
}

namespace tavlo {

bool isDialogCommand(const QString& id)
{
    if (findDirectionCommand(id.toStdString()))
        return true;
    static const QSet<QString> listed{
        "BarNotation_DoubleBar", "BarNotation_ForceBreakLine", "BarNotation_PreventBreakLine",
        "BarNotation_ResetLineBreaks", "View_DrumMachine", "Edit_Copy", "Edit_Cut", "Edit_Paste",
        "Transport_Loop", "BarNotation_TripletFeel", "NoteEffect_Harmonic_Artificial",
        "BarNotation_KeySignature", "BarNotation_AlternateEndings", "BarNotation_RepeatOpen",
        "BarNotation_RepeatClose", "Tempo_StartingTempo", "Beat_Text", "Beat_ChordDiagram", "Beat_MixTable",
        "NoteEffect_GraceNote", "NoteEffect_Bend", "BeatEffect_TremoloBar", "NoteEffect_Trill",
        "BeatEffect_Downstroke", "BeatEffect_Upstroke", "Note_SoundDuration", "Tools_Scales",
        "Tools_IntelligentScaleDetection", "Tools_Transpose", "Tools_ModalShift", "Tools_TransposeBars",
        "Tools_LetRingSetup", "Tools_PalmMuteSetup", "Tools_DynamicsSetup", "Tools_AutomaticFingerPositioning",
        "Tools_ArrangeBars", "Track_Insert", "Bar_Clear", "Settings_Midi", "Settings_Shortcuts",
        "File_PrintSetup", "File_Print", "File_PrintPreview",
    };
    if (listed.contains(id))
        return true;
    if (id.startsWith(QLatin1String("File_Import_")))
        return true;
    return id.startsWith(QLatin1String("File_Export_")) && id != QLatin1String("File_Export_MIDI");
}

bool isPianoRollNoteCommand(const QString& id)
{
    return oneOf(id, {"Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp", "Note_MoveDown"});
}

bool isPianoRollEffectId(const QString& id)
{
    return id.startsWith(QLatin1String("NoteEffect_")) || id.startsWith(QLatin1String("BeatEffect_"))
        || id == QLatin1String("Note_SoundDuration");
}

QString toolbarForSwitchSuffix(const QString& suffix)
{
    static const QHash<QString, QString> names{
        {"Standard", "Standard"},
        {"View", "View"},
        {"Trackselector", "TrackSelector"},
        {"Bar", "Bar"},
        {"Markers", "Markers"},
        {"Play", "Play"},
        {"Transposition", "Transposition"},
        {"BeatDuration", "BeatDuration"},
        {"Beaming", "Beaming"},
        {"Voices", "Voices"},
        {"Dynamic", "Dynamic"},
        {"Effects", "Effects"},
        {"Note", "Note"},
    };
    const auto found = names.constFind(suffix);
    return found == names.constEnd() ? QString() : QStringLiteral("Toolbar_") + *found;
}

CommandRoute commandRoute(const QString& id, bool pianoRollLayout)
{
    auto starts = [&id](const char* prefix) { return id.startsWith(QLatin1String(prefix)); };
    auto is = [&id](const char* candidate) { return id == QLatin1String(candidate); };

    if (oneOf(id, {"Transport_Metronome", "Transport_CountDown"}))
        return take(1, "metronomeSwitch");
    if (starts("Tempo_Coefficient") && !is("Tempo_Coefficient"))
        return take(2, "tempoCoefficient");
    if (is("File_New"))
        return take(3, "newScore");
    if (is("Tools_BrowseSongsterr"))
        return take(4, "tabBrowser");
    if (is("File_Open"))
        return take(5, "openScore");
    if (oneOf(id, {"Track_Remove", "Track_MoveUp", "Track_MoveDown"}))
        return take(6, "trackCommand");
    if (oneOf(id, {"Track_Properties", "Track_Instrument"}))
        return take(7, "trackProperties");
    if (pianoRollLayout) {
        if (is("Edit_Copy"))
            return take(8, "pianoRollCopy");
        if (is("Edit_Cut"))
            return take(9, "pianoRollCut");
        if (is("Edit_Paste"))
            return take(10, "pianoRollPaste");
        if (is("Edit_SelectAll"))
            return take(11, "pianoRollSelectAll");
    } else if (is("Edit_SelectAll")) {
        return take(12, "selectTrack");
    }
    if (pianoRollLayout && isPianoRollNoteCommand(id))
        return take(13, "pianoRollNoteCommand");
    if (pianoRollLayout && isPianoRollEffectId(id))
        return take(14, "pianoRollEffectCommand");
    if (isDialogCommand(id))
        return take(15, "dialogCommand");
    if (is("File_ScoreInformation"))
        return take(16, "scoreInformation");
    if (is("File_PageSetup"))
        return take(17, "pageSetup");
    if (is("Settings_Open"))
        return take(18, "showPreferences");
    if (is("View_ResetToolbars"))
        return take(19, "resetToolbars");
    if (is("Note_ForceTupletBracket"))
        return take(20, "forceTupletBracket");
    if (oneOf(id, {"Note_AutoLink", "Note_ForceLink", "Note_BreakLink", "Note_BreakSecondaryBeam"}))
        return take(21, "beamCommand");
    if (oneOf(id, {"Note_ChangeAccidental", "Note_AutoDirection", "Note_InvertDirection"}))
        return take(22, "notationCommand");
    if (is("View_Multitrack"))
        return take(23, "setMultitrack");
    if (oneOf(id, {"Bar_Insert", "Bar_InsertAfter", "Bar_Delete", "Bar_Clear"}))
        return take(24, "barCommand");
    if (is("BarNotation_TimeSignature"))
        return take(25, "timeSignatureCommand");
    if (oneOf(id, {"View_PageMode", "View_ContinuousPageMode", "View_VerticalScreenMode", "View_HorizontalScreenMode",
                   "View_PianoRoll"}))
        return take(26, "viewLayout");
    if (oneOf(id, {"Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp", "Note_MoveDown"}))
        return take(27, "notePositionCommand");
    if (is("Dynamic_ApplyToChord"))
        return take(28, "dynamicsToChord");
    if (starts("Dynamic_"))
        return take(29, "dynamicCommand");
    if (starts("Fingering_") || oneOf(id, {"BeatEffect_Tapping", "BeatEffect_Slap", "BeatEffect_Pop"}))
        return take(30, "notationMarkCommand");
    if (oneOf(id, {"NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute", "NoteEffect_Staccato", "NoteEffect_Vibrato",
                   "BeatEffect_WideVibrato", "BeatEffect_FadeIn", "BeatEffect_PickStroke_Up",
                   "BeatEffect_PickStroke_Down", "NoteEffect_Harmonic_Natural"}))
        return take(31, "noteEffectCommand");
    if (starts("WahWah_"))
        return take(32, "wah");
    if (is("NoteEffect_LegatoSlide"))
        return take(33, "legatoSlide");
    if (is("NoteEffect_ShiftSlide"))
        return take(34, "shiftSlide");
    if (oneOf(id, {"NoteEffect_Accent", "NoteEffect_HeavyAccent", "NoteEffect_LetRing"}))
        return take(35, "accentCommand");
    if (oneOf(id, {"Beat_CopyBeatToTheEnd", "Beat_Link"}))
        return take(36, "beatCopyOrTie");
    if (is("Note_Tie"))
        return take(37, "tieNote");
    if (is("NoteEffect_DeadNote"))
        return take(38, "deadNote");
    if (oneOf(id, {"Note_8va", "Note_8vb", "Note_15ma", "Note_15mb"}))
        return take(39, "octaveCommand");
    if (is("NoteEffect_GhostNote"))
        return take(40, "ghostNote");
    if (is("NoteEffect_SlideIntoBelow"))
        return take(41, "slideIntoBelow");
    if (is("NoteEffect_SlideIntoAbove"))
        return take(42, "slideIntoAbove");
    if (is("NoteEffect_SlideOutDown"))
        return take(43, "slideOutDown");
    if (is("NoteEffect_SlideOutUp"))
        return take(44, "slideOutUp");
    if (starts("NoteEffect_TremoloPicking_"))
        return take(45, "tremoloPickingCommand");
    if (starts("Rhythm_Tuplet_")
        || oneOf(id, {"Beat_Insert", "Beat_Delete", "Rhythm_Whole", "Rhythm_Half", "Rhythm_Quarter", "Rhythm_Eighth",
                      "Rhythm_Sixteenth", "Rhythm_ThirtySecond", "Rhythm_SixtyFourth", "Rhythm_Dotted",
                      "Rhythm_Tuplet_3", "Rhythm_Rest"}))
        return take(46, "rhythmCommand");
    if (is("File_Exit"))
        return take(47, "closeWindow");
    if (is("File_Save"))
        return take(48, "save");
    if (is("File_SaveAs"))
        return take(49, "saveAs");
    if (oneOf(id, {"Voice_Edit_1", "Voice_Edit_2"}))
        return take(50, "editedVoice");
    if (is("Voice_GrayInactive"))
        return take(51, "grayInactiveVoices");
    if (is("Voice_MoveNoteToActive"))
        return take(52, "moveVoiceNote");
    if (is("Tools_CompleteBarsWithRests"))
        return take(53, "completeBarsWithRests");
    if (oneOf(id, {"View_HideStandardNotation", "View_HideTab"}))
        return take(54, "notationVisibility");
    if (is("Edit_Undo"))
        return take(55, "undo");
    if (is("Edit_Redo"))
        return take(56, "redo");
    if (is("File_Export_MIDI"))
        return take(57, "exportMidi");
    if (is("Transport_Play"))
        return take(58, "playOrStop");
    if (is("Transport_PlayFromStart"))
        return take(59, "playFromStart");
    if (is("Transport_Stop"))
        return take(60, "stopPlayback");
    if (is("Help_About"))
        return take(61, "showAbout");
    if (starts("Navigate_"))
        return take(62, "navigateCommand");
    if (is("Bar_First"))
        return take(63, "firstBar");
    if (is("Bar_Last"))
        return take(64, "lastBar");
    if (is("Bar_Previous"))
        return take(65, "previousBar");
    if (is("Bar_Next"))
        return take(66, "nextBar");
    if (is("Marker_Insert"))
        return take(67, "editMarker");
    if (oneOf(id, {"Marker_Previous", "Marker_Next"}))
        return take(68, "markerJump");
    if (is("Marker_List"))
        return take(69, "showMarkersList");
    if (oneOf(id, {"Track_GoToP", "Track_Previous"}))
        return take(70, "previousTrack");
    if (oneOf(id, {"Track_GoToN", "Track_Next"}))
        return take(71, "nextTrack");
    if (is("Track_First"))
        return take(72, "firstTrack");
    if (is("Track_Last"))
        return take(73, "lastTrack");
    if (starts("Track_GoTo")) {
        bool number = false;
        id.mid(10).toInt(&number, 10);
        return CommandRoute{74, number ? "goToTrack" : "notImplemented", number};
    }
    if (starts("Settings_Appearance"))
        return take(75, "appearance");
    if (starts("Settings_Interface"))
        return take(76, "iconSize");
    if (starts("View_Toolbar_")) {
        const bool known = !toolbarForSwitchSuffix(id.mid(13)).isEmpty();
        return CommandRoute{77, known ? "toolbarVisibility" : "notImplemented", known};
    }
    if (is("View_Fretboard"))
        return take(78, "fretboardToolbar");
    if (is("View_Keyboard"))
        return take(79, "keyboardToolbar");
    if (oneOf(id, {"View_Toolbars_All", "View_Toolbars_None"}))
        return take(80, "allToolbars");
    return CommandRoute{};
}

void showNotImplemented(QWidget* parent, QString text)
{
    text.remove(QLatin1Char('&'));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Not implemented yet"),
                    text + QStringLiteral(" is not implemented yet."), QMessageBox::Ok, parent);
    box.exec();
}

QKeySequence decodeShortcut(int code)
{
    const int number = code & 0xff;
    if (number == 0)
        return {};
    int key = number;
    switch (number) {
    case 9: key = Qt::Key_Tab; break;
    case 13: key = Qt::Key_Return; break;
    case 27: key = Qt::Key_Escape; break;
    case 35: key = Qt::Key_End; break;
    case 36: key = Qt::Key_Home; break;
    case 37: key = Qt::Key_Left; break;
    case 38: key = Qt::Key_Up; break;
    case 39: key = Qt::Key_Right; break;
    case 40: key = Qt::Key_Down; break;
    case 45: key = Qt::Key_Insert; break;
    case 46: key = Qt::Key_Delete; break;
    default:
        if (number >= 112 && number <= 123)
            key = Qt::Key_F1 + (number - 112);
        break;
    }
    int modifiers = 0;
    if (code & 8192)
        modifiers |= Qt::SHIFT;
    if (code & 16384)
        modifiers |= Qt::CTRL;
    if (code & 32768)
        modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

}  // namespace tavlo
