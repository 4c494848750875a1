// The bar structure and note entry of an offscreen main window in page mode:
// commitInsertBar at bar 0 plus its undo (every bar retimed, the overview
// renumbered, a full relayout), removeBars of ten bars plus undo, one
// "Enter fret" keystroke in bar 1000, extendToTick ten bars on, and the two
// rest searches (splitBeatAt(11519), gp5Rests over a 128/1 bar).
// Scores: a generated 4 tracks x 2,000 full 4/4 bars and gp5/canon.gp5 of
// the corpus (skipped with a message when absent).
// The large score's four steps, each timed alone from the command to the
// painted screen (the page around the cursor and the track overview): Insert
// Bar at bar 1, its undo, Delete Bar of bar 1 and its undo, on a generated
// 32 tracks x 2,000 bars (512,000 notes) in the page view, and the
// retiming of all its bars alone, the part of those steps that still grows
// with every beat of the score.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_bar_structure
// (--write-large=FILE.gp5 saves the 32-track score there instead, to try
// the same steps in the program.)

#include "score_generator.h"

#include "edit/barstructure.h"
#include "edit/rests.h"
#include "edit/template.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "model/workers.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "bench_corpus.h"
#include "bench_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QImage>
#include <QRegion>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// 0 the corpus score, 1 the generated 4-track score, 2 the 32-track one.
std::map<int, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(int generated)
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
            shape.tracks = generated == 2 ? 32 : 4;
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
        f.window->resize(1400, 900);
        f.window->installScore(score, true, 0);
    } catch (const std::exception& e) {
        f.error = QString::fromUtf8(e.what());
    }
    return f;
}

MainWindow* windowOr(benchmark::State& state, int generated)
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
        w->session.undoStack().undo();
    }
}

void BM_RemoveTenBarsAndUndo(benchmark::State& state)
{
    MainWindow* w = windowOr(state, state.range(0) != 0);
    if (!w)
        return;
    for (auto _ : state) {
        w->removeBars(10, 19, QStringLiteral("Delete Bars"));
        w->session.undoStack().undo();
    }
}

void BM_EnterFretKeystroke(benchmark::State& state)
{
    MainWindow* w = windowOr(state, true);
    if (!w)
        return;
    int fret = 0;
    for (auto _ : state) {
        { tavlo::Cursor moved = w->scorePage->editCursor(); moved.track = 0; moved.bar = 1000; moved.beat = 0; moved.string = 1; w->scorePage->setCursor(moved); }
        w->scorePage->testProbes().cachedCursorTick() = -1;
        w->noteEntry.clearDigit();
        w->editSelection(Qt::Key_0 + (fret++ % 10), Qt::NoModifier);
    }
}

void BM_ExtendToTick(benchmark::State& state)
{
    MainWindow* w = windowOr(state, state.range(0) != 0);
    if (!w)
        return;
    const tavlo::Bar& last = w->session.score()->tracks[0].bars.back();
    const long tick = long(last.start) + last.length + 9L * last.length + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::editing::extendToTick(*w->session.score(), tick));
}

// What the screen shows after a step: the page around the cursor bar and the
// track overview's cells.
void paintScreen(MainWindow& w)
{
    QCoreApplication::processEvents();
    static QImage page(1000, 650, QImage::Format_ARGB32_Premultiplied);
    ScorePage& view = *w.scorePage;
    const auto extent = view.barRect(view.editCursor().bar);
    const QPoint origin = extent ? QPoint(std::max(0, std::get<0>(*extent) - 400), 0) : QPoint();
    view.QWidget::render(&page, QPoint(), QRegion(QRect(origin, page.size()).intersected(view.rect())));
    QWidget* overview = w.trackOverview->viewport();
    static QImage cells(1400, 400, QImage::Format_ARGB32_Premultiplied);
    overview->render(&cells, QPoint(), QRegion(QRect(QPoint(), cells.size())));
}

void putCursor(MainWindow& w, int bar)
{
    { tavlo::Cursor moved = w.scorePage->editCursor(); moved.track = 0; moved.bar = bar; moved.beat = 0; moved.voice = 0; moved.string = 1; w.scorePage->setCursor(moved); }
    w.scorePage->testProbes().cachedCursorTick() = -1;
}

// One of the four steps of the large score timed alone; the other half of
// the pair runs outside the clock.
enum class Step { Insert, UndoInsert, Delete, UndoDelete };

void largeScoreStep(benchmark::State& state, Step step)
{
    MainWindow* w = windowOr(state, 2);
    if (!w)
        return;
    const bool inserting = step == Step::Insert || step == Step::UndoInsert;
    const QString id = inserting ? QStringLiteral("Bar_Insert") : QStringLiteral("Bar_Delete");
    const bool timeCommand = step == Step::Insert || step == Step::Delete;
    for (auto _ : state) {
        if (!timeCommand)
            state.PauseTiming();
        putCursor(*w, 0);
        w->barCommand(id);
        paintScreen(*w);
        if (!timeCommand)
            state.ResumeTiming();
        else
            state.PauseTiming();
        w->session.undoStack().undo();
        paintScreen(*w);
        if (timeCommand)
            state.ResumeTiming();
    }
    state.counters["bars"] = double(w->session.score()->barCount);
}

void BM_LargeInsertBar(benchmark::State& state) { largeScoreStep(state, Step::Insert); }
void BM_LargeUndoInsertBar(benchmark::State& state) { largeScoreStep(state, Step::UndoInsert); }
void BM_LargeDeleteBar(benchmark::State& state) { largeScoreStep(state, Step::Delete); }
void BM_LargeUndoDeleteBar(benchmark::State& state) { largeScoreStep(state, Step::UndoDelete); }

// The retiming of every bar of the 32-track score from bar 0 (the bars stay
// where they are), on the worker threads (range 0) or the calling thread alone (1).
void BM_LargeRetimeFrom(benchmark::State& state)
{
    MainWindow* w = windowOr(state, 2);
    if (!w)
        return;
    if (state.range(0))
        tavlo::detail::setWorkerThreads(1);
    for (auto _ : state)
        tavlo::editing::retimeFrom(*w->session.score(), 0);
    tavlo::detail::setWorkerThreads(0);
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
BENCHMARK(BM_LargeInsertBar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeUndoInsertBar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeDeleteBar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeUndoDeleteBar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeRetimeFrom)->ArgName("oneThread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SplitBeatAt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gp5RestsWholeBar)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    tavlo::bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    const QString writeOption = QStringLiteral("--write-large=");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!arg.startsWith(writeOption))
            continue;
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = 32;
        tavlo::gp::saveFile(tavlo::bench::generateScore(shape), arg.mid(writeOption.size()), {}, nullptr, false, 1, false);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures.clear();
    return 0;
}
