// Page painting of canon.gp5: every page of the export page view of each
// track and of the multitrack view, rendered into an image with the page-image
// function at 100 % (one pixel per layout unit) and at the PNG export's factor.
// The layout runs once, outside the timed loops; each case first renders its
// page once (the cold render is timed separately, in the "cold" cases). The
// "encode" cases write one painted multitrack page as the PNG export writes
// it (colour count, palette, deflate) into memory, on one thread.
// Run: bench/bench_render_pages (QT_QPA_PLATFORM=offscreen is set).

#include "gp/gp.h"
#include "shell/musicfont.h"
#include "view/pageimage.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QBuffer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tavlo;

namespace {

struct View {
    std::string name;
    std::unique_ptr<ScorePage> page;
};

std::vector<View>& views()
{
    static std::vector<View> all;
    return all;
}

void renderPage(benchmark::State& state, ScorePage* page, std::size_t index, double factor, bool warm)
{
    if (warm)
        renderPageImage(*page, index, factor);
    for (auto _ : state) {
        PageImage image = renderPageImage(*page, index, factor);
        benchmark::DoNotOptimize(image.image.constBits());
    }
}

void encodePage(benchmark::State& state, ScorePage* page, std::size_t index, double factor)
{
    const QImage image = renderPageImage(*page, index, factor).image;
    QByteArray bytes;
    for (auto _ : state) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writePngPage(image, buffer).isEmpty()) {
            state.SkipWithError("the page could not be written");
            return;
        }
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["KB"] = double(bytes.size()) / 1e3;
    state.counters["Mpixels"] = double(image.width()) * image.height() / 1e6;
}

void coldRender(benchmark::State& state, const std::shared_ptr<Score>& score, const QString& family)
{
    // A fresh view each time: first paint after a layout, with cold caches of the page.
    for (auto _ : state) {
        state.PauseTiming();
        ScorePage view;
        view.setScore(score);
        view.setMusicFontFamily(family);
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        state.ResumeTiming();
        PageImage image = renderPageImage(*page, 0, 1.0);
        benchmark::DoNotOptimize(image.image.constBits());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString family = theme::registerMusicFontFile(QStringLiteral(TAVLO_BENCH_FONT));
    const char* env = std::getenv("TAVLO_CORPUS");
    const std::filesystem::path dir = env && *env ? env : TAVLO_CORPUS_BUILD_DIR;
    const std::filesystem::path file = dir / "gp5" / "canon.gp5";
    if (!std::filesystem::exists(file)) {
        std::printf("skipped: %s not found (set TAVLO_CORPUS)\n", file.string().c_str());
        return 0;
    }
    auto score = std::make_shared<Score>(gp::readScore(QString::fromStdString(file.string())));

    for (int t = -1; t < static_cast<int>(score->tracks.size()); ++t) {
        ScorePage view;
        view.setScore(score);
        view.setMusicFontFamily(family);
        { tavlo::Cursor moved = view.editCursor(); moved.track = std::max(t, 0); view.setCursor(moved); }
        view.setMultitrack(t < 0);
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        views().push_back({t < 0 ? std::string("multitrack") : "track" + std::to_string(t), std::move(page)});
    }
    benchmark::RegisterBenchmark("cold/track0/page1", coldRender, score, family)->Unit(benchmark::kMillisecond);
    for (View& v : views()) {
        const double png = 2.0 * v.page->metrics().pageScale;
        for (std::size_t i = 0; i < v.page->pageRects().size(); ++i) {
            const std::string page = "/page" + std::to_string(i + 1);
            benchmark::RegisterBenchmark(("f1/" + v.name + page).c_str(), renderPage, v.page.get(), i, 1.0, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("png/" + v.name + page).c_str(), renderPage, v.page.get(), i, png, true)
                ->Unit(benchmark::kMillisecond);
            if (v.name == "multitrack")
                benchmark::RegisterBenchmark(("encode/" + v.name + page).c_str(), encodePage, v.page.get(), i, png)
                    ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    views().clear();
    return 0;
}
