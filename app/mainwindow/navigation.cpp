// Cursor follow-up, keyboard selection extension, the navigation commands,
// bar jumps and seeks of a running playback.

#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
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

long barEndTick(const tavlo::Bar& bar)
{
    return long(bar.start) + bar.length - 1;
}

}  // namespace

void MainWindow::cursorChanged(bool scrollIntoView)
{
    ScorePage& page = *scorePage;
    trackLabelGutter->update();
    copySelectionToOverview();
    const int track = page.currentTrack;
    const int bar = page.cursorBar;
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
    if (pianoRoll && pianoRoll->isVisible() && session.score) {
        const int offset = scoreTransposition(track);
        if (pianoRoll->pitchOffset != offset) {
            pianoRoll->pitchOffset = offset;
            pianoRoll->applySettings();
        }
        pianoRoll->setTrackAndBar(track, page.cursorVoice, bar);
    }
    syncCursorActions(true);
    noteEntry.clearDigit();
    if (scrollIntoView && !pianoRollLayout(preferences) && !page.dragSelecting) {
        const QRectF rect = page.toWidgetRect(page.cursorRect());
        const QPointF centre = rect.center();
        scoreArea->ensureVisible(int(std::lround(centre.x())), int(std::lround(centre.y())), 40, 30);
        if (page.horizontalMode && !page.exportMode && bar == 0)
            scoreArea->horizontalScrollBar()->setValue(0);
        // The cursor's whole system comes into view, not only its box.
        QScrollBar* vertical = scoreArea->verticalScrollBar();
        if (const std::optional<int> value = tavlo::revealSystem(
                page, bar, {scoreArea->viewport()->width(), scoreArea->viewport()->height(),
                            scoreArea->horizontalScrollBar()->value(), vertical->value()}, 30))
            vertical->setValue(*value);
        if (page.multitrack)
            centreCursorSystem();
        // In the first bar the page top (title, tempo, first staff) comes
        // back into view whenever the cursor's system still fits on screen there.
        const QRectF system = tavlo::systemRectOfBar(page, bar);
        const double lowest = system.isEmpty() ? rect.bottom() : std::max(rect.bottom(), system.bottom());
        if (!page.horizontalMode && bar == 0 && rect.isValid() && lowest + 30 <= scoreArea->viewport()->height())
            scoreArea->verticalScrollBar()->setValue(0);
    }
    statusBar()->clearMessage();
    updateStatusBar();
    updateActions();
}

void MainWindow::rememberCursor()
{
    if (!session.score)
        return;
    const ScorePage& page = *scorePage;
    const int trackCount = int(session.score->tracks.size());
    const bool validRemembered = rememberedCursor.track >= 0 && rememberedCursor.track < trackCount
                                 && rememberedCursor.bar >= 0;
    const bool moved = !validRemembered || rememberedCursor.track != page.currentTrack
                       || rememberedCursor.bar != page.cursorBar || rememberedCursor.voice != page.cursorVoice
                       || rememberedCursor.beat != page.cursorBeat;
    // The bar left behind loses its being-edited mark: its duration warning shows again.
    if (validRemembered && (rememberedCursor.track != page.currentTrack || rememberedCursor.bar != page.cursorBar)) {
        std::vector<tavlo::Bar>& left = session.score->tracks[size_t(rememberedCursor.track)].bars;
        if (size_t(rememberedCursor.bar) < left.size() && left[size_t(rememberedCursor.bar)].editedBadDuration) {
            left[size_t(rememberedCursor.bar)].editedBadDuration = false;
            scorePage->update();
            trackOverview->viewport()->update();
        }
    }
    rememberedCursor = {page.currentTrack, page.cursorBar, page.cursorVoice, page.cursorBeat, page.cursorString};
    if (!moved || pianoRollLayout(preferences))
        return;
    if (page.currentTrack < 0 || page.currentTrack >= trackCount)
        return;
    const tavlo::Track& track = session.score->tracks[size_t(page.currentTrack)];
    if (page.cursorBar < 0 || page.cursorBar >= int(track.bars.size()))
        return;
    for (const auto& [index, beat] : voiceBeats(track.bars[size_t(page.cursorBar)], page.cursorVoice)) {
        if (index != page.cursorBeat || beat->status == 0)
            continue;
        const Json& measures = tavlo::trackRecord(session.score->document, page.currentTrack).at("measures");
        if (!measures.is_array() || size_t(page.cursorBar) >= measures.size())
            return;
        const Json& voices = measures[size_t(page.cursorBar)].value("voices", Json::array());
        if (!voices.is_array() || size_t(page.cursorVoice) >= voices.size())
            return;
        const Json& beats = voices[size_t(page.cursorVoice)].value("beats", Json::array());
        if (beats.is_array() && size_t(index) < beats.size() && beats[size_t(index)].contains("duration"))
            noteEntry.setDuration(beats[size_t(index)]["duration"]);
    }
}

