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

bool pianoRollLayout(const Preferences& preferences)
{
    return preferences.layout == QLatin1String("PianoRoll");
}

// Index (within its voice) and typed beat of every beat of one voice.
std::vector<std::pair<int, const tavlo::Beat*>> voiceBeats(const tavlo::Bar& bar, int voice)
{
    std::vector<std::pair<int, const tavlo::Beat*>> beats;
    int index = 0;
    for (const tavlo::Beat& beat : bar.beats)
        if (beat.voice == voice)
            beats.emplace_back(index++, &beat);
    return beats;
}

}  // namespace

void MainWindow::cursorChanged(bool scrollIntoView)
{
    ScorePage& page = *scorePage;
    trackLabelGutter->update();
    copySelectionToOverview();
    const int track = page.editCursor().track;
    const int bar = page.editCursor().bar;
    if (track < trackOverview->rowCount() && bar < trackOverview->columnCount()) {
        trackOverview->cursorBar = bar;
        trackOverview->currentTrackRow = track;
        trackOverview->scrollAheadTo(track, bar);
        trackOverview->viewport()->update();
    }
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
        if (pianoRoll->pitchOffset != offset) {
            pianoRoll->pitchOffset = offset;
            pianoRoll->applySettings();
        }
        pianoRoll->setTrackAndBar(track, page.editCursor().voice, bar);
    }
    syncCursorActions(true);
    noteEntry.clearDigit();
    if (scrollIntoView && !pianoRollLayout(preferences) && !page.isDragSelecting()) {
        const QRectF rect = page.toWidgetRect(page.cursorRect());
        const QPointF centre = rect.center();
        scoreArea->ensureVisible(int(std::lround(centre.x())), int(std::lround(centre.y())), 40, 30);
        if (page.layoutMode().horizontalMode && !page.layoutMode().exportMode && bar == 0)
            scoreArea->horizontalScrollBar()->setValue(0);
        // The cursor's whole system comes into view, not only its box.
        QScrollBar* vertical = scoreArea->verticalScrollBar();
        if (const std::optional<int> value = tavlo::revealSystem(
                page, bar, {scoreArea->viewport()->width(), scoreArea->viewport()->height(),
                            scoreArea->horizontalScrollBar()->value(), vertical->value()}, 30))
            vertical->setValue(*value);
        if (page.layoutMode().multitrack)
            centreCursorSystem();
        // In the first bar the page top (title, tempo, first staff) comes
        // back into view whenever the cursor's system still fits on screen there.
        const QRectF system = tavlo::systemRectOfBar(page, bar);
        const double lowest = system.isEmpty() ? rect.bottom() : std::max(rect.bottom(), system.bottom());
        if (!page.layoutMode().horizontalMode && bar == 0 && rect.isValid() && lowest + 30 <= scoreArea->viewport()->height())
            scoreArea->verticalScrollBar()->setValue(0);
    }
    statusBar()->clearMessage();
    updateStatusBar();
    updateActions();
}

void MainWindow::rememberCursor()
{
    if (!session.score())
        return;
    const ScorePage& page = *scorePage;
    const int trackCount = int(session.score()->tracks.size());
    const bool validRemembered = rememberedCursor.track >= 0 && rememberedCursor.track < trackCount
                                 && rememberedCursor.bar >= 0;
    const bool moved = !validRemembered || rememberedCursor.track != page.editCursor().track
                       || rememberedCursor.bar != page.editCursor().bar || rememberedCursor.voice != page.editCursor().voice
                       || rememberedCursor.beat != page.editCursor().beat;
    // The bar left behind loses its being-edited mark: its duration warning shows again.
    if (validRemembered && (rememberedCursor.track != page.editCursor().track || rememberedCursor.bar != page.editCursor().bar)) {
        std::vector<tavlo::Bar>& left = session.score()->tracks[size_t(rememberedCursor.track)].bars;
        if (size_t(rememberedCursor.bar) < left.size() && left[size_t(rememberedCursor.bar)].editedBadDuration) {
            left[size_t(rememberedCursor.bar)].editedBadDuration = false;
            scorePage->update();
            trackOverview->viewport()->update();
        }
    }
    rememberedCursor = {page.editCursor().track, page.editCursor().bar, page.editCursor().voice, page.editCursor().beat, page.editCursor().string};
    if (!moved || pianoRollLayout(preferences))
        return;
    if (page.editCursor().track < 0 || page.editCursor().track >= trackCount)
        return;
    const tavlo::Track& track = session.score()->tracks[size_t(page.editCursor().track)];
    if (page.editCursor().bar < 0 || page.editCursor().bar >= int(track.bars.size()))
        return;
    for (const auto& [index, beat] : voiceBeats(track.bars[size_t(page.editCursor().bar)], page.editCursor().voice)) {
        if (index != page.editCursor().beat || beat->status == 0)
            continue;
        const Json& measures = tavlo::trackRecord(session.score()->document, page.editCursor().track).at("measures");
        if (!measures.is_array() || size_t(page.editCursor().bar) >= measures.size())
            return;
        const Json& voices = measures[size_t(page.editCursor().bar)].value("voices", Json::array());
        if (!voices.is_array() || size_t(page.editCursor().voice) >= voices.size())
            return;
        const Json& beats = voices[size_t(page.editCursor().voice)].value("beats", Json::array());
        if (beats.is_array() && size_t(index) < beats.size() && beats[size_t(index)].contains("duration"))
            noteEntry.setDuration(beats[size_t(index)]["duration"]);
    }
}

