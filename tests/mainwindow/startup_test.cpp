/*
 * Runs the whole program repeatedly inside the test process and checks its exit codes, update
 * checks, file opening, captures and teardown order. Each run goes through tavlo::runProgram with
 * a set of hooks: started receives the live window and checker so that a test can arrange events,
 * and finished copies their state out before both are destroyed. The local runProgram wraps this
 * and returns the results as a ProgramRun, while tests that need other events fill in the hooks
 * themselves. All runs share the one object from application(), so queued files, the open-file
 * handler and the escaped error can carry over from one run to the next.
 */
#include "windowtest.h"

#include "mainwindow/mainwindow.h"
#include "startup/startup.h"
#include "startup/updatechecker.h"
#include "view/scorepage.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <stdexcept>

using tavlo::test::application;
using tavlo::test::SettingsFixture;

namespace {

// What one in-process run of the program left behind.
struct ProgramRun {
    // Stays at -1 until a code is known, which is how runProgram tells whether the terminate hook
    // has already stored one.
    int code = -1;
    QList<UpdateChecker::Check> checks;
    // Written by countSettingsOpen into the caller's own ProgramRun. The separate ProgramRun that
    // runProgram returns keeps 0 and -1 in these two fields.
    int settingsOpened = 0;
    qint64 settingsOpenedAtMs = -1;
    // Still -1 when the finished hook did not run, which tells a run without a window apart from
    // one whose cursor is on track 0.
    int track = -1;
    QString currentPath;
    QString loadingPath;
    bool loading = false;
    QSize windowSize;
    // One entry per destroyed object, in order of destruction, so comparing the whole list checks
    // both the order and that each went away exactly once.
    QStringList teardown;
};

// Runs the program with `arguments` (after the program name). Unless the
// arguments end the loop themselves, it is quit after `quitAfterMs`.
ProgramRun runProgram(const QStringList& arguments, const QString& settingsFile, int quitAfterMs = -1,
               const std::function<void(MainWindow&)>& prepare = {})
{
    TavloApplication& app = application();
    ProgramRun run;
    tavlo::StartupHooks hooks;
    hooks.settingsFile = settingsFile;
    hooks.started = [&](MainWindow& window, UpdateChecker& checker) {
        window.reportToStderr = true;
        if (prepare)
            prepare(window);
        // The exit is posted through a timer even for a delay of 0, because QCoreApplication::exit
        // has no effect before the event loop runs. With the window as context the timer dies with
        // it.
        if (quitAfterMs >= 0)
            QTimer::singleShot(quitAfterMs, &window, [&app] { app.exit(0); });
        // The destroyed signal is emitted while the checker is going away, so the entry also
        // records whether the application still held its open-file handler then. The tests expect
        // the plain "checker", meaning the handler was cleared first.
        QObject::connect(&checker, &QObject::destroyed, [&] {
            run.teardown << (app.openFileHandler ? QStringLiteral("checker, handler set")
                                                 : QStringLiteral("checker"));
        });
        QObject::connect(&window, &QObject::destroyed, [&] { run.teardown << QStringLiteral("window"); });
    };
    // Everything is copied here because the window and the checker are gone by the time
    // tavlo::runProgram returns.
    hooks.finished = [&](MainWindow& window, UpdateChecker& checker) {
        run.checks = checker.checks;
        run.track = window.scorePage->editCursor().track;
        run.currentPath = window.session.currentPath();
        run.loadingPath = window.session.loadingPath();
        run.loading = window.session.isLoading();
        run.windowSize = window.size();
        // Let a load that is still running finish before the teardown waits for it.
        try {
            // Waiting on a future rethrows an exception stored by its task. A score that failed to
            // load would otherwise throw out of this hook, so the exception is swallowed; the path
            // and loading flag were already read above.
            window.session.loadWatcher().waitForFinished();
        } catch (const std::exception&) {
        }
    };
    // Adding 100 keeps this route apart from a normal return: terminate(1) is stored as 101, so a
    // test expecting 1 also proves that the code came back as the return value.
    hooks.terminate = [&](int code) { run.code = 100 + code; };
    const int code = tavlo::runProgram(app, QStringList{QStringLiteral("tavloguitar")} + arguments, hooks);
    if (run.code < 0)
        run.code = code;
    return run;
}

// Counts the triggers of the window's own "Settings_Open" action.
std::function<void(MainWindow&)> countSettingsOpen(ProgramRun& run, QElapsedTimer& clock)
{
    // Both references are held for the length of the run, so the caller's ProgramRun and clock
    // must outlive the runProgram call that receives this function.
    return [&run, &clock](MainWindow& window) {
        QAction* action = window.actionRegistry.action(QStringLiteral("Settings_Open"));
        // A failed assertion leaves only this lambda, not the test, and the program run goes on.
        ASSERT_NE(action, nullptr);
        QObject::connect(action, &QAction::triggered, [&run, &clock] {
            ++run.settingsOpened;
            run.settingsOpenedAtMs = clock.elapsed();
        });
        // Started last, so settingsOpenedAtMs counts from the end of this preparation and not from
        // the launch of the program.
        clock.start();
    };
}

// Keeps a capture run alive: the poll is stopped before it captures.
void stopCapturePoll(MainWindow& window)
{
    // A run without such a timer passes through unchanged, so the same function can be given to
    // the cases that do not capture.
    if (auto* poll = window.findChild<QTimer*>(QStringLiteral("CapturePollTimer")))
        poll->stop();
}

}  // namespace