void MainWindow::extendSelection(int key, bool wholeBars)
{
    if (!session.score || session.loading || session.saving || playbackActive().blocked || session.score->tracks.empty())
        return;
    ScorePage& page = *scorePage;
    const int dir = key == Qt::Key_Left ? -1 : 1;
    const std::vector<tavlo::Bar>& bars = session.score->tracks[size_t(std::clamp(page.currentTrack, 0,
                                                                          int(session.score->tracks.size()) - 1))].bars;
    if (bars.empty())
        return;
    const int barCount = int(bars.size());
    // The anchor lives only as long as the selection it made: once a plain
    // cursor move or an edit has dropped the selection, extension starts over.
    if (!page.keySelecting || !page.selectionActive || page.wholeBarSelection != wholeBars) {
        const long t = page.cursorTick();
        const int cursorBar = std::clamp(page.cursorBar, 0, barCount - 1);
        page.keyAnchorBar = cursorBar;
        page.keyAnchorTick = t;
        page.selectionAnchorBar = page.selectionEndBar = cursorBar;
        if (wholeBars) {
            page.selectionAnchorTick = bars[size_t(cursorBar)].start;
            page.selectionEndTick = long(bars[size_t(cursorBar)].start) + std::max(bars[size_t(cursorBar)].length, 1) - 1;
        } else {
            page.selectionAnchorTick = page.selectionEndTick = t;
        }
        page.keySelecting = true;
        page.wholeBarSelection = wholeBars;
        page.selectionActive = true;
        page.setCursor(page.editCursor());
    } else if (wholeBars) {
        const int target = std::clamp(page.cursorBar + dir, 0, barCount - 1);
        if (target == page.cursorBar)
            return;
        page.setCursor({page.currentTrack, target, page.cursorVoice, 0, page.cursorString});
        page.selectionActive = true;
        const int a = std::clamp(page.keyAnchorBar, 0, barCount - 1);
        page.selectionAnchorBar = a;
        page.selectionEndBar = target;
        if (target < a) {
            page.selectionAnchorTick = barEndTick(bars[size_t(a)]);
            page.selectionEndTick = bars[size_t(target)].start;
        } else {
            page.selectionAnchorTick = bars[size_t(a)].start;
            page.selectionEndTick = barEndTick(bars[size_t(target)]);
        }
    } else {
        int foundBar = -1;
        int foundBeat = -1;
        for (int b = page.cursorBar; b >= 0 && b < barCount && foundBar < 0; b += dir) {
            const auto beats = voiceBeats(bars[size_t(b)], page.cursorVoice);
            if (dir > 0) {
                for (const auto& [index, beat] : beats)
                    if ((b != page.cursorBar || index > page.cursorBeat) && beat->status != 0) {
                        foundBar = b;
                        foundBeat = index;
                        break;
                    }
            } else {
                for (auto it = beats.rbegin(); it != beats.rend(); ++it)
                    if ((b != page.cursorBar || it->first < page.cursorBeat) && it->second->status != 0) {
                        foundBar = b;
                        foundBeat = it->first;
                        break;
                    }
            }
        }
        if (foundBar < 0)
            return;
        page.setCursor({page.currentTrack, foundBar, page.cursorVoice, foundBeat, page.cursorString});
        page.selectionActive = true;
        page.selectionAnchorBar = page.keyAnchorBar;
        page.selectionAnchorTick = page.keyAnchorTick;
        page.selectionEndBar = foundBar;
        page.selectionEndTick = page.cursorTick();
    }
    page.update();
    cursorChanged(true);
}

