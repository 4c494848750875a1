// Cursor follow-up, keyboard selection extension, the navigation commands,
// bar jumps and seeks of a running playback.

#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/pagenavigation.h"
#include "view/playheadfollow.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "view/trackgutter.h"
#include "model/access.h"

#include <QComboBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <limits>

using tavlo::Json;

namespace {

// Exact, case-sensitive match on the stored layout name. The cursor methods below use it to pick
// the view that scrolls: the score navigator reveals or pages only while this is false, and calls
// that scroll or focus the piano roll need it true and a non-null pianoRoll.
bool pianoRollLayout(const Preferences& preferences)
{
    return preferences.layout == QLatin1String("PianoRoll");
}

}  // namespace

// Common follow-up once the score cursor has moved. It reads track, bar and voice back from
// page.editCursor(), so callers must place the cursor first. scrollIntoView is for callers whose
// move has not already scrolled the page.
void MainWindow::cursorChanged(bool scrollIntoView)
{
    ScorePage& page = *scorePage;
    trackLabelGutter->update();
    copySelectionToOverview();
    const int track = page.editCursor().track;
    const int bar = page.editCursor().bar;
    // The overview is updated only when both indexes fit its table; otherwise it keeps the cell it
    // marked before.
    if (track < trackOverview->rowCount() && bar < trackOverview->columnCount()) {
        trackOverview->cursorBar = bar;
        trackOverview->currentTrackRow = track;
        trackOverview->scrollAheadTo(track, bar);
        trackOverview->viewport()->update();
    }
    // The mixer row and the track box only mirror the cursor here. Blocking their signals keeps
    // slots connected to them from treating this as a track choice by the user.
    if (trackMixer->currentRow() != track) {
        const QSignalBlocker blocker(trackMixer);
        trackMixer->selectRow(track);
    }
    if (trackCombo && trackCombo->currentIndex() != track) {
        const QSignalBlocker blocker(trackCombo);
        trackCombo->setCurrentIndex(track);
    }
    rememberCursor();
    if (pianoRoll && pianoRoll->isVisible() && session.score()) {
        const int offset = scoreTransposition(track);
        // The offset is settled before the track and bar are set, and applySettings runs only when
        // the offset differs, so moving within one track does not repeat it.
        if (pianoRoll->pitchOffset != offset) {
            pianoRoll->pitchOffset = offset;
            pianoRoll->applySettings();
        }
        pianoRoll->setTrackAndBar(track, page.editCursor().voice, bar);
    }
    syncCursorActions(true);
    noteEntry.clearDigit();
    if (scrollIntoView && !pianoRollLayout(preferences))
        scoreArea->navigator().revealCursor();
    statusBar()->clearMessage();
    updateStatusBar();
    updateActions();
}

void MainWindow::rememberCursor()
{
    if (!session.score())
        return;
    const tavlo::ScoreNavigator::CursorMove move = scoreArea->navigator().rememberCursor(!pianoRollLayout(preferences));
    if (move.editedBarLeft)
        trackOverview->viewport()->update();
    // duration is optional: a move that yields none leaves the entry duration as it was.
    if (move.duration)
        noteEntry.setDuration(*move.duration);
}

// Refused without a score or tracks, during loading or saving, and while playback reports itself
// blocked. When tavlo::extendSelection returns false the repaint and the cursor follow-up are
// skipped.
void MainWindow::extendSelection(int key, bool wholeBars)
{
    if (!session.score() || session.isLoading() || session.isSaving() || playbackActive().blocked || session.score()->tracks.empty())
        return;
    if (!tavlo::extendSelection(*scorePage, key, wholeBars))
        return;
    scorePage->update();
    cursorChanged(true);
}

// Three independent tests on the id steer the move: the ending "Start", the part "File" and the
// part "Select". An id that has all three passes true for each; one that lacks "Start" at its end
// passes false there.
void MainWindow::navigateCommand(const QString& id)
{
    if (!session.score() || session.score()->tracks.empty() || session.isLoading() || session.isSaving() || playbackActive().blocked)
        return;
    ScorePage& page = *scorePage;
    const bool select = id.contains(QLatin1String("Select"));
    const std::optional<std::pair<int, long>> target = tavlo::moveCursorToEdge(
        page, id.endsWith(QLatin1String("Start")), id.contains(QLatin1String("File")), select);
    if (!target)
        return;
    const auto [targetBar, targetTick] = *target;
    noteEntry.clearDigit();
    page.update();
    cursorChanged(true);
    // cursorChanged hands the piano roll only track, voice and bar, so the tick follows here,
    // after it. Without selecting, the anchor equals the target tick and the range is empty.
    if (pianoRollLayout(preferences) && pianoRoll)
        pianoRoll->setCursorTick(targetBar, targetTick, select, select ? page.selection().anchorTick : targetTick);
}

