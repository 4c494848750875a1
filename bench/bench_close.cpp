// Quitting with a score open, as whole processes: this program starts itself
// as the real program (runProgram, offscreen, temporary settings) on a score,
// closes the main window once the score is shown, and takes the time from
// the close request to the end of the process (its exit seen by waitpid).
// Scores: gp5/canon.gp5 and a generated 32-track x 2,000-bar score (4 beats
// of two notes a bar, 512,000 notes; TAVLO_CLOSE_BENCH_BARS picks another bar
// count). Each iteration is one process; about 5 GB are needed for the
// large score. Linked with the program's allocator (mimalloc).
//
// Run: bench/bench_close --benchmark_repetitions=7

#include "score_generator.h"

#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "startup/allocator.h"
#include "startup/startup.h"
#include "bench_corpus.h"
#include "bench_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char* kChildFlag = "--close-child";
std::string selfPath;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The child: the real program on `score`; once the score is installed and
// the events after it are handled, prints the time of the close request and
// closes the window as the window manager would.
int childMain(int argc, char** argv, const QString& ini, const QString& score)
{
    tavlo::bench::useOffscreenPlatform();
    TavloApplication app(argc, argv);
    tavlo::StartupHooks hooks;
    hooks.settingsFile = ini;
    hooks.started = [](MainWindow& window, UpdateChecker&) {
        auto* poll = new QTimer(&window);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
            if (window.session.isLoading() || !window.session.score())
                return;
            poll->stop();
            // The first paint and the layouts it starts, then the request.
            QTimer::singleShot(300, &window, [&window] {
                std::printf("closing %lld\n", static_cast<long long>(monotonicNs()));
                std::fflush(stdout);
                window.close();
            });
        });
        poll->start();
    };
    const int code = tavlo::runProgram(app, {QString::fromLocal8Bit(argv[0]), score}, hooks);
    std::printf("returning %lld\n", static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
    return code;
}

struct Shared {
    QTemporaryDir dir;
    QString ini;
    QString large;
};

Shared& shared()
{
    static Shared* s = [] {
        auto* made = new Shared;
        made->ini = tavlo::bench::writeBenchSettings(made->dir);
        tavlo::bench::GeneratedScoreShape shape;
        shape.tracks = 32;
        if (const char* bars = std::getenv("TAVLO_CLOSE_BENCH_BARS"); bars && std::atoi(bars) > 0)
            shape.bars = std::atoi(bars);
        made->large = made->dir.filePath(QStringLiteral("large.gp5"));
        QFile file(made->large);
        if (!file.open(QIODevice::WriteOnly) || file.write(tavlo::gp::encode(tavlo::bench::generateScore(shape))) <= 0)
            made->large.clear();
        return made;
    }();
    return *s;
}

// One process from start to exit; the milliseconds from its close request
// to its end, or a negative value when it failed. `returned`: the
// nanoseconds from the request to the return of runProgram (the rest is the
// exit: static objects, the kernel taking the memory back).
double closeOnce(const QString& score, std::string& error, qint64& returned)
{
    Shared& s = shared();
    int out[2];
    if (pipe(out) != 0) {
        error = "pipe failed";
        return -1;
    }
    const std::string ini = s.ini.toStdString();
    const std::string path = score.toStdString();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(selfPath.c_str(), selfPath.c_str(), kChildFlag, ini.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        error = "fork failed";
        return -1;
    }
    // To the end of the output, which comes with the end of the process.
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const qint64 ended = monotonicNs();
    close(out[0]);
    const auto stamp = [&text](const char* word) -> qint64 {
        const auto at = text.find(word);
        return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + std::strlen(word));
    };
    const qint64 closing = stamp("closing ");
    returned = stamp("returning ");
    if (closing < 0 || returned < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the program failed (status " + std::to_string(status) + ")";
        return -1;
    }
    returned = (returned - closing);
    return double(ended - closing) / 1e6;
}

void closeCase(benchmark::State& state, const QString& score)
{
    if (score.isEmpty() || !QFileInfo::exists(score)) {
        state.SkipWithError("score not found");
        return;
    }
    double teardown = 0;
    for (auto _ : state) {
        std::string error;
        qint64 returned = 0;
        const double ms = closeOnce(score, error, returned);
        if (ms < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        teardown += double(returned) / 1e6;
    }
    state.counters["to_return_ms"] = teardown / double(state.iterations());
}

void BM_CloseCanon(benchmark::State& state)
{
    closeCase(state, tavlo::bench::corpusScore());
}

void BM_CloseLarge(benchmark::State& state)
{
    closeCase(state, shared().large);
}

}  // namespace

BENCHMARK(BM_CloseCanon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CloseLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        tavlo::setUpAllocator();  // as the program's main() does
        return childMain(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    selfPath = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