void MainWindow::navigateCommand(const QString& id)
{
    if (!session.score || session.score->tracks.empty() || session.loading || session.saving || playbackActive().blocked)
        return;
    ScorePage& page = *scorePage;
    const bool select = id.contains(QLatin1String("Select"));
    const bool file = id.contains(QLatin1String("File"));
    const bool toStart = id.endsWith(QLatin1String("Start"));
    const std::vector<tavlo::Bar>& bars =
        session.score->tracks[size_t(std::clamp(page.currentTrack, 0, int(session.score->tracks.size()) - 1))].bars;
    if (bars.empty())
        return;
    const int targetBar = file ? (toStart ? 0 : int(bars.size()) - 1) : std::clamp(page.cursorBar, 0, int(bars.size()) - 1);
    const tavlo::Bar& bar = bars[size_t(targetBar)];
    const long targetTick = toStart ? long(bar.start) : barEndTick(bar);
    int targetBeat = 0;
    for (const auto& [index, beat] : voiceBeats(bar, page.cursorVoice))
        if (beat->start <= targetTick)
            targetBeat = index;
    if (!select) {
        page.selectionActive = page.keySelecting = page.wholeBarSelection = page.dragSelecting = false;
        page.update();
    } else {
        if (!page.selectionActive || !page.keySelecting) {
            page.keyAnchorBar = page.selectionAnchorBar = page.cursorBar;
            page.keyAnchorTick = page.selectionAnchorTick = page.cursorTick();
        }
        page.selectionEndBar = targetBar;
        page.selectionEndTick = targetTick;
        page.selectionActive = page.keySelecting = true;
        page.wholeBarSelection = page.dragSelecting = false;
    }
    page.setCursor({page.currentTrack, targetBar, page.cursorVoice, targetBeat, page.cursorString});
    noteEntry.clearDigit();
    page.update();
    cursorChanged(true);
    if (pianoRollLayout(preferences) && pianoRoll)
        pianoRoll->setCursorTick(targetBar, targetTick, select, select ? page.selectionAnchorTick : targetTick);
}

void MainWindow::pageCursor(int direction)
{
    if (!session.score || session.score->tracks.empty() || session.loading || session.saving || playbackActive().blocked || pianoRollLayout(preferences))
        return;
    ScorePage& page = *scorePage;
    const tavlo::BarLayout* layout = page.barLayoutOf(page.cursorBar);
    const QRectF cursor = page.cursorRect();
    if (!layout || cursor.isEmpty())
        return;
    const int row = page.barToRow[size_t(page.cursorBar)];
    const auto rowTrack = [&page](int r) {
        return size_t(r) < page.rowTracks.size() ? page.rowTracks[size_t(r)] : page.currentTrack;
    };
    int targetRow = -1;
    double x = cursor.center().x();
    int scrollBy = 0;
    if (page.horizontalMode) {
        const int w = scoreArea->viewport()->width();
        targetRow = row;
        scrollBy = direction * w;
        x += scrollBy / std::max(page.scale(), 1e-6);
    } else {
        for (int r = row + direction; r >= 0 && r < int(page.rowBars.size()); r += direction)
            if (rowTrack(r) == page.currentTrack && !page.rowBars[size_t(r)].isEmpty()) {
                targetRow = r;
                break;
            }
    }
    if (targetRow < 0 || page.rowBars[size_t(targetRow)].isEmpty())
        return;
    // The bar under the same x in the target system, held to its first and
    // last bar, and there the beat nearest to that x.
    const QList<tavlo::BarLayout>& bars = page.rowBars[size_t(targetRow)];
    const tavlo::BarLayout* target = &bars.back();
    for (const tavlo::BarLayout& b : bars)
        if (page.systemLeft + b.x + b.width >= x) {
            target = &b;
            break;
        }
    const std::vector<tavlo::Bar>& trackBars = session.score->tracks[size_t(page.currentTrack)].bars;
    if (target->bar < 0 || target->bar >= int(trackBars.size()) || (target->bar == page.cursorBar && !scrollBy))
        return;
    long tick = trackBars[size_t(target->bar)].start;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [key, position] : target->beatX)
        if (std::abs(page.systemLeft + target->x + position - x) < best) {
            best = std::abs(page.systemLeft + target->x + position - x);
            tick = key;
        }
    page.selectionActive = page.keySelecting = page.wholeBarSelection = page.dragSelecting = false;
    page.setCursor({page.currentTrack, target->bar, page.cursorVoice, page.cursorBeat, page.cursorString});
    page.setVoiceAtTick(page.cursorVoice, tick);
    if (scrollBy)
        scoreArea->horizontalScrollBar()->setValue(scoreArea->horizontalScrollBar()->value() + scrollBy);
    page.update();
    cursorChanged(true);
}

