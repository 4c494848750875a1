// The hand-built audition sequences, the beat preview of one beat and the
// MIDI input's event decoding.

#include "playback/auditions.h"
#include "playback/output.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavlo;
using namespace tavlo::midi;

namespace {

// The message keeps the status byte lowest, then the two data bytes: 0x5F4090 is a note-on (0x90)
// on channel 0 for key 0x40 with velocity 0x5F.
struct Sent {
    std::int64_t tick;
    std::uint32_t message;  // without the port byte
    int order;
};

// Checks the fields it drops on the way, so a test that calls it also covers track -1, no mixer
// control and port 0 for each event.
std::vector<Sent> sent(const Sequence& sequence)
{
    std::vector<Sent> out;
    for (const Event& e : sequence.eventList()) {
        EXPECT_EQ(e.track, -1);
        EXPECT_FALSE(e.mixerControlled);
        EXPECT_EQ(e.message >> 24, 0u) << "port index 0";
        out.push_back({e.tick, e.message & 0xFFFFFF, e.order});
    }
    return out;
}

// Collects note-on ticks for kind 0x90 and note-off ticks for 0x80, in list order. A note-on with
// velocity 0 counts as a note-off, as MIDI defines it. A negative key accepts every key.
std::vector<std::int64_t> ticksOf(const Sequence& sequence, int kind, int key = -1)
{
    std::vector<std::int64_t> ticks;
    for (const Event& e : sequence.eventList()) {
        const bool on = (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) > 0;
        const bool off = (e.message & 0xF0) == 0x80 || ((e.message & 0xF0) == 0x90 && !on);
        if (((kind == 0x90 && on) || (kind == 0x80 && off)) && (key < 0 || int((e.message >> 8) & 0x7F) == key))
            ticks.push_back(e.tick);
    }
    return ticks;
}

std::vector<int> keysOn(const Sequence& sequence)
{
    std::vector<int> keys;
    for (const Event& e : sequence.eventList())
        if ((e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) > 0)
            keys.push_back(int((e.message >> 8) & 0x7F));
    return keys;
}

}  // namespace

TEST(Auditions, PitchSequencesKeepTheirPlaceInTime)
{
    // Pitches sit 480 ticks apart and sound for 384. 200 is no MIDI key and is left out, yet its
    // slot stays: 45 starts at 2 * 480 = 960 and ends at 1344, and the sequence ends after three
    // slots at 1440.
    const Sequence s = pitchSequence({40, 200, 45}, 2, 25, 3, false);
    EXPECT_EQ(ticksOf(s, 0x90), (std::vector<std::int64_t>{0, 960}));
    EXPECT_EQ(ticksOf(s, 0x80), (std::vector<std::int64_t>{384, 1344}));
    EXPECT_EQ(s.endTick, 1440);
    ASSERT_GE(s.eventList().size(), 2u);
    const std::vector<Sent> events = sent(s);
    // 0x0300B2 is controller 0 with value 3 on channel 2, and 0x19C2 is program 25 there. The bank
    // has to come first, since it takes effect with the program change that follows.
    EXPECT_EQ(events[0].message, 0x0300B2u) << "bank select first";
    EXPECT_EQ(events[0].order, 0);
    EXPECT_EQ(events[1].message, 0x19C2u) << "then the program";
    EXPECT_EQ(events[1].order, 1);
    ASSERT_EQ(s.tempo.size(), 1u);
    EXPECT_EQ(s.tempo[0].bpm, 120);

    EXPECT_EQ(pitchSequence({}, 0, 0, 0, false).endTick, 384);
    // The last argument adds each pitch an octave higher: 60 brings 72 along, while 120 + 12 = 132
    // exceeds 127 and is dropped alone.
    EXPECT_EQ(keysOn(pitchSequence({120}, 0, 0, 0, true)), std::vector<int>{120}) << "132 is out of range";
    EXPECT_EQ(keysOn(pitchSequence({60}, 0, 0, 0, true)), (std::vector<int>{60, 72}));
}

TEST(Auditions, ScalesReleaseEachNoteBeforeTheNext)
{
    const Sequence s = scaleSequence({60, 62, 64, 65, 67, 69, 71, 72}, 1, 30);
    EXPECT_EQ(s.endTick, 3840);
    EXPECT_EQ(sent(s).front().message, 0x1EC1u);
    // Holds the keys that are on. Each note-on requires it to be empty, so on a shared tick the
    // release of the previous note has to come first in the list.
    std::vector<int> sounding;
    for (const Event& e : s.eventList()) {
        const int key = int((e.message >> 8) & 0x7F);
        if ((e.message & 0xF0) == 0x90) {
            EXPECT_TRUE(sounding.empty()) << "note " << key << " at " << e.tick;
            sounding.push_back(key);
        } else if ((e.message & 0xF0) == 0x80) {
            sounding.erase(std::find(sounding.begin(), sounding.end(), key));
        }
    }
    EXPECT_EQ(scaleSequence({}, 0, 0).endTick, 480);
}

