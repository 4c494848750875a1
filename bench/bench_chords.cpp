// Times of the chord tools: the playback step (single-tick recognition,
// spelling and tracker every 43 ticks) along gp5/canon.gp5, range
// recognition over a whole score, the voicing search on seven strings, the
// painting of page chord diagrams, and the chord dialog's alternative names
// and construction.

#include "bench_corpus.h"
#include "score_generator.h"

#include "gp/gp.h"
#include "model/chords.h"
#include "model/reader.h"
#include "theory/chorddiagrams.h"
#include "dialogs/chorddialog.h"
#include "theory/chordrecognition.h"
#include "view/painter.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The score is read on the first call and kept in a static, so later calls cost nothing and the
// pointer stays valid while benchmarks run. A null result means the corpus file does not exist,
// and each caller has to test for it.
const tavlo::Score* canon()
{
    static std::unique_ptr<tavlo::Score> score = [] {
        const QString path = tavlo::bench::corpusScore();
        if (!QFileInfo::exists(path))
            return std::unique_ptr<tavlo::Score>();
        return std::make_unique<tavlo::Score>(tavlo::gp::readScore(path));
    }();
    return score.get();
}

// Built on the first call only, so a run that filters out the generated score does not pay for its
// 8 x 10,000 bars. Callers fetch it before their loop to keep the building out of the timing.
const tavlo::Score& generated()
{
    static const tavlo::Score score = [] {
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = 8;
        shape.bars = 10000;
        shape.notesPerBeat = 4;
        shape.noteType = 1;
        return tavlo::Reader::fromDocument(tavlo::bench::generateScore(shape));
    }();
    return score;
}

// The end tick is exclusive and comes from the last bar of the first track: a bar starting at 9000
// with length 3000 gives 12000. A score without tracks or bars gives 0, for which the playback
// loop makes no step.
long scoreEnd(const tavlo::Score& score)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return 0;
    const tavlo::Bar& last = score.tracks.front().bars.back();
    return long(last.start) + last.length;
}

void PlaybackStepAlongCanon(benchmark::State& state)
{
    const tavlo::Score* score = canon();
    if (!score) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    const long end = scoreEnd(*score);
    long steps = 0;
    for (auto _ : state) {
        // A new tracker for each pass, so that what it gathered at the end of the score does not
        // reach the first ticks of the next pass.
        tavlo::chords::ChordTracker tracker;
        // The end itself is not visited: an end of 100 would give the ticks 0, 43 and 86, three
        // steps.
        for (long tick = 0; tick < end; tick += 43) {
            // The same tick as both bounds asks for a single moment; the range benchmarks pass 0
            // and the end with true instead.
            const auto now = tavlo::chords::recognize(*score, tick, tick, false);
            bool sharp = true;
            // The spelling is looked up only for a recognized chord, so silent or unclear ticks
            // are cheaper and keep sharp at true.
            if (now.found)
                sharp = tavlo::chords::firstMatchingOnset(*score, 0, now.definition.root, tick, tick, false);
            benchmark::DoNotOptimize(sharp);
            benchmark::DoNotOptimize(
                tracker.feed(tick, now, now.definition.root, now.definition.type, now.found, now.barStart));
            ++steps;
        }
    }
    // Steps add up over all iterations, and kIsRate divides the sum by the measured time, so the
    // counter reads as steps per second.
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(PlaybackStepAlongCanon)->Unit(benchmark::kMillisecond);

void RangeOverCanon(benchmark::State& state)
{
    const tavlo::Score* score = canon();
    if (!score) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    const long end = scoreEnd(*score);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::chords::recognize(*score, 0, end, true));
}
BENCHMARK(RangeOverCanon)->Unit(benchmark::kMillisecond);

void RangeOverGeneratedScore(benchmark::State& state)
{
    const tavlo::Score& score = generated();
    const long end = scoreEnd(score);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::chords::recognize(score, 0, end, true));
}
BENCHMARK(RangeOverGeneratedScore)->Unit(benchmark::kMillisecond);

void VoicingsSevenStrings(benchmark::State& state)
{
    tavlo::chords::Definition d;
    // Argument 0 keeps the default definition; argument 1 selects the larger search.
    if (state.range(0) == 1) {
        d.type = 1;
        d.extension = 3;  // C13: the node cap is reached
    }
    const std::vector<int> tuning = {64, 59, 55, 50, 45, 40, 35};
    size_t count = 0;
    for (auto _ : state) {
        const auto list = tavlo::chords::voicings(d, tuning, 0, 2, 99);
        // The inputs never change between iterations, so the size from the last one stands for all
        // of them.
        count = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["records"] = double(count);
}
BENCHMARK(VoicingsSevenStrings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void HundredPageDiagrams(benchmark::State& state)
{
    // The search runs once, before the timing. The list must not be empty, because its size is the
    // divisor of the modulo below.
    const auto list = tavlo::chords::voicings(tavlo::chords::Definition{}, {64, 59, 55, 50, 45, 40}, 0, 2, 24);
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        // The painter ends with the iteration, so the next fill never touches an image that is
        // still being painted on.
        QPainter painter(&image);
        // Twenty columns 58 apart and five rows 110 apart: diagram 47 is in column 7, row 2, at x
        // = 426 and y = 230. A list shorter than 100 is used again from its start.
        for (int i = 0; i < 100; ++i)
            tavlo::drawChordDiagram(&painter, list[size_t(i) % list.size()], true, 20 + (i % 20) * 58, 10 + (i / 20) * 110);
    }
}
BENCHMARK(HundredPageDiagrams)->Unit(benchmark::kMillisecond);

const std::vector<int> sevenStrings = {64, 59, 55, 50, 45, 40, 35};

// The alternative names of a seven-string diagram (every diagram edit).
void AlternativeNamesSevenStrings(benchmark::State& state)
{
    tavlo::Json chord = tavlo::chords::blank(7);
    // One entry per string, seven in all, to agree with the size given to blank, the dialog's
    // string count and the tuning.
    chord["strings"] = {0, 1, 0, 2, 3, 3, -1};
    // The dialog is built once, so the loop times repeated refreshes of an unchanged chord.
    ChordDiagramDialog dialog(chord, 7, nullptr, sevenStrings, 0, tavlo::Json::array(), QString(), 24, 0);
    for (auto _ : state)
        dialog.refreshAlternativeNames();
}
BENCHMARK(AlternativeNamesSevenStrings)->Unit(benchmark::kMillisecond);

// Opening the dialog on a track that uses 10,000 chords, each distinct (0:
// the dialog alone).
void DialogWithTenThousandUsedChords(benchmark::State& state)
{
    const auto shapes = tavlo::chords::voicings(tavlo::chords::Definition{}, sevenStrings, 0, 2, 24);
    tavlo::Json used = tavlo::Json::array();
    // With argument 0 the array stays empty, and the difference between the two results is the
    // cost of the used chords.
    for (int i = 0; i < state.range(0); ++i) {
        // A copy, so naming it leaves the shape list as it is. Shapes repeat once the list is used
        // up, and the running number in the name keeps the records distinct.
        tavlo::Json c = shapes[size_t(i) % shapes.size()];
        c["name"] = "C " + std::to_string(i);
        used.push_back(std::move(c));
    }
    for (auto _ : state) {
        // Construction and destruction are both in the timing, and the used chords are handed over
        // anew each time.
        ChordDiagramDialog dialog(nullptr, 7, nullptr, sevenStrings, 0, used, QString(), 24, 0);
        benchmark::DoNotOptimize(dialog.voicings.size());
    }
}
BENCHMARK(DialogWithTenThousandUsedChords)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which chooses the platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
