// MIDI export of canon.gp5 (9 tracks, 224 bars): exportScore into a
// temporary folder (render, reshaping steps, write and commit), and
// writeMidiFile of the already-built sequence into a QBuffer.
// Run: bench/bench_midiexport (TAVLO_CORPUS overrides the corpus folder).

#include "bench_canon.h"
#include "gp/gp.h"
#include "midifile/midiexport.h"
#include "midifile/midiwriter.h"
#include "files/pageexport.h"

#include <QBuffer>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace tavlo;

namespace {

const Score* canon()
{
    return bench::canonScore();
}

midiExport::ExportJob canonJob(const QString& path)
{
    // As the export command builds it: the score header plus the typed tracks.
    midiExport::ExportJob job;
    job.score = copyScoreHeader(*canon());
    job.score.tracks = canon()->tracks;
    job.trackOptions.resize(job.score.tracks.size());
    job.exportFlags.assign(job.score.tracks.size(), true);
    job.path = path;
    return job;
}

void BM_ExportScoreCanon(benchmark::State& state)
{
    if (!canon()) {
        state.SkipWithError("canon.gp5 not found in the corpus (set TAVLO_CORPUS)");
        return;
    }
    QTemporaryDir dir;
    const midiExport::ExportJob job = canonJob(dir.filePath(QStringLiteral("canon.mid")));
    for (auto _ : state) {
        const QString error = midiExport::exportScore(job);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
}
BENCHMARK(BM_ExportScoreCanon)->Unit(benchmark::kMillisecond);

void BM_WriteMidiFileCanon(benchmark::State& state)
{
    if (!canon()) {
        state.SkipWithError("canon.gp5 not found in the corpus (set TAVLO_CORPUS)");
        return;
    }
    midiExport::ExportJob job = canonJob(QString());
    const midi::Sequence sequence = midiExport::buildExportSequence(job);
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        midiExport::writeMidiFile(sequence, buffer);
        bytes = buffer.size();
        benchmark::DoNotOptimize(buffer.data().constData());
    }
    state.counters["bytes"] = double(bytes);
    state.counters["events"] = double(sequence.eventList().size());
}
BENCHMARK(BM_WriteMidiFileCanon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
