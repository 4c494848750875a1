// The tab notation converter: a generated song of 20 tracks x 1000 bars of
// eighths with ties, bends and slides, the 10000-bar limit, the duration
// search over all 140 written forms; and the patch catalogue with 50 user
// files, cold (a fresh thread, so an empty cache) and warm.

#include "browser/tabnotation.h"
#include "shell/assets.h"
#include "shell/patches.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

using tavlo::Json;

namespace {

Json generatedTrack(int index, int bars)
{
    Json track = Json::object();
    track["name"] = "Track " + std::to_string(index + 1);
    track["instrumentId"] = 25 + index % 8;
    track["tuning"] = Json::array({64, 59, 55, 50, 45, 40});
    if (index == 0) {
        track["automations"]["tempo"] = Json::array();
        for (int bar = 0; bar < bars; bar += 50) {
            Json tempo = Json::object();
            tempo["measure"] = bar;
            tempo["bpm"] = 100 + bar % 40;
            tempo["position"] = Json::array({1, 2});
            track["automations"]["tempo"].push_back(tempo);
        }
    }
    Json& measures = track["measures"];
    measures = Json::array();
    for (int bar = 0; bar < bars; ++bar) {
        Json beats = Json::array();
        for (int b = 0; b < 8; ++b) {
            Json note = Json::object();
            note["string"] = b % 6;
            note["fret"] = (bar + b) % 15;
            if (b == 0 && bar > 0)
                note["tie"] = true;
            if (b == 3)
                note["bend"] = Json::parse(R"({"points": [{"position": 0, "tone": 0}, {"position": 30, "tone": 100},
                                                          {"position": 60, "tone": 100}]})");
            if (b == 5)
                note["slide"] = "legato";
            Json beat = Json::object();
            beat["type"] = 8;
            beat["notes"] = Json::array({note});
            beats.push_back(beat);
        }
        Json voice = Json::object();
        voice["beats"] = std::move(beats);
        Json measure = Json::object();
        if (bar == 0)
            measure["signature"] = Json::array({4, 4});
        measure["voices"] = Json::array({voice});
        measures.push_back(std::move(measure));
    }
    return track;
}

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
