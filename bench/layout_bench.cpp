// Relayout timings: canon.gp5 (all tracks in multitrack, and track 0 alone),
// a one-bar edit, an unchanged second call, and generated 8-track scores of
// growing length. Run: bench/layout_bench (QT_QPA_PLATFORM=offscreen is set).

#include "gp/gp.h"
#include "model/defaults.h"
#include "model/score.h"
#include "shell/musicfont.h"
#include "view/barmetrics.h"
#include "view/multitracklayout.h"
#include "view/scorepage.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

using namespace tavlo;

namespace {

// Set in main once the QApplication exists and before the benchmarks run; page() hands it to each
// page it builds.
QString family;

// The file is read on the first call and the result, null included, is kept for the rest of the
// process. Callers share one Score object, so the fret that CanonEdit changes stays changed for
// whatever runs after it.
std::shared_ptr<Score> canon()
{
    static std::shared_ptr<Score> score = [] {
        const char* env = std::getenv("TAVLO_CORPUS");
        // An empty TAVLO_CORPUS counts as unset and falls back to the build's folder.
        const std::filesystem::path dir = env && *env ? env : TAVLO_CORPUS_BUILD_DIR;
        const std::filesystem::path file = dir / "gp5" / "canon.gp5";
        if (!std::filesystem::exists(file))
            return std::shared_ptr<Score>();
        return std::make_shared<Score>(gp::readScore(QString::fromStdString(file.string())));
    }();
    return score;
}

// Eight tracks of mixed rhythms, chords, ties and bends (fixed seed).
std::shared_ptr<Score> generated(int bars)
{
    // The numbers are drawn with plain modulo on a fixed-seed mt19937, whose output the standard
    // fixes, so the score has the same content in every run. One more or one fewer draw shifts all
    // the later ones and makes timings incomparable with earlier results.
    std::mt19937 random(20261221);
    auto score = std::make_shared<Score>();
    Json song = gp::defaultObject("Song");
    score->barCount = bars;
    for (int t = 0; t < 8; ++t) {
        Track track;
        track.name = "Track " + std::to_string(t + 1);
        track.tuning = {64, 59, 55, 50, 45, 40};
        track.stringCount = 6;
        int start = 960;
        for (int b = 0; b < bars; ++b) {
            Bar bar;
            bar.start = start;
            bar.length = 3840;
            bar.headerIndex = b;
            static const int patterns[][8] = {{4, 4, 4, 4}, {8, 8, 8, 8, 4, 4}, {16, 16, 16, 16, 8, 8, 4, 4},
                                              {2, 4, 8, 8}, {1}};
            // Entries used in each pattern; the rest of each row is zero-filled and must not be
            // read as a beat value. Each pattern adds up to one whole note, e.g. 16 16 16 16 8 8 4
            // 4 is 1/4 + 1/4 + 1/2, so its beats fill the bar.
            static const int sizes[] = {4, 6, 8, 4, 1};
            const int p = static_cast<int>(random() % 5);
            int tick = start;
            for (int k = 0; k < sizes[p]; ++k) {
                Beat beat;
                beat.start = tick;
                beat.value = patterns[p][k];
                beat.ticks = beatTicks(beat.value, false, 1, 1);
                beat.status = 1;
                const int notes = 1 + static_cast<int>(random() % 3);
                for (int n = 0; n < notes; ++n) {
                    Note note;
                    // Spreads the notes so that no two in a beat share a string: n = 0 gives
                    // string 1 or 2, n = 1 gives 3 or 4, n = 2 gives 5 or 6.
                    note.string = 1 + (n * 2 + static_cast<int>(random() % 2)) % 6;
                    note.fret = static_cast<int>(random() % 15);
                    // Only a bar's first beat can get type 2, one note in six on average. The &&
                    // skips the draw on later beats, so reordering the test would change the whole
                    // sequence.
                    note.type = (k == 0 && random() % 6 == 0) ? 2 : 1;
                    if (random() % 25 == 0)
                        note.bend = {{0, 0}, {6, 4}, {12, 4}};
                    beat.notes.push_back(note);
                }
                tick += beat.ticks;
                bar.beats.push_back(std::move(beat));
            }
            start += 3840;
            track.bars.push_back(std::move(bar));
        }
        score->tracks.push_back(std::move(track));
        // Keeps one document entry per typed track, at the same index as in score->tracks.
        song["tracks"].push_back(gp::defaultObject("Track"));
    }
    score->document = Json::object();
    score->document["song"] = std::move(song);
    return score;
}

std::unique_ptr<ScorePage> page(std::shared_ptr<Score> score, bool multitrack)
{
    // The page is only configured here; each benchmark makes its own relayout calls, so that it
    // decides which of them are timed.
    auto p = std::make_unique<ScorePage>();
    p->setScore(std::move(score));
    p->setMusicFontFamily(family);
    p->setMultitrack(multitrack);
    { tavlo::Cursor moved = p->editCursor(); moved.track = 0; p->setCursor(moved); }
    return p;
}

// What a bar edit clears before its relayout: the bar's notation and metric
// entries (and the previous bar's metrics) and its spacing flags.
void invalidate(ScorePage& p, int track, int bar)
{
    // The notation and metrics caches are keyed by the address of the Bar, so the entries must be
    // looked up through the page's shown score. Track and bar are used unchecked and must be in
    // range.
    const Bar& current = p.shownScore()->tracks[track].bars[bar];
    p.testProbes().barNotationCache().erase(&current);
    p.testProbes().barMetricsCache().erase(&current);
    if (bar > 0)
        p.testProbes().barMetricsCache().erase(&p.shownScore()->tracks[track].bars[bar - 1]);
    // The flags may cover fewer bars than the score has; a bar beyond them has nothing to clear.
    if (bar < static_cast<int>(p.testProbes().pageSpacingCache().valid.size()))
        p.testProbes().pageSpacingCache().valid[bar] = 0;
    // Uses find rather than operator[], which would insert an empty cache for a track that has
    // none.
    if (auto it = p.testProbes().trackSpacingCaches().find(track); it != p.testProbes().trackSpacingCaches().end() && bar < static_cast<int>(it->second.valid.size()))
        it->second.valid[bar] = 0;
}

// Times a full relayout on every iteration, with the page built once outside the loop. The two
// flags pick the view and whether tracks are laid out in parallel.
void CanonFull(benchmark::State& state, bool multitrack, bool parallel)
{
    auto score = canon();
    if (!score) {
        state.SkipWithError("corpus not found (set TAVLO_CORPUS)");
        return;
    }
    // This setting outlives the page, so it is changed only after the early return above and put
    // back to true after the loop. Without that, the benchmarks that follow the serial case would
    // run serially too.
    setParallelTrackLayout(parallel);
    auto p = page(score, multitrack);
    for (auto _ : state)
        p->relayout(false, -1);
    setParallelTrackLayout(true);
    state.counters["rows"] = static_cast<double>(p->systemRows().size());
}

// Times a one-bar edit on warm caches: change a fret, drop what was cached for that bar, lay out
// again. All three steps fall inside the timed loop.
void CanonEdit(benchmark::State& state)
{
    auto score = canon();
    if (!score) {
        state.SkipWithError("corpus not found (set TAVLO_CORPUS)");
        return;
    }
    auto p = page(score, true);
    // Fills the caches before timing starts; otherwise the first iteration would pay for a full
    // layout.
    p->relayout(false, -1);
    // Zero-based, so this is the 101st bar; the score must have more than 100.
    Bar& bar = score->tracks[0].bars[100];
    Note* note = nullptr;
    for (Beat& b : bar.beats)
        if (!b.notes.empty()) {
            note = &b.notes.front();
            break;
        }
    for (auto _ : state) {
        // Makes every pass a real change: a note at fret 3 goes to 5, then 7, then 5 again.
        if (note)
            note->fret = note->fret == 5 ? 7 : 5;
        invalidate(*p, 0, 100);
        p->relayout(true, 0);
    }
}

// The same call as in CanonEdit but with nothing invalidated, so the difference between the two is
// the cost of the edit.
void CanonUnchanged(benchmark::State& state)
{
    auto score = canon();
    if (!score) {
        state.SkipWithError("corpus not found (set TAVLO_CORPUS)");
        return;
    }
    auto p = page(score, true);
    p->relayout(false, -1);
    for (auto _ : state)
        p->relayout(true, 0);
}

void GeneratedFull(benchmark::State& state)
{
    auto score = generated(static_cast<int>(state.range(0)));
    auto p = page(score, true);
    for (auto _ : state)
        p->relayout(false, -1);
    // Gives the bar count as N, from which Complexity(oN) fits a linear cost over the four sizes.
    state.SetComplexityN(state.range(0));
}

void GeneratedCached(benchmark::State& state)
{
    auto score = generated(static_cast<int>(state.range(0)));
    auto p = page(score, true);
    p->relayout(false, -1);
    // Sums the page's running counts over its tracks. They are totals, so callers subtract an
    // earlier reading.
    auto rowsMeasured = [&] {
        long long n = 0;
        for (const auto& [track, count] : p->testProbes().measuredRowCounts)
            n += count;
        return n;
    };
    // Both readings come after the warm-up relayout, which keeps its measuring out of the reported
    // differences.
    const long long barsBefore = barMeasureCount();
    const long long rowsBefore = rowsMeasured();
    for (auto _ : state)
        p->relayout(true, 0);
    state.SetComplexityN(state.range(0));
    // Per call: rows measured (those of the named track) and bars measured
    // again (0 when the memo answers every bar).
    state.counters["rows"] = static_cast<double>(p->systemRows().size());
    // kAvgIterations divides by the iteration count: 400 rows over 100 iterations are reported as
    // 4.
    state.counters["rowsMeasured"] =
        benchmark::Counter(static_cast<double>(rowsMeasured() - rowsBefore), benchmark::Counter::kAvgIterations);
    state.counters["remeasured"] =
        benchmark::Counter(static_cast<double>(barMeasureCount() - barsBefore), benchmark::Counter::kAvgIterations);
}

}  // namespace

// The captured values are multitrack, then parallel; this case and the next differ only in the
// second, so they compare parallel with serial layout.
BENCHMARK_CAPTURE(CanonFull, multitrack_all_tracks, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CanonFull, multitrack_serial, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CanonFull, track0_alone, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK(CanonEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(CanonUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratedFull)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(GeneratedCached)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed. It
    // replaces any value set by the user.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Font registration needs the application object, and the benchmarks need the family name, so
    // it stands between the two.
    family = theme::registerMusicFontFile(QStringLiteral(TAVLO_BENCH_FONT));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
