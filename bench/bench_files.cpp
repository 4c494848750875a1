// Score files through an offscreen main window on a temporary INI:
//  (a) loading gp5/canon.gp5 from load to the end of finishLoad;
//  (b) saving it through saveScore(false) to finishSave, with the longest
//      time the GUI thread was kept from its event loop meanwhile (the
//      first save, and the longest of the saves after it);
//  (c) saving a generated 64-track, 2,000-bar score (4 beats of two notes a
//      bar; TAVLO_SAVE_BENCH_BARS picks another bar count) from startSave to
//      finishSave, with the longest GUI block.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_files

#include "score_generator.h"

#include "edit/template.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "bench_corpus.h"
#include "bench_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using tavlo::Json;

namespace {

using tavlo::bench::corpusScore;

struct Fixture {
    Fixture()
    {
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        window->reportToStderr = true;
    }

    void waitIdle()
    {
        while (window->session.isLoading() || window->session.isSaving())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
};

std::unique_ptr<Fixture> shared;

Fixture& fixture()
{
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

// The longest time the GUI thread spent away from its event loop: the
// largest gap between the ticks of a 1 ms timer, from start() to stop().
class GuiBlockProbe {
public:
    GuiBlockProbe()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longestNs = 0;
        lastNs = 0;
        clock.start();
        timer.start();
    }
    // Counts the time since the last tick too.
    qint64 stop()
    {
        timer.stop();
        tick();
        return longestNs;
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longestNs = std::max(longestNs, now - lastNs);
        lastNs = now;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 lastNs = 0;
    qint64 longestNs = 0;
};

void BM_LoadCanon(benchmark::State& state)
{
    if (!QFileInfo::exists(corpusScore())) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    Fixture& f = fixture();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        f.window->load(corpusScore(), false);
        f.waitIdle();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void BM_SaveCanon(benchmark::State& state)
{
    if (!QFileInfo::exists(corpusScore())) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    Fixture& f = fixture();
    const QString copy = f.dir.filePath(QStringLiteral("canon.gp5"));
    QFile::remove(copy);
    QFile::copy(corpusScore(), copy);
    f.window->load(copy, false);
    f.waitIdle();
    int edit = 0;
    // The longest GUI block during a save, from just before saveScore to the
    // end of finishSave.
    qint64 longestBlockNs = 0;
    qint64 firstBlockNs = 0;
    GuiBlockProbe probe;
    for (auto _ : state) {
        // An edit first (outside the timing), so that every save encodes and
        // verifies the score rather than keeping the unchanged file's bytes.
        Json document = f.window->session.score()->document;
        document["song"]["title"] = "Canon " + std::to_string(++edit);
        f.window->commitDocument(QStringLiteral("Title"), std::move(document), f.window->cursorSelection(), -1);
        // The edit's own deferred work (the repaint of the replaced score)
        // runs before the save starts, so that it is not counted as the save's.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer clock;
        clock.start();
        probe.start();
        f.window->saveScore(false);
        f.waitIdle();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
        const qint64 longestGapNs = probe.stop();
        // The first save after opening also remembers the file in the
        // settings; the saves after it find it remembered.
        if (edit == 1)
            firstBlockNs = longestGapNs;
        else
            longestBlockNs = std::max(longestBlockNs, longestGapNs);
        if (!f.window->session.undoStack().isClean()) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["first_save_gui_block_ms"] = double(firstBlockNs) / 1e6;
    state.counters["longest_gui_block_ms"] = double(longestBlockNs) / 1e6;
}

void BM_LargeWindowSave(benchmark::State& state)
{
    tavlo::bench::GeneratedScoreShape shape;
    if (const char* bars = std::getenv("TAVLO_SAVE_BENCH_BARS"); bars && std::atoi(bars) > 0)
        shape.bars = std::atoi(bars);
    Fixture& f = fixture();
    f.window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::bench::generateScore(shape))),
                           true, 0);
    QCoreApplication::processEvents();
    int n = 0;
    qint64 longestGapNs = 0;
    GuiBlockProbe probe;
    for (auto _ : state) {
        const QString target = f.dir.filePath(QStringLiteral("large%1.gp5").arg(n++));
        QElapsedTimer clock;
        clock.start();
        probe.start();
        f.window->session.startSave(target);
        f.waitIdle();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longestGapNs = std::max(longestGapNs, probe.stop());
        QFile::remove(target);
        if (f.window->session.currentPath() != QFileInfo(target).absoluteFilePath()) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["longest_gui_block_ms"] = double(longestGapNs) / 1e6;
    f.window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::editing::newScoreDocument())),
                           true, 0);
}

}  // namespace

BENCHMARK(BM_LoadCanon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveCanon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeWindowSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    tavlo::bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
