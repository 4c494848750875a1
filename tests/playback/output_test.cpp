// Output connections: error texts, the synthesizer cache, rendered sound and
// the ALSA paths without a sequencer device.

#include "playback/output.h"
#include "shell/programlog.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace tavlo::midi;

namespace {

void quietFluid(int, const char*, void*) {}
// ALSA hands its handler a printf-style format with variable arguments; ignoring them all drops
// the message.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Silences both libraries for the whole run, because several tests provoke errors on purpose.
class Quiet : public ::testing::Environment {
public:
    void SetUp() override
    {
        // LAST_LOG_LEVEL is one past the highest level, so the loop covers every level. SynthLog
        // expects messages in the program's log, so it depends on openOutput having put other log
        // functions in place of these.
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, quietFluid, nullptr);
        snd_lib_error_set_handler(quietAlsa);
    }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest owns the environment and deletes it.
const auto* const quiet = ::testing::AddGlobalTestEnvironment(new Quiet);

const std::string soundFont = TAVLO_TEST_SOUNDFONT;

// Needs both read and write access. The AlsaAbsent tests skip when this is true, the loopback test
// when it is false.
bool sequencerPresent() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

// Runs in a temporary folder, so that FluidSynth's file driver writes there.
struct InTempDir {
    // Initialised before the constructor body runs, so it holds the folder from before the change.
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    InTempDir()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/tavlo-midi-XXXXXX";
        dir = mkdtemp(name);
        std::filesystem::current_path(dir);
    }
    ~InTempDir()
    {
        // Leaves the folder before deleting it, so that the process does not remain in a directory
        // that is gone.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

// Replaces the audio driver list for one scope; the destructor passes an empty list so that later
// tests do not inherit the choice.
struct Drivers {
    explicit Drivers(std::vector<std::string> d) { tavlo::midi::testing::setAudioDrivers(d); }
    ~Drivers() { tavlo::midi::testing::setAudioDrivers({}); }
};

// Renders the next frames and returns the largest magnitude of both sides. Rendering moves the
// synthesizer forward, so the tests also call this just to let time pass: 48000 frames are one
// second at 48 kHz.
float peakFloat(fluid_synth_t* synth, int frames)
{
    std::vector<float> left(frames), right(frames);
    fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
    float peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    return peak;
}

int peakS16(fluid_synth_t* synth, int frames)
{
    std::vector<short> left(frames), right(frames);
    fluid_synth_write_s16(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
    int peak = 0;
    // Widened to int before abs, because -32768 has no positive counterpart in a short.
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::abs(int(left[i])), std::abs(int(right[i]))});
    return peak;
}

constexpr int ms100 = 4800;  // 100 ms at 48 kHz

}  // namespace

