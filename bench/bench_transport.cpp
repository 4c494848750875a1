// What the transport costs on gp5/canon.gp5 (skipped with a message when the
// corpus is absent): MainWindow::buildPlaybackSequence on a cache miss (every
// edit during playback) and on a hit, renderBeatPreview of a six-note chord,
// and one pollPlayback while the score plays into a recording output.

#include "bench_corpus.h"
#include "bench_window.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "playback/auditions.h"
#include "recording_output.h"
#include "shell/application.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Fixture {
    // Declared before the window, so it is destroyed after it and the ini file stays in place for
    // the window's whole life.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    std::shared_ptr<tavlo::midi::testing::RecordingOutput> output =
        std::make_shared<tavlo::midi::testing::RecordingOutput>();
    QString error;
};

Fixture& fixture()
{
    // Two statics: the object itself, then a flag whose initialiser fills it exactly once. Later
    // calls return the finished fixture.
    static Fixture made;
    static const bool ready = [] {
        tavlo::bench::benchApplication("bench_transport");
        // The recording output is registered before the window is made, so it is already there
        // when the window looks for its devices.
        tavlo::midi::testing::putConnection(0, {}, made.output);
        const QString ini = made.dir.filePath(QStringLiteral("TavloGuitar.ini"));
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write("[Playback]\nDevice=\n[Startup]\nCheckUpdates=false\nReopenLastFile=false\n"
                   "[MIDIInput]\nEnabled=false\n");
        file.close();
        const QString path = tavlo::bench::corpusScore();
        if (!QFileInfo::exists(path)) {
            made.error = QStringLiteral("corpus not found (gp5/canon.gp5)");
            return false;
        }
        try {
            // Read before the window is made: a score that cannot be read throws here, leaving the
            // window null and the reason in error.
            auto score = std::make_shared<tavlo::Score>(tavlo::gp::readScore(path));
            made.window = std::make_unique<MainWindow>(ini);
            made.window->reportToStderr = true;
            made.window->installScore(score, true, 0);
            made.window->refreshOutputDevices();
        } catch (const std::exception& e) {
            made.error = QString::fromUtf8(e.what());
        }
        return true;
    }();
    (void)ready;
    return made;
}

// SkipWithError only marks the run and does not leave the function, so callers must return by
// themselves on null.
MainWindow* windowOr(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.window)
        state.SkipWithError(f.error.toStdString().c_str());
    return f.window.get();
}

void BM_BuildPlaybackSequenceCacheMiss(benchmark::State& state)
{
    MainWindow* w = windowOr(state);
    if (!w)
        return;
    for (auto _ : state) {
        // Inside the loop, so that each build starts with dropped caches. The time of the
        // invalidation is part of the figure.
        w->invalidatePlaybackCaches();
        benchmark::DoNotOptimize(w->buildPlaybackSequence(false, false));
    }
}

void BM_BuildPlaybackSequenceCacheHit(benchmark::State& state)
{
    MainWindow* w = windowOr(state);
    if (!w)
        return;
    w->invalidatePlaybackCaches();
    // One untimed build fills the cache. It takes the same arguments as the timed call, so that
    // the loop asks for what was just stored.
    w->buildPlaybackSequence(false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(w->buildPlaybackSequence(false, false));
}

void BM_RenderBeatPreviewOfAChord(benchmark::State& state)
{
    // The chord is put together by hand, so this case needs neither the corpus nor a window.
    tavlo::Track track;
    track.stringCount = 6;
    track.tuning = {64, 59, 55, 50, 45, 40};
    track.instrument = 25;
    tavlo::Bar bar;
    bar.start = 960;
    tavlo::Beat beat;
    beat.start = 960;
    beat.value = 4;
    beat.ticks = 960;
    beat.status = 1;
    for (int s = 1; s <= 6; ++s) {
        tavlo::Note note;
        note.string = s;
        // Strings 1 to 6 get frets 1, 2, 0, 1, 2, 0, a mix of open and fretted notes.
        note.fret = s % 3;
        note.type = 1;
        beat.notes.push_back(note);
    }
    bar.beats = {beat};
    const tavlo::Json channel{{"volume", 100}, {"balance", 64}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::midi::renderBeatPreview(track, bar, 960, 0, 120, channel, -2));
}

void BM_PollPlaybackWhilePlaying(benchmark::State& state)
{
    MainWindow* w = windowOr(state);
    if (!w)
        return;
    w->playFromCursor(true);
    // Without sound the loop would time a poll that has nothing to follow, so the run is given up
    // instead.
    if (!w->transport.playbackPlayer().isSounding()) {
        state.SkipWithError("playback did not start");
        return;
    }
    for (auto _ : state) {
        w->pollPlayback();
        // Playback can reach its end while the loop runs, and idle polls would lower the average.
        if (!w->transport.isPlaying()) {
            state.SkipWithError("playback ended during the measurement");
            break;
        }
    }
    // Also reached after the break, so the next run of this case starts from a stopped transport.
    w->stopPlayback();
}

}  // namespace

BENCHMARK(BM_BuildPlaybackSequenceCacheMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPlaybackSequenceCacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderBeatPreviewOfAChord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollPlaybackWhilePlaying)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
