// Times of the music-theory core: the MIDI import's string assignment (the
// greedy path and the worst-case fit check), MIDI chord placement with 16
// strings, and the Transpose dialog's accept on gp5/canon.gp5 of the corpus.

#include "gp/gp.h"
#include "theory/fingering.h"
#include "dialogs/transposedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <stdexcept>

using tavlo::Json;
using tavlo::midiImport::Note;

namespace {

void GreedyTwentyThousandChordNotes(benchmark::State& state)
{
    const std::vector<int> tuning = {64, 59, 55, 50, 45, 40};
    std::vector<Note> notes;
    const int chords[4][3] = {{40, 47, 52}, {45, 52, 57}, {50, 57, 62}, {43, 47, 55}};
    // The size is tested only between chords of three, so the loop stops at 20001 notes after 6667
    // chords. The resize below drops one, leaving the last chord with two notes.
    for (int i = 0; notes.size() < 20000; ++i)
        for (int p : chords[i % 4])
            notes.push_back({i * 240, i * 240 + 240, p, 100, 0, static_cast<int>(notes.size())});
    notes.resize(20000);
    for (auto _ : state) {
        // A fresh map for each iteration keeps earlier assignments out of the next placement.
        std::map<int, int> strings;
        if (!tavlo::midiImport::place(notes, tuning, false, strings))
            state.SkipWithError("placement failed");
        benchmark::DoNotOptimize(strings);
    }
}
BENCHMARK(GreedyTwentyThousandChordNotes)->Unit(benchmark::kMillisecond);

void ExhaustedSearchBudget(benchmark::State& state)
{
    // With one sounding note per string these four cannot all fit on strings 50 and 40. Pitch 45
    // lies below 50, so the first note needs string 40, which pushes the overlapping 55 to string
    // 50 and then 70 to string 40. There it still sounds at 400, when the last 45 needs that
    // string.
    std::vector<Note> notes = {{0, 100, 45, 100, 0, 0}, {50, 300, 55, 100, 0, 1}, {250, 500, 70, 100, 0, 2}, {400, 600, 45, 100, 0, 3}};
    // Twenty separate notes of pitch 60 follow, each playable at fret 10 or 20. Their free choices
    // multiply the combinations to 2^20 without resolving the conflict above.
    for (int i = 0; i < 20; ++i)
        notes.push_back({1000 + 200 * i, 1100 + 200 * i, 60, 100, 0, static_cast<int>(notes.size())});
    const std::vector<int> tuning = {50, 40};
    for (auto _ : state) {
        std::map<int, int> strings;
        try {
            tavlo::midiImport::place(notes, tuning, false, strings);
            // The exception is the expected outcome; a normal return, whatever its value, marks
            // the benchmark as failed.
            state.SkipWithError("no budget error");
        } catch (const std::runtime_error&) {
        }
    }
}
BENCHMARK(ExhaustedSearchBudget)->Unit(benchmark::kMillisecond);

void ChordSixteenStrings(benchmark::State& state)
{
    // The strings run from 76 down to 31 and the pitches from 84 down to 39 in the same steps of
    // 3, so one full solution is every string at fret 8.
    std::vector<int> tuning;
    for (int s = 0; s < 16; ++s)
        tuning.push_back(76 - 3 * s);
    std::vector<int> pitches;
    for (int p = 0; p < 16; ++p)
        pitches.push_back(84 - 3 * p);
    for (auto _ : state) {
        std::vector<tavlo::midiChord::Fingering> result;
        benchmark::DoNotOptimize(tavlo::midiChord::place(pitches, tuning, 0, 24, {}, result));
    }
}
BENCHMARK(ChordSixteenStrings)->Unit(benchmark::kMicrosecond);

void TransposeAllTracksOfCanon(benchmark::State& state)
{
    QString dir = qEnvironmentVariable("TAVLO_CORPUS");
    // The environment variable takes precedence over the folder fixed at build time.
    if (dir.isEmpty())
        dir = QStringLiteral(TAVLO_CORPUS_BUILD_DIR);
    const QString path = QDir(dir).filePath(QStringLiteral("gp5/canon.gp5"));
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    const Json song = tavlo::gp::readScore(path).document.at("song");
    for (auto _ : state) {
        // A new dialog for each iteration starts from the untransposed song; its construction is
        // part of the measured time.
        tavlo::dialogs::Transpose dialog(song, 0, 0, nullptr, QString());
        dialog.scope.allTracks->setChecked(true);
        dialog.semitones->setValue(2);
        // Called directly, without exec(), so no user input is needed. The result is checked
        // because accept() can return without accepting.
        dialog.accept();
        if (dialog.result() != QDialog::Accepted)
            state.SkipWithError("transpose did not accept");
        benchmark::DoNotOptimize(dialog.transposed());
    }
}
BENCHMARK(TransposeAllTracksOfCanon)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which selects the platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