TEST(Startup, AutomaticUpdateCheckRunsOnceAfterHalfASecond)
{
    struct Case {
        QByteArray ini;
        QStringList arguments;
        int checks;
    };
    // Owns the folder of the capture path for the whole test, while each case below gets a fresh
    // folder and settings file of its own.
    SettingsFixture scratch;
    const QString capturePath = scratch.dir.filePath(QStringLiteral("never.png"));
    // An absent CheckUpdates key counts as true. The last two cases leave the key out as well, so
    // their count of 0 comes from the command-line option alone.
    const Case cases[] = {
        {"", {}, 1},
        {"[Startup]\nCheckUpdates=true\n", {}, 1},
        {"[Startup]\nCheckUpdates=false\n", {}, 0},
        {"", {QStringLiteral("--preferences")}, 0},
        {"", {QStringLiteral("--capture"), capturePath}, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        tavlo::test::writeFile(ini, "[Playback]\nDevice=@none\n" + QByteArray(tavlo::test::loopbackUpdateHost) + c.ini);
        // Quitting at 800 ms leaves room for a check due at about 500 ms. The capture case lasts
        // as long only because its poll is stopped.
        const ProgramRun run = runProgram(c.arguments, ini, 800, stopCapturePoll);
        const std::string label = c.ini.toStdString() + " " + c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.code, 0) << label;
        // Must be an assertion, since the block below reads the first element.
        ASSERT_EQ(run.checks.size(), c.checks) << label;
        if (c.checks == 1) {
            EXPECT_FALSE(run.checks[0].manual) << label;
            // The lower bound sits a little under 500 ms to allow for coarse timers; the upper one
            // is wide so that a slow machine does not fail the test.
            EXPECT_GE(run.checks[0].elapsedMs, 450) << label;
            EXPECT_LT(run.checks[0].elapsedMs, 5000) << label;
        }
        EXPECT_EQ(run.teardown, QStringList({QStringLiteral("checker"), QStringLiteral("window")})) << label;
    }
    EXPECT_FALSE(QFileInfo::exists(capturePath));
}

TEST(Startup, PreferencesOptionTriggersSettingsOpenOnce)
{
    SettingsFixture settings;
    {
        ProgramRun run;
        QElapsedTimer clock;
        // The counter is read from run, which the lambda refers to, and the exit code and update
        // checks from result.
        const ProgramRun result =
            runProgram({QStringLiteral("--preferences")}, settings.path, 600, countSettingsOpen(run, clock));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(run.settingsOpened, 1);
        // Shows that the action is triggered after a delay, once the event loop is running, and
        // not during start-up itself.
        EXPECT_GE(run.settingsOpenedAtMs, 140);
        EXPECT_TRUE(result.checks.isEmpty());
    }
    {
        ProgramRun run;
        QElapsedTimer clock;
        runProgram({}, settings.path, 400, countSettingsOpen(run, clock));
        EXPECT_EQ(run.settingsOpened, 0);
    }
    // Without such an action nothing happens.
    const auto removeSettingsAction = [](MainWindow& window) {
        // The registry hands the action back on removal, and deleting it here leaves nothing for
        // the option to trigger. The run must still end with 0.
        delete window.actionRegistry.remove(QStringLiteral("Settings_Open"));
    };
    EXPECT_EQ(runProgram({QStringLiteral("--preferences")}, settings.path, 400, removeSettingsAction).code, 0);
}

