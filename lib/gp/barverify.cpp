// The comparing decode of a save, one track per thread: the writer knows
// where every bar begins, so each track's bars can be decoded from their
// offsets while the other tracks are decoded elsewhere. A bar decoded from
// its offset must end exactly at the next bar's offset, so that the bytes
// are read as the one-thread decode reads them.

#include "gp/barverify.h"

#include "gp/barwriter.h"
#include "gp/codec_util.h"

#include <atomic>
#include <exception>
#include <thread>

namespace tavlo::gp {

namespace {

struct TrackCheck {
    bool passed = false;
    std::int64_t beats = 0;
    std::int64_t notes = 0;
};

struct RememberedStarts {
    const char* data = nullptr;
    qsizetype size = -1;
    std::vector<qint64> starts;
};

thread_local RememberedStarts remembered;

TrackCheck checkTrack(const GpStream& model, const Json& headers, const Json& tracks, const Json& expectedSong,
                      int barCount, int t, const std::atomic<bool>& stop)
{
    static const Json& defaultMeasure = defaultRecord("Measure");
    const std::vector<qint64>& starts = *model.barStartHints;
    const auto trackCount = static_cast<std::size_t>(tracks.size());
    const std::size_t chunks = starts.size();
    TrackCheck result;
    GpStream stream = GpStream::reader(model.buffer);
    stream.majorVersion = model.majorVersion;
    stream.is510 = model.is510;
    stream.keepTiesWithoutOrigin = model.keepTiesWithoutOrigin;
    for (auto& row : stream.lastFrets)
        row.fill(-1);
    const Json& track = tracks[static_cast<std::size_t>(t)];
    Json scratch;
    try {
        for (int m = 0; m < barCount; ++m) {
            if (stop.load(std::memory_order_relaxed))
                return result;
            const std::size_t chunk = static_cast<std::size_t>(m) * trackCount + static_cast<std::size_t>(t);
            const qint64 end = chunk + 1 < chunks ? starts[chunk + 1] : stream.buffer.size();
            stream.position = starts[chunk];
            Json bar = defaultMeasure;
            member(bar, "headerIndex") = m;
            const std::int64_t barStart = intOrValue(headers.at(static_cast<std::size_t>(m)).at("start"));
            stream.barContents(bar, m, barStart, track, t, chunk + 1 == chunks, scratch, nullptr);
            if (stream.position != end || !stream.barMatches(bar, track, m, t, expectedSong))
                return result;
        }
    } catch (...) {
        // The one-thread loop meets the same error and reports it.
        return result;
    }
    result.passed = true;
    result.beats = stream.beatCount;
    result.notes = stream.noteCount;
    return result;
}

} // namespace

bool verifyBarsByTrack(GpStream& stream, const Json& headers, const Json& tracks, const Json& expectedSong,
                       int barCount)
{
    const std::vector<qint64>* starts = stream.barStartHints;
    if (stream.writing || !starts || barCount <= 0 || !tracks.is_array() || tracks.empty() ||
        !headers.is_array() || headers.size() < static_cast<std::size_t>(barCount))
        return false;
    const int trackCount = static_cast<int>(tracks.size());
    const int workers = barWorkerLimit(trackCount);
    const std::size_t chunks = static_cast<std::size_t>(barCount) * static_cast<std::size_t>(trackCount);
    if (workers < 2 || starts->size() != chunks || starts->front() != stream.position)
        return false;
    // Every bar holds at least its beat counts, so the offsets rise.
    for (std::size_t i = 0; i < chunks; ++i)
        if ((*starts)[i] >= (i + 1 < chunks ? (*starts)[i + 1] : stream.buffer.size()))
            return false;

    std::vector<TrackCheck> results(static_cast<std::size_t>(trackCount));
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
        for (int t = next++; t < trackCount && !stop.load(std::memory_order_relaxed); t = next++) {
            TrackCheck& result = results[static_cast<std::size_t>(t)];
            result = checkTrack(stream, headers, tracks, expectedSong, barCount, t, stop);
            if (!result.passed)
                stop.store(true, std::memory_order_relaxed);
        }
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
    std::int64_t beats = stream.beatCount;
    std::int64_t notes = stream.noteCount;
    for (const TrackCheck& result : results) {
        if (!result.passed)
            return false;
        beats += result.beats;
        notes += result.notes;
    }
    if (beats > kMaxBeats || notes > kMaxNotes)
        return false;
    stream.beatCount = beats;
    stream.noteCount = notes;
    stream.position = stream.buffer.size();
    return true;
}

void rememberBarStarts(const QByteArray& bytes, std::vector<qint64> starts)
{
    remembered.data = bytes.constData();
    remembered.size = bytes.size();
    remembered.starts = std::move(starts);
}

const std::vector<qint64>* rememberedBarStarts(const QByteArray& bytes)
{
    if (remembered.data != bytes.constData() || remembered.size != bytes.size() || remembered.starts.empty())
        return nullptr;
    return &remembered.starts;
}

} // namespace tavlo::gp
