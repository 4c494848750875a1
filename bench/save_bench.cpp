// Speed and memory of saveFile: canon.gp5 (127,863 bytes) through the native
// writer, written back as its original bytes, and over a target with all ten
// backup slots present; the generated large score (64 tracks x 2,000 bars),
// saved and refused by the verification.
//
// The save codes and verifies its bars on worker threads (BM_CanonSteps/4
// checks them on the calling thread only); taskset -c 0 bench/save_bench
// shows the cost on one core.

#include "score_generator.h"

#include "gp/barwriter.h"
#include "gp/checks.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "gp/verify.h"
#include "model/access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

QString corpusPath(const char* relative)
{
    const char* env = std::getenv("TAVLO_CORPUS");
    const QString dir = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral(TAVLO_CORPUS_BUILD_DIR);
    return QDir(dir).filePath(QString::fromLatin1(relative));
}

// Peak resident size (VmHWM of /proc/self/status) in bytes.
double peakBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024.0;
    return 0.0;
}

// Resets the peak resident size to the current one.
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double residentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024.0;
    return 0.0;
}

void finish(benchmark::State& state, qint64 bytesPerSave)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerSave);
    state.counters["peak_MiB"] = peakBytes() / (1024.0 * 1024.0);
}

const tavlo::Json& canonDocument()
{
    static const tavlo::Json doc = tavlo::gp::readScore(corpusPath("gp5/canon.gp5")).document;
    return doc;
}

// The large score of the codec benchmark: 64 tracks x 2,000 bars. It needs
// many GiB of memory; TAVLO_SAVE_BENCH_BARS picks a smaller bar count.
tavlo::Json& largeDocument()
{
    static tavlo::Json doc = [] {
        tavlo::bench::GeneratedScoreShape shape;
        if (const char* bars = std::getenv("TAVLO_SAVE_BENCH_BARS"); bars && std::atoi(bars) > 0)
            shape.bars = std::atoi(bars);
        return tavlo::bench::generateScore(shape);
    }();
    return doc;
}

void BM_CanonNativeWriter(benchmark::State& state)
{
    const tavlo::Json& doc = canonDocument();
    QTemporaryDir dir;
    resetPeak();
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("out%1.gp5").arg(n++));
        bytes = tavlo::gp::saveFile(doc, target, {}, nullptr, false, 1, false).at("bytes").get<qint64>();
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    finish(state, bytes);
}
BENCHMARK(BM_CanonNativeWriter)->Unit(benchmark::kMillisecond);

void BM_CanonOriginalBytes(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("canon.gp5"));
    QFile::copy(corpusPath("gp5/canon.gp5"), copy);
    const tavlo::Json doc = tavlo::gp::readScore(copy).document;
    resetPeak();
    qint64 bytes = 0;
    for (auto _ : state) {
        const tavlo::Json result = tavlo::gp::saveFile(doc, copy, copy, nullptr, false, 1, false);
        if (result.at("method") != "original-bytes")
            state.SkipWithError("not written as the original bytes");
        bytes = result.at("bytes").get<qint64>();
    }
    finish(state, bytes);
}
BENCHMARK(BM_CanonOriginalBytes)->Unit(benchmark::kMillisecond);

void BM_CanonTenBackups(benchmark::State& state)
{
    const tavlo::Json& doc = canonDocument();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("canon.gp5"));
    QFile::copy(corpusPath("gp5/canon.gp5"), target);
    QFile::copy(target, target + QStringLiteral(".bak"));
    for (int k = 2; k <= 10; ++k)
        QFile::copy(target, target + QStringLiteral(".bak.%1").arg(k));
    resetPeak();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = tavlo::gp::saveFile(doc, target, {}, nullptr, true, 10, false).at("bytes").get<qint64>();
    finish(state, bytes);
}
BENCHMARK(BM_CanonTenBackups)->Unit(benchmark::kMillisecond);

