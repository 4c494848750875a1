// The output devices: the device list the window shows (the router resolves
// the ports over it), the audio-output problem box, the warning about the
// output opened at start-up and the device samples.

#include "playback/transport.h"

#include "shell/preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace tavlo::midi {

// Refills the combo from the host's current ports and restarts devicesAge. Without a combo it
// returns early and the age keeps running from the last refresh.
void Transport::refreshOutputDevices()
{
    QComboBox* outputCombo = host->outputList();
    if (!outputCombo)
        return;
    const std::vector<PortInfo> ports = host->listedOutputPorts();
    {
        // Clearing, refilling and selecting would each emit index changes. The blocker keeps
        // handlers from taking a half-built list, or the restored selection, for a choice by the
        // user.
        const QSignalBlocker blocker(outputCombo);
        outputCombo->clear();
        for (const PortInfo& port : ports)
            outputCombo->addItem(QString::fromStdString(port.name), port.id);
        // -1 is also what deviceId returns for no output and for a device that is not listed, so
        // findData(-1) selects this entry in both cases. An id that is not in the combo gives
        // index -1 and leaves nothing selected.
        outputCombo->addItem(QStringLiteral("None"), -1);
        outputCombo->setCurrentIndex(outputCombo->findData(outputRouting.deviceId(host->playbackPreferences().playbackDevice)));
    }
    outputStatus.devicesAge.start();
}

void Transport::ensureOutputDevices(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible)
{
    if (outputListStale(host->playbackPreferences(), trackPorts, audible))
        refreshOutputDevices();
}

// The metronome's port is examined when either the caller asks for it or the transport's own
// metronomeEnabled is set.
OutputResolution Transport::resolveOutputDevices(const std::vector<std::int32_t>& trackPorts,
                                                 const std::vector<bool>& audible, bool metronomeNeeded,
                                                 bool reportProblems)
{
    OutputResolution result =
        outputRouting.resolve(host->playbackPreferences(), trackPorts, audible, metronomeNeeded || metronomeEnabled);
    // A result can be ok and still be reported: with ports 1 and 3 needed and only 3 unlisted,
    // playback can start and the box names port 3. If all needed ports are set to no output,
    // problem is empty and the box falls back to its general text.
    if (reportProblems && result.reportable())
        showAudioOutputProblem(false, result.problem);
    return result;
}

// Shows one non-modal box at a time and returns at once; the user's answer is handled when the box
// finishes. A call with oncePerRun false neither reads nor sets audioProblemShown, so it can warn
// again later.
void Transport::showAudioOutputProblem(bool oncePerRun, const QString& text)
{
    if (problemBox)
        return;
    if (oncePerRun) {
        if (audioProblemShown)
            return;
        // Set before the stderr branch, so a message that is only printed also uses up the one
        // showing per run.
        audioProblemShown = true;
    }
    const QString shown = text.isEmpty() ? QStringLiteral("No audio output is available for playback.") : text;
    if (host->boxesToStderr()) {
        std::fprintf(stderr, "Audio output: %s\n", shown.toLocal8Bit().constData());
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Audio output"), shown, QMessageBox::Close,
                                host->boxParent());
    box->setObjectName(QStringLiteral("AudioOutputProblem"));
    // Plain text shows a message containing markup characters literally.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral(
        "Make sure your audio device is connected and turned on, or choose a device in Audio Outputs."));
    QPushButton* settings = box->addButton(QStringLiteral("Open Audio Settings"), QMessageBox::ActionRole);
    // The box deletes itself after closing, so problemBox must be reset in the finished handler.
    // Otherwise it would dangle and block later warnings.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QCheckBox* dontShow = nullptr;
    if (oncePerRun) {
        // A box nobody asked for leaves the keyboard where it was: typing (a
        // Space to play) goes on into the score, the box takes the mouse.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        // Created without a parent; setCheckBox below hands ownership to the box.
        dontShow = new QCheckBox(QStringLiteral("Do not show again"));
        dontShow->setObjectName(QStringLiteral("AudioOutputProblemDontShow"));
        dontShow->setFocusPolicy(Qt::NoFocus);
        box->setCheckBox(dontShow);
        // Runs after both buttons have been added, because buttons() returns just those present at
        // the time of the call.
        for (QAbstractButton* button : box->buttons())
            button->setFocusPolicy(Qt::NoFocus);
    }
    problemBox = box;
    connect(box, &QMessageBox::finished, this, [this, box, settings, dontShow] {
        problemBox = nullptr;
        if (dontShow && dontShow->isChecked())
            host->keepWarningAboutOutput(false);
        // The zero timer opens the preferences from the event loop, after the box's finished
        // signal has returned, rather than nested inside it.
        if (box->clickedButton() == settings)
            QTimer::singleShot(0, this, [this] { host->openAudioPreferences(); });
    });
    box->show();
    if (oncePerRun)
        host->focusScoreEditor();
}

// The order of the tests matters: when boxes go to stderr, primeStartupOutput is not called at
// all.
void Transport::primeAudioOutput()
{
    if (!host->boxesToStderr() && primeStartupOutput(host->playbackPreferences(), host->playedScore()))
        warnAboutStartupOutput();
}

// May run several times for one failure. failedPort stays set while the warning is postponed and
// is cleared once the warning is dropped or about to be given, so one failure does not warn twice.
void Transport::warnAboutStartupOutput()
{
    const int port = outputStatus.startup.failedPort;
    if (port < 1 || port > 4)
        return;
    if (audioProblemShown || host->boxesToStderr()) {
        outputStatus.startup.failedPort = 0;
        return;
    }
    // Not above a file dialog or any other modal window, and not before the
    // score being loaded has arrived: look again shortly.
    if (QApplication::activeModalWidget() || host->scoreLoading()) {
        // The port is kept, and the next call repeats the checks from the top, every 250 ms until
        // neither condition holds.
        QTimer::singleShot(250, this, &Transport::warnAboutStartupOutput);
        return;
    }
    const QString text = outputStatus.startup.warningText();
    outputStatus.startup.failedPort = 0;
    // The score may have changed during the wait, so the port is checked against the one loaded
    // now. A failed port 3 looks at index 2 and is dropped if no track plays there.
    const Score* score = host->playedScore();
    if (!score || !portsOfTracks(score->document.value("song", Json::object()))[size_t(port - 1)])
        return;
    if (!host->playbackPreferences().warnMissingOutput) {
        // Asked not to show the box: the status bar says it for a while.
        audioProblemShown = true;
        host->showPlaybackStatus(
            text.isEmpty() ? QStringLiteral("No audio output is available for playback.") : text, 10000);
        return;
    }
    showAudioOutputProblem(true, text);
}

void Transport::playOutputSample(int index)
{
    // Ignores -1, the index of a combo with no selection, and indexes past the end. The "None"
    // entry passes its id of -1 on to deviceSample.
    QComboBox* outputCombo = host->outputList();
    if (index >= 0 && outputCombo && index < outputCombo->count())
        auditions.deviceSample(outputCombo->itemData(index).toInt());
}

}  // namespace tavlo::midi
