// The MIDI input port: one sequencer port connected from the chosen device,
// drained without blocking; and the keyboard input that collects its
// note-ons into chords.

#include "playback/midiinput.h"
#include "playback/output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <exception>

namespace tavlo::midi {

// `port` packs the sender's address as client << 8 | port, so 0x1400 means client 20, port 0.
// Returns a negative error code on failure, and `owner` is then empty.
int openInput(std::unique_ptr<AlsaPort>& owner, int port)
{
    owner = std::make_unique<AlsaPort>();
    if (port < 1) {
        owner.reset();
        return -EINVAL;
    }
    AlsaPort& input = *owner;
    const auto fail = [&owner](int code) {
        owner.reset();
        return code;
    };
    int rc = snd_seq_open(&input.seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        // Cleared first so that destroying the port object does not meet a handle that was never
        // opened; a failed coder below is treated the same way.
        input.seq = nullptr;
        return fail(rc);
    }
    if ((rc = snd_seq_set_client_name(input.seq, "Tavlo Guitar")) < 0)
        return fail(rc);
    rc = snd_seq_create_simple_port(input.seq, "Input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (rc < 0)
        return fail(rc);
    input.ownPort = rc;
    if ((rc = snd_midi_event_new(32, &input.coder)) < 0) {
        input.coder = nullptr;
        return fail(rc);
    }
    // Turns running status off, so each decoded message carries its own status byte, which
    // decodeInputEvent expects in bytes[0].
    snd_midi_event_no_status(input.coder, 1);
    rc = snd_seq_connect_from(input.seq, input.ownPort, port >> 8, port & 0xFF);
    if (rc < 0)
        return fail(rc);
    // Kept in the packed form because decodeInputEvent compares it with the sender of each event.
    input.source = port;
    return rc;
}

// Packs a channel message as status | data1 << 8 | data2 << 16: key 60 struck at velocity 100 on
// the first channel gives 0x643C90. Zero means nothing usable and cannot be mistaken for a
// message, whose status is at least 0x80.
std::uint32_t decodeInputEvent(snd_midi_event_t* coder, const snd_seq_event_t& event, int source)
{
    // Any local client may write to the port: only the connected device counts.
    if ((int(event.source.client) << 8 | int(event.source.port)) != source || !coder)
        return 0;
    unsigned char bytes[3] = {0, 0, 0};
    snd_midi_event_reset_decode(coder);
    snd_seq_event_t copy = event;
    const long count = snd_midi_event_decode(coder, bytes, sizeof bytes, &copy);
    // Drops decoding errors, single bytes and system messages (0xF0 and up).
    if (count < 2 || bytes[0] < 0x80 || bytes[0] > 0xEF)
        return 0;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1] & 0x7F) << 8
           | (count >= 3 ? std::uint32_t(bytes[2] & 0x7F) << 16 : 0u);
}

std::vector<std::uint32_t> pollInput(const std::unique_ptr<AlsaPort>& owner)
{
    std::vector<std::uint32_t> messages;
    if (!owner || !owner->seq)
        return messages;
    // The port is non-blocking, so an empty queue gives a negative result and ends the loop; the
    // cap keeps a flood of events from holding the caller.
    for (int n = 0; n < 4096; ++n) {
        snd_seq_event_t* event = nullptr;
        if (snd_seq_event_input(owner->seq, &event) < 0 || !event)
            break;
        if (const std::uint32_t message = decodeInputEvent(owner->coder, *event, owner->source))
            messages.push_back(message);
    }
    return messages;
}

// --- The keyboard input ---------------------------------------------------------------

MidiInput::MidiInput(QObject* parent)
    : QObject(parent)
{
    chordWindow.setSingleShot(true);
    connect(&chordWindow, &QTimer::timeout, this, &MidiInput::chordComplete);
    connect(&pollClock, &QTimer::timeout, this, &MidiInput::poll);
}

MidiInput::~MidiInput()
{
    shutdown();
}

void MidiInput::start()
{
    pollClock.start(10);
}

void MidiInput::shutdown()
{
    pollClock.stop();
    chordWindow.stop();
    std::lock_guard<std::mutex> lock(mutex);
    port.reset();
    pending.notes.clear();
}

