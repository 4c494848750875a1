// The dispatcher's rows for moving through the score: the navigation keys'
// commands, the bar jumps and the markers.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"
#include "view/scorepage.h"

namespace tavlo {

// Adds rows 62 to 69, each pairing a test on the command id with a call on the window. The first
// and last bar go through goToBar, which also seeks a running playback; the previous and next bar
// call moveCursorToBar directly.
void registerNavigationCommands(CommandTable& table)
{
    table.add(62, idStartsWith("Navigate_"), "navigateCommand",
              [](MainWindow& window, const CommandCall& call) { window.navigateCommand(call.id); });
    // With true, a running playback goes to timeline tick 0 instead of a position derived from the
    // current playhead.
    table.add(63, idIs("Bar_First"), "firstBar", [](MainWindow& window, const CommandCall&) {
        window.goToBar(0, true);
    });
    table.add(64, idIs("Bar_Last"), "lastBar", [](MainWindow& window, const CommandCall&) {
        // The score is tested here because barCount is read before goToBar makes its own test. A
        // count of 0 gives -1, which goToBar clamps to 0.
        if (window.session.score())
            window.goToBar(window.session.score()->barCount - 1, false);
    });
    table.add(65, idIs("Bar_Previous"), "previousBar", [](MainWindow& window, const CommandCall&) {
        window.moveCursorToBar(window.scorePage->editCursor().bar - 1);
    });
    table.add(66, idIs("Bar_Next"), "nextBar", [](MainWindow& window, const CommandCall&) {
        window.moveCursorToBar(window.scorePage->editCursor().bar + 1);
    });
    table.add(67, idIs("Marker_Insert"), "editMarker", [](MainWindow& window, const CommandCall&) {
        window.editMarker(window.scorePage->editCursor().bar);
    });
    table.add(68, idOneOf({"Marker_Previous", "Marker_Next"}), "markerJump",
              [](MainWindow& window, const CommandCall& call) {
                  // One row serves both directions: true for the next marker, false for the
                  // previous one.
                  window.markerJump(call.id == QLatin1String("Marker_Next"));
              });
    table.add(69, idIs("Marker_List"), "showMarkersList",
              [](MainWindow& window, const CommandCall&) { window.showMarkersList(); });
}

}  // namespace tavlo
