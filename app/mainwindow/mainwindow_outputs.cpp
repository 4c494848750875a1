// The main window's output devices: the device list, resolving the four
// logical ports, the audio-output problem box, the output opened at start-up,
// the toolbar choice and the Audio Settings command.

#include "mainwindow/mainwindow.h"

#include "dialogs/audiosettings.h"
#include "playback/auditions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using tavlo::Json;

namespace {

// Turns a logical port into a device name from the preferences, and that name into the id of the
// matching entry in outputCombo, which doubles as the device list. Resolving only reads that list,
// so ensureOutputDevices has to run first where the list may be stale. At start-up
// primeAudioOutput opens one port on the preview player or records the failure in
// transport.outputs.startup, from which warnAboutStartupOutput makes at most one notice.
// Preferences hold names, not ids: "@none" is deliberate silence, while an empty name means the
// first real device.
const QString noOutput = QStringLiteral("@none");

// Which logical ports 1..4 (index 0..3) the audible tracks play on.
std::array<bool, 4> neededPorts(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible)
{
    std::array<bool, 4> needed{};
    for (std::size_t t = 0; t < trackPorts.size(); ++t) {
        // An empty audible list means every track is heard; in a list that is too short, the
        // tracks beyond its end count as silent. With ports {1, 3} and audible {true}, only index
        // 0 is set.
        const bool heard = audible.empty() || (t < audible.size() && audible[t]);
        const int port = trackPorts[t];
        if (heard && port >= 1 && port <= 4)
            needed[size_t(port - 1)] = true;
    }
    return needed;
}

}  // namespace

void MainWindow::refreshOutputDevices()
{
    if (!outputCombo)
        return;
    std::vector<tavlo::midi::PortInfo> ports;
    if (services.outputPorts) {
        ports = services.outputPorts();
    } else if (services.outputPortNames) {
        const QStringList names = services.outputPortNames();
        // Bare names get their position in the list as id, so ids stay non-negative and cannot
        // collide with the -1 of "None".
        for (int id = 0; id < names.size(); ++id)
            ports.push_back({id, names[id].toStdString()});
    } else {
        ports = tavlo::midi::listOutputPorts();
    }
    {
        // Clearing and refilling would otherwise emit index changes, and a passing selection could
        // be taken for a choice by the user.
        const QSignalBlocker blocker(outputCombo);
        outputCombo->clear();
        for (const tavlo::midi::PortInfo& port : ports)
            outputCombo->addItem(QString::fromStdString(port.name), port.id);
        outputCombo->addItem(QStringLiteral("None"), -1);
        // A preferred device that is missing resolves to -1, which finds the "None" entry. The
        // combo then shows "None" while the preference keeps the device's name, so the device is
        // picked again once it is back.
        outputCombo->setCurrentIndex(outputCombo->findData(outputDeviceId(preferences.playbackDevice)));
    }
    // Restarts the age that ensureOutputDevices compares with its five-second limit.
    transport.outputs.devicesAge.start();
}

// Returns -1 for no output, for an unknown name and before the combo exists; callers that must
// tell these apart compare the name with noOutput themselves.
int MainWindow::outputDeviceId(const QString& device) const
{
    if (device == noOutput || !outputCombo)
        return -1;
    for (int i = 0; i < outputCombo->count(); ++i) {
        const int id = outputCombo->itemData(i).toInt();
        // The id test keeps the "None" entry from matching, so an empty name yields the first real
        // device or falls through to -1.
        if (id >= 0 && (device.isEmpty() || outputCombo->itemText(i) == device))
            return id;
    }
    return -1;
}

QString MainWindow::portDeviceName(int port) const
{
    // Port 1 has its own preference, and ports 2 to 4 are entries 0 to 2 of playbackDevices.
    // Clamping keeps the index in range: port 9 reads entry 2.
    port = std::clamp(port, 1, 4);
    return port == 1 ? preferences.playbackDevice : preferences.playbackDevices[size_t(port - 2)];
}

int MainWindow::outputForTrack(const Json& track) const
{
    int port = 1;
    if (track.is_object()) {
        const auto it = track.find("port");
        // A missing or non-numeric port leaves the track on port 1. The value is clamped before
        // the cast, so 0 becomes 1, 7 becomes 4 and 2.9 becomes 2.
        if (it != track.end() && it->is_number())
            port = int(std::clamp<double>(it->get<double>(), 1, 4));
    }
    return outputDeviceId(portDeviceName(port));
}

void MainWindow::ensureOutputDevices(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible)
{
    // An invalid timer means the list was never filled. Listing again after five seconds lets
    // newly connected devices appear.
    if (!transport.outputs.devicesAge.isValid() || transport.outputs.devicesAge.elapsed() > 5000) {
        refreshOutputDevices();
        return;
    }
    const std::array<bool, 4> needed = neededPorts(trackPorts, audible);
    for (int port = 1; port <= 4; ++port) {
        if (!needed[size_t(port - 1)])
            continue;
        // Even a fresh list is read again when a needed device is absent from it. One refresh
        // covers all four ports, hence the return; ports set to no output do not cause one.
        const QString name = portDeviceName(port);
        if (name != noOutput && outputDeviceId(name) < 0) {
            refreshOutputDevices();
            return;
        }
    }
}