TEST(Auditions, ChordsSetTheChannelUpThenSoundTogether)
{
    const Sequence s = chordSequence({36, 38}, 9, 0, 0, 100, 64);
    EXPECT_EQ(s.tailMs, 180);
    EXPECT_EQ(s.endTick, 960);
    // The order field ranks the set-up first (0, then 1 for expression at 127 and the pitch bend
    // at its centre, 64), note-offs next (2) and note-ons last (3).
    for (const Sent& e : sent(s)) {
        const int kind = int(e.message & 0xF0);
        EXPECT_EQ(e.message & 0x0F, 9u);
        const int data1 = int((e.message >> 8) & 0x7F);
        if (kind == 0x90) {
            EXPECT_EQ(e.order, 3);
            EXPECT_EQ(e.tick, 0);
            EXPECT_EQ(e.message >> 16, 0x5Fu);
        } else if (kind == 0x80) {
            EXPECT_EQ(e.order, 2);
            EXPECT_EQ(e.tick, 960);
        } else if ((kind == 0xB0 && data1 == 11) || kind == 0xE0) {
            EXPECT_EQ(e.order, 1);
            EXPECT_EQ(e.message >> 16, kind == 0xE0 ? 64u : 127u);
        } else {
            EXPECT_EQ(e.order, 0) << std::hex << e.message;
        }
    }
}

TEST(Auditions, DeviceSampleClickAndInstrumentNotes)
{
    const std::vector<Sent> sample = sent(deviceSampleSequence());
    ASSERT_EQ(sample.size(), 3u);
    EXPECT_EQ(sample[0].message, 0x18C0u);
    EXPECT_EQ(sample[1].message, 0x5F4090u);
    EXPECT_EQ(sample[2].message, 0x004080u);
    EXPECT_EQ(sample[2].tick, 960);
    // 37 + 128 = 165 keeps its low seven bits, which is 37 or 0x25 again. The release is compared
    // on its two low bytes, leaving its velocity open.
    const Sequence click = metronomeClickSequence(37 + 128, 127);
    const std::vector<Sent> clicks = sent(click);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].message, 0x7F2599u) << "key limited to 7 bits";
    EXPECT_EQ(clicks[1].message & 0xFFFF, 0x2589u);
    EXPECT_EQ(clicks[1].tick, 240);
    EXPECT_EQ(click.endTick, 240);
    EXPECT_EQ(instrumentSamplePitches(true), (std::vector<int>{36, 38, 42}));
    EXPECT_EQ(instrumentSamplePitches(false), (std::vector<int>{60, 64, 67})) << "a track without strings";
    EXPECT_EQ(instrumentSamplePitches(false, {43, 38, 33, 28}), (std::vector<int>{43, 38, 33, 28}));
    EXPECT_EQ(instrumentSamplePitches(true, {43, 38, 33, 28}), (std::vector<int>{36, 38, 42}));
}

namespace {

// String 1 is the highest, so the open strings 1 and 2 used below are keys 64 and 59.
Track guitar()
{
    Track t;
    t.stringCount = 6;
    t.tuning = {64, 59, 55, 50, 45, 40};
    t.channel = 0;
    t.instrument = 25;
    return t;
}

Beat beatAt(int start, int value, int status, std::vector<Note> notes)
{
    Beat b;
    b.start = start;
    b.value = value;
    b.ticks = beatTicks(value, false, 1, 1);
    b.status = status;
    b.notes = std::move(notes);
    return b;
}

Note noteOn(int string, int fret, int type = 1)
{
    Note n;
    n.string = string;
    n.fret = fret;
    n.type = type;
    return n;
}

}  // namespace