TEST(MidiErrorText, CodesAndAlsaTexts)
{
    // -10001 and -10002 are codes of the program itself with texts of its own. The small negative
    // ones are negated errno values with the system's wording, for example -22 for EINVAL.
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {0, ""},
        {-10001, "Could not load the FluidSynth SoundFont."},
        {-10002, "Could not open audio through PulseAudio or ALSA."},
        {-22, "Invalid argument"},
        {-12, "Cannot allocate memory"},
        {-2, "No such file or directory"},
        {-5, "Input/output error"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(midiErrorText(r.code), r.text) << r.code;
}

TEST(OpenOutput, MissingSoundFontFailsWithoutLeak)
{
    // Starts at a value no outcome uses, so a call that leaves the error untouched is noticed.
    int error = 1;
    EXPECT_EQ(openOutput(0, error, "/nonexistent/none.sf2"), nullptr);
    EXPECT_EQ(error, -10001);
    // The failed entry is reused by the next open of the key.
    EXPECT_EQ(openOutput(0, error, "/nonexistent/none.sf2"), nullptr);
    EXPECT_EQ(error, -10001);
}

// FluidSynth's own messages (here: a SoundFont it cannot open) reach the
// program's log and never the terminal.
TEST(SynthLog, FluidSynthMessagesGoToTheProgramLogNotToStderr)
{
    char name[] = "/tmp/tavlo-stderr-XXXXXX";
    const int capture = mkstemp(name);
    ASSERT_GE(capture, 0);
    // Empties what is already buffered, so that older output does not land in the capture file.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr; after the next line it is the only way back.
    const int saved = dup(2);
    dup2(capture, 2);
    int error = 1;
    const std::shared_ptr<OutputConnection> none = openOutput(0, error, "/nonexistent/log-check.sf2");
    // A direct warning beside the error from the failed load, so that two levels are seen with
    // their prefixes.
    fluid_log(FLUID_WARN, "a warning of the synthesizer");
    // Must come before stderr is restored, or buffered text would go to the terminal and the
    // capture would look empty.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    std::string printed;
    // Opened afresh by name, which reads from the start of the file.
    if (FILE* file = std::fopen(name, "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            printed.append(buffer, n);
        std::fclose(file);
    }
    std::remove(name);
    EXPECT_EQ(error, -10001);
    EXPECT_EQ(printed, "");
    // An empty capture alone would also fit messages that were simply dropped; the log shows that
    // they arrived.
    const QString lines = tavlo::programlog::recentLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("error fluidsynth: "))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("log-check.sf2"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("warning fluidsynth: a warning of the synthesizer"))) << lines.toStdString();
}

TEST(OpenOutput, NoSoundServerAndNoCardGivesAudioError)
{
    // With a sound device present, ALSA could open and the expected failure would not come.
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "an audio device exists here";
    // Points PulseAudio at a socket that does not exist, so a running sound server cannot make the
    // open succeed.
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse-socket", 1);
    int error = 1;
    EXPECT_EQ(openOutput(0, error, soundFont), nullptr);
    EXPECT_EQ(error, -10002);
    EXPECT_EQ(midiErrorText(error), "Could not open audio through PulseAudio or ALSA.");
    // The environment belongs to the whole process, so the setting must not reach later tests.
    unsetenv("PULSE_SERVER");
}

// An output is shared while someone holds it and made anew once the last holder lets go. The key
// includes the path as written, not the file behind it.
TEST(OpenOutput, SynthSharedWhileHeldNewAfterRelease)
{
    InTempDir tmp;
    // Declared after the folder and before the outputs. Destruction runs backwards: outputs close
    // first, then the driver list is reset, then the folder the file driver writes in is removed.
    Drivers drivers({"file"});
    int error = 1;
    auto first = openOutput(0, error, soundFont);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, 0);
    auto again = openOutput(0, error, soundFont);
    EXPECT_EQ(again.get(), first.get());

    // Another path (the same file through another name) is another key.
    const std::string other = (tmp.dir / "other.sf2").string();
    // Same content under a different path, so a key built from the resolved file would wrongly
    // return the first output.
    std::filesystem::create_symlink(soundFont, other);
    auto second = openOutput(0, error, other);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.get(), first.get());

    // A weak pointer watches the output without keeping it alive. It can expire only if the cache
    // holds no owning reference either.
    std::weak_ptr<OutputConnection> old = first;
    first.reset();
    again.reset();
    EXPECT_TRUE(old.expired());
    // Opening the first key again must not stumble over the expired entry left for it.
    auto fresh = openOutput(0, error, soundFont);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(error, 0);
}

