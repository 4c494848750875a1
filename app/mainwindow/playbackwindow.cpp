// The window's side of playback: what the transport asks of the window (its
// PlaybackHost), the forwarders of the names callers use, the Audio Settings
// dialog and output list choice, the keyboard scales dialog and the widths
// of the toolbars' text buttons.

#include "mainwindow/mainwindow.h"
#include "model/access.h"

#include "dialogs/audiosettings.h"
#include "dialogs/scalesdialog.h"
#include "pianoroll/pianorollview.h"
#include "playback/midichord.h"
#include "theory/fingering.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

using tavlo::Json;

// --- What the transport asks of the window --------------------------------------------

namespace {

// The window as the transport sees it; owned by the transport.
class WindowPlaybackHost final : public tavlo::midi::PlaybackHost {
public:
    // Keeps a reference to the window and owns nothing of it, so the window must outlive the host.
    explicit WindowPlaybackHost(MainWindow& window) : window(window) {}

    const tavlo::Score* playedScore() const override { return window.session.score().get(); }
    ScorePage* playedPage() const override { return window.scorePage; }
    const Preferences& playbackPreferences() const override { return window.preferences; }
    bool scoreLoading() const override { return window.session.isLoading(); }
    bool scoreSaving() const override { return window.session.isSaving(); }
    const QHash<QString, QAction*>& playbackActions() const override { return window.actionRegistry.actions(); }
    QAction* tempoCoefficientToggle() const override { return window.actionRegistry.tempoCoefficientToggle(); }
    QComboBox* outputList() const override { return window.outputCombo; }

    std::vector<tavlo::midi::PortInfo> listedOutputPorts() const override
    {
        // Three sources in falling order: a full port list from services, a list of names, then
        // the system's ports. Names are numbered by position, so two names become ports 0 and 1.
        // An empty list from a source that is set counts as an answer and does not fall through to
        // the next.
        const WindowServices& services = window.services;
        if (services.outputPorts)
            return services.outputPorts();
        if (services.outputPortNames) {
            std::vector<tavlo::midi::PortInfo> ports;
            const QStringList names = services.outputPortNames();
            for (int id = 0; id < names.size(); ++id)
                ports.push_back({id, names[id].toStdString()});
            return ports;
        }
        return tavlo::midi::listOutputPorts();
    }

    std::vector<tavlo::midi::PortInfo> listedInputPorts() const override
    {
        return window.services.inputPorts ? window.services.inputPorts() : tavlo::midi::listInputPorts();
    }

    bool feedInputMessages(std::vector<std::uint32_t>& messages) override
    {
        // Without a source the vector is left untouched and false returned. With one, its old
        // contents are replaced, and true is returned even if no message came.
        if (!window.services.midiInputSource)
            return false;
        messages = window.services.midiInputSource();
        return true;
    }

    bool boxesToStderr() const override { return window.reportToStderr; }
    QWidget* boxParent() override { return &window; }
    void showPlaybackStatus(const QString& text, int timeoutMs) override
    {
        window.statusBar()->showMessage(text, timeoutMs);
    }
    QString playbackStatus() const override { return window.statusBar()->currentMessage(); }
    void warnAboutPlayback(const QString& title, const QString& text) override
    {
        window.showMessage(QMessageBox::Warning, title, text);
    }
    void forgetPlayedChord() override { window.resetChordReadout(); }
    void forgetMixerInstruments() override { window.mixerPanel.forgetInstruments(); }
    void refreshWindowActions() override { window.updateActions(); }
    void movePlayhead() override { window.updatePlayhead(); }

    void clearPianoRollPlayhead() override
    {
        // Tick -1 stands for no playhead. The roll may not exist, so it is tested first.
        if (window.pianoRoll)
            window.pianoRoll->setPlaybackTick(-1, false);
    }

    void clearOverviewPlayhead() override
    {
        TrackOverview* overview = window.trackOverview;
        // Repaints just when a playhead bar was marked, so repeated clearing costs nothing.
        if (overview && overview->playheadBar != -1) {
            overview->playheadBar = -1;
            overview->viewport()->update();
        }
    }

    void cursorMovedByPlayback(bool scroll) override { window.cursorChanged(scroll); }
    void refreshPanesAtCursor() override { window.refreshInstrumentViews(0, false); }
    void openAudioPreferences() override { window.showPreferences(true); }
    void focusScoreEditor() override { window.focusEditor(); }

