// Instrument pane figures: the note display during playback, the next-beat
// search, painting the panes and listing the drum patterns.

#include "bench_canon.h"
#include "bench_window.h"

#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "panes/drumpatterns.h"
#include "panes/fretboard.h"
#include "panes/instrumenttoolbar.h"
#include "panes/notedisplay.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"
#include "shell/assets.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times the instrument panes at two levels: a complete window driven through a whole track, and
// single functions or widgets on their own. The playback benchmark refreshes the views at fixed
// tick steps and compares a service counter before and after each pass to learn how many calls had
// to compute. The painting benchmarks set the widgets' fields directly and share one helper that
// renders into a reused image. The application object is created in main before the benchmarks
// run, because widgets cannot exist without it.
void BM_PlaybackRefresh(benchmark::State& state)
{
    const tavlo::Score* canon = tavlo::bench::canonScore();
    if (!canon) {
        state.SkipWithError("corpus score missing (gp5/canon.gp5)");
        return;
    }
    QTemporaryDir dir;
    MainWindow window(tavlo::bench::writeBenchSettings(dir));
    // The window gets its own copy, because canonScore gives out a pointer to const.
    window.installScore(std::make_shared<tavlo::Score>(*canon), true, 0);
    window.show();
    window.instrumentPanes.keyboardToolbar->show();
    window.instrumentPanes.fretboardToolbar->show();
    window.instrumentPanes.percussionToolbar->show();
    window.transport.setPlaying(true);
    const tavlo::Track& track = window.session.score()->tracks.front();
    const long end = long(track.bars.back().start) + track.bars.back().length;
    // 30 ms is 0.06 of a half-second beat, or 57.6 ticks, rounded to 58. A bar of 3840 ticks thus
    // takes about 66 calls.
    const long step = 58;  // 30 ms at 120 beats per minute (960 ticks a beat)
    long calls = 0;
    long computed = 0;
    for (auto _ : state) {
        // The counter runs on for the life of the window, so only its growth during this pass is
        // added.
        const int before = window.services.instrumentViewComputations;
        for (long tick = 960; tick < end; tick += step) {
            window.refreshInstrumentViews(tick, true);
            ++calls;
        }
        computed += window.services.instrumentViewComputations - before;
    }
    window.transport.setPlaying(false);
    state.counters["calls"] = benchmark::Counter(double(calls) / double(state.iterations()));
    // The share of calls that did not raise the counter: 50 computations in 1000 calls give 0.95.
    // A run without calls reports 0 instead of dividing by zero.
    state.counters["immediateShare"] = calls ? 1.0 - double(computed) / double(calls) : 0.0;
}
BENCHMARK(BM_PlaybackRefresh)->Unit(benchmark::kMillisecond);

// Only the last of 10,001 bars holds a note; the others hold one beat with status 0 and no notes.
// A search from tick 960 therefore has the whole track to cross. The last bar starts at tick
// 38,400,960, which fits a 32-bit int.
void BM_NextBeatPastEmptyBars(benchmark::State& state)
{
    tavlo::Track track;
    track.stringCount = 6;
    track.tuning = {64, 59, 55, 50, 45, 40};
    for (int i = 0; i <= 10000; ++i) {
        tavlo::Bar bar;
        bar.start = 960 + 3840 * i;
        bar.headerIndex = i;
        tavlo::Beat beat;
        beat.start = bar.start;
        beat.ticks = 3840;
        beat.status = i == 10000 ? 1 : 0;
        if (i == 10000) {
            tavlo::Note note;
            note.string = 1;
            note.fret = 3;
            note.type = 1;
            beat.notes.push_back(note);
        }
        bar.beats.push_back(beat);
        track.bars.push_back(std::move(bar));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::soundingNotes(track, 960, tavlo::BeatAndNextMode, 0, 0, false, 0));
}
BENCHMARK(BM_NextBeatPastEmptyBars)->Unit(benchmark::kMicrosecond);

template <typename Widget>
void paintInto(benchmark::State& state, Widget& widget)
{
    // The image takes the widget's size at this moment, so callers must settle the size before
    // calling. Made outside the loop, it adds no allocation to the figure.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PaintFretboard(benchmark::State& state)
{
    Fretboard board;
    const int strings = int(state.range(0));
    board.track.stringCount = strings;
    // Each string is tuned 5 semitones below the one before: six strings run from 64 down to 39,
    // eight down to 29.
    for (int s = 0; s < strings; ++s)
        board.track.tuning.push_back(64 - 5 * s);
    board.setFixedHeight(Fretboard::heightFor(strings));
    board.beatMarks = {{1, 3}, {2, 5}, {3, 0}};
    board.contextMarks = {{4, 7}, {5, 12}};
    paintInto(state, board);
    state.SetLabel(QStringLiteral("%1 x %2").arg(board.width()).arg(board.height()).toStdString());
}
BENCHMARK(BM_PaintFretboard)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_PaintPianoKeyboard(benchmark::State& state)
{
    PianoKeyboard keyboard;
    keyboard.beatNotes = {40, 52, 64};
    keyboard.contextNotes = {45, 57};
    // The set covers the 48 notes from 40 to 87, and the beat and context notes above all lie
    // within it.
    keyboard.playableValid = true;
    for (int p = 40; p < 88; ++p)
        keyboard.playableNotes.insert(p);
    paintInto(state, keyboard);
}
BENCHMARK(BM_PaintPianoKeyboard)->Unit(benchmark::kMicrosecond);

void BM_PaintPercussionPad(benchmark::State& state)
{
    PercussionPad pad;
    pad.setText(QStringLiteral("Acoustic Snare"));
    pad.note = 38;
    pad.string = 5;
    paintInto(state, pad);
}
BENCHMARK(BM_PaintPercussionPad)->Unit(benchmark::kMicrosecond);

void BM_ListDrumPatterns(benchmark::State& state)
{
    const QString path = QDir(tavlo::assetsDirectory()).filePath(QStringLiteral("drum-patterns.dat"));
    // Checked first, so that a missing file is reported as an error and not timed as a very fast
    // listing.
    if (!QFile::exists(path)) {
        state.SkipWithError("drum-patterns.dat missing beside the program");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::listDrumPatterns(path));
}
BENCHMARK(BM_ListDrumPatterns)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    tavlo::bench::benchApplication("bench_panes");
    // Initialize takes argc by pointer because it removes the flags it recognises.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
