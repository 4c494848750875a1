// Track mixer figures: tuning labels, instrument refresh and mixer commits.

#include "bench_corpus.h"
#include "score_generator.h"

#include "score/tuninglabel.h"
#include "score/tuninglibrary.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "shell/settings.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using tavlo::Json;
using tavlo::bench::corpusScore;

namespace {

// A configuration folder of its own: "TavloGuitar.ini" with a 200-entry
// library and 500 other keys.
struct Config {
    Config()
    {
        // Set before settingsFilePath() is asked, so that a path looked up through this variable
        // falls in the temporary folder and not in the user's own settings.
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        ini = tavlo::settingsFilePath();
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Playback/Device"), QStringLiteral("@none"));
        settings.setValue(QStringLiteral("Startup/CheckUpdates"), false);
        settings.setValue(QStringLiteral("ReopenLastFile"), false);
        for (int i = 0; i < 500; ++i)
            settings.setValue(QStringLiteral("Other/Key%1").arg(i), QStringLiteral("value number %1").arg(i));
        Json library = Json::array();
        // The last pitch is 20 + i % 60, so the 200 entries hold only 60 different tunings, ending
        // in 20 to 79. Entry 85 ends in 45 just as entry 25 does, and a search from the front
        // stops at entry 25, "S25".
        for (int i = 0; i < 200; ++i)
            library.push_back(Json{{"name", "Saved " + std::to_string(i)},
                                   {"scoreLabel", "S" + std::to_string(i)},
                                   {"values", {60, 55, 50, 45, 40, 20 + i % 60}},
                                   {"instrument", 25},
                                   {"simulate12", false},
                                   {"banjo", false}});
        // The whole library is one string value of JSON text, so reading any entry means parsing
        // all 200.
        settings.setValue(QStringLiteral("Tunings/Library"), QString::fromStdString(library.dump()));
        settings.sync();
    }
    // Constructed before the constructor body runs, which needs its path. The folder and the ini
    // file in it go when this member is destroyed.
    QTemporaryDir dir;
    QString ini;
};

// A global pointer rather than a function static, so that main can destroy it at a chosen moment,
// after the windows that were opened on its ini file.
std::unique_ptr<Config> sharedConfig;

Config& config()
{
    // Built on the first call only. Every later caller shares the same folder and the same ini
    // path.
    if (!sharedConfig)
        sharedConfig = std::make_unique<Config>();
    return *sharedConfig;
}

// 64 tracks whose tunings are not built in (half of them in the library).
std::vector<tavlo::Track> relayoutTracks()
{
    std::vector<tavlo::Track> tracks(64);
    for (int i = 0; i < 64; ++i) {
        // Odd i looks for 20 + i: track 1 ends in 21 and matches entry 1 after two comparisons.
        // Even i ends in 90, above the library's highest 79, so the search goes through all 200
        // entries. The first five pitches equal those of the library, so a mismatch shows only at
        // the sixth.
        tracks[size_t(i)].tuning = {60, 55, 50, 45, 40, i % 2 ? 20 + i : 90};
        tracks[size_t(i)].stringCount = 6;
    }
    return tracks;
}

// The label as the uncached form has it: the library read for every call.
QString uncachedLabel(const QString& ini, const std::vector<int>& pitches)
{
    const Json library = tavlo::loadTuningLibrary(ini);
    for (const Json& entry : library) {
        const Json& values = entry.at("values");
        // Also keeps values[k] below within range, since the loop counts by the size of pitches.
        if (values.size() != pitches.size())
            continue;
        bool equal = true;
        for (size_t k = 0; k < pitches.size() && equal; ++k)
            equal = values[k].get<int>() == pitches[k];
        // The first match wins. An entry without "scoreLabel" gives its "name", and one with
        // neither gives an empty text.
        if (equal)
            return QString::fromStdString(entry.value("scoreLabel", entry.value("name", std::string())));
    }
    return {};
}

void BM_TuningLabelsUncached(benchmark::State& state)
{
    Config& c = config();
    const std::vector<tavlo::Track> tracks = relayoutTracks();
    for (auto _ : state)
        for (const tavlo::Track& track : tracks)
            benchmark::DoNotOptimize(uncachedLabel(c.ini, track.tuning));
    state.counters["labels_per_relayout"] = double(tracks.size());
}

void BM_TuningLabelsCached(benchmark::State& state)
{
    // Called for its effect alone: tuningLabel takes no path, so the settings folder has to be in
    // place before the first label is asked for.
    config();
    const std::vector<tavlo::Track> tracks = relayoutTracks();
    // Taken before the loop, so the counter shows only the parses made during this run and not
    // those of earlier ones.
    const int parsesBefore = tavlo::tuningLibraryParses();
    for (auto _ : state)
        for (const tavlo::Track& track : tracks)
            benchmark::DoNotOptimize(tavlo::tuningLabel(track));
    state.counters["parses"] = double(tavlo::tuningLibraryParses() - parsesBefore);
}

std::unique_ptr<MainWindow> canonWindow;
std::unique_ptr<MainWindow> wideWindow;

MainWindow* canon()
{
    // Without the corpus file no window is made and callers get null.
    if (!canonWindow && QFileInfo::exists(corpusScore())) {
        canonWindow = std::make_unique<MainWindow>(config().ini);
        canonWindow->reportToStderr = true;
        canonWindow->load(corpusScore(), false);
        // The score may still be loading when load returns, and no event loop runs here, so events
        // are pumped by hand, at most 5 ms at a time, until loading ends.
        while (canonWindow->session.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // A load that ended without a score also gives null. The window is kept, so the load is not
    // tried again.
    return canonWindow && canonWindow->session.score() ? canonWindow.get() : nullptr;
}

// 256 tracks of 128 bars, a program change on every track in every bar.
MainWindow* wide()
{
    if (!wideWindow) {
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = 256;
        shape.bars = 128;
        shape.notesPerBeat = 1;
        Json document = tavlo::bench::generateScore(shape);
        wideWindow = std::make_unique<MainWindow>(config().ini);
        wideWindow->reportToStderr = true;
        wideWindow->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true,
                                 0);
        auto& curves = wideWindow->scorePage->testProbes().mixTimeline().tracks;
        curves.assign(256, {});
        for (int t = 0; t < 256; ++t) {
            tavlo::AutomationCurve& curve = curves[size_t(t)][0];
            curve.initial = 25;
            // Bar 0 is covered by the initial value. Bar 1 starts at 960 + 3840 = 4800 and gets
            // 25, bar 7 gets 31 and bar 8 is back at 24, so neighbouring changes always differ in
            // value.
            for (int bar = 1; bar < shape.bars; ++bar)
                curve.changes[960 + 3840LL * bar].value = 24 + bar % 8;
            curve.finalize();
        }
        // The curves were changed in place: the shown labels are stale.
        wideWindow->mixerPanel.forgetInstruments();
    }
    return wideWindow.get();
}

// Ticks advancing by a sixteenth per call (a playhead), so that most calls
// stay inside the window of the shown labels.
void sweep(benchmark::State& state, MainWindow* window, long step)
{
    // Only canon() can return null, hence the message about the corpus.
    if (!window) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    // The first tick after the last bar, counting 3840 ticks for each: 960 + 3840 * 128 = 492480
    // for the wide score.
    const long end = 960 + 3840L * window->session.score()->barCount;
    long tick = 960;
    const int before = window->services.instrumentLabelCount;
    for (auto _ : state) {
        window->refreshMixerInstruments(tick);
        // A step of 0 asks for the same tick every time. A step of 240 makes 16 calls per bar, and
        // the position wraps to the start before it leaves the score.
        tick += step;
        if (tick >= end)
            tick = 960;
    }
    state.counters["labels_per_call"] =
        benchmark::Counter(double(window->services.instrumentLabelCount - before) / double(state.iterations()));
}

void BM_RefreshCanonInside(benchmark::State& state)
{
    sweep(state, canon(), 0);
}

void BM_RefreshCanonSweep(benchmark::State& state)
{
    sweep(state, canon(), 240);
}

void BM_RefreshCanonOutside(benchmark::State& state)
{
    MainWindow* window = canon();
    if (!window) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        window->mixerPanel.forgetInstruments();  // every call rebuilds the window
        // Alternates between tick 960 and tick 384960, so no two calls in a row ask for the same
        // place.
        window->refreshMixerInstruments((flip = !flip) ? 960 : 960 + 3840L * 100);
    }
}

void BM_RefreshWideInside(benchmark::State& state)
{
    sweep(state, wide(), 0);
}

void BM_RefreshWideSweep(benchmark::State& state)
{
    sweep(state, wide(), 240);
}

void BM_RefreshWideOutside(benchmark::State& state)
{
    MainWindow* window = wide();
    long tick = 960;
    for (auto _ : state) {
        tick += 3840;  // the next bar: every track changes its program
        // The 128 repeats the bar count set in wide(), and the two must change together. The first
        // call asks for tick 4800, and 960 comes up only after the wrap.
        if (tick >= 960 + 3840L * 128)
            tick = 960;
        window->refreshMixerInstruments(tick);
    }
}

// One volume commit reaching 256 port-1 tracks chained by their channels.
void BM_MixerControlChain(benchmark::State& state)
{
    MainWindow* window = wide();
    Json& tracks = tavlo::trackList(window->session.score()->document);
    // Edits the document of the shared wide window and does not restore it. This case is
    // registered last, after the refresh cases that use the same window.
    for (size_t k = 0; k < tracks.size(); ++k) {
        tracks[k]["port"] = 1;
        // Track 0 has channels 0 and 1, track 1 has 1 and 2, and track 15 has 15 and 0. Each track
        // shares a channel with the next, which links all 256 into one group.
        tracks[k]["channel"]["channel"] = int(k % 16);
        tracks[k]["channel"]["effectChannel"] = int((k + 1) % 16);
    }
    bool flip = false;
    // Alternating 16 and 0 makes every commit a real change of value.
    for (auto _ : state)
        window->mixerControl(0, "volume", (flip = !flip) ? 16 : 0);
    state.counters["group"] = double(window->trackChannels(0).size());
}

}  // namespace

BENCHMARK(BM_TuningLabelsUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TuningLabelsCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshCanonInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshCanonSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshCanonOutside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshWideInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshWideSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshWideOutside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerControlChain)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Qt reads this when the application object is constructed, so it must come first. It replaces
    // a platform named by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The windows must go while the QApplication still exists, and before the folder with their
    // ini file. Left to static destruction, they would outlive app, which ends with main.
    canonWindow.reset();
    wideWindow.reset();
    sharedConfig.reset();
    return 0;
}
