// Piano-roll edits on the corpus's canon.gp5 (224 bars, 9 tracks): one list
// moving 1,000 consecutive notes of track 0 a semitone up (one step "Piano
// roll: move notes") and its undo; the piano roll's resync after that commit
// by changed bars and by a full setScore; the decomposition of 131072 ticks;
// and the string placement of a length edit across 8 dense bars, with the
// search nodes as a counter. Without the corpus the corpus benchmarks report
// an error.
//
// Run: QT_QPA_PLATFORM=offscreen bench/pianoroll_edits/bench_pianoroll_edits

#include "bench_corpus.h"
#include "bench_window.h"
#include "edit_documents.h"

#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollrhythm.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace {

// Applies a prepared list of piano-roll edits through the view's command object, and times that,
// its undo and the resync that follows. The fixture does the preparation once: it opens the score
// in the piano-roll layout, collects the edits and the bars they touch, and makes a trial move
// that it checks and takes back. The corpus benchmarks share that window, so each leaves the move
// undone when it ends. Two further benchmarks need no window and call the rhythm and
// string-placement functions directly.
QString canonPath()
{
    return tavlo::bench::corpusScore();
}

// Setup can fail in two ways: a null window means that the score file is absent, and a failure
// text means that the trial move did not behave as expected.
struct Fixture {
    Fixture()
    {
        tavlo::bench::benchApplication("bench_pianoroll_edits");
        if (!QFile::exists(canonPath()))
            return;
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        window->installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(canonPath())), true, 0);
        // These preferences are set before applyViewMode, so that the view is switched with them
        // already in force.
        window->preferences.previewNotes = false;
        window->preferences.layout = QStringLiteral("PianoRoll");
        window->show();
        window->applyViewMode();
        PianoRollCanvas& canvas = *window->pianoRoll->canvas;
        // The edits are gathered from the canvas's own notes, so the view must already show the
        // score. The limit is tested for equality: a call that added several edits could jump past
        // 1000, and the check below would then report it.
        for (const PianoRollNote& n : canvas.notes) {
            if (edits.size() == 1000)
                break;
            canvas.moveEditForOffset(n, 0, 1, edits);
        }
        // The set holds pairs of track and bar, so several moved notes in one bar leave a single
        // entry.
        for (const PianoRollEdit& e : edits)
            changed.insert({0, e.bar});
        // The setup's step must be the one batch.
        const int before = window->session.undoStack().index();
        window->pianoRoll->commands().applyEdits(edits);
        // The index before the push is the position of the new step: going from 5 to 6 puts it at
        // command(5). The index is compared first, so the text is read only when that step exists.
        if (edits.size() != 1000 || window->session.undoStack().index() != before + 1
            || window->session.undoStack().command(before)->text() != QLatin1String("Piano roll: move notes")) {
            // Returning here leaves the trial move in place, which does no harm because fixture()
            // then refuses every benchmark that would use the window.
            failure = "the 1,000-note move did not make one step \"Piano roll: move notes\"";
            return;
        }
        window->session.undoStack().undo();
    }

    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
    QList<PianoRollEdit> edits;
    std::set<std::pair<int, int>> changed;
    const char* failure = nullptr;
};

// Returns null after marking the state as skipped, so callers need only one test. The window is
// tested first, since without it no trial move was made.
Fixture* fixture(benchmark::State& state)
{
    static Fixture f;
    if (!f.window) {
        state.SkipWithError("canon.gp5 not found: set TAVLO_CORPUS to the corpus folder");
        return nullptr;
    }
    if (f.failure) {
        state.SkipWithError(f.failure);
        return nullptr;
    }
    return &f;
}

void BM_BatchMove1000Notes(benchmark::State& state)
{
    Fixture* f = fixture(state);
    if (!f)
        return;
    for (auto _ : state) {
        f->window->pianoRoll->commands().applyEdits(f->edits);
        // The undo has to run in each round, or the next one would move notes that have already
        // moved, but it stays outside the figure.
        state.PauseTiming();
        f->window->session.undoStack().undo();
        state.ResumeTiming();
    }
}

