// The MIDI keyboard input of the window: the device the preferences name and
// what the input needs to know of the editor when notes come.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QApplication>
#include <QStatusBar>

void MainWindow::connectMidiInput()
{
    midiInput.reception = [this] {
        tavlo::midi::MidiInput::Reception now;
        now.accepting = preferences.midiInputEnabled && session.score && !session.loading && !session.saving && !transport.playing
                        && !transport.playbackPlayer.isSounding() && scorePage->playbackTick < 0
                        && !QApplication::activeModalWidget();
        if (now.accepting) {
            now.cursor = cursorSelection();
            now.tick = scorePage->cursorTick();
            now.chordWindowMs = preferences.midiInputSensitivity;
        }
        return now;
    };
    midiInput.feed = [this](std::vector<std::uint32_t>& messages) {
        if (!services.midiInputSource)
            return false;
        messages = services.midiInputSource();
        return true;
    };
    connect(&midiInput, &tavlo::midi::MidiInput::chordComplete, this, &MainWindow::acceptMidiInput);
    connect(&midiInput, &tavlo::midi::MidiInput::inputFailed, this,
            [this](const QString& text) { statusBar()->showMessage(text, 6000); });
}

void MainWindow::openMidiInput()
{
    const QString wanted = preferences.midiInputEnabled ? preferences.midiInputDevice : QString();
    const QString problem =
        midiInput.open(wanted, [this] { return services.inputPorts ? services.inputPorts() : tavlo::midi::listInputPorts(); });
    if (!problem.isEmpty())
        statusBar()->showMessage(problem, 10000);
}

void MainWindow::pollMidiInput()
{
    midiInput.poll();
}
