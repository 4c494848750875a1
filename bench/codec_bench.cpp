// Reading speed and memory of the GP3-5 codec: canon.gp5, nightwish.gp5 and
// pg-Demo v5.gp5 from the corpus and a generated score of 64 tracks x 2,000 bars (512,000
// beats, 1,024,000 notes). bytesPerNote: what the result adds to the
// process, per note.
//
// Run single-core for comparable figures: taskset -c 0 bench/codec_bench

#include "score_generator.h"

#include "gp/gp.h"
#include "gp/stream.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/workers.h"
#include "model/score.h"
#include "model/access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

QString corpusPath(const char* relative)
{
    const char* env = std::getenv("TAVLO_CORPUS");
    const QString dir = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral(TAVLO_CORPUS_BUILD_DIR);
    return QDir(dir).filePath(QString::fromLatin1(relative));
}

// Value of a "Vm...: N kB" line of /proc/self/status, in bytes.
double procStatus(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) * 1024.0;
    return 0.0;
}

// Resets the peak resident size (VmHWM) to the current one.
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Input {
    QString path;
    QByteArray bytes;
    double beats = 0;
    double notes = 0;
};

// A corpus file with its beat and note counts (from its typed score).
Input corpusInput(const char* relative)
{
    Input i;
    i.path = corpusPath(relative);
    QFile f(i.path);
    if (f.open(QIODevice::ReadOnly))
        i.bytes = f.readAll();
    if (!i.bytes.isEmpty()) {
        const tavlo::Score score = tavlo::gp::readScore(i.path);
        for (const tavlo::Track& track : score.tracks)
            for (const tavlo::Bar& bar : track.bars) {
                i.beats += double(bar.beats.size());
                for (const tavlo::Beat& beat : bar.beats)
                    i.notes += double(beat.notes.size());
            }
    }
    return i;
}

const Input& canon()
{
    static const Input in = corpusInput("gp5/canon.gp5");
    return in;
}

const Input& nightwish()
{
    static const Input in = corpusInput("gp5/nightwish.gp5");
    return in;
}

const Input& demo()
{
    static const Input in = corpusInput("gp5/pg-Demo v5.gp5");
    return in;
}

const Input& large()
{
    static QTemporaryDir dir;
    static const Input in = [] {
        Input i;
        tavlo::bench::GeneratedScoreShape shape;
        i.bytes = tavlo::gp::encode(tavlo::bench::generateScore(shape));
        i.beats = double(shape.tracks) * shape.bars * shape.beatsPerBar;
        i.notes = i.beats * shape.notesPerBeat;
        i.path = dir.filePath("large.gp5");
        QFile f(i.path);
        if (f.open(QIODevice::WriteOnly))
            f.write(i.bytes);
        return i;
    }();
    return in;
}

template <class Fn>
void run(benchmark::State& state, const Input& in, Fn fn)
{
    if (in.bytes.isEmpty()) {
        state.SkipWithError("input not found (set TAVLO_CORPUS)");
        return;
    }
    malloc_trim(0); // give back what earlier cases freed, so the peak is this case's own
    resetPeak();
    const double base = procStatus("VmRSS");
    for (auto _ : state) {
        auto result = fn(in);
        benchmark::DoNotOptimize(result);
        // Dropping the result is not part of reading it.
        state.PauseTiming();
        { auto drop = std::move(result); }

        state.ResumeTiming();
    }
    const double peak = procStatus("VmHWM");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.bytes.size());
    state.counters["peakMiB"] = peak / 1048576.0;
    state.counters["growthMiB"] = (peak - base) / 1048576.0;
    if (in.notes > 0) {
        state.counters["bytesPerNote"] = (peak - base) / in.notes;
        state.counters["bytesPerBeat"] = (peak - base) / in.beats;
    }
}

void BM_ReadScoreCanon(benchmark::State& state)
{
    run(state, canon(), [](const Input& in) { return tavlo::gp::readScore(in.path); });
}
void BM_DecodeCanon(benchmark::State& state)
{
    run(state, canon(), [](const Input& in) { return tavlo::gp::decode(in.bytes); });
}
void BM_ReadScoreNightwish(benchmark::State& state)
{
    run(state, nightwish(), [](const Input& in) { return tavlo::gp::readScore(in.path); });
}
// The large score needs more than the readers' memory limit (4 GiB): read
// it as readScore and decode do, with the limit lifted.
tavlo::Json decodeUnlimited(const QByteArray& bytes, tavlo::Score* target)
{
    tavlo::gp::GpStream stream = tavlo::gp::GpStream::reader(bytes);
    stream.memoryLimit = std::numeric_limits<std::uint64_t>::max();
    tavlo::Json song = tavlo::gp::defaultObject("Song");
    return stream.song(song, nullptr, nullptr, target);
}

void BM_ReadScoreDemo(benchmark::State& state)
{
    run(state, demo(), [](const Input& in) { return tavlo::gp::readScore(in.path); });
}

// range(0): the corpus file (canon, nightwish, pg-Demo v5, serenade,
// effects); range(1): the worker threads (0: by the cores the process may
// use, 1: the calling thread alone). CPU time of all threads.
void BM_ReadScoreThreads(benchmark::State& state)
{
    static const char* const files[] = {"gp5/canon.gp5", "gp5/nightwish.gp5", "gp5/pg-Demo v5.gp5",
                                        "gp5/serenade.gp5", "gp5/effects.gp5"};
    static std::vector<Input> inputs;
    if (inputs.empty())
        for (const char* file : files)
            inputs.push_back(corpusInput(file));
    state.SetLabel(files[state.range(0)]);
    tavlo::detail::setWorkerThreads(static_cast<int>(state.range(1)));
    run(state, inputs[static_cast<std::size_t>(state.range(0))],
        [](const Input& in) { return tavlo::gp::readScore(in.path); });
    tavlo::detail::setWorkerThreads(0);
}

