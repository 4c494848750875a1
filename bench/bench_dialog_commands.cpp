// Dialog commands on the generated 64 tracks x 2,000 bars score, dialogs
// accepting as soon as they show:
// - a direction toggle ("BarNotation_Segno": a whole-document copy and commit);
// - the beat-level frame as "Beat_MixTable" uses it: the sparse working
//   document, a changed mix-table record and its commit;
// - "Bar_Clear" of 100 bars on all tracks (undone outside the timing);
// - "Transport_Loop" over a select-all partial selection (the end-tick scan).

#include "bench_window.h"
#include "dialogs/rangedialogs.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "score_generator.h"
#include "shell/application.h"
#include "view/scorepage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

struct Fixture {
    Fixture()
    {
        // Comes first because the window built below needs an application object.
        tavlo::bench::benchApplication("bench_dialog_commands");
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        // The empty braces take the generator's default shape.
        window->installScore(
            std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(tavlo::bench::generateScore({}))), true, 0);
        window->updateActions();
    }

    // Declared before the window and so destroyed after it, which keeps the settings folder in
    // place for the window's whole life.
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
};

// All benchmarks here share one window and one score, so an edit that is not undone is still there
// when the next benchmark starts.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Answers the next modal dialog of type T from its own event loop.
template <typename T>
void answerNext(std::function<void(T&)> answer)
{
    // The timer fires only when an event loop runs, which is the dialog's own loop while the
    // command waits in it. So this has to be called before the command. The answer is captured by
    // copy, as this function has returned by then. If the active modal widget is missing or of
    // another type, nothing is answered.
    QTimer::singleShot(0, [answer] {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            answer(*dialog);
            dialog->accept();
        }
    });
}

void placeCursor(MainWindow& window, int bar)
{
    ScorePage& page = *window.scorePage;
    // The selection is switched off before the move, so the commands act on the cursor alone.
    page.setSelectionActive(false);
    { tavlo::Cursor moved = page.editCursor(); moved.track = 0; moved.bar = bar; moved.voice = 0; moved.beat = 0; moved.string = 1; page.setCursor(moved); }
    // Overwritten after the move, so no tick from the former position stays in the cache.
    page.testProbes().cachedCursorTick() = -1;
}

void BM_DirectionToggle(benchmark::State& state)
{
    MainWindow& window = *fixture().window;
    placeCursor(window, 1000);
    for (auto _ : state)
        window.dialogCommand(QStringLiteral("BarNotation_Segno"), nullptr);
}

void BM_MixTableBeatFrame(benchmark::State& state)
{
    MainWindow& window = *fixture().window;
    placeCursor(window, 1000);
    // Raised before each use, so the iterations write 101, 102 and so on, and each commit carries
    // a record that differs from the last.
    int tempo = 100;
    for (auto _ : state) {
        // The same cursor goes to both the working document and the commit, so the beat is written
        // back where it was taken from.
        const MainWindow::Cursor cursor = window.cursorSelection();
        bool appended = false;
        tavlo::Json working = window.beatWorkingDocument("Beat_MixTable", cursor, appended);
        // A copy of the beat: the edit below leaves the working document as it was, and
        // finishBeatEffect receives both. The path has to name the cursor's place, which is track
        // 0, bar 1000, voice 0, beat 0.
        tavlo::Json beat = working.at("song").at("tracks").at(0).at("measures").at(1000).at("voices").at(0)
                               .at("beats").at(0);
        beat["effect"]["mixTableChange"] = tavlo::Json{{"tempo", {{"value", ++tempo}, {"duration", 0}}}};
        window.finishBeatEffect(QStringLiteral("Beat_MixTable"), nullptr, true, appended, beat, working, cursor);
    }
}

void BM_ClearHundredBarsAllTracks(benchmark::State& state)
{
    MainWindow& window = *fixture().window;
    for (auto _ : state) {
        // Set again in each iteration, so every clear starts from the same place whatever the
        // command and its undo did to the cursor.
        placeCursor(window, 500);
        answerNext<tavlo::dialogs::ClipboardRange>([](tavlo::dialogs::ClipboardRange& dialog) {
            // Both ends are included, so 501 to 600 is 100 bars. The fields count from 1 and the
            // cursor from 0, so field 501 is the cursor's bar 500.
            dialog.firstBar->setValue(501);
            dialog.lastBar->setValue(600);
            dialog.allTracks->setChecked(true);
        });
        window.dialogCommand(QStringLiteral("Bar_Clear"), nullptr);
        state.PauseTiming();
        // Brings the cleared bars back with the clock stopped; otherwise later iterations would
        // clear bars that are already empty.
        window.undoOrRedo(false);
        state.ResumeTiming();
    }
}

void BM_LoopOverSelectAll(benchmark::State& state)
{
    MainWindow& window = *fixture().window;
    placeCursor(window, 0);
    ScorePage& page = *window.scorePage;
    const tavlo::Bar& last = window.session.score()->tracks.front().bars.back();
    // Has to follow placeCursor, which switches the selection off.
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.wholeBars = false; range.anchorBar = 0; range.anchorTick = window.session.score()->tracks.front().bars.front().start; range.endBar = int(window.session.score()->tracks.front().bars.size()) - 1; range.endTick = last.start + 1; page.setSelection(range); }
    for (auto _ : state) {
        answerNext<tavlo::dialogs::LoopOptions>([](tavlo::dialogs::LoopOptions& dialog) {
            dialog.selection->setChecked(true);
        });
        window.dialogCommand(QStringLiteral("Transport_Loop"), nullptr);
        // Read between the two commands, while the loop set by the first is still in place.
        benchmark::DoNotOptimize(window.transport.loop().endTick);
        // No answer is queued for this call, so it must not open a dialog. It turns the loop off
        // again, and its time is included in the result.
        window.dialogCommand(QStringLiteral("Transport_Loop"), nullptr);
    }
}

}  // namespace

BENCHMARK(BM_DirectionToggle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixTableBeatFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearHundredBarsAllTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopOverSelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
