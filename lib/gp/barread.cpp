// Reading the bars of a GP3, GP4 or GP5 file on worker threads. The bytes of a bar say
// nothing of where the next one begins, so a first walk over the bytes,
// which builds no records, finds every bar's offset; runs of bars of each
// track are then decoded from their offsets at the same time. Anything the
// walk or a run cannot take goes back to the one-thread loop, so that the
// result and every error are those of a one-thread decode.

#include "gp/barread.h"

#include "gp/barwriter.h"
#include "gp/codec_util.h"
#include "gp/gp.h"

#include "model/budget.h"
#include "model/reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace tavlo::gp {

namespace {

// The fewest bars worth threads.
constexpr int kMinBars = 32;
std::atomic<int> minimumBars{kMinBars};

using Frets = std::array<std::array<int, 8>, 2>;

thread_local bool lastReadParallel = false;

// The walk over the bytes of the bars: the layout of every field that
// sizes a bar, the rare records (chord diagrams, mix-table changes, texts)
// read by the codec's own routines into a scratch record.
class BarWalk {
public:
    explicit BarWalk(const GpStream& model) : s(GpStream::reader(model.buffer))
    {
        s.majorVersion = model.majorVersion;
        s.is510 = model.is510;
        s.position = model.position;
        gp3 = s.majorVersion == 3;
        gp5 = s.majorVersion == 5;
    }

    void bar(int stringCount, bool lastBar, BarStarts& found)
    {
        for (int v = 0; v < (gp5 ? 2 : 1); ++v) {
            const auto count = static_cast<std::uint32_t>(s.integer(0, 4, true));
            require(count <= 4096, "Guitar Pro count exceeds limit");
            for (std::uint32_t k = 0; k < count; ++k)
                beat(stringCount, found);
            found.beats += count;
        }
        if (gp5 && !(lastBar && s.atEnd()))
            skip(1); // line break
    }

    qint64 position() const { return s.position; }

private:
    void skip(qint64 n)
    {
        require(s.remaining() >= n, "Truncated bar");
        s.position += n;
    }
    int byte() { return s.integer(0, 1, false); }

    void beat(int stringCount, BarStarts& found)
    {
        const int flags = byte();
        skip((flags & 0x40) ? 2 : 1); // status, duration
        if (flags & 0x20)
            skip(4); // tuplet
        if (flags & 0x02)
            s.chord(scratch, stringCount);
        if (flags & 0x04)
            (void)s.text(std::string(), TextLayout::IntAndByte);
        if (flags & 0x08) {
            const int flags1 = byte();
            const int flags2 = gp3 ? 0 : byte();
            if (flags1 & 0x20)
                skip(gp3 ? 5 : 1); // slap (GP3: and the tremolo bar's dip)
            if (flags2 & 0x04)
                bend(); // tremolo bar
            if (flags1 & 0x40)
                skip(2); // stroke
            if (flags2 & 0x02)
                skip(1); // pick stroke
        }
        if (flags & 0x10)
            s.mixTableChange(scratch);
        const int mask = byte();
        for (int string = 1; string <= stringCount; ++string) {
            if (mask & (1 << (7 - string))) {
                note();
                ++found.notes;
            }
        }
        if (gp5) {
            const int display = s.integer(0, 2, true);
            if (display & 0x0800)
                skip(1); // break secondary
        }
    }

    void note()
    {
        const int flags = byte();
        qint64 fixed = gp5 ? 1 : 0; // accidental
        if (flags & 0x20)
            fixed += 2; // type, fret
        if (flags & 0x10)
            fixed += 1; // velocity
        if (flags & 0x80)
            fixed += 2; // fingers
        if (flags & 0x01)
            fixed += gp5 ? 8 : 2; // duration percent (GP3/GP4: duration and tuplet)
        skip(fixed);
        if (flags & 0x08)
            noteEffects();
    }

    void noteEffects()
    {
        const int flags1 = byte();
        const int flags2 = gp3 ? 0 : byte();
        if (flags1 & 0x01)
            bend();
        if (flags1 & 0x10)
            skip(gp5 ? 5 : 4); // grace
        if (flags2 & 0x04)
            skip(1); // tremolo picking
        if (flags2 & 0x08)
            skip(1); // slides
        if (flags2 & 0x10) {
            switch (s.integer(0, 1, true)) {
            case 1:
            case 4:
            case 5:
                break;
            case 2:
                skip(gp5 ? 3 : 0);
                break;
            case 3:
                skip(gp5 ? 1 : 0);
                break;
            case 15:
            case 17:
            case 22:
                require(!gp5, "Invalid harmonic type");
                break;
            default:
                fail("Invalid harmonic type");
            }
        }
        if (flags2 & 0x20)
            skip(2); // trill
    }

