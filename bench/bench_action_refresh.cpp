// MainWindow::updateActions plus syncCursorActions on a generated 4-track,
// 10,000-bar score, with the cursor alone and after "Edit_SelectAll"; and
// updatePlayhead at the end of a generated 100,000-bar score.

#include "bench_window.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "score_generator.h"
#include "shell/application.h"
#include "view/scorepage.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Holds one window with a generated score installed. Members are destroyed in reverse order, so
// the window goes before the temporary directory handed to its settings.
struct Fixture {
    explicit Fixture(int tracks, int bars)
    {
        // Qt needs a QApplication before any widget is built, so this call comes ahead of the
        // MainWindow.
        tavlo::bench::benchApplication("bench_action_refresh");
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = tracks;
        shape.bars = bars;
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::bench::generateScore(shape))),
                             true, 0);
    }

    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
};

void refresh(benchmark::State& state, bool selectAll)
{
    // Built on the first call and shared by both refresh benchmarks, so the 10,000-bar score is
    // generated once and window state carries over from run to run.
    static Fixture fixture(4, 10000);
    MainWindow& window = *fixture.window;
    // Drops a selection left by an earlier select-all run; otherwise the cursor-only case would
    // depend on the order of the benchmarks.
    window.scorePage->setSelectionActive(false);
    { tavlo::Cursor moved = window.scorePage->editCursor(); moved.bar = 5000; window.scorePage->setCursor(moved); }
    if (selectAll)
        window.dispatchCommand(QStringLiteral("Edit_SelectAll"), QStringLiteral("Select All"));
    for (auto _ : state) {
        window.updateActions();
        window.syncCursorActions(true);
    }
}

void BM_RefreshCursorOnly(benchmark::State& state)
{
    refresh(state, false);
}

void BM_RefreshAfterSelectAll(benchmark::State& state)
{
    refresh(state, true);
}

void BM_UpdatePlayheadAtTheEnd(benchmark::State& state)
{
    static Fixture fixture(1, 100000);
    MainWindow& window = *fixture.window;
    const tavlo::Bar& last = window.session.score()->tracks.front().bars.back();
    // Ten ticks past the start of the last bar, so the playhead lies inside it.
    window.transport.setPlayheadTick(long(last.start) + 10);
    for (auto _ : state) {
        // Undoes what the previous updatePlayhead may have recorded, so each iteration starts from
        // the same followed bar.
        window.transport.setFollowedBar(-1);
        window.updatePlayhead();
    }
}

}  // namespace

BENCHMARK(BM_RefreshCursorOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAfterSelectAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePlayheadAtTheEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
