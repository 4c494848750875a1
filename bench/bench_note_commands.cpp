// The note commands on the corpus's canon.gp5 (224 bars, 9 tracks): accent
// and dynamic over a whole-track selection of track 0 (a sparse-document
// commit of 224 bars) and their undo, a semitone transposition of that
// selection, moving, removing and adding a track with their undo (score
// replacement and relayout), and the piano-roll vibrato toggle on 1000
// selected notes. Without the corpus every benchmark reports an error.
//
// Run: QT_QPA_PLATFORM=offscreen bench/note_commands/bench_note_commands

#include "bench_window.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "shell/application.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Runs note and track commands on a real main window and undoes them, so that the next iteration
// finds the same score again. One fixture, built on first use, holds the window, and a benchmark
// gives up when that window is null. The whole-track benchmarks share one loop, in which the place
// where the clock is stopped decides whether the command or its undo is timed. The piano-roll
// benchmark works differently: it fills the canvas's preset selection, switches the layout for its
// run and toggles the effect without undo.
QString canonPath()
{
    // The environment variable wins whenever it is set, even to an empty string, in which case the
    // path becomes relative to the working folder.
    const char* overridden = std::getenv("TAVLO_CORPUS");
    const std::filesystem::path dir = overridden ? overridden : TAVLO_CORPUS_BUILD_DIR;
    return QString::fromStdString((dir / "gp5" / "canon.gp5").string());
}

// A null window is the one sign that the score file was absent, so every user has to test it
// before touching anything else here.
struct Fixture {
    Fixture()
    {
        // BENCHMARK_MAIN supplies main and leaves no place for application setup, so it happens
        // here, before the first widget is made.
        tavlo::bench::benchApplication("bench_note_commands");
        if (!QFile::exists(canonPath()))
            return;
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        window->installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(canonPath())), true, 0);
    }

    // Cursor on track 0; with `wholeTrack` all its bars selected.
    void cursor(bool wholeTrack)
    {
        ScorePage& page = *window->scorePage;
        { tavlo::Cursor moved = page.editCursor(); moved.track = 0; moved.bar = 0; moved.voice = 0; moved.beat = 0; moved.string = 1; page.setCursor(moved); }
        page.testProbes().cachedCursorTick() = -1;
        // The old selection is dropped before the early return below, because the window is shared
        // and an earlier benchmark may have left a whole track selected.
        page.setSelectionActive(false);
        { ScorePage::Selection range = page.selection(); range.wholeBars = false; page.setSelection(range); }
        if (!wholeTrack)
            return;
        // The range ends on the last tick inside the last bar, not on the start of a next one: a
        // bar starting at 960 with length 3840 gives 4799. The track needs at least one bar for
        // front() and back().
        const tavlo::Track& track = window->session.score()->tracks[0];
        { ScorePage::Selection range = page.selection(); range.anchorBar = 0; range.anchorTick = track.bars.front().start; range.endBar = int(track.bars.size()) - 1; range.endTick = track.bars.back().start + track.bars.back().length - 1; page.setSelection(range); }
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.wholeBars = true; page.setSelection(range); }
    }

    // Members are destroyed in reverse order, so the window goes before the temporary folder given
    // to writeBenchSettings is removed.
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
};

// The static makes the first caller pay for loading the score, before its timed loop starts.
// SkipWithError only marks the state and control comes back, so callers still receive a fixture
// without a window.
Fixture& fixture(benchmark::State& state)
{
    static Fixture f;
    if (!f.window)
        state.SkipWithError("canon.gp5 not found: set TAVLO_CORPUS to the corpus folder");
    return f;
}