    void bend()
    {
        skip(5); // type, value
        const int count = s.integer(0, 4, true);
        require(count >= 0 && count <= 4096, "Guitar Pro count exceeds limit");
        skip(qint64(count) * 9);
    }

    GpStream s;
    bool gp3 = false;
    bool gp5 = true;
    Json scratch;
};

// A run of bars of one track: the frets its ties started from and those it
// ended with, and the records it read.
struct ReadRun : BarSpan {
    bool passed = false;
    // lastFrets and barFrets, what the ties of the next bar may continue.
    std::pair<Frets, Frets> startFrets{};
    std::pair<Frets, Frets> endFrets{};
    std::vector<Json> bars;
    std::vector<Bar> typed;
};

// Everything the runs share, read only while they work.
struct ReadPlan {
    const GpStream& model;
    const Json& headers;
    const Json& tracks;
    const Score* target;
    const BarStarts& found;
    int barCount = 0;
};

// Decodes bar m of track t from its offset into bar; false when it does not
// end where the next bar begins.
bool decodeBar(GpStream& stream, const ReadPlan& plan, int t, int m, Json& bar, Json& scratch)
{
    return decodeBarAt(stream, plan.found.starts, plan.found.end, plan.headers,
                       plan.tracks.at(static_cast<std::size_t>(t)), static_cast<int>(plan.tracks.size()), t, m, bar,
                       scratch);
}

void readRun(const ReadPlan& plan, ReadRun& run, const std::atomic<bool>& stop, RunProgress& barsRead)
{
    GpStream stream = GpStream::reader(plan.model.buffer);
    stream.majorVersion = plan.model.majorVersion;
    stream.is510 = plan.model.is510;
    for (auto& row : stream.lastFrets)
        row.fill(-1);
    const int t = run.track;
    const int stringCount = plan.target ? plan.target->tracks.at(static_cast<std::size_t>(t)).stringCount : 0;
    Json scratch;
    try {
        // The frets a tie of the first bar continues come from the bar
        // before: decoding it gives them as the one-thread loop has them,
        // unless a tie reaches into it from further back. The runs' frets
        // are compared afterwards, so such a guess is never taken on trust.
        if (run.firstBar > 0) {
            Json before;
            if (!decodeBar(stream, plan, t, run.firstBar - 1, before, scratch))
                return;
        }
        run.startFrets = {stream.lastFrets, stream.barFrets};
        run.bars.reserve(static_cast<std::size_t>(run.endBar - run.firstBar));
        if (plan.target)
            run.typed.reserve(static_cast<std::size_t>(run.endBar - run.firstBar));
        for (int m = run.firstBar; m < run.endBar; ++m) {
            if (stop.load(std::memory_order_relaxed))
                return;
            Json bar;
            if (!decodeBar(stream, plan, t, m, bar, scratch))
                return;
            if (plan.target)
                run.typed.push_back(Reader::measure(bar, plan.headers, stringCount, plan.barCount));
            run.bars.push_back(std::move(bar));
            barsRead.add(1);
        }
    } catch (...) {
        // The one-thread loop meets the same fault and reports it.
        return;
    }
    run.endFrets = {stream.lastFrets, stream.barFrets};
    run.passed = true;
}

} // namespace

bool scanBarStarts(const GpStream& stream, const Json& tracks, int barCount, BarStarts& found)
{
    found = BarStarts();
    if (stream.writing || stream.majorVersion < 3 || stream.majorVersion > 5 || barCount <= 0 || !tracks.is_array() ||
        tracks.empty())
        return false;
    const int trackCount = static_cast<int>(tracks.size());
    std::vector<int> stringCounts;
    for (const Json& track : tracks)
        stringCounts.push_back(static_cast<int>(track.at("strings").size()));
    try {
        BarWalk walk(stream);
        found.starts.reserve(static_cast<std::size_t>(barCount) * static_cast<std::size_t>(trackCount));
        for (int m = 0; m < barCount; ++m) {
            for (int t = 0; t < trackCount; ++t) {
                found.starts.push_back(walk.position());
                walk.bar(stringCounts[static_cast<std::size_t>(t)], m + 1 == barCount && t + 1 == trackCount,
                         found);
            }
        }
        found.end = walk.position();
    } catch (const std::exception&) {
        found = BarStarts();
        return false;
    }
    return true;
}

