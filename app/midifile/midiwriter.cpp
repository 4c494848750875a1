/*
 * Writes a sequence to a device as a MIDI file. writeMidiFile splits the events into one list per
 * chunk, and encodeMidiTrack merges a chunk's events, tempo points and meta events by tick into
 * delta-timed bytes. Each of these lists must already be in tick order. A chunk is encoded whole
 * in memory, because its length goes out before its body; when a later chunk fails, the earlier
 * ones are already on the device.
 */
#include "midifile/midiwriter.h"

#include <QIODevice>

#include <algorithm>
#include <stdexcept>

namespace tavlo::midiExport {

namespace {

constexpr std::uint64_t kMaxVariableLength = 0x0FFFFFFF;
constexpr const char* kDeltaLimit = "MIDI delta time exceeds file limit";

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift & 0xff));
}

void appendDelta(std::vector<std::uint8_t>& out, std::int64_t tick, std::int64_t& lastTick)
{
    // A negative difference would wrap to a huge unsigned delta.
    if (tick < lastTick)
        throw std::runtime_error("Unsorted MIDI metadata.");
    writeVariableLength(out, std::uint64_t(tick - lastTick));
    lastTick = tick;
}

void appendChannelBytes(std::vector<std::uint8_t>& out, std::uint32_t message)
{
    const std::uint8_t status = std::uint8_t(message & 0xff);
    out.push_back(status);
    out.push_back(std::uint8_t(message >> 8 & 0x7f));
    // The mask ignores bit 4, so program change and channel pressure, which carry one data byte,
    // both match: 0xD3 & 0xE0 is 0xC0.
    if ((status & 0xE0) != 0xC0)
        out.push_back(std::uint8_t(message >> 16 & 0x7f));
}

std::uint32_t microsecondsPerQuarter(std::int32_t bpm)
{
    // 120 gives 500000. The field has three bytes, so tempos below 4 are stored as 0xFFFFFF: 3
    // would give 20000000, more than the 16777215 that fit.
    const std::int64_t value = 60000000 / std::max<std::int64_t>(bpm, 1);
    return std::uint32_t(std::clamp<std::int64_t>(value, 1, 0xFFFFFF));
}

}  // namespace

