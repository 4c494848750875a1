// Start-up of tavloguitar as whole processes (offscreen, temporary settings):
// the time from spawning the process to its first painted window (the
// program writes "first-paint" with TAVLO_STARTUP_TRACE=1) and to its exit
// after a --capture. One untimed warm-up run precedes each benchmark.

#include "bench_corpus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// One run's outcome. A negative firstPaintMs means the marker was never seen, and error is filled
// on each path that leaves ok false.
struct Timing {
    bool ok = false;
    double firstPaintMs = -1;
    double totalMs = 0;
    QString error;
};

// The corpus score, or nothing when the corpus is absent.
QString corpusScore()
{
    // The qualified name matters: an unqualified call here would find this function and recurse.
    const QString path = tavlo::bench::corpusScore();
    return QFileInfo::exists(path) ? path : QString();
}

Timing runProgram(const QTemporaryDir& root, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    env.insert(QStringLiteral("TAVLO_STARTUP_TRACE"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root.path());

    Timing timing;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(TAVLO_BENCH_PROGRAM), arguments);
    QByteArray err;
    // Standard output is never read, so its unread bytes could keep this condition true after the
    // exit; the break below ends the loop then.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        // The whole of err is searched because the marker may arrive split over two reads.
        if (timing.firstPaintMs < 0 && err.contains("first-paint"))
            timing.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
        if (clock.elapsed() > 60000) {
            // A hung program is killed and reaped here, and the result returns with ok still
            // false.
            process.kill();
            timing.error = QStringLiteral("the program did not end within 60 s");
            process.waitForFinished(5000);
            return timing;
        }
        // The wait ends early only for standard output, while the marker comes on standard error,
        // so the 5 ms limit is what bounds how late the first paint is noticed.
        process.waitForReadyRead(5);
        err += process.readAllStandardError();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    process.waitForFinished(-1);
    timing.totalMs = double(clock.nsecsElapsed()) / 1e6;
    err += process.readAllStandardError();
    // When the marker turns up only in the last read, its moment is unknown, so the total time
    // stands in as an upper bound.
    if (timing.firstPaintMs < 0 && err.contains("first-paint"))
        timing.firstPaintMs = timing.totalMs;
    // A program that could not be started also ends up here; it has no marker, so the firstPaintMs
    // test rejects it whatever the exit code says.
    timing.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && timing.firstPaintMs >= 0;
    if (!timing.ok)
        timing.error = QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(QString::fromLocal8Bit(err));
    return timing;
}

void measure(benchmark::State& state, const QStringList& extra)
{
    // The warm-up and the timed runs share this folder, so timed runs find whatever the warm-up
    // left there. It is deleted on return.
    QTemporaryDir root;
    // QFile does not create missing folders, so the path must exist before the settings file is
    // opened.
    QDir(root.path()).mkpath(QStringLiteral("config/Tavlo Guitar"));
    QDir(root.path()).mkpath(QStringLiteral("data"));
    QFile ini(root.filePath(QStringLiteral("config/Tavlo Guitar/TavloGuitar.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\n");
    // Closing flushes the text to disk before the child process reads it.
    ini.close();
    const QStringList arguments = QStringList{QStringLiteral("--capture"), root.filePath(QStringLiteral("out.png"))}
                                  + extra;

    const Timing warmUp = runProgram(root, arguments);
    // A failing warm-up ends the benchmark before any timed iteration, with the program's error
    // output as the reason.
    if (!warmUp.ok) {
        state.SkipWithError(warmUp.error.toStdString().c_str());
        return;
    }
    double firstPaint = 0;
    for (auto _ : state) {
        const Timing t = runProgram(root, arguments);
        if (!t.ok) {
            state.SkipWithError(t.error.toStdString().c_str());
            return;
        }
        firstPaint += t.firstPaintMs;
        // Manual time is given in seconds: a run of 850 ms is recorded as 0.85.
        state.SetIterationTime(t.totalMs / 1000.0);
    }
    // The counter takes the sum and divides it by the iterations: 3000 ms over 10 runs shows as
    // 300.
    state.counters["first_paint_ms"] = benchmark::Counter(firstPaint, benchmark::Counter::kAvgIterations);
}

void BM_StartupEmptyScore(benchmark::State& state)
{
    measure(state, {});
}

void BM_StartupCanon(benchmark::State& state)
{
    const QString score = corpusScore();
    if (score.isEmpty()) {
        state.SkipWithError("corpus not found (gp5/canon.gp5)");
        return;
    }
    measure(state, {score});
}

}  // namespace

BENCHMARK(BM_StartupEmptyScore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// Fixed iterations keep the number of spawned processes known: five timed runs and the warm-up
// make six.
BENCHMARK(BM_StartupCanon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left afterwards is reported
    // as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
