// The tab browser: convertTracks on an operation of 20 generated track
// bodies of 1000 bars (time, and the peak resident size above the start
// against the raw size), and a 100-track download of 100 KB bodies from a
// fake tab service on 127.0.0.1 (wall time, at most 4 requests in flight).

#include "tab_generator.h"

#include "browser/tabserver.h"
#include "browser/songsterrbrowser.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <string>

namespace {

// Reads the current resident size from the kernel's status text, which gives it in kB: "VmRSS:
// 20480 kB" yields 20480 * 1024 = 20971520 bytes. stoull skips the leading blanks and stops at the
// unit. The result is 0 when no such line is found.
std::uint64_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

void BM_ConvertTracks(benchmark::State& state)
{
    std::vector<QByteArray> bodies;
    qint64 raw = 0;
    for (int t = 0; t < 20; ++t) {
        // The bodies are generated once, outside the loop, so neither generating nor dumping them
        // is timed.
        bodies.push_back(QByteArray::fromStdString(tavlo::bench::generatedTrack(t, 1000).dump()));
        raw += bodies.back().size();
    }
    QTemporaryDir downloads;
    double peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto op = std::make_shared<SongsterrBrowser::Operation>();
        op->meta = tavlo::Json::parse(R"({"title": "Generated", "artist": "Bench"})");
        // QByteArray shares its data, so this copies handles and not the raw bytes. Those bytes
        // are already resident when the start value is taken, and so are not part of the growth
        // measured.
        op->tracks = bodies;
        malloc_trim(0);  // start from the heap in use, not what earlier steps left free
        const std::uint64_t start = residentBytes();
        // The kernel's high-water mark is only brought up to date now and
        // then: sample the resident size instead.
        std::atomic<bool> done{false};
        // Starting from the start value and only ever taking the maximum keeps peak - start from
        // wrapping below zero.
        std::atomic<std::uint64_t> peak{start};
        // The thread refers to done and peak by reference, so it must be joined before they go out
        // of scope. It samples about every 2 ms; a shorter spike can be missed.
        std::thread sampler([&] {
            while (!done) {
                peak = std::max<std::uint64_t>(peak, residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        state.ResumeTiming();
        SongsterrBrowser::Conversion result = SongsterrBrowser::convertTracks(op, downloads.path());
        // Timing stops first, so waiting for the sampler's last sleep is not counted.
        state.PauseTiming();
        done = true;
        sampler.join();
        // Each iteration overwrites the value, so the counter shows the last iteration's growth.
        peakAbove = double(peak - start);
        if (!result.error.isEmpty())
            state.SkipWithError(result.error.toStdString().c_str());
        // Releases the converted result while the clock is stopped.
        result = {};
        state.ResumeTiming();
    }
    state.counters["raw_MB"] = double(raw) / (1 << 20);
    state.counters["peak_above_start_MB"] = peakAbove / (1 << 20);
}
BENCHMARK(BM_ConvertTracks)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Download100Tracks(benchmark::State& state)
{
    QString missing;
    const std::unique_ptr<tavlo::test::TestPki> keys = tavlo::test::TestPki::make(missing);
    // On failure the reason is in missing, and the benchmark is skipped with it.
    if (!keys) {
        state.SkipWithError(missing.toStdString().c_str());
        return;
    }
    tavlo::test::FakeTabServer server(*keys);
    QByteArray meta = R"({"title": "T", "artist": "A", "revisionId": 1, "image": "i", "tracks": [{})";
    // The text above already holds one track object; 99 more make 100.
    for (int i = 1; i < 100; ++i)
        meta += ",{}";
    meta += "]}";
    QByteArray body = R"({"instrumentId": 1024, "measures": [{"voices": [{"beats": [{"notes": [{"fret": 36}]}]}]}]})";
    // Trailing blanks are valid JSON whitespace: they bring the body to exactly 102400 bytes while
    // the music in it stays one note.
    body += QByteArray(100 * 1024 - body.size(), ' ');
    // Search and meta requests get their own answers; any other path is taken for a track body, so
    // all 100 tracks receive the same bytes.
    server.route = [&](const tavlo::test::TabRequest& r) {
        if (r.path == "/api/search")
            return tavlo::test::TabAnswer::ok(R"([{"songId": 42, "title": "T", "artist": "A"}])");
        if (r.path.startsWith("/api/meta/"))
            return tavlo::test::TabAnswer::ok(meta);
        return tavlo::test::TabAnswer::ok(body);
    };
    SongsterrBrowser::Endpoints e;
    // API and content requests both go to the one fake server, whose certificate authority is
    // handed over below so that TLS verification can succeed.
    e.apiHost = e.contentHost = QStringLiteral("localhost");
    e.apiPort = e.contentPort = server.port;
    e.caCertificates = QSslCertificate::fromPath(keys->caFile());
    SongsterrBrowser browser(nullptr, e);
    browser.show();
    browser.findChild<QLineEdit*>("SongsterrQuery")->setText("x");
    browser.findChild<QPushButton*>("SongsterrSearch")->click();
    // The search must be finished before the first result is selected; until then there may be no
    // item to select.
    tavlo::test::waitUntil([&] { return !browser.busy(); });
    auto* results = browser.findChild<QTreeWidget*>("SongsterrResults");
    results->setCurrentItem(results->topLevelItem(0));
    for (auto _ : state) {
        browser.show();
        browser.findChild<QPushButton*>("SongsterrOpen")->click();
        // This wait runs the download to its end, so its wall time is what the iteration measures.
        tavlo::test::waitUntil([&] { return !browser.busy(); }, 120000);
        if (browser.downloadedPath.isEmpty())
            state.SkipWithError("the download failed");
        // Removes the file so that downloads do not pile up between iterations.
        QFile::remove(browser.downloadedPath);
    }
    state.counters["max_in_flight"] = server.maxInFlight;
}
// Real time is reported because much of the work is waiting for the network, which CPU time would
// leave out.
BENCHMARK(BM_Download100Tracks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so the folder is removed only after the application is
    // gone.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