    void keepWarningAboutOutput(bool on) override
    {
        window.preferences.warnMissingOutput = on;
        // Stores this one key rather than saving all preferences, and sync writes it to the file
        // at once. The member is updated too, so the running window agrees with the file.
        QSettings settings(window.settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Playback/WarnMissingOutput"), on);
        settings.sync();
    }

    void fitTextButtons() override { window.fitToolbarTextButtons(); }

    void showStartingTempo(const QString& text) override
    {
        // The texts are set before the widths are fitted. std::as_const keeps the loop from
        // detaching a shared Qt container.
        for (QToolButton* button : std::as_const(window.actionRegistry.tempoButtons()))
            button->setText(text);
        window.fitToolbarTextButtons();
    }

    const Json& entryDuration() const override { return window.noteEntry.duration(); }

    void enterMidiChord(const tavlo::midi::MidiChordBeat& chord) override
    {
        // A copy, because the timer's lambda further down runs after this method has returned,
        // when the chord passed by reference may be gone.
        const MainWindow::Cursor snapshot = chord.cursor;
        const int bar = snapshot.bar;
        // The chord's measure and the inserted bar go into one commit. A chord in bar 4 inserts
        // bar 5 and puts the cursor on beat 0 there, with track, voice and string unchanged. That
        // already moves the cursor, so the steps below are skipped.
        if (chord.newBar) {
            window.commitInsertBar(QStringLiteral("MIDI note input and next bar"), bar + 1, bar,
                                   {snapshot.track, bar + 1, snapshot.voice, 0, snapshot.string},
                                   std::make_tuple(snapshot.track, bar, chord.working));
            return;
        }
        MainWindow* w = &window;
        ScorePage* scorePage = window.scorePage;
        // Gives the commit the measure as it was and as it is now. The callback takes voice, beat
        // and string from the snapshot but track and bar from the page, so it relies on the page
        // already standing on the right bar when it runs.
        window.session.document().commitMeasureRecords(
            QStringLiteral("MIDI note input"), snapshot.track, snapshot.bar, chord.before, chord.working,
            [w, snapshot](bool) {
                ScorePage* page = w->scorePage;
                page->setCursor({page->editCursor().track, page->editCursor().bar, snapshot.voice, snapshot.beat, snapshot.string});
            },
            {}, true);
        // When the chord asks for the next bar, the cursor goes straight to its first beat.
        // cursorChanged comes after setCursor because it reports the new place, and the roll
        // scrolls along just while its layout is chosen.
        if (chord.nextBar) {
            scorePage->setCursor({scorePage->editCursor().track, bar + 1, scorePage->editCursor().voice, 0, scorePage->editCursor().string});
            window.cursorChanged(true);
            if (window.preferences.layout == QLatin1String("PianoRoll") && window.pianoRoll)
                window.pianoRoll->scrollToBar(bar + 1);
        } else {
            // A zero timer lets the current event finish before the cursor steps right. The window
            // is its context object, so the call is dropped if the window is destroyed first.
            // advanceMidiCursor compares the snapshot with the cursor and ignores a stale step.
            QTimer::singleShot(0, w, [w, snapshot] {
                w->advanceMidiCursor(snapshot.track, snapshot.bar, snapshot.voice, snapshot.beat);
            });
        }
    }

    bool placeChordOnStrings(const std::vector<int>& pitches, const std::vector<int>& tuning, int capo, int fretLimit,
                             const std::vector<bool>& avoided, std::vector<std::pair<int, int>>& placed,
                             bool banjo) override
    {
        std::vector<tavlo::midiChord::Fingering> fingerings;
        // On failure the caller's placed list keeps its old contents, since it is cleared after
        // the test. On success it holds pairs in the order string, fret; both are plain integers,
        // so a swap would go unnoticed by the compiler.
        if (!tavlo::midiChord::place(pitches, tuning, capo, fretLimit, avoided, fingerings, banjo))
            return false;
        placed.clear();
        for (const tavlo::midiChord::Fingering& fingering : fingerings)
            placed.emplace_back(fingering.string, fingering.fret);
        return true;
    }

private:
    MainWindow& window;
};

}  // namespace

// The class is local to this source, so callers get it through its interface alone, and the
// returned pointer carries the ownership.
std::unique_ptr<tavlo::midi::PlaybackHost> tavlo::playbackHostOf(MainWindow& window)
{
    return std::make_unique<WindowPlaybackHost>(window);
}

// --- Forwarders ------------------------------------------------------------------------

std::vector<bool> MainWindow::audibleTracks() const { return tavlo::midi::audibleTracks(session.score().get()); }
void MainWindow::playFromCursor(bool fromStart) { transport.playFromCursor(fromStart); }
void MainWindow::stopPlayback() { transport.stopPlayback(); }
void MainWindow::resequencePlayback(bool rebuildState) { transport.resequencePlayback(rebuildState); }
void MainWindow::applyAudibleTracks(bool recheckPorts) { transport.applyAudibleTracks(recheckPorts); }
void MainWindow::pollPlayback() { transport.pollPlayback(); }
void MainWindow::updateTransportActions() { transport.updateTransportActions(); }

tavlo::midi::Sequence MainWindow::buildPlaybackSequence(bool startingPlayback, bool ignoreLoop)
{
    // Returns the sequence by value and starts nothing by itself, whatever startingPlayback says;
    // the flag is handed to the transport.
    return transport.playbackSequence(startingPlayback, ignoreLoop);
}

void MainWindow::invalidatePlaybackCaches() { transport.invalidateCaches(); }
void MainWindow::showLoopRange() { transport.showLoopRange(); }

void MainWindow::adjustLoopRange(int editBar, tavlo::midi::LoopSnapshot& snapshot, bool switchOff,
                                 const tavlo::LoopRange& captured)
{
    transport.adjustLoopRange(editBar, snapshot, switchOff, captured);
}

void MainWindow::updateTempoCoefficient() { transport.updateTempoCoefficient(); }
// The new state is not passed on, so a toggle and a direct update take the same path.
void MainWindow::onTempoCoefficientToggled(bool) { transport.updateTempoCoefficient(); }
void MainWindow::updateStartingTempoButton() { transport.updateStartingTempoButton(); }
void MainWindow::stopPreview() { transport.stopPreview(); }
void MainWindow::openMidiInput() { transport.openMidiInput(); }
void MainWindow::acceptMidiInput() { transport.acceptMidiInput(); }
void MainWindow::previewEditedBar(const Json& measure, std::int64_t tick) { transport.previewEditedBar(measure, tick); }
void MainWindow::auditionOutputDevice(const QString& device) { transport.auditionOutputDevice(device); }
void MainWindow::auditionMetronomeClick(int key, int velocity) { transport.auditionMetronomeClick(key, velocity); }
void MainWindow::auditionScale(const QList<int>& pitches) { transport.auditionScale(pitches); }

void MainWindow::auditionChord(const Json& track, const std::vector<int>& pitches)
{
    transport.auditionChord(track, pitches);
}

void MainWindow::auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank,
                                 bool twelveString)
{
    transport.auditionPitches(pitches, port, channel, program, bank, twelveString);
}

