// MainWindow::buildInterface from the shipped ui.json into a fresh window
// (one built from an empty description), offscreen, including the pass that
// migrates and applies 100 stored "Shortcuts/" keys.

#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "shell/assets.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace {

TavloApplication& application()
{
    static TavloApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_ui_build";
        static char* argv[] = {name, nullptr};
        return new TavloApplication(argc, argv);
    }();
    return *app;
}

void BM_BuildInterface(benchmark::State& state)
{
    application();
    std::ifstream stream((tavlo::assetsDirectory() + QStringLiteral("ui.json")).toStdString());
    const tavlo::Json shipped = tavlo::Json::parse(stream);
    const tavlo::Json empty = tavlo::Json::parse(R"({"menus": [], "toolbars": []})");

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    QByteArray text = "[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\n[Shortcuts]\n";
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("Command_%1=Ctrl+Alt+F%2\n").arg(i).arg(i % 12 + 1).toUtf8();
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    file.close();

    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MainWindow>(ini, &empty);
        state.ResumeTiming();
        window->buildInterface(shipped);
        benchmark::DoNotOptimize(window->actions.size());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildInterface)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
