// Cost of one edit in a long score: a bar of a 2,000-bar score is swapped for
// a copy with one fret changed, invalidated, laid out again keeping the
// caches, and the 1000 x 650 pixels around it are painted. Also: a four-track
// multitrack page, the vertical screen view, a cursor moving into and out of
// a bar's tail, and a bar inserted at bar 1,000 (full relayout). The
// ...RepaintChanged runs paint only what the relayout asked to repaint.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_bar_edit

#include "model/defaults.h"
#include "model/score.h"
#include "shell/assets.h"
#include "shell/musicfont.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QImage>
#include <QRegion>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace tavlo;

namespace {

QString family;
constexpr int barCount = 2000;
constexpr int editedBar = 999;  // bar 1,000

Note note(int string, int fret, int type = 1)
{
    Note n;
    n.string = string;
    n.fret = fret;
    n.type = type;
    return n;
}

// One six-string track in 4/4: eighths and quarters, two- and three-note
// chords, some ties and a few bends and vibratos (fixed seed).
Track guitarTrack(std::mt19937& random, bool vibratos)
{
    Track track;
    track.name = "Guitar";
    track.tuning = {64, 59, 55, 50, 45, 40};
    track.stringCount = 6;
    int start = 960;
    for (int b = 0; b < barCount; ++b) {
        Bar bar;
        bar.start = start;
        bar.headerIndex = b;
        int tick = start;
        while (tick < start + bar.length) {
            const bool quarter = random() % 3 == 0 || tick + 480 > start + bar.length;
            Beat beat;
            beat.start = tick;
            beat.value = quarter ? 4 : 8;
            beat.ticks = beatTicks(beat.value, false, 1, 1);
            beat.status = 1;
            const int chord = 1 + static_cast<int>(random() % 3);
            const int first = 1 + static_cast<int>(random() % 4);
            for (int n = 0; n < chord; ++n)
                beat.notes.push_back(note(first + n, static_cast<int>(random() % 13)));
            if (random() % 17 == 0 && tick > start)
                beat.notes.front().type = 2;  // tied to the previous beat
            if (random() % 41 == 0)
                beat.notes.front().bend = {{0, 0, false}, {6, 4, false}, {12, 4, false}};
            if (random() % 37 == 0 && vibratos)
                beat.notes.front().vibrato = true;
            tick += beat.ticks;
            bar.beats.push_back(std::move(beat));
        }
        start += bar.length;
        track.bars.push_back(std::move(bar));
    }
    return track;
}

std::shared_ptr<Score> generatedScore(int tracks, bool vibratos = true)
{
    std::mt19937 random(20240607);
    auto score = std::make_shared<Score>();
    score->barCount = barCount;
    Json song = gp::defaultObject("Song");
    for (int t = 0; t < tracks; ++t) {
        score->tracks.push_back(guitarTrack(random, vibratos));
        Json record = gp::defaultObject("Track");
        record["name"] = "Guitar " + std::to_string(t + 1);
        song["tracks"].push_back(std::move(record));
    }
    score->document = Json::object();
    score->document["song"] = std::move(song);
    return score;
}

std::unique_ptr<ScorePage> laidOutPage(int tracks, bool multitrack, bool vertical, bool vibratos = true)
{
    auto page = std::make_unique<ScorePage>();
    page->setScore(generatedScore(tracks, vibratos));
    page->setMusicFontFamily(family);
    page->setMultitrack(multitrack);
    page->setLayoutModes(page->layoutMode().pageMode, vertical, page->layoutMode().horizontalMode);
    page->setViewportSize(1000, page->viewportSize().height());
    page->setViewportSize(page->viewportSize().width(), 650);
    page->relayout(false, -1);
    return page;
}

// The 1000 x 650 pixels around a bar of the current track, painted through paintEvent.
void paintAround(ScorePage& page, int bar, QImage& image)
{
    const auto extent = page.barRect(bar);
    const int row = bar < static_cast<int>(page.barRowIndex().size()) ? page.barRowIndex()[static_cast<std::size_t>(bar)] : -1;
    if (!extent || row < 0)
        return;
    const QRectF rowRect = page.toWidgetRect(QRectF(0, page.systemRows()[static_cast<std::size_t>(row)].top, 1, 1));
    const QRect region(std::get<0>(*extent) - 400, static_cast<int>(rowRect.y()) - 200, 1000, 650);
    page.QWidget::render(&image, QPoint(), QRegion(region.intersected(page.rect())));
}

// Of those pixels, only what the last relayout asked to repaint (the rows it
// changed), as the window's paint event after the edit gets it.
void paintChangedAround(ScorePage& page, int bar, QImage& image)
{
    const auto extent = page.barRect(bar);
    const int row = bar < static_cast<int>(page.barRowIndex().size()) ? page.barRowIndex()[static_cast<std::size_t>(bar)] : -1;
    if (!extent || row < 0)
        return;
    const QRectF rowRect = page.toWidgetRect(QRectF(0, page.systemRows()[static_cast<std::size_t>(row)].top, 1, 1));
    const QRect region(std::get<0>(*extent) - 400, static_cast<int>(rowRect.y()) - 200, 1000, 650);
    const QRegion changed = page.testProbes().lastRelayoutRepaint & region.intersected(page.rect());
    if (!changed.isEmpty())
        page.QWidget::render(&image, changed.boundingRect().topLeft() - region.topLeft(), changed);
}

// Swaps bar 1,000 of `track` with the spare copy (its fret alternates), invalidates and relays out.
struct BarSwap {
    ScorePage& page;
    int track;
    Bar spare;

