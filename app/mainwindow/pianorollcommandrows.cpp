// The dispatcher's rows that the piano-roll layout takes: copy, cut, paste
// and select all on the piano roll, its note moves and its effect commands.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"

namespace tavlo {

namespace {

PianoRollCanvas* canvasOf(const MainWindow& window)
{
    return window.pianoRoll ? window.pianoRoll->canvas : nullptr;
}

}  // namespace

void registerPianoRollCommands(CommandTable& table)
{
    table.add(8, inPianoRoll(idIs("Edit_Copy")), "pianoRollCopy", [](MainWindow& window, const CommandCall&) {
        if (PianoRollCanvas* canvas = canvasOf(window))
            canvas->copySelection();
    });
    table.add(9, inPianoRoll(idIs("Edit_Cut")), "pianoRollCut", [](MainWindow& window, const CommandCall&) {
        PianoRollCanvas* canvas = canvasOf(window);
        if (canvas && canvas->copySelection())
            canvas->deleteSelectedNotes();
    });
    table.add(10, inPianoRoll(idIs("Edit_Paste")), "pianoRollPaste", [](MainWindow& window, const CommandCall&) {
        if (PianoRollCanvas* canvas = canvasOf(window))
            canvas->pasteNotes();
    });
    table.add(11, inPianoRoll(idIs("Edit_SelectAll")), "pianoRollSelectAll",
              [](MainWindow& window, const CommandCall&) {
                  if (PianoRollCanvas* canvas = canvasOf(window))
                      canvas->selectAll();
              });
    // The note and effect commands of the piano roll leave an id they decline
    // to the rows of the score layouts.
    table.add(13, inPianoRoll([](const QString& id, bool) { return isPianoRollNoteCommand(id); }),
              "pianoRollNoteCommand",
              [](MainWindow& window, const CommandCall& call) { return window.pianoRollNoteCommand(call.id); })
        .declinedGoesToScoreLayouts = true;
    table.add(14, inPianoRoll([](const QString& id, bool) { return isPianoRollEffectId(id); }),
              "pianoRollEffectCommand",
              [](MainWindow& window, const CommandCall& call) { return window.pianoRollEffectCommand(call.id); })
        .declinedGoesToScoreLayouts = true;
}

}  // namespace tavlo
