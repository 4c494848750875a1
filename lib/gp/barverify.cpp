// The comparing decode of a save on worker threads: the writer knows where
// every bar begins, so runs of bars of each track can be decoded from their
// offsets at the same time. A bar decoded from its offset must end exactly at
// the next bar's offset, and a run must start from the tie frets the run
// before it ended with, so that the bytes are read as the one-thread decode
// reads them.

#include "gp/barverify.h"

#include "gp/barwriter.h"
#include "gp/codec_util.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <exception>
#include <thread>

namespace tavlo::gp {

namespace {

using Frets = std::array<std::array<int, 8>, 2>;

// A run of bars of one track and what its decode gave: the frets its ties
// started from and those it ended with, its beat and note counts.
struct BarRun : BarSpan {
    bool passed = false;
    // lastFrets and barFrets, what the ties of the next bar may continue.
    std::pair<Frets, Frets> startFrets{};
    std::pair<Frets, Frets> endFrets{};
    std::int64_t beats = 0;
    std::int64_t notes = 0;
};

struct RememberedStarts {
    const char* data = nullptr;
    qsizetype size = -1;
    std::vector<qint64> starts;
};

thread_local RememberedStarts remembered;

// Decodes bar m of the run's track from its offset into the records of the
// bar before; false when it does not end at the next bar's offset.
bool decodeBar(GpStream& stream, const Json& headers, const Json& track, int trackCount, int t, int m, Json& bar,
               Json& scratch)
{
    stream.recycleBar(bar); // the records of the bar before are read into again
    return decodeBarAt(stream, *stream.barStartHints, stream.buffer.size(), headers, track, trackCount, t, m, bar,
                       scratch);
}

void checkRun(const GpStream& model, const Json& headers, const Json& tracks, const Json& expectedSong,
              BarRun& run, const std::atomic<bool>& stop)
{
    GpStream stream = GpStream::reader(model.buffer);
    stream.majorVersion = model.majorVersion;
    stream.is510 = model.is510;
    stream.keepTiesWithoutOrigin = model.keepTiesWithoutOrigin;
    stream.barStartHints = model.barStartHints;
    for (auto& row : stream.lastFrets)
        row.fill(-1);
    const int trackCount = static_cast<int>(tracks.size());
    const int t = run.track;
    const Json& track = tracks[static_cast<std::size_t>(t)];
    Json bar;
    Json scratch;
    try {
        // The frets a tie of the first bar continues come from the bar
        // before: decoding it gives them as the one-thread loop has them,
        // unless a tie reaches into it from further back. The runs' frets
        // are compared afterwards, so such a guess is never taken on trust.
        if (run.firstBar > 0) {
            if (!decodeBar(stream, headers, track, trackCount, t, run.firstBar - 1, bar, scratch))
                return;
            stream.tiesWithoutOrigin.clear();
            stream.beatCount = 0;
            stream.noteCount = 0;
        }
        run.startFrets = {stream.lastFrets, stream.barFrets};
        for (int m = run.firstBar; m < run.endBar; ++m) {
            if (stop.load(std::memory_order_relaxed))
                return;
            if (!decodeBar(stream, headers, track, trackCount, t, m, bar, scratch) ||
                !stream.barMatches(bar, track, m, t, expectedSong))
                return;
        }
    } catch (...) {
        // The one-thread loop meets the same error and reports it.
        return;
    }
    run.endFrets = {stream.lastFrets, stream.barFrets};
    run.beats = stream.beatCount;
    run.notes = stream.noteCount;
    run.passed = true;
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

    std::vector<BarRun> runs;
    for (const BarSpan& span : runsOfEqualBytes(*starts, stream.buffer.size(), trackCount, barCount, workers)) {
        BarRun run;
        static_cast<BarSpan&>(run) = span;
        runs.push_back(run);
    }
    const int runCount = static_cast<int>(runs.size());
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    RunProgress progress(stream.progress, barCount, trackCount);
    const auto work = [&] {
        for (int i = next++; i < runCount && !stop.load(std::memory_order_relaxed); i = next++) {
            BarRun& run = runs[static_cast<std::size_t>(i)];
            checkRun(stream, headers, tracks, expectedSong, run, stop);
            progress.add(run.endBar - run.firstBar);
            if (!run.passed || progress.report())
                stop.store(true, std::memory_order_relaxed);
        }
    };
    runOnWorkers(workers, work);
    progress.finish();
    std::int64_t beats = stream.beatCount;
    std::int64_t notes = stream.noteCount;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const BarRun& run = runs[i];
        if (!run.passed)
            return false;
        // Each run must have started from the frets the run before it in
        // the same track ended with, as the one-thread loop carries them.
        if (i > 0 && runs[i - 1].track == run.track && runs[i - 1].endFrets != run.startFrets)
            return false;
        beats += run.beats;
        notes += run.notes;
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