void writeVariableLength(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    if (value > kMaxVariableLength)
        throw std::runtime_error(kDeltaLimit);
    std::uint8_t groups[4];
    int count = 0;
    // Collects groups of seven bits, lowest first, to be written back to front: 200 gives 0x48 and
    // 0x01, written as 0x81 0x48. The loop runs at least once, so 0 becomes one zero byte.
    do {
        groups[count++] = std::uint8_t(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(std::uint8_t(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

std::vector<std::uint8_t> encodeMidiTrack(const midi::Sequence& sequence, const std::string& name,
                                          const std::vector<const midi::Event*>& events,
                                          const std::vector<midi::TempoPoint>& tempo,
                                          const std::vector<midi::MetaEvent>& metaEvents)
{
    std::vector<std::uint8_t> out;
    out.reserve(16 + name.size() + events.size() * 4 + tempo.size() * 7 + metaEvents.size() * 8);
    if (!name.empty()) {
        // GCC 12 sees a write past the reserved buffer in the inlined insert
        // that cannot happen (a known false positive of its bounds checks).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
        out.insert(out.end(), {0x00, 0xFF, 0x03});
#pragma GCC diagnostic pop
        writeVariableLength(out, name.size());
        out.insert(out.end(), name.begin(), name.end());
    }

    std::size_t m = 0, t = 0, e = 0;
    std::int64_t lastTick = 0;
    int port = 0;
    while (m < metaEvents.size() || t < tempo.size() || e < events.size()) {
        // On equal ticks: meta events, then tempo points, then channel events.
        const std::int64_t metaTick = m < metaEvents.size() ? metaEvents[m].tick : INT64_MAX;
        const std::int64_t tempoTick = t < tempo.size() ? tempo[t].tick : INT64_MAX;
        const std::int64_t eventTick = e < events.size() ? events[e]->tick : INT64_MAX;
        // The index check is needed besides the ticks: a finished list counts as INT64_MAX, which
        // alone would not stop an equal tick from reading past its end.
        if (m < metaEvents.size() && metaTick <= tempoTick && metaTick <= eventTick) {
            const midi::MetaEvent& meta = metaEvents[m++];
            appendDelta(out, meta.tick, lastTick);
            out.push_back(0xFF);
            out.push_back(meta.kind);
            writeVariableLength(out, meta.data.size());
            out.insert(out.end(), meta.data.begin(), meta.data.end());
        } else if (t < tempo.size() && tempoTick <= eventTick) {
            const midi::TempoPoint& point = tempo[t++];
            appendDelta(out, point.tick, lastTick);
            out.insert(out.end(), {0xFF, 0x51, 0x03});
            appendBigEndian(out, microsecondsPerQuarter(point.bpm), 3);
        } else {
            const midi::Event& event = *events[e++];
            appendDelta(out, event.tick, lastTick);
            const int eventPort = int(event.message >> 24 & 0x03);
            if (eventPort != port) {
                // The event's delta is already written, so the port change takes it over and the
                // closing 0x00 becomes the event's own delta. Tracking starts at port 0, so a
                // chunk that stays there has no port change.
                out.insert(out.end(), {0xFF, 0x21, 0x01, std::uint8_t(eventPort), 0x00});
                port = eventPort;
            }
            appendChannelBytes(out, event.message);
        }
    }

    // Delays the end-of-track event to the sequence's end, which keeps trailing silence; a chunk
    // whose last event lies later ends right there.
    writeVariableLength(out, sequence.endTick > lastTick ? std::uint64_t(sequence.endTick - lastTick) : 0);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
}

void writeBytes(QIODevice& device, const char* data, std::int64_t size)
{
    if (size <= 0)
        return;
    if (device.write(data, size) != size)
        throw std::runtime_error(device.errorString().toStdString());
}

void writeMidiFile(const midi::Sequence& sequence, QIODevice& device)
{
    const std::size_t n = sequence.trackNames.size();
    // The header's count field has 16 bits and includes the conductor chunk.
    if (n + 1 > 65535)
        throw std::runtime_error("Too many tracks for a MIDI file.");

    std::vector<std::vector<const midi::Event*>> chunks(n + 1);
    for (const midi::Event& event : sequence.eventList()) {
        // Track i goes to chunk i + 1; events with a negative or too large track index go to chunk
        // 0. The lists hold pointers to the events, not copies.
        const bool own = event.track >= 0 && std::size_t(event.track) < n;
        chunks[own ? std::size_t(event.track) + 1 : 0].push_back(&event);
    }

    std::vector<std::uint8_t> header{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBigEndian(header, n > 0 ? 1 : 0, 2);
    appendBigEndian(header, n + 1, 2);
    appendBigEndian(header, 960, 2);
    writeBytes(device, reinterpret_cast<const char*>(header.data()), std::int64_t(header.size()));

    static const std::vector<midi::TempoPoint> noTempo;
    static const std::vector<midi::MetaEvent> noMeta;
    for (std::size_t i = 0; i <= n; ++i) {
        std::vector<std::uint8_t> body =
            i == 0 ? encodeMidiTrack(sequence, n > 0 ? "Tempo" : "", chunks[0], sequence.tempo, sequence.metaEvents)
                   : encodeMidiTrack(sequence, sequence.trackNames[i - 1], chunks[i], noTempo, noMeta);
        // Swapping with an empty list gives the memory back at once, where clear() would keep the
        // capacity.
        std::vector<const midi::Event*>().swap(chunks[i]);
        if (body.size() > 0xFFFFFFFFull)
            throw std::runtime_error("MIDI track is too large.");
        std::vector<std::uint8_t> chunkHeader{'M', 'T', 'r', 'k'};
        appendBigEndian(chunkHeader, body.size(), 4);
        writeBytes(device, reinterpret_cast<const char*>(chunkHeader.data()), 8);
        writeBytes(device, reinterpret_cast<const char*>(body.data()), std::int64_t(body.size()));
    }
}

}  // namespace tavlo::midiExport
