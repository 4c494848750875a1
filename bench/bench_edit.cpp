// Commit, undo and redo through the edit engine of an offscreen main window
// in page mode (temporary settings, the recording audition stand-in):
//  (a) a one-note fret change through commitSingleMeasure;
//  (b) the same through localMeasuresDocument and commitDocument;
//  (c) commitMeasures over 1, 10 and 100 bars;
//  (d) the fret change as a whole copied document, and a title change;
//  (e) installing the score;
// plus the engine's own share of a bar commit (makeMeasureChange, cost, swap).
// Scores: gp5/canon.gp5 of the corpus (skipped when absent) and a generated
// 64 tracks x 2,000 bars of 4/4 with one whole note per bar.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_edit

#include "score_generator.h"

#include "edit/editing.h"
#include "edit/template.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "view/scorepage.h"
#include "bench_corpus.h"
#include "bench_window.h"
#include "model/access.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using tavlo::Json;
using Clock = std::chrono::steady_clock;

namespace {

using tavlo::bench::corpusScore;

// Gives 64 x 2,000 = 128,000 bars with one note each, so the cost of the bar count shows without
// many notes in a bar.
std::shared_ptr<tavlo::Score> generatedScore()
{
    tavlo::bench::GeneratedScoreShape shape;
    shape.tracks = 64;
    shape.bars = 2000;
    shape.beatsPerBar = 1;
    shape.notesPerBeat = 1;
    shape.beatValue = 1;
    // The generator gets its beats and its timeline from the edit engine through these two
    // functions, so the records have the form the engine itself makes.
    tavlo::bench::TemplateTools tools{
        [](const Json& duration) { return tavlo::editing::newBeat(duration); },
        [](Json& document) { tavlo::editing::rebuildTimeline(document); },
    };
    Json document = tavlo::bench::generateFromTemplate(shape, tavlo::editing::newScoreDocument(), tools);
    return std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document)));
}

// One window per score, kept for all benchmarks of that score.
struct Fixture {
    // Declared before the window and so destroyed after it, since the window's settings file is in
    // this folder.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    // Never handed to the window, which gets a copy, so edits made there do not reach it.
    // BM_EngineShare and BM_InstallScore take their own copies from it.
    std::shared_ptr<tavlo::Score> pristine;
    // The text reported by a benchmark that finds no window.
    QString error;
};

// Emptied before the application object goes.
std::map<bool, std::unique_ptr<Fixture>> fixtures;

// Builds the fixture on first use and returns the same one afterwards. A failed one is kept as
// well, so a missing corpus is looked for once and each benchmark then skips with the same text.
Fixture& fixture(bool generated)
{
    auto& slot = fixtures[generated];
    if (slot)
        return *slot;
    // The slot is filled before anything can fail, so an early return or an exception still leaves
    // a fixture that carries its error.
    slot = std::make_unique<Fixture>();
    Fixture& f = *slot;
    const QString ini = tavlo::bench::writeBenchSettings(f.dir, "[View]\nLayout=Page\n");
    try {
        if (generated) {
            f.pristine = generatedScore();
        } else {
            const QString path = corpusScore();
            if (!QFileInfo::exists(path)) {
                f.error = QStringLiteral("corpus not found (gp5/canon.gp5)");
                return f;
            }
            f.pristine = std::make_shared<tavlo::Score>(tavlo::gp::readScore(path));
        }
        f.window = std::make_unique<MainWindow>(ini);
        f.window->reportToStderr = true;
        // A deep copy, which keeps the pristine score apart from the edits of the benchmarks.
        f.window->installScore(std::make_shared<tavlo::Score>(*f.pristine), true, 0);
    } catch (const std::exception& e) {
        f.error = QString::fromUtf8(e.what());
    }
    return f;
}

// The first bar of track 0 with a note, and that note's place.
struct NotePlace {
    // Stays -1 when no bar from the starting one on has a note; callers that may run out of notes
    // test for it.
    int bar = -1;
    int voice = 0;
    int beat = 0;
};

// Looks through the bars from the given one on, in each first voice 0 and then voice 1, and
// returns the first beat with a note. Each measure must have at least two voices. If bar 0 is
// empty and bar 1 has a note only in the third beat of voice 1, the result is bar 1, voice 1, beat
// 2.
NotePlace firstNote(const tavlo::Score& score, int from = 0)
{
    const Json& measures = score.document.at("song").at("tracks")[0].at("measures");
    for (size_t b = size_t(from); b < measures.size(); ++b)
        for (int v = 0; v < 2; ++v) {
            const Json& beats = measures[b].at("voices")[size_t(v)].at("beats");
            for (size_t k = 0; k < beats.size(); ++k)
                if (!beats[k].at("notes").empty())
                    return {int(b), v, int(k)};
        }
    return {};
}

