// Times of the scale tools on gp5/canon.gp5 of the corpus (224 bars, 9
// tracks, whole tracks, all tracks): the detection's analysis with and
// without "Diatonic Modes Only", the modal shift's matching count (both run
// on every control change) and its accept; automatic finger positioning of a
// whole track; and the positioning search on 16 notes sounding together on
// 16 strings, and on 32 (more notes than strings: left at once).

#include "bench_canon.h"
#include "dialogs/modalshift.h"
#include "theory/positioning.h"
#include "dialogs/scaledetection.h"
#include "theory/scales.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <optional>

using tavlo::Json;

namespace {

// The song of the corpus score, read once; empty when the corpus is absent.
const std::optional<Json>& canonSong()
{
    static const std::optional<Json> song = []() -> std::optional<Json> {
        const tavlo::Score* score = tavlo::bench::canonScore();
        if (!score)
            return std::nullopt;
        return score->document.at("song");
    }();
    return song;
}

bool skipWithoutCorpus(benchmark::State& state)
{
    if (canonSong())
        return false;
    state.SkipWithError("corpus not found (gp5/canon.gp5); set TAVLO_CORPUS");
    return true;
}

int scaleNamed(const char* name)
{
    const auto& library = tavlo::scales::library();
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String(name))
            return int(i);
    return 0;
}

std::vector<int> noTranspositions(const Json& song)
{
    return std::vector<int>(song.at("tracks").size(), 0);
}

void DetectionAnalyzeCanon(benchmark::State& state)
{
    if (skipWithoutCorpus(state))
        return;
    tavlo::dialogs::IntelligentScaleDetection dialog(*canonSong(), 0, 0, nullptr);
    dialog.transpositions = noTranspositions(*canonSong());
    dialog.wholeTrack->setChecked(true);
    dialog.allTracks->setChecked(true);
    dialog.basicOnly->setChecked(state.range(0) != 0);
    for (auto _ : state)
        dialog.analyze();
    if (dialog.results->topLevelItemCount() == 0)
        state.SkipWithError("no results");
}
BENCHMARK(DetectionAnalyzeCanon)->ArgName("diatonicOnly")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A modal shift dialog on the whole score, from C major to C Dorian.
struct ShiftOnCanon {
    ShiftOnCanon()
        : dialog(*canonSong(), 0, 0, nullptr, QString(), noTranspositions(*canonSong()))
    {
        dialog.setCurrentScale(0, scaleNamed("Major Scale"));
        dialog.targetScale->setProperty("ScaleIndex", scaleNamed("Dorian Mode"));
        dialog.scope.wholeTrack->setChecked(true);
        dialog.scope.allTracks->setChecked(true);
    }
    tavlo::dialogs::ModalShift dialog;
};

void ModalShiftMatchingNotesCanon(benchmark::State& state)
{
    if (skipWithoutCorpus(state))
        return;
    ShiftOnCanon shift;
    for (auto _ : state)
        shift.dialog.updateMatchingNotes();
}
BENCHMARK(ModalShiftMatchingNotesCanon)->Unit(benchmark::kMillisecond);

void ModalShiftAcceptCanon(benchmark::State& state)
{
    if (skipWithoutCorpus(state))
        return;
    ShiftOnCanon shift;
    // A refusal would wait in a message box: close any that opens.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->done(QMessageBox::Ok);
    });
    closer.start(10);
    for (auto _ : state) {
        shift.dialog.setResult(QDialog::Rejected);
        shift.dialog.accept();
        if (shift.dialog.result() != QDialog::Accepted) {
            state.SkipWithError("the shift was refused");
            break;
        }
        benchmark::DoNotOptimize(shift.dialog.shifted());
    }
}
BENCHMARK(ModalShiftAcceptCanon)->Unit(benchmark::kMillisecond);

void PositionWholeTrackOfCanon(benchmark::State& state)
{
    if (skipWithoutCorpus(state))
        return;
    const Json& track = canonSong()->at("tracks").at(0);
    const int bars = int(track.at("measures").size());
    for (auto _ : state) {
        state.PauseTiming();
        Json work = track;
        state.ResumeTiming();
        tavlo::editing::automaticPosition(work, 0, bars - 1);
        benchmark::DoNotOptimize(work);
    }
    state.counters["bars"] = bars;
}
BENCHMARK(PositionWholeTrackOfCanon)->Unit(benchmark::kMillisecond);

// One bar of a 16-string track holding one whole-note chord of `notes`
// notes (string n % 16 + 1, fret `fret` + n / 16). Strings `step` semitones
// apart from 76 down: with 3 each note fits on about eight strings, with 1
// on nearly every string (the search's worst case).
Json denseTrack(int notes, int step, int fret)
{
    Json strings = Json::array();
    for (int s = 0; s < 16; ++s)
        strings.push_back({{"value", 76 - step * s}});
    Json chord = Json::array();
    for (int n = 0; n < notes; ++n)
        chord.push_back({{"string", n % 16 + 1}, {"value", fret + n / 16}, {"type", {{"value", 1}}}});
    Json beat = {{"start", 960}, {"duration", {{"value", 1}}}, {"notes", chord}};
    Json voice = {{"beats", Json::array({beat})}};
    Json measure = {{"voices", Json::array({voice, Json{{"beats", Json::array()}}})}};
    return {{"strings", strings}, {"fretCount", 24}, {"offset", 0}, {"measures", Json::array({measure})}};
}

void PositionDenseChord(benchmark::State& state)
{
    const Json track = denseTrack(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    for (auto _ : state) {
        Json work = track;
        tavlo::editing::automaticPosition(work, 0, 0);
        benchmark::DoNotOptimize(work);
    }
}
BENCHMARK(PositionDenseChord)
    ->ArgNames({"notes", "step", "fret"})
    ->Args({16, 3, 2})
    ->Args({32, 3, 2})
    ->Args({8, 1, 5})
    ->Args({10, 1, 5})
    ->Args({12, 1, 5})
    ->Args({16, 1, 5})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
