// Selector::accept (applySelectorValues with "Selection" on) on a generated
// one-track score of 10,000 bars with eight notes per bar, over the whole
// score and over 100 bars; the markers list refresh with 1,000 markers;
// constructing the key signature dialog (its preview painted) and the time
// signature dialog.

#include "dialogs/keysignaturedialog.h"
#include "dialogs/markerslist.h"
#include "dialogs/selector.h"
#include "dialogs/timesignaturedialog.h"
#include "model/defaults.h"
#include "score_generator.h"
#include "shell/musicfont.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTableWidget>

#include <memory>

namespace {

// Creates the QApplication on the first call and returns the same one afterwards. It is never
// deleted, so no static destructor runs it down at exit.
QApplication& application()
{
    static QApplication* app = [] {
        // Must be set before the constructor, which picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for its whole life, so these are
        // static rather than locals of the lambda.
        static int argc = 1;
        static char name[] = "bench_bar_dialogs";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Generated once and shared by const reference: 10,000 bars of 4 x 2 notes, 80,000 in all. A
// benchmark that changes the song has to work on its own copy.
const tavlo::Json& bigSong()
{
    static const tavlo::Json song = [] {
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = 1;
        shape.bars = 10000;
        shape.beatsPerBar = 4;
        shape.notesPerBeat = 2;
        return tavlo::bench::generateScore(shape).at("song");
    }();
    return song;
}

void selectorAccept(benchmark::State& state)
{
    application();
    const int bars = int(state.range(0));
    const tavlo::Json& song = bigSong();
    tavlo::dialogs::Selector dialog(song, 0, 0, QStringLiteral("letRing"), nullptr);
    dialog.selectionFirstBar = 100;
    // The last bar is inclusive: 9900 gives bars 100 to 9999, the end of the score, and 100 gives
    // bars 100 to 199. A larger argument would make the headers lookup below throw.
    dialog.selectionLastBar = 100 + bars - 1;
    const auto& headers = song.at("measureHeaders");
    // The range starts 960 ticks into its first bar and ends on the first tick of its last, so
    // both ends differ from whole-bar bounds.
    dialog.selectionFirstTick = headers.at(size_t(dialog.selectionFirstBar)).at("start").get<std::int64_t>() + 960;
    dialog.selectionLastTick = headers.at(size_t(dialog.selectionLastBar)).at("start").get<std::int64_t>();
    dialog.useSelection->setEnabled(true);
    dialog.useSelection->setChecked(true);
    for (QCheckBox* box : dialog.affectedStrings())
        box->setChecked(true);
    for (auto _ : state) {
        dialog.accept();
        benchmark::DoNotOptimize(dialog.result());
    }
    // Counts eight notes per bar of the range, so 79,200 items per iteration for 9900 and 800 for
    // 100.
    state.SetItemsProcessed(state.iterations() * bars * 8);
}
BENCHMARK(selectorAccept)->Arg(9900)->Arg(100)->Unit(benchmark::kMillisecond);

// applySelectorValues alone over the whole score, on a copy made outside the timing.
void applyValues(benchmark::State& state)
{
    application();
    const tavlo::Json& song = bigSong();
    tavlo::dialogs::Selector dialog(song, 0, 0, QStringLiteral("letRing"), nullptr);
    for (QCheckBox* box : dialog.affectedStrings())
        box->setChecked(true);
    for (auto _ : state) {
        state.PauseTiming();
        // applySelectorValues writes into the song it is given, so each iteration needs a fresh
        // copy; a reused one would already hold the new values.
        auto copy = std::make_unique<tavlo::Json>(song);
        state.ResumeTiming();
        tavlo::dialogs::applySelectorValues(dialog.scope(), *copy, dialog);
        state.PauseTiming();
        // Frees the copy while the clock is stopped. Left to the end of the scope, its destruction
        // would be timed.
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(applyValues)->Unit(benchmark::kMillisecond);

// The copy of the song that every accept starts from, for comparison.
void songCopy(benchmark::State& state)
{
    const tavlo::Json& song = bigSong();
    for (auto _ : state) {
        // The copy dies at the end of each iteration, so the time covers freeing it as well as
        // making it.
        tavlo::Json copy = song;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(songCopy)->Unit(benchmark::kMillisecond);

void markersListRefresh(benchmark::State& state)
{
    application();
    QList<MarkerFlag> markers;
    for (int i = 0; i < 1000; ++i)
        markers.push_back({i * 3, QStringLiteral("Section %1").arg(i + 1), QColor(255, 0, 0)});
    // One table serves all iterations, so after the first one the fill meets a table that has
    // already been filled, as in a refresh.
    QTableWidget table(0, 2);
    for (auto _ : state)
        tavlo::dialogs::fillMarkersTable(&table, markers);
}
BENCHMARK(markersListRefresh)->Unit(benchmark::kMillisecond);

void keySignatureDialog(benchmark::State& state)
{
    application();
    // Looked up once outside the loop, which keeps the font lookup out of the dialog's time.
    const QString family = tavlo::theme::musicFontFamily();
    tavlo::Json header = tavlo::gp::defaultObject("MeasureHeader");
    header["keySignature"]["value"] = tavlo::Json::array({4, 0});
    QImage image(190, 104, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        tavlo::KeySignatureDialog dialog(header, nullptr, family, false);
        auto* preview = dialog.findChild<tavlo::KeySignaturePreview*>();
        // The dialog is never shown, so no paint event would come by itself; render makes the
        // preview paint into the image at once.
        preview->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(keySignatureDialog)->Unit(benchmark::kMicrosecond);

void timeSignatureDialog(benchmark::State& state)
{
    application();
    const tavlo::Json header = tavlo::gp::defaultObject("MeasureHeader");
    for (auto _ : state) {
        // Construction and destruction are both timed; nothing is painted here.
        tavlo::TimeSignatureDialog dialog(header, nullptr);
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(timeSignatureDialog)->Unit(benchmark::kMicrosecond);

}  // namespace

// The generated main creates no QApplication, which is why the benchmarks that use widgets call
// application() first.
BENCHMARK_MAIN();
