// A child process of the crash tests: sets the program's name and a version,
// installs the crash handlers and fails in the way its first argument names.
// Usage: crash_child <mode> [version]

#include "shell/crash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int* volatile nowhere = nullptr;

__attribute__((no_sanitize("address", "undefined"), noinline)) void writeTo(int* target)
{
    *static_cast<volatile int*>(target) = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    QCoreApplication::setApplicationVersion(argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("1.5.12"));
    tavlo::crash::installHandlers();

    const std::string mode = argv[1];
    if (mode == "protnone") {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return 65;
        // The parent learns the address from a file beside the reason file.
        char text[32];
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(page)));
        QFile file(tavlo::crash::reportFilePath("page.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != qint64(std::strlen(text)))
            return 66;
        file.close();
        writeTo(static_cast<int*>(page));
    } else if (mode == "null") {
        writeTo(nowhere);
    } else if (mode.rfind("kill", 0) == 0) {
        kill(getpid(), std::stoi(mode.substr(4)));
    } else if (mode == "terminate") {
        std::terminate();
    } else if (mode == "guard") {
        using namespace tavlo::crash;
        OperationGuard guard(Operation::InsertBar, 12, 3, 0, 9, 4096);
        setStage(Stage::ModifyingScore);
        OperationGuard nested(Operation::RightArrowAtEnd, 1, 1, 0, 0, 0);
        kill(getpid(), SIGSEGV);
    }
    return 70;  // still alive: the handler did not end the process
}
