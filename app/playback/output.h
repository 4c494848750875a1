#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;
typedef struct snd_seq_event snd_seq_event_t;
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace tavlo::midi {

// Error codes of the MIDI layer besides ALSA's own (negative errno values).
constexpr int SoundFontError = -10001;
constexpr int AudioDriverError = -10002;

// Where MIDI messages become audible. Messages are status | data1 << 8 |
// data2 << 16 (low 24 bits only); send returns 0 or a negative error code.
class OutputConnection {
public:
    virtual ~OutputConnection() = default;
    virtual int send(std::uint32_t message) = 0;
    virtual void reset() = 0;
};

// The built-in General MIDI synthesizer. Owns its handles; a half-built
// instance (a failed open) is destroyed safely.
class Synth : public OutputConnection {
public:
    Synth() = default;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    ~Synth() override;
    int send(std::uint32_t message) override;
    void reset() override;

    // Makes the settings and synthesizer and loads the SoundFont: 0, -12 or -10001.
    int create(const std::string& soundFont);
    // Starts the first audio driver of `drivers` that works: 0 or -10002.
    int startAudio(const std::vector<std::string>& drivers);
    fluid_synth_t* handle() const { return synth; }

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
};

// An ALSA sequencer port: an output connected to another client's port, or
// the MIDI input.
class AlsaPort : public OutputConnection {
public:
    AlsaPort() = default;
    AlsaPort(const AlsaPort&) = delete;
    AlsaPort& operator=(const AlsaPort&) = delete;
    ~AlsaPort() override;
    int send(std::uint32_t message) override;
    void reset() override;

    // Opens the client and its "Output" port and connects it to `port`
    // (client << 8 | port): 0 or ALSA's error code.
    int openOutput(int port);

    // Encodes one channel message into `event` with `coder` (reset first):
    // 0, or -22 for a status outside 0x80..0xEF or bytes the coder refuses.
    static int encode(snd_midi_event_t* coder, std::uint32_t message, snd_seq_event_t* event);

    snd_seq_t* seq = nullptr;
    int ownPort = -1;
    snd_midi_event_t* coder = nullptr;
    int source = -1;  // the input's connected device (client << 8 | port)
};

struct PortInfo {
    int id = 0;
    std::string name;
    bool operator==(const PortInfo&) const = default;
};

// The shared connection for (port, SoundFont path); empty with `error` set on failure.
std::shared_ptr<OutputConnection> openOutput(int port, int& error, const std::string& soundFont = {});
std::string midiErrorText(int code);
std::vector<PortInfo> listPorts(bool input);
std::vector<PortInfo> listOutputPorts();
std::vector<PortInfo> listInputPorts();

// MIDI input. Replaces the owner's port by one connected from `port`
// (client << 8 | port): 0 or more on success; a negative code empties the owner.
int openInput(std::unique_ptr<AlsaPort>& owner, int port);
// The channel messages (status | data1 << 8 | data2 << 16) that arrived from
// the connected device since the last call, at most 4096; empty without a port.
std::vector<std::uint32_t> pollInput(const std::unique_ptr<AlsaPort>& owner);
// One received event as an input message: 0 when it does not come from
// `source` or decodes to no channel message.
std::uint32_t decodeInputEvent(snd_midi_event_t* coder, const snd_seq_event_t& event, int source);

// The default SoundFont: the application folder's "assets/default-GM.sf2".
std::string defaultSoundFont();

// Sends FluidSynth's messages of every level but debug, and alsa-lib's
// error messages, to the program's log (tavlo::programlog) instead of
// stderr; debug messages are dropped. Done
// once per process, before the first synthesizer is made (Synth::create
// calls it); later calls do nothing.
void routeSynthMessagesToLog();

namespace testing {
// Stores a weak reference to `connection` in the cache under (port, soundFont).
void putConnection(int port, const std::string& soundFont, const std::shared_ptr<OutputConnection>& connection);
// The audio drivers tried in order ("pulseaudio", then "alsa" unless overridden);
// an empty list restores the default.
void setAudioDrivers(const std::vector<std::string>& drivers);
// A synthesizer with the SoundFont loaded and no audio driver: samples are
// pulled with fluid_synth_write_float / _s16 on handle(). Empty on failure.
std::shared_ptr<Synth> offlineSynth(const std::string& soundFont, int& error);
}  // namespace testing

}  // namespace tavlo::midi
