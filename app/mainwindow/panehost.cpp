// The window's side of the track mixer and the track properties command:
// what they ask of the window, and the window's names of their functions.
#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QSlider>
#include <QTableWidget>

#include <algorithm>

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

const tavlo::Score* MainWindow::propertiesScore() const { return session.score.get(); }
bool MainWindow::propertiesLocked() const { return session.loading || session.saving; }
tavlo::Cursor MainWindow::propertiesCursor() const { return cursorSelection(); }
void MainWindow::stopForProperties() { stopPlayback(); }
QStringList MainWindow::propertiesPatchNames(const tavlo::Json& track) const { return portPatchNames(track); }

bool MainWindow::generalMidiPort(int port) const
{
    return preferences.playbackPatches[size_t(std::clamp(port, 1, 4) - 1)] == QStringLiteral("General MIDI");
}

void MainWindow::listenInstrument(const tavlo::Json& track, int program, int bank)
{
    auditionInstrument(track, program, bank);
}

void MainWindow::listenPitches(const tavlo::Json& track, const QList<int>& pitches, int program,
                               const QWidget* dialog)
{
    auditionTrackPitches(track, pitches, program, dialog);
}

void MainWindow::stopListening() { transport.previewPlayer().stop(); }
void MainWindow::tuningLibraryChanged() { scorePage->relayout(false, -1); }
QWidget* MainWindow::propertiesParent() { return this; }
QString MainWindow::propertiesSettingsFile() const { return settingsFile; }

void MainWindow::commitTrackProperties(tavlo::Json document, tavlo::Cursor after, const QString& trackName)
{
    setInformationText(trackName);
    commitDocument(QStringLiteral("Track properties"), std::move(document), after, -1);
}

void MainWindow::onTrackPropertiesRequested() { trackProperties(false); }
void MainWindow::trackProperties(bool instrumentOnly) { tavlo::dialogs::editTrackProperties(*this, instrumentOnly); }
