/*
 * Checks the MIDI file writer byte by byte against hand-written expected output. Small helpers
 * build a sequence in memory, run it through either the whole-file writer or the single-track
 * encoder, and hand back plain byte vectors that can be compared directly. Whole-file tests split
 * the result into chunk bodies, while the track-body table calls the encoder without a name so
 * that the expected bytes stay short. Failure tests turn a thrown runtime_error into its message,
 * and a device with a byte limit stands in for a full disk.
 */
#include "midifile/midiwriter.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using tavlo::midi::Event;
using tavlo::midi::MetaEvent;
using tavlo::midi::packMessage;
using tavlo::midi::Sequence;
using tavlo::midi::TempoPoint;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Exceptions from the writer pass straight through, which the failure tests rely on when they wrap
// this call in errorOf.
Bytes fileBytes(const Sequence& sequence)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    tavlo::midiExport::writeMidiFile(sequence, buffer);
    return Bytes(data.begin(), data.end());
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The chunk bodies of a written file, header excluded.
std::vector<Bytes> chunkBodies(const Bytes& file)
{
    std::vector<Bytes> bodies;
    // The header chunk takes 14 bytes: a 4-byte tag, a 4-byte length and 6 bytes of data. The
    // first track chunk starts right behind it.
    std::size_t at = 14;
    while (at + 8 <= file.size()) {
        // The length is big-endian. Each of the upper bytes is widened before its shift, so a high
        // byte cannot run into the sign bit of an int.
        const std::size_t length = std::size_t(file[at + 4]) << 24 | std::size_t(file[at + 5]) << 16
                                   | std::size_t(file[at + 6]) << 8 | file[at + 7];
        // The end of the body comes from the length field alone, so the input must be a complete
        // file.
        bodies.emplace_back(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 8 + length;
    }
    return bodies;
}

// Several callers pass an endTick of 0, which lies at or before their events, so the end-of-track
// event then follows with a delta of 0.
Sequence oneTrack(std::vector<Event> events, std::int64_t endTick = 1920)
{
    Sequence sequence;
    sequence.trackNames = {"Track 1"};
    sequence.ownEvents = std::move(events);
    sequence.endTick = endTick;
    return sequence;
}

// The defaults give a note-on on the first channel, key 60, velocity 100, port 0, on the first
// named track.
Event note(std::int64_t tick, int status = 0x90, int data1 = 0x3C, int data2 = 0x64, int port = 0, int track = 0)
{
    Event event;
    event.tick = tick;
    event.message = packMessage(status, data1, data2, port);
    event.track = track;
    return event;
}

// Encodes only tempo and meta events. The empty name leaves out the track name event, so the body
// starts with the first real delta.
Bytes conductorBody(const Sequence& sequence)
{
    return tavlo::midiExport::encodeMidiTrack(sequence, "", {}, sequence.tempo, sequence.metaEvents);
}

// Encodes only the sequence's own events. The pointers refer into the caller's sequence, which
// lives until the encoded bytes are returned.
Bytes ownBody(const Sequence& sequence)
{
    std::vector<const Event*> events;
    for (const Event& event : sequence.ownEvents)
        events.push_back(&event);
    return tavlo::midiExport::encodeMidiTrack(sequence, "", events, {}, {});
}

// An empty result means that nothing was thrown. Exceptions other than runtime_error are not
// caught here and fail the test.
std::string errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

// Accepts only the first `limit` bytes.
class ShortDevice : public QIODevice {
public:
    explicit ShortDevice(qint64 limit) : limit(limit)
    {
        // The error text is set after opening, so that opening the device cannot reset it.
        open(QIODevice::WriteOnly);
        setErrorString("disk full");
    }
    qint64 written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        // A write that crosses the limit is accepted in part. With a limit of 20, a 14-byte write
        // is taken whole and a following 12-byte write gets only 6. Once full, the device reports
        // 0 bytes, not -1.
        const qint64 accepted = std::min(size, limit - written);
        written += accepted;
        return accepted;
    }

private:
    qint64 limit;
};

}  // namespace

