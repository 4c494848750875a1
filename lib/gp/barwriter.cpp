// The bars of a GP5 file written one track per thread: a track's bars depend
// only on each other (the frets of its ties), so each track is coded into a
// buffer of its own and the buffers are interleaved bar by bar.

#include "gp/barwriter.h"

#include "gp/checks.h"
#include "gp/codec_util.h"
#include "gp/gp5forms.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace tavlo::gp {

namespace {

std::atomic<int> threadLimit{0};
// Beyond this many workers the interleaving and the memory traffic, not the
// coding, set the pace.
constexpr unsigned kDefaultWorkers = 8;

// Whether the bars have the shape the writer expects (two voices of beat
// lists of note lists, a bar for every header) and their beats and notes
// stay within the writer's limits, so that no fault depends on a count
// across tracks.
bool countsStayWithinLimits(const Json& tracks, int barCount)
{
    std::int64_t beats = 0;
    std::int64_t notes = 0;
    for (const Json& track : tracks) {
        if (!track.is_object())
            return false;
        auto measures = track.find("measures");
        if (measures == track.end() || !measures->is_array() ||
            measures->size() < static_cast<std::size_t>(barCount))
            return false;
        for (int m = 0; m < barCount; ++m) {
            const Json& bar = (*measures)[static_cast<std::size_t>(m)];
            if (!bar.is_object())
                return false;
            auto voices = bar.find("voices");
            if (voices == bar.end() || !voices->is_array() || voices->size() < 2)
                return false;
            for (std::size_t v = 0; v < 2; ++v) {
                const Json& voice = (*voices)[v];
                if (!voice.is_object())
                    return false;
                auto list = voice.find("beats");
                if (list == voice.end() || !list->is_array())
                    return false;
                beats += std::max<std::int64_t>(1, static_cast<std::int64_t>(list->size()));
                for (const Json& beat : *list) {
                    if (!beat.is_object())
                        return false;
                    auto n = beat.find("notes");
                    if (n == beat.end() || !n->is_array())
                        return false;
                    notes += static_cast<std::int64_t>(n->size());
                }
            }
        }
    }
    return beats <= kMaxBeats && notes <= kMaxNotes;
}

// One bar of track t, as the one-thread writer codes it (GpStream::song).
void writeBar(GpStream& stream, const Json& headers, const Json& track, int t, int m, Json& bar)
{
    static const Json& defaultBeat = defaultRecord("Beat");
    const std::int64_t barStart = intOrValue(headers.at(static_cast<std::size_t>(m)).at("start"));
    bar = track.at("measures").at(static_cast<std::size_t>(m));
    gp5WrittenFormBar(bar, track);
    for (Json& voice : bar.at("voices")) {
        Json& beats = voice.at("beats");
        if (beats.is_array() && beats.empty()) {
            Json empty = defaultBeat;
            setEnumValue(empty.at("status"), 0);
            beats.push_back(std::move(empty));
        }
    }
    member(bar, "headerIndex") = m;
    Json& voices = bar.at("voices");
    for (int v = 0; v < 2; ++v) {
        Json& beats = voices.at(static_cast<std::size_t>(v)).at("beats");
        const auto count = static_cast<std::int64_t>(beats.size());
        require(count <= 4096, "Guitar Pro count exceeds limit");
        stream.integer(static_cast<int>(count), 4, true);
        std::int64_t tick = barStart;
        for (std::int64_t k = 0; k < count; ++k) {
            require(++stream.beatCount <= kMaxBeats && tick < tickLimit, "Beat limit exceeded");
            Json& beat = beats.at(static_cast<std::size_t>(k));
            try {
                stream.beat(beat, v, static_cast<int>(tick), track);
            } catch (const std::runtime_error& e) {
                refuseWrittenBeat(e, t, m, v, static_cast<int>(k), track);
            }
            if (intOrValue(beat.at("status")) != 0)
                tick += writtenBeatTicks(beat.at("duration"));
        }
    }
    stream.enumField(bar, "lineBreak", false);
}

// The bytes of one track's bars and the end of each bar among them; the
// fault that stopped it, at failedBar.
struct TrackBars {
    QByteArray bytes;
    std::vector<qsizetype> ends;
    int failedBar = -1;
    std::exception_ptr fault;
};

void writeTrack(const GpStream& model, const Json& headers, const Json& track, int t, int barCount, TrackBars& out)
{
    GpStream stream = GpStream::writer();
    stream.majorVersion = model.majorVersion;
    stream.is510 = model.is510;
    for (auto& row : stream.lastFrets)
        row.fill(-1);
    Json bar;
    int m = 0;
    try {
        out.ends.reserve(static_cast<std::size_t>(barCount));
        for (; m < barCount; ++m) {
            writeBar(stream, headers, track, t, m, bar);
            out.ends.push_back(stream.buffer.size());
        }
    } catch (...) {
        out.failedBar = m;
        out.fault = std::current_exception();
    }
    out.bytes = std::move(stream.buffer);
}

} // namespace

namespace detail {

void setBarWriterThreads(int threads)
{
    threadLimit.store(std::max(0, threads));
}

} // namespace detail

int barWorkerLimit(int trackCount)
{
    int workers = threadLimit.load();
    if (workers == 0)
        workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kDefaultWorkers));
    return std::max(1, std::min(workers, trackCount));
}

bool writeBarsByTrack(GpStream& stream, const Json& headers, const Json& tracks, int barCount)
{
    const int trackCount = static_cast<int>(tracks.size());
    const int workers = barWorkerLimit(trackCount);
    if (!stream.writing || stream.majorVersion != 5 || workers < 2 || stream.beatCount != 0 ||
        stream.noteCount != 0 || !headers.is_array() || headers.size() < static_cast<std::size_t>(barCount) ||
        !countsStayWithinLimits(tracks, barCount))
        return false;

    std::vector<TrackBars> parts(static_cast<std::size_t>(trackCount));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int t = next++; t < trackCount; t = next++)
            writeTrack(stream, headers, tracks[static_cast<std::size_t>(t)], t, barCount,
                       parts[static_cast<std::size_t>(t)]);
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(static_cast<std::size_t>(workers - 1));
        try {
            for (int i = 1; i < workers; ++i)
                pool.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked: the ones started and this one share the tracks.
        }
        work();
    }

    // The fault the one-thread writer meets first: the earliest bar, then
    // the lowest track.
    const TrackBars* first = nullptr;
    for (const TrackBars& part : parts)
        if (part.fault && (!first || part.failedBar < first->failedBar))
            first = &part;
    if (first)
        std::rethrow_exception(first->fault);

    qsizetype total = stream.buffer.size();
    for (const TrackBars& part : parts)
        total += part.bytes.size();
    stream.buffer.reserve(total);
    if (stream.writtenBarStarts) {
        stream.writtenBarStarts->clear();
        stream.writtenBarStarts->reserve(static_cast<std::size_t>(barCount) * parts.size());
    }
    for (int m = 0; m < barCount; ++m) {
        for (const TrackBars& part : parts) {
            if (stream.writtenBarStarts)
                stream.writtenBarStarts->push_back(stream.buffer.size());
            const qsizetype begin = m == 0 ? 0 : part.ends[static_cast<std::size_t>(m - 1)];
            stream.buffer.append(part.bytes.constData() + begin, part.ends[static_cast<std::size_t>(m)] - begin);
        }
    }
    return true;
}

} // namespace tavlo::gp
