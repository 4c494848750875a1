// The other program of the two-process clipboard test, on the X display the
// test started.
//
//   clipboard_peer copy <score> <settings file>
//     copies bars 1-2 of track 1, prints "copied" and keeps serving the
//     clipboard until its standard input closes;
//   clipboard_peer paste <score> <settings file> <out.json>
//     pastes the clipboard's bars at bar 1 of track 1, writes the score
//     document to out.json, undoes the paste and prints "pasted <same>"
//     with same 1 when the undo gave the document back byte for byte.

#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "view/scorepage.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (!((mode == QLatin1String("copy") && argc == 4) || (mode == QLatin1String("paste") && argc == 5))) {
        std::fputs("usage: clipboard_peer copy|paste <score> <settings file> [out.json]\n", stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
    TavloApplication app(argc, argv);
    const QString score = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    auto window = std::make_unique<MainWindow>(QString::fromLocal8Bit(argv[3]));
    window->reportToStderr = true;
    window->load(score, false);
    waitFor([&] { return !window->session.isLoading(); });
    if (!window->session.score()) {
        say(QStringLiteral("failed to open"));
        return 1;
    }
    // Accepts the bars dialog with its preset range.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() &&
                                                              dialog->objectName().endsWith(QLatin1String("BarsDialog")))
                dialog->accept();
    });
    answer.start();
    ScorePage& page = *window->scorePage;
    window->selectTrack(0);
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 0; moved.beat = 0; page.setCursor(moved); }
    page.testProbes().cachedCursorTick() = -1;

    if (mode == QLatin1String("copy")) {
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.wholeBars = true; range.anchorBar = 0; range.endBar = 1; page.setSelection(range); }
        window->dialogCommand(QStringLiteral("Edit_Copy"), nullptr);
        if (window->statusBar()->currentMessage() != QLatin1String("Bars copied")) {
            say(QStringLiteral("failed to copy"));
            return 1;
        }
        say(QStringLiteral("copied"));
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&input] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                input.setEnabled(false);
                QCoreApplication::quit();
            }
        });
        return app.exec();
    }

    const std::string before = window->session.score()->document.dump();
    window->dialogCommand(QStringLiteral("Edit_Paste"), nullptr);
    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(window->session.score()->document.dump())) < 0)
        return 1;
    out.close();
    window->session.undoStack().undo();
    say(QStringLiteral("pasted %1").arg(window->session.score()->document.dump() == before ? 1 : 0));
    return 0;
}
