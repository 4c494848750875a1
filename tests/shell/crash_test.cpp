/*
 * Tests crash reporting from both ends: what a dying process leaves behind, and what the next
 * start makes of it. Fatal events run in a spawned child, because the signal has to end a process
 * for real; runChild gives that child a temporary data folder and hands back its wait status and
 * report folder. The guard and stage tests run inside the test process and share one process-wide
 * record, so they reset it first. The tests of collectPreviousCrash need no crash: they plant a
 * reason file and compare the dated report made from it.
 */
#include "shelltest.h"

#include "shell/crash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

using namespace tavlo;

namespace {

// A missing or unreadable file gives an empty array, just as an empty file does, so tests that
// care about the difference check for existence separately.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clears the process-wide record between cases.
void resetRecord()
{
    // Only the operation fields are cleared; the folder, version and reason path that
    // installHandlers fills in stay as they are.
    crash::Record& r = crash::record();
    r.active = false;
    r.operation = r.nested = r.stage = 0;
    r.bars = r.tracks = r.track = r.bar = 0;
    r.undoBytes = 0;
}

// status is the raw value from waitpid, not an exit code, and has to be taken apart with the WIF
// macros. Its default of 0 reads as a normal exit, so a child that never started fails the
// WIFSIGNALED checks.
struct ChildResult {
    int status = 0;
    QString folder;
};

// Runs the crash child with a temporary data folder; returns its wait status.
ChildResult runChild(const QTemporaryDir& data, const std::vector<std::string>& arguments)
{
    // The inherited XDG_DATA_HOME is dropped before the new one is added, so the child sees
    // exactly one value and writes inside the temporary folder.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0)
            env.emplace_back(*e);
    }
    env.push_back("XDG_DATA_HOME=" + data.path().toStdString());
    // The pointers go into the strings of env, so env must be complete by now: a later push_back
    // could move the strings and leave the pointers dangling. The same holds for args and argv
    // below.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    // posix_spawn finds the end of both arrays by a null pointer.
    envp.push_back(nullptr);
    // The first element becomes the child's argv[0], so the mode arrives as argv[1] and the
    // optional version as argv[2].
    std::vector<std::string> args{TAVLO_CRASH_CHILD};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildResult result;
    // The middle part of the path is the application name the child sets before it installs its
    // handlers; the two must stay equal.
    result.folder = data.path() + QStringLiteral("/Tavlo Guitar/crash-reports");
    pid_t pid = 0;
    if (posix_spawn(&pid, TAVLO_CRASH_CHILD, nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << TAVLO_CRASH_CHILD;
        return result;
    }
    // A signal delivered to the test process can interrupt the wait, which is then simply
    // repeated. Other errors end the loop.
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// 1.5.12 is the version the child falls back to when it gets no second argument.
constexpr const char* header11 = "Fatal POSIX signal: 11\nApplication version: 1.5.12\n";

}  // namespace

TEST(CrashChildren, EachFatalEventLeavesItsReasonAndDiesByItsSignal)
{
    struct Case {
        const char* mode;
        // Null passes no version argument at all, while an empty string passes an empty one. The
        // child counts its arguments, so the first gives 1.5.12 and the second an empty version.
        const char* version;
        int signal;
        QByteArray expected;  // "%PAGE%" stands for the page address
    };
    // The numbers in the kill modes are those of Linux, where 7 is SIGBUS. In the guard case the
    // child passes track 0 and bar 9, and the text counts from one: Track 1, Bar 10.
    const Case cases[] = {
        {"protnone", nullptr, SIGSEGV, QByteArray(header11) + "Fault address: 0x%PAGE%\n"},
        // A fault at address 0 has no address line.
        {"null", nullptr, SIGSEGV, header11},
        // Sent signals carry the sender's pid and uid in place of an address.
        {"kill11", nullptr, SIGSEGV, header11},
        {"kill7", nullptr, SIGBUS, "Fatal POSIX signal: 7\nApplication version: 1.5.12\n"},
        {"kill4", nullptr, SIGILL, "Fatal POSIX signal: 4\nApplication version: 1.5.12\n"},
        {"kill8", nullptr, SIGFPE, "Fatal POSIX signal: 8\nApplication version: 1.5.12\n"},
        {"kill6", nullptr, SIGABRT, "Fatal POSIX signal: 6\nApplication version: 1.5.12\n"},
        // abort() after the terminate reason: the SIGABRT handler writes nothing more.
        {"terminate", nullptr, SIGABRT, "Uncaught C++ exception (std::terminate)\nApplication version: 1.5.12\n"},
        {"guard", nullptr, SIGSEGV,
         QByteArray(header11)
             + "Active operation: Insert bar\nNested operation: Right Arrow at end of score\n"
               "Last stage: Modifying score\nBars: 12\nTracks: 3\nTrack: 1\nBar: 10\nUndo history (bytes): 4096\n"},
        {"kill11", "", SIGSEGV, "Fatal POSIX signal: 11\nApplication version: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir data;
        std::vector<std::string> arguments{c.mode};
        if (c.version)
            arguments.emplace_back(c.version);
        const ChildResult child = runChild(data, arguments);
        // The printed status tells how the child got away: 64 to 66 are its own set-up failures,
        // and 70 means that it outlived the fatal event. A failed ASSERT leaves the whole test, so
        // the remaining cases do not run.
        ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << (WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1);
        EXPECT_EQ(WTERMSIG(child.status), c.signal);
        const QString reason = child.folder + QStringLiteral("/crash-reason.txt");
        QByteArray expected = c.expected;
        // Only the protnone mode writes page.txt, with 16 upper-case hex digits. In the other
        // modes the file is missing and the replacement is empty, but their expected text has no
        // placeholder to replace.
        expected.replace("%PAGE%", readAll(child.folder + QStringLiteral("/page.txt")));
        EXPECT_EQ(readAll(reason).toStdString(), expected.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(reason.toLocal8Bit().constData(), &st), 0);
        // The mask removes the file type bits. What remains must be read and write for the owner
        // and nothing for anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // A version of 200 bytes is written as its first 95.
    QTemporaryDir data;
    const std::string longVersion(200, 'v');
    const ChildResult child = runChild(data, {"kill11", longVersion});
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(readAll(child.folder + QStringLiteral("/crash-reason.txt")).toStdString(),
              "Fatal POSIX signal: 11\nApplication version: " + std::string(95, 'v') + "\n");
}

TEST(CrashRecord, GuardsAndStages)
{
    resetRecord();
    crash::Record& r = crash::record();
    crash::setStage(crash::Stage::Retiming);
    EXPECT_EQ(r.stage, 0u) << "no guard, no stage";
    {
        crash::OperationGuard outer(crash::Operation::InsertBar, 12, 3, 1, 4, 777);
        // The outer guard sets everything at once: InsertBar is stored as 2, and the stage starts
        // at 1 without a call to setStage.
        EXPECT_TRUE(r.active.load());
        EXPECT_EQ(r.operation, 2u);
        EXPECT_EQ(r.stage, 1u);
        EXPECT_EQ(r.bars, 12);
        EXPECT_EQ(r.undoBytes, 777u);
        crash::setStage(crash::Stage::ModifyingScore);
        {
            // The odd numbers differ from those of the outer guard, so a nested guard that
            // overwrote them would show up as 99 bars instead of 12.
            crash::OperationGuard nested(crash::Operation::RightArrowAtEnd, 99, 99, 9, 9, 9);
            EXPECT_EQ(r.nested, 1u);
            EXPECT_EQ(r.bars, 12) << "a nested guard records only itself";
            EXPECT_EQ(r.operation, 2u);
        }
        // Leaving the inner scope clears only the nested field. The outer operation stays active,
        // and its stage is still the 6 set by ModifyingScore.
        EXPECT_EQ(r.nested, 0u);
        EXPECT_EQ(r.operation, 2u);
        EXPECT_EQ(r.stage, 6u);
        EXPECT_TRUE(r.active.load());
    }
    EXPECT_FALSE(r.active.load());
    EXPECT_EQ(r.operation, 0u);
    EXPECT_EQ(r.stage, 0u);
    // With the outer guard gone, a stage is ignored again, as it was before the first guard.
    crash::setStage(crash::Stage::Completed);
    EXPECT_EQ(r.stage, 0u);
}

TEST(CrashRecord, UnknownValuesAreWrittenAsNoneAndIdle)
{
    resetRecord();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The text goes straight to the file descriptor. readAll opens the file again by name, so the
    // position of this handle does not matter.
    crash::writeCrashReason(file.handle());
    file.flush();
    EXPECT_EQ(readAll(file.fileName()), QByteArray()) << "nothing without an active operation";

    crash::Record& r = crash::record();
    // The fields are set by hand, because a guard takes only values of the enumeration. 99 and 42
    // have no name and come out as None and Idle, while the nested 3 is a known operation and
    // keeps its name.
    r.active = true;
    r.operation = 99;
    r.nested = 3;
    r.stage = 42;
    r.bars = 2;
    r.tracks = 1;
    // Track and bar are stored from zero and written from one, so 0 and 0 appear as 1 and 1.
    r.track = 0;
    r.bar = 0;
    // The largest 64-bit value, with its 20 digits, must be written in full.
    r.undoBytes = 18446744073709551615ull;
    crash::writeCrashReason(file.handle());
    // The active record would leak into other tests of this process, so it is cleared before the
    // result is checked.
    resetRecord();
    EXPECT_EQ(readAll(file.fileName()).toStdString(),
              "Active operation: None\nNested operation: Undo insert bar\nLast stage: Idle\nBars: 2\nTracks: 1\n"
              "Track: 1\nBar: 1\nUndo history (bytes): 18446744073709551615\n");
}

TEST(CrashReport, PreviousCrashBecomesADatedReport)
{
    test::application();
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString reason = folder + QStringLiteral("/crash-reason.txt");
    const QDateTime now(QDate(2024, 3, 5), QTime(6, 7, 8, 9), Qt::UTC);
    // The name is built from the UTC time down to the millisecond, padded with zeros: 6:07:08 and
    // 9 ms become 060708-009.
    const QString base = folder + QStringLiteral("/crash-20240305-060708-009");

    EXPECT_TRUE(crash::collectPreviousCrash(folder, now).reportText.isEmpty()) << "no reason file, no report";

    test::writeFile(reason, "Fatal POSIX signal: 11\nApplication version: 1.5.12\n");
    const crash::PreviousCrash first = crash::collectPreviousCrash(folder, now);
    const QString expected = QStringLiteral(
                                 "Tavlo Guitar terminated unexpectedly on the previous run.\n\nFatal POSIX signal: "
                                 "11\nApplication version: 1.5.12\n\nReport: ")
                             + base + QStringLiteral(".txt\n");
    // The report ends with its own path, and the text returned to the caller is the same as the
    // text in the file.
    EXPECT_EQ(first.reportText, expected);
    EXPECT_EQ(first.reportPath, base + QStringLiteral(".txt"));
    EXPECT_TRUE(first.dumpPath.isEmpty());
    EXPECT_TRUE(first.reportSaved);
    EXPECT_EQ(QString::fromUtf8(readAll(first.reportPath)), expected);
    // Once the report is saved the reason file is gone, so one crash is reported once. The second
    // call below, one second later, finds nothing.
    EXPECT_FALSE(QFile::exists(reason));

    const crash::PreviousCrash second = crash::collectPreviousCrash(folder, now.addSecs(1));
    EXPECT_TRUE(second.reportText.isEmpty());
    EXPECT_TRUE(second.reportPath.isEmpty());
    EXPECT_TRUE(second.dumpPath.isEmpty());
}

TEST(CrashReport, DumpIsRenamedOrReportedUnderItsOldName)
{
    test::application();
    const QDateTime now(QDate(2024, 3, 5), QTime(6, 7, 8, 9), Qt::UTC);
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "rename fails" : "rename works");
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString base = folder + QStringLiteral("/crash-20240305-060708-009");
        const QString oldDump = folder + QStringLiteral("/last-crash.dmp");
        test::writeFile(folder + QStringLiteral("/crash-reason.txt"), "reason\n");
        test::writeFile(oldDump, "MDMP");
        // A folder that already has the new name makes the rename fail whoever runs the test.
        if (blocked)
            QDir().mkpath(base + QStringLiteral(".dmp"));
        const crash::PreviousCrash crash = crash::collectPreviousCrash(folder, now);
        const QString dump = blocked ? oldDump : base + QStringLiteral(".dmp");
        EXPECT_EQ(crash.dumpPath, dump);
        // The check for a plain file matters in the blocked case: the dump must still be there
        // under its old name, not just be named in the report.
        EXPECT_EQ(QFileInfo(dump).isFile(), true);
        EXPECT_TRUE(crash.reportText.endsWith(QStringLiteral("reason\n\nWindows minidump: ") + dump
                                              + QStringLiteral("\nReport: ") + base + QStringLiteral(".txt\n")));
    }
}

TEST(CrashReport, FailedWriteKeepsTheReasonFile)
{
    test::application();
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDateTime now(QDate(2024, 3, 5), QTime(6, 7, 8, 9), Qt::UTC);
    const QString reportPath = folder + QStringLiteral("/crash-20240305-060708-009.txt");
    // A folder where the report would go: the write fails, also as root.
    ASSERT_TRUE(QDir().mkpath(reportPath));
    test::writeFile(folder + QStringLiteral("/crash-reason.txt"), "reason\n");
    const crash::PreviousCrash crash = crash::collectPreviousCrash(folder, now);
    EXPECT_FALSE(crash.reportSaved);
    // The path is filled in although nothing was saved there, so reportSaved is the field that
    // tells whether the file exists.
    EXPECT_EQ(crash.reportPath, reportPath);
    EXPECT_TRUE(crash.reportText.contains(QStringLiteral("reason\n")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/crash-reason.txt"))) << "the next start tries again";
}

TEST(CrashReport, ReadsAtMostSixtyFourKibibytesOfTheReason)
{
    test::application();
    QTemporaryDir dir;
    // The 100 bytes of 'b' lie past the limit, so a single one in the report would show that too
    // much was read.
    test::writeFile(dir.filePath(QStringLiteral("crash-reason.txt")), QByteArray(65536, 'a') + QByteArray(100, 'b'));
    const crash::PreviousCrash crash = crash::collectPreviousCrash(dir.path(), QDateTime::currentDateTimeUtc());
    const QString header = QStringLiteral("Tavlo Guitar terminated unexpectedly on the previous run.\n\n");
    ASSERT_TRUE(crash.reportText.startsWith(header));
    // 65537 characters are compared: the 65536 kept ones and the line break after them, which
    // stands where the first 'b' would be.
    EXPECT_EQ(crash.reportText.mid(header.size(), 65537), QString(65536, QLatin1Char('a')) + QLatin1Char('\n'));
}

TEST(CrashReport, InstallHandlersPreparesTheCrashFolder)
{
    QTemporaryDir data;
    // The variable has to be set before installHandlers runs, because the crash folder is placed
    // below it.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    test::application();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5.12"));
    const QString folder = data.path() + QStringLiteral("/Tavlo Guitar/crash-reports");
    // Two of these three files are leftovers that installHandlers removes by name. The third shows
    // that it does not empty the folder.
    test::writeFile(folder + QStringLiteral("/operation-in-progress.txt"), "x");
    test::writeFile(folder + QStringLiteral("/last-operation.txt"), "x");
    test::writeFile(folder + QStringLiteral("/other.txt"), "x");
    crash::installHandlers();
    // The checks from here on are EXPECT, not ASSERT, so a failure does not skip the clean-up at
    // the end.
    EXPECT_EQ(crash::record().crashFolder, folder);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/operation-in-progress.txt")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/last-operation.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/other.txt")));
    EXPECT_STREQ(crash::record().version, "1.5.12");
    // The record holds the path in the local 8-bit encoding, so it is decoded for the comparison.
    EXPECT_EQ(QString::fromLocal8Bit(crash::record().reasonPath), folder + QStringLiteral("/crash-reason.txt"));
    EXPECT_EQ(crash::reportFilePath("x.txt"), folder + QStringLiteral("/x.txt"));
    // Put the default handlers back for the rest of this process.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, SIG_DFL);
    std::set_terminate(nullptr);
    qunsetenv("XDG_DATA_HOME");
}

TEST(CrashChildren, PlantedLinkIsNotFollowed)
{
    QTemporaryDir data;
    const QString folder = data.path() + QStringLiteral("/Tavlo Guitar/crash-reports");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString victim = data.filePath(QStringLiteral("victim.txt"));
    test::writeFile(victim, "keep me");
    // The link has the exact name of the reason file. Had the handler opened it and written
    // through it, the text of victim.txt would have changed.
    ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/crash-reason.txt")));
    const ChildResult child = runChild(data, {"kill11"});
    ASSERT_TRUE(WIFSIGNALED(child.status));
    // The link must not keep the child from dying by the signal it was sent.
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    EXPECT_EQ(readAll(victim), QByteArray("keep me"));
}
