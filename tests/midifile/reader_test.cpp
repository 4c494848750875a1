// The Standard MIDI File reader: note pairing, timing, meta events, source
// track grouping, and the exact refusal of damaged input.

#include "midifile/midireader.h"
#include "smfbuilder.h"

#include "corpus.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tavlo::test;
using tavlo::midiImport::File;
using tavlo::midiImport::Note;
using tavlo::midiImport::read;

namespace {

// Turns the outcome into text that can be compared: the error's message, or "(read)" on success,
// which is no reader message. Only std::runtime_error is caught, so any other exception escapes
// and fails the calling test.
std::string readError(const QByteArray& data)
{
    try {
        (void)read(data);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(read)";
}

// Reduces a track to start and end pairs in stored order, so a wrong order fails as well as a
// wrong length. A missing track throws from at() instead of reading past the end.
std::vector<std::pair<int, int>> spans(const File& file, size_t track = 0)
{
    std::vector<std::pair<int, int>> out;
    for (const Note& note : file.tracks.at(track).notes)
        out.emplace_back(note.start, note.end);
    return out;
}

// The complete list of texts the corpus test accepts as a refusal. A new or reworded reader
// message has to be entered here too, or damaged files that trigger it will fail that test.
const std::set<std::string>& readerMessages()
{
    static const std::set<std::string> messages = {
        "MIDI file exceeds 32 MB.",
        "Not a Standard MIDI File.",
        "Invalid MIDI header.",
        "Independent format-2 MIDI sequences are not supported. Save as MIDI format 0 or 1.",
        "This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing.",
        "Invalid MIDI track count.",
        "Missing MIDI track chunk.",
        "Truncated MIDI event.",
        "Unexpected end of MIDI data.",
        "Invalid MIDI variable-length value.",
        "MIDI timeline is too long.",
        "MIDI running status has no preceding channel event.",
        "Unsupported system event in MIDI track.",
        "MIDI time signature is outside the supported denominator range (1-128).",
        "Invalid MIDI channel data.",
        "MIDI file contains too many notes.",
    };
    return messages;
}

}  // namespace

TEST(MidiReader, DamagedInputGetsItsMessage)
{
    // A valid header that promises one track, to which most cases add a single damaged chunk, so
    // that the fault under test is the first one the reader meets.
    const QByteArray oneTrack = header(1, 1, 96);
    // Each case has one fault and one exact message. Lengths are tested against the bytes really
    // left: a chunk that claims 10 bytes but has 4 is truncated, and so is a meta event whose
    // length bytes FF FF FF 7F decode to 268,435,455. A denominator exponent of 8 would mean 256,
    // above the limit of 128. A division with its top bit set, such as E728, is SMPTE timing.
    const struct {
        const char* what;
        QByteArray data;
        const char* message;
    } cases[] = {
        {"three bytes", "MTh", "Truncated MIDI event."},
        {"chunk length FFFFFFFF", oneTrack + "MTrk" + be32(0xffffffff), "Truncated MIDI event."},
        {"chunk past the end", oneTrack + "MTrk" + be32(10) + bytes({0, 0xff, 0x2f, 0}), "Truncated MIDI event."},
        {"meta length 0FFFFFFF", oneTrack + chunk(bytes({0, 0xff, 0x01, 0xff, 0xff, 0xff, 0x7f})),
         "Truncated MIDI event."},
        {"sysex past the end", oneTrack + chunk(bytes({0, 0xf0, 5, 1, 2})), "Truncated MIDI event."},
        {"RIFF", "RIFF" + be32(100) + "WAVE", "Not a Standard MIDI File."},
        {"header length FFFFFFFF", "MThd" + be32(0xffffffff) + be16(1) + be16(1) + be16(96), "Invalid MIDI header."},
        {"missing extra header bytes", "MThd" + be32(10) + be16(1) + be16(1) + be16(96), "Truncated MIDI event."},
        {"format 2", header(2, 1, 96) + chunk(endOfTrack()),
         "Independent format-2 MIDI sequences are not supported. Save as MIDI format 0 or 1."},
        {"division 0", header(1, 1, 0) + chunk(endOfTrack()),
         "This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing."},
        {"SMPTE division", header(1, 1, 0xe728) + chunk(endOfTrack()),
         "This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing."},
        {"no tracks", header(1, 0, 96), "Invalid MIDI track count."},
        {"1025 tracks", header(1, 1025, 96), "Invalid MIDI track count."},
        {"tag MTrx", oneTrack + "MTrx" + be32(4) + endOfTrack(), "Missing MIDI track chunk."},
        {"five-byte delta", oneTrack + chunk(bytes({0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0x2f, 0})),
         "Invalid MIDI variable-length value."},
        {"body ends inside a delta", oneTrack + chunk(bytes({0x81})), "Unexpected end of MIDI data."},
        {"data byte first", oneTrack + chunk(bytes({0, 0x3c, 0x40})),
         "MIDI running status has no preceding channel event."},
        {"data byte after a meta event",
         oneTrack + chunk(noteOn(0, 0, 60) + meta(0, 0x01, "x") + bytes({0, 0x3c, 0})),
         "MIDI running status has no preceding channel event."},
        {"F1", oneTrack + chunk(bytes({0, 0xf1, 0})), "Unsupported system event in MIDI track."},
        {"90 3C 80", oneTrack + chunk(bytes({0, 0x90, 0x3c, 0x80})), "Invalid MIDI channel data."},
        {"numerator 0", oneTrack + chunk(meta(0, 0x58, bytes({0, 2, 24, 8}))),
         "MIDI time signature is outside the supported denominator range (1-128)."},
        {"exponent 8", oneTrack + chunk(meta(0, 0x58, bytes({4, 8, 24, 8}))),
         "MIDI time signature is outside the supported denominator range (1-128)."},
        {"33,554,433 bytes", QByteArray(33554433, 'M'), "MIDI file exceeds 32 MB."},
    };
    // Compares the whole text, not merely whether reading failed, because a neighbouring check
    // could refuse the same bytes for another reason.
    for (const auto& c : cases)
        EXPECT_EQ(readError(c.data), c.message) << c.what;

    // The file reader refuses the size before reading.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mid"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Grows the file to one byte over 32 × 1024 × 1024 without writing any content. It holds no
    // MIDI header, so getting the size message shows that the size is tested before the content.
    ASSERT_TRUE(out.resize(33554433));
    out.close();
    try {
        (void)tavlo::midiImport::readFile(path);
        // Reached only if nothing was thrown; without it, a successful read would pass unnoticed.
        ADD_FAILURE() << "read a 32 MiB + 1 file";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "MIDI file exceeds 32 MB.");
    }
    // A file that cannot be opened is reported by the same exception type as damaged data, so one
    // handler serves both.
    EXPECT_THROW((void)tavlo::midiImport::readFile(dir.filePath(QStringLiteral("missing.mid"))), std::runtime_error);
}