void BM_ReadScoreLarge(benchmark::State& state)
{
    run(state, large(), [](const Input& in) {
        tavlo::Score score;
        score.document = decodeUnlimited(tavlo::gp::readWholeFile(in.path), &score);
        return score;
    });
}
void BM_DecodeLarge(benchmark::State& state)
{
    run(state, large(), [](const Input& in) { return decodeUnlimited(in.bytes, nullptr); });
}

// What an open score takes per bar of a track, per beat and per note (the
// figures behind the readers' memory estimate, scoreBytesPerBar and the
// others in model/score.h): readScore of generated 16-track, 2,000-bar
// scores without beats, with 4 rests per bar, and with 2 notes per beat.
// Each step's growth over the one before, divided by what it adds.
void BM_ScoreBytesPerRecord(benchmark::State& state)
{
    const tavlo::bench::GeneratedScoreShape shapes[3] = {{16, 2000, 0, 0}, {16, 2000, 4, 0}, {16, 2000, 4, 2}};
    QTemporaryDir dir;
    double growth[3] = {};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            tavlo::Json document = tavlo::bench::generateScore(shapes[i]);
            if (shapes[i].notesPerBeat == 0) {
                // Rests: beats that stay beats without notes.
                for (tavlo::Json& track : tavlo::trackList(document))
                    for (tavlo::Json& measure : track["measures"])
                        for (tavlo::Json& beat : measure["voices"][0]["beats"])
                            beat["status"]["value"] = 2;
            }
            const QString path = dir.filePath(QStringLiteral("shape%1.gp5").arg(i));
            {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly)) {
                    state.SkipWithError("cannot write the generated score");
                    return;
                }
                f.write(tavlo::gp::encode(document));
            }
            document = nullptr;
            malloc_trim(0);
            resetPeak();
            const double base = procStatus("VmRSS");
            {
                const tavlo::Score score = tavlo::gp::readScore(path);
                benchmark::DoNotOptimize(score.tracks.data());
                growth[i] = procStatus("VmHWM") - base;
            }
            malloc_trim(0);
        }
    }
    const double bars = 16.0 * 2000;
    const double beats = bars * 4;
    state.counters["bytesPerBar"] = growth[0] / bars;
    state.counters["bytesPerBeat"] = (growth[1] - growth[0]) / beats;
    state.counters["bytesPerNote"] = (growth[2] - growth[1]) / (beats * 2);
}

// A copy of a document, kept out of line so that instruction counts
// (valgrind --tool=callgrind --toggle-collect='*copyDocument*') can be
// set beside those of tavlo::gp::decode.
[[gnu::noinline]] tavlo::Json copyDocument(const tavlo::Json& document)
{
    return document;
}

// The floor set by the document model: copying a decoded document
// allocates the same records that decoding has to build, and nothing else.
tavlo::Json decodedOrNull(const Input& in)
{
    return in.bytes.isEmpty() ? tavlo::Json() : tavlo::gp::decode(in.bytes);
}
void BM_CopyCanonDocument(benchmark::State& state)
{
    static const tavlo::Json decoded = decodedOrNull(canon());
    run(state, canon(), [](const Input&) { return copyDocument(decoded); });
}
void BM_CopyNightwishDocument(benchmark::State& state)
{
    static const tavlo::Json decoded = decodedOrNull(nightwish());
    run(state, nightwish(), [](const Input&) { return copyDocument(decoded); });
}
void BM_CopyDemoDocument(benchmark::State& state)
{
    static const tavlo::Json decoded = decodedOrNull(demo());
    run(state, demo(), [](const Input&) { return copyDocument(decoded); });
}

// The typed build alone: the Reader's walk over a decoded document, as
// Reader::fromDocument and the reads on worker threads run it (beginSong,
// then one Reader::measure per bar of each track), without decoding or
// copying. A read on one thread types each beat as it decodes it instead.
tavlo::Score typedBuild(tavlo::Json& document)
{
    tavlo::Json& song = document.at("song");
    tavlo::Score score = tavlo::Reader::beginSong(song);
    const tavlo::Json& headers = song.at("measureHeaders");
    const tavlo::Json& tracks = song.at("tracks");
    for (std::size_t t = 0; t < score.tracks.size(); ++t) {
        tavlo::Track& track = score.tracks[t];
        for (const tavlo::Json& m : tracks.at(t).at("measures"))
            track.bars.push_back(tavlo::Reader::measure(m, headers, track.stringCount, score.barCount));
    }
    return score;
}

void BM_TypedBuildCanon(benchmark::State& state)
{
    static tavlo::Json decoded = decodedOrNull(canon());
    run(state, canon(), [](const Input&) { return typedBuild(decoded); });
}
void BM_TypedBuildNightwish(benchmark::State& state)
{
    static tavlo::Json decoded = decodedOrNull(nightwish());
    run(state, nightwish(), [](const Input&) { return typedBuild(decoded); });
}

} // namespace

BENCHMARK(BM_CopyCanonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyNightwishDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDemoDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScoreCanon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCanon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScoreNightwish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScoreDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScoreThreads)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedBuildCanon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedBuildNightwish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScoreLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScoreBytesPerRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