// Returns an edited copy and leaves the given measure alone, so it can be called on a record of
// the live document. The beat must have a note, and only its first one is changed.
Json toggledFret(const Json& measure, const NotePlace& at)
{
    Json edited = measure;
    Json& fret = edited["voices"][size_t(at.voice)]["beats"][size_t(at.beat)]["notes"][0]["value"];
    // The result always differs from the input: 3 becomes 4, and any other fret, such as 7 or 4,
    // becomes 3. A commit therefore never carries an unchanged bar.
    fret = fret.get<int>() == 3 ? 4 : 3;
    return edited;
}

// The order matters: phases and measurePhases pass 0, 1 and 2, which are cast to these values.
enum Phase { commitPhase, undoPhase, redoPhase };

// Each iteration runs commit, undo, redo and undo whatever the phase is, and reports the time of
// the chosen step alone. The commit passed in has to make exactly one undo entry, as one undo must
// take it back. The score is then the same at the start of each iteration.
template <typename Commit>
void cycle(benchmark::State& state, bool generated, Phase phase, Commit commit)
{
    Fixture& f = fixture(generated);
    if (!f.window) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    MainWindow& w = *f.window;
    for (auto _ : state) {
        auto t0 = Clock::now();
        commit(w);
        auto t1 = Clock::now();
        // Stays 0 for the other two phases until their own step sets it.
        double seconds = phase == commitPhase ? std::chrono::duration<double>(t1 - t0).count() : 0;
        t0 = Clock::now();
        w.session.undoStack().undo();
        t1 = Clock::now();
        if (phase == undoPhase)
            seconds = std::chrono::duration<double>(t1 - t0).count();
        t0 = Clock::now();
        w.session.undoStack().redo();
        t1 = Clock::now();
        if (phase == redoPhase)
            seconds = std::chrono::duration<double>(t1 - t0).count();
        w.session.undoStack().undo();  // the next commit drops this redo entry
        state.SetIterationTime(seconds);
    }
}

// The time of the commit phase covers this whole function, so the search for the note and the copy
// of the measure are in it, as they are in the other commit functions.
void singleMeasure(MainWindow& w)
{
    const NotePlace at = firstNote(*w.session.score());
    const Json& measure = w.session.score()->document.at("song").at("tracks")[0].at("measures")[size_t(at.bar)];
    w.commitSingleMeasure(QStringLiteral("Fret"), 0, at.bar, toggledFret(measure, at),
                          {0, at.bar, at.voice, at.beat, 1}, true);
}

void localDocument(MainWindow& w)
{
    const NotePlace at = firstNote(*w.session.score());
    { tavlo::Cursor moved = w.scorePage->editCursor(); moved.track = 0; moved.bar = at.bar; w.scorePage->setCursor(moved); }
    // localMeasuresDocument is given no bar, so the cursor has to stand on the edited bar and the
    // selection has to be off before the call.
    w.scorePage->setSelectionActive(false);
    Json document = w.localMeasuresDocument();
    Json& measure = tavlo::measureRecord(document, 0, at.bar);
    // The edited copy is complete before it is assigned, so reading from and writing to the same
    // record is no conflict. The reference is not used again once the document is moved away.
    measure = toggledFret(measure, at);
    w.commitDocument(QStringLiteral("Fret"), std::move(document), {0, at.bar, at.voice, at.beat, 1}, -1);
}

void copiedDocument(MainWindow& w)
{
    const NotePlace at = firstNote(*w.session.score());
    { tavlo::Cursor moved = w.scorePage->editCursor(); moved.track = 0; moved.bar = at.bar; w.scorePage->setCursor(moved); }
    // Copies every track and bar for a change of one note; this copy is what sets the case apart
    // from localDocument.
    Json document = w.session.score()->document;
    Json& measure = tavlo::measureRecord(document, 0, at.bar);
    measure = toggledFret(measure, at);
    w.commitDocument(QStringLiteral("Fret"), std::move(document), {0, at.bar, at.voice, at.beat, 1}, -1);
}

void titleChange(MainWindow& w)
{
    Json document = w.session.score()->document;
    Json& title = document["song"]["title"];
    // The new title always differs from the old one: "A" becomes "B", and anything else becomes
    // "A".
    title = title.get<std::string>() == "A" ? "B" : "A";
    w.commitDocument(QStringLiteral("Title"), std::move(document), w.cursorSelection(), -1);
}