void MidiInput::dropChord()
{
    std::lock_guard<std::mutex> lock(mutex);
    pending.notes.clear();
    pending.overflow = false;
}

QString MidiInput::open(const QString& wanted, const std::function<std::vector<PortInfo>()>& ports)
{
    chordWindow.stop();
    // dropChord() and close() lock the mutex themselves and it is not recursive, so this function
    // takes the lock only after both have run.
    dropChord();
    // The port is checked as well as the name because shutdown() drops the port but keeps the
    // name; the same device is then opened again.
    if (wanted == connectedDevice && (wanted.isEmpty() || port))
        return {};
    close();
    if (wanted.isEmpty())
        return {};
    const std::vector<PortInfo> list = ports();
    const auto found = std::find_if(list.begin(), list.end(), [&wanted](const PortInfo& info) {
        return QString::fromStdString(info.name) == wanted;
    });
    if (found == list.end())
        return QStringLiteral("MIDI input device unavailable: ") + wanted;
    std::unique_ptr<AlsaPort> opened;
    const int result = openInput(opened, found->id);
    const std::string error = midiErrorText(result);
    if (!error.empty())
        return QStringLiteral("MIDI input: ") + QString::fromStdString(error);
    std::lock_guard<std::mutex> lock(mutex);
    port = std::move(opened);
    connectedDevice = wanted;
    return {};
}

void MidiInput::close()
{
    std::lock_guard<std::mutex> lock(mutex);
    port.reset();
    connectedDevice.clear();
    pending.notes.clear();
    pending.overflow = false;
}

bool MidiInput::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return port != nullptr;
}

QString MidiInput::device() const
{
    return connectedDevice;
}

void MidiInput::poll()
{
    try {
        std::vector<std::uint32_t> messages;
        // The port is read only when `feed` is unset or returns false, and its messages then
        // replace whatever `feed` left in the vector.
        if (!(feed && feed(messages)) && port)
            messages = pollInput(port);
        if (!messages.empty())
            collect(messages);
    } catch (const std::exception& error) {
        // Exceptions thrown by `feed` or `reception` end up here too. The window is stopped as
        // well, or chordComplete would still fire for the dropped chord.
        dropChord();
        chordWindow.stop();
        emit inputFailed(QStringLiteral("MIDI input error: ") + QString::fromUtf8(error.what()));
    }
}

void MidiInput::collect(const std::vector<std::uint32_t>& messages)
{
    // Asked before the lock is taken, so the callback may itself call chord() or isOpen() without
    // a deadlock.
    const Reception now = reception ? reception() : Reception{};
    if (!now.accepting)
        return;
    bool counted = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::uint32_t message : messages) {
            const int status = int(message & 0xFF);
            const int key = int((message >> 8) & 0x7F);
            const int velocity = int((message >> 16) & 0x7F);
            // By MIDI convention a note-on with velocity 0 is a note-off.
            if ((status & 0xF0) != 0x90 || velocity == 0)
                continue;
            counted = true;
            // The first note fixes cursor and tick for the whole chord, so a cursor that moves
            // while the chord is open does not change where it goes.
            if (pending.notes.empty() && !pending.overflow) {
                pending.cursor = now.cursor;
                pending.tick = now.tick;
            } else if (pending.notes.size() >= 16 || pending.overflow) {
                // The 17th note sets the flag and is not stored, yet it has been counted and so
                // still restarts the window.
                pending.overflow = true;
                continue;
            }
            pending.notes.push_back({key, velocity, status & 0x0F});
        }
    }
    // Each batch with a note-on restarts the single-shot window: at 50 ms, strikes 30 ms apart
    // join one chord however long the run is.
    if (counted)
        chordWindow.start(std::clamp(now.chordWindowMs, 0, 300));
}

MidiInput::Chord MidiInput::chord() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending;
}

MidiInput::Chord MidiInput::takeChord()
{
    std::lock_guard<std::mutex> lock(mutex);
    Chord taken = pending;
    // Cursor and tick may stay stale here, since the first note of the next chord overwrites them.
    pending.notes.clear();
    pending.overflow = false;
    return taken;
}

void MidiInput::setChord(Chord chord)
{
    std::lock_guard<std::mutex> lock(mutex);
    pending = std::move(chord);
}

}  // namespace tavlo::midi