TEST(Synth, RendersNotesAndSilenceAfterReset)
{
    int error = 1;
    auto synth = tavlo::midi::testing::offlineSynth(soundFont, error);
    ASSERT_NE(synth, nullptr) << error;
    fluid_synth_t* h = synth->handle();

    // The shift binds tighter than the or, so this is 0x18C0: program 24 on channel 0. The next
    // line sends key 64 at velocity 95 the same way.
    EXPECT_EQ(synth->send(0xC0 | 24 << 8), 0);
    EXPECT_EQ(synth->send(0x90 | 64 << 8 | 95 << 16), 0);
    EXPECT_GT(peakFloat(h, ms100), 1e-3f);

    // Velocity 0 is a note-off: the note decays as after 0x80.
    synth->send(0x90 | 64 << 8);
    // Lets one second of the release pass before measuring, so that the comparison is made on the
    // tail of the note.
    peakFloat(h, 48000);
    const float afterZeroVelocity = peakFloat(h, ms100);
    synth->send(0x90 | 64 << 8 | 95 << 16);
    synth->send(0x80 | 64 << 8);
    peakFloat(h, 48000);
    const float afterNoteOff = peakFloat(h, ms100);
    EXPECT_NEAR(afterZeroVelocity, afterNoteOff, 1e-4f);

    // A held note silenced by the system reset.
    synth->send(0x90 | 60 << 8 | 100 << 16);
    // Controller 64 at 127 holds the sustain pedal down. With no note-off sent either, the note
    // goes silent only if the reset clears both.
    synth->send(0xB0 | 64 << 8 | 127 << 16);
    EXPECT_GT(peakFloat(h, ms100), 1e-3f);
    synth->reset();
    // One second for the remaining sound to die away before silence is measured.
    peakFloat(h, 48000);
    EXPECT_LT(peakFloat(h, ms100), 1e-4f);
    // Not exactly zero, because FluidSynth adds dither to its 16-bit output.
    EXPECT_LE(peakS16(h, ms100), 2);
}

TEST(Synth, RefusesNonChannelMessages)
{
    int error = 1;
    auto synth = tavlo::midi::testing::offlineSynth(soundFont, error);
    ASSERT_NE(synth, nullptr);
    // Status bytes on both sides of the channel messages, which span 0x80 to 0xEF: bare data bytes
    // below, system messages above.
    for (std::uint32_t status : {0x00u, 0x40u, 0x7Fu, 0xF0u, 0xF2u, 0xF8u, 0xFFu})
        EXPECT_EQ(synth->send(status | 0x10 << 8), -22) << status;
}

TEST(AlsaAbsent, ListsOnlyTheSynthesizer)
{
    if (sequencerPresent())
        GTEST_SKIP() << "/dev/snd/seq is present";
    // Port 0 is the built-in synthesizer, which needs no ALSA sequencer and so stays listed.
    EXPECT_EQ(listOutputPorts(), (std::vector<PortInfo>{{0, "FluidSynth (General MIDI)"}}));
    EXPECT_TRUE(listInputPorts().empty());
}

TEST(AlsaAbsent, OpeningAPortGivesAlsaError)
{
    if (sequencerPresent())
        GTEST_SKIP() << "/dev/snd/seq is present";
    int error = 0;
    // A port id is the client number times 256 plus the port, so 0x8000 means client 128, port 0.
    // Without the device node the sequencer cannot be opened, and ENOENT (-2) comes back.
    EXPECT_EQ(openOutput(0x8000, error), nullptr);
    EXPECT_EQ(error, -2);
    EXPECT_EQ(midiErrorText(error), snd_strerror(-2));
}

TEST(OpenOutput, NegativePortIsNeverOpened)
{
    int error = 0;
    EXPECT_EQ(openOutput(-1, error), nullptr);
    EXPECT_EQ(error, -22);
}

