/*
 * Turns packed MIDI messages into sound, either through a built-in FluidSynth synthesizer or
 * through an ALSA sequencer port, and lists the ports a user can pick. openOutput is the entry
 * point: port 0 selects the synthesizer, a positive number selects an ALSA client and port, and
 * the result is shared through a process-wide cache of weak references. Callers then use only send
 * and reset on the connection. A synthesizer must go through create before startAudio, since the
 * audio driver is built from the settings and synth that create makes. Errors travel as negative
 * codes, which midiErrorText turns into text.
 */
#include "playback/output.h"

#include "shell/assets.h"
#include "shell/programlog.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace tavlo::midi {

namespace {

// The mutex guards both the map and the driver list. Entries are weak, so the cache never keeps a
// connection open: it closes when its last user lets go, and the expired entry is overwritten by
// the next successful open.
struct Cache {
    std::mutex mutex;
    std::map<std::pair<int, std::string>, std::weak_ptr<OutputConnection>> entries;
    std::vector<std::string> drivers{"pulseaudio", "alsa"};
};

Cache& cache()
{
    static Cache c;
    return c;
}

// FluidSynth's messages (a missing PulseAudio server, an ALSA device that
// will not open) go to the program's log, not to the terminal.
void logFluidMessage(int level, const char* message, void*)
{
    using programlog::Level;
    // Lower FluidSynth levels are more severe, so `<=` puts panics and errors together.
    const Level ours = level <= FLUID_ERR ? Level::Error : level == FLUID_WARN ? Level::Warning
                       : level == FLUID_INFO ? Level::Info : Level::Debug;
    programlog::write(ours, QStringLiteral("fluidsynth"), QString::fromLocal8Bit(message ? message : ""));
}

// alsa-lib's own complaints while FluidSynth tries its ALSA driver (no card,
// no "default" device) go the same way.
void logAlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 511 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    va_end(arguments);
    QString message = QStringLiteral("%1:%2:(%3) %4")
                          .arg(QString::fromLocal8Bit(file ? file : ""))
                          .arg(line)
                          .arg(QString::fromLocal8Bit(function ? function : ""), QString::fromLocal8Bit(text));
    if (error != 0)
        message += QStringLiteral(": ") + QString::fromLocal8Bit(snd_strerror(error));
    programlog::write(programlog::Level::Warning, QStringLiteral("alsa"), message);
}

}  // namespace

void routeSynthMessagesToLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
            fluid_set_log_function(level, logFluidMessage, nullptr);
        // A null function makes FluidSynth discard this level.
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        snd_lib_error_set_handler(logAlsaMessage);
    });
}

std::string defaultSoundFont()
{
    return (assetsDirectory() + QStringLiteral("default-GM.sf2")).toStdString();
}

// ---- Synth ----

Synth::~Synth()
{
    // The driver's audio thread pulls samples from the synth, so it must stop first; the settings
    // outlive both objects built from them. The null checks cover an instance whose create or
    // startAudio stopped early.
    if (driver)
        delete_fluid_audio_driver(driver);
    if (synth)
        delete_fluid_synth(synth);
    if (settings)
        delete_fluid_settings(settings);
}

int Synth::create(const std::string& soundFont)
{
    routeSynthMessagesToLog();
    settings = new_fluid_settings();
    if (!settings)
        return -ENOMEM;
    // These values have to be in place before the synth and driver are built from them. Three
    // periods of 256 frames make 768 frames, or 16 ms at 48000 Hz.
    fluid_settings_setnum(settings, "synth.sample-rate", 48000.0);
    fluid_settings_setint(settings, "audio.period-size", 256);
    fluid_settings_setint(settings, "audio.periods", 3);
    synth = new_fluid_synth(settings);
    if (!synth)
        return -ENOMEM;
    // sfload returns the font's id, which may be any non-negative number; only a negative value is
    // a failure.
    if (fluid_synth_sfload(synth, soundFont.c_str(), 1) < 0)
        return SoundFontError;
    return 0;
}

int Synth::startAudio(const std::vector<std::string>& drivers)
{
    for (const std::string& name : drivers) {
        // A name this FluidSynth build does not accept is skipped, and so is a driver that fails
        // to start. An empty list ends in AudioDriverError.
        if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK)
            continue;
        driver = new_fluid_audio_driver(settings, synth);
        if (driver)
            return 0;
    }
    return AudioDriverError;
}