// One command over the whole track; its undo is timed by the twin benchmark.
void wholeTrack(benchmark::State& state, const char* id, bool timeUndo)
{
    Fixture& f = fixture(state);
    if (!f.window)
        return;
    MainWindow& window = *f.window;
    for (auto _ : state) {
        // With timeUndo the clock stands still while the selection and the command run and
        // restarts for the undo. Without it the cursor placement is timed along with the command,
        // and the undo is left out.
        if (timeUndo)
            state.PauseTiming();
        f.cursor(true);
        window.runCommand(QLatin1String(id), QLatin1String(id));
        if (timeUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        // A single undo restores the score only as long as the command pushes exactly one step; a
        // command that pushed two would let changes pile up over the iterations.
        window.session.undoStack().undo();
        if (!timeUndo)
            state.ResumeTiming();
    }
}

void BM_AccentWholeTrack(benchmark::State& state) { wholeTrack(state, "NoteEffect_Accent", false); }
void BM_AccentWholeTrackUndo(benchmark::State& state) { wholeTrack(state, "NoteEffect_Accent", true); }
void BM_DynamicWholeTrack(benchmark::State& state) { wholeTrack(state, "Dynamic_f", false); }
void BM_DynamicWholeTrackUndo(benchmark::State& state) { wholeTrack(state, "Dynamic_f", true); }
// This one has no undo twin; its undo runs with the clock stopped.
void BM_TransposeWholeTrack(benchmark::State& state) { wholeTrack(state, "Note_TransposeUpSemitone", false); }

// A track change and its undo, timed together.
template <typename F>
void trackChange(benchmark::State& state, F change)
{
    Fixture& f = fixture(state);
    if (!f.window)
        return;
    for (auto _ : state) {
        // The cursor is set again in each round so that the change starts from track 0 whatever
        // the previous undo did to it. This placement is part of the timed work.
        f.cursor(false);
        change(*f.window);
        f.window->session.undoStack().undo();
    }
}

void BM_TrackMoveDownAndUndo(benchmark::State& state)
{
    trackChange(state, [](MainWindow& w) { w.trackCommand(QStringLiteral("Track_MoveDown")); });
}

void BM_TrackRemoveAndUndo(benchmark::State& state)
{
    trackChange(state, [](MainWindow& w) { w.trackCommand(QStringLiteral("Track_Remove")); });
}

void BM_TrackAddAndUndo(benchmark::State& state)
{
    Fixture& f = fixture(state);
    if (!f.window)
        return;
    // The record is taken before the loop, so fetching it is not timed and each round adds the
    // same track.
    tavlo::Json record = tavlo::trackRecord(f.window->session.score()->document, 0);
    trackChange(state, [&record](MainWindow& w) { w.changeTracks(-1, 1, record); });
}

void BM_PianoRollVibratoOn1000Notes(benchmark::State& state)
{
    Fixture& f = fixture(state);
    if (!f.window)
        return;
    MainWindow& window = *f.window;
    auto* canvas = window.pianoRoll->canvas;
    // This reference points into the current document and is read only while the selection is
    // gathered. Do not use it after the timed loop has begun, since an edit may replace the score.
    const tavlo::Json& measures = tavlo::trackRecord(window.session.score()->document, 0)["measures"];
    // All three loops test the limit, so gathering stops at exactly 1000 notes even in the middle
    // of a chord.
    for (size_t bar = 0; bar < measures.size() && canvas->presetSelection.size() < 1000; ++bar) {
        const tavlo::Json& beats = measures[bar]["voices"][0]["beats"];
        for (size_t b = 0; b < beats.size() && canvas->presetSelection.size() < 1000; ++b) {
            const tavlo::Json& notes = beats[b]["notes"];
            if (beats[b]["status"]["value"] != 1)
                continue;
            for (size_t n = 0; n < notes.size() && canvas->presetSelection.size() < 1000; ++n) {
                // Only notes of type 1 or 2 in beats with status 1 count towards the limit, and
                // only the first voice is searched.
                if (notes[n]["type"]["value"] != 1 && notes[n]["type"]["value"] != 2)
                    continue;
                PianoRollEdit edit;
                edit.bar = int(bar);
                edit.beat = int(b);
                edit.note = int(n);
                canvas->presetSelection.push_back(edit);
            }
        }
    }
    // A score with too few matching notes does not stop the run; this counter shows how many were
    // really selected.
    state.counters["notes"] = double(canvas->presetSelection.size());
    // The preference is put to Page after the loop because the window outlives this benchmark.
    window.preferences.layout = QStringLiteral("PianoRoll");
    for (auto _ : state)
        window.pianoRollEffectCommand(QStringLiteral("NoteEffect_Vibrato"));
    window.preferences.layout = QStringLiteral("Page");
    canvas->presetSelection.clear();
}

}  // namespace

BENCHMARK(BM_AccentWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccentWholeTrackUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicWholeTrackUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackMoveDownAndUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackRemoveAndUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackAddAndUndo)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order of registration, so this one, which does not undo its edits, comes
// after those that expect the loaded score.
BENCHMARK(BM_PianoRollVibratoOn1000Notes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
