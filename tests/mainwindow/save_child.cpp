// The child process of the interrupted-save test: a main window opens the
// score, commits one edit and saves it over the same file, with the backup
// settings of the given settings file. It prints "saving" as soon as the
// status bar shows that the save runs, then "saved <sha256>" when the save
// succeeded, or "failed <text>" and exit code 1.
//
// Usage: save_child <score> <settings file>

#include "mainwindow/mainwindow.h"
#include "shell/application.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Runs the event loop until `done` holds.
void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: save_child <score> <settings file>\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    TavloApplication app(argc, argv);
    const QString score = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    auto window = std::make_unique<MainWindow>(QString::fromLocal8Bit(argv[2]));
    window->reportToStderr = true;

    window->load(score, false);
    waitFor([&] { return !window->session.isLoading(); });
    if (window->session.currentPath() != score) {
        say(QStringLiteral("failed to open"));
        return 1;
    }

    // One edit: the first note of track 1, bar 1 moves up a fret.
    tavlo::Json measure = window->session.score()->document.at("song").at("tracks").at(0).at("measures").at(0);
    tavlo::Json& note = measure["voices"][0]["beats"][0]["notes"][0];
    note["value"] = note.value("value", 0) + 1;
    window->commitSingleMeasure(QStringLiteral("Fret"), 0, 0, measure, {0, 0, 0, 0, 1}, false);
    if (window->session.undoStack().isClean()) {
        say(QStringLiteral("failed to edit"));
        return 1;
    }

    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, [](const QString& message) {
        if (message == QLatin1String("Saving GP5 score"))
            say(QStringLiteral("saving"));
    });
    window->saveScore(false);
    waitFor([&] { return !window->session.isSaving(); });
    if (!window->session.undoStack().isClean()) {
        say(QStringLiteral("failed ") + window->statusBar()->currentMessage());
        return 1;
    }
    QFile file(score);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("failed to read back"));
        return 1;
    }
    say(QStringLiteral("saved ") +
        QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    return 0;
}
