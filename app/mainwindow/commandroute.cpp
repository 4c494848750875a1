/*
 * Sorts action ids into the groups the command table's rows test for, and turns other command data
 * into what Qt needs: a toolbar name, a message box or a key sequence. The lookups use constant
 * tables and keep no state between calls. The direction table serves both `findDirectionCommand`
 * and `isDialogCommand`, so a row added there also becomes a dialog command.
 */
#include "mainwindow/commandroute.h"

#include <QHash>
#include <QMessageBox>
#include <QSet>
#include <QStringList>

#include <array>
#include <iterator>

namespace {

// The size and the rows must change together. Too many rows do not compile, but a size above the
// number of rows leaves entries with a null id, which `findDirectionCommand` would compare with a
// std::string.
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

bool oneOf(const QString& id, std::initializer_list<const char*> ids)
{
    for (const char* candidate : ids)
        if (id == QLatin1String(candidate))
            return true;
    return false;
}

}  // namespace

// A linear scan; the pointer goes into the static table, so it stays valid and the caller does not
// own it.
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

// One past the last row, for loops that start at `directionCommandsBegin`; it must not be
// dereferenced.
const DirectionCommand* directionCommandsEnd()
{
    return directionTable.data() + directionTable.size();
}

namespace tavlo {

bool isDialogCommand(const QString& id)
{
    if (findDirectionCommand(id.toStdString()))
        return true;
    // Built once, on the first call that gets past the direction table; `contains` compares whole
    // ids and minds case.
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
    // The prefix also takes ids nobody has listed. "File_Export_MIDI" gets false here, so
    // `MainWindow::dialogCommand` declines it.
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
    // The prefix is added only on a hit, so an unknown suffix gives an empty result and not a bare
    // "Toolbar_".
    return found == names.constEnd() ? QString() : QStringLiteral("Toolbar_") + *found;
}

void showNotImplemented(QWidget* parent, QString text)
{
    // Drops the mnemonic marks of menu texts, so "&Bend" reads "Bend"; `text` is the function's
    // own copy.
    text.remove(QLatin1Char('&'));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Not implemented yet"),
                    text + QStringLiteral(" is not implemented yet."), QMessageBox::Ok, parent);
    // Blocks in a local event loop until the user closes the box.
    box.exec();
}

QKeySequence decodeShortcut(int code)
{
    const int number = code & 0xff;
    // Tested before the modifiers, so a code with modifier bits alone, such as 8192, gives an
    // empty sequence too.
    if (number == 0)
        return {};
    // Letters and digits need no case below because Qt gives them the same numbers: 16451 is 16384
    // + 67, which becomes Ctrl+C.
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
        // The function keys are consecutive in both numberings: 116 gives Key_F1 + 4, which is F5.
        if (number >= 112 && number <= 123)
            key = Qt::Key_F1 + (number - 112);
        break;
    }
    // Qt's modifier flags lie in bits above the key values, so both can be joined with a bitwise
    // or.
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
