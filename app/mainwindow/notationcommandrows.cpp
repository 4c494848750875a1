// The dispatcher's rows for notation: beams, tuplet brackets, accidentals
// and stems, bars and time signatures, note moves, dynamics, marks and
// effects, slides, ties, octave signs, tremolo picking, rhythm, voices and
// the completion of bars with rests.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"

#include <QSettings>

namespace tavlo {

namespace {

// A slide command: the slide kind slideCommand takes.
void addSlide(CommandTable& table, int step, const char* id, const char* name, int kind)
{
    // kind is captured by value because the handler runs after addSlide has returned, when a
    // reference to the parameter would dangle. The second argument of slideCommand is 0 for the
    // commands added this way.
    table.add(step, idIs(id), name, [kind](MainWindow& window, const CommandCall&) { window.slideCommand(kind, 0); });
}

}  // namespace

// Fills steps 20 to 53, with some numbers left out. Most handlers pass the id on, so one row can
// serve a family of commands and the window method tells its members apart. A new id must
// therefore be added to the row's test and also be understood by the method behind it.
void registerNotationCommands(CommandTable& table)
{
    table.add(20, idIs("Note_ForceTupletBracket"), "forceTupletBracket",
              [](MainWindow& window, const CommandCall&) { window.forceTupletBracket(); });
    table.add(21, idOneOf({"Note_AutoLink", "Note_ForceLink", "Note_BreakLink", "Note_BreakSecondaryBeam"}),
              "beamCommand", [](MainWindow& window, const CommandCall& call) { window.beamCommand(call.id); });
    table.add(22, idOneOf({"Note_ChangeAccidental", "Note_AutoDirection", "Note_InvertDirection"}),
              "notationCommand", [](MainWindow& window, const CommandCall& call) { window.notationCommand(call.id); });
    table.add(24, idOneOf({"Bar_Insert", "Bar_InsertAfter", "Bar_Delete", "Bar_Clear"}), "barCommand",
              [](MainWindow& window, const CommandCall& call) { window.barCommand(call.id); });
    table.add(25, idIs("BarNotation_TimeSignature"), "timeSignatureCommand",
              [](MainWindow& window, const CommandCall&) { window.timeSignatureCommand(); });
    table.add(27, idOneOf({"Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp", "Note_MoveDown"}),
              "notePositionCommand",
              [](MainWindow& window, const CommandCall& call) { window.notePositionCommand(call.id); });
    // This id also fits the "Dynamic_" prefix of row 29, so the exact row has the lower step and
    // is added first. Keep that order when renumbering.
    table.add(28, idIs("Dynamic_ApplyToChord"), "dynamicsToChord", [](MainWindow& window, const CommandCall& call) {
        // The action's checked state is the source: it goes to note entry, then to the settings
        // file, and the actions are synced last, when note entry already holds the new value.
        const bool checked = window.isActionChecked(call.id);
        window.noteEntry.setDynamicsToChord(checked);
        QSettings settings(window.settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Editor/DynamicsToChord"), checked);
        window.syncCursorActions(true);
    });
    table.add(29, idStartsWith("Dynamic_"), "dynamicCommand",
              [](MainWindow& window, const CommandCall& call) { window.dynamicCommand(call.id); });
    table.add(
        30,
        [marks = idOneOf({"BeatEffect_Tapping", "BeatEffect_Slap", "BeatEffect_Pop"})](const QString& id, bool) {
            return id.startsWith(QLatin1String("Fingering_")) || marks(id, false);
        },
        "notationMarkCommand", [](MainWindow& window, const CommandCall& call) { window.notationMarkCommand(call.id); });
    table.add(31,
              idOneOf({"NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute", "NoteEffect_Staccato",
                       "NoteEffect_Vibrato", "BeatEffect_WideVibrato", "BeatEffect_FadeIn",
                       "BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down", "NoteEffect_Harmonic_Natural"}),
              "noteEffectCommand", [](MainWindow& window, const CommandCall& call) { window.noteEffectCommand(call.id); });
    table.add(32, idStartsWith("WahWah_"), "wah",
              [](MainWindow& window, const CommandCall& call) { window.wahCommand(call.id); });
    // The number is the slide kind: 1 shift, 2 legato, 3 out downwards, 4 out upwards. Slides into
    // a note use negative kinds, -1 from below and -2 from above. Menu order and kind differ, so
    // the legato row comes first with 2.
    addSlide(table, 33, "NoteEffect_LegatoSlide", "legatoSlide", 2);
    addSlide(table, 34, "NoteEffect_ShiftSlide", "shiftSlide", 1);
    table.add(35, idOneOf({"NoteEffect_Accent", "NoteEffect_HeavyAccent", "NoteEffect_LetRing"}), "accentCommand",
              [](MainWindow& window, const CommandCall& call) { window.accentCommand(call.id); });
    table.add(36, idOneOf({"Beat_CopyBeatToTheEnd", "Beat_Link"}), "beatCopyOrTie",
              [](MainWindow& window, const CommandCall& call) {
                  // The row accepts two ids, so whatever is not the copy command is "Beat_Link".
                  // It ends in tieCommand like "Note_Tie" below, told apart by the id passed
                  // along.
                  if (call.id == QLatin1String("Beat_CopyBeatToTheEnd"))
                      window.copyBeatToEndCommand();
                  else
                      window.tieCommand(call.id);
              });
    table.add(37, idIs("Note_Tie"), "tieNote",
              [](MainWindow& window, const CommandCall& call) { window.tieCommand(call.id); });
    // Takes the path of the typed key: 'X' has the same value as Qt::Key_X. The ghost note row
    // does the same with 'O'.
    table.add(38, idIs("NoteEffect_DeadNote"), "deadNote",
              [](MainWindow& window, const CommandCall&) { window.editSelection('X', Qt::NoModifier); });
    table.add(39, idOneOf({"Note_8va", "Note_8vb", "Note_15ma", "Note_15mb"}), "octaveCommand",
              [](MainWindow& window, const CommandCall& call) {
                  // 1 stands for "Note_8va", the one id not tested below. The others map to 2 for
                  // 15ma, 3 for 8vb and 4 for 15mb, so the numbers follow direction first and size
                  // second.
                  int kind = 1;
                  if (call.id == QLatin1String("Note_15ma"))
                      kind = 2;
                  else if (call.id == QLatin1String("Note_8vb"))
                      kind = 3;
                  else if (call.id == QLatin1String("Note_15mb"))
                      kind = 4;
                  window.octaveCommand(kind);
              });
    table.add(40, idIs("NoteEffect_GhostNote"), "ghostNote",
              [](MainWindow& window, const CommandCall&) { window.editSelection('O', Qt::NoModifier); });
    addSlide(table, 41, "NoteEffect_SlideIntoBelow", "slideIntoBelow", -1);
    addSlide(table, 42, "NoteEffect_SlideIntoAbove", "slideIntoAbove", -2);
    addSlide(table, 43, "NoteEffect_SlideOutDown", "slideOutDown", 3);
    addSlide(table, 44, "NoteEffect_SlideOutUp", "slideOutUp", 4);
    table.add(45, idStartsWith("NoteEffect_TremoloPicking_"), "tremoloPickingCommand",
              [](MainWindow& window, const CommandCall& call) {
                  bool ok = false;
                  // Only the last character is read, so the id must end in a single digit. Without
                  // a digit n is 0.
                  int n = call.id.right(1).toInt(&ok, 10);
                  if (!ok)
                      n = 0;
                  // Turns the digit into a note value: 1 gives 1 << 3 = 8, 2 gives 16 and 3 gives
                  // 32. The fallback 0 gives 4.
                  window.tremoloPickingCommand(1 << (n + 2));
              });
    table.add(
        46,
        [durations = idOneOf({"Beat_Insert", "Beat_Delete", "Rhythm_Whole", "Rhythm_Half", "Rhythm_Quarter",
                              "Rhythm_Eighth", "Rhythm_Sixteenth", "Rhythm_ThirtySecond", "Rhythm_SixtyFourth",
                              "Rhythm_Dotted", "Rhythm_Tuplet_3", "Rhythm_Rest"})](const QString& id, bool) {
            return id.startsWith(QLatin1String("Rhythm_Tuplet_")) || durations(id, false);
        },
        "rhythmCommand", [](MainWindow& window, const CommandCall& call) { window.rhythmCommand(call.id); });
    table.add(50, idOneOf({"Voice_Edit_1", "Voice_Edit_2"}), "editedVoice",
              [](MainWindow& window, const CommandCall& call) {
                  // Voices are numbered from 1 in the ids and from 0 in the score: "Voice_Edit_1"
                  // selects voice 0 and "Voice_Edit_2" voice 1.
                  window.switchEditedVoice(call.id.endsWith(QLatin1Char('1')) ? 0 : 1);
              });
    table.add(51, idIs("Voice_GrayInactive"), "grayInactiveVoices",
              [](MainWindow& window, const CommandCall&) { window.grayInactiveCommand(); });
    table.add(52, idIs("Voice_MoveNoteToActive"), "moveVoiceNote",
              [](MainWindow& window, const CommandCall&) { window.moveVoiceNote(); });
    table.add(53, idIs("Tools_CompleteBarsWithRests"), "completeBarsWithRests",
              [](MainWindow& window, const CommandCall&) { window.completeBarsWithRests(); });
}

}  // namespace tavlo