TEST(Startup, UpdateCheckCallbackPicksItsParent)
{
    SettingsFixture settings;
    // The manual check fails on the loopback host; its box is answered.
    tavlo::test::BoxCloser closer;
    QList<UpdateChecker::Check> checks;
    bool windowIsParent = false;
    tavlo::StartupHooks hooks;
    hooks.settingsFile = settings.path;
    hooks.started = [&](MainWindow& window, UpdateChecker&) {
        // Both checks are requested from inside the event loop, the manual one first, which fixes
        // the order in which the assertions below read them.
        QTimer::singleShot(0, &window, [&window] {
            window.services.checkForUpdates(true);
            window.services.checkForUpdates(false);
            QCoreApplication::exit(0);
        });
    };
    hooks.finished = [&](MainWindow& window, UpdateChecker& checker) {
        checks = checker.checks;
        // The parents are compared while the window still exists; after the run only the stored
        // boolean is used.
        windowIsParent = !checks.isEmpty() && checks[0].parent == &window && checks[1].parent == &window;
    };
    EXPECT_EQ(tavlo::runProgram(application(), {QStringLiteral("tavloguitar")}, hooks), 0);
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks[0].manual);
    EXPECT_FALSE(checks[1].manual);
    // No modal widget is open: the window is the parent of both.
    EXPECT_TRUE(windowIsParent);
}

TEST(Startup, CaptureOfTheEmptyScoreHasTheWindowSize)
{
    SettingsFixture settings;
    const QString png = settings.dir.filePath(QStringLiteral("empty.png"));
    QElapsedTimer clock;
    clock.start();
    // No quit delay is given, so the run has to end by itself once the image is written.
    const ProgramRun run = runProgram({QStringLiteral("--capture"), png}, settings.path);
    EXPECT_EQ(run.code, 0);
    // The capture is expected to wait a while before it grabs the window; 190 leaves some slack
    // for timer rounding.
    EXPECT_GE(clock.elapsed(), 190);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), run.windowSize);
    EXPECT_EQ(run.teardown, QStringList({QStringLiteral("checker"), QStringLiteral("window")}));
}

TEST(Startup, CaptureSelectsTheTrackOption)
{
    TAVLO_REQUIRE_CORPUS();
    SettingsFixture settings;
    const QString png = settings.dir.filePath(QStringLiteral("canon.png"));
    struct Case {
        QString track;
        int code;
        int selected;  // -1: the window is never built
    };
    // Text that names no track, or a track the score does not have, ends the
    // program with the command line's usual code for a bad value.
    const Case cases[] = {{QStringLiteral("1"), 0, 1},     {QStringLiteral("8"), 0, 8},
                          {QStringLiteral("abc"), 1, -1},  {QStringLiteral("-1"), 1, -1},
                          {QStringLiteral("1x"), 1, -1},   {QStringLiteral("9"), 1, 0},
                          {QStringLiteral("99"), 1, 0}};
    for (const Case& c : cases) {
        // An image left by the previous case would make the existence check below meaningless.
        QFile::remove(png);
        const ProgramRun run = runProgram({QStringLiteral("--capture"), png, QStringLiteral("--track"), c.track,
                                    tavlo::test::canonScore()},
                                   settings.path);
        EXPECT_EQ(run.code, c.code) << c.track.toStdString();
        EXPECT_EQ(run.track, c.selected) << c.track.toStdString();
        EXPECT_EQ(QFileInfo::exists(png), c.code == 0) << c.track.toStdString();
        // Covers the refused indices 9 and 99 too: the score did become current before the program
        // ended with 1.
        if (c.selected >= 0) {
            EXPECT_EQ(run.currentPath, QFileInfo(tavlo::test::canonScore()).absoluteFilePath());
        }
    }
}

TEST(Startup, CaptureEndsWithTwoWhenTheScoreDidNotLoad)
{
    SettingsFixture settings;
    const QString png = settings.dir.filePath(QStringLiteral("out.png"));
    // The first file has a score's extension but only ten bytes of unusable content, the second an
    // extension that is not a score's. Both must give the same code and leave no image.
    const QString bad = settings.dir.filePath(QStringLiteral("bad.gp5"));
    tavlo::test::writeFile(bad, QByteArray("0123456789"));
    const QString text = settings.dir.filePath(QStringLiteral("notes.txt"));
    tavlo::test::writeFile(text, QByteArray("not a score"));
    for (const QString& score : {bad, text}) {
        const ProgramRun run = runProgram({QStringLiteral("--capture"), png, score}, settings.path);
        EXPECT_EQ(run.code, 2) << score.toStdString();
        EXPECT_FALSE(QFileInfo::exists(png)) << score.toStdString();
    }
}

TEST(Startup, FailedCaptureSaveEndsWithThree)
{
    SettingsFixture settings;
    // Neither parent folder exists, so writing fails. The last check shows that the program does
    // not create them on the way.
    const QString png = settings.dir.filePath(QStringLiteral("missing/folder/out.png"));
    const ProgramRun run = runProgram({QStringLiteral("--capture"), png}, settings.path);
    EXPECT_EQ(run.code, 3);
    EXPECT_FALSE(QFileInfo::exists(png));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(png).absolutePath()));
}