// For example 0x643C90 splits into status 0x90, data1 60 and data2 100: note 60 on, channel 0,
// velocity 100. FluidSynth's own results are ignored, so 0 means the status was recognised, not
// that a note sounded.
int Synth::send(std::uint32_t message)
{
    const int status = int(message & 0xFF);
    const int channel = status & 0x0F;
    const int data1 = int((message >> 8) & 0x7F);
    const int data2 = int((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
    case 0x90:
        // MIDI treats a note-on with velocity 0 as a note-off.
        if (data2 == 0)
            fluid_synth_noteoff(synth, channel, data1);
        else
            fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, data1); break;
    // The bend is a 14-bit value with data1 as its low half: data1 0 and data2 64 give 8192, the
    // centre.
    case 0xE0: fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7); break;
    default: return -EINVAL;
    }
    return 0;
}

void Synth::reset()
{
    fluid_synth_system_reset(synth);
}

// ---- AlsaPort ----

AlsaPort::~AlsaPort()
{
    if (coder)
        snd_midi_event_free(coder);
    if (seq)
        snd_seq_close(seq);
}

int AlsaPort::openOutput(int port)
{
    if (port < 0)
        return -EINVAL;
    int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        // Keeps the destructor from closing a handle that was never opened. Failures further down
        // leave `seq` set, and the destructor closes it.
        seq = nullptr;
        return rc;
    }
    if ((rc = snd_seq_set_client_name(seq, "Tavlo Guitar")) < 0)
        return rc;
    // NO_EXPORT keeps this port out of listPorts, which skips ports carrying that flag.
    rc = snd_seq_create_simple_port(seq, "Output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (rc < 0)
        return rc;
    ownPort = rc;
    if ((rc = snd_midi_event_new(32, &coder)) < 0) {
        coder = nullptr;
        return rc;
    }
    snd_midi_event_no_status(coder, 1);
    // Splits the packed number: 5121 is client 20, port 1.
    if ((rc = snd_seq_connect_to(seq, ownPort, port >> 8, port & 0xFF)) < 0)
        return rc;
    return 0;
}

int AlsaPort::encode(snd_midi_event_t* coder, std::uint32_t message, snd_seq_event_t* event)
{
    const unsigned status = message & 0xFF;
    // Only channel messages: ALSA's coder would turn system messages (song
    // position, clock) into complete events of their own.
    if (status < 0x80 || status > 0xEF)
        return -EINVAL;
    const unsigned char bytes[3] = {static_cast<unsigned char>(status),
                                    static_cast<unsigned char>((message >> 8) & 0x7F),
                                    static_cast<unsigned char>((message >> 16) & 0x7F)};
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte. The mask 0xE0 maps
    // both to 0xC0, while 0xE0 itself stays 0xE0 and gets three bytes.
    const long count = (status & 0xE0) == 0xC0 ? 2 : 3;
    snd_midi_event_reset_encode(coder);
    snd_seq_ev_clear(event);
    const long used = snd_midi_event_encode(coder, bytes, count, event);
    // The coder has to take all the bytes and produce a finished event in this one call.
    if (used != count || event->type == SND_SEQ_EVENT_NONE)
        return -EINVAL;
    return 0;
}