// The steps of a native save of canon.gp5, each on its own.
void BM_CanonSteps(benchmark::State& state)
{
    const tavlo::Json& doc = canonDocument();
    const QByteArray bytes = tavlo::gp::encodeChecked(doc, nullptr);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            tavlo::gp::checkNotePitches(doc, nullptr);
            tavlo::gp::checkGp5Structure(doc, nullptr);
            break;
        case 1:
            benchmark::DoNotOptimize(tavlo::gp::encodeChecked(doc, nullptr));
            break;
        case 2: {
            tavlo::gp::SaveVerification v{doc.at("song"), tavlo::Json(), std::string(), nullptr};
            benchmark::DoNotOptimize(tavlo::gp::verifySavedBytes(v, bytes, false));
            break;
        }
        case 3:
            // The plain decode of the same bytes, what the verification's
            // comparing decode is measured against.
            benchmark::DoNotOptimize(tavlo::gp::decode(bytes));
            break;
        case 4: {
            // The verification with every bar checked on the calling thread.
            tavlo::gp::detail::setBarWriterThreads(1);
            tavlo::gp::SaveVerification v{doc.at("song"), tavlo::Json(), std::string(), nullptr};
            benchmark::DoNotOptimize(tavlo::gp::verifySavedBytes(v, bytes, false));
            tavlo::gp::detail::setBarWriterThreads(0);
            break;
        }
        case 5:
            // The encoding with every bar coded on the calling thread.
            tavlo::gp::detail::setBarWriterThreads(1);
            benchmark::DoNotOptimize(tavlo::gp::encodeChecked(doc, nullptr));
            tavlo::gp::detail::setBarWriterThreads(0);
            break;
        }
    }
    static const char* const labels[] = {"checks", "encodeChecked", "verify (quiet)", "decode",
                                         "verify (quiet), one thread", "encodeChecked, one thread"};
    state.SetLabel(labels[state.range(0)]);
    double beats = 0, notes = 0;
    for (const auto& t : doc.at("song").at("tracks"))
        for (const auto& m : t.at("measures"))
            for (const auto& v : m.at("voices"))
                for (const auto& b : v.at("beats")) {
                    beats += 1;
                    notes += static_cast<double>(b.at("notes").size());
                }
    state.counters["beats"] = beats;
    state.counters["notes"] = notes;
}
BENCHMARK(BM_CanonSteps)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_LargeNativeWriter(benchmark::State& state)
{
    const tavlo::Json& doc = largeDocument();
    QTemporaryDir dir;
    resetPeak();
    state.counters["document_MiB"] = residentBytes() / (1024.0 * 1024.0);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("large.gp5"));
        bytes = tavlo::gp::saveFile(doc, target, {}, nullptr, false, 1, false).at("bytes").get<qint64>();
    }
    finish(state, bytes);
}
BENCHMARK(BM_LargeNativeWriter)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reporting form of a failed verification holds the document, a full
// decode and two normalised copies.
void BM_LargeFailedVerification(benchmark::State& state)
{
    tavlo::Json& doc = largeDocument();
    tavlo::Json& velocity = tavlo::trackList(doc).back()["measures"].back()["voices"][0]["beats"][3]["notes"][1]["velocity"];
    const tavlo::Json kept = velocity;
    velocity = 100;
    QTemporaryDir dir;
    resetPeak();
    state.counters["document_MiB"] = residentBytes() / (1024.0 * 1024.0);
    for (auto _ : state) {
        try {
            tavlo::gp::saveFile(doc, dir.filePath(QStringLiteral("large.gp5")), {}, nullptr, false, 1, false);
            state.SkipWithError("saved");
        } catch (const std::runtime_error&) {
        }
    }
    velocity = kept;
    state.counters["peak_MiB"] = peakBytes() / (1024.0 * 1024.0);
}
BENCHMARK(BM_LargeFailedVerification)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