bool readBarsByTrack(GpStream& stream, const Json& headers, Json& tracks, int barCount, Score* target)
{
    lastReadParallel = false;
    if (stream.writing || stream.tiedFretBytes || stream.keepTiesWithoutOrigin ||
        barCount <= 0 || !tracks.is_array() || tracks.empty() || !headers.is_array() ||
        headers.size() < static_cast<std::size_t>(barCount))
        return false;
    const int trackCount = static_cast<int>(tracks.size());
    const std::size_t chunks = static_cast<std::size_t>(barCount) * static_cast<std::size_t>(trackCount);
    const int threadLimit = barWorkerLimit(1 << 20);
    if (threadLimit < 2 || chunks < static_cast<std::size_t>(minimumBars.load()))
        return false;
    for (const Json& track : tracks) {
        const auto measures = track.find("measures");
        if (measures == track.end() || !measures->is_array() || !measures->empty())
            return false;
    }
    if (target && target->tracks.size() != static_cast<std::size_t>(trackCount))
        return false;

    BarStarts found;
    if (!scanBarStarts(stream, tracks, barCount, found) || found.starts.front() != stream.position)
        return false;
    // The limits of the one-thread loop: the walk counts beats and notes as
    // it does, and a beat it merges away is still counted here, so this
    // estimate is never below the one the loop would reach.
    if (stream.beatCount + found.beats > kMaxBeats || stream.noteCount + found.notes > kMaxNotes ||
        scoreMemoryEstimate(chunks, static_cast<std::uint64_t>(found.beats), static_cast<std::uint64_t>(found.notes)) >
            stream.memoryLimit ||
        chunks + static_cast<std::uint64_t>(found.beats) + static_cast<std::uint64_t>(found.notes) >
            scoreRecordBudget(static_cast<std::uint64_t>(stream.buffer.size())))
        return false;

    std::vector<ReadRun> runs;
    for (const BarSpan& span : runsOfEqualBytes(found.starts, found.end, trackCount, barCount, threadLimit)) {
        ReadRun run;
        static_cast<BarSpan&>(run) = span;
        runs.push_back(std::move(run));
    }
    const int runCount = static_cast<int>(runs.size());
    const int workers = std::min(threadLimit, runCount);
    if (workers < 2)
        return false;

    const ReadPlan plan{stream, headers, tracks, target, found, barCount};
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    RunProgress progress(stream.progress, barCount, trackCount);
    const auto work = [&] {
        for (int i = next++; i < runCount && !stop.load(std::memory_order_relaxed); i = next++) {
            ReadRun& run = runs[static_cast<std::size_t>(i)];
            readRun(plan, run, stop, progress);
            if (!run.passed || progress.report())
                stop.store(true, std::memory_order_relaxed);
        }
    };
    runOnWorkers(workers, work);
    progress.finish();

    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ReadRun& run = runs[i];
        if (!run.passed)
            return false;
        // Each run must have started from the frets the run before it in
        // the same track ended with, as the one-thread loop carries them.
        if (i > 0 && runs[i - 1].track == run.track && runs[i - 1].endFrets != run.startFrets)
            return false;
    }
    for (ReadRun& run : runs) {
        auto& measures = tracks.at(static_cast<std::size_t>(run.track)).at("measures").get_ref<Json::array_t&>();
        for (Json& bar : run.bars)
            measures.push_back(std::move(bar));
        if (target) {
            auto& bars = target->tracks.at(static_cast<std::size_t>(run.track)).bars;
            for (Bar& bar : run.typed)
                bars.push_back(std::move(bar));
        }
    }
    stream.beatCount += found.beats;
    stream.noteCount += found.notes;
    stream.position = found.end;
    stream.lastFrets = runs.back().endFrets.first;
    lastReadParallel = true;
    if (stream.progress && *stream.progress && !(*stream.progress)(barCount, barCount))
        throw ReadCancelled();
    return true;
}

bool detail::lastReadUsedWorkers()
{
    return lastReadParallel;
}

void detail::setParallelReadMinimum(int bars)
{
    minimumBars = bars > 0 ? bars : kMinBars;
}

} // namespace tavlo::gp
