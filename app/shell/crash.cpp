/*
 * Carries the story of a crash from the run that dies to the next start. While the program runs,
 * OperationGuard and setStage keep the shared record up to date, and installHandlers fills the
 * record's path and version buffers before it hooks the signals. A fatal signal or std::terminate
 * then writes those plain values to the reason file with bare system calls and lets the process
 * die. On the next start collectPreviousCrash turns that file into a report, which
 * showPreviousCrash offers to the user. The reason file is the only thing that tells the next run
 * of a crash.
 */
#include "shell/crash.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace tavlo::crash {

namespace {

constexpr const char* reasonFileName = "crash-reason.txt";
constexpr qint64 maximumReasonBytes = 65536;
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Copies at most `capacity - 1` bytes of `text` and terminates the buffer.
void copyTruncated(char* buffer, std::size_t capacity, const QByteArray& text)
{
    // `capacity` must be at least 1, or the subtraction wraps round. The cut counts bytes, so it
    // can fall inside a multi-byte character.
    const std::size_t length = std::min<std::size_t>(std::size_t(text.size()), capacity - 1);
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
}

// --- Async-signal-safe writing: no allocation, no locks ---------------------------

void writeBytes(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        // write may take only part of the bytes, so the loop goes on with the rest; an error or a
        // zero result drops what is left.
        const ssize_t written = ::write(fd, bytes, length);
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

void writeNumber(int fd, std::uint64_t value)
{
    // Filled from the right, as the lowest digit comes first: 137 stores 7, 3, 1 and prints "137".
    // The largest 64-bit value has 20 digits, so 24 are enough, and the do-while prints "0" for
    // zero.
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    writeBytes(fd, digits + at, sizeof digits - at);
}

// Always 16 digits with leading zeros: 0x1F gives "000000000000001F".
void writeHex16(int fd, std::uint64_t value)
{
    static const char hex[] = "0123456789ABCDEF";
    char digits[16];
    for (int i = 15; i >= 0; --i) {
        digits[i] = hex[value & 0xF];
        value >>= 4;
    }
    writeBytes(fd, digits, sizeof digits);
}

void writeLine(int fd, const char* label, std::uint64_t value)
{
    writeText(fd, label);
    writeNumber(fd, value);
    writeText(fd, "\n");
}

int openReasonFile()
{
    // The path was laid out in advance because a handler must not build a QString. O_TRUNC
    // replaces an older reason file, O_NOFOLLOW refuses a symbolic link in its place, and 0600
    // leaves it to the owner.
    return ::open(record().reasonPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void writeVersion(int fd)
{
    writeText(fd, "Application version: ");
    writeText(fd, record().version);
    writeText(fd, "\n");
}

}  // namespace

Record& record()
{
    // Constructed on the first call. installHandlers makes that call before it hooks a signal, so
    // a handler finds the record already built.
    static Record instance;
    return instance;
}

// --- Recording ----------------------------------------------------------------

OperationGuard::OperationGuard(Operation operation, int bars, int tracks, int track, int bar,
                               std::uint64_t undoBytes)
{
    Record& r = record();
    // exchange returns the old value, so only the guard that finds `active` false becomes the
    // outer one. With RightArrowAtEnd open, a guard for InsertBar leaves `operation` at 1 and sets
    // `nested` to 2.
    if (r.active.exchange(true)) {
        nested = true;
        r.nested = std::uint32_t(operation);
        return;
    }
    outer = true;
    r.operation = std::uint32_t(operation);
    r.nested = 0;
    r.stage = std::uint32_t(Stage::Entered);
    r.bars = bars;
    r.tracks = tracks;
    r.track = track;
    r.bar = bar;
    r.undoBytes = undoBytes;
}

OperationGuard::~OperationGuard()
{
    Record& r = record();
    if (outer) {
        r.stage = 0;
        r.nested = 0;
        r.operation = 0;
        // The bar, track and undo numbers keep their old values; a false `active` is what keeps
        // them out of a later crash file.
        r.active.store(false, std::memory_order_release);
    } else if (nested) {
        r.nested = 0;
    }
}

StageObserver stageObserver = nullptr;

void setStage(Stage stage)
{
    Record& r = record();
    if (!r.active.load())
        return;
    // There is a single stage, so a nested operation's stages overwrite those of the outer one.
    r.stage = std::uint32_t(stage);
    if (stageObserver)
        stageObserver(r.operation, r.nested, r.stage);
}

const char* operationText(std::uint32_t operation)
{
    // The numbers are the values of Operation; a new enumerator needs its case here, or the crash
    // file says "None".
    switch (operation) {
    case 1:
        return "Right Arrow at end of score";
    case 2:
        return "Insert bar";
    case 3:
        return "Undo insert bar";
    case 4:
        return "Redo insert bar";
    default:
        return "None";
    }
}

const char* stageText(std::uint32_t stage)
{
    // Indexed by the value of Stage, so the order must follow the enum: 11 gives "Completed", 12
    // falls back to "Idle". The table is constant data and needs no set-up inside a handler.
    static const char* const texts[] = {
        "Idle",      "Entered",           "Navigation",        "Validation",        "Reserving memory",
        "Registering undo", "Modifying score", "Retiming",     "Updating overview", "Updating notation",
        "Restoring selection", "Completed",
    };
    return stage < std::size(texts) ? texts[stage] : "Idle";
}

// --- Handlers ------------------------------------------------------------------

void writeText(int fd, const char* text)
{
    writeBytes(fd, text, std::strlen(text));
}

void writeCrashReason(int fd)
{
    const Record& r = record();
    if (!r.active.load(std::memory_order_acquire))
        return;
    writeText(fd, "Active operation: ");
    writeText(fd, operationText(r.operation));
    writeText(fd, "\nNested operation: ");
    writeText(fd, operationText(r.nested));
    writeText(fd, "\nLast stage: ");
    writeText(fd, stageText(r.stage));
    writeText(fd, "\n");
    // The step through 32 bits prints -1 as 4294967295 rather than a 20-digit number. Track and
    // bar are stored from zero and printed from one, so a stored 0 reads "1" and a stored -1 reads
    // "0".
    writeLine(fd, "Bars: ", std::uint64_t(std::uint32_t(r.bars)));
    writeLine(fd, "Tracks: ", std::uint64_t(std::uint32_t(r.tracks)));
    writeLine(fd, "Track: ", std::uint64_t(std::uint32_t(r.track + 1)));
    writeLine(fd, "Bar: ", std::uint64_t(std::uint32_t(r.bar + 1)));
    writeLine(fd, "Undo history (bytes): ", r.undoBytes);
}

void reraise(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // With the default action back, the process dies of the signal itself, and its parent sees
    // that signal as the cause.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The handler runs with its signal blocked: unblock it, or the signal
    // sent below stays pending and the process would only _exit.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    kill(getpid(), signal);
    // Reached only if the signal did not end the process. SIGSEGV, 11 on Linux, would give the
    // exit code 139.
    _exit(128 + signal);
}

void onSignal(int signal, siginfo_t* info, void*)
{
    // Only the first fatal event writes. After onTerminate has written its text, std::abort raises
    // SIGABRT and control comes here; the flag is already set, so that text is not truncated and
    // the signal is just sent again.
    if (!record().handled.exchange(true)) {
        const int fd = openReasonFile();
        if (fd >= 0) {
            writeText(fd, "Fatal POSIX signal: ");
            writeNumber(fd, std::uint64_t(signal));
            writeText(fd, "\n");
            writeVersion(fd);
            // Only a fault (si_code > 0) carries an address; for kill, raise
            // and abort the field holds the sender's pid and uid.
            if (info && info->si_code > 0 && info->si_addr) {
                writeText(fd, "Fault address: 0x");
                writeHex16(fd, std::uint64_t(reinterpret_cast<std::uintptr_t>(info->si_addr)));
                writeText(fd, "\n");
            }
            writeCrashReason(fd);
            ::close(fd);
        }
    }
    reraise(signal);
}

void onTerminate()
{
    if (!record().handled.exchange(true)) {
        const int fd = openReasonFile();
        if (fd >= 0) {
            writeText(fd, "Uncaught C++ exception (std::terminate)\n");
            writeVersion(fd);
            writeCrashReason(fd);
            ::close(fd);
        }
    }
    std::abort();
}

// --- Installation ----------------------------------------------------------------

QString crashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/crash-reports");
}

QString reportFilePath(const char* name)
{
    return record().crashFolder + QLatin1Char('/') + QLatin1String(name);
}

void installHandlers()
{
    Record& r = record();
    // Must come before the reportFilePath calls below, which read the folder from the record.
    r.crashFolder = crashFolder();
    QDir().mkpath(r.crashFolder);
    copyTruncated(r.version, sizeof r.version, QCoreApplication::applicationVersion().toUtf8());
    QFile::remove(reportFilePath("operation-in-progress.txt"));
    QFile::remove(reportFilePath("last-operation.txt"));
    copyTruncated(r.reasonPath, sizeof r.reasonPath, reportFilePath(reasonFileName).toLocal8Bit());

    for (int signal : fatalSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = &onSignal;
        sigemptyset(&action.sa_mask);
        // SA_SIGINFO passes the siginfo_t that holds the fault address. SA_RESETHAND restores the
        // default action on entry, so the same signal cannot run onSignal a second time.
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
    std::set_terminate(&onTerminate);
}

// --- Reports ------------------------------------------------------------------------

PreviousCrash collectPreviousCrash()
{
    return collectPreviousCrash(crashFolder(), QDateTime::currentDateTimeUtc());
}

PreviousCrash collectPreviousCrash(const QString& folder, const QDateTime& nowUtc)
{
    const QString reasonPath = folder + QLatin1Char('/') + QLatin1String(reasonFileName);
    // Without a reason file a lone dump is left untouched. The empty result still has
    // `reportSaved` true, so callers must tell "no crash" by the empty texts.
    if (!QFileInfo::exists(reasonPath))
        return {};
    const QString base = folder + QStringLiteral("/crash-") + nowUtc.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));

    PreviousCrash crash;
    QString text = QStringLiteral("Tavlo Guitar terminated unexpectedly on the previous run.\n\n");
    {
        QFile reason(reasonPath);
        if (reason.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(reason.read(maximumReasonBytes));
    }
    text += QLatin1Char('\n');

    const QString oldDump = folder + QStringLiteral("/last-crash.dmp");
    if (QFileInfo::exists(oldDump)) {
        const QString newDump = base + QStringLiteral(".dmp");
        // If the rename fails, the report names the old path, where the dump still lies.
        crash.dumpPath = QFile::rename(oldDump, newDump) ? newDump : oldDump;
        text += QStringLiteral("Windows minidump: ") + crash.dumpPath + QLatin1Char('\n');
    }
    crash.reportPath = base + QStringLiteral(".txt");
    text += QStringLiteral("Report: ") + crash.reportPath + QLatin1Char('\n');
    crash.reportText = text;

    QSaveFile report(crash.reportPath);
    const QByteArray bytes = text.toUtf8();
    // The chain stops at the first failure. QSaveFile puts the file in place only on commit, so a
    // short write leaves no partial report under that name.
    crash.reportSaved = report.open(QIODevice::WriteOnly) && report.write(bytes) == bytes.size() && report.commit();
    // Without a written report the reason file stays for the next start.
    if (crash.reportSaved)
        QFile::remove(reasonPath);
    return crash;
}

void showPreviousCrash(const PreviousCrash& crash, QWidget* parent)
{
    const QString text = crash.reportSaved
                             ? QStringLiteral("The previous session ended unexpectedly. A diagnostic report has been saved.")
                             : QStringLiteral(
                                   "The previous session ended unexpectedly. The diagnostic report could not be saved.");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Previous Tavlo Guitar crash"), text, QMessageBox::Close,
                    parent);
    // Plain text keeps paths and report contents from being read as markup.
    box.setTextFormat(Qt::PlainText);
    QString informative = QStringLiteral("Report: ") + crash.reportPath;
    if (!crash.reportSaved)
        informative += QStringLiteral(" (not written)");
    if (!crash.dumpPath.isEmpty())
        informative += QStringLiteral("\nWindows minidump: ") + crash.dumpPath;
    box.setInformativeText(informative);
    // Qt creates this label in setInformativeText, so the lookup must follow that call. The name
    // is internal to Qt, hence the test for null.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setDetailedText(crash.reportText);
    QPushButton* copy = box.addButton(QStringLiteral("Copy Report"), QMessageBox::ActionRole);
    QPushButton* open = box.addButton(QStringLiteral("Open Report Folder"), QMessageBox::ActionRole);
    box.exec();
    // Either button closes the box, so one showing carries out at most one of the two actions;
    // Close does neither.
    if (box.clickedButton() == copy) {
        QGuiApplication::clipboard()->setText(crash.reportText);
    } else if (box.clickedButton() == open) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(crash.reportPath).absolutePath()));
    }
}

}  // namespace tavlo::crash
