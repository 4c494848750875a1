// Page export of gp5/canon.gp5 (224 bars, 9 tracks) through an offscreen
// main window on a temporary INI: all pages through PageExportDialog (event
// loop until finished) to PDF and to PNG, and printScore to a PDF printer,
// each in the track-0 view and the multitrack view. Counters: pages and
// milliseconds per page, the CPU time of all threads (cpu_ms); for the
// dialog's exports also the bytes written (MB).
//
// Run: QT_QPA_PLATFORM=offscreen bench/bench_export

#include "files/pageexport.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "view/pageimage.h"
#include "view/scorepage.h"
#include "bench_corpus.h"
#include "bench_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

using tavlo::bench::corpusScore;

// Reads the score without checking that it exists, so fixture() does that first. A QApplication
// must be alive by then, because the constructor creates a window.
struct Fixture {
    Fixture()
    {
        ini = tavlo::bench::writeBenchSettings(dir);
        window = std::make_unique<MainWindow>(ini);
        window->reportToStderr = true;
        window->installScore(std::make_shared<tavlo::Score>(tavlo::gp::readScore(corpusScore())), true, 0);
    }
    QTemporaryDir dir;
    QString ini;
    // Members are destroyed in reverse order, so the window goes before the temporary folder that
    // holds its INI.
    std::unique_ptr<MainWindow> window;
};

// Kept between benchmark runs, so the score is read and installed once and only the view changes
// from run to run.
std::unique_ptr<Fixture> shared;

// Returns null after reporting the error, and the callers leave at once. Otherwise the shared
// window comes back switched to the view that range(1) asks for.
Fixture* fixture(benchmark::State& state)
{
    if (!QFile::exists(corpusScore())) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return nullptr;
    }
    if (!shared)
        shared = std::make_unique<Fixture>();
    shared->window->scorePage->setMultitrack(state.range(1) != 0);
    // The previous run may have left the other view, so the page is laid out again here, before
    // the timing starts.
    shared->window->scorePage->relayout(false, -1);
    return shared.get();
}

// The CPU time of the whole process (every thread) so far, in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are joined into milliseconds: 1 s and 250,000 us give 1000 + 250 =
    // 1250.
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Takes the mean time of one whole export, not the sum: 450 ms over 9 pages gives 50 ms per page.
// With no pages the counter is 0 instead of a division by zero.
void report(benchmark::State& state, int pages, double milliseconds)
{
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = pages > 0 ? milliseconds / pages : 0.0;
}

// range(0): 0 PDF, 1 PNG; range(1): multitrack.
void BM_PageExport(benchmark::State& state)
{
    Fixture* f = fixture(state);
    if (!f)
        return;
    const bool png = state.range(0) != 0;
    int pages = 0;
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        // A new folder for each pass, so the byte count below covers this export's files only.
        QTemporaryDir out;
        // TAVLO_EXPORT_KEEP=1 keeps the written files (their folder goes to stderr).
        if (qEnvironmentVariableIsSet("TAVLO_EXPORT_KEEP")) {
            out.setAutoRemove(false);
            std::fprintf(stderr, "export kept in %s\n", qPrintable(out.path()));
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMs();
        auto* dialog = new PageExportDialog(png, out.filePath(png ? QStringLiteral("p.png") : QStringLiteral("p.pdf")),
                                            tavlo::exportPageView(*f->window->scorePage, !png), f->window.get());
        QEventLoop loop;
        // Connected before the dialog is shown, so the loop is already wired to stop when the
        // export ends.
        QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        dialog->show();
        loop.exec();
        pages = dialog->pagesDone;
        // The clock and the CPU time are read before the dialog is deleted and the files are
        // measured, so neither counts as export time.
        const double ms = timer.nsecsElapsed() / 1e6;
        cpu += processCpuMs() - cpuBefore;
        // The library expects seconds here: 1500 ms is passed as 1.5. With UseManualTime this is
        // the time it reports.
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        // The window is the dialog's parent and would otherwise keep it until the window itself is
        // destroyed.
        delete dialog;
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(out.path()).entryInfoList(QDir::Files))
            bytes += file.size();
        // Overwritten on each pass, so the last export's size remains, in units of 1,000,000
        // bytes.
        state.counters["MB"] = double(bytes) / 1e6;
    }
    report(state, pages, total / static_cast<double>(state.iterations()));
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

void BM_PrintScore(benchmark::State& state)
{
    Fixture* f = fixture(state);
    if (!f)
        return;
    int pages = 0;
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("print.pdf")));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMs();
        // Timed as a plain call with no event loop around it, unlike the dialog's export.
        f->window->session.printScore(&printer, 0);
        const double ms = timer.nsecsElapsed() / 1e6;
        cpu += processCpuMs() - cpuBefore;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        // The page count comes from a separate export view, laid out after the time has been
        // taken, so this work stays out of the result.
        auto view = tavlo::exportPageView(*f->window->scorePage, true);
        view->relayout(false, -1);
        pages = static_cast<int>(view->pageRects().size());
    }
    report(state, pages, total / static_cast<double>(state.iterations()));
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

}  // namespace

// Four runs, each format in each view, with exactly three passes apiece.
BENCHMARK(BM_PageExport)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The first argument is a constant 0 because fixture() reads the view from range(1).
BENCHMARK(BM_PrintScore)->ArgsProduct({{0}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Must come before the QApplication, which loads the platform plugin as it is constructed.
    tavlo::bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    // Qt has already removed the options it recognises from argc and argv, so the library parses
    // what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window must be destroyed while app still exists. Left to the global's own destructor, it
    // would go after main() had returned and app was gone.
    shared.reset();
    return 0;
}
