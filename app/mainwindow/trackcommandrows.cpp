// The dispatcher's rows for tracks: remove and move, properties and
// instrument, and the track jumps.

#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"
#include "view/scorepage.h"

#include <algorithm>

namespace tavlo {

namespace {

// Zero without a score, so "nextTrack" and "lastTrack" then ask for index -1, which selectTrack
// ignores.
int trackCount(const MainWindow& window)
{
    return window.session.score() ? int(window.session.score()->tracks.size()) : 0;
}

}  // namespace

void registerTrackCommands(CommandTable& table)
{
    table.add(6, idOneOf({"Track_Remove", "Track_MoveUp", "Track_MoveDown"}), "trackCommand",
              [](MainWindow& window, const CommandCall& call) { window.trackCommand(call.id); });
    table.add(7, idOneOf({"Track_Properties", "Track_Instrument"}), "trackProperties",
              [](MainWindow& window, const CommandCall& call) {
                  window.trackProperties(call.id == QLatin1String("Track_Instrument"));
              });
    table.add(70, idOneOf({"Track_GoToP", "Track_Previous"}), "previousTrack",
              [](MainWindow& window, const CommandCall&) {
                  // On the first track the result stays 0, so that track is selected again.
                  window.selectTrack(std::max(window.scorePage->editCursor().track - 1, 0));
              });
    table.add(71, idOneOf({"Track_GoToN", "Track_Next"}), "nextTrack", [](MainWindow& window, const CommandCall&) {
        // The upper limit keeps the last track selected: on index 3 of 4 tracks, min(4, 3) gives
        // 3.
        window.selectTrack(std::min(window.scorePage->editCursor().track + 1, trackCount(window) - 1));
    });
    table.add(72, idIs("Track_First"), "firstTrack", [](MainWindow& window, const CommandCall&) {
        window.selectTrack(0);
    });
    table.add(73, idIs("Track_Last"), "lastTrack", [](MainWindow& window, const CommandCall&) {
        window.selectTrack(trackCount(window) - 1);
    });
    // "Track_GoTo" followed by the track's number from 1.
    CommandRow& goTo = table.add(74, idStartsWith("Track_GoTo"), "goToTrack",
                                 [](MainWindow& window, const CommandCall& call) {
                                     // The prefix is 10 characters long, so "Track_GoTo3" leaves
                                     // "3" and selects index 2. Text that is no number converts to
                                     // 0 and gives -1, which selectTrack ignores.
                                     window.selectTrack(call.id.mid(10).toInt(nullptr, 10) - 1);
                                 });
    // The prefix also matches "Track_GoToP" and "Track_GoToN". Their rest is "P" or "N", no
    // number, so this reports them as unknown to this row.
    goTo.unknown = [](const QString& id) {
        bool number = false;
        id.mid(10).toInt(&number, 10);
        return !number;
    };
}

}  // namespace tavlo
