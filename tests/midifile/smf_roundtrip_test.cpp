// Small sequences written and read back by the test's own strict reader and
// by the program's import reader: notes, tempos, time signatures, ports and
// names survive the file.

#include "midifile/midireader.h"
#include "midifile/midiwriter.h"
#include "smfread.h"

#include <QBuffer>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace tavlo;

namespace {

// The common form in which the notes of a case and the notes found in the file are compared. Times
// are absolute ticks, and the defaulted equality covers every field, so a wrong port or track
// fails as surely as a wrong key.
struct WrittenNote {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int key = 0;
    int velocity = 0;
    int channel = 0;
    int port = 0;
    int track = 0; // 0-based score track (chunk - 1)

    friend bool operator==(const WrittenNote&, const WrittenNote&) = default;
};

// Lets gtest print readable notes when two lists differ; it has to stay in the namespace of
// WrittenNote to be found by argument lookup.
std::ostream& operator<<(std::ostream& out, const WrittenNote& n)
{
    return out << "{" << n.start << "-" << n.end << " key " << n.key << " vel " << n.velocity << " ch " << n.channel
               << " port " << n.port << " track " << n.track << "}";
}

struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<WrittenNote> notes;
    std::vector<midi::TempoPoint> tempo;
    std::vector<midi::MetaEvent> meta;
    // Ends each note with a note-on of velocity 0 (status 0x90) instead of a note-off (0x80); both
    // must read back as the same note.
    bool zeroVelocityOffs = false;
    // 60,000,000 / bpm where that fits the field, so 120 gives 500000 and 1000 gives 60000.
    std::vector<std::uint32_t> expectedTempo; // microseconds per quarter, in order
};

// Turns each note into an on and an off event. The pairs are appended note by note, so the list is
// out of time order until it is sorted: in the two-track case the bass note at tick 0 follows the
// end of c4 at 1920.
midi::Sequence sequenceOf(const Case& c)
{
    midi::Sequence s;
    s.trackNames = c.names;
    s.tempo = c.tempo;
    s.metaEvents = c.meta;
    for (const WrittenNote& n : c.notes) {
        // The channel is ORed into the low four bits of the status, so it must stay within 0..15;
        // the port travels beside the three message bytes.
        s.ownEvents.push_back({n.start, midi::packMessage(0x90 | n.channel, n.key, n.velocity, n.port), 1, n.track});
        const int off = c.zeroVelocityOffs ? 0x90 : 0x80;
        s.ownEvents.push_back({n.end, midi::packMessage(off | n.channel, n.key, 0, n.port), 0, n.track});
        s.endTick = std::max(s.endTick, n.end);
    }
    midi::sortEvents(s.ownEvents);
    return s;
}

// Pairs ons with offs per chunk, port, channel and key. When one key sounds twice at once, the
// first off closes the oldest note. An off with no open note is ignored.
std::vector<WrittenNote> notesOf(const smftest::File& file)
{
    std::vector<WrittenNote> out;
    // Holds indexes into the result rather than pointers, since the vector may move its elements
    // as it grows.
    std::map<std::tuple<std::size_t, int, int, int>, std::vector<std::size_t>> open;
    for (std::size_t c = 0; c < file.chunks.size(); ++c)
        for (const smftest::FileEvent& e : file.chunks[c].events) {
            const auto key = std::make_tuple(c, e.port, e.status & 15, e.data1);
            if (smftest::isNoteOn(e)) {
                open[key].push_back(out.size());
                // The end stays -1 if no off follows, which matches no expected note. Chunk 0
                // gives track -1, which the test uses to spot notes in the conductor chunk.
                out.push_back({e.tick, -1, e.data1, e.data2, e.status & 15, e.port, int(c) - 1});
            } else if (smftest::isNoteOff(e) && !open[key].empty()) {
                out[open[key].front()].end = e.tick;
                open[key].erase(open[key].begin());
            }
        }
    return out;
}

}  // namespace

