// Zoom steps in page mode (no relayout) and horizontal mode (relayout),
// MainWindow::applyViewMode, the multitrack switch on and off and the
// window's application event filter for an event that is neither a key nor
// the wheel, on a generated 4-track, 2,000-bar score.

#include "bench_window.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "score_generator.h"
#include "shell/application.h"
#include "view/scorepage.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Fixture {
    Fixture()
    {
        // The application must exist before the window, as Qt allows no widget without one.
        tavlo::bench::benchApplication("bench_view_modes");
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = 4;
        shape.bars = 2000;
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::bench::generateScore(shape))),
                             true, 0);
    }

    // Storing the preference is not enough; applyViewMode puts it into effect.
    void layout(const char* name)
    {
        window->preferences.layout = QLatin1String(name);
        window->applyViewMode();
    }

    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
};

Fixture& fixture()
{
    // One window serves all cases, so whatever a case changes is what the next one finds.
    static Fixture f;
    return f;
}

// One zoom step up and back down per iteration, through the zoom list.
void zoomSteps(benchmark::State& state, const char* layout)
{
    Fixture& f = fixture();
    f.layout(layout);
    QComboBox& combo = *f.window->zoomCombo;
    // The list must contain "100%" with another entry after it, since the loop selects base + 1.
    const int base = combo.findText(QStringLiteral("100%"));
    combo.setCurrentIndex(base);
    // Read after the layout switch and the return to 100%, so that relayouts caused by this
    // preparation are not counted.
    const int runs = f.window->scorePage->testProbes().relayoutCount;
    for (auto _ : state) {
        combo.setCurrentIndex(base + 1);
        combo.setCurrentIndex(base);
    }
    // Each iteration makes two steps, hence the 2.0: 20 relayouts in 10 iterations give 1 per
    // step, and none give 0.
    state.counters["relayouts_per_step"] =
        double(f.window->scorePage->testProbes().relayoutCount - runs) / (2.0 * double(state.iterations()));
    // Leaves the shared window in page mode for the cases that follow.
    f.layout("Page");
}

void BM_ZoomStepPage(benchmark::State& state)
{
    zoomSteps(state, "Page");
}

void BM_ZoomStepHorizontal(benchmark::State& state)
{
    zoomSteps(state, "Horizontal");
}

void BM_ApplyViewMode(benchmark::State& state)
{
    Fixture& f = fixture();
    // The layout stays the same, so this times applying a mode that is already set.
    for (auto _ : state)
        f.window->applyViewMode();
}

void BM_MultitrackOnOff(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // The figure covers the pair, on and off, and each iteration ends with multitrack off.
        f.window->setMultitrack(true, true);
        f.window->setMultitrack(false, true);
    }
}

void BM_EventFilterOtherEvent(benchmark::State& state)
{
    Fixture& f = fixture();
    QEvent event(QEvent::UpdateRequest);
    QObject* watched = f.window->scorePage;
    // The filter is called directly with an event on the stack, so Qt's own dispatch is not part
    // of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(f.window->eventFilter(watched, &event));
}

}  // namespace

BENCHMARK(BM_ZoomStepPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomStepHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyViewMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultitrackOnOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventFilterOtherEvent)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