void MainWindow::auditionTrackPitches(const Json& track, const QList<int>& pitches, int program, const QWidget* dialog)
{
    // Reads the check box from the open dialog, so a choice that is not yet committed is heard. No
    // dialog, or none with a box of this object name, counts as unticked; renaming the box would
    // therefore drop the option without an error.
    const auto* box =
        dialog ? dialog->findChild<QAbstractButton*>(QStringLiteral("TrackOption_is12StringedGuitarTrack")) : nullptr;
    transport.auditionTrackPitches(track, pitches, program, box && box->isChecked());
}

void MainWindow::auditionTrackPropertiesPitches(const Json& track, const QList<int>& pitches, int program, int bank,
                                                bool twelveString)
{
    transport.auditionTrackPropertiesPitches(track, pitches, program, bank, twelveString);
}

void MainWindow::auditionInstrument(const Json& track, int program, int bank)
{
    transport.auditionInstrument(track, program, bank);
}

void MainWindow::refreshOutputDevices() { transport.refreshOutputDevices(); }
int MainWindow::outputDeviceId(const QString& device) const { return transport.router().deviceId(device); }
// The routing depends on the window's preferences as well as on the track, so they are handed over
// with each call and a changed device needs no separate notice here.
int MainWindow::outputForTrack(const Json& track) const { return transport.router().trackOutput(preferences, track); }

MainWindow::OutputResolution MainWindow::resolveOutputDevices(const std::vector<std::int32_t>& trackPorts,
                                                              const std::vector<bool>& audible, bool metronomeNeeded,
                                                              bool reportProblems)
{
    return transport.resolveOutputDevices(trackPorts, audible, metronomeNeeded, reportProblems);
}

void MainWindow::showAudioOutputProblem(bool oncePerRun, const QString& text)
{
    transport.showAudioOutputProblem(oncePerRun, text);
}

void MainWindow::primeAudioOutput() { transport.primeAudioOutput(); }
void MainWindow::playOutputSample(int index) { transport.playOutputSample(index); }

// --- Output list and Audio Settings ----------------------------------------------------

void MainWindow::selectAudioOutput(int index)
{
    // While the view mode is applied, index changes come from the program and must not be stored
    // as a user's choice. Qt reports index -1 when a combo box has no current item.
    if (applyingViewMode || !outputCombo || index < 0)
        return;
    // Playback stops before the device changes, so nothing goes on sounding through the old
    // choice.
    stopPlayback();
    preferences.playbackDevice =
        outputCombo->itemData(index).toInt() < 0 ? tavlo::midi::noOutputDevice : outputCombo->itemText(index);
    savePreferences(preferences, settingsFile);
}

