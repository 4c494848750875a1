// The dispatcher's rows for editing: select all in the score, the dialog
// commands, undo and redo.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"

namespace tavlo {

void registerEditCommands(CommandTable& table)
{
    table.add(12, inScoreLayouts(idIs("Edit_SelectAll")), "selectTrack",
              [](MainWindow& window, const CommandCall&) { window.selectCurrentTrackBars(); });
    table.add(15, [](const QString& id, bool) { return isDialogCommand(id); }, "dialogCommand",
              [](MainWindow& window, const CommandCall& call) { return window.dialogCommand(call.id, nullptr); });
    table.add(55, idIs("Edit_Undo"), "undo", [](MainWindow& window, const CommandCall&) {
        window.noteEntry.clearDigit();
        window.session.undoStack().undo();
    });
    table.add(56, idIs("Edit_Redo"), "redo", [](MainWindow& window, const CommandCall&) {
        window.noteEntry.clearDigit();
        window.session.undoStack().redo();
    });
}

}  // namespace tavlo