void MainWindow::pageCursor(int direction)
{
    if (!session.score() || session.score()->tracks.empty() || session.isLoading() || session.isSaving() || playbackActive().blocked || pianoRollLayout(preferences))
        return;
    if (!scoreArea->navigator().pageCursor(direction))
        return;
    scorePage->update();
    cursorChanged(true);
}

void MainWindow::moveCursorToBar(int bar)
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    // The navigator's return value replaces the requested bar, so the piano roll scrolls to the
    // bar it reported. It also gets the scroll choice, which is why cursorChanged is called with
    // false.
    bar = scoreArea->navigator().moveCursorToBar(bar, !pianoRollLayout(preferences));
    noteEntry.clearDigit();
    cursorChanged(false);
    scorePage->update();
    if (pianoRollLayout(preferences) && pianoRoll)
        pianoRoll->scrollToBar(bar);
}

void MainWindow::scrollCursorBarIntoView()
{
    if (!pianoRollLayout(preferences))
        scoreArea->navigator().scrollCursorBarIntoView();
}

bool MainWindow::seekPlayback(long tick)
{
    const bool sought = transport.seek(tick);
    // The chord readout is reset only after a seek that succeeded; a refused seek leaves it alone.
    if (sought)
        resetChordReadout();
    return sought;
}

void MainWindow::goToBar(int bar, bool fromStart)
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    // Bars count from 0. With 8 bars, 12 becomes 7 and -3 becomes 0. The inner max keeps the upper
    // bound at 0 for an empty score, since std::clamp needs its bounds in order.
    bar = std::clamp(bar, 0, std::max(session.score()->barCount - 1, 0));
    // While stopped this is a plain cursor move, and fromStart has no effect.
    if (!transport.isPlaying()) {
        moveCursorToBar(bar);
        return;
    }
    const std::vector<tavlo::Bar>& firstBars = session.score()->tracks.front().bars;
    // s is the bar's start tick in the score, or 0 when the first track has fewer bars. p is the
    // matching place on the playback timeline, worked out from the current playhead. The transport
    // takes p and the page takes s; they must not be swapped.
    const long s = bar < int(firstBars.size()) ? long(firstBars[size_t(bar)].start) : 0L;
    const long p = fromStart ? 0L : transport.playbackTimeline().timelineTick(s, transport.playheadTick());
    seekPlayback(p);
    moveCursorToBar(bar);
    // A negative position reads as "no playback position".
    transport.setPlayheadTick(std::max(p, 0L));
    scorePage->setPlaybackTick(s);
    trackOverview->playheadBar = bar;
    trackOverview->viewport()->update();
    transport.setFollowedBar(-1);
    updateStatusBar();
    if (pianoRollLayout(preferences) && pianoRoll)
        pianoRoll->focusCanvas();
}

void MainWindow::centerOnCursor()
{
    scoreArea->navigator().centreOnCursor();
}

void MainWindow::onScoreCursorMoved()
{
    const long t = scorePage->cursorTick();
    cursorChanged(true);
    // During playback a cursor move also seeks there. A drag selection is left out, so that
    // stretching a selection does not make the playback jump along.
    if (transport.isPlaying() && !scorePage->isDragSelecting()) {
        instrumentPanes.resetSoundingCaches();
        const int bar = scorePage->editCursor().bar;
        const long p = transport.playbackTimeline().timelineTick(t, transport.playheadTick(), bar);
        seekPlayback(p);
        scorePage->setPlaybackTick(t, bar);
        trackOverview->playheadBar = scorePage->editCursor().bar;
        updateStatusBar();
    }
}

void MainWindow::onScoreMouseReleased()
{
    autoScrollTimer.stop();
    if (scorePage->isVisible())
        focusEditor();
    cursorChanged(false);
    // A zero interval lets the timer fire once control is back in the event loop, after this
    // handler has finished.
    if (!transport.isPlaying() && !scorePage->isDragSelecting())
        chordReadout.timer().start(0);
    const ScorePage& page = *scorePage;
    // The view moves only for a plain click or a selection of one whole bar. A longer selection
    // stays where the user released it.
    if (!page.selection().active || (page.selection().wholeBars && page.selection().anchorBar == page.selection().endBar))
        scrollCursorBarIntoView();
}
