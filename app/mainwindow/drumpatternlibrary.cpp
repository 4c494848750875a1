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

// Builds the path from the settings file's directory, so settings at "/cfg/app.ini" give
// "/cfg/Drum Patterns.gp5". The file need not exist yet.
QString libraryPath(const QString& settingsFile)
{
    return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("Drum Patterns.gp5"));
}

}  // namespace

// Clears the list and its flag only. The remembered path stays, because drumPatterns needs it to
// remove an old file from the watcher.
void MainWindow::dropDrumPatternCache()
{
    drumPatternCacheValid = false;
    drumPatternCache = tavlo::DrumPatternList{};
}

// A negative pattern refreshes the pads' list, and an index from 0 pastes that pattern at the
// cursor or over the selection. openEditor returns after starting the program, without reading the
// list. With reset the factory file is installed first and the rest then runs on it.
void MainWindow::drumPatterns(int pattern, bool openEditor, bool reset)
{
    const QString path = libraryPath(settingsFile);
    const bool refreshOnly = pattern < 0 && !openEditor && !reset;
    try {
        if (reset || !QFileInfo::exists(path)) {
            // The cache goes first, so the list is read again even if the new file has the same
            // time and size as the old one.
            dropDrumPatternCache();
            tavlo::installFactoryDrumPatterns(tavlo::assetsDirectory(), path, reset);
        }
        if (openEditor) {
            const QString program = QCoreApplication::applicationFilePath();
            // A set launchProgram function replaces the detached start.
            const bool started = launchProgram ? launchProgram(program, {path})
                                               : tavlo::startDetachedProgram(program, {path});
            if (!started)
                throw std::runtime_error("Could not start the pattern editor.");
            return;
        }
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        const qint64 size = info.size();
        // The list is reused only if path, modification time and size all match: a file of equal
        // size but with a newer time is read again.
        const bool usable = drumPatternCacheValid && drumPatternsPath == path && drumPatternsModified == modified
                            && drumPatternsSize == size;
        if (!usable) {
            // The library moves when the settings file does, and then the old file must leave the
            // watcher.
            if (!drumPatternsPath.isEmpty() && drumPatternsPath != path)
                drumPatternsWatcher.removePath(drumPatternsPath);
            dropDrumPatternCache();
            ++drumPatternReads;
            drumPatternCache = tavlo::listDrumPatterns(path);
            // Set only after the listing succeeded. If it throws, the cache stays invalid and the
            // next call reads the file again.
            drumPatternCacheValid = true;
            drumPatternsPath = path;
            drumPatternsModified = modified;
            drumPatternsSize = size;
            // A rename-based save drops the file from the watcher: list it again.
            if (!drumPatternsWatcher.files().contains(path))
                drumPatternsWatcher.addPath(path);
        }
        // A paste from a valid cache skips the pads, which already show these names.
        if (!usable || pattern < 0) {
            if (percussionPads) {
                percussionPads->patternNames = drumPatternCache.names;
                percussionPads->setPatternPage(percussionPads->pageStart);
            }
            if (pattern < 0)
                return;
        }
        if (!score || score->tracks.empty() || session.loading || session.saving || playbackActive().blocked)
            return;
        const int track = scorePage->currentTrack;
        // Patterns go only into a percussion track that exists.
        if (track < 0 || size_t(track) >= score->tracks.size() || !score->tracks[size_t(track)].isPercussion)
            return;
        int first = scorePage->cursorBar;
        int last = first;
        if (scorePage->selectionActive) {
            // The anchor may lie after the end when the selection was made backwards: anchor 7 and
            // end 3 give bars 3 to 7.
            first = std::min(scorePage->selectionAnchorBar, scorePage->selectionEndBar);
            last = std::max(scorePage->selectionAnchorBar, scorePage->selectionEndBar);
        }
        std::map<int, tavlo::Json> measures = tavlo::editing::patternMeasures(
            drumPatternCache.measures, pattern, score->document.at("song"), track, first, last);
        // The selection is cleared only after the measures were built, so an exception above
        // leaves it in place.
        if (scorePage->selectionActive) {
            scorePage->selectionActive = false;
            scorePage->update();
        }
        pendingDigit = -1;
        commitTrackMeasures(QStringLiteral("Paste drum pattern"), std::move(measures),
                            Selection{track, first, 0, 0, scorePage->cursorString});
    } catch (const std::exception& error) {
        // A failed refresh empties the pads, so they offer no names from a file that could not be
        // read. A failed paste leaves the names alone.
        if (refreshOnly && percussionPads) {
            percussionPads->patternNames.clear();
            percussionPads->setPatternPage(percussionPads->pageStart);
        }
        const QString text = QString::fromUtf8(error.what()) + QLatin1Char('\n') + QDir::toNativeSeparators(path);
        if (reportToStderr) {
            showMessage(QMessageBox::Warning, QStringLiteral("Drum Patterns"), text);
            return;
        }
        // An open modal dialog becomes the parent, so the box appears above it and not behind it.
        QWidget* parent = QApplication::activeModalWidget();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Drum Patterns"), text, QMessageBox::Ok,
                        parent ? parent : this);
        // Plain text keeps characters such as "<" in a path or error text from being read as
        // markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// Only drops the cache. The next drumPatterns call reads the file, so several change signals in a
// row cost one read.
void MainWindow::onDrumPatternFileChanged(const QString& path)
{
    if (path == drumPatternsPath && drumPatternCacheValid)
        dropDrumPatternCache();
}

// Coming back to the program, for example from the pattern editor, refreshes the pads, but only
// while they are visible in pattern mode.
void MainWindow::onApplicationActivated(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && percussionPads && percussionPads->patternMode && percussionToolbar
        && percussionToolbar->isVisible())
        drumPatterns(-1, false, false);
}
