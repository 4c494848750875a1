// Times of the MIDI import: reading a 200,000-note file, the notated
// durations of every bar length, building 16 rows x 2,000 bars of eighths
// (with the fit placements and without), the fit check of the corpus
// file araber.mid's "Track 3 - Ch 3" and of a table of hard rows, and the
// refusal of a tiny file that would build a huge score.

#include "edit/template.h"
#include "midifile/fitcheck.h"
#include "midifile/midiimport.h"
#include "model/reader.h"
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

// A table of 400 rows that the greedy pass cannot place on two strings and
// whose full search only fails after a million steps: each row with its own
// budget (argument 0), or the whole table under one budget (1).
void FitCheckOfFourHundredHardRows(benchmark::State& state)
{
    File file;
    std::vector<FitJob> jobs;
    for (int r = 0; r < 400; ++r) {
        SourceTrack track{QStringLiteral("Hard"), 0, 0, {}};
        const int spans[][3] = {{0, 100, 45}, {50, 300, 55}, {250, 500, 70}, {400, 600, 45}};
        for (const auto& n : spans)
            track.notes.push_back(Note{n[0], n[1], n[2], 100, 0, int(track.notes.size())});
        for (int i = 0; i < 20; ++i)
            track.notes.push_back(Note{1000 + 200 * i, 1100 + 200 * i, 60, 100, 0, int(track.notes.size())});
        FitJob job;
        job.row = r;
        job.settings.selected = true;
        job.settings.tuning = {50, 40};
        file.tracks.push_back(std::move(track));
        jobs.push_back(std::move(job));
    }
    const bool shared = state.range(0) != 0;
    for (auto _ : state) {
        if (shared) {
            benchmark::DoNotOptimize(checkTracks(jobs, file, 1, 1));
        } else {
            for (const FitJob& job : jobs)
                benchmark::DoNotOptimize(checkTrack(job, file.tracks[size_t(job.row)], 1, 1));
        }
    }
}
BENCHMARK(FitCheckOfFourHundredHardRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// 20 tracks, each one note held for 20,000 bars, from a 454-byte file: the
// refusal before any beat is built.
void BuildOfTwentyNotesHeldTwentyThousandBars(benchmark::State& state)
{
    QByteArray bytes = tavlo::test::header(1, 20, 1);
    for (int t = 0; t < 20; ++t)
        bytes += tavlo::test::chunk(tavlo::test::noteOn(0, t % 9, 60) + tavlo::test::noteOff(80000, t % 9, 60) +
                                    tavlo::test::endOfTrack());
    const File file = read(bytes);
    ImportRow row;
    row.selected = true;
    row.tuning = {64, 59, 55, 50, 45, 40};
    const std::vector<ImportRow> rows(file.tracks.size(), row);
    for (auto _ : state) {
        try {
            // As the import's build task: the document, then the typed score.
            benchmark::DoNotOptimize(tavlo::Reader::fromDocument(
                buildScore(file, rows, 960, 960, tavlo::editing::newScoreDocument(), {})));
        } catch (const std::runtime_error&) {
        }
    }
}
BENCHMARK(BuildOfTwentyNotesHeldTwentyThousandBars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