// Only channel messages may be encoded. A refused one must not leave bytes in the coder, since
// that would corrupt the message after it.
TEST(AlsaEncode, ChannelMessagesOnlyAndTwoByteProgramChange)
{
    snd_midi_event_t* coder = nullptr;
    ASSERT_EQ(snd_midi_event_new(32, &coder), 0);
    snd_midi_event_no_status(coder, 1);
    const struct {
        std::uint32_t message;
        int result;
        int type;
    } rows[] = {
        {0xC3 | 24 << 8, 0, SND_SEQ_EVENT_PGMCHANGE},
        {0xD1 | 40 << 8, 0, SND_SEQ_EVENT_CHANPRESS},
        {0x92 | 64 << 8 | 95 << 16, 0, SND_SEQ_EVENT_NOTEON},
        {0xB0 | 7 << 8 | 100 << 16, 0, SND_SEQ_EVENT_CONTROLLER},
        {0xE0 | 0 << 8 | 64 << 16, 0, SND_SEQ_EVENT_PITCHBEND},
        {0x40 | 1 << 8, -22, -1},
        {0xF0 | 1 << 8, -22, -1},
        {0xF2 | 1 << 8 | 2 << 16, -22, -1},  // song position: refused, not sent
        {0xF8, -22, -1},
    };
    for (const auto& r : rows) {
        snd_seq_event_t event;
        EXPECT_EQ(AlsaPort::encode(coder, r.message, &event), r.result) << std::hex << r.message;
        // The type is compared for accepted messages only; the -1 in the refused rows is never
        // looked at.
        if (r.result == 0)
            EXPECT_EQ(event.type, r.type) << std::hex << r.message;
    }
    // A refused message leaves nothing behind: the next one encodes whole.
    snd_seq_event_t event;
    // Program 3 on channel 5. Coming right after the refused rows, it would show bytes left over
    // from them.
    ASSERT_EQ(AlsaPort::encode(coder, 0xC5 | 3 << 8, &event), 0);
    EXPECT_EQ(event.data.control.channel, 5);
    EXPECT_EQ(event.data.control.value, 3);
    snd_midi_event_free(coder);
}

// A sequencer client of the test's own stands in for a device: the port
// lists name it, and an opened output reaches it.
TEST(AlsaLoopback, ListsPortsByNameAndSendsToThem)
{
    if (!sequencerPresent())
        GTEST_SKIP() << "no read-write /dev/snd/seq on this machine";
    snd_seq_t* probe = nullptr;
    // Non-blocking, so that reading from an empty queue returns a negative code, which the wait
    // loop below relies on.
    ASSERT_EQ(snd_seq_open(&probe, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK), 0);
    snd_seq_set_client_name(probe, "Loopback Probe");
    // Readable and writable, both open to subscription, so that the one port shows up in the input
    // list and the output list.
    const int port = snd_seq_create_simple_port(
        probe, "Sink",
        SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    // Client in the upper bits, port in the low byte: client 128 with port 0 would be 32768.
    const int id = snd_seq_client_id(probe) << 8 | port;
    const PortInfo expected{id, "Loopback Probe / Sink [" + std::to_string(port) + "]"};
    for (const auto& list : {listOutputPorts(), listInputPorts()})
        EXPECT_EQ(std::count(list.begin(), list.end(), expected), 1);

    int error = 0;
    auto out = openOutput(id, error);
    ASSERT_TRUE(out) << midiErrorText(error);
    // The concrete type is needed to reach the sequencer handle and the port that the output made
    // for itself.
    auto* alsa = dynamic_cast<AlsaPort*>(out.get());
    ASSERT_TRUE(alsa);
    snd_seq_port_info_t* info = nullptr;
    // Allocated on the stack by the macro, so there is nothing to free.
    snd_seq_port_info_alloca(&info);
    ASSERT_EQ(snd_seq_get_port_info(alsa->seq, alsa->ownPort, info), 0);
    EXPECT_EQ(snd_seq_port_info_get_capability(info), 129u);
    EXPECT_EQ(snd_seq_port_info_get_type(info), 0x100002u);

    EXPECT_EQ(out->send(0x403C90), 0);
    snd_seq_event_t* event = nullptr;
    // Delivery is not immediate, so this tries up to 500 times with a millisecond between, about
    // half a second in all. If nothing comes, the event stays null and the assertion below ends
    // the test.
    for (int i = 0; i < 500 && snd_seq_event_input(probe, &event) < 0; ++i)
        usleep(1000);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(event->data.note.note, 60);
    EXPECT_EQ(event->data.note.velocity, 64);
    out.reset();
    snd_seq_close(probe);
}
