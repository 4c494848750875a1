/*
 * Runs the program from parsed arguments to exit code: it builds the main window and the update
 * checker, wires them together, starts the event loop and takes everything down in a fixed order.
 * In capture mode a timer polls until the score is loaded, saves an image of the window and ends
 * the loop with an exit code of its own. The capture's shared state tells runProgram afterwards
 * whether loading timed out, in which case the normal teardown is bypassed. Errors go to stderr,
 * and also to a message box unless a capture is running.
 */
#include "startup/startup.h"

#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "shell/commandline.h"
#include "shell/crash.h"
#include "dialogs/preferencesdialog.h"
#include "shell/settings.h"
#include "startup/updatechecker.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace tavlo {

namespace {

constexpr int capturePollMs = 50;
// At one poll every 50 ms this allows about 600 polls before giving up.
constexpr int captureTimeoutMs = 30000;
constexpr int captureDelayMs = 150;

void printError(const QString& text)
{
    // Flushed at once, since the process may end through _exit, which does not flush stdio
    // buffers.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Writes "first-paint" to stderr when the window (or the score view inside
// it) is painted for the first time.
class FirstPaintTrace : public QObject {
public:
    using QObject::QObject;

    // One filter serves both the window and its central widget; the shared flag limits the output
    // to one line, whichever paints first. The event itself is passed on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done && event->type() == QEvent::Paint) {
            done = true;
            std::fputs("first-paint\n", stderr);
            std::fflush(stderr);
        }
        return QObject::eventFilter(watched, event);
    }

    bool done = false;
};

// Owned jointly by the timer's handler and runProgram, so the result can still be read after the
// event loop has ended.
struct CaptureState {
    QElapsedTimer clock;
    bool timedOut = false;
};

// Saves the whole window as an image; false when the file could not be
// written (nothing is left behind then).
bool saveCapture(MainWindow& window, const QString& path)
{
    // A size of -1 by -1 makes grab() take everything down to the bottom right corner.
    const QPixmap pixmap = window.grab(QRect(QPoint(0, 0), QSize(-1, -1)));
    // The suffix picks the image format: "shot.jpg" is written as jpg, and "shot" without a suffix
    // as png.
    QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (format.isEmpty())
        format = "png";
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves an existing image intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!pixmap.save(&file, format.constData())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The exit codes are 0 for a saved image, 1 for a track out of range, 2 for a score that did not
// load and 3 for a failed save. The timer belongs to the window and goes with it.
void startCapturePoll(TavloApplication& app, MainWindow& window, const QString& capturePath,
                      const QString& wantedScore, int track, const std::shared_ptr<CaptureState>& state)
{
    auto* timer = new QTimer(&window);
    timer->setObjectName(QStringLiteral("CapturePollTimer"));
    state->clock.start();
    QObject::connect(timer, &QTimer::timeout, &window, [&app, &window, timer, capturePath, wantedScore, track,
                                                         state] {
        // The time limit counts only while no score is ready; a score found ready at a late poll
        // is still captured.
        if (!window.session.score() || window.session.isLoading()) {
            if (state->clock.elapsed() > captureTimeoutMs) {
                timer->stop();
                state->timedOut = true;
                printError(QStringLiteral("No score was loaded within %1 ms.").arg(captureTimeoutMs));
                app.exit(2);
            }
            return;
        }
        timer->stop();
        // Another score may be open if the wanted one failed to load; without this test its
        // picture would pass for the right one.
        if (!wantedScore.isEmpty() && window.session.currentPath() != wantedScore) {
            printError(QStringLiteral("The score %1 was not loaded; nothing was captured.").arg(wantedScore));
            app.exit(2);
            return;
        }
        // This range can be tested only now that the score is known: with four tracks the highest
        // valid index is 3.
        if (track >= static_cast<int>(window.session.score()->tracks.size())) {
            printError(badOptionValueMessage(QStringLiteral("track"), QString::number(track))
                       + QStringLiteral(" The score has %1 tracks.").arg(window.session.score()->tracks.size()));
            app.exit(1);
            return;
        }
        window.selectTrack(track);
        QTimer::singleShot(captureDelayMs, &window, [&app, &window, capturePath] {
            if (saveCapture(window, capturePath)) {
                app.exit(0);
            } else {
                printError(QStringLiteral("Could not save the capture to %1").arg(capturePath));
                app.exit(3);
            }
        });
    });
    timer->start(capturePollMs);
}

}  // namespace

