#pragma once

// Crash record and crash reports. A fatal signal or std::terminate leaves
// "crash-reason.txt" in the crash folder (the application local data folder
// + "/crash-reports"); the next start turns it into a dated report and
// offers it once. Long editing operations record their name and stage in the
// process-wide record, which the handlers write with async-signal-safe calls.

#include <QDateTime>
#include <QString>

#include <atomic>
#include <csignal>
#include <cstdint>

class QWidget;

namespace tavlo::crash {

enum class Operation : std::uint32_t {
    None = 0,
    RightArrowAtEnd = 1,
    InsertBar = 2,
    UndoInsertBar = 3,
    RedoInsertBar = 4,
};

enum class Stage : std::uint32_t {
    Idle = 0,
    Entered = 1,
    Navigation = 2,
    Validation = 3,
    ReservingMemory = 4,
    RegisteringUndo = 5,
    ModifyingScore = 6,
    Retiming = 7,
    UpdatingOverview = 8,
    UpdatingNotation = 9,
    RestoringSelection = 10,
    Completed = 11,
};

// The process-wide record. The operation fields are plain integers read by
// a handler only after it has loaded `active`.
struct Record {
    std::atomic<bool> active{false};
    std::uint32_t operation = 0;
    std::uint32_t nested = 0;
    std::uint32_t stage = 0;
    int bars = 0;
    int tracks = 0;
    int track = 0;
    int bar = 0;
    std::uint64_t undoBytes = 0;
    QString crashFolder;
    char version[96] = {};        // UTF-8, at most 95 bytes
    char reasonPath[4096] = {};   // local 8-bit, at most 4095 bytes
    std::atomic<bool> handled{false};
};

Record& record();

// Records one long editing operation for its lifetime. A guard made while
// another is active only records itself as the nested operation.
class OperationGuard {
public:
    OperationGuard(Operation operation, int bars, int tracks, int track, int bar, std::uint64_t undoBytes);
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

private:
    bool outer = false;
    bool nested = false;
};

// Stores the stage of the active operation; does nothing without one.
void setStage(Stage stage);

// Test seam: when set, setStage reports each stored stage with the record's
// operation and nested operation. Null by default; the handlers never call it.
using StageObserver = void (*)(std::uint32_t operation, std::uint32_t nested, std::uint32_t stage);
extern StageObserver stageObserver;

// The texts of the report file ("None" and "Idle" for unknown values).
const char* operationText(std::uint32_t operation);
const char* stageText(std::uint32_t stage);

// The crash folder: the application local data folder + "/crash-reports".
QString crashFolder();
// The crash folder of the record, "/", and `name`.
QString reportFilePath(const char* name);

// At start-up, after the application's name and version are set: creates
// the crash folder, prepares the record's buffers, removes the stale files
// "operation-in-progress.txt" and "last-operation.txt", and installs the
// handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT and for
// std::terminate.
void installHandlers();

struct PreviousCrash {
    QString reportText;
    QString reportPath;
    QString dumpPath;
    // False when the report file could not be written; the reason file is
    // then kept for the next start.
    bool reportSaved = true;
};

// Turns a reason file left by the previous run into the report
// "crash-<UTC yyyyMMdd-HHmmss-zzz>.txt" (reading at most 65,536 bytes of it)
// and removes the reason file once the report is written. Empty texts when
// there was no crash.
PreviousCrash collectPreviousCrash();
PreviousCrash collectPreviousCrash(const QString& folder, const QDateTime& nowUtc);

// The warning box that offers the report: "Copy Report" puts it on the
// clipboard, "Open Report Folder" opens its folder.
void showPreviousCrash(const PreviousCrash& crash, QWidget* parent);

// The handlers and their async-signal-safe helpers.
void onTerminate();
void onSignal(int signal, siginfo_t* info, void* context);
// Writes the operation block when an operation is active.
void writeCrashReason(int fd);
void reraise(int signal);
void writeText(int fd, const char* text);

}  // namespace tavlo::crash
