#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class MainWindow;
class TavloApplication;
class UpdateChecker;

namespace tavlo {

// What a caller of runProgram may watch or change; every member may be empty.
struct StartupHooks {
    // Settings file to use instead of tavlo::settingsFilePath().
    QString settingsFile;
    // After the start-up timers are set, before the event loop runs.
    std::function<void(MainWindow&, UpdateChecker&)> started;
    // After the event loop returned, before the teardown.
    std::function<void(MainWindow&, UpdateChecker&)> finished;
    // Ends the process at once with a code (default: _exit). Used when a
    // capture gave up on a load that never finishes: waiting for that task
    // at teardown would keep the process alive.
    std::function<void(int code)> terminate;
};

// Reports an error that ended start-up or the event loop: title "Startup
// error" and the text on stderr, and in a critical box unless `quiet`.
void reportStartupError(const QString& text, bool quiet);

// The program after its application object exists: identity, command line,
// settings, main window, update checker, the score to open, the start-up
// timers, the event loop and the teardown. Returns the exit code: the event
// loop's result (0 after a close or a capture), 1 after a start-up error or
// an exception that escaped the event loop, 2 when a capture finds no loaded
// score, 3 when the capture cannot be saved. Help, version and command-line
// errors end the process through the parser.
int runProgram(TavloApplication& app, const QStringList& arguments, const StartupHooks& hooks = {});

}  // namespace tavlo