void manyMeasures(MainWindow& w, int count)
{
    // Keyed by track and bar. The search restarts one bar after the last hit, so no key comes up
    // twice and each round adds an entry.
    std::map<std::pair<int, int>, tavlo::MeasureChange> changes;
    int bar = 0;
    while (int(changes.size()) < count) {
        const NotePlace at = firstNote(*w.session.score(), bar);
        // A score with too few bars holding notes gives fewer changes than asked for. With notes
        // in bars 0, 2 and 3, a count of 2 takes bars 0 and 2, and a count of 10 takes all three.
        if (at.bar < 0)
            break;
        const Json& measure = w.session.score()->document.at("song").at("tracks")[0].at("measures")[size_t(at.bar)];
        changes.emplace(std::pair{0, at.bar}, tavlo::editing::makeMeasureChange(*w.session.score(), 0, toggledFret(measure, at)));
        bar = at.bar + 1;
    }
    // All changes go into one commit, which the single undo in cycle relies on.
    w.commitMeasures(QStringLiteral("Bars"), std::move(changes), w.cursorSelection());
}

void BM_SingleMeasure(benchmark::State& state)
{
    cycle(state, state.range(0), Phase(state.range(1)), singleMeasure);
}

void BM_LocalDocument(benchmark::State& state)
{
    cycle(state, state.range(0), Phase(state.range(1)), localDocument);
}

void BM_CopiedDocument(benchmark::State& state)
{
    cycle(state, state.range(0), Phase(state.range(1)), copiedDocument);
}

void BM_TitleChange(benchmark::State& state)
{
    cycle(state, state.range(0), Phase(state.range(1)), titleChange);
}

void BM_Measures(benchmark::State& state)
{
    const int count = int(state.range(2));
    // The count is bound here, because cycle calls its commit with the window alone.
    cycle(state, state.range(0), Phase(state.range(1)), [count](MainWindow& w) { manyMeasures(w, count); });
}

// makeMeasureChange, the cost and the swap, without the view.
void BM_EngineShare(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0));
    if (!f.window) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    // A private copy, so the swaps below reach neither the pristine score nor the one in the
    // window.
    tavlo::Score score = *f.pristine;
    const NotePlace at = firstNote(score);
    for (auto _ : state) {
        Json& record = tavlo::measureRecord(score.document, 0, at.bar);
        tavlo::MeasureChange change = tavlo::editing::makeMeasureChange(score, 0, toggledFret(record, at));
        // Taken before the swaps, while the score still holds the old bar the change is compared
        // with.
        benchmark::DoNotOptimize(change.bytes(score, 0, at.bar));
        // The JSON record and the typed bar are swapped together, so the two forms of the score
        // keep agreeing. The old bar ends up in the change and is freed with it. Nothing is undone
        // here, so a fret of 7 goes to 3, then 4, then 3 again.
        std::swap(record, change.measure);
        std::swap(score.tracks[0].bars[size_t(at.bar)], change.bar);
    }
}

void BM_InstallScore(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0));
    if (!f.window) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The copy is made with the clock stopped, and the loop times the installation. A new one
        // is needed each time because the window takes the pointer over.
        auto copy = std::make_shared<tavlo::Score>(*f.pristine);
        state.ResumeTiming();
        f.window->installScore(std::move(copy), true, 0);
    }
}

void phases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"generated", "phase"});
    for (int generated : {0, 1})
        for (int phase : {0, 1, 2})
            b->Args({generated, phase});
    // Manual time makes the library use the seconds that cycle sets, instead of the time of the
    // whole iteration with all four steps.
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Two scores, three bar counts and three phases make 18 runs.
void measurePhases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"generated", "phase", "bars"});
    for (int generated : {0, 1})
        for (int bars : {1, 10, 100})
            for (int phase : {0, 1, 2})
                b->Args({generated, phase, bars});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SingleMeasure)->Apply(phases);
BENCHMARK(BM_LocalDocument)->Apply(phases);
BENCHMARK(BM_Measures)->Apply(measurePhases);
// A fixed count bounds the run, as the library would otherwise repeat the case up to its minimum
// time.
BENCHMARK(BM_CopiedDocument)->Apply(phases)->Iterations(3);
BENCHMARK(BM_TitleChange)->Apply(phases)->Iterations(2);
BENCHMARK(BM_EngineShare)->ArgName("generated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstallScore)->ArgName("generated")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Has to precede QApplication, which selects its platform when constructed.
    tavlo::bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The map is static and would otherwise be destroyed after main returns, when app no longer
    // exists and widgets must not be left.
    fixtures.clear();
    return 0;
}