void MainWindow::moveCursorToBar(int bar)
{
    if (!session.score || session.score->tracks.empty())
        return;
    ScorePage& page = *scorePage;
    page.selectionActive = page.keySelecting = page.wholeBarSelection = page.dragSelecting = false;
    page.update();
    bar = std::clamp(bar, 0, std::max(session.score->barCount - 1, 0));
    page.setCursor({page.currentTrack, bar, page.cursorVoice, 0, page.cursorString});
    noteEntry.clearDigit();
    // The bar's system comes to the top of the score area.
    const QRectF system = tavlo::systemRectOfBar(page, bar);
    if (!system.isEmpty())
        scoreArea->verticalScrollBar()->setValue(tavlo::roundAway(system.top()));
    if (page.multitrack && !page.exportMode && (page.verticalMode || page.horizontalMode))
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
    if (!session.score || pianoRollLayout(preferences) || horizontal->minimum() == horizontal->maximum())
        return;
    const tavlo::ScrollView view{scoreArea->viewport()->width(), scoreArea->viewport()->height(), horizontal->value(),
                                 scoreArea->verticalScrollBar()->value()};
    if (const std::optional<int> value = tavlo::horizontalValueForBar(*scorePage, scorePage->cursorBar, view))
        horizontal->setValue(*value);
}

void MainWindow::centreCursorSystem()
{
    if (!scorePage->multitrack)
        return;
    if (const std::optional<int> value =
            tavlo::centreOnSystem(*scorePage, scorePage->cursorBar, scoreArea->viewport()->height()))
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
    if (!session.score || session.score->tracks.empty())
        return;
    bar = std::clamp(bar, 0, std::max(session.score->barCount - 1, 0));
    if (!transport.playing) {
        moveCursorToBar(bar);
        return;
    }
    const std::vector<tavlo::Bar>& firstBars = session.score->tracks.front().bars;
    const long s = bar < int(firstBars.size()) ? long(firstBars[size_t(bar)].start) : 0L;
    const long p = fromStart ? 0L : transport.playbackTimeline.timelineTick(s, transport.playbackTick);
    seekPlayback(p);
    moveCursorToBar(bar);
    // A negative position reads as "no playback position".
    transport.playbackTick = std::max(p, 0L);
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
    if (transport.playing && !scorePage->dragSelecting) {
        instrumentPanes.resetSoundingCaches();
        const int bar = scorePage->cursorBar;
        const long p = transport.playbackTimeline.timelineTick(t, transport.playbackTick, bar);
        seekPlayback(p);
        scorePage->setPlaybackTick(t, bar);
        trackOverview->playheadBar = scorePage->cursorBar;
        updateStatusBar();
    }
}

void MainWindow::onScoreMouseReleased()
{
    autoScrollTimer.stop();
    if (scorePage->isVisible())
        focusEditor();
    cursorChanged(false);
    if (!transport.playing && !scorePage->dragSelecting)
        chordReadout.timer().start(0);
    const ScorePage& page = *scorePage;
    if (!page.selectionActive || (page.wholeBarSelection && page.selectionAnchorBar == page.selectionEndBar))
        scrollCursorBarIntoView();
}