// Fills in the ids of the ports that are needed and reports problems if asked. The result is ok as
// long as something can sound: with port 1 found and port 3 missing, the text names port 3 but ok
// stays true.
MainWindow::OutputResolution MainWindow::resolveOutputDevices(const std::vector<std::int32_t>& trackPorts,
                                                              const std::vector<bool>& audible, bool metronomeNeeded,
                                                              bool reportProblems)
{
    const std::array<bool, 4> needed = neededPorts(trackPorts, audible);
    // The metronome's port is looked at when the caller needs it or when the metronome is switched
    // on, even if no audible track plays there.
    const bool metronomeExamined = metronomeNeeded || transport.metronomeEnabled;
    const int metronomePort = std::clamp(preferences.metronomePort, 1, 4);
    OutputResolution result;
    QStringList unavailable;
    bool anyNeeded = false;
    bool anyResolved = false;
    for (int port = 1; port <= 4; ++port) {
        const bool isNeeded = needed[size_t(port - 1)];
        const bool isMetronome = metronomeExamined && port == metronomePort;
        if (!isNeeded && !isMetronome)
            continue;
        const QString name = portDeviceName(port);
        int& id = result.ids[size_t(port - 1)];
        id = outputDeviceId(name);
        // A track port set to no output is a choice and is not listed as unavailable, but the same
        // setting on the metronome's port is, because the click would be lost.
        if (id < 0 && (name != noOutput || isMetronome))
            unavailable << QString::number(port);
        if (isNeeded) {
            anyNeeded = true;
            anyResolved = anyResolved || id >= 0;
        }
    }
    const QString text =
        unavailable.isEmpty() ? QString()
                              : QStringLiteral("Audio output unavailable on port ") + unavailable.join(QStringLiteral(", "))
                                    + QLatin1Char('.');
    // Playback fails when not one needed port resolves, including when all of them are set to no
    // output. The metronome decides only when no track needs a port; with neither tracks nor
    // metronome nothing fails.
    const bool failed = (anyNeeded && !anyResolved)
                        || (!anyNeeded && metronomeExamined && result.ids[size_t(metronomePort - 1)] < 0);
    // The text may be empty here, when the needed ports are all set to no output; the box then
    // falls back to its general sentence.
    if (reportProblems && (failed || !unavailable.isEmpty()))
        showAudioOutputProblem(false, text);
    result.ok = !failed;
    return result;
}

void MainWindow::showAudioOutputProblem(bool oncePerRun, const QString& text)
{
    // One box at a time. This test comes before the once-per-run flag, so a notice suppressed by
    // an open box does not use up the flag.
    if (audioProblemBox)
        return;
    if (oncePerRun) {
        if (transport.audioProblemShown)
            return;
        transport.audioProblemShown = true;
    }
    const QString shown = text.isEmpty() ? QStringLiteral("No audio output is available for playback.") : text;
    // The flag is already set by now, so the once-per-run limit holds for stderr output as well.
    if (reportToStderr) {
        std::fprintf(stderr, "Audio output: %s\n", shown.toLocal8Bit().constData());
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Audio output"), shown, QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("AudioOutputProblem"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral(
        "Make sure your audio device is connected and turned on, or choose a device in Audio Outputs."));
    QPushButton* settings = box->addButton(QStringLiteral("Open Audio Settings"), QMessageBox::ActionRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QCheckBox* dontShow = nullptr;
    if (oncePerRun) {
        // A box nobody asked for leaves the keyboard where it was: typing (a
        // Space to play) goes on into the score, the box takes the mouse.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        dontShow = new QCheckBox(QStringLiteral("Do not show again"));
        dontShow->setObjectName(QStringLiteral("AudioOutputProblemDontShow"));
        dontShow->setFocusPolicy(Qt::NoFocus);
        box->setCheckBox(dontShow);
        for (QAbstractButton* button : box->buttons())
            button->setFocusPolicy(Qt::NoFocus);
    }
    // Kept until finished fires, since the box is non-modal and this method returns while it is
    // still open.
    audioProblemBox = box;
    connect(box, &QMessageBox::finished, this, [this, box, settings, dontShow] {
        audioProblemBox = nullptr;
        if (dontShow && dontShow->isChecked())
            setWarnMissingOutput(false);
        // Deferred to the next event loop pass, so that the settings dialog opens after the box
        // has finished closing rather than inside its signal.
        if (box->clickedButton() == settings)
            QTimer::singleShot(0, this, [this] { showPreferences(true); });
    });
    box->show();
    // Showing the box may still disturb the focus, so it is handed back to the editor.
    if (oncePerRun)
        focusEditor();
}

void MainWindow::setWarnMissingOutput(bool on)
{
    preferences.warnMissingOutput = on;
    // Writes this one key straight to the file, so the choice survives without saving the other
    // preferences.
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Playback/WarnMissingOutput"), on);
    settings.sync();
}

