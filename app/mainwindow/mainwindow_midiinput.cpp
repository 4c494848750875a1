// The MIDI keyboard input: the input port, its 10 ms poll and the chord
// collection that hands notes struck together to note entry.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QApplication>
#include <QStatusBar>

// Keeps the input port in step with the preferences and gathers note-on messages into
// pendingMidiNotes. openMidiInput drops any half-collected chord, keeps a port that already
// matches and otherwise closes the old one before trying the new, so a failed open leaves no port.
// pollMidiInput fetches raw messages and passes them to collectMidiInput, which restarts
// midiChordTimer with every batch that holds a note, so a chord ends when the keys fall quiet. The
// note queue and its overflow flag are touched only under midiInputMutex.
void MainWindow::openMidiInput()
{
    midiChordTimer.stop();
    {
        // The lock must end with this block: closeMidiInput takes the same non-recursive mutex and
        // would deadlock.
        std::lock_guard<std::mutex> lock(midiInputMutex);
        pendingMidiNotes.clear();
        midiChordOverflow = false;
    }
    const QString wanted = preferences.midiInputEnabled ? preferences.midiInputDevice : QString();
    // A device that failed to open left midiInputDevice empty, so it does not match here and is
    // tried again.
    if (wanted == midiInputDevice && (wanted.isEmpty() || midiInput))
        return;
    closeMidiInput();
    if (wanted.isEmpty())
        return;
    const std::vector<tavlo::midi::PortInfo> ports = inputPorts ? inputPorts() : tavlo::midi::listInputPorts();
    const auto port = std::find_if(ports.begin(), ports.end(), [&wanted](const tavlo::midi::PortInfo& info) {
        return QString::fromStdString(info.name) == wanted;
    });
    if (port == ports.end()) {
        statusBar()->showMessage(QStringLiteral("MIDI input device unavailable: ") + wanted, 10000);
        return;
    }
    std::unique_ptr<tavlo::midi::AlsaPort> opened;
    const int result = tavlo::midi::openInput(opened, port->id);
    const std::string error = tavlo::midi::midiErrorText(result);
    if (!error.empty()) {
        statusBar()->showMessage(QStringLiteral("MIDI input: ") + QString::fromStdString(error), 10000);
        return;
    }
    std::lock_guard<std::mutex> lock(midiInputMutex);
    midiInput = std::move(opened);
    midiInputDevice = wanted;
}

void MainWindow::closeMidiInput()
{
    std::lock_guard<std::mutex> lock(midiInputMutex);
    midiInput.reset();
    midiInputDevice.clear();
    pendingMidiNotes.clear();
    midiChordOverflow = false;
}

void MainWindow::pollMidiInput()
{
    try {
        std::vector<std::uint32_t> messages;
        // A set midiInputSource replaces the port altogether, even when one is open.
        if (midiInputSource)
            messages = midiInputSource();
        else if (midiInput)
            messages = tavlo::midi::pollInput(midiInput);
        if (!messages.empty())
            collectMidiInput(messages);
    } catch (const std::exception& error) {
        {
            std::lock_guard<std::mutex> lock(midiInputMutex);
            pendingMidiNotes.clear();
            midiChordOverflow = false;
        }
        midiChordTimer.stop();
        statusBar()->showMessage(QStringLiteral("MIDI input error: ") + QString::fromUtf8(error.what()), 6000);
    }
}

void MainWindow::collectMidiInput(const std::vector<std::uint32_t>& messages)
{
    // Messages that arrive in any other state are discarded, not kept for later.
    const bool considered = preferences.midiInputEnabled && score && !session.loading && !session.saving && !playing
                            && !playbackPlayer.isSounding() && scorePage->playbackTick < 0
                            && !QApplication::activeModalWidget();
    if (!considered)
        return;
    bool counted = false;
    {
        std::lock_guard<std::mutex> lock(midiInputMutex);
        for (const std::uint32_t message : messages) {
            // The status sits in the lowest byte: 0x00643C91 gives status 0x91, key 60, velocity
            // 100 and channel index 1.
            const int status = int(message & 0xFF);
            const int key = int((message >> 8) & 0x7F);
            const int velocity = int((message >> 16) & 0x7F);
            // By the MIDI standard a note-on with velocity 0 is a release, so it is skipped like
            // other messages.
            if ((status & 0xF0) != 0x90 || velocity == 0)
                continue;
            counted = true;
            // The first note fixes the cursor and tick for the whole chord, so moving the cursor
            // before the timer fires does not split it.
            if (pendingMidiNotes.empty() && !midiChordOverflow) {
                midiChordCursor = cursorSelection();
                midiChordTick = scorePage->cursorTick();
            } else if (pendingMidiNotes.size() >= 16 || midiChordOverflow) {
                // The 17th note sets the flag; it and later ones are dropped but still restart the
                // timer.
                midiChordOverflow = true;
                continue;
            }
            pendingMidiNotes.push_back({key, velocity, status & 0x0F});
        }
    }
    // Releases alone do not prolong the wait. A sensitivity of 500 is cut to 300 ms.
    if (counted)
        midiChordTimer.start(std::clamp(preferences.midiInputSensitivity, 0, 300));
}