TEST(MidiWriter, EmptySequenceIsOneUnnamedFormatZeroTrack)
{
    // The header says format 0, one track and 0x03C0 = 960 ticks per quarter. The track body is
    // just the 4-byte end-of-track event, 26 bytes in all.
    EXPECT_EQ(fileBytes(Sequence{}), (Bytes{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 0x4D, 0x54,
                                            0x72, 0x6B, 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiWriter, OneTrackFileLayout)
{
    const Bytes file = fileBytes(oneTrack({note(960)}));
    // Bytes 8 to 11 hold format 1 and a count of two: the tempo chunk plus the one named track.
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 12), (Bytes{0, 1, 0, 2}));
    const std::vector<Bytes> bodies = chunkBodies(file);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(Bytes(bodies[0].begin(), bodies[0].begin() + 9), concat({{0x00, 0xFF, 0x03, 0x05}, text("Tempo")}));
    // 0x87 0x40 is 7 x 128 + 64 = 960. It appears twice because the note is at 960 and the end
    // tick 1920 lies another 960 later.
    EXPECT_EQ(bodies[1], concat({{0x00, 0xFF, 0x03, 0x07}, text("Track 1"),
                                 {0x87, 0x40, 0x90, 0x3C, 0x64, 0x87, 0x40, 0xFF, 0x2F, 0x00}}));
}

TEST(MidiWriter, TrackBodies)
{
    auto withTempo = [](std::vector<TempoPoint> tempo, std::vector<MetaEvent> meta = {}) {
        Sequence sequence;
        sequence.tempo = std::move(tempo);
        sequence.metaEvents = std::move(meta);
        return sequence;
    };
    struct Case {
        const char* what;
        Bytes body;
        Bytes expected;
    };
    // The port counts as 0 at the start, so a port event appears only for another port, and it
    // takes over the delta of the event behind it. Program change and channel pressure carry one
    // data byte, so the 99 is dropped. 120 bpm is 60,000,000 / 120 = 500,000 microseconds, or 07
    // A1 20. An end tick of 100 behind a note at 200 gives a final delta of 0.
    const std::vector<Case> cases = {
        {"other port", ownBody(oneTrack({note(960, 0x90, 0x3C, 0x64, 2)}, 0)),
         {0x87, 0x40, 0xFF, 0x21, 0x01, 0x02, 0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
        {"port meta only where the port changes",
         ownBody(oneTrack({note(0, 0x90, 1, 1, 1), note(0, 0x80, 1, 0, 1), note(0, 0x90, 2, 1, 0)}, 0)),
         {0x00, 0xFF, 0x21, 0x01, 0x01, 0x00, 0x90, 1, 1, 0x00, 0x80, 1, 0, 0x00, 0xFF, 0x21, 0x01, 0x00, 0x00, 0x90, 2,
          1, 0x00, 0xFF, 0x2F, 0x00}},
        {"program change, pressure and bend sizes",
         ownBody(oneTrack({note(0, 0xC0, 25, 99), note(0, 0xD3, 10, 99), note(0, 0xE0, 0x00, 0x40)}, 0)),
         {0x00, 0xC0, 25, 0x00, 0xD3, 10, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
        {"data bytes masked to seven bits", ownBody(oneTrack({note(0, 0x90, 0xBC, 0xE4)}, 0)),
         {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
        {"marker, tempo, note at one tick",
         [] {
             // Neither body helper passes events and tempo together, so this case calls the
             // encoder itself. At equal ticks the order is meta event, tempo, note, and only the
             // first carries the delta of 10.
             Sequence sequence = oneTrack({note(10)}, 0);
             sequence.tempo = {{10, 120}};
             sequence.metaEvents = {{10, 0x06, {'A'}}};
             std::vector<const Event*> events{&sequence.ownEvents[0]};
             return tavlo::midiExport::encodeMidiTrack(sequence, "", events, sequence.tempo, sequence.metaEvents);
         }(),
         {0x0A, 0xFF, 0x06, 0x01, 'A', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF,
          0x2F, 0x00}},
        {"120 bpm", conductorBody(withTempo({{0, 120}})),
         {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}},
        {"0 bpm held to the largest value", conductorBody(withTempo({{0, 0}})),
         {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x2F, 0x00}},
        {"end tick before the last event", ownBody(oneTrack({note(200)}, 100)),
         {0x81, 0x48, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.body, c.expected) << c.what;
}

TEST(MidiWriter, EventsOutsideTheNamedTracksGoToTheConductor)
{
    // Only index 0 has a name here. Notes with a negative index or one past the names must not get
    // lost, so they land in the tempo chunk.
    for (int track : {-1, -2, 1, 7}) {
        Sequence sequence = oneTrack({note(0, 0x90, 0x3C, 0x64, 0, track)}, 0);
        const std::vector<Bytes> bodies = chunkBodies(fileBytes(sequence));
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(bodies[0], concat({{0x00, 0xFF, 0x03, 0x05}, text("Tempo"), {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}}))
            << track;
        EXPECT_EQ(bodies[1], concat({{0x00, 0xFF, 0x03, 0x07}, text("Track 1"), {0x00, 0xFF, 0x2F, 0x00}})) << track;
    }
}

TEST(MidiWriter, VariableLengthQuantities)
{
    // Each byte holds seven bits, with the top bit set on all but the last: 128 splits into 1 and
    // 0, giving 81 00. The last case is the largest value that fits in four bytes.
    const std::vector<std::pair<std::uint64_t, Bytes>> cases = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {0x3FFF, {0xFF, 0x7F}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const auto& [value, expected] : cases) {
        Bytes out;
        tavlo::midiExport::writeVariableLength(out, value);
        EXPECT_EQ(out, expected) << value;
    }
}

TEST(MidiWriter, Failures)
{
    const std::string limit = "MIDI delta time exceeds file limit";
    const std::string unsorted = "Unsorted MIDI metadata.";
    auto writeOf = [](Sequence sequence) { return [sequence] { fileBytes(sequence); }; };
    Sequence unsortedEvents = oneTrack({note(20), note(10)});
    Sequence unsortedTempo;
    unsortedTempo.tempo = {{20, 120}, {10, 90}};
    Sequence unsortedMeta;
    unsortedMeta.metaEvents = {{20, 0x06, {}}, {10, 0x06, {}}};
    // 0x10000000 needs 29 bits, one more than four length bytes can hold. The limit applies to the
    // delta: with an end tick of 0, lastDeltaFits has one delta at the maximum and then a 0.
    Sequence farEvent = oneTrack({note(0x10000000)}, 0);
    Sequence farEnd = oneTrack({}, 0x10000000);
    Sequence lastDeltaFits = oneTrack({note(0x0FFFFFFF)}, 0);
    EXPECT_EQ(errorOf(writeOf(unsortedEvents)), unsorted);
    EXPECT_EQ(errorOf(writeOf(unsortedTempo)), unsorted);
    EXPECT_EQ(errorOf(writeOf(unsortedMeta)), unsorted);
    EXPECT_EQ(errorOf(writeOf(farEvent)), limit);
    EXPECT_EQ(errorOf(writeOf(farEnd)), limit);
    EXPECT_EQ(errorOf(writeOf(lastDeltaFits)), "");
    EXPECT_EQ(errorOf([] {
                  Bytes out;
                  tavlo::midiExport::writeVariableLength(out, 0x10000000);
              }),
              limit);
}

TEST(MidiWriter, TooManyTracksWritesNothing)
{
    Sequence sequence;
    // The tempo chunk counts too: 65535 names make 65536 chunks, more than the 16-bit count in the
    // header can hold. After one pop_back the total is 65535, which fits.
    sequence.trackNames.assign(65535, "t");
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(errorOf([&] { tavlo::midiExport::writeMidiFile(sequence, buffer); }), "Too many tracks for a MIDI file.");
    // The count must be checked before the first byte goes out, so a refused sequence leaves the
    // target untouched.
    EXPECT_TRUE(data.isEmpty());
    sequence.trackNames.pop_back();
    EXPECT_EQ(errorOf([&] { tavlo::midiExport::writeMidiFile(sequence, buffer); }), "");
}

TEST(MidiWriter, ShortWriteThrowsTheDeviceError)
{
    // The limits stop the write at the start, inside the header, right after it, inside the track
    // chunk's tag and length, and one byte before the end of the 26.
    for (qint64 limit : {0, 13, 14, 20, 25}) {
        ShortDevice device(limit);
        EXPECT_EQ(errorOf([&] { tavlo::midiExport::writeMidiFile(Sequence{}, device); }), "disk full") << limit;
    }
    ShortDevice enough(26);
    EXPECT_EQ(errorOf([&] { tavlo::midiExport::writeMidiFile(Sequence{}, enough); }), "");
}