TEST(MidiReader, NotesPairFirstInFirstOut)
{
    // Division 96: 96 ticks of the file are one quarter note (960).
    const File file = read(smf(1, 96,
                               {noteOn(0, 0, 60) + noteOn(96, 0, 60) + noteOff(96, 0, 60) + noteOff(96, 0, 60) +
                                noteOff(0, 0, 61) +                                       // unmatched: ignored
                                noteOn(0, 0, 62) + event(96, {0x90, 62, 0}) +             // velocity 0 ends it
                                noteOn(0, 0, 64) + noteOff(0, 0, 64) + endOfTrack()}));  // same tick: length 1
    ASSERT_EQ(file.tracks.size(), 1u);
    // Key 60 starts at 0 and again at 960. The first note-off, at 1920, closes the older note and
    // the second, at 2880, closes the newer one. Closing the newest first would give 0–2880 and
    // 960–1920 instead. The note that starts and ends at 3840 is stretched to one tick so that
    // none has zero length.
    EXPECT_EQ(spans(file), (std::vector<std::pair<int, int>>{{0, 1920}, {960, 2880}, {2880, 3840}, {3840, 3841}}));
    const std::vector<Note>& notes = file.tracks[0].notes;
    // The index numbers the notes in their stored order, from 0.
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].index, int(i));
    EXPECT_EQ(notes[0].velocity, 100);
    EXPECT_EQ(notes[2].key, 62);
    // The end of the file includes the tick added to the last note; it is not simply the time of
    // the last event.
    EXPECT_EQ(file.endTick, 3841);
}

