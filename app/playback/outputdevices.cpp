// The main window's output devices: the device list shown (the transport's
// router resolves the ports over it), the audio-output problem box, the
// warning about the output opened at start-up, the toolbar choice and the
// Audio Settings command.

#include "mainwindow/mainwindow.h"

#include "dialogs/audiosettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

using tavlo::Json;

using tavlo::midi::noOutputDevice;

void MainWindow::refreshOutputDevices()
{
    if (!outputCombo)
        return;
    std::vector<tavlo::midi::PortInfo> ports;
    if (services.outputPorts) {
        ports = services.outputPorts();
    } else if (services.outputPortNames) {
        const QStringList names = services.outputPortNames();
        for (int id = 0; id < names.size(); ++id)
            ports.push_back({id, names[id].toStdString()});
    } else {
        ports = tavlo::midi::listOutputPorts();
    }
    {
        const QSignalBlocker blocker(outputCombo);
        outputCombo->clear();
        for (const tavlo::midi::PortInfo& port : ports)
            outputCombo->addItem(QString::fromStdString(port.name), port.id);
        outputCombo->addItem(QStringLiteral("None"), -1);
        outputCombo->setCurrentIndex(outputCombo->findData(outputDeviceId(preferences.playbackDevice)));
    }
    transport.outputs.devicesAge.start();
}

int MainWindow::outputDeviceId(const QString& device) const
{
    return transport.router.deviceId(device);
}

QString MainWindow::portDeviceName(int port) const
{
    return tavlo::midi::OutputRouter::portDevice(preferences, port);
}

int MainWindow::outputForTrack(const Json& track) const
{
    return transport.router.trackOutput(preferences, track);
}

void MainWindow::ensureOutputDevices(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible)
{
    if (transport.outputListStale(preferences, trackPorts, audible))
        refreshOutputDevices();
}

MainWindow::OutputResolution MainWindow::resolveOutputDevices(const std::vector<std::int32_t>& trackPorts,
                                                              const std::vector<bool>& audible, bool metronomeNeeded,
                                                              bool reportProblems)
{
    OutputResolution result = transport.router.resolve(preferences, trackPorts, audible,
                                                       metronomeNeeded || transport.metronomeEnabled);
    if (reportProblems && result.reportable())
        showAudioOutputProblem(false, result.problem);
    return result;
}

void MainWindow::showAudioOutputProblem(bool oncePerRun, const QString& text)
{
    if (audioProblemBox)
        return;
    if (oncePerRun) {
        if (transport.audioProblemShown)
            return;
        transport.audioProblemShown = true;
    }
    const QString shown = text.isEmpty() ? QStringLiteral("No audio output is available for playback.") : text;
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
    audioProblemBox = box;
    connect(box, &QMessageBox::finished, this, [this, box, settings, dontShow] {
        audioProblemBox = nullptr;
        if (dontShow && dontShow->isChecked())
            setWarnMissingOutput(false);
        if (box->clickedButton() == settings)
            QTimer::singleShot(0, this, [this] { showPreferences(true); });
    });
    box->show();
    if (oncePerRun)
        focusEditor();
}

void MainWindow::setWarnMissingOutput(bool on)
{
    preferences.warnMissingOutput = on;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Playback/WarnMissingOutput"), on);
    settings.sync();
}

void MainWindow::primeAudioOutput()
{
    if (!reportToStderr && transport.primeStartupOutput(preferences, session.score.get()))
        warnAboutStartupOutput();
}

void MainWindow::warnAboutStartupOutput()
{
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
    const QString text = transport.outputs.startup.warningText();
    transport.outputs.startup.failedPort = 0;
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
    if (applyingViewMode || !outputCombo || index < 0)
        return;
    stopPlayback();
    preferences.playbackDevice =
        outputCombo->itemData(index).toInt() < 0 ? noOutputDevice : outputCombo->itemText(index);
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
    transport.previewPlayer.stop();
    if (result != QDialog::Accepted)
        return;
    // The "None" entry (negative item data) is stored as the no-output name.
    const QString device = dialog.device();
    const int chosen = outputCombo->findText(device);
    preferences.playbackDevice = chosen >= 0 && outputCombo->itemData(chosen).toInt() < 0 ? noOutputDevice : device;
    preferences.playbackDelays[0] = dialog.delay();
    applyViewMode();
    savePreferences(preferences, settingsFile);
}

void MainWindow::playOutputSample(int index)
{
    if (index >= 0 && outputCombo && index < outputCombo->count())
        transport.auditions.deviceSample(outputCombo->itemData(index).toInt());
}
