// Making a typed score the current one: the session's score and history,
// and the views around it: the score view, the piano roll, the track
// chooser, the track panel, the tempo and the title.

#include "files/scoresession.h"

#include "edit/noteentry.h"
#include "files/scorefileshost.h"
#include "model/access.h"
#include "model/score.h"
#include "panes/instrumentpanes.h"
#include "pianoroll/pianorollview.h"
#include "playback/transport.h"
#include "shell/assets.h"
#include "shell/preferences.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <new>

namespace {

// A newly opened score starts in the piano roll at its first bar of track 1,
// voice 1, scrolled to the left. Without a score shown (another view mode)
// only the requested track and voice are kept for the next showing.
void resetPianoRollPosition(PianoRollView& view)
{
    if (view.score) {
        view.barSyncPending = true;
        view.setTrackAndBar(0, 0, 0);
    } else {
        view.track = 0;
        view.voice = 0;
    }
    QScrollBar* bar = view.scrollArea ? view.scrollArea->horizontalScrollBar() : nullptr;
    if (bar)
        bar->setValue(bar->minimum());
}

}  // namespace

namespace tavlo::files {

std::shared_ptr<Score> ScoreSession::installScore(std::shared_ptr<Score> newScore, bool reset, int track)
{
    if (!newScore)
        return nullptr;
    // Room for the first inserted bars, so that the first Insert Bar does not
    // move every bar of a large score; without the memory for it, bars
    // inserted later make their room then.
    try {
        reserveBarRoom(*newScore, 1);
    } catch (const std::bad_alloc&) {
    }
    ScorePage& page = *window.page;
    QTableWidget& trackTable = *window.trackTable;
    TrackOverview& overview = *window.overview;
    midi::Transport& transport = *window.transport;
    auto action = [this](const char* id) { return window.actions->value(QString::fromLatin1(id)); };

    host->invalidatePlaybackCaches();
    const QSignalBlocker mixerBlocker(&trackTable);
    const bool trackCountChanged = reset || !score_ || score_->tracks.size() != newScore->tracks.size();

    // The previous score lives until the end of this function; the caller
    // decides where it is freed.
    page.dropSelection();
    page.update();
    std::shared_ptr<Score> previous = score_;
    setScore(std::move(newScore));
    page.setScore(score_);
    const int trackCount = int(score_->tracks.size());
    page.setCursor({std::clamp(track, 0, std::max(0, trackCount - 1)), page.editCursor().bar, page.editCursor().voice,
                    page.editCursor().beat, page.editCursor().string});

    if (PianoRollView* roll = host->pianoRollView()) {
        const Score* shown = window.preferences->layout == QStringLiteral("PianoRoll") ? score_.get() : nullptr;
        roll->setScore(shown);
        roll->commands().markSynchronised();
    }

    if (reset) {
        page.setHiddenTracks({});
        transport.clearLoop();
        transport.showLoopRange();
        if (QAction* loop = action("Transport_Loop"))
            loop->setChecked(false);
        transport.updateTransportActions();
        undoStack_.clear();
        host->setPreviousCursor(Cursor{0, 0, 0, 0, 1});
        window.noteEntry->resetDurationAndVelocity();
    }

    // A first fret digit typed into the previous score does not join a
    // digit typed into this one.
    page.setCursor({page.editCursor().track, 0, 0, 0, 1});
    window.noteEntry->clearDigit();
    setLoading(false);
    host->updateDocumentActions();

    if (QAction* tempo = action("Tempo_StartingTempo")) {
        const QString text = QString::number(score_->tempo);
        tempo->setIconText(text);
        for (QToolButton* button : window.widget->findChildren<QToolButton*>()) {
            if (button->defaultAction() == tempo)
                button->setText(text);
        }
    }
    for (const char* id : {"Transport_Play", "File_Export_MIDI"}) {
        if (QAction* enabled = action(id))
            enabled->setEnabled(true);
    }

    page.setMultitrack(host->multitrackShown());
    page.clearPlaybackPosition();
    window.instrumentPanes->closeView();
    host->dropDrumPatternCache();
    page.relayout(false, -1);
    host->syncCursorActions(true);
    transport.forgetPlayheadBar();
    transport.setFollowedBar(-1);
    overview.playheadBar = -1;

    if (QComboBox* chooser = host->trackChooser()) {
        const QSignalBlocker blocker(chooser);
        chooser->clear();
        for (int t = 0; t < trackCount; ++t) {
            const QString name = QString::fromStdString(score_->tracks[size_t(t)].name);
            chooser->addItem(QStringLiteral("%1 - %2").arg(t + 1).arg(name));
            chooser->setItemData(t, name, Qt::ToolTipRole);
        }
        chooser->setCurrentIndex(page.editCursor().track);
    }

    host->fillTrackPanel();
    overview.currentTrackRow = page.editCursor().track;
    overview.cursorBar = 0;
    host->updateTrackOverviewMarkers();
    alignTrackOverview(trackTable, overview, window.widget->findChild<QWidget*>(QStringLiteral("TrackMarkerGap")));
    host->copySelectionToOverview();
    host->applyTrackPanelSize();
    host->updateMultitrackColumn();

    trackTable.selectRow(page.editCursor().track);
    if (reset) {
        window.scroller->horizontalScrollBar()->setValue(window.scroller->horizontalScrollBar()->minimum());
        if (PianoRollView* roll = host->pianoRollView())
            resetPianoRollPosition(*roll);
    }
    window.scroller->verticalScrollBar()->setValue(window.scroller->verticalScrollBar()->minimum());
    overview.horizontalScrollBar()->setValue(overview.horizontalScrollBar()->minimum());

    host->updateWindowTitle();
    emit statusMessage(QString(), 0);
    host->updateStatusBar();

    if (trackCountChanged)
        host->scheduleScorePaneFit();
    if (reset)
        host->focusEditor();
    host->updateActions();
    return previous;
}

void ScoreSession::replaceScore(std::shared_ptr<Score> newScore, Cursor selection)
{
    if (!newScore)
        return;
    ScorePage& page = *window.page;
    QTableWidget& trackTable = *window.trackTable;
    midi::Transport& transport = *window.transport;
    editing::NoteEntry& entry = *window.noteEntry;

    // The bar just edited keeps showing its mismatch as an edit.
    if (score_ && selection.track == page.editCursor().track && selection.bar == page.editCursor().bar
        && score_->tracks.size() == newScore->tracks.size() && score_->barCount == newScore->barCount
        && selection.track >= 0 && size_t(selection.track) < score_->tracks.size() && selection.bar >= 0
        && size_t(selection.bar) < score_->tracks[size_t(selection.track)].bars.size()
        && size_t(selection.bar) < newScore->tracks[size_t(selection.track)].bars.size()) {
        const Bar& old = score_->tracks[size_t(selection.track)].bars[size_t(selection.bar)];
        Bar& now = newScore->tracks[size_t(selection.track)].bars[size_t(selection.bar)];
        carryEditedBadDuration(old, now);
    }

    Json duration = entry.duration();
    const int velocity = entry.velocity();
    const bool wasPlaying = transport.isPlaying();
    // The replaced score is freed when this function returns, as before.
    (void)installScore(std::move(newScore), false, selection.track);
    PianoRollView* roll = host->pianoRollView();
    roll->commands().markSynchronised();
    roll->commands().dropPendingBars();

    const int trackCount = int(score_->tracks.size());
    Cursor cursor = selection;
    cursor.track = std::clamp(selection.track, 0, std::max(0, trackCount - 1));
    cursor.bar = std::clamp(selection.bar, 0, std::max(0, score_->barCount - 1));
    int beats = 0;
    int strings = 1;
    if (trackCount > 0) {
        const Track& t = score_->tracks[size_t(cursor.track)];
        strings = t.stringCount;
        if (size_t(cursor.bar) < t.bars.size()) {
            for (const Beat& beat : t.bars[size_t(cursor.bar)].beats)
                beats += beat.voice == selection.voice ? 1 : 0;
        }
    }
    cursor.beat = std::clamp(selection.beat, 0, beats);
    cursor.string = std::min(selection.string, strings);
    page.setCursor(cursor);

    if (QComboBox* chooser = host->trackChooser()) {
        const QSignalBlocker blocker(chooser);
        chooser->setCurrentIndex(page.editCursor().track);
    }
    {
        const QSignalBlocker blocker(&trackTable);
        trackTable.setCurrentCell(page.editCursor().track, 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    host->setPreviousCursor(page.editCursor());
    entry.setDuration(std::move(duration));
    entry.setVelocity(velocity);

    page.update();
    host->cursorChanged(true);
    host->updateWindowTitle();
    if (wasPlaying) {
        transport.setPlaying(true);
        transport.scheduleSeamlessResequence();
        host->updatePlayhead();
        if (QAction* play = window.actions->value(QStringLiteral("Transport_Play")))
            play->setIcon(QIcon(assetsDirectory() + QStringLiteral("icons/Sound_Stop.png")));
    }
}

}  // namespace tavlo::files