void MainWindow::extendSelection(int key, bool wholeBars)
{
    if (!session.score() || session.isLoading() || session.isSaving() || playbackActive().blocked || session.score()->tracks.empty())
        return;
    if (!tavlo::extendSelection(*scorePage, key, wholeBars))
        return;
    scorePage->update();
    cursorChanged(true);
}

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
    if (pianoRollLayout(preferences) && pianoRoll)
        pianoRoll->setCursorTick(targetBar, targetTick, select, select ? page.selection().anchorTick : targetTick);
}

void MainWindow::pageCursor(int direction)
{
    if (!session.score() || session.score()->tracks.empty() || session.isLoading() || session.isSaving() || playbackActive().blocked || pianoRollLayout(preferences))
        return;
    const std::optional<int> scrollBy = tavlo::pageCursor(*scorePage, direction, scoreArea->viewport()->width());
    if (!scrollBy)
        return;
    if (*scrollBy)
        scoreArea->horizontalScrollBar()->setValue(scoreArea->horizontalScrollBar()->value() + *scrollBy);
    scorePage->update();
    cursorChanged(true);
}

void MainWindow::moveCursorToBar(int bar)
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    ScorePage& page = *scorePage;
    page.clearSelection();
    page.update();
    bar = std::clamp(bar, 0, std::max(session.score()->barCount - 1, 0));
    page.setCursor({page.editCursor().track, bar, page.editCursor().voice, 0, page.editCursor().string});
    noteEntry.clearDigit();
    // The bar's system comes to the top of the score area.
    const QRectF system = tavlo::systemRectOfBar(page, bar);
    if (!system.isEmpty())
        scoreArea->verticalScrollBar()->setValue(tavlo::roundAway(system.top()));
    if (page.layoutMode().multitrack && !page.layoutMode().exportMode && (page.layoutMode().verticalMode || page.layoutMode().horizontalMode))
        centreCursorSystem();
    scrollCursorBarIntoView();
    cursorChanged(false);
    page.update();
    if (pianoRollLayout(preferences) && pianoRoll)
        pianoRoll->scrollToBar(bar);
}

void MainWindow::scrollCursorBarIntoView()
{
    QScrollBar* horizontal = scoreArea->horizontalScrollBar();
    if (!session.score() || pianoRollLayout(preferences) || horizontal->minimum() == horizontal->maximum())
        return;
    const tavlo::ScrollView view{scoreArea->viewport()->width(), scoreArea->viewport()->height(), horizontal->value(),
                                 scoreArea->verticalScrollBar()->value()};
    if (const std::optional<int> value = tavlo::horizontalValueForBar(*scorePage, scorePage->editCursor().bar, view))
        horizontal->setValue(*value);
}

void MainWindow::centreCursorSystem()
{
    if (!scorePage->layoutMode().multitrack)
        return;
    if (const std::optional<int> value =
            tavlo::centreOnSystem(*scorePage, scorePage->editCursor().bar, scoreArea->viewport()->height()))
        scoreArea->verticalScrollBar()->setValue(*value);
}

bool MainWindow::seekPlayback(long tick)
{
    const bool sought = transport.seek(tick);
    if (sought)
        resetChordReadout();
    return sought;
}

void MainWindow::goToBar(int bar, bool fromStart)
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    bar = std::clamp(bar, 0, std::max(session.score()->barCount - 1, 0));
    if (!transport.isPlaying()) {
        moveCursorToBar(bar);
        return;
    }
    const std::vector<tavlo::Bar>& firstBars = session.score()->tracks.front().bars;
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
    const QScrollBar* horizontal = scoreArea->horizontalScrollBar();
    const QScrollBar* vertical = scoreArea->verticalScrollBar();
    const tavlo::CursorCentring centring = tavlo::centreOnCursor(
        *scorePage, scoreArea->viewport()->width(), scoreArea->viewport()->height(),
        {horizontal->minimum(), horizontal->maximum()}, {vertical->minimum(), vertical->maximum()});
    if (centring.horizontal)
        scoreArea->horizontalScrollBar()->setValue(*centring.horizontal);
    if (centring.vertical)
        scoreArea->verticalScrollBar()->setValue(*centring.vertical);
}

void MainWindow::onScoreCursorMoved()
{
    const long t = scorePage->cursorTick();
    cursorChanged(true);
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
    if (!transport.isPlaying() && !scorePage->isDragSelecting())
        chordReadout.timer().start(0);
    const ScorePage& page = *scorePage;
    if (!page.selection().active || (page.selection().wholeBars && page.selection().anchorBar == page.selection().endBar))
        scrollCursorBarIntoView();
}
