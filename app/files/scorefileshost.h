#pragma once

// What the score file commands ask of the window around them: stopping the
// playback, refreshing the actions and the title, the views a new score
// reaches, the cursor, the boxes, and the edits a file command makes. Most
// are named as the window names them, so that its own functions serve; the
// widgets they read are handed to ScoreSession::attachWindow.

#include "model/json.h"
#include "model/score.h"
#include "score/cursor.h"

#include <QList>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class PianoRollView;
class QComboBox;

namespace tavlo {
struct PatchCatalogue;
}

namespace tavlo::files {

class ScoreFilesHost {
public:
    virtual ~ScoreFilesHost() = default;

    virtual void stopPlayback() = 0;
    virtual void updateActions() = 0;
    virtual void updateDocumentActions() = 0;
    virtual void updateWindowTitle() = 0;
    // Keys go to the score view (or the piano roll).
    virtual void focusEditor() = 0;
    virtual void selectTrack(int track) = 0;
    // The cursor was put somewhere else: panes, actions and (with `scroll`)
    // the view follow.
    virtual void cursorChanged(bool scroll) = 0;
    // A box with `text` as plain text, or a line on stderr when boxes go there.
    virtual void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text) = 0;
    virtual void auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank,
                                 bool twelveString) = 0;
    // The drum pattern list is read again at its next use.
    virtual void dropDrumPatternCache() = 0;

    // Whether boxes go to stderr (the command-line conversions).
    virtual bool boxesToStderr() const = 0;
    // The loaded instrument patches, null before they are read.
    virtual const tavlo::PatchCatalogue* patchList() const = 0;
    // One undoable edit of the whole document, the cursor kept.
    virtual void commitSong(const QString& text, tavlo::Json document) = 0;
    // One undoable edit that replaces the score by `imported`, of `bytes` cost.
    virtual void importScore(const QString& text, std::shared_ptr<tavlo::Score> imported, std::uint64_t bytes) = 0;
    // Runs `handler` inside the menu commands' guard; false when it threw.
    virtual bool runGuarded(const std::function<void()>& handler) = 0;

    // --- What a new score asks of the views (ScoreSession::installScore) -----
    // The timelines and sequences made for the previous score go.
    virtual void invalidatePlaybackCaches() = 0;
    // The piano roll, null before it is built.
    virtual PianoRollView* pianoRollView() = 0;
    // The track chooser of the toolbar, null without one.
    virtual QComboBox* trackChooser() = 0;
    // Where the cursor last stood, for the next cursor move.
    virtual void setPreviousCursor(const tavlo::Cursor& cursor) = 0;
    // Whether the score view shows every track.
    virtual bool multitrackShown() const = 0;
    // The cursor-dependent actions; `adoptChoices` also takes the cursor
    // note's effects as the tool groups' choices.
    virtual void syncCursorActions(bool adoptChoices) = 0;
    // The track table and overview rows of the score (app/panes).
    virtual void fillTrackPanel() = 0;
    virtual void updateTrackOverviewMarkers() = 0;
    virtual void copySelectionToOverview() = 0;
    virtual void applyTrackPanelSize() = 0;
    virtual void updateMultitrackColumn() = 0;
    virtual void updateStatusBar() = 0;
    // The score panes are fitted again once the event loop runs.
    virtual void scheduleScorePaneFit() = 0;
    // The playhead follows the running playback.
    virtual void updatePlayhead() = 0;

protected:
    ScoreFilesHost() = default;
    ScoreFilesHost(const ScoreFilesHost&) = default;
    ScoreFilesHost& operator=(const ScoreFilesHost&) = default;
};

}  // namespace tavlo::files
