// The window's side of the track mixer: what it asks of the window, and the
// window's names of its functions.
#include "mainwindow/mainwindow.h"

#include <QSlider>
#include <QTableWidget>

tavlo::Score* MainWindow::mixerScore() const { return session.score.get(); }
bool MainWindow::mixerLocked() const { return session.loading || session.saving; }
QTableWidget* MainWindow::mixerTable() const { return trackMixer; }
QSlider* MainWindow::findMixerSlider(const QString& name) const { return findChild<QSlider*>(name); }
ScorePage* MainWindow::mixerPage() const { return scorePage; }
const tavlo::PatchCatalogue* MainWindow::mixerPatches() const { return patchCatalogue.get(); }
int MainWindow::mixerPreviewOutput(const tavlo::Json& track) const { return outputForTrack(track); }
void MainWindow::mixerEdited() { updateWindowTitle(); }
void MainWindow::mixerLabelMade() const { ++services.instrumentLabelCount; }

QWidget* MainWindow::buildMixerStrip(int track, const char* key, int value)
{
    return mixerPanel.buildStrip(track, key, value);
}

std::set<int> MainWindow::trackChannels(int track) const { return mixerPanel.trackChannels(track); }

void MainWindow::sendMixerControl(int track, const char* key, int value, int tag)
{
    mixerPanel.sendControl(track, key, value, tag);
}

void MainWindow::mixerControl(int track, const char* key, int value) { mixerPanel.setControl(track, key, value); }

QString MainWindow::instrumentLabel(const tavlo::Track& track, int trackIndex, int program) const
{
    return mixerPanel.instrumentLabel(track, trackIndex, program);
}

void MainWindow::refreshMixerInstruments(long tick) { mixerPanel.refreshInstruments(tick); }

QStringList MainWindow::portPatchNames(const tavlo::Json& track) const { return mixerPanel.portPatchNames(track); }