    BarSwap(ScorePage& p, int t) : page(p), track(t)
    {
        spare = p.shownScore()->tracks[static_cast<std::size_t>(t)].bars[editedBar];
        Note& n = spare.beats.front().notes.front();
        n.fret = (n.fret + 1) % 13;
    }
    void edit(int changedTrack)
    {
        Bar& inScore = page.shownScore()->tracks[static_cast<std::size_t>(track)].bars[editedBar];
        std::swap(inScore, spare);
        carryEditedBadDuration(spare, inScore);
        page.invalidateBar(track, inScore, spare);
        page.relayout(true, changedTrack);
    }
};

// One edit of the bar per iteration (see BarSwap), then `paint` of the
// pixels around it.
void editAndPaint(benchmark::State& state, std::unique_ptr<ScorePage> page, int track, int changedTrack,
                  void (*paint)(ScorePage&, int, QImage&))
{
    BarSwap swap(*page, track);
    QImage image(1000, 650, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        swap.edit(changedTrack);
        paint(*page, editedBar, image);
    }
}

void EditPageView(benchmark::State& state)
{
    editAndPaint(state, laidOutPage(1, false, false), 0, -1, paintAround);
}
BENCHMARK(EditPageView)->Unit(benchmark::kMillisecond);

// Commit to repainted page: the same edit, repainting what the relayout changed.
void EditPageViewRepaintChanged(benchmark::State& state)
{
    editAndPaint(state, laidOutPage(1, false, false), 0, -1, paintChangedAround);
}
BENCHMARK(EditPageViewRepaintChanged)->Unit(benchmark::kMillisecond);

void EditPageViewLayoutOnly(benchmark::State& state)
{
    auto page = laidOutPage(1, false, false);
    BarSwap swap(*page, 0);
    for (auto _ : state)
        swap.edit(-1);
}
BENCHMARK(EditPageViewLayoutOnly)->Unit(benchmark::kMillisecond);

// Without any vibrato the edit keeps the track's paint cache.
void EditPageViewLayoutOnlyNoVibrato(benchmark::State& state)
{
    auto page = laidOutPage(1, false, false, false);
    BarSwap swap(*page, 0);
    for (auto _ : state)
        swap.edit(-1);
}
BENCHMARK(EditPageViewLayoutOnlyNoVibrato)->Unit(benchmark::kMillisecond);

// The repaint alone, for comparison.
void PaintRegionOnly(benchmark::State& state)
{
    auto page = laidOutPage(1, false, false);
    QImage image(1000, 650, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintAround(*page, editedBar, image);
}
BENCHMARK(PaintRegionOnly)->Unit(benchmark::kMillisecond);

void EditMultitrackFourTracks(benchmark::State& state)
{
    editAndPaint(state, laidOutPage(4, true, false), 1, 1, paintAround);
}
BENCHMARK(EditMultitrackFourTracks)->Unit(benchmark::kMillisecond);

void EditVerticalView(benchmark::State& state)
{
    editAndPaint(state, laidOutPage(1, false, true), 0, -1, paintAround);
}
BENCHMARK(EditVerticalView)->Unit(benchmark::kMillisecond);

void EditVerticalViewRepaintChanged(benchmark::State& state)
{
    editAndPaint(state, laidOutPage(1, false, true), 0, -1, paintChangedAround);
}
BENCHMARK(EditVerticalViewRepaintChanged)->Unit(benchmark::kMillisecond);

// The cursor goes after the first beat of a bar cut short (a tail appears),
// then back onto the beat (the tail disappears): two relayouts per iteration.
void CursorIntoAndOutOfTail(benchmark::State& state)
{
    auto page = laidOutPage(1, false, false);
    Bar& bar = page->shownScore()->tracks[0].bars[editedBar];
    bar.beats.resize(1);
    page->relayout(false, -1);
    { tavlo::Cursor moved = page->editCursor(); moved.bar = editedBar; page->setCursor(moved); }
    for (auto _ : state) {
        { tavlo::Cursor moved = page->editCursor(); moved.beat = 1; page->setCursor(moved); }
        page->updateLayoutForCursor();
        { tavlo::Cursor moved = page->editCursor(); moved.beat = 0; page->setCursor(moved); }
        page->updateLayoutForCursor();
    }
}
BENCHMARK(CursorIntoAndOutOfTail)->Unit(benchmark::kMillisecond);

// Renumbers bars and beats from `index` on, as the structural edits do.
void renumber(Score& score, int index)
{
    for (Track& track : score.tracks) {
        int t = index == 0 ? 960 : track.bars[static_cast<std::size_t>(index - 1)].start
                                        + track.bars[static_cast<std::size_t>(index - 1)].length;
        for (std::size_t i = static_cast<std::size_t>(index); i < track.bars.size(); ++i) {
            Bar& bar = track.bars[i];
            bar.headerIndex = static_cast<int>(i);
            int running[2] = {t, t};
            for (Beat& beat : bar.beats) {
                int& r = running[beat.voice == 1 ? 1 : 0];
                beat.start = r;
                if (beat.status != 0)
                    r += beat.ticks;
            }
            bar.start = t;
            t += bar.length;
        }
    }
}

void InsertBarAt1000(benchmark::State& state)
{
    auto page = laidOutPage(1, false, false);
    Score& score = *page->shownScore();
    for (auto _ : state) {
        Bar empty;
        score.tracks[0].bars.insert(score.tracks[0].bars.begin() + editedBar, empty);
        ++score.barCount;
        renumber(score, editedBar);
        page->relayout(false, -1);

        state.PauseTiming();
        score.tracks[0].bars.erase(score.tracks[0].bars.begin() + editedBar);
        --score.barCount;
        renumber(score, editedBar);
        page->relayout(false, -1);
        state.ResumeTiming();
    }
}
BENCHMARK(InsertBarAt1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    family = theme::registerMusicFontFile(assetsDirectoryFor(QStringLiteral(TAVLO_BENCH_PROGRAM_DIR))
                                          + QStringLiteral("Tavlo.ttf"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
