#pragma once

#include <QKeySequence>
#include <QString>

#include <string>

class QWidget;

namespace tavlo {

// One step of the command dispatcher's chain: the first step (1..81) whose
// test holds for an action id, and a tag naming its handler. `handled` is
// false for the three fallbacks that show "Not implemented yet": step 81
// (no step takes the id), step 74 with a "Track_GoTo" suffix that is not a
// number, and step 77 with a "View_Toolbar_" name the toolbar table lacks.
struct CommandRoute {
    int step = 81;
    const char* handler = "notImplemented";
    bool handled = false;
};

// The dispatcher's chain for an id: the route of the program's command table
// (commandtable.h), whose rows test the id exactly and case-sensitively,
// first match wins. In the score layouts steps 8-11, 13 and 14 take nothing;
// in the piano-roll layout steps 8-11 take the four edit ids, step 13 the
// piano-roll note moves and step 14 the "NoteEffect_"/"BeatEffect_" ids and
// "Note_SoundDuration". Step 15 takes the dialog commands.
CommandRoute commandRoute(const QString& id, bool pianoRollLayout);

// The toolbar shown by a "View_Toolbar_" switch: "Toolbar_" followed by the
// table's name for the id's suffix, or empty when the table has no such
// suffix (13 pairs; "Trackselector" gives "Toolbar_TrackSelector").
QString toolbarForSwitchSuffix(const QString& suffix);

// Whether the id is a dialog command: a direction command, one of the 43
// listed ids, a "File_Import_" id or a "File_Export_" id other than
// "File_Export_MIDI".
bool isDialogCommand(const QString& id);

// The ids that the piano-roll note command takes in the piano-roll layout.
bool isPianoRollNoteCommand(const QString& id);

// The ids that the piano-roll effect command takes in the piano-roll layout.
bool isPianoRollEffectId(const QString& id);

// Shows the information box "Not implemented yet" over `parent`: the text
// without "&" followed by " is not implemented yet.", one OK button.
void showNotImplemented(QWidget* parent, QString text);

// The packed shortcut code of the interface description: key number in bits
// 0-7 (Windows virtual-key numbers for Tab, Return, Escape, End, Home, the
// arrows, Insert, Delete and F1-F12; the Qt key of the same number for any
// other), Shift 8192, Ctrl 16384, Alt 32768; other bits ignored; 0 is none.
QKeySequence decodeShortcut(int code);

}  // namespace tavlo

// One musical direction: the action id, the sign's name and whether the sign
// is a jump (written under "fromDirection") rather than a target ("direction").
struct DirectionCommand {
    const char* id;
    const char* sign;
    bool jump;
};

// The row of the 19-row direction table whose id equals `id` byte for byte,
// or null.
const DirectionCommand* findDirectionCommand(const std::string& id);

// The 19 rows, in table order.
const DirectionCommand* directionCommandsBegin();
const DirectionCommand* directionCommandsEnd();
