// The dispatcher's rows for playback: metronome and count-in, the tempo
// coefficient, play, play from the start and stop.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"

#include <QAction>

namespace tavlo {

// Fills the command table with the playback rows, pairing an id test with a handler that runs on
// the main window. The handlers keep no state of their own: they read whether the window's
// transport is playing and pass the work to the window.
void registerTransportCommands(CommandTable& table)
{
    table.add(1, idOneOf({"Transport_Metronome", "Transport_CountDown"}), "metronomeSwitch",
              [](MainWindow& window, const CommandCall& call) { window.metronomeCommand(call.id); });
    table.add(
        2,
        [](const QString& id, bool) {
            return id.startsWith(QLatin1String("Tempo_Coefficient")) && id != QLatin1String("Tempo_Coefficient");
        },
        "tempoCoefficient",
        [](MainWindow& window, const CommandCall& call) {
            // The digits after the prefix are the value, so "Tempo_Coefficient75" sets 75; the id
            // test above refuses the bare prefix, which has none.
            window.transport.setTempoCoefficient(call.id.mid(int(qstrlen("Tempo_Coefficient"))).toInt());
            if (window.actionRegistry.tempoCoefficientToggle())
                window.actionRegistry.tempoCoefficientToggle()->setChecked(true);
            window.updateTempoCoefficient();
        });
    table.add(58, idIs("Transport_Play"), "playOrStop", [](MainWindow& window, const CommandCall&) {
        if (window.transport.isPlaying())
            window.stopPlayback();
        else
            window.playFromCursor(false);
    });
    table.add(59, idIs("Transport_PlayFromStart"), "playFromStart", [](MainWindow& window, const CommandCall&) {
        // Unlike Transport_Play, this row does not toggle: a running playback is stopped, then
        // started again.
        if (window.transport.isPlaying())
            window.stopPlayback();
        window.playFromCursor(true);
    });
    table.add(60, idIs("Transport_Stop"), "stopPlayback",
              [](MainWindow& window, const CommandCall&) { window.stopPlayback(); });
}

}  // namespace tavlo