void MainWindow::primeAudioOutput()
{
    try {
        // Opening an output would get in the way of sound already playing.
        if (reportToStderr || transport.previewPlayer.isSounding() || transport.playbackPlayer.isSounding())
            return;
        // Ports set to no output are a choice: with all four so, nothing opens and nothing is said.
        // Of the others, the first that a track of the open score plays on is opened.
        const std::array<bool, 4> used =
            session.score ? tavlo::midi::portsOfTracks(session.score->document.value("song", Json::object()))
                  : std::array<bool, 4>{true, true, true, true};
        // The loop ends at the first port that is both used and not set to no output, whether or
        // not its device is found; later ports are not tried.
        for (int port = 1; port <= 4; ++port) {
            const QString name = portDeviceName(port);
            if (name == noOutput || !used[size_t(port - 1)])
                continue;
            const int id = outputDeviceId(name);
            if (id < 0) {
                transport.outputs.startup.failedPort = port;
                transport.outputs.startup.failure.clear();
                warnAboutStartupOutput();
            } else if (!transport.previewPlayer.isSounding()) {
                // Recorded before the call so that the port being opened is known while playOn
                // runs. The empty sequence opens the device without sounding a note.
                transport.outputs.startup.openingPort = port;
                transport.previewPlayer.playOn(tavlo::midi::Sequence{}, id, 0);
            }
            return;
        }
    } catch (const std::exception&) {
        // Nothing opened: the first playback tries again.
        transport.outputs.startup.openingPort = 0;
    }
}

void MainWindow::warnAboutStartupOutput()
{
    // failedPort doubles as the pending mark: 0 means nothing to report, so a retry that fires
    // after the warning was dealt with ends here.
    const int port = transport.outputs.startup.failedPort;
    if (port < 1 || port > 4)
        return;
    if (transport.audioProblemShown || reportToStderr) {
        transport.outputs.startup.failedPort = 0;
        return;
    }
    // Not above a file dialog or any other modal window, and not before the
    // score being loaded has arrived: look again shortly.
    if (QApplication::activeModalWidget() || session.loading) {
        QTimer::singleShot(250, this, &MainWindow::warnAboutStartupOutput);
        return;
    }
    // The text is taken while failedPort is still set; clearing it then makes this the last
    // attempt for this failure.
    const QString text = transport.outputs.startup.warningText();
    transport.outputs.startup.failedPort = 0;
    // The score may have changed while waiting. If none is open or no track plays on the failed
    // port, the failure is dropped without using up the notice for this run.
    if (!session.score || !tavlo::midi::portsOfTracks(session.score->document.value("song", Json::object()))[size_t(port - 1)])
        return;
    if (!preferences.warnMissingOutput) {
        // Asked not to show the box: the status bar says it for a while.
        transport.audioProblemShown = true;
        statusBar()->showMessage(text.isEmpty() ? QStringLiteral("No audio output is available for playback.") : text,
                                 10000);
        return;
    }
    showAudioOutputProblem(true, text);
}

void MainWindow::selectAudioOutput(int index)
{
    // Index -1 is what a combo box reports when it has no selection, and changes made while the
    // view mode is being applied are not the user's.
    if (applyingViewMode || !outputCombo || index < 0)
        return;
    // Playback stops before the preference changes, so that nothing goes on sounding on the old
    // device.
    stopPlayback();
    preferences.playbackDevice =
        outputCombo->itemData(index).toInt() < 0 ? noOutput : outputCombo->itemText(index);
    savePreferences(preferences, settingsFile);
}

void MainWindow::showAudioSettings()
{
    stopPlayback();
    QStringList names;
    for (int i = 0; i < outputCombo->count(); ++i)
        names << outputCombo->itemText(i);
    tavlo::dialogs::AudioSettings dialog(names, outputCombo->currentText(), preferences.playbackDelays[0],
                                         [this](int index) { playOutputSample(index); }, this,
                                         midiInput.device().isEmpty() ? QStringLiteral("None") : midiInput.device());
    const int result = dialog.exec();
    // A sample started from the dialog may still be sounding, whichever way the dialog was closed.
    transport.previewPlayer.stop();
    if (result != QDialog::Accepted)
        return;
    // The "None" entry (negative item data) is stored as the no-output name.
    const QString device = dialog.device();
    // A device name that is not in the list gives -1 and is stored as it stands.
    const int chosen = outputCombo->findText(device);
    preferences.playbackDevice = chosen >= 0 && outputCombo->itemData(chosen).toInt() < 0 ? noOutput : device;
    preferences.playbackDelays[0] = dialog.delay();
    applyViewMode();
    savePreferences(preferences, settingsFile);
}

void MainWindow::playOutputSample(int index)
{
    if (index < 0 || !outputCombo || index >= outputCombo->count())
        return;
    const int id = outputCombo->itemData(index).toInt();
    try {
        // The sample gets the chosen id on all four ports, so it sounds on that device whichever
        // port its notes use.
        transport.previewPlayer.play(tavlo::midi::deviceSampleSequence(), {id, id, id, id}, 0, {0, 0, 0, 0}, false, {});
    } catch (const std::exception&) {
        // Nothing plays.
    }
}
