// Times of the MIDI import: reading a 200,000-note file, the notated
// durations of every bar length, building 16 rows x 2,000 bars of eighths
// (with the fit placements and without), and the fit check of the corpus
// file araber.mid's "Track 3 - Ch 3".

#include "edit/template.h"
#include "midifile/fitcheck.h"
#include "midifile/midiimport.h"
#include "smfbuilder.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace tavlo::midiImport;

namespace {

void ReadTwoHundredThousandNotes(benchmark::State& state)
{
    QByteArray file = tavlo::test::header(1, 16, 480);
    for (int chunk = 0; chunk < 16; ++chunk) {
        QByteArray body;
        for (int i = 0; i < 12500; ++i)
            body += tavlo::test::noteOn(i ? 120 : 0, chunk % 16, 40 + i % 40) + tavlo::test::noteOff(120, chunk % 16, 40 + i % 40);
        file += tavlo::test::chunk(body + tavlo::test::endOfTrack());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read(file));
}
BENCHMARK(ReadTwoHundredThousandNotes)->Unit(benchmark::kMillisecond);

void DurationsOfEveryLength(benchmark::State& state)
{
    for (auto _ : state)
        for (int ticks = 40; ticks <= 48960; ticks += 20)
            benchmark::DoNotOptimize(quantizeDurations(ticks));
}
BENCHMARK(DurationsOfEveryLength)->Unit(benchmark::kMillisecond);

struct Generated {
    File file;
    std::vector<ImportRow> rows;
    std::vector<std::shared_ptr<const std::map<int, int>>> placements;
};

const Generated& generated()
{
    static const Generated g = [] {
        Generated out;
        for (int t = 0; t < 16; ++t) {
            SourceTrack track{QStringLiteral("Track %1").arg(t + 1), t == 9 ? 10 : t, 0, {}};
            for (int i = 0; i < 2000 * 8; ++i)
                track.notes.push_back(Note{i * 480, i * 480 + 480, 45 + i % 20, 100, track.channel, i});
            ImportRow row;
            row.selected = true;
            row.tuning = {64, 59, 55, 50, 45, 40};
            row.channel = track.channel;
            FitJob job{t, QString(), row};
            out.placements.push_back(checkTrack(job, track, 240, 240).placement);
            out.file.tracks.push_back(std::move(track));
            out.rows.push_back(row);
        }
        return out;
    }();
    return g;
}

void BuildSixteenRowsOfTwoThousandBars(benchmark::State& state)
{
    const Generated& g = generated();
    const bool withPlacements = state.range(0) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildScore(g.file, g.rows, 240, 240, tavlo::editing::newScoreDocument(),
                                            withPlacements ? g.placements
                                                           : std::vector<std::shared_ptr<const std::map<int, int>>>{}));
    }
}
BENCHMARK(BuildSixteenRowsOfTwoThousandBars)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void FitCheckOfAraberTrackThreeChannelThree(benchmark::State& state)
{
    QString dir = qEnvironmentVariable("TAVLO_CORPUS");
    if (dir.isEmpty())
        dir = QStringLiteral(TAVLO_CORPUS_BUILD_DIR);
    File file;
    try {
        file = readFile(dir + QStringLiteral("/midi/araber.mid"));
    } catch (const std::exception&) {
        state.SkipWithError("corpus not found (midi/araber.mid)");
        return;
    }
    const SourceTrack* track = nullptr;
    for (const SourceTrack& t : file.tracks)
        if (t.name == QStringLiteral("Track 3 \u2014 Ch 3"))
            track = &t;
    if (!track) {
        state.SkipWithError("no Track 3 \u2014 Ch 3");
        return;
    }
    FitJob job;
    job.settings.selected = true;
    job.settings.tuning = {64, 59, 55, 50, 45, 40};
    for (auto _ : state)
        benchmark::DoNotOptimize(checkTrack(job, *track, 240, 240));
}
BENCHMARK(FitCheckOfAraberTrackThreeChannelThree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