void MainWindow::showAudioSettings()
{
    // Stops playback before the dialog opens, so cancelling it leaves playback stopped as well.
    stopPlayback();
    QStringList names;
    for (int i = 0; i < outputCombo->count(); ++i)
        names << outputCombo->itemText(i);
    const QString input = transport.midiInput().device();
    // The lambda lets the dialog play a sample on the entry of a given index, so names must keep
    // the order of the output list.
    tavlo::dialogs::AudioSettings dialog(names, outputCombo->currentText(), preferences.playbackDelays[0],
                                         [this](int index) { playOutputSample(index); }, this,
                                         input.isEmpty() ? QStringLiteral("None") : input);
    const int result = dialog.exec();
    // Placed ahead of the result test, so a sample still sounding is ended on Cancel as well as on
    // OK.
    transport.stopPreview();
    if (result != QDialog::Accepted)
        return;
    // The "None" entry (negative item data) is stored as the no-output name.
    const QString device = dialog.device();
    // findText gives -1 for a name that is not in the list; itemData is then not asked and the
    // name is stored as it stands.
    const int chosen = outputCombo->findText(device);
    preferences.playbackDevice =
        chosen >= 0 && outputCombo->itemData(chosen).toInt() < 0 ? tavlo::midi::noOutputDevice : device;
    preferences.playbackDelays[0] = dialog.delay();
    // Both preferences are set before the view mode is applied, so it works from the new values,
    // and the file is written last.
    applyViewMode();
    savePreferences(preferences, settingsFile);
}

// --- Toolbar text buttons and the keyboard scales --------------------------------------

void MainWindow::fitToolbarTextButtons()
{
    for (QToolButton* button : std::as_const(actionRegistry.textButtons())) {
        // Each button is measured with its own font. A text 40 pixels wide gives the tempo
        // coefficient button a width of 62. That button is known by its own object name, the other
        // two by the name of their default action.
        const QFontMetrics metrics(button->font());
        QAction* action = button->defaultAction();
        if (button->objectName() == QLatin1String("TempoCoefficientButton")) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setFixedWidth(metrics.horizontalAdvance(button->text()) + 22);
        } else if (action && action->objectName() == QLatin1String("Note_SoundDuration")) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setText(action->text());
            // Style and text are set first because the size hint depends on them. The larger of
            // the two widths wins, so neither the text nor the style's own margins are cut off.
            button->setFixedWidth(std::max(metrics.horizontalAdvance(action->text()) + 24, button->sizeHint().width()));
        } else if (action && action->objectName() == QLatin1String("Tempo_StartingTempo")) {
            // Measured for a fixed four-digit text instead of the current tempo, so the button
            // keeps its width when the tempo goes from 90 to 120.
            button->setFixedWidth(button->iconSize().width() + metrics.horizontalAdvance(QStringLiteral("1000")) + 12);
        }
    }
}

void MainWindow::showKeyboardScales()
{
    if (!session.score() || session.isLoading() || session.isSaving())
        return;
    const int t = scorePage->editCursor().track;
    const tavlo::Json& tracks = tavlo::trackList(session.score()->document);
    // The track is copied, so the dialog does not depend on the document staying in place while it
    // runs. A cursor outside the track list gives an empty object, and the dialog still opens.
    const tavlo::Json track = t >= 0 && size_t(t) < tracks.size() ? tracks[size_t(t)] : tavlo::Json::object();
    {
        tavlo::dialogs::Scales dialog(track, this);
        // The current scale is chosen before onScaleChanged is set, so this first selection is not
        // sent back to the keyboard as a change.
        dialog.select(instrumentPanes.scaleRoot(), instrumentPanes.scaleType());
        tavlo::dialogs::Scales* scales = &dialog;
        dialog.onScaleChanged = [this, scales] { setKeyboardScale(scales->currentRoot(), scales->scaleIndex); };
        // The detection's result goes into the dialog through select rather than straight to the
        // keyboard. The captured pointer refers to a local object, so the callback is valid just
        // while this block runs.
        dialog.onDetect = [this, scales] {
            openIntelligentScaleDetection([scales](int root, int scale) { scales->select(root, scale); });
        };
        dialog.onPlayNotes = [this](const QList<int>& pitches) { auditionScale(pitches); };
        dialog.onStopNotes = [this] { stopPreview(); };
        dialog.exec();
        // The callbacks must not outlive the dialog's run.
        dialog.onStopNotes = nullptr;
    }
    // Runs after the dialog is destroyed. Its onStopNotes was cleared by then, so this call is
    // what ends notes still sounding from the scale, however the dialog was closed.
    transport.stopPreview();
}
