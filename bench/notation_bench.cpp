// Speed of the notation primitives: glyph paths (cache hit and miss), note
// spelling, and beam groups, tuplet groups and stems over every bar of
// canon.gp5 (skipped, with a message, without the corpus or the reader).
//
// Run: QT_QPA_PLATFORM=offscreen bench/notation_bench

#include "gp/gp.h"
#include "model/score.h"
#include "shell/assets.h"
#include "shell/musicfont.h"
#include "view/glyphs.h"
#include "view/notation.h"
#include "view/spelling.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// Empty until main registers the font; the glyph benchmarks read it when they run, not when they
// are registered.
QString family;

// Reads the score at most once and returns a pointer into the static, valid until the process
// ends, or null when the file is absent or the reader throws.
const tavlo::Score* canon()
{
    static std::optional<tavlo::Score> score;
    static std::string error;
    static bool tried = false;
    if (!tried) {
        // Set before the read, so a failed attempt is remembered and not repeated by each
        // benchmark that asks.
        tried = true;
        const char* env = std::getenv("TAVLO_CORPUS");
        const QString dir = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral(TAVLO_CORPUS_BUILD_DIR);
        const QString path = QDir(dir).filePath(QStringLiteral("gp5/canon.gp5"));
        if (QFile::exists(path)) {
            try {
                score = tavlo::gp::readScore(path);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
    }
    return score ? &*score : nullptr;
}

void GlyphPathHit(benchmark::State& state)
{
    // Puts the path in the cache before timing; the loop must repeat exactly these arguments to
    // hit it.
    tavlo::glyphPath(family, QChar(66), 30.236221313476563);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::glyphPath(family, QChar(66), 30.236221313476563));
}
BENCHMARK(GlyphPathHit);

void GlyphPathMiss(benchmark::State& state)
{
    // Every size is new; more sizes than the cache holds, so each call builds.
    double size = 10.0;
    for (auto _ : state) {
        // The step is tiny so that the size hardly affects the work: ten million iterations only
        // move it from 10 to 20.
        size += 1e-6;
        benchmark::DoNotOptimize(tavlo::glyphPath(family, QChar(66), size));
    }
}
BENCHMARK(GlyphPathMiss);

void SpellNote(benchmark::State& state)
{
    tavlo::Track track;
    track.tuning = {64, 59, 55, 50, 45, 40};
    track.stringCount = 6;
    tavlo::Note note;
    int i = 0;
    for (auto _ : state) {
        // Varies the input so that no single case is timed: strings 1 to 6, frets 0 to 23 and a
        // third argument from -7 to 7. For i = 16 that is string 5, fret 16 and -6. The
        // combinations repeat after 120 iterations.
        note.string = 1 + i % 6;
        note.fret = i % 24;
        benchmark::DoNotOptimize(tavlo::spellNote(track, note, (i % 15) - 7, 0));
        ++i;
    }
}
BENCHMARK(SpellNote);

// Calls fn on every bar of every track, and that whole pass is one iteration, so the reported time
// is per score, not per bar.
template <class Fn>
void overCanon(benchmark::State& state, Fn fn)
{
    const tavlo::Score* score = canon();
    if (!score) {
        state.SkipWithError("corpus gp5/canon.gp5 or the GP5 reader is not available");
        return;
    }
    long bars = 0;
    for (auto _ : state)
        for (const tavlo::Track& track : score->tracks)
            for (const tavlo::Bar& bar : track.bars) {
                fn(track, bar);
                ++bars;
            }
    // The count runs over all iterations; kIsRate divides it by the elapsed time to give bars per
    // second.
    state.counters["bars"] = benchmark::Counter(double(bars), benchmark::Counter::kIsRate);
}

void BeamGroups(benchmark::State& state)
{
    overCanon(state, [](const tavlo::Track&, const tavlo::Bar& bar) {
        benchmark::DoNotOptimize(tavlo::beamGroups(bar));
    });
}
BENCHMARK(BeamGroups);

void TupletGroups(benchmark::State& state)
{
    overCanon(state, [](const tavlo::Track&, const tavlo::Bar& bar) {
        benchmark::DoNotOptimize(tavlo::tupletGroups(bar));
    });
}
BENCHMARK(TupletGroups);

void Stems(benchmark::State& state)
{
    // Beats without notes are skipped, so the time per bar depends on how many of its beats carry
    // notes.
    overCanon(state, [](const tavlo::Track& track, const tavlo::Bar& bar) {
        for (const tavlo::Beat& beat : bar.beats)
            if (!beat.notes.empty())
                benchmark::DoNotOptimize(tavlo::stemGeometry(track, bar, beat, 0, tavlo::defaultStaffSpace, 0));
    });
}
BENCHMARK(Stems);

}  // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the user is kept; offscreen is only the default. It has to be decided
    // before the application object is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Needs the QGuiApplication above, and must finish before the benchmarks run.
    family = tavlo::theme::registerMusicFontFile(
        tavlo::assetsDirectoryFor(QStringLiteral(TAVLO_BENCH_PROGRAM_DIR)) + QStringLiteral("Tavlo.ttf"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