TEST(Startup, QueuedFileOpenEventsAndThePositionalScore)
{
    SettingsFixture settings;
    const QString first = settings.dir.filePath(QStringLiteral("first.gp5"));
    const QString last = settings.dir.filePath(QStringLiteral("last.gp5"));
    const QString positional = settings.dir.filePath(QStringLiteral("positional.gp5"));
    TavloApplication& app = application();

    // A positional score wins; the queue is dropped.
    {
        // Sent before the program runs, when no handler is installed, so the application can only
        // queue the path.
        QFileOpenEvent a(first);
        QCoreApplication::sendEvent(&app, &a);
        // None of these score files is created on disk. The tests read loadingPath in the started
        // hook, which shows what was requested, not whether it loaded.
        QString started;
        // Only the first positional argument is opened.
        runProgram({positional, last}, settings.path, 0,
                   [&started](MainWindow& window) { started = window.session.loadingPath(); });
        EXPECT_EQ(started, QFileInfo(positional).absoluteFilePath());
        EXPECT_TRUE(app.pendingFiles.isEmpty());
    }
    // Without a positional score only the last queued path is loaded.
    {
        QFileOpenEvent a(first);
        // The second event is built from a URL instead of a path, so both forms must end up in the
        // queue.
        QFileOpenEvent b{QUrl::fromLocalFile(last)};
        QCoreApplication::sendEvent(&app, &a);
        QCoreApplication::sendEvent(&app, &b);
        ASSERT_EQ(app.pendingFiles.size(), 2);
        QString started;
        runProgram({}, settings.path, 0, [&started](MainWindow& window) { started = window.session.loadingPath(); });
        EXPECT_EQ(started, QFileInfo(last).absoluteFilePath());
        EXPECT_TRUE(app.pendingFiles.isEmpty());
    }
    // Later events go straight to the window.
    {
        QString started;
        int queued = -1;
        runProgram({}, settings.path, 0, [&](MainWindow& window) {
            QFileOpenEvent event(first);
            QCoreApplication::sendEvent(&app, &event);
            // sendEvent delivers synchronously, so the queue and the loading path can be read at
            // once. A size of 0 means the handler took the event directly.
            queued = int(app.pendingFiles.size());
            started = window.session.loadingPath();
        });
        EXPECT_EQ(queued, 0);
        EXPECT_EQ(started, QFileInfo(first).absoluteFilePath());
    }
    // The application outlives each window, so a handler left in place would refer to one that has
    // been destroyed.
    EXPECT_FALSE(app.openFileHandler);
}

TEST(Startup, ExceptionEscapingTheEventLoopEndsWithOne)
{
    SettingsFixture settings;
    TavloApplication& app = application();
    // The text lives in the shared application object, so it is cleared before the run and again
    // at the end of the test.
    app.escapedError.clear();
    const ProgramRun run = runProgram({QStringLiteral("--capture"), settings.dir.filePath(QStringLiteral("x.png"))},
                               settings.path, -1, [](MainWindow& window) {
                                   // The zero timer fires well before the capture could finish, so
                                   // the exception is what ends the run. The teardown must still
                                   // follow the normal order.
                                   QTimer::singleShot(0, &window, [] { throw std::runtime_error("boom"); });
                               });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(app.escapedError, QStringLiteral("boom"));
    EXPECT_EQ(run.teardown, QStringList({QStringLiteral("checker"), QStringLiteral("window")}));
    app.escapedError.clear();
}

TEST(Startup, CloseApplicationCallbackWaitsForACleanIdleWindow)
{
    SettingsFixture settings;
    bool stayedOpenWhileLoading = false;
    bool stayedOpenWhileSaving = false;
    tavlo::StartupHooks hooks;
    hooks.settingsFile = settings.path;
    hooks.started = [&](MainWindow& window, UpdateChecker& checker) {
        QTimer::singleShot(0, &window, [&] {
            // Each state is switched on alone, and loading is reset before saving is set, so each
            // flag is shown to block the close by itself.
            window.session.setLoading(true);
            checker.closeApplication();
            stayedOpenWhileLoading = window.isVisible();
            window.session.setLoading(false);
            window.session.setSaving(true);
            checker.closeApplication();
            stayedOpenWhileSaving = window.isVisible();
            window.session.setSaving(false);
            // Closing the last window ends the event loop normally.
            checker.closeApplication();
        });
        // A safety net: the test fails on the exit code rather than hanging.
        QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(7); });
    };
    // 0 means that the final close ended the loop; 7 would come from the safety net.
    EXPECT_EQ(tavlo::runProgram(application(), {QStringLiteral("tavloguitar")}, hooks), 0);
    EXPECT_TRUE(stayedOpenWhileLoading);
    EXPECT_TRUE(stayedOpenWhileSaving);
}
