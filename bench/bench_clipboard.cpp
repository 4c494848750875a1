// The score clipboard on gp5/canon.gp5 of the corpus (224 bars, 9 tracks) in
// an offscreen main window:
//  - copyToClipboard of a bars payload of every bar and track (its bytes as
//    a counter);
//  - clipboardContent on new bytes (a parse) and on identical bytes (the
//    byte compare every action refresh runs);
//  - checkClipboardPayload on that payload;
//  - the whole payload pasted at the end of the score with its commit;
//  - a notes paste of one bar into a working copy of another.
// Without the corpus every benchmark reports an error.
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_clipboard

#include "bench_corpus.h"
#include "bench_window.h"

#include "dialogs/rangedialogs.h"
#include "edit/clipboard.h"
#include "edit/clipboardedit.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "view/scorepage.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using tavlo::Json;

namespace {

struct Fixture {
    Fixture()
    {
        // Comes before the window, since no widget can be built without an application object.
        tavlo::bench::benchApplication("bench_clipboard");
        // Returning here leaves the window null, which is the state ready() looks for.
        if (!QFile::exists(tavlo::bench::corpusScore()))
            return;
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        window->installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(tavlo::bench::corpusScore())), true,
                             0);
        const Json& song = window->session.score()->document.at("song");
        bars = Json::object();
        bars["allTracks"] = true;
        bars["headers"] = song.at("measureHeaders");
        // One entry per track, in track order, each holding that track's whole measure list. The
        // nine tracks of the corpus score give nine lists of 224 measures.
        bars["measures"] = Json::array();
        for (const Json& track : song.at("tracks"))
            bars["measures"].push_back(track.at("measures"));
        // Made once here, so the benchmarks that need clipboard bytes do not serialize the payload
        // again.
        envelope = tavlo::clipboardEnvelope("bars", bars);
    }

    static Fixture& get()
    {
        static Fixture fixture;
        return fixture;
    }

    // SkipWithError only marks the run as failed and does not leave the function, so the caller
    // has to return when this gives false.
    bool ready(benchmark::State& state) const
    {
        if (!window)
            state.SkipWithError("the corpus score gp5/canon.gp5 is missing");
        return window != nullptr;
    }

    // Declared before the window and so destroyed after it: the folder with the settings file
    // outlasts the window using it.
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<MainWindow> window;
    Json bars;
    QByteArray envelope;
};

void place(const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(tavlo::clipboardMimeType), bytes);
    // The clipboard takes ownership of the object, so it is not deleted here and each call needs a
    // new one.
    QGuiApplication::clipboard()->setMimeData(data);
}

void BM_CopyAllBars(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::copyToClipboard("bars", f.bars, f.window.get()));
    // The size is that of the envelope the fixture made from the same payload, not a value
    // returned by the timed call.
    state.counters["bytes"] = double(f.envelope.size());
}

void BM_ContentNewBytes(benchmark::State& state)
{
    // The disconnect below is not reversed here, and the fixture is shared, so benchmarks running
    // later find the window without that connection.
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    // "true" and "1" with three spaces are both four characters, so the two versions have equal
    // length and differ only in content. The spaces are legal JSON. The replacement works on a
    // copy and leaves the fixture's envelope alone.
    QByteArray other = f.envelope;
    other.replace("\"allTracks\":true", "\"allTracks\":1   ");
    // The window's own refresh would read the new bytes as soon as they are placed.
    QObject::disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, f.window.get(), nullptr);
    bool flip = false;
    const int parses = tavlo::clipboardParseCount();
    for (auto _ : state) {
        // Placing the bytes is setup, so it happens with the clock stopped.
        state.PauseTiming();
        place(flip ? other : f.envelope);
        // Alternating the versions makes every placement differ from the one before; identical
        // bytes would measure the compare instead of the parse.
        flip = !flip;
        state.ResumeTiming();
        benchmark::DoNotOptimize(tavlo::clipboardContent().kind);
    }
    // Read before the clipboardHas call that follows, so a parse made there would not be counted.
    state.counters["parses"] = double(tavlo::clipboardParseCount() - parses);
    state.counters["accepted"] = tavlo::clipboardHas("bars") ? 1 : 0;
}

// The bare JSON parse of the same bytes, as a base for BM_ContentNewBytes: the difference between
// them is what clipboardContent adds.
void BM_ParseEnvelopeOnly(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(f.envelope.constData(), f.envelope.constData() + f.envelope.size()));
}

void BM_ContentSameBytes(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    // The bytes are placed and read once before the loop, which leaves only the repeated query to
    // be timed.
    place(f.envelope);
    (void)tavlo::clipboardContent();
    for (auto _ : state)
        benchmark::DoNotOptimize(tavlo::clipboardHas("bars"));
}

void BM_CheckBarsPayload(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    const Json& track = f.window->session.score()->document.at("song").at("tracks").at(0);
    for (auto _ : state)
        tavlo::editing::checkClipboardPayload("bars", f.bars, track);
}

void BM_PasteAllBarsAtEnd(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    f.window->noteEntry.keepClipboardBars(f.bars);
    // The dialog is never shown. Its option is set once, and pasteBars takes its choices from the
    // same object in each iteration.
    tavlo::dialogs::ClipboardRange dialog(f.window->session.score()->document.at("song"), 0, 0, QStringLiteral("Paste"), true,
                                          nullptr);
    dialog.pasteAtEnd->setChecked(true);
    for (auto _ : state) {
        f.window->pasteBars(dialog);
        state.PauseTiming();
        // Without the undo the score would grow with each paste, from 224 bars to 448 and on, and
        // later iterations would measure a larger score.
        f.window->session.undoStack().undo();
        state.ResumeTiming();
    }
}

void BM_PasteNotesIntoOneBar(benchmark::State& state)
{
    Fixture& f = Fixture::get();
    if (!f.ready(state))
        return;
    const Json& document = f.window->session.score()->document;
    const tavlo::Track& typed = f.window->session.score()->tracks[0];
    // The last tick is inclusive, hence the minus one: a bar starting at 1000 with length 400 is
    // copied from 1000 to 1399, without the first tick of the next bar.
    const Json payload = tavlo::editing::copyNotes(document, 0, 8, 0, typed.bars[8].start,
                                                   typed.bars[8].start + typed.bars[8].length - 1);
    const Json& track = document.at("song").at("tracks").at(0);
    for (auto _ : state) {
        // Each paste gets a new copy of bar 9, so notes do not pile up and the score is left
        // unedited. The copy is part of the time.
        Json measure = track.at("measures").at(9);
        benchmark::DoNotOptimize(
            tavlo::editing::pasteNotes(measure, track, typed.bars[9].start, 0, typed.bars[9].start, payload, true, nullptr));
    }
}

}  // namespace

BENCHMARK(BM_CopyAllBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentNewBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEnvelopeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckBarsPayload)->Unit(benchmark::kMillisecond);
// A fixed count, so the library does not repeat this case until its minimum time is reached.
BENCHMARK(BM_PasteAllBarsAtEnd)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteNotesIntoOneBar)->Unit(benchmark::kMicrosecond);

// The macro's main makes no application object; the fixture sees to that when the first benchmark
// asks for it.
BENCHMARK_MAIN();
