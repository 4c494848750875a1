// The drum pattern library of the drum pads: the user's "Drum Patterns.gp5"
// beside the settings file, its cached pattern list, the factory copy, the
// pattern editor (a second instance of the program) and the paste.

#include "mainwindow/mainwindow.h"

#include "edit/clipboardedit.h"
#include "panes/drumpatterns.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "shell/assets.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QToolBar>

#include <exception>
#include <stdexcept>

namespace {

QString libraryPath(const QString& settingsFile)
{
    return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("Drum Patterns.gp5"));
}

}  // namespace

void MainWindow::dropDrumPatternCache()
{
    drumPatternLibrary.drop();
}

void MainWindow::drumPatterns(int pattern, bool openEditor, bool reset)
{
    const QString path = libraryPath(settingsFile);
    const bool refreshOnly = pattern < 0 && !openEditor && !reset;
    try {
        if (reset || !QFileInfo::exists(path)) {
            dropDrumPatternCache();
            tavlo::installFactoryDrumPatterns(tavlo::assetsDirectory(), path, reset);
        }
        if (openEditor) {
            const QString program = QCoreApplication::applicationFilePath();
            const bool started = services.launchProgram ? services.launchProgram(program, {path})
                                               : tavlo::startDetachedProgram(program, {path});
            if (!started)
                throw std::runtime_error("Could not start the pattern editor.");
            return;
        }
        bool fresh = false;
        const tavlo::DrumPatternList& library = drumPatternLibrary.patterns(path, services.drumPatternReads, fresh);
        if (fresh || pattern < 0) {
            if (PercussionPads* pads = instrumentPanes.percussionPads) {
                pads->patternNames = library.names;
                pads->setPatternPage(pads->pageStart);
            }
            if (pattern < 0)
                return;
        }
        if (!session.score || session.score->tracks.empty() || session.loading || session.saving || playbackActive().blocked)
            return;
        const int track = scorePage->currentTrack;
        if (track < 0 || size_t(track) >= session.score->tracks.size() || !session.score->tracks[size_t(track)].isPercussion)
            return;
        int first = scorePage->cursorBar;
        int last = first;
        if (scorePage->selectionActive) {
            first = std::min(scorePage->selectionAnchorBar, scorePage->selectionEndBar);
            last = std::max(scorePage->selectionAnchorBar, scorePage->selectionEndBar);
        }
        std::map<int, tavlo::Json> measures = tavlo::editing::patternMeasures(
            library.measures, pattern, session.score->document.at("song"), track, first, last);
        if (scorePage->selectionActive) {
            scorePage->setSelectionActive(false);
            scorePage->update();
        }
        noteEntry.clearDigit();
        commitTrackMeasures(QStringLiteral("Paste drum pattern"), std::move(measures),
                            Selection{track, first, 0, 0, scorePage->cursorString});
    } catch (const std::exception& error) {
        if (PercussionPads* pads = instrumentPanes.percussionPads; refreshOnly && pads) {
            pads->patternNames.clear();
            pads->setPatternPage(pads->pageStart);
        }
        const QString text = QString::fromUtf8(error.what()) + QLatin1Char('\n') + QDir::toNativeSeparators(path);
        if (reportToStderr) {
            showMessage(QMessageBox::Warning, QStringLiteral("Drum Patterns"), text);
            return;
        }
        QWidget* parent = QApplication::activeModalWidget();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Drum Patterns"), text, QMessageBox::Ok,
                        parent ? parent : this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void MainWindow::onDrumPatternFileChanged(const QString& path)
{
    drumPatternLibrary.fileChanged(path);
}

void MainWindow::onApplicationActivated(Qt::ApplicationState state)
{
    const PercussionPads* pads = instrumentPanes.percussionPads;
    if (state == Qt::ApplicationActive && pads && pads->patternMode && instrumentPanes.percussionToolbar
        && instrumentPanes.percussionToolbar->isVisible())
        drumPatterns(-1, false, false);
}
