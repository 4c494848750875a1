// The window's side of the track mixer, the instrument panes, the drum
// pattern library and the track properties command: what they ask of the
// window, and the window's names of their functions.
#include "mainwindow/mainwindow.h"

#include "panes/drumpatterns.h"
#include "pianoroll/pianorollview.h"
#include "pianoroll/pianorollwidgets.h"
#include "view/scorepage.h"

#include <QMessageBox>
#include <QSlider>
#include <QTableWidget>

#include <algorithm>

// The session keeps ownership; callers get a plain pointer that is null while there is no score
// and must not be kept after the session replaces it.
tavlo::Score* MainWindow::mixerScore() const { return session.score().get(); }
// Loading and saving lock the mixer, but playback does not, in contrast to patternPasteBlocked
// below.
bool MainWindow::mixerLocked() const { return session.isLoading() || session.isSaving(); }
QTableWidget* MainWindow::mixerTable() const { return trackMixer; }
// Searches all descendants of the window by object name and gives null if none matches, so the
// name given to a slider when it is built has to agree with the one asked for here.
QSlider* MainWindow::findMixerSlider(const QString& name) const { return findChild<QSlider*>(name); }
ScorePage* MainWindow::mixerPage() const { return scorePage; }
const tavlo::PatchCatalogue* MainWindow::mixerPatches() const { return patchCatalogue.get(); }
int MainWindow::mixerPreviewOutput(const tavlo::Json& track) const { return outputForTrack(track); }
void MainWindow::mixerEdited() { updateWindowTitle(); }
// Counts from a const method, so services has to remain modifiable through a const window.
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

const tavlo::Score* MainWindow::propertiesScore() const { return session.score().get(); }
bool MainWindow::propertiesLocked() const { return session.isLoading() || session.isSaving(); }
tavlo::Cursor MainWindow::propertiesCursor() const { return cursorSelection(); }
// Ends playback itself, while stopListening further down ends just the preview notes.
void MainWindow::stopForProperties() { stopPlayback(); }
QStringList MainWindow::propertiesPatchNames(const tavlo::Json& track) const { return portPatchNames(track); }

bool MainWindow::generalMidiPort(int port) const
{
    // Ports count from 1 and the preference list from 0, so port 1 reads entry 0 and port 4 entry
    // 3. Numbers outside that range are clamped: port 0 reads entry 0 and port 9 entry 3. The name
    // must match exactly.
    return preferences.playbackPatches[size_t(std::clamp(port, 1, 4) - 1)] == QStringLiteral("General MIDI");
}

void MainWindow::listenInstrument(const tavlo::Json& track, int program, int bank)
{
    auditionInstrument(track, program, bank);
}

void MainWindow::listenPitches(const tavlo::Json& track, const QList<int>& pitches, int program,
                               const QWidget* dialog)
{
    // The dialog goes along because auditionTrackPitches reads the state of its twelve-string
    // check box.
    auditionTrackPitches(track, pitches, program, dialog);
}

void MainWindow::stopListening() { transport.stopPreview(); }
void MainWindow::tuningLibraryChanged() { scorePage->relayout(false, -1); }
QWidget* MainWindow::propertiesParent() { return this; }
QString MainWindow::propertiesSettingsFile() const { return settingsFile; }

void MainWindow::commitTrackProperties(tavlo::Json document, tavlo::Cursor after, const QString& trackName)
{
    // The information text is set ahead of the commit. The document is taken by value and moved
    // on, so it must not be used after the next line.
    setInformationText(trackName);
    commitDocument(QStringLiteral("Track properties"), std::move(document), after, -1);
}

void MainWindow::onTrackPropertiesRequested() { trackProperties(false); }
void MainWindow::trackProperties(bool instrumentOnly) { tavlo::dialogs::editTrackProperties(*this, instrumentOnly); }

const tavlo::Score* MainWindow::panesScore() const { return session.score().get(); }
ScorePage* MainWindow::panesPage() const { return scorePage; }
bool MainWindow::panesLocked() const { return session.isLoading() || session.isSaving(); }
int MainWindow::panesTransposition(int track) const { return scoreTransposition(track); }
// False both for a roll that was not created and for one that is hidden. showPianoRollNotes uses
// the roll without a test, so it needs a roll that exists.
bool MainWindow::pianoRollShown() const { return pianoRoll && pianoRoll->isVisible(); }
void MainWindow::instrumentViewComputed() { ++services.instrumentViewComputations; }

