/*
 * Parses the bytes of a MIDI file into a File whose ticks are rescaled to 960 per quarter note.
 * read checks the header, then gives each declared chunk its own Cursor and ChunkReader. A chunk
 * must go through readEvents, closeNotes and group in that order: notes wait in pending until
 * their note-off, then in held while the pedal is down, and end up in finished, from which group
 * builds the source tracks. Tempos, time signatures and the note count are shared by all chunks
 * through references.
 */
#include "midifile/midireader.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <utility>

namespace tavlo::midiImport {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// A read position in a block of bytes. Lengths are compared with the bytes
// left, so no sum of position and length can overflow.
class Cursor {
public:
    Cursor(const unsigned char* data, qint64 size) : data(data), size(size) {}

    qint64 left() const { return size - position; }
    bool atEnd() const { return position >= size; }

    int byte()
    {
        if (position >= size)
            fail("Unexpected end of MIDI data.");
        return data[position++];
    }

    const unsigned char* block(qint64 length)
    {
        if (length < 0 || length > left())
            fail("Truncated MIDI event.");
        const unsigned char* start = data + position;
        position += length;
        return start;
    }

    std::uint32_t bigEndian32()
    {
        const unsigned char* b = block(4);
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    }

    int bigEndian16()
    {
        // Two statements, because the operands of | have no fixed evaluation order and the high
        // byte must be read first.
        const int high = byte();
        return high << 8 | byte();
    }

    // A variable-length quantity of at most four bytes.
    qint64 variable()
    {
        // Seven bits per byte, high group first: 0x81 0x48 gives 1 << 7 | 72 = 200. A fourth byte
        // with its top bit still set is refused.
        qint64 value = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = byte();
            value = value << 7 | (b & 0x7f);
            if (!(b & 0x80))
                return value;
        }
        fail("Invalid MIDI variable-length value.");
    }

private:
    const unsigned char* data;
    qint64 size;
    qint64 position = 0;
};

QString trackName(const unsigned char* data, qint64 length)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), length);
    // Stateless makes a sequence cut off at the end count as an error too, so a name ending in a
    // lone 0xE9 takes the Latin-1 path below.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// The state of one chunk while its events are read.
struct ChunkReader {
    int division = 96;
    int& noteCount;
    File& file;

    std::array<int, 16> program{};
    std::array<bool, 16> hasProgram{};
    std::array<bool, 16> pedalDown{};
    std::array<std::vector<Note>, 16> held{};
    std::array<std::vector<Note>, 16> finished{};
    // Sounding notes by channel and pitch, oldest first, so overlapping notes of one pitch are
    // switched off in the order they began.
    std::map<std::pair<int, int>, std::deque<Note>> pending{};
    QString name{};
    int tick = 0;

    void finish(Note note, int at)
    {
        note.end = std::max(note.start + 1, at);
        finished[size_t(note.channel)].push_back(note);
    }

    void channelMessage(int status, int first, Cursor& body)
    {
        const int type = status & 0xf0;
        const int channel = status & 0x0f;
        if (first >= 0x80)
            fail("Invalid MIDI channel data.");
        int second = 0;
        // Program change and channel pressure have one data byte, the others two. The second is
        // consumed even for messages ignored below, or the next delta time would be read from the
        // wrong place.
        if (type != 0xc0 && type != 0xd0) {
            second = body.byte();
            if (second >= 0x80)
                fail("Invalid MIDI channel data.");
        }
        switch (type) {
        case 0xc0:
            // The first program of a channel in this chunk wins. The flag is needed because 0 is
            // itself a valid program.
            if (!hasProgram[size_t(channel)]) {
                hasProgram[size_t(channel)] = true;
                program[size_t(channel)] = first;
            }
            return;
        case 0x90:
            if (second > 0) {
                // Counted when queued, so that note-ons never switched off
                // cannot pile up past the limit before their chunk ends.
                if (++noteCount > maxMidiNotes)
                    fail("MIDI file contains too many notes.");
                pending[{channel, first}].push_back(Note{tick, tick + 1, first, second, channel, 0});
                return;
            }
            [[fallthrough]];
        case 0x80: {
            const auto queue = pending.find({channel, first});
            if (queue == pending.end() || queue->second.empty())
                return;
            Note note = queue->second.front();
            queue->second.pop_front();
            if (pedalDown[size_t(channel)])
                held[size_t(channel)].push_back(note);
            else
                finish(note, tick);
            return;
        }
        case 0xb0:
            if (first == 64) {
                const bool down = second >= 64;
                // Only the change from down to up ends the held notes, at the tick of the release;
                // repeated values on the same side of 64 change nothing.
                if (pedalDown[size_t(channel)] && !down) {
                    for (const Note& note : held[size_t(channel)])
                        finish(note, tick);
                    held[size_t(channel)].clear();
                }
                pedalDown[size_t(channel)] = down;
            }
            return;
        default:
            return;
        }
    }

