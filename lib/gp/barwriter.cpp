// The bars of a GP5 file written on worker threads: writing a bar depends on
// no other bar, so runs of bars of each track are coded into buffers of
// their own and the buffers are interleaved bar by bar, track by track.

#include "gp/barwriter.h"

#include "gp/checks.h"
#include "gp/codec_util.h"
#include "gp/gp.h"
#include "gp/gp5forms.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace tavlo::gp {

namespace {

// Runs of bars handed out per worker.
constexpr int kRunsPerWorker = 4;

// Whether every track has a bar for every header.
bool everyTrackHasItsBars(const Json& tracks, int barCount)
{
    for (const Json& track : tracks) {
        if (!track.is_object())
            return false;
        auto measures = track.find("measures");
        if (measures == track.end() || !measures->is_array() ||
            measures->size() < static_cast<std::size_t>(barCount))
            return false;
    }
    return true;
}

// Whether the bars firstBar..endBar-1 of a track have the shape the writer
// expects (two voices of beat lists of note lists); adds the beats and notes
// the writer codes for them. Together with the totals staying within the
// writer's limits this makes sure that no fault depends on a count across
// tracks.
bool runHasItsShape(const Json& track, int firstBar, int endBar, std::int64_t& beats, std::int64_t& notes)
{
    const Json& measures = track.at("measures"sv);
    for (int m = firstBar; m < endBar; ++m) {
        const Json& bar = measures[static_cast<std::size_t>(m)];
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
    return true;
}

// One bar of track t, as the one-thread writer codes it (GpStream::song).
void writeBar(GpStream& stream, const Json& headers, const Json& track, int t, int m, Json& bar)
{
    const std::int64_t barStart = intOrValue(headers.at(static_cast<std::size_t>(m)).at("start"sv));
    assignReusing(bar, track.at("measures"sv).at(static_cast<std::size_t>(m))); // over the bar before
    gp5BarToWrite(bar, track);
    member(bar, "headerIndex") = m;
    Json& voices = bar.at("voices"sv);
    for (int v = 0; v < 2; ++v) {
        Json& beats = voices.at(static_cast<std::size_t>(v)).at("beats"sv);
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
            if (intOrValue(beat.at("status"sv)) != 0)
                tick += writtenBeatTicks(beat.at("duration"sv));
        }
    }
    stream.enumField(bar, "lineBreak", false);
}

// The bytes of a run of bars of one track and the end of each bar among
// them; the fault that stopped it, at failedBar.
struct BarRun {
    int track = 0;
    int firstBar = 0;
    int endBar = 0;
    QByteArray bytes;
    std::vector<qsizetype> ends;
    int failedBar = -1;
    std::exception_ptr fault;
    // Whether the bars have the shape the writer expects, and the beats and
    // notes they hold.
    bool shaped = false;
    std::int64_t beats = 0;
    std::int64_t notes = 0;
};

void writeRun(const GpStream& model, const Json& headers, const Json& track, BarRun& out)
{
    out.shaped = runHasItsShape(track, out.firstBar, out.endBar, out.beats, out.notes);
    if (!out.shaped)
        return;
    GpStream stream = GpStream::writer();
    stream.majorVersion = model.majorVersion;
    stream.is510 = model.is510;
    for (auto& row : stream.lastFrets)
        row.fill(-1);
    Json bar;
    int m = out.firstBar;
    try {
        out.ends.reserve(static_cast<std::size_t>(out.endBar - out.firstBar));
        for (; m < out.endBar; ++m) {
            writeBar(stream, headers, track, out.track, m, bar);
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
    tavlo::detail::setWorkerThreads(threads);
}

} // namespace detail

int barWorkerLimit(int trackCount)
{
    return workerThreads(trackCount);
}

RunProgress::RunProgress(const std::function<bool(int, int)>* progress, int barCount, int trackCount)
    : progress(progress && *progress ? progress : nullptr)
    , barCount(barCount)
    , trackCount(std::max(trackCount, 1))
    , caller(std::this_thread::get_id())
{
}

bool RunProgress::report()
{
    if (std::this_thread::get_id() != caller)
        return false;
    if (!progress || cancelled)
        return cancelled;
    const int bars = std::min(barCount - 1, done.load(std::memory_order_relaxed) / trackCount);
    if (bars <= reported)
        return false;
    reported = bars;
    try {
        cancelled = !(*progress)(bars, barCount);
    } catch (...) {
        failure = std::current_exception();
        cancelled = true;
    }
    return cancelled;
}

void RunProgress::finish() const
{
    if (failure)
        std::rethrow_exception(failure);
    if (cancelled)
        throw ReadCancelled();
}

std::vector<BarSpan> runsOfEqualBytes(const std::vector<qint64>& starts, qint64 end, int trackCount, int barCount,
                                      int workers)
{
    const auto chunks = static_cast<std::size_t>(barCount) * static_cast<std::size_t>(trackCount);
    const qint64 runBytes = std::max<qint64>(1, (end - starts.front()) / (static_cast<qint64>(workers) * kRunsPerWorker));
    std::vector<BarSpan> runs;
    for (int t = 0; t < trackCount; ++t) {
        BarSpan run;
        run.track = t;
        qint64 bytes = 0;
        for (int m = 0; m < barCount; ++m) {
            const std::size_t chunk = static_cast<std::size_t>(m) * static_cast<std::size_t>(trackCount) +
                                      static_cast<std::size_t>(t);
            bytes += (chunk + 1 < chunks ? starts[chunk + 1] : end) - starts[chunk];
            if (bytes >= runBytes || m + 1 == barCount) {
                run.endBar = m + 1;
                runs.push_back(run);
                run.firstBar = m + 1;
                bytes = 0;
            }
        }
    }
    return runs;
}

bool decodeBarAt(GpStream& stream, const std::vector<qint64>& starts, qint64 lastEnd, const Json& headers,
                 const Json& track, int trackCount, int t, int m, Json& bar, Json& scratch)
{
    static const Json& defaultMeasure = defaultRecord("Measure");
    const std::size_t chunk = static_cast<std::size_t>(m) * static_cast<std::size_t>(trackCount) +
                              static_cast<std::size_t>(t);
    const qint64 end = chunk + 1 < starts.size() ? starts[chunk + 1] : lastEnd;
    stream.position = starts[chunk];
    assignReusing(bar, defaultMeasure);
    member(bar, "headerIndex") = m;
    const std::int64_t barStart = intOrValue(headers.at(static_cast<std::size_t>(m)).at("start"sv));
    stream.barContents(bar, m, barStart, track, t, chunk + 1 == starts.size(), scratch, nullptr);
    return stream.position == end;
}

bool writeBarsByTrack(GpStream& stream, const Json& headers, const Json& tracks, int barCount)
{
    const int trackCount = static_cast<int>(tracks.size());
    const int workers = barWorkerLimit(trackCount);
    if (!stream.writing || stream.majorVersion != 5 || workers < 2 || stream.beatCount != 0 ||
        stream.noteCount != 0 || !headers.is_array() || headers.size() < static_cast<std::size_t>(barCount) ||
        !everyTrackHasItsBars(tracks, barCount))
        return false;

    // Writing a bar needs nothing from the bars before it, so each track is
    // cut into runs of bars: a few runs per worker keep all of them busy
    // when the tracks differ in size.
    const int runsPerTrack = std::clamp((workers * kRunsPerWorker + trackCount - 1) / trackCount, 1, barCount);
    std::vector<BarRun> runs;
    runs.reserve(static_cast<std::size_t>(trackCount) * static_cast<std::size_t>(runsPerTrack));
    for (int t = 0; t < trackCount; ++t) {
        for (int r = 0; r < runsPerTrack; ++r) {
            BarRun run;
            run.track = t;
            run.firstBar = static_cast<int>(static_cast<std::int64_t>(barCount) * r / runsPerTrack);
            run.endBar = static_cast<int>(static_cast<std::int64_t>(barCount) * (r + 1) / runsPerTrack);
            if (run.endBar > run.firstBar)
                runs.push_back(std::move(run));
        }
    }
    const int runCount = static_cast<int>(runs.size());
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    RunProgress progress(stream.progress, barCount, trackCount);
    const auto work = [&] {
        for (int i = next++; i < runCount && !stop.load(std::memory_order_relaxed); i = next++) {
            BarRun& run = runs[static_cast<std::size_t>(i)];
            writeRun(stream, headers, tracks[static_cast<std::size_t>(run.track)], run);
            progress.add(run.endBar - run.firstBar);
            if (progress.report())
                stop.store(true, std::memory_order_relaxed);
        }
    };
    runOnWorkers(workers, work);
    progress.finish();

    // Bars of an unexpected shape, or counts near the limits, are left to
    // the one-thread writer.
    std::int64_t beats = 0;
    std::int64_t notes = 0;
    for (const BarRun& run : runs) {
        if (!run.shaped)
            return false;
        beats += run.beats;
        notes += run.notes;
    }
    if (beats > kMaxBeats || notes > kMaxNotes)
        return false;

    // The fault the one-thread writer meets first: the earliest bar, then
    // the lowest track.
    const BarRun* first = nullptr;
    for (const BarRun& run : runs)
        if (run.fault && (!first || run.failedBar < first->failedBar ||
                          (run.failedBar == first->failedBar && run.track < first->track)))
            first = &run;
    if (first)
        std::rethrow_exception(first->fault);

    qsizetype total = stream.buffer.size();
    for (const BarRun& run : runs)
        total += run.bytes.size();
    stream.buffer.reserve(total);
    if (stream.writtenBarStarts) {
        stream.writtenBarStarts->clear();
        stream.writtenBarStarts->reserve(static_cast<std::size_t>(barCount) * static_cast<std::size_t>(trackCount));
    }
    // The run of each track that holds bar m, in track order.
    std::vector<std::size_t> current(static_cast<std::size_t>(trackCount));
    for (std::size_t i = runs.size(); i-- > 0;)
        if (runs[i].firstBar == 0)
            current[static_cast<std::size_t>(runs[i].track)] = i;
    for (int m = 0; m < barCount; ++m) {
        for (int t = 0; t < trackCount; ++t) {
            std::size_t& index = current[static_cast<std::size_t>(t)];
            if (runs[index].endBar <= m)
                ++index; // a track's runs follow each other in the list
            const BarRun& run = runs[index];
            if (stream.writtenBarStarts)
                stream.writtenBarStarts->push_back(stream.buffer.size());
            const auto k = static_cast<std::size_t>(m - run.firstBar);
            const qsizetype begin = k == 0 ? 0 : run.ends[k - 1];
            stream.buffer.append(run.bytes.constData() + begin, run.ends[k] - begin);
        }
    }
    return true;
}

} // namespace tavlo::gp
