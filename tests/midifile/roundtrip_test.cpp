// Files of the MIDI writer read back by the MIDI import reader.

#include "midifile/midireader.h"
#include "midifile/midiwriter.h"

#include <QBuffer>

#include <gtest/gtest.h>

using tavlo::midi::Event;
using tavlo::midi::MetaEvent;
using tavlo::midi::packMessage;
using tavlo::midi::Sequence;

// Checks only what the import reader reports, after the writer has put the sequence into an
// in-memory buffer.
TEST(MidiRoundTrip, WrittenSequencesReadBack)
{
    Sequence sequence;
    sequence.trackNames = {"Guitar"};
    const auto event = [](std::int64_t tick, int status, int key, int velocity) {
        Event e;
        e.tick = tick;
        e.message = packMessage(status, key, velocity);
        e.track = 0;
        return e;
    };
    // The last note ends at 2880 but the sequence at 3360, so the endTick check below tells the
    // end of the sequence from the last note-off.
    sequence.ownEvents = {event(0, 0x90, 60, 100), event(960, 0x80, 60, 0), event(960, 0x90, 64, 80),
                          event(2880, 0x80, 64, 0)};
    // 1 bpm is 60,000,000 microseconds per quarter, too long for a 24-bit tempo field; the longest
    // value, 16,777,215, is about 3.58 bpm and reads back as 4. 1000 bpm reads back as 999, the
    // top of the import range.
    sequence.tempo = {{0, 1}, {960, 120}, {1920, 1000}};
    // The denominator is stored as a power of two: 3 gives 2^3 = 8, so this is 7/8.
    sequence.metaEvents = {MetaEvent{0, 0x58, {7, 3, 24, 8}}};
    sequence.endTick = 3360;

    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    tavlo::midiExport::writeMidiFile(sequence, buffer);
    const tavlo::midiImport::File file = tavlo::midiImport::read(buffer.data());

    ASSERT_EQ(file.tracks.size(), 2u);
    EXPECT_EQ(file.tracks[0].name, QStringLiteral("Tempo"));
    EXPECT_TRUE(file.tracks[0].notes.empty());
    EXPECT_EQ(file.tracks[1].name, QStringLiteral("Guitar"));
    std::vector<std::array<int, 4>> notes;
    for (const auto& n : file.tracks[1].notes)
        notes.push_back({n.start, n.end, n.key, n.velocity});
    EXPECT_EQ(notes, (std::vector<std::array<int, 4>>{{0, 960, 60, 100}, {960, 2880, 64, 80}}));
    std::vector<int> bpms;
    for (const auto& t : file.tempos)
        bpms.push_back(t.bpm);
    EXPECT_EQ(bpms, (std::vector<int>{4, 120, 999}));
    ASSERT_EQ(file.timeSignatures.size(), 1u);
    EXPECT_EQ(file.timeSignatures[0].numerator, 7);
    EXPECT_EQ(file.timeSignatures[0].denominator, 8);
    EXPECT_EQ(file.endTick, 3360);
}