int AlsaPort::send(std::uint32_t message)
{
    snd_seq_event_t event;
    if (int rc = encode(coder, message, &event); rc < 0)
        return rc;
    // Addressed to the port's subscribers, which is how the connection made in openOutput receives
    // it, and marked direct so that it bypasses the sequencer queues.
    snd_seq_ev_set_source(&event, ownPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    const int rc = snd_seq_event_output_direct(seq, &event);
    // A successful call returns a positive size, reduced here to the 0 that send promises.
    return rc < 0 ? rc : 0;
}

void AlsaPort::reset()
{
    for (std::uint32_t ch = 0; ch < 16; ++ch) {
        // On each channel: controller 64 to 0 releases the sustain pedal, controller 123 turns all
        // notes off, and the bend returns to 8192 (data2 64, data1 0). Send errors are ignored, so
        // one failure does not stop the rest.
        for (std::uint32_t m : {0xB0u | ch | 64u << 8, 0xB0u | ch | 123u << 8, 0xE0u | ch | 64u << 16})
            send(m);
    }
}

// ---- Cache and listing ----

std::shared_ptr<OutputConnection> openOutput(int port, int& error, const std::string& soundFont)
{
    Cache& c = cache();
    // Held through the whole open, so two callers asking for the same port cannot both create it.
    // Loading a SoundFont therefore makes other callers wait.
    std::lock_guard<std::mutex> lock(c.mutex);
    error = 0;
    // The SoundFont matters only to the synthesizer; for other ports it is blanked so that
    // differing paths still share one connection.
    std::pair<int, std::string> key{port, port == 0 ? soundFont : std::string()};
    std::weak_ptr<OutputConnection>& entry = c.entries[key];
    if (auto live = entry.lock())
        return live;
    if (port < 0) {
        error = -EINVAL;
        return {};
    }
    std::shared_ptr<OutputConnection> made;
    if (port != 0) {
        auto alsa = std::make_shared<AlsaPort>();
        error = alsa->openOutput(port);
        made = alsa;
    } else {
        auto synth = std::make_shared<Synth>();
        error = synth->create(soundFont.empty() ? defaultSoundFont() : soundFont);
        if (error == 0)
            error = synth->startAudio(c.drivers);
        made = synth;
    }
    // Dropping `made` here destroys the half-built connection, and the cache entry stays empty, so
    // a later call tries again.
    if (error < 0)
        return {};
    entry = made;
    return made;
}

std::string midiErrorText(int code)
{
    if (code == 0)
        return {};
    // The two private codes must be caught before snd_strerror, which knows only errno values and
    // ALSA's own.
    if (code == SoundFontError)
        return "Could not load the FluidSynth SoundFont.";
    if (code == AudioDriverError)
        return "Could not open audio through PulseAudio or ALSA.";
    return snd_strerror(code);
}

std::vector<PortInfo> listPorts(bool input)
{
    std::vector<PortInfo> list;
    if (!input)
        list.push_back({0, "FluidSynth (General MIDI)"});
    // Without read and write access to the sequencer the list ends here: just the synthesizer for
    // outputs, nothing for inputs.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return list;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return list;
    // A port must offer both the transfer direction and subscription to it, since connections are
    // made by subscribing.
    const unsigned required = input ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                                    : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    const int self = snd_seq_client_id(seq);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* portInfo;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&portInfo);
    // Queries return the next id after the one stored, so -1 starts from the beginning. The port
    // query is restarted the same way for each client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        // Client 0 is ALSA's system client. Skipping it also means that no listed id can be 0 by
        // way of port 0:0, which would clash with the synthesizer.
        if (id == 0 || id == self)
            continue;
        snd_seq_port_info_set_client(portInfo, id);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq, portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            if ((caps & required) != required || (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            const int p = snd_seq_port_info_get_port(portInfo);
            list.push_back({id << 8 | p, std::string(snd_seq_client_info_get_name(client)) + " / " +
                                             snd_seq_port_info_get_name(portInfo) + " [" + std::to_string(p) + "]"});
        }
    }
    snd_seq_close(seq);
    return list;
}

std::vector<PortInfo> listOutputPorts() { return listPorts(false); }
std::vector<PortInfo> listInputPorts() { return listPorts(true); }

namespace testing {

void putConnection(int port, const std::string& soundFont, const std::shared_ptr<OutputConnection>& connection)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The caller must keep `connection` alive, or openOutput will open a real one. For a nonzero
    // port openOutput looks under an empty SoundFont path.
    c.entries[{port, soundFont}] = connection;
}

void setAudioDrivers(const std::vector<std::string>& drivers)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Affects only synthesizers opened later; a live cached one keeps its driver.
    c.drivers = drivers.empty() ? std::vector<std::string>{"pulseaudio", "alsa"} : drivers;
}

std::shared_ptr<Synth> offlineSynth(const std::string& soundFont, int& error)
{
    auto synth = std::make_shared<Synth>();
    // The path is used as given, with no fallback to the default SoundFont, and the result does
    // not enter the cache.
    error = synth->create(soundFont);
    if (error < 0)
        return {};
    return synth;
}

}  // namespace testing

}  // namespace tavlo::midi
