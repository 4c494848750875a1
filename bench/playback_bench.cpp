// The performance builder: renderScore of canon.gp5 (9 tracks, 224 bars),
// the same through the performance cache (first and cached request), and
// renderScore of a generated 8-track, 2,000-bar score with chords, bends,
// let ring, volume ramps and a 100-bar repeat.
// Run: bench/bench_playback (TAVLO_CORPUS overrides the corpus folder).

#include "bench_canon.h"
#include "gp/gp.h"
#include "model/reader.h"
#include "playback/performance.h"
#include "playback/render.h"
#include "score_generator.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace tavlo;

namespace {

// May be null; the benchmarks that use it check this and skip with a message.
const Score* canon()
{
    return bench::canonScore();
}

// Built on the first call and kept until the process ends. BM_RenderGenerated makes that call
// before its loop, so generating and reading the score are not timed.
const Score& generated()
{
    static const Score score = [] {
        bench::GeneratedScoreShape shape;
        shape.tracks = 8;
        shape.bars = 2000;
        shape.beatsPerBar = 8;
        shape.beatValue = 8;
        shape.notesPerBeat = 2;
        shape.chordTracks = 4;
        shape.bendEvery = 8;
        shape.letRingEvery = 16;
        shape.volumeRampEvery = 100;
        // Both ends belong to the repeat: 1000 to 1099 is 100 bars.
        shape.repeatOpen = 1000;
        shape.repeatClose = 1099;
        shape.noteType = 1;
        return Reader::fromDocument(bench::generateScore(shape));
    }();
    return score;
}

// Describes the size of the result, so that a change in time can be told from a change in the
// amount of output. Called after the loop, outside the timing.
void reportEvents(benchmark::State& state, const midi::Sequence& s)
{
    state.counters["events"] = double(s.eventList().size());
    state.counters["endTick"] = double(s.endTick);
}

void BM_RenderCanon(benchmark::State& state)
{
    const Score* score = canon();
    if (!score) {
        state.SkipWithError("canon.gp5 not found");
        return;
    }
    // Declared outside the loop so that the last result can be reported. Assigning to it also
    // frees the previous sequence, which is therefore part of the timed work.
    midi::Sequence s;
    for (auto _ : state) {
        s = midi::renderScore(*score, false);
        benchmark::DoNotOptimize(s.ownEvents.data());
    }
    reportEvents(state, s);
}
BENCHMARK(BM_RenderCanon)->Unit(benchmark::kMillisecond);

void BM_CachedPerformanceFirst(benchmark::State& state)
{
    const Score* score = canon();
    if (!score) {
        state.SkipWithError("canon.gp5 not found");
        return;
    }
    const int keys[2] = {37, 37}, velocities[2] = {127, 90};
    midi::Sequence s;
    for (auto _ : state) {
        // A new cache per iteration makes every request a first one; moved out of the loop, it
        // would turn all but the first into hits. Its construction and destruction are timed too.
        midi::PerformanceCache cache;
        s = midi::cachedPerformance(cache, *score, 1, keys, velocities);
        benchmark::DoNotOptimize(s.events.get());
    }
    reportEvents(state, s);
}
BENCHMARK(BM_CachedPerformanceFirst)->Unit(benchmark::kMillisecond);

void BM_CachedPerformanceHit(benchmark::State& state)
{
    const Score* score = canon();
    if (!score) {
        state.SkipWithError("canon.gp5 not found");
        return;
    }
    const int keys[2] = {37, 37}, velocities[2] = {127, 90};
    midi::PerformanceCache cache;
    // Fills the cache untimed. The loop repeats the same score, keys and velocities, so that its
    // requests can be answered from the cache.
    midi::cachedPerformance(cache, *score, 1, keys, velocities);
    for (auto _ : state) {
        midi::Sequence s = midi::cachedPerformance(cache, *score, 1, keys, velocities);
        benchmark::DoNotOptimize(s.events.get());
    }
}
// Reported in microseconds, unlike the other cases here, which build a whole performance and use
// milliseconds.
BENCHMARK(BM_CachedPerformanceHit)->Unit(benchmark::kMicrosecond);

void BM_RenderGenerated(benchmark::State& state)
{
    const Score& score = generated();
    midi::Sequence s;
    for (auto _ : state) {
        // The same call as in BM_RenderCanon, on a score that needs no corpus, so this case is
        // never skipped.
        s = midi::renderScore(score, false);
        benchmark::DoNotOptimize(s.ownEvents.data());
    }
    reportEvents(state, s);
}
BENCHMARK(BM_RenderGenerated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
