// The theme: MainWindow::applyTheme switching between light and dark with
// canon.gp5 installed (nine mixer rows), FlatIconEngine::pixmap at toolbar
// sizes (nothing is cached), and the application style sheet.

#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "shell/theme.h"
#include "bench_corpus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// The corpus score, or nothing when the corpus is absent.
QString corpusScore()
{
    // Qualified so that the call reaches the shared helper and not this function itself.
    const QString path = tavlo::bench::corpusScore();
    return QFileInfo::exists(path) ? path : QString();
}

void BM_ApplyTheme(benchmark::State& state)
{
    const QString score = corpusScore();
    if (score.isEmpty()) {
        state.SkipWithError("corpus not found: gp5/canon.gp5 (set TAVLO_CORPUS)");
        return;
    }
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    {
        // The inner block closes the file, and so flushes it, before the window below is given its
        // path.
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
        file.write("[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\n");
    }
    MainWindow window(settings);
    window.installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(score)), true, 0);
    window.show();
    // Delivers the events pending from show(), so that the first timed switch does not pay for
    // them.
    QCoreApplication::processEvents();
    bool dark = false;
    for (auto _ : state) {
        // Flipping before each call makes every iteration a real change, starting with a switch to
        // dark. The reported time is therefore an average over both directions.
        dark = !dark;
        window.applyTheme(dark);
    }
    // Shows how many rows the installed score gave the mixer, since the cost of a switch is only
    // comparable between runs with the same number.
    state.counters["mixer rows"] = window.trackMixer->rowCount();
}
BENCHMARK(BM_ApplyTheme)->Unit(benchmark::kMicrosecond);

void BM_FlatIconPixmap(benchmark::State& state)
{
    const QString path = tavlo::assetsDirectory() + QStringLiteral("icons/OK.png");
    const QIcon source(path);
    if (source.isNull()) {
        state.SkipWithError("icons/OK.png missing beside the program");
        return;
    }
    // The engine is built once, outside the loop, so loading the source image is not part of the
    // loop's set-up cost.
    tavlo::theme::FlatIconEngine engine(source, tavlo::theme::NeutralTone);
    // The benchmark argument is the side of a square: 16 asks for a 16 x 16 pixmap.
    const QSize size(int(state.range(0)), int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.pixmap(size, QIcon::Normal, QIcon::Off));
}
BENCHMARK(BM_FlatIconPixmap)->Arg(16)->Arg(20)->Arg(25)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ApplicationStyleSheet(benchmark::State& state)
{
    // The template and the palette are prepared beforehand; only combining them into the final
    // style sheet is timed.
    const QString templateText = tavlo::theme::styleSheetTemplate();
    const QPalette palette = tavlo::theme::buildPalette(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::theme::applicationStyleSheet(templateText, palette));
}
// The two arguments become false and true for buildPalette, so both palettes are measured.
BENCHMARK(BM_ApplicationStyleSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which chooses the platform plugin when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TavloApplication app(argc, argv);
    // Runs before any benchmark, so every window is created with the identity already set.
    tavlo::applyApplicationIdentity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
