// The bend dialog's pieces: tavlo::bendAmountText over -24..24 (the score
// layout calls it for every bend label), painting BendCurvePreview with 13
// points and the 12 preset buttons into images, and building
// BendEffectDialog on a 13-point record with 13 curve clicks and
// currentEffect.

#include "score/bendamount.h"
#include "dialogs/benddialog.h"
#include "dialogs/bendpreview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

using tavlo::Json;

namespace {

// Positions run from 0 to 12, values repeat 0 to 4, and vibrato falls on 0, 3, 6, 9 and 12.
// Position 7, for example, gets value 2 and no vibrato.
Json thirteenPoints()
{
    Json points = Json::array();
    for (int position = 0; position <= 12; ++position)
        points.push_back({{"$type", "BendPoint"}, {"position", position}, {"value", position % 5},
                          {"vibrato", position % 3 == 0}});
    return points;
}

void BM_BendAmountText(benchmark::State& state)
{
    for (auto _ : state)
        for (int q = -24; q <= 24; ++q) {
            benchmark::DoNotOptimize(tavlo::bendAmountText(q, true));
            benchmark::DoNotOptimize(tavlo::bendAmountText(q, false));
        }
    // 49 amounts, each formatted with true and with false, make 98 texts per iteration. The factor
    // has to follow the range of q.
    state.SetItemsProcessed(state.iterations() * 98);
}
BENCHMARK(BM_BendAmountText);

void BM_PaintCurvePreview(benchmark::State& state)
{
    BendCurvePreview editor;
    editor.resize(438, 208);
    // The points are set before the loop, so the timing holds the painting and not the building of
    // the JSON.
    editor.curvePoints = thirteenPoints();
    QImage image(438, 208, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        editor.render(&image);
        // constBits, unlike bits, does not detach the image, so no pixel copy can enter the
        // timing.
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintCurvePreview)->Unit(benchmark::kMicrosecond);

void BM_PaintPresetButtons(benchmark::State& state)
{
    // Widgets can be neither copied nor moved, so the vector holds owning pointers and may grow
    // freely.
    std::vector<std::unique_ptr<BendPresetButton>> buttons;
    for (int preset = 0; preset < 12; ++preset) {
        auto button = std::make_unique<BendPresetButton>(preset);
        button->setText(QStringLiteral("Bend and release"));
        button->resize(180, 29);
        buttons.push_back(std::move(button));
    }
    // One image of the buttons' size serves all twelve, each painted over the one before. An
    // iteration is thus twelve paints.
    QImage image(180, 29, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        for (const auto& button : buttons) {
            button->render(&image);
            benchmark::DoNotOptimize(image.constBits());
        }
}
BENCHMARK(BM_PaintPresetButtons)->Unit(benchmark::kMicrosecond);

void BM_BuildDialogAndClick(benchmark::State& state)
{
    const Json record = {{"$type", "BendEffect"},
                         {"type", {{"$enum", "BendType"}, {"value", 0}}},
                         {"points", thirteenPoints()},
                         {"value", 300}};
    for (auto _ : state) {
        // The dialog lives for one iteration, so its construction and destruction are both timed.
        BendEffectDialog dialog(record, false, nullptr);
        // 7 and 13 share no factor, so the thirteen clicks use each value from 0 to 12 once:
        // position 1 gets 7, position 2 gets 14 % 13 = 1.
        for (int position = 0; position <= 12; ++position)
            dialog.clickPoint(position, (position * 7) % 13, false);
        benchmark::DoNotOptimize(dialog.currentEffect());
    }
}
BENCHMARK(BM_BuildDialogAndClick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the arguments it knows. Anything left over ends the program with status 1
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
