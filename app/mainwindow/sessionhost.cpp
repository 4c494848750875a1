// What the score session asks of the window when a score arrives and for
// its dialog commands, and the names the command table and the tests call
// them by.

#include "mainwindow/mainwindow.h"

#include "panes/trackpanelfill.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"

std::shared_ptr<tavlo::Score> MainWindow::installScore(std::shared_ptr<tavlo::Score> newScore, bool reset, int track)
{
    return session.installScore(std::move(newScore), reset, track);
}
void MainWindow::replaceScore(std::shared_ptr<tavlo::Score> newScore, Cursor selection)
{
    session.replaceScore(std::move(newScore), selection);
}
void MainWindow::fillTrackPanel()
{
    tavlo::fillTrackPanel(*trackMixer, *trackOverview, *session.score(), mixerPanel,
                          {[this](int track, const char* key, bool on) { trackSwitch(track, key, on); },
                           [this](int track) { return trackColor(track); }});
}
PianoRollView* MainWindow::pianoRollView() { return pianoRoll; }
QComboBox* MainWindow::trackChooser() { return trackCombo; }
void MainWindow::setPreviousCursor(const tavlo::Cursor& cursor) { previousCursor = cursor; }
bool MainWindow::multitrackShown() const { return multitrackView; }
void MainWindow::scheduleScorePaneFit() { scorePaneFitTimer.start(); }

void MainWindow::editMarker(int bar) { session.dialogs().editMarker(bar); }
void MainWindow::showMarkersList() { session.dialogs().showMarkersList(); }
void MainWindow::onEditMarkerRequested(int bar) { editMarker(bar); }

QList<MarkerFlag> MainWindow::dialogMarkers() const { return trackOverview->markerHeader->markers; }
