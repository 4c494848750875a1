// The bar structure and note entry of an offscreen main window in page mode:
// commitInsertBar at bar 0 plus its undo (every bar retimed, the overview
// renumbered, a full relayout), removeBars of ten bars plus undo, one
// "Enter fret" keystroke in bar 1000, extendToTick ten bars on, and the two
// rest searches (splitBeatAt(11519), gp5Rests over a 128/1 bar).
// Scores: a generated 4 tracks x 2,000 full 4/4 bars and gp5/canon.gp5 of
// the corpus (skipped with a message when absent).
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_bar_structure

#include "score_generator.h"

#include "edit/barstructure.h"
#include "edit/rests.h"
#include "edit/template.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "view/scorepage.h"
#include "bench_corpus.h"
#include "bench_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using tavlo::Json;

namespace {

using tavlo::bench::corpusScore;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QString error;
};

std::map<bool, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(bool generated)
{
    auto& slot = fixtures[generated];
    if (slot)
        return *slot;
    slot = std::make_unique<Fixture>();
    Fixture& f = *slot;
    const QString ini = tavlo::bench::writeBenchSettings(f.dir, "[View]\nLayout=Page\n");
    try {
        std::shared_ptr<tavlo::Score> score;
        if (generated) {
            tavlo::bench::GeneratedScoreShape shape;
            shape.tracks = 4;
            shape.bars = 2000;
            score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::bench::generateScore(shape)));
        } else {
            const QString path = corpusScore();
            if (!QFileInfo::exists(path)) {
                f.error = QStringLiteral("corpus not found (gp5/canon.gp5)");
                return f;
            }
            score = std::make_shared<tavlo::Score>(tavlo::gp::readScore(path));
        }
        f.window = std::make_unique<MainWindow>(ini);
        f.window->reportToStderr = true;
        f.window->installScore(score, true, 0);
    } catch (const std::exception& e) {
        f.error = QString::fromUtf8(e.what());
    }
    return f;
}

MainWindow* windowOr(benchmark::State& state, bool generated)
{
    Fixture& f = fixture(generated);
    if (!f.window)
        state.SkipWithError(f.error.toStdString().c_str());
    return f.window.get();
}

void BM_InsertBarAndUndo(benchmark::State& state)
{
    MainWindow* w = windowOr(state, state.range(0) != 0);
    if (!w)
        return;
    for (auto _ : state) {
        w->commitInsertBar(QStringLiteral("Insert a Bar"), 0, 0, {0, 0, 0, 0, 1}, std::nullopt);
        w->session.undoStack.undo();
    }
}

void BM_RemoveTenBarsAndUndo(benchmark::State& state)
{
    MainWindow* w = windowOr(state, state.range(0) != 0);
    if (!w)
        return;
    for (auto _ : state) {
        w->removeBars(10, 19, QStringLiteral("Delete Bars"));
        w->session.undoStack.undo();
    }
}

void BM_EnterFretKeystroke(benchmark::State& state)
{
    MainWindow* w = windowOr(state, true);
    if (!w)
        return;
    int fret = 0;
    for (auto _ : state) {
        w->scorePage->currentTrack = 0;
        w->scorePage->cursorBar = 1000;
        w->scorePage->cursorBeat = 0;
        w->scorePage->cursorString = 1;
        w->scorePage->cachedCursorTick = -1;
        w->noteEntry.clearDigit();
        w->editSelection(Qt::Key_0 + (fret++ % 10), Qt::NoModifier);
    }
}

void BM_ExtendToTick(benchmark::State& state)
{
    MainWindow* w = windowOr(state, state.range(0) != 0);
    if (!w)
        return;
    const tavlo::Bar& last = w->session.score->tracks[0].bars.back();
    const long tick = long(last.start) + last.length + 9L * last.length + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::editing::extendToTick(*w->session.score, tick));
}

void BM_SplitBeatAt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::editing::splitBeatAt(11519));
}

void BM_Gp5RestsWholeBar(benchmark::State& state)
{
    for (auto _ : state) {
        Json beats = Json::array();
        int position = 0;
        tavlo::editing::gp5Rests(beats, position, 491520);
        benchmark::DoNotOptimize(beats);
    }
}

}  // namespace

BENCHMARK(BM_InsertBarAndUndo)->ArgName("generated")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RemoveTenBarsAndUndo)->ArgName("generated")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EnterFretKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ExtendToTick)->ArgName("generated")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SplitBeatAt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gp5RestsWholeBar)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    tavlo::bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures.clear();
    return 0;
}
