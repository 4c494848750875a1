/*
 * Parses the bytes of a MIDI file into chunks of events with absolute ticks and reports the first
 * problem as text. read checks the header, then walks each track chunk in one pass, carrying the
 * tick, the running status and the current port from event to event. Tempo changes from all chunks
 * go into one map on the File, which secondsAt then uses to turn ticks into seconds. The note
 * predicates sort out velocity-0 note-ons, so callers need not test the status themselves.
 */
#pragma once

// A small, strict reader of Standard MIDI Files for the export tests: an
// oracle written apart from the writer, so that a file is checked by what it
// says, not by how it was made. Running status is accepted; any malformed
// byte fails with a message.

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlo::smftest {

struct FileEvent {
    std::int64_t tick = 0;
    int status = 0;      // channel status byte, or 0xFF for a meta event
    int data1 = 0;       // meta: its kind
    int data2 = 0;
    std::string data;    // meta bytes
    // Holds for the events after the port event; that event itself still carries the port before
    // it.
    int port = 0;        // last FF 21 of the chunk
};

struct FileChunk {
    std::vector<std::uint8_t> body;
    std::vector<FileEvent> events; // without the end of track
    std::int64_t endTick = 0;      // tick of the end of track
    std::optional<std::string> name;
};

// read appends chunks and adds tempos without clearing old ones, so each call needs a fresh File.
// After an error it holds whatever was parsed up to that point.
struct File {
    int format = -1;
    int trackCount = 0;
    int division = 0;
    int headerLength = 0;
    std::vector<FileChunk> chunks;
    std::map<std::int64_t, int> tempo; // tick -> microseconds per quarter (from every chunk)
};

// Seconds at `tick` on the file's tempo map (500,000 us per quarter before the first).
inline double secondsAt(const File& file, std::int64_t tick)
{
    double seconds = 0;
    std::int64_t last = 0;
    int us = 500000;
    for (const auto& [at, value] : file.tempo) {
        // A change exactly at the asked tick has no effect on the time before it.
        if (at >= tick)
            break;
        // Adds the stretch played at the previous tempo. With division 960, 500,000 us from tick 0
        // and 1,000,000 us from tick 960, tick 1920 is at 0.5 + 1.0 = 1.5 seconds. The division
        // must not be 0, which read ensures when it succeeds.
        seconds += double(at - last) * us / 1e6 / file.division;
        last = at;
        us = value;
    }
    return seconds + double(tick - last) * us / 1e6 / file.division;
}

// Empty when the bytes are a well-formed file, else what is wrong.
inline std::string read(const QByteArray& bytes, File& file)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    std::size_t pos = 0;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 | std::uint32_t(p[at + 2]) << 8 | p[at + 3];
    };
    // Comes before any use of u32, which reads four bytes without a bounds check; 14 is the 8-byte
    // chunk head plus the 6-byte header.
    if (size < 14 || bytes.left(4) != "MThd")
        return "no MThd";
    file.headerLength = int(u32(4));
    if (file.headerLength != 6)
        return "header length " + std::to_string(file.headerLength);
    file.format = p[8] << 8 | p[9];
    file.trackCount = p[10] << 8 | p[11];
    file.division = p[12] << 8 | p[13];
    // A set top bit means SMPTE time instead of ticks per quarter, which the tempo arithmetic here
    // cannot use.
    if (file.division == 0 || file.division & 0x8000)
        return "bad division";
    pos = 14;
    while (pos < size) {
        if (size - pos < 8 || bytes.mid(qsizetype(pos), 4) != "MTrk")
            return "chunk " + std::to_string(file.chunks.size()) + ": no MTrk";
        const std::size_t length = u32(pos + 4);
        pos += 8;
        // Compared with the bytes left rather than by adding to pos, so a huge length cannot wrap
        // around.
        if (length > size - pos)
            return "chunk " + std::to_string(file.chunks.size()) + " runs past the file";
        FileChunk chunk;
        chunk.body.assign(p + pos, p + pos + length);
        const std::uint8_t* b = chunk.body.data();
        std::size_t i = 0;
        std::int64_t tick = 0;
        int running = 0;
        int port = 0;
        bool ended = false;
        // Reads a variable-length number and moves i past it. It fails at the end of the chunk or
        // when the fourth byte still has its top bit set, so the largest value is 0x0FFFFFFF. 82
        // 2C gives 2 * 128 + 44 = 300.
        auto vlq = [&](std::uint64_t& value) {
            value = 0;
            for (int k = 0; k < 4; ++k) {
                if (i >= length)
                    return false;
                const std::uint8_t c = b[i++];
                value = value << 7 | (c & 0x7f);
                if (!(c & 0x80))
                    return true;
            }
            return false;
        };
        const std::string where = "chunk " + std::to_string(file.chunks.size());
        while (i < length) {
            if (ended)
                return where + ": bytes after the end of track";
            std::uint64_t delta = 0;
            if (!vlq(delta))
                return where + ": bad delta";
            tick += std::int64_t(delta);
            if (i >= length)
                return where + ": event missing";
            int status = b[i];
            // Only a real status byte is consumed. Under running status the byte at i is already
            // the first data byte and must stay for the message branch below.
            if (status & 0x80)
                ++i;
            else if (running)
                status = running;
            else
                return where + ": data byte without status";
            FileEvent event;
            event.tick = tick;
            event.status = status;
            event.port = port;
            if (status == 0xFF) {
                if (i >= length)
                    return where + ": meta kind missing";
                event.data1 = b[i++];
                std::uint64_t n = 0;
                if (!vlq(n) || n > length - i)
                    return where + ": bad meta length";
                event.data.assign(reinterpret_cast<const char*>(b + i), std::size_t(n));
                i += std::size_t(n);
                // Meta and sysex events cancel running status, so the next channel message has to
                // state its own.
                running = 0;
                if (event.data1 == 0x2F) {
                    ended = true;
                    chunk.endTick = tick;
                    // Skips the push below, which keeps the end of track out of the events; any
                    // further byte in the chunk is then an error.
                    continue;
                }
                // The first name wins; later name events are still kept among the events.
                if (event.data1 == 0x03 && !chunk.name)
                    chunk.name = event.data;
                if (event.data1 == 0x21 && n == 1)
                    port = std::uint8_t(event.data[0]);
                if (event.data1 == 0x51) {
                    if (n != 3)
                        return where + ": tempo of " + std::to_string(n) + " bytes";
                    // Three bytes, high first: 07 A1 20 is 500,000. A later change at the same
                    // tick, even from another chunk, replaces the earlier one.
                    file.tempo[tick] = std::uint8_t(event.data[0]) << 16 | std::uint8_t(event.data[1]) << 8
                                       | std::uint8_t(event.data[2]);
                }
            } else if (status == 0xF0 || status == 0xF7) {
                std::uint64_t n = 0;
                if (!vlq(n) || n > length - i)
                    return where + ": bad sysex length";
                i += std::size_t(n);
                running = 0;
            } else if (status >= 0xF0) {
                return where + ": status " + std::to_string(status);
            } else {
                // The mask joins 0xC0 (program change) and 0xD0 (channel pressure), the two kinds
                // with one data byte; the other channel messages have two.
                const int count = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (length - i < std::size_t(count))
                    return where + ": message cut off";
                for (int k = 0; k < count; ++k)
                    if (b[i + std::size_t(k)] & 0x80)
                        return where + ": status byte inside a message";
                event.data1 = b[i];
                event.data2 = count == 2 ? b[i + 1] : 0;
                i += std::size_t(count);
                running = status;
            }
            chunk.events.push_back(std::move(event));
        }
        if (!ended)
            return where + ": no end of track";
        pos += length;
        file.chunks.push_back(std::move(chunk));
    }
    // Checked last, once the chunks have been counted.
    if (int(file.chunks.size()) != file.trackCount)
        return "header names " + std::to_string(file.trackCount) + " tracks, the file holds "
               + std::to_string(file.chunks.size());
    return {};
}

inline bool isNoteOn(const FileEvent& e) { return (e.status & 0xF0) == 0x90 && e.data2 > 0; }
// A note-on with velocity 0 counts as an off, as the MIDI standard has it.
inline bool isNoteOff(const FileEvent& e)
{
    return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
}

}  // namespace tavlo::smftest
