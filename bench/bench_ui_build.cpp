// MainWindow::buildInterface from the shipped ui.json into a fresh window
// (one built from an empty description), offscreen, including the pass that
// migrates and applies 100 stored "Shortcuts/" keys.

#include "bench_window.h"
#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "shell/assets.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace {

void BM_BuildInterface(benchmark::State& state)
{
    tavlo::bench::benchApplication("bench_ui_build");
    // The file name is appended directly, so assetsDirectory() has to end with a separator.
    std::ifstream stream((tavlo::assetsDirectory() + QStringLiteral("ui.json")).toStdString());
    const tavlo::Json shipped = tavlo::Json::parse(stream);
    const tavlo::Json empty = tavlo::Json::parse(R"({"menus": [], "toolbars": []})");

    QTemporaryDir dir;
    QByteArray shortcuts = "[Shortcuts]\n";
    for (int i = 0; i < 100; ++i)
        shortcuts += QStringLiteral("Command_%1=Ctrl+Alt+F%2\n").arg(i).arg(i % 12 + 1).toUtf8();
    const QString ini = tavlo::bench::writeBenchSettings(dir, shortcuts);
    if (ini.isEmpty()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }

    for (auto _ : state) {
        // Each iteration needs a window without an interface. Making it is kept out of the time.
        state.PauseTiming();
        auto window = std::make_unique<MainWindow>(ini, &empty);
        state.ResumeTiming();
        window->buildInterface(shipped);
        benchmark::DoNotOptimize(window->actionRegistry.actions().size());
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped. Left to the end of the scope, the
        // destructor would run after ResumeTiming and be counted.
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildInterface)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