TEST(MidiFileRoundTrip, SmallSequences)
{
    const WrittenNote c4{960, 1920, 60, 100, 0, 0, 0};
    const WrittenNote e4{1920, 2880, 64, 90, 0, 0, 0};
    const Case cases[] = {
        {"plain notes", {"Guitar"}, {c4, e4, {2880, 3840, 67, 1, 0, 0, 0}}, {{0, 120}}, {}, false, {500000}},
        {"two tracks", {"Lead", "Bass"}, {c4, {0, 3840, 40, 127, 1, 0, 1}}, {{0, 120}}, {}, false, {500000}},
        // 1 bpm needs more than 24 bits: the longest quarter is written.
        {"tempos 1, 120 and 1000",
         {"T"},
         {c4},
         {{0, 1}, {960, 120}, {1920, 1000}},
         {},
         false,
         {0xFFFFFF, 500000, 60000}},
        {"a 7/8 bar", {"T"}, {c4}, {{0, 120}}, {{0, 0x58, {7, 3, 24, 8}}}, false, {500000}},
        {"a 3/64 bar", {"T"}, {c4}, {{0, 120}}, {{0, 0x58, {3, 6, 24, 8}}}, false, {500000}},
        {"a two-port track", {"T"}, {c4, {960, 1920, 60, 80, 0, 1, 0}, {1920, 2000, 61, 70, 5, 1, 0}},
         {{0, 120}}, {}, false, {500000}},
        {"velocity-0 note-offs", {"T"}, {c4, e4, {1920, 1921, 64, 50, 3, 0, 0}}, {{0, 120}}, {}, true, {500000}},
        {"a track named \u00c7a", {"\u00c7a"}, {c4}, {{0, 120}}, {}, false, {500000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const midi::Sequence sequence = sequenceOf(c);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        midiExport::writeMidiFile(sequence, buffer);
        smftest::File file;
        // The strict reader returns an empty string on success. A failed ASSERT leaves the whole
        // test, so the cases after this one do not run.
        ASSERT_EQ(smftest::read(buffer.data(), file), "");

        ASSERT_EQ(file.chunks.size(), c.names.size() + 1);
        EXPECT_EQ(file.chunks[0].name, "Tempo");
        for (std::size_t t = 0; t < c.names.size(); ++t)
            EXPECT_EQ(file.chunks[t + 1].name, c.names[t]);
        const std::vector<WrittenNote> read = notesOf(file);
        for (const WrittenNote& n : read)
            EXPECT_GE(n.track, 0) << "a note in the conductor chunk";
        std::vector<WrittenNote> expected = c.notes;
        // The file yields notes chunk by chunk in event order, which need not be the order of the
        // case, so both lists are sorted alike. The port is part of the order because the two-port
        // case has two notes at tick 960 on the same channel and key.
        auto order = [](const WrittenNote& a, const WrittenNote& b) {
            return std::tie(a.track, a.start, a.port, a.channel, a.key) < std::tie(b.track, b.start, b.port, b.channel, b.key);
        };
        std::vector<WrittenNote> actual = read;
        std::sort(expected.begin(), expected.end(), order);
        std::sort(actual.begin(), actual.end(), order);
        EXPECT_EQ(actual, expected);

        std::vector<std::uint32_t> tempo;
        // The map is keyed by tick, so the values come out in time order.
        for (const auto& [tick, us] : file.tempo)
            tempo.push_back(std::uint32_t(us));
        EXPECT_EQ(tempo, c.expectedTempo);
        std::vector<std::string> signatures;
        // Looks in the conductor chunk alone, so a signature written to another chunk counts as
        // lost. The raw bytes are compared, including the two after the denominator.
        for (const smftest::FileEvent& e : file.chunks[0].events)
            if (e.status == 0xFF && e.data1 == 0x58)
                signatures.push_back(e.data);
        std::vector<std::string> written;
        for (const midi::MetaEvent& m : c.meta)
            written.emplace_back(m.data.begin(), m.data.end());
        EXPECT_EQ(signatures, written);

        // The program's reader: the same notes (ports merged), tempos on its
        // 4..999 rule, the conductor first and empty, the names.
        const midiImport::File imported = midiImport::read(buffer.data());
        ASSERT_FALSE(imported.tracks.empty());
        EXPECT_EQ(imported.tracks[0].name, "Tempo");
        EXPECT_TRUE(imported.tracks[0].notes.empty());
        using Key = std::tuple<std::int64_t, std::int64_t, int, int, int>;
        // Port and track are left out of the key, so notes from two ports compare as one pool.
        std::vector<Key> importedNotes, writtenNotes;
        QStringList names;
        for (const midiImport::SourceTrack& track : imported.tracks) {
            names << track.name;
            for (const midiImport::Note& n : track.notes)
                importedNotes.emplace_back(n.start, n.end, n.key, n.velocity, n.channel);
        }
        for (const WrittenNote& n : c.notes)
            writtenNotes.emplace_back(n.start, n.end, n.key, n.velocity, n.channel);
        std::sort(importedNotes.begin(), importedNotes.end());
        std::sort(writtenNotes.begin(), writtenNotes.end());
        EXPECT_EQ(importedNotes, writtenNotes);
        // Checks that the name is present, not at which position the track was imported.
        for (const std::string& name : c.names)
            EXPECT_TRUE(names.contains(QString::fromStdString(name))) << name;
        std::vector<int> bpms, expectedBpms;
        for (const midiImport::TempoChange& t : imported.tempos)
            bpms.push_back(t.bpm);
        for (const midi::TempoPoint& t : c.tempo)
            expectedBpms.push_back(std::clamp(t.bpm, 4, 999));
        // Mirrors the import range: 1, 120 and 1000 become 4, 120 and 999.
        EXPECT_EQ(bpms, expectedBpms);
        // Must hold before the loop indexes both lists. It also relies on every meta event of a
        // case being a time signature; one of another kind would upset the count.
        ASSERT_EQ(imported.timeSignatures.size(), c.meta.size());
        for (std::size_t i = 0; i < c.meta.size(); ++i) {
            EXPECT_EQ(imported.timeSignatures[i].numerator, c.meta[i].data[0]);
            EXPECT_EQ(imported.timeSignatures[i].denominator, 1 << c.meta[i].data[1]);
        }
    }
}