void MainWindow::showPianoRollNotes(int scaleMask, const std::set<int>& pitches)
{
    PianoRollCanvas& canvas = *pianoRoll->canvas;
    // Clamped before the comparison, because the canvas stores the clamped values. A preference of
    // 150 becomes 100 and matches the stored 100 on the next call; comparing the raw 150 would
    // repaint the canvas on every refresh.
    const int keyOpacity = std::clamp(preferences.keyStripeOpacity, 0, 100);
    const int scaleOpacity = std::clamp(preferences.scaleStripeOpacity, 0, 100);
    // Refreshes can come often, so the stripes are copied and repainted just when the mask, an
    // opacity or a colour differs. The counter follows real changes, not calls.
    if (canvas.scalePitchClasses != scaleMask || canvas.keyStripeOpacity != keyOpacity
        || canvas.scaleStripeOpacity != scaleOpacity || canvas.keyStripeColor != preferences.keyStripeColor
        || canvas.scaleStripeColor != preferences.scaleStripeColor) {
        canvas.scalePitchClasses = scaleMask;
        canvas.keyStripeOpacity = keyOpacity;
        canvas.scaleStripeOpacity = scaleOpacity;
        canvas.keyStripeColor = preferences.keyStripeColor;
        canvas.scaleStripeColor = preferences.scaleStripeColor;
        ++services.pianoRollStripeUpdates;
        canvas.update();
    }
    // Compared apart from the stripes, so a change of sounding notes alone asks for a repaint of
    // the gutter and not of the whole canvas. The set is stored even when there is no gutter,
    // which keeps later comparisons right.
    if (canvas.soundingPitches != pitches) {
        canvas.soundingPitches = pitches;
        ++services.pianoRollGutterUpdates;
        if (pianoRoll->gutter)
            pianoRoll->gutter->update();
    }
}

void MainWindow::refreshInstrumentViews(long tick, bool useTick) { instrumentPanes.refreshViews(tick, useTick); }

QString MainWindow::patternSettingsFile() const { return settingsFile; }

bool MainWindow::launchPatternEditor(const QString& program, const QStringList& arguments)
{
    // A launcher set in services takes the place of the detached process; its result is passed
    // back just as the real one's is.
    return services.launchProgram ? services.launchProgram(program, arguments)
                                  : tavlo::startDetachedProgram(program, arguments);
}

// Hands out the counter by reference, so the caller can raise it in place.
int& MainWindow::patternReadCount() { return services.drumPatternReads; }
const tavlo::Score* MainWindow::patternScore() const { return session.score().get(); }
// Pasting changes measures, so blocked playback refuses it in addition to loading and saving.
bool MainWindow::patternPasteBlocked() const { return session.isLoading() || session.isSaving() || playbackActive().blocked; }
ScorePage* MainWindow::patternPage() const { return scorePage; }

void MainWindow::pastePatternMeasures(const QString& text, std::map<int, tavlo::Json> measures, tavlo::Cursor after)
{
    // A digit still pending from the keyboard is dropped first, so it cannot combine with a key
    // typed after the paste. The measures are keyed by bar index and moved into the commit.
    noteEntry.clearDigit();
    commitTrackMeasures(text, std::move(measures), after);
}

bool MainWindow::patternBoxesToStderr() const { return reportToStderr; }

void MainWindow::showPatternWarning(const QString& title, const QString& text)
{
    showMessage(QMessageBox::Warning, title, text);
}

QWidget* MainWindow::patternParent() { return this; }

void MainWindow::drumPatterns(int pattern, bool openEditor, bool reset)
{
    drumPatternLibrary.request(pattern, openEditor, reset);
}

void MainWindow::dropDrumPatternCache() { drumPatternLibrary.drop(); }
void MainWindow::onDrumPatternFileChanged(const QString& path) { drumPatternLibrary.fileChanged(path); }

void MainWindow::onApplicationActivated(Qt::ApplicationState state)
{
    drumPatternLibrary.applicationActivated(state);
}