void reportStartupError(const QString& text, bool quiet)
{
    printError(QStringLiteral("Startup error: %1").arg(text));
    if (quiet)
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Startup error"), text, QMessageBox::Ok);
    // Plain text keeps error messages containing angle brackets from being shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int runProgram(TavloApplication& app, const QStringList& arguments, const StartupHooks& hooks)
{
    applyApplicationIdentity();
    crash::installHandlers();
    const crash::PreviousCrash previousCrash = crash::collectPreviousCrash();

    CommandLine commandLine;
    commandLine.parser.process(arguments);
    const bool capture = commandLine.parser.isSet(commandLine.capture);
    const bool openPreferences = commandLine.parser.isSet(commandLine.preferences);
    // Only the form of the number is tested here, before a window exists; the capture compares it
    // with the score's tracks later.
    if (commandLine.parser.isSet(commandLine.track) && !isTrackIndexText(commandLine.parser.value(commandLine.track))) {
        printError(badOptionValueMessage(QStringLiteral("track"), commandLine.parser.value(commandLine.track)));
        return 1;
    }

    const QString settingsFile = hooks.settingsFile.isEmpty() ? settingsFilePath() : hooks.settingsFile;

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<UpdateChecker> checker;
    // The file handler goes first because it holds a pointer to the window. The checker goes
    // before the window, which was given to it as parent: a parent deletes its children, and the
    // unique_ptr would then delete the checker again.
    auto teardown = [&] {
        app.openFileHandler = nullptr;
        checker.reset();
        window.reset();
    };
    auto state = std::make_shared<CaptureState>();
    int code = 0;
    try {
        window = std::make_unique<MainWindow>(settingsFile);
        // Nobody answers a box during a capture: messages go to stderr.
        window->reportToStderr = capture;
        if (!previousCrash.reportText.isEmpty() && !capture) {
            MainWindow* parent = window.get();
            // The zero timer delays the report until the event loop runs, by which time the window
            // has been shown.
            QTimer::singleShot(0, parent, [parent, previousCrash] { crash::showPreviousCrash(previousCrash, parent); });
        }

        checker = std::make_unique<UpdateChecker>(window.get(), window->settingsFile);
        MainWindow* w = window.get();
        UpdateChecker* c = checker.get();
        checker->closeApplication = [w] {
            // Loading, saving or unsaved changes each block the closing. It is a function because
            // the answer is needed again later.
            auto idle = [w] { return !w->session.isLoading() && !w->session.isSaving() && w->session.undoStack().isClean(); };
            if (!idle())
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                w->close();
                return;
            }
            // Only a preferences dialog without changes gives way.
            auto* preferences = qobject_cast<PreferencesDialog*>(modal);
            if (!preferences || preferences->isDirty())
                return;
            preferences->reject();
            // The dialog has to return from its own event loop before the window closes. By then
            // another dialog may have opened or a load begun, so both conditions are tested again.
            QTimer::singleShot(0, w, [w, idle] {
                if (!QApplication::activeModalWidget() && idle())
                    w->close();
            });
        };
        // The update dialog writes "Startup/CheckUpdates" itself; the window's
        // record follows so that its next whole save keeps the choice.
        checker->checkUpdatesChanged = [w](bool on) { w->setCheckUpdates(on); };
        window->services.checkForUpdates = [w, c](bool manual) {
            // A manual check started from a modal dialog uses that dialog as parent, so that its
            // messages are not blocked behind it.
            QWidget* modal = QApplication::activeModalWidget();
            c->check(manual, manual && modal ? modal : w);
        };
        app.openFileHandler = [w](const QString& path) { w->load(path, true); };

        if (qEnvironmentVariableIntValue("TAVLO_STARTUP_TRACE") == 1) {
            auto* trace = new FirstPaintTrace(window.get());
            window->installEventFilter(trace);
            if (window->centralWidget())
                window->centralWidget()->installEventFilter(trace);
        }
        window->show();
        if (commandLine.parser.isSet(commandLine.dark))
            window->applyTheme(true);

        const QString positional = commandLine.score();
        const QString startupScore = app.takeStartupScore(positional);
        if (!startupScore.isEmpty())
            window->load(startupScore, true);

        if (openPreferences) {
            // The action is looked up by object name; if none is found, nothing opens.
            QTimer::singleShot(150, w, [w] {
                const QList<QAction*> found = w->findChildren<QAction*>(QStringLiteral("Settings_Open"));
                if (!found.isEmpty())
                    found.first()->trigger();
            });
        }
        if (!capture && !openPreferences && readCheckUpdatesSetting(checker->settingsFile)) {
            // The window is the timer's context, which covers its own lifetime but not the
            // checker's; the guarded pointer covers that.
            QPointer<UpdateChecker> guarded(c);
            QTimer::singleShot(500, w, [w, guarded] {
                if (guarded)
                    guarded->check(false, w);
            });
        }
        if (capture) {
            // Made absolute for the comparison with the session's path. Without a score argument
            // it stays empty and any loaded score is accepted.
            const QString wanted = positional.isEmpty() ? QString() : QFileInfo(positional).absoluteFilePath();
            startCapturePoll(app, *window, commandLine.parser.value(commandLine.capture), wanted,
                             commandLine.trackIndex(), state);
        }
        if (hooks.started)
            hooks.started(*window, *checker);

        code = app.exec();

        if (hooks.finished)
            hooks.finished(*window, *checker);
    } catch (const std::exception& error) {
        // Teardown comes before the report, whose message box runs an event loop in which the
        // window's pending timers could still fire.
        teardown();
        reportStartupError(QString::fromUtf8(error.what()), capture);
        return 1;
    }

    // _exit skips destructors and exit handlers, so nothing waits for the load. A terminate hook
    // that returns lets the normal teardown below go ahead.
    if (state->timedOut) {
        // The load task may never return; a capture has nothing to save.
        if (hooks.terminate)
            hooks.terminate(2);
        else
            ::_exit(2);
    }
    // The process ends next: the score's memory goes with it.
    window->session.keepScoreUntilExit();
    teardown();
    // An error recorded by the application overrides the loop's exit code, even 0, and is reported
    // once the window is gone.
    if (!app.escapedError.isEmpty()) {
        reportStartupError(app.escapedError, capture);
        return 1;
    }
    return code;
}

}  // namespace tavlo
