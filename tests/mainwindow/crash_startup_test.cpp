/*
 * Starts the whole program several times inside one test process and checks what becomes of a
 * crash-reason.txt planted before the start. A run gets a settings file and an optional quit
 * timer, a BoxCloser gathers the titles of the boxes shown meanwhile, and the crash-*.txt files
 * are counted afterwards. The runs share one data folder, so their order matters: the count goes
 * from one to two and then stays.
 */
#include "windowtest.h"

#include "mainwindow/mainwindow.h"
#include "shell/crash.h"
#include "startup/startup.h"

#include <QDir>
#include <QTest>
#include <QTimer>

using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;

namespace {

// One in-process run of the program; quit after `quitAfterMs` unless the
// arguments end it (a capture).
int runOnce(const QStringList& arguments, const QString& settingsFile, int quitAfterMs)
{
    TavloApplication& app = application();
    tavlo::StartupHooks hooks;
    hooks.settingsFile = settingsFile;
    hooks.started = [&](MainWindow& window, UpdateChecker&) {
        window.reportToStderr = true;
        // A negative value sets no timer, so that run has to end by itself. With the window as
        // context, the timer cannot fire after the window is gone.
        if (quitAfterMs >= 0)
            QTimer::singleShot(quitAfterMs, &window, [&app] { app.exit(0); });
    };
    // The program name goes first, as in argv.
    return tavlo::runProgram(app, QStringList{QStringLiteral("tavloguitar")} + arguments, hooks);
}

// The pattern matches crash-reason.txt as well, so the counts hold only once the reason file is
// gone.
QStringList reports(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("crash-*.txt")}, QDir::Files);
}

}  // namespace

TEST(StartupCrashReport, OfferedOnceAndNeverUnderCapture)
{
    application();
    SettingsFixture settings;
    const QString folder = tavlo::crash::crashFolder();
    ASSERT_FALSE(folder.startsWith(QDir::homePath() + QStringLiteral("/.local"))) << "tests use a temporary data folder";
    // Leftover reports would spoil the absolute counts below.
    QDir(folder).removeRecursively();
    const QString reason = folder + QStringLiteral("/crash-reason.txt");

    // A capture turns the record into a report but shows no box.
    tavlo::test::writeFile(reason, "Fatal POSIX signal: 11\nApplication version: 1.5.12\n");
    {
        BoxCloser closer;
        const int code = runOnce({QStringLiteral("--capture"), settings.dir.filePath(QStringLiteral("out.png"))},
                                 settings.path, -1);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(closer.titles.isEmpty()) << closer.titles.join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_FALSE(QFile::exists(reason));
    EXPECT_EQ(reports(folder).size(), 1);

    // A normal start offers the report once.
    QTest::qWait(2);  // a new millisecond, a new report name
    tavlo::test::writeFile(reason, "Fatal POSIX signal: 6\nApplication version: 1.5.12\n");
    {
        BoxCloser closer;
        EXPECT_EQ(runOnce({}, settings.path, 400), 0);
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Previous Tavlo Guitar crash")});
    }
    EXPECT_FALSE(QFile::exists(reason));
    EXPECT_EQ(reports(folder).size(), 2);
    {
        // Without a new reason file there is neither a box nor another report.
        BoxCloser closer;
        EXPECT_EQ(runOnce({}, settings.path, 200), 0);
        EXPECT_TRUE(closer.titles.isEmpty());
    }
    EXPECT_EQ(reports(folder).size(), 2);
}
