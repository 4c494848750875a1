// The tab notation converter: a generated song of 20 tracks x 1000 bars of
// eighths with ties, bends and slides, the 10000-bar limit, the duration
// search over all 140 written forms, padded tracks, tiny beats and many
// automations in one bar; and the patch catalogue with 50 user files, cold (a
// fresh thread, so an empty cache) and warm.

#include "tab_bodies.h"
#include "tab_generator.h"

#include "browser/tabnotation.h"
#include "shell/assets.h"
#include "shell/patches.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <thread>
#include <vector>

using tavlo::Json;
using tavlo::bench::generatedTrack;

namespace {

void BM_ConvertSong(benchmark::State& state)
{
    std::vector<Json> tracks;
    for (int t = 0; t < 20; ++t)
        tracks.push_back(generatedTrack(t, 1000));
    const Json meta = Json::parse(R"({"title": "Generated", "artist": "Bench"})");
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::songsterr::convert(meta, tracks));
    state.counters["bars"] = 20000;
}
BENCHMARK(BM_ConvertSong)->Unit(benchmark::kMillisecond);

void BM_ConvertBarLimit(benchmark::State& state)
{
    const std::vector<Json> tracks{generatedTrack(0, 10000)};
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::songsterr::convert(Json::object(), tracks));
}
BENCHMARK(BM_ConvertBarLimit)->Unit(benchmark::kMillisecond);

void BM_ConvertDurationSearch(benchmark::State& state)
{
    // 7/9 of a whole note has no written form: every candidate is compared.
    const Json beat = Json::parse(R"({"type": 128, "duration": [7, 9]})");
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::songsterr::convertDuration(beat));
}
BENCHMARK(BM_ConvertDurationSearch);

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Converts the tracks once per iteration; counters: refused (1 when the
// converter refused the song) and the process's peak memory (run one case
// per process for its own peak).
void convertTracks(benchmark::State& state, const std::vector<Json>& tracks)
{
    bool refused = false;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(tavlo::songsterr::convert(Json::object(), tracks));
        } catch (const std::exception&) {
            refused = true;
        }
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["peakRSS_MB"] = peakMegabytes();
}

// 100 tracks padded to the 10,000 bars of the first (about 31 KB of
// notation): refused.
void BM_ConvertPaddedTracks(benchmark::State& state)
{
    std::vector<Json> tracks{tavlo::test::emptyBarsTrack(10000, true)};
    tracks.resize(100, tavlo::test::emptyBarsTrack(1, true));
    convertTracks(state, tracks);
}
BENCHMARK(BM_ConvertPaddedTracks)->Unit(benchmark::kMillisecond)->Iterations(1);

// One bar of state.range(0) beats written as "{}" (three bytes each).
void BM_ConvertTinyBeats(benchmark::State& state)
{
    const Json track = tavlo::test::oneBarTrack(state.range(0));
    convertTracks(state, {track});
}
BENCHMARK(BM_ConvertTinyBeats)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(100000)->Arg(1000000);

// One bar of state.range(0) sixteenths with an instrument and a tempo change
// on each beat.
void BM_ConvertAutomations(benchmark::State& state)
{
    const auto n = int(state.range(0));
    Json track = tavlo::test::oneBarTrack(n, Json{{"type", 16}});
    track["sounds"] = Json::array({Json{{"instrumentId", 30}}});
    Json& sounds = track["trackAutomations"]["trackSoundAutomations"];
    Json& tempos = track["automations"]["tempo"];
    tempos.push_back(Json{{"bpm", 120}});
    for (int i = 0; i < n; ++i) {
        sounds.push_back(Json{{"measure", 0}, {"soundId", 0}, {"position", i * 240}});
        tempos.push_back(Json{{"measure", 0}, {"bpm", 100}, {"position", Json::array({i * 240, 3840})}});
    }
    state.counters["notationKB"] = double(track.dump().size()) / 1024.0;
    convertTracks(state, {track});
}
BENCHMARK(BM_ConvertAutomations)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(5000)->Arg(40000);

struct PatchFolder {
    QTemporaryDir dir;
    QString settings;

    PatchFolder()
    {
        settings = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        QDir().mkpath(dir.filePath(QStringLiteral("gpp")));
        QByteArray names;
        for (int i = 1; i <= 128; ++i)
            names += "Program name " + QByteArray::number(i) + "\n";
        for (int f = 0; f < 50; ++f) {
            QFile file(dir.filePath(QStringLiteral("gpp/Set %1.gpp").arg(f)));
            file.open(QIODevice::WriteOnly);
            file.write(names);
        }
    }
};

void BM_PatchCatalogueCold(benchmark::State& state)
{
    PatchFolder folder;
    const QString assets = tavlo::assetsDirectory();
    for (auto _ : state) {
        std::thread([&] { benchmark::DoNotOptimize(tavlo::patchCatalogue(assets, folder.settings)); }).join();
    }
}
BENCHMARK(BM_PatchCatalogueCold)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PatchCatalogueWarm(benchmark::State& state)
{
    PatchFolder folder;
    const QString assets = tavlo::assetsDirectory();
    tavlo::patchCatalogue(assets, folder.settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::patchCatalogue(assets, folder.settings));
}
BENCHMARK(BM_PatchCatalogueWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