TEST(BeatPreviews, OneSecondOfTheBeatAtTheCursor)
{
    Note grace = noteOn(1, 5);
    grace.hasGrace = true;
    grace.graceFret = 3;
    grace.graceDuration = 32;
    grace.graceVelocity = 95;
    struct Case {
        const char* name;
        Beat beat;
        int tempo;
        std::int64_t endTick;   // -1: no events at all
        std::int64_t mainOnAt;  // tick of the main note's note-on (key 69 or 64)
        int bpm;
    };
    // At 960 ticks a quarter, one second is tempo * 16 ticks: 1920 at 120 and 960 at 60, and
    // longer beats are cut there. The grace note takes a thirty-second, 120 ticks, so its main
    // note starts at 120 and ends at 120 + 960 = 1080.
    const Case cases[] = {
        {"whole note at 120", beatAt(960, 1, 1, {noteOn(1, 0)}), 120, 1920, 0, 120},
        {"whole note at 60", beatAt(960, 1, 1, {noteOn(1, 0)}), 60, 960, 0, 60},
        {"tied note", beatAt(960, 2, 1, {noteOn(1, 0, 2)}), 120, 1920, 0, 120},
        {"grace before the beat", beatAt(960, 4, 1, {grace}), 120, 1080, 120, 120},
        {"tempo above the range", beatAt(960, 4, 1, {noteOn(1, 0)}), 2000, 960, 0, 1000},
        {"rest", beatAt(960, 4, 2, {}), 120, -1, 0, 0},
        {"empty beat", beatAt(960, 4, 1, {}), 120, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Bar bar;
        bar.start = 960;
        // The second beat is a decoy: its key 59 would sound if the preview ran on past the beat
        // at tick 960.
        bar.beats = {c.beat, beatAt(1920, 4, 1, {noteOn(2, 0)})};
        const Sequence s = renderBeatPreview(guitar(), bar, 960, 0, c.tempo, Json::object(), -2);
        if (c.endTick < 0) {
            EXPECT_TRUE(s.eventList().empty()) << c.name;
            EXPECT_EQ(s.endTick, 0) << c.name;
            continue;
        }
        EXPECT_EQ(s.endTick, c.endTick) << c.name;
        EXPECT_EQ(s.tailMs, 0) << c.name;
        ASSERT_FALSE(s.tempo.empty()) << c.name;
        EXPECT_EQ(s.tempo.front().bpm, c.bpm) << c.name;
        const int mainKey = c.beat.notes[0].fret + 64;
        const std::vector<std::int64_t> on = ticksOf(s, 0x90, mainKey);
        ASSERT_EQ(on.size(), 1u) << c.name;
        EXPECT_EQ(on[0], c.mainOnAt) << c.name;
        EXPECT_EQ(ticksOf(s, 0x80, mainKey).size(), 1u) << c.name << ": every note is released";
        EXPECT_TRUE(ticksOf(s, 0x90, 59).empty()) << c.name << ": only the beat at the tick";
        for (const Event& e : s.eventList())
            EXPECT_LE(e.tick, c.tempo > 1000 ? 16000 : c.tempo * 16) << c.name;
    }
}

TEST(MidiInputPort, DecodesOnlyTheConnectedDevicesChannelMessages)
{
    snd_midi_event_t* coder = nullptr;
    ASSERT_GE(snd_midi_event_new(32, &coder), 0);
    // Turns running status off, so that a decoded message starts with its own status byte even
    // after one of the same kind.
    snd_midi_event_no_status(coder, 1);
    // The note and control data share memory in the event's union, with the channel in the same
    // place, so this serves either kind of event. The program number is written afterwards.
    const auto event = [](int type, int client, int port) {
        snd_seq_event_t e;
        snd_seq_ev_clear(&e);
        e.type = snd_seq_event_type_t(type);
        e.source.client = static_cast<unsigned char>(client);
        e.source.port = static_cast<unsigned char>(port);
        e.data.note.channel = 2;
        e.data.note.note = 60;
        e.data.note.velocity = 100;
        e.data.control.channel = 2;
        return e;
    };
    struct Case {
        const char* name;
        snd_seq_event_t event;
        std::uint32_t message;
    };
    snd_seq_event_t program = event(SND_SEQ_EVENT_PGMCHANGE, 20, 0);
    program.data.control.value = 5;
    const Case cases[] = {
        {"note-on", event(SND_SEQ_EVENT_NOTEON, 20, 0), 0x643C92},
        {"note-off", event(SND_SEQ_EVENT_NOTEOFF, 20, 0), 0x643C82},
        {"two-byte message", program, 0x05C2},
        {"another client", event(SND_SEQ_EVENT_NOTEON, 21, 0), 0},
        {"another port", event(SND_SEQ_EVENT_NOTEON, 20, 1), 0},
        {"clock", event(SND_SEQ_EVENT_CLOCK, 20, 0), 0},
        {"start", event(SND_SEQ_EVENT_START, 20, 0), 0},
    };
    // 0x1400 names the source as client 20 (0x14) in the high byte and port 0 in the low one. A
    // result of 0 stands for an event that is not passed on, be it from another source or a clock
    // or start message.
    for (const Case& c : cases)
        EXPECT_EQ(decodeInputEvent(coder, c.event, 0x1400), c.message) << c.name;
    snd_midi_event_free(coder);

    // Starts from an existing port to show that a failed open resets the owner; -22 is -EINVAL on
    // Linux. Polling has to cope with a null owner as well as a port that was not opened.
    std::unique_ptr<AlsaPort> owner = std::make_unique<AlsaPort>();
    EXPECT_EQ(openInput(owner, 0), -22);
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(pollInput(owner).empty());
    EXPECT_TRUE(pollInput(std::make_unique<AlsaPort>()).empty()) << "a port without a sequencer";
}
