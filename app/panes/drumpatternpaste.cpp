// The drum pattern library of the drum pads: the user's "Drum Patterns.gp5"
// beside the settings file, its cached pattern list, the factory copy, the
// pattern editor (a second instance of the program) and the paste.

#include "panes/drumpatternlibrary.h"

#include "edit/clipboardedit.h"
#include "panes/drumpatterns.h"
#include "panes/instrumentpanes.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "shell/assets.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QToolBar>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tavlo {

namespace {

QString libraryPath(const QString& settingsFile)
{
    return QFileInfo(settingsFile).absoluteDir().filePath(QStringLiteral("Drum Patterns.gp5"));
}

}  // namespace

// Needs attach() first. Install, editor start, reading and pasting share one try block, so a
// standard exception from any of them ends in the same warning, with the library path added.
void DrumPatternLibrary::request(int pattern, bool openEditor, bool reset)
{
    const QString path = libraryPath(host_->patternSettingsFile());
    // Only a plain refresh blanks the pads' names when it fails; a failed paste, reset or editor
    // start leaves them standing.
    const bool refreshOnly = pattern < 0 && !openEditor && !reset;
    try {
        if (reset || !QFileInfo::exists(path)) {
            // Forces a new read even if the installed file ends up with the same time and size as
            // the old one.
            drop();
            installFactoryDrumPatterns(assetsDirectory(), path, reset);
        }
        if (openEditor) {
            if (!host_->launchPatternEditor(QCoreApplication::applicationFilePath(), {path}))
                throw std::runtime_error("Could not start the pattern editor.");
            return;
        }
        bool fresh = false;
        const DrumPatternList& library = patterns(path, host_->patternReadCount(), fresh);
        // A paste that had to read the file again also updates the pads, so their names match the
        // measures being pasted.
        if (fresh || pattern < 0) {
            if (PercussionPads* pads = panes_->percussionPads) {
                pads->patternNames = library.names;
                pads->setPatternPage(pads->pageStart);
            }
            if (pattern < 0)
                return;
        }
        const Score* score = host_->patternScore();
        if (!score || score->tracks.empty() || host_->patternPasteBlocked())
            return;
        ScorePage* page = host_->patternPage();
        const int track = page->editCursor().track;
        // The cursor's track is range-checked before it indexes the tracks. A track without
        // percussion ends the request silently, with no box.
        if (track < 0 || size_t(track) >= score->tracks.size() || !score->tracks[size_t(track)].isPercussion)
            return;
        int first = page->editCursor().bar;
        int last = first;
        if (page->selection().active) {
            // A selection can run backwards: anchor bar 7 and end bar 4 give first 4 and last 7.
            first = std::min(page->selection().anchorBar, page->selection().endBar);
            last = std::max(page->selection().anchorBar, page->selection().endBar);
        }
        // Built before the selection is cleared, so a throw here, such as from a document without
        // "song", leaves the selection in place.
        std::map<int, Json> measures =
            editing::patternMeasures(library.measures, pattern, score->document.at("song"), track, first, last);
        if (page->selection().active) {
            page->setSelectionActive(false);
            page->update();
        }
        // The cursor lands on the first bar pasted over and keeps its string.
        host_->pastePatternMeasures(QStringLiteral("Paste drum pattern"), std::move(measures),
                                    Cursor{track, first, 0, 0, page->editCursor().string});
    } catch (const std::exception& error) {
        if (PercussionPads* pads = panes_->percussionPads; refreshOnly && pads) {
            pads->patternNames.clear();
            pads->setPatternPage(pads->pageStart);
        }
        const QString text = QString::fromUtf8(error.what()) + QLatin1Char('\n') + QDir::toNativeSeparators(path);
        // Test and batch runs leave here, before a modal box could block them.
        if (host_->patternBoxesToStderr()) {
            host_->showPatternWarning(QStringLiteral("Drum Patterns"), text);
            return;
        }
        QWidget* parent = QApplication::activeModalWidget();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Drum Patterns"), text, QMessageBox::Ok,
                        parent ? parent : host_->patternParent());
        // Keeps Qt from detecting markup in the error text or the path and rendering it as rich
        // text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// Acts only while the pads are in pattern mode on a visible toolbar. Pattern -1 with both flags
// off makes request() stop after updating the names, so activation never pastes.
void DrumPatternLibrary::applicationActivated(Qt::ApplicationState state)
{
    const PercussionPads* pads = panes_->percussionPads;
    if (state == Qt::ApplicationActive && pads && pads->patternMode && panes_->percussionToolbar
        && panes_->percussionToolbar->isVisible())
        request(-1, false, false);
}

}  // namespace tavlo
