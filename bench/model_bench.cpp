// Times Reader::fromDocument on a generated score of 64 tracks x 2,000 bars
// and reports the memory the document and the typed score take per note.

#include "model/reader.h"
#include "score_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Resident set size of the process in bytes, from /proc/self/status.
double residentBytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0.0;
    char line[256];
    double kb = 0.0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtod(line + 6, nullptr);
            break;
        }
    }
    std::fclose(f);
    return kb * 1024.0;
}

std::size_t countNotes(const tavlo::Score& score)
{
    std::size_t notes = 0;
    for (const auto& t : score.tracks)
        for (const auto& b : t.bars)
            for (const auto& beat : b.beats)
                notes += beat.notes.size();
    return notes;
}

const tavlo::bench::GeneratedScoreShape kShape{64, 2000, 4, 2};

void BM_ReaderFromDocument(benchmark::State& state)
{
    std::size_t notes = 0;
    double documentBytes = 0.0;
    double scoreBytes = 0.0;
    for (auto _ : state) {
        // A fresh document each time (rather than a copy of a kept one), so
        // that only one multi-gigabyte document is alive at once.
        state.PauseTiming();
        const double empty = residentBytes();
        auto document = std::make_unique<tavlo::Json>(tavlo::bench::generateScore(kShape));
        const double before = residentBytes();
        documentBytes = std::max(documentBytes, before - empty);
        state.ResumeTiming();

        tavlo::Score score = tavlo::Reader::fromDocument(std::move(*document));
        benchmark::DoNotOptimize(score.tracks.data());

        state.PauseTiming();
        scoreBytes = std::max(scoreBytes, residentBytes() - before);
        notes = countNotes(score);
        document.reset();
        { tavlo::Score gone = std::move(score); }
        malloc_trim(0); // hand the freed pages back, so the next sizes are measured afresh
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations()); // documents
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["document_bytes_per_note"] = notes ? documentBytes / static_cast<double>(notes) : 0.0;
    state.counters["typed_bytes_per_note"] = notes ? scoreBytes / static_cast<double>(notes) : 0.0;
}
BENCHMARK(BM_ReaderFromDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