    void meta(int type, const unsigned char* data, qint64 length)
    {
        switch (type) {
        case 0x03:
            if (length > 0)
                name = trackName(data, length);
            return;
        case 0x51: {
            if (length != 3)
                return;
            const int value = data[0] << 16 | data[1] << 8 | data[2];
            if (value == 0)
                return;
            // Microseconds per quarter note to whole beats per minute: 500000 gives 120, while
            // 60000 gives 1000 and is cut to 999.
            const long bpm = std::lround(60000000.0 / value);
            file.tempos.push_back({tick, int(std::clamp(bpm, 1L, 999L))});
            return;
        }
        case 0x58: {
            if (length < 2)
                return;
            // The denominator comes as a power of two: bytes 6 and 3 mean 6/8.
            const int numerator = data[0];
            const int exponent = data[1];
            // The score holds denominators up to 128.
            if (numerator == 0 || exponent > 7)
                fail("MIDI time signature is outside the supported denominator range (1-128).");
            file.timeSignatures.push_back({tick, numerator, 1 << exponent});
            return;
        }
        default:
            return;
        }
    }

    // Reads the events of one chunk body; returns the tick of its last event.
    int readEvents(Cursor& body)
    {
        qint64 accumulated = 0;
        // 2236962 quarter notes of 960 ticks are 2147483520, just under INT_MAX, so the cast below
        // and a note end of tick + 1 both fit an int.
        const qint64 limit = qint64(division) * 2236962;
        int runningStatus = 0;
        int lastTick = 0;
        while (!body.atEnd()) {
            accumulated += body.variable();
            if (accumulated > limit)
                fail("MIDI timeline is too long.");
            // Rescales the running total, not each delta, so rounding errors do not add up. With
            // division 1024 a total of 100 is 93.75 ticks and becomes 94.
            tick = int((accumulated * 960 + division / 2) / division);
            lastTick = tick;
            const int status = body.byte();
            if (status < 0x80) {
                if (!runningStatus)
                    fail("MIDI running status has no preceding channel event.");
                // Running status: this byte is already the first data byte, so it is passed on
                // instead of reading another.
                channelMessage(runningStatus, status, body);
            } else if (status < 0xf0) {
                runningStatus = status;
                channelMessage(status, body.byte(), body);
            } else if (status == 0xf0 || status == 0xf7) {
                body.block(body.variable());
                runningStatus = 0;
            } else if (status == 0xff) {
                const int type = body.byte();
                const qint64 length = body.variable();
                const unsigned char* data = body.block(length);
                runningStatus = 0;
                // End of track: bytes left in this chunk are not read, and the caller's cursor
                // already stands behind the chunk.
                if (type == 0x2f)
                    break;
                meta(type, data, length);
            } else {
                fail("Unsupported system event in MIDI track.");
            }
        }
        return lastTick;
    }

    void closeNotes(int lastTick)
    {
        for (auto& [where, queue] : pending) {
            for (Note note : queue) {
                // A note without a note-off lasts a quarter note or until the chunk's last tick,
                // whichever is later: start 1920 ends at 2880 if the last tick is 2000. Where
                // adding 960 would overflow, one tick is added instead.
                const int end = note.start > INT_MAX - 960 ? note.start + 1 : note.start + 960;
                note.end = std::max(end, lastTick);
                finished[size_t(note.channel)].push_back(note);
            }
        }
        pending.clear();
        for (auto& notes : held) {
            for (const Note& note : notes)
                finish(note, lastTick);
            notes.clear();
        }
    }

