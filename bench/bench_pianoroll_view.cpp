// The piano roll on canon.gp5 (224 bars, 9 tracks) and on a generated
// 100,000-bar 4/4 score (one six-string track, four eighths per bar):
// full and range rebuilds, painting a 1200 x 700 viewport, a zoom step and
// the placement test.

#include "bench_corpus.h"
#include "peak_memory.h"

#include "gp/gp.h"
#include "model/reader.h"
#include "model/score.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Drives the piano-roll canvas and view directly, without a main window. The canvas holds a plain
// pointer to its score, so each benchmark keeps the score in a local shared pointer declared
// before the canvas. rebuildModel turns the score into the notes and bar positions that painting
// and the placement test rely on, and therefore runs before their timed loops, while the rebuild
// benchmarks time it or its range form. The corpus score is read once and kept, even when the
// result is null; the generated score is built anew on each call.
std::shared_ptr<tavlo::Score> canon()
{
    static std::shared_ptr<tavlo::Score> score = [] {
        const QString path = tavlo::bench::corpusScore();
        if (!QFile::exists(path))
            return std::shared_ptr<tavlo::Score>();
        return std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::gp::readFile(path)));
    }();
    return score;
}

// extra: one more note in the middle bar.
std::shared_ptr<tavlo::Score> generated(bool extra)
{
    auto score = std::make_shared<tavlo::Score>();
    score->barCount = 100000;
    tavlo::Track track;
    track.name = "Generated";
    track.stringCount = 6;
    track.tuning = {64, 59, 55, 50, 45, 40};
    track.bars.resize(100000);
    for (int b = 0; b < 100000; ++b) {
        tavlo::Bar& bar = track.bars[size_t(b)];
        // Bars follow each other without gaps. The last one starts at tick 383,997,120, which
        // still fits a 32-bit int.
        bar.start = 960 + b * 3840;
        bar.headerIndex = b;
        for (int e = 0; e < 4; ++e) {
            tavlo::Beat beat;
            beat.start = bar.start + e * 480;
            beat.ticks = 480;
            beat.value = 8;
            beat.status = 1;
            tavlo::Note note;
            // The four beats of a bar fall on four different strings: bar 5 uses strings 6, 1, 2
            // and 3 with frets 3, 4, 5 and 6.
            note.string = 1 + (b + e) % 6;
            note.fret = (b * 3 + e) % 12;
            note.type = 1;
            beat.notes.push_back(note);
            if (extra && b == 50000 && e == 0) {
                // The added note goes to the next string, with 6 wrapping to 1, so it never shares
                // a string with the first. In bar 50000 the first note is on string 3 and the
                // added one on string 4, both at fret 0.
                note.string = note.string % 6 + 1;
                beat.notes.push_back(note);
            }
            bar.beats.push_back(beat);
        }
    }
    score->tracks.push_back(std::move(track));
    return score;
}

void BM_RebuildCanon(benchmark::State& state)
{
    auto score = canon();
    if (!score) {
        state.SkipWithError("canon.gp5 not found (set TAVLO_CORPUS)");
        return;
    }
    PianoRollCanvas canvas;
    canvas.score = score.get();
    canvas.otherTracksShown = true;
    for (auto _ : state)
        canvas.rebuildModel();
    state.counters["notes"] = double(canvas.notes.size());
}
BENCHMARK(BM_RebuildCanon)->Unit(benchmark::kMillisecond);

void BM_RebuildGenerated(benchmark::State& state)
{
    auto score = generated(false);
    PianoRollCanvas canvas;
    canvas.score = score.get();
    // The peak is reset after the score has been built, so that the counter shows what the
    // rebuilds add and not the cost of the score itself.
    tavlo::test::resetPeakMemory();
    const std::uint64_t before = tavlo::test::peakMemoryBytes();
    for (auto _ : state)
        canvas.rebuildModel();
    state.counters["notes"] = double(canvas.notes.size());
    state.counters["peakMiB"] = double(tavlo::test::peakMemoryBytes() - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_RebuildGenerated)->Unit(benchmark::kMillisecond);

void BM_RebuildMiddleBar(benchmark::State& state)
{
    // With 0 both pointers name the same score and the bar keeps its number of notes. With 1 each
    // round adds or removes one note, so the model changes size.
    const bool countChanges = state.range(0) != 0;
    auto a = generated(false);
    auto b = countChanges ? generated(true) : a;
    PianoRollCanvas canvas;
    canvas.score = a.get();
    canvas.rebuildModel();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        canvas.score = flip ? b.get() : a.get();
        // Rebuilding this one bar is enough after the swap only because the two scores differ
        // nowhere else.
        canvas.rebuildBars(50000, 50000);
    }
}
BENCHMARK(BM_RebuildMiddleBar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PaintViewport(benchmark::State& state)
{
    auto score = generated(false);
    PianoRollCanvas canvas;
    canvas.score = score.get();
    canvas.rebuildModel();
    // No scroll area sets the visible strip here, so it is given by hand and has to match the
    // rectangle painted below.
    canvas.visibleTop = 748;
    canvas.visibleHeight = 700;
    // barX is filled by rebuildModel, so it can be read only after that call. The two cases paint
    // the start and the middle of the score.
    const int x = state.range(0) == 0 ? 0 : int(canvas.barX[50000]);
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        // Shifts canvas coordinates so that the point (x, 748) lands on the image's top left
        // corner.
        painter.translate(-x, -748);
        canvas.paintCanvas(painter, QRect(x, 748, 1200, 700));
    }
}
BENCHMARK(BM_PaintViewport)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HorizontalZoomStep(benchmark::State& state)
{
    auto score = generated(false);
    PianoRollView view(score.get(), 0, 0);
    bool up = false;
    for (auto _ : state) {
        up = !up;
        // The value has to alternate, because a slider sends no change signal when it is set to
        // the value it already has.
        view.horizontalZoomSlider->setValue(up ? 105 : 100);
    }
}
BENCHMARK(BM_HorizontalZoomStep)->Unit(benchmark::kMillisecond);

void BM_PreviewDenseBar(benchmark::State& state)
{
    auto score = canon();
    if (!score) {
        state.SkipWithError("canon.gp5 not found (set TAVLO_CORPUS)");
        return;
    }
    PianoRollCanvas canvas;
    canvas.score = score.get();
    canvas.rebuildModel();
    const tavlo::Track& track = score->tracks[0];
    size_t dense = 0, most = 0;
    for (size_t b = 0; b < track.bars.size(); ++b) {
        size_t count = 0;
        for (const tavlo::Beat& beat : track.bars[b].beats)
            count += beat.notes.size();
        // The strict comparison keeps the first of several equally full bars; a track without
        // notes leaves bar 0.
        if (count > most) {
            most = count;
            dense = b;
        }
    }
    const long tick = track.bars[dense].start;
    const bool hit = state.range(0) != 0;
    long length = 960;
    for (auto _ : state) {
        // With 1 each round asks the same question again. With 0 the length alternates between
        // 1920 and 960, so no call repeats the one just before it.
        if (!hit)
            length = length == 960 ? 1920 : 960;
        benchmark::DoNotOptimize(canvas.canPreviewNote(tick, 64, length, -1));
    }
    state.counters["notesInBar"] = double(most);
}
BENCHMARK(BM_PreviewDenseBar)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform while being constructed. A
    // platform chosen by the user is kept; an unset or empty variable becomes offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