TEST(MidiReader, PedalAndChunkEndFinishNotes)
{
    // Controller 64 on channel 0, the sustain pedal.
    const auto pedal = [](quint32 delta, int value) { return event(delta, {0xb0, 64, value}); };
    // Ten score ticks stand for one file tick. A key released at 960 under the pedal sounds on
    // until the pedal goes up at 1920, or until the chunk ends at (96 + 960) × 10 = 10560 if it
    // never does. A note that is never released also ends with the chunk, but one that starts on
    // the very last event has no time left and gets a quarter, 9600 to 10560.
    const struct {
        const char* what;
        QByteArray body;
        std::vector<std::pair<int, int>> spans;
    } cases[] = {
        {"released pedal", pedal(0, 127) + noteOn(0, 0, 60) + noteOff(96, 0, 60) + pedal(96, 0) + endOfTrack(96),
         {{0, 1920}}},
        {"pedal never released", pedal(0, 100) + noteOn(0, 0, 60) + noteOff(96, 0, 60) + endOfTrack(960),
         {{0, 10560}}},
        {"pending until the last event", noteOn(0, 0, 60) + endOfTrack(960), {{0, 9600}}},
        {"pending at the last event", noteOn(960, 0, 60) + endOfTrack(), {{9600, 10560}}},
        {"pedal value 63 is up", pedal(0, 63) + noteOn(0, 0, 60) + noteOff(96, 0, 60) + endOfTrack(960),
         {{0, 960}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spans(read(smf(1, 96, {c.body}))), c.spans) << c.what;
}

TEST(MidiReader, TicksScaleToNineHundredSixtyPerQuarter)
{
    // The tick is delta × 960 / division, rounded to a whole number: 1 × 960 / 7 = 137.14 becomes
    // 137. The last case, 2,236,962 × 960 = 2,147,483,520, is the largest result at division 1
    // that still fits a 32-bit int, with 127 ticks to spare.
    const struct {
        int division;
        quint32 delta;
        int tick;
    } cases[] = {{96, 48, 480}, {7, 1, 137}, {960, 1, 1}, {1, 2236962, 2147483520}};
    for (const auto& c : cases) {
        const File file = read(smf(1, c.division, {noteOn(c.delta, 0, 60) + endOfTrack()}));
        EXPECT_EQ(file.tracks.at(0).notes.at(0).start, c.tick) << c.division << " " << c.delta;
    }
    // The note at the last tick cannot last a quarter: it lasts one tick.
    EXPECT_EQ(read(smf(1, 1, {noteOn(2236962, 0, 60) + endOfTrack()})).tracks[0].notes[0].end, 2147483521);
    // One more file tick adds 960, which passes the 32-bit limit. The end-of-track event alone is
    // enough for a refusal, although no note starts there.
    EXPECT_EQ(readError(smf(1, 1, {noteOn(2236962, 0, 60) + endOfTrack(1)})), "MIDI timeline is too long.");
}

TEST(MidiReader, TimeSignaturesAndTempos)
{
    // Takes the raw bytes rather than a number, so that values of the wrong length can be written
    // too.
    const auto tempo = [](quint32 delta, std::initializer_list<int> value) { return meta(delta, 0x51, bytes(value)); };
    // Tempo values are microseconds per quarter, turned into whole beats per minute. 500,000 gives
    // 120; 16,777,215 gives 3.58, rounded to 4; 1 would give 60,000,000 and is held at 999. A
    // value of 0 and values of two or four bytes are dropped. A time signature may be short: two
    // bytes are enough for 3/128.
    const File file = read(smf(1, 96,
                               {meta(0, 0x58, bytes({4, 6, 24, 8})) + meta(96, 0x58, bytes({3, 7})) +
                                tempo(0, {0x07, 0xa1, 0x20}) +  // 500,000
                                tempo(96, {0xff, 0xff, 0xff}) + tempo(0, {0, 0, 1}) + tempo(0, {0, 0, 0}) +
                                tempo(0, {0x07, 0xa1}) + tempo(0, {0, 0x07, 0xa1, 0x20}) + endOfTrack(),
                                meta(0, 0x58, bytes({6, 3, 24, 8})) + endOfTrack()}));
    ASSERT_EQ(file.timeSignatures.size(), 3u);
    // Stable by tick: the first chunk's 4/64 at 0, then the second chunk's 6/8 at 0.
    EXPECT_EQ(file.timeSignatures[0].denominator, 64);
    EXPECT_EQ(file.timeSignatures[1].numerator, 6);
    EXPECT_EQ(file.timeSignatures[1].denominator, 8);
    // File tick 96 at division 96 is one quarter, 960. It sorts after the second chunk's signature
    // at 0, although the first chunk was read earlier.
    EXPECT_EQ(file.timeSignatures[2].tick, 960);
    EXPECT_EQ(file.timeSignatures[2].denominator, 128);
    std::vector<std::pair<int, int>> tempos;
    for (const auto& t : file.tempos)
        tempos.emplace_back(t.tick, t.bpm);
    // Two tempos at the same tick are both kept, in file order; neither replaces the other here.
    EXPECT_EQ(tempos, (std::vector<std::pair<int, int>>{{960, 120}, {1920, 4}, {1920, 999}}));
}

TEST(MidiReader, NamesAndGroupsOfSourceTracks)
{
    // E9 opens a multi-byte sequence in UTF-8, and nothing follows it, so these bytes cannot be
    // read as UTF-8.
    const QByteArray latin1 = bytes({'C', 'a', 'f', 0xe9});
    // A program change has one data byte, and the channel sits in the low four bits of the status
    // byte.
    const auto program = [](int channel, int value) { return event(0, {0xc0 | channel, value}); };
    // Format 0 gives a source track per channel, in channel order even when the notes arrive as
    // 10, 2, 1. In format 1, melodic channels without differing programs stay together under their
    // lowest channel, while channel 10 is split off. The channel suffix appears only when a chunk
    // yields more than one track, and it counts from 1. An empty name does not replace an earlier
    // one.
    const struct {
        const char* what;
        int format;
        QByteArray body;
        std::vector<std::string> names;
        std::vector<int> channels;
    } cases[] = {
        {"format 1, two channels, no program", 1,
         noteOn(0, 0, 60) + noteOn(0, 1, 62) + noteOff(96, 0, 60) + noteOff(0, 1, 62) + endOfTrack(),
         {"Track 1"},
         {0}},
        {"format 0, channels 1, 2 and 10", 0,
         noteOn(0, 9, 36) + noteOn(0, 1, 62) + noteOn(0, 0, 60) + endOfTrack(96),
         {"Track 1 \u2014 Ch 1", "Track 1 \u2014 Ch 2", "Track 1 \u2014 Ch 10"},
         {0, 1, 9}},
        {"format 1, one program on 1 and 3, drums on 10", 1,
         meta(0, 0x03, "Piano") + program(0, 0) + program(2, 0) + noteOn(0, 0, 60) + noteOn(0, 2, 64) +
             noteOn(0, 9, 36) + endOfTrack(96),
         {"Piano \u2014 Ch 1/3", "Piano \u2014 Ch 10"},
         {0, 9}},
        {"invalid UTF-8 read as Latin-1, last name wins", 1,
         meta(0, 0x03, "First") + meta(0, 0x03, latin1) + meta(0, 0x03, {}) + noteOn(0, 0, 60) + endOfTrack(96),
         {"Caf\u00e9"},
         {0}},
        {"meta events only", 1, meta(0, 0x03, "Tempo") + endOfTrack(), {"Tempo"}, {0}},
    };
    for (const auto& c : cases) {
        const File file = read(smf(c.format, 96, {c.body}));
        std::vector<std::string> names;
        std::vector<int> channels;
        // Names and channels are gathered in the file's order, so the comparison covers the order
        // of the groups and their number as well.
        for (const auto& track : file.tracks) {
            names.push_back(track.name.toStdString());
            channels.push_back(track.channel);
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(channels, c.channels) << c.what;
    }
    // The first program change of a channel wins; a chunk without notes has program 0.
    const File programs = read(smf(1, 96, {program(0, 25) + program(0, 30) + noteOn(0, 0, 60) + endOfTrack(96),
                                          program(0, 40) + endOfTrack()}));
    // Program 25 comes before 30 on the same channel, and the later change does not split or
    // rename the track.
    EXPECT_EQ(programs.tracks[0].program, 25);
    // The second chunk does change to program 40, but without a note to use it the change has no
    // effect.
    EXPECT_EQ(programs.tracks[1].program, 0);
    // A chunk without notes is still kept as a track.
    EXPECT_TRUE(programs.tracks[1].notes.empty());
}

TEST(MidiReader, NoteLimitCountsNotesWhenTheyStart)
{
    // Writes the note-on status once and then relies on running status, so each further event is
    // only a delta, a key and a velocity. With switchedOff, each round ends the sounding note with
    // velocity 0 and starts the next on the same tick; without it, notes of one key pile up a tick
    // apart.
    const auto body = [](int count, bool switchedOff) {
        QByteArray out = bytes({0, 0x90, 60, 100});
        // Starts at 1 because the first note is already written, so the body holds exactly count
        // note starts.
        for (int i = 1; i < count; ++i)
            out += switchedOff ? bytes({0, 60, 0, 0, 60, 100}) : bytes({1, 60, 100});
        return out + endOfTrack();
    };
    // The limit itself is allowed: 200,000 notes are read, including the last one, which is still
    // sounding when the chunk ends.
    EXPECT_EQ(read(smf(1, 960, {body(200000, true)})).tracks[0].notes.size(), 200000u);
    // Never switched off: refused while reading, not after holding them all.
    EXPECT_EQ(readError(smf(1, 960, {body(200001, false)})), "MIDI file contains too many notes.");
}

TEST(MidiReaderCorpus, DamagedFilesReadOrFailWithTheirMessage)
{
    TAVLO_REQUIRE_CORPUS();
    // A file that cannot be opened comes back empty, which the assertions below turn into a
    // failure instead of a loop over nothing.
    const auto load = [](const char* name) {
        QFile in(QString::fromStdString((corpusDir() / "midi" / name).string()));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray demo = load("demo.mid");
    const QByteArray araber = load("araber.mid");
    ASSERT_FALSE(demo.isEmpty());
    ASSERT_FALSE(araber.isEmpty());
    // Damaged data may still be readable, so success is accepted as well. What fails is a message
    // outside the known list.
    const auto check = [](const QByteArray& data, const std::string& what) {
        const std::string result = readError(data);
        EXPECT_TRUE(result == "(read)" || readerMessages().count(result)) << what << ": " << result;
    };
    // Cuts the file at each length from 0 up to one byte short of the whole, so the end falls
    // inside every header, length and event in turn.
    for (qsizetype length = 0; length < demo.size(); ++length)
        check(demo.left(length), "demo prefix " + std::to_string(length));
    // The fixed seed makes each run change the same bytes to the same values, so a failure can be
    // repeated.
    QRandomGenerator random(20261227);
    for (int i = 0; i < 2000; ++i) {
        // Starts from a fresh copy each time, so changes do not add up and a failure comes from a
        // single byte.
        QByteArray changed = araber;
        // The bound is exclusive, which keeps the position inside the data; it needs a non-empty
        // file, as asserted above.
        const qsizetype at = qsizetype(random.bounded(quint32(changed.size())));
        // The new value can happen to equal the old one, in which case the file is simply read
        // unchanged.
        changed[at] = char(random.bounded(256));
        check(changed, "araber byte " + std::to_string(at));
    }
}