    void group(bool formatZero)
    {
        struct Group {
            bool drum;
            int key;
            SourceTrack track;
            std::vector<int> channels;
        };
        std::vector<Group> groups;
        for (int channel = 0; channel < 16; ++channel) {
            std::vector<Note>& notes = finished[size_t(channel)];
            if (notes.empty())
                continue;
            const bool drum = channel == 9;
            const int channelProgram = program[size_t(channel)];
            // In format 0 each channel with notes becomes a track. In format 1 channels with the
            // same program share one, so channels 0 and 3 on program 25 merge. Channel 9 stays
            // apart as drums in both.
            const int key = formatZero ? channel : channelProgram;
            auto found = std::find_if(groups.begin(), groups.end(),
                                      [&](const Group& g) { return g.drum == drum && g.key == key; });
            if (found == groups.end()) {
                groups.push_back({drum, key, SourceTrack{name, channel, channelProgram, {}}, {}});
                found = groups.end() - 1;
            }
            found->channels.push_back(channel);
            found->track.notes.insert(found->track.notes.end(), notes.begin(), notes.end());
        }
        // A chunk without notes still yields one empty track, which keeps its name.
        if (groups.empty()) {
            file.tracks.push_back(SourceTrack{name, 0, 0, {}});
            return;
        }
        for (Group& g : groups) {
            std::vector<Note>& notes = g.track.notes;
            // Notes arrive channel by channel in the order they were finished, hence the sort. The
            // index may be assigned only afterwards, since it is the position in the sorted list.
            std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
            for (size_t i = 0; i < notes.size(); ++i)
                notes[i].index = int(i);
            // Only a chunk split into several tracks gets the suffix, with channels counted from
            // 1: a group of channels 0 and 3 ends in "Ch 1/4".
            if (groups.size() > 1) {
                QStringList numbers;
                for (int channel : g.channels)
                    numbers << QString::number(channel + 1);
                g.track.name += QStringLiteral(" \u2014 Ch ") + numbers.join(QLatin1Char('/'));
            }
            file.tracks.push_back(std::move(g.track));
        }
    }
};

}  // namespace

File read(const QByteArray& bytes)
{
    if (bytes.size() > maxMidiFileBytes)
        fail("MIDI file exceeds 32 MB.");
    Cursor in(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    const unsigned char* tag = in.block(4);
    if (std::memcmp(tag, "MThd", 4) != 0)
        fail("Not a Standard MIDI File.");
    const std::uint32_t headerLength = in.bigEndian32();
    if (headerLength < 6 || headerLength > 1024)
        fail("Invalid MIDI header.");
    const int format = in.bigEndian16();
    const int trackCount = in.bigEndian16();
    const int division = in.bigEndian16();
    in.block(qint64(headerLength) - 6);
    if (format > 1)
        fail("Independent format-2 MIDI sequences are not supported. Save as MIDI format 0 or 1.");
    // The top bit marks SMPTE timing, and readEvents divides by this value, so zero must not get
    // through.
    if (division == 0 || (division & 0x8000))
        fail("This MIDI file uses SMPTE timing. Export it with ticks-per-quarter-note timing.");
    if (trackCount < 1 || trackCount > 1024)
        fail("Invalid MIDI track count.");

    File file;
    file.byteSize = bytes.size();
    int noteCount = 0;
    for (int chunk = 0; chunk < trackCount; ++chunk) {
        if (in.left() < 4)
            fail("Truncated MIDI event.");
        if (std::memcmp(in.block(4), "MTrk", 4) != 0)
            fail("Missing MIDI track chunk.");
        const std::uint32_t length = in.bigEndian32();
        if (length > std::uint32_t(INT_MAX))
            fail("Truncated MIDI event.");
        // The body gets its own bounds, so an event running past its chunk fails instead of
        // reading into the next one.
        Cursor body(in.block(qint64(length)), qint64(length));

        ChunkReader reader{division, noteCount, file};
        reader.name = QStringLiteral("Track %1").arg(chunk + 1);
        const int lastTick = reader.readEvents(body);
        reader.closeNotes(lastTick);
        reader.group(format == 0);
        file.endTick = std::max(file.endTick, lastTick);
    }
    // closeNotes can end notes after the last event, so endTick must cover them as well.
    for (const SourceTrack& track : file.tracks)
        for (const Note& note : track.notes)
            file.endTick = std::max(file.endTick, note.end);
    // Each chunk appends its changes in time order, but the next one starts again from tick 0. The
    // stable sort keeps file order for changes on the same tick.
    std::stable_sort(file.timeSignatures.begin(), file.timeSignatures.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::stable_sort(file.tempos.begin(), file.tempos.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    return file;
}

File readFile(const QString& path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        throw std::runtime_error(input.errorString().toStdString());
    if (input.size() > maxMidiFileBytes)
        fail("MIDI file exceeds 32 MB.");
    const QByteArray bytes = input.readAll();
    // readAll cannot report a failure itself, so a read cut short shows only in error().
    if (input.error() != QFileDevice::NoError)
        throw std::runtime_error(input.errorString().toStdString());
    return read(bytes);
}

}  // namespace tavlo::midiImport