void BM_BatchMove1000NotesUndo(benchmark::State& state)
{
    Fixture* f = fixture(state);
    if (!f)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        f->window->pianoRoll->commands().applyEdits(f->edits);
        state.ResumeTiming();
        f->window->session.undoStack().undo();
    }
}

// The resync of the piano roll after the committed move.
void BM_ResyncChangedBars(benchmark::State& state)
{
    Fixture* f = fixture(state);
    if (!f)
        return;
    // The move is made once and kept during the loop, so each round resyncs the same committed
    // score. It is undone at the end for the next user of the fixture.
    f->window->pianoRoll->commands().applyEdits(f->edits);
    state.counters["bars"] = double(f->changed.size());
    for (auto _ : state)
        f->window->pianoRoll->refreshChangedBars(f->changed);
    f->window->session.undoStack().undo();
}

void BM_ResyncSetScore(benchmark::State& state)
{
    Fixture* f = fixture(state);
    if (!f)
        return;
    f->window->pianoRoll->commands().applyEdits(f->edits);
    for (auto _ : state) {
        // Going through null makes each round a real change of score for the view; the figure
        // includes both calls.
        f->window->pianoRoll->setScore(nullptr);
        f->window->pianoRoll->setScore(f->window->session.score().get());
    }
    f->window->session.undoStack().undo();
}

void BM_DurationsForTicks131072(benchmark::State& state)
{
    std::vector<tavlo::Json> durations;
    for (auto _ : state) {
        tavlo::pianoRoll::durationsForTicks(131072, durations);
        benchmark::DoNotOptimize(durations.data());
    }
}

// A quarter lengthened across 8 bars of sixteenths on strings 2 to 4.
void BM_AssignStringsDenseLengthEdit(benchmark::State& state)
{
    using namespace tavlo::test;
    // Bar 0 will hold the edited note, and bars 1 to 8 receive 16 notes each, 128 in all. Strings
    // cycle through 2, 3 and 4 and frets through 0 to 4, so i = 4 gives string 3, fret 4.
    tavlo::Json document = documentWith(9);
    for (int bar = 1; bar < 9; ++bar) {
        tavlo::Json beats = tavlo::Json::array();
        for (int i = 0; i < 16; ++i)
            beats.push_back(beat(duration(16), 1, {note(2 + i % 3, i % 5)}));
        beatsOf(document, 0, bar) = beats;
    }
    // The note sits in the last quarter of the bar, at beat index 2, so any lengthening runs
    // straight into the dense bars.
    beatsOf(document, 0, 0) = tavlo::Json::array(
        {beat(duration(2), 2), beat(duration(4), 2), beat(duration(4), 1, {note(2, 1)})});
    // The timeline must be rebuilt after the beats are replaced and before the score is read from
    // the document.
    tavlo::editing::rebuildTimeline(document);
    const tavlo::Score score = tavlo::Reader::fromDocument(document);
    tavlo::Json& measures = tavlo::trackRecord(document, 0)["measures"];
    // 33 quarters are the note's own quarter in bar 0 plus 32 more, which is exactly the eight
    // bars that follow. The score was read before this change and still has the old length.
    measures[0]["voices"][0]["beats"][2]["notes"][0]["durationPercent"] = 33.0;
    std::int64_t nodes = 0;
    for (auto _ : state) {
        // Both are made anew in each round, so no search starts from the result of the one before.
        tavlo::pianoRoll::WorkingBars copies;
        int string = 2;
        benchmark::DoNotOptimize(tavlo::pianoRoll::assignStringsForDuration(measures, copies, 0, 0, 2, 0,
                                                                            score.tracks[0], 24, string, nullptr));
        // The value is overwritten and not summed, so the counter shows the count read after the
        // last round.
        nodes = tavlo::pianoRoll::stringSearchNodes();
    }
    state.counters["nodes"] = double(nodes);
}

}  // namespace

BENCHMARK(BM_BatchMove1000Notes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchMove1000NotesUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResyncChangedBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResyncSetScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DurationsForTicks131072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignStringsDenseLengthEdit)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
