// The window's side of the document's edits: the one-line forwards of the
// commit and edit command names (app/edit EditCommands builds the edits),
// the questions those commands ask, and what the window does around an
// applied edit (EditViews).

#include "mainwindow/mainwindow.h"

#include "dialogs/rangedialogs.h"
#include "dialogs/timesignaturedialog.h"
#include "dialogs/trackdialogs.h"
#include "edit/clipboard.h"
#include "edit/clipboardedit.h"
#include "edit/scoredocument.h"
#include "mainwindow/commandroute.h"
#include "edit/template.h"
#include "files/drumpatternfile.h"
#include "model/access.h"
#include "panes/drumpatterns.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "shell/crash.h"
#include "shell/icons.h"
#include "view/invalidate.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "view/trackgutter.h"
#include "panes/scorepanes.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using tavlo::Json;
using tavlo::MeasureChange;
namespace crash = tavlo::crash;

namespace {

constexpr int overviewBarWidth = 24;

using BarKey = std::pair<int, int>;

// The object name by which showEntryTrackSwitch finds a button: track 3 gives "TrackSolo_3" for
// "isSolo" and "TrackMute_3" for another key. The code that creates the buttons must use the same
// names.
QString switchButtonName(int track, const std::string& key)
{
    return (key == "isSolo" ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_")) + QString::number(track);
}

}  // namespace

// Makes this window the views of the session's document and connects its bar signals. Each call
// adds another pair of connections, so a second call for the same document would run the slots
// twice.
void MainWindow::connectScoreDocument()
{
    tavlo::editing::ScoreDocument& document = session.document();
    document.setViews(this);
    connect(&document, &tavlo::editing::ScoreDocument::barReplacing, this,
            [this](int track, const tavlo::Bar& first, const tavlo::Bar& second) {
                scorePage->invalidateBar(track, first, second);
            });
    connect(&document, &tavlo::editing::ScoreDocument::barsChanged, this, [this](const tavlo::editing::BarKeys& keys) {
        // Keys with a negative track have no cell in the overview and are skipped there. The page
        // still receives the full set.
        for (const auto& [track, bar] : keys)
            if (track >= 0)
                trackOverview->refreshCell(track, bar);
        scorePage->barsChanged(keys);
    });
}

// --- Commits ----------------------------------------------------------------------

int MainWindow::currentScrollValue() const
{
    return scoreArea->verticalScrollBar()->value();
}

void MainWindow::commitMeasures(QString text, std::map<BarKey, MeasureChange> changes, Cursor after)
{
    noteEntry.edits().commitMeasures(std::move(text), std::move(changes), after);
}

void MainWindow::commitSingleMeasure(QString text, int track, int bar, Json measure, Cursor after, bool audition)
{
    noteEntry.edits().commitSingleMeasure(std::move(text), track, bar, std::move(measure), after, audition);
}

void MainWindow::commitTrackMeasures(QString text, std::map<int, Json> measures, Cursor after)
{
    noteEntry.edits().commitTrackMeasures(std::move(text), std::move(measures), after);
}

Json MainWindow::localMeasuresDocument() const { return noteEntry.edits().localMeasuresDocument(); }

// Commits a whole or sparse document as one step. The install function runs when the step puts a
// score in place, and the loop range is carried across the exchange there.
void MainWindow::commitDocument(QString text, Json document, Cursor after, int editBar)
{
    if (!session.score())
        return;
    // The drum-pattern file keeps exactly one drum track.
    if (!tavlo::editing::isSparseDocument(document) && session.isDrumPatternFile())
        (void)tavlo::drumPatternMeasures(document);
    // Shared so that the install function, which can outlive this call inside the undo step, finds
    // the same snapshot each time it runs.
    auto savedLoop = std::make_shared<tavlo::midi::LoopSnapshot>();
    const auto install = [this, editBar, savedLoop](std::shared_ptr<tavlo::Score> score, const Cursor& cursor, bool) {
        tavlo::LoopRange captured;
        // The range must be captured before replaceScore, while the loop still refers to the old
        // score. A disabled loop or one over the whole score leaves captured at its default.
        if (transport.loop().enabled && !transport.loop().wholeScore)
            captured = captureLoopRange();
        replaceScore(std::move(score), cursor);
        adjustLoopRange(editBar, *savedLoop, false, captured);
    };
    // text and document are moved into the call. The editor takes the focus only if a step was
    // really made.
    if (session.document().commitDocument(std::move(text), std::move(document), after, install))
        focusEditor();
}

void MainWindow::commitHeaders(QString text, std::map<int, Json> headers)
{
    noteEntry.edits().commitHeaders(std::move(text), std::move(headers));
}

void MainWindow::commitStartingTempo(const Json& values) { noteEntry.edits().commitStartingTempo(values); }
void MainWindow::trackSwitch(int track, const char* key, bool on) { noteEntry.edits().trackSwitch(track, key, on); }

// Exchanges the session's score and path with those in state, so the same function serves undo and
// redo. After an import of B over A, state holds A; undo puts A back and leaves B in state for the
// next redo.
void MainWindow::applyWholeScore(WholeScoreState& state, bool redo)
{
    // Playback stops before the score it plays from is exchanged.
    stopPlayback();
    // Both must be kept before the calls below overwrite them, or the other direction would have
    // nothing to restore.
    std::shared_ptr<tavlo::Score> keptScore = session.score();
    QString keptPath = session.currentPath();
    session.setCurrentPath(state.path);
    // Reads the path set on the line before, so these two lines must stay in this order.
    session.setDrumPatternFile(tavlo::isDrumPatternsFile(session.currentPath(), settingsFile));
    // Redo shows the new score from its start, on string 1; undo returns to the cursor saved when
    // the command was built.
    replaceScore(std::move(state.score), redo ? Cursor{0, 0, 0, 0, 1} : state.selection);
    state.score = std::move(keptScore);
    state.path = std::move(keptPath);
    session.document().notifyScoreReplaced();
}

// The command's function owns the state through a shared pointer, so the score, path and cursor
// live as long as the undo step. The cursor is taken now, while the old score is still shown.
ScoreEditCommand* MainWindow::wholeScoreCommand(const QString& text, std::shared_ptr<tavlo::Score> imported,
                                                QString path, std::optional<std::uint64_t> exactCost)
{
    auto state = std::make_shared<WholeScoreState>(WholeScoreState{imported, std::move(path), cursorSelection()});
    return tavlo::editing::wholeScoreCommand(
        text, [this, state](bool redo) { applyWholeScore(*state, redo); }, imported, exactCost);
}

// --- EditViews --------------------------------------------------------------------

tavlo::Cursor MainWindow::editCursor() const
{
    return cursorSelection();
}

int MainWindow::editScrollValue() const
{
    return currentScrollValue();
}

void MainWindow::showEditCursor(const tavlo::Cursor& cursor)
{
    scorePage->setCursor(cursor);
}

// Refreshes the window after measures were replaced and then decides what is heard: an edit of one
// bar during playback resequences, and an edit of one bar without audition stays silent. For
// several bars, audition is not read, and the piano roll layout plays no preview.
void MainWindow::measuresApplied(const tavlo::editing::BarKeys& keys, const tavlo::Cursor& cursor, bool oneBar,
                                 bool audition)
{
    const bool pianoRollMode = preferences.layout == QStringLiteral("PianoRoll");
    if (pianoRollMode)
        for (const auto& [changedTrack, changedBar] : keys)
            session.noteBarChanged(changedTrack, changedBar);
    cursorChanged(true);
    updateWindowTitle();
    if (oneBar) {
        if (transport.isPlaying()) {
            // The running playback picks up the edit by itself, so a preview on top of it is not
            // wanted.
            transport.scheduleSeamlessResequence();
            return;
        }
        if (!audition)
            return;
    } else if (pianoRollMode) {
        return;
    }
    if (const Json* record = tavlo::findMeasureRecord(session.score()->document, cursor.track, cursor.bar))
        previewEditedBar(*record, scorePage->cursorTick());
}

// Moves the track list, the track box and the edit cursor to one bar without starting the handlers
// that normally follow a selection.
void MainWindow::placeCursorOnBar(int track, int bar)
{
    {
        // Without the blocker, selecting the row would emit the mixer's signals and run their
        // handlers in the middle of this move.
        const QSignalBlocker blocker(trackMixer);
        trackMixer->selectRow(track);
    }
    if (trackCombo) {
        const QSignalBlocker blocker(trackCombo);
        trackCombo->setCurrentIndex(track);
    }
    tavlo::Cursor cursor = scorePage->editCursor();
    cursor.track = track;
    cursor.bar = bar;
    // Stays 0 when the bar has no record or lacks the cursor's voice, which puts the cursor on
    // beat 0.
    int beats = 0;
    if (const Json* record = tavlo::findMeasureRecord(session.score()->document, track, bar)) {
        const Json& voices = record->at("voices");
        if (cursor.voice >= 0 && size_t(cursor.voice) < voices.size())
            beats = int(voices[size_t(cursor.voice)].at("beats").size());
    }
    // The upper bound is the beat count, not the last index, so the cursor may rest on the place
    // for a new beat: with 4 beats, beat 6 becomes 4 and beat 4 stays.
    cursor.beat = std::clamp(cursor.beat, 0, beats);
    scorePage->setCursor(cursor);
}

void MainWindow::barEdited(int track, int bar, int scrollValue, bool audition)
{
    rememberCursor();
    syncCursorActions(true);
    // The scroll value is restored after the cursor calls, so a scroll made by them does not last.
    scoreArea->verticalScrollBar()->setValue(scrollValue);
    // A hidden piano roll is not told about the bar.
    if (pianoRoll && pianoRoll->isVisible())
        session.noteBarChanged(track, bar);
    updateStatusBar();

    // Playback takes precedence over audition: the edited bar is heard in the running sequence and
    // no separate preview starts.
    if (transport.isPlaying()) {
        transport.scheduleSeamlessResequence();
    } else if (audition) {
        if (const Json* record = tavlo::findMeasureRecord(session.score()->document, track, bar))
            previewEditedBar(*record, scorePage->cursorTick());
    }
}

void MainWindow::headerMarkersChanged(const std::map<int, QString>& titles)
{
    // Only the listed bars change. A column without a header item is skipped, and an empty title
    // clears its tooltip.
    for (const auto& [index, title] : titles)
        if (QTableWidgetItem* item = trackOverview->horizontalHeaderItem(index))
            item->setToolTip(title);
    // Once after the loop, whatever the number of titles.
    updateTrackOverviewMarkers();
}

void MainWindow::headersApplied(int scrollValue)
{
    scoreArea->verticalScrollBar()->setValue(scrollValue);
    syncCursorActions(true);
    updateStatusBar();
    updateWindowTitle();
}

void MainWindow::startingTempoApplied()
{
    // The step names no single bar, so all bars are refreshed.
    scorePage->allBarsChanged();
    syncCursorActions(true);
    updateStatusBar();
    updateWindowTitle();
}

void MainWindow::trackSwitchApplied(int track, const char* key, bool value)
{
    // Solo and mute change what sounds, not the notes the piano roll shows.
    mixerPanel.markMixerOnlyChange();
    applyAudibleTracks(true);
    showEntryTrackSwitch(track, key, value);
    updateWindowTitle();
}

// Brings the button in line with a value that is already applied, as after undo. Does nothing if
// no button has the expected name.
void MainWindow::showEntryTrackSwitch(int track, const char* key, bool value)
{
    if (auto* button = findChild<QAbstractButton*>(switchButtonName(track, key))) {
        // setChecked would emit toggled, and a handler connected to it could commit the same
        // switch again.
        const QSignalBlocker blocker(button);
        button->setChecked(value);
    }
}

// --- Bars that come and go --------------------------------------------------------

void MainWindow::clearRememberedEditMark()
{
    // The remembered cursor may point to a track or bar that has since been removed, so each index
    // is checked before it is used.
    const int t = previousCursor.track;
    const int b = previousCursor.bar;
    if (!session.score() || t < 0 || size_t(t) >= session.score()->tracks.size() || b < 0 ||
        size_t(b) >= session.score()->tracks[size_t(t)].bars.size())
        return;
    tavlo::Bar& bar = session.score()->tracks[size_t(t)].bars[size_t(b)];
    // Without the mark there is nothing to repaint.
    if (!bar.editedBadDuration)
        return;
    bar.editedBadDuration = false;
    scorePage->update();
    trackOverview->viewport()->update();
}

// Brings the window in line with a score whose bars were inserted or removed at index: new start
// ticks first, then the cursor, the overview, the notation and the piano roll. track and bar name
// one more changed bar, or none if track is negative.
void MainWindow::refreshBarStructure(int index, bool inserted, Cursor selection, int track, int bar, bool allBars,
                                     const std::vector<std::pair<int, int>>& rewritten)
{
    crash::setStage(crash::Stage::Retiming);
    // How many bars came or went at index, by the bar count the page was
    // last laid out for, and how far the bars after them moved in time.
    const int moved = session.score()->barCount - scorePage->laidOutBarCount();
    // The first bar behind the change in the new numbering: one bar inserted at 3 makes it 4,
    // while after a removal at 3 it is 3 itself.
    const int following = index + std::max(moved, 0);
    const auto firstTrackBars = [this]() -> const std::vector<tavlo::Bar>* {
        return session.score()->tracks.empty() ? nullptr : &session.score()->tracks.front().bars;
    };
    // Gives 0 for a bar past the end, so a change at the end of the score yields a shift of 0. The
    // parameter hides the function's own bar.
    const auto startOf = [&](int bar) -> long {
        const std::vector<tavlo::Bar>* bars = firstTrackBars();
        return bars && bar >= 0 && size_t(bar) < bars->size() ? long((*bars)[size_t(bar)].start) : 0L;
    };
    // Read before retimeFrom, while the following bar still has its old start tick; afterwards the
    // shift could no longer be worked out.
    const long oldStart = startOf(following);
    tavlo::editing::retimeFrom(*session.score(), index);
    // Inserting a bar of 3840 ticks moves the following bars by 3840; removing two such bars gives
    // -7680.
    const long tickShift = startOf(following) - oldStart;
    const Json& headers = session.score()->document.at("song").at("measureHeaders");

    // The old selection may name bars that are gone or have moved.
    scorePage->setSelectionActive(false);
    scorePage->update();
    const int trackCount = int(session.score()->tracks.size());
    // The wanted cursor may lie outside the changed score. The inner max keeps the upper bound at
    // 0 for a score without tracks or bars, as std::clamp needs an upper bound no lower than the
    // lower one.
    const int cursorTrack = std::clamp(selection.track, 0, std::max(0, trackCount - 1));
    const int strings = trackCount > 0 ? session.score()->tracks[size_t(cursorTrack)].stringCount : 1;
    // After the last of 8 bars is removed, a cursor on bar 7 moves to bar 6. Voices run from 0 to
    // 1 and strings from 1; the beat is passed on unchanged.
    scorePage->setCursor({cursorTrack, std::clamp(selection.bar, 0, std::max(0, session.score()->barCount - 1)),
                          std::clamp(selection.voice, 0, 1), selection.beat,
                          std::clamp(selection.string, 1, std::max(1, strings))});

    crash::setStage(crash::Stage::UpdatingOverview);
    {
        // Stops repainting while columns, widths and cells change one by one; it must be switched
        // on again below.
        trackOverview->setUpdatesEnabled(false);
        trackOverview->setColumnCount(session.score()->barCount);
        // Bars before index keep their number, so only the columns from there on are written.
        for (int column = std::max(index, 0); column < session.score()->barCount; ++column) {
            QTableWidgetItem* item = trackOverview->horizontalHeaderItem(column);
            // Columns added by setColumnCount have no header item yet. The table takes ownership
            // of the new one.
            if (!item) {
                item = new QTableWidgetItem;
                trackOverview->setHorizontalHeaderItem(column, item);
            }
            item->setText(QString::number(column + 1));
            trackOverview->setColumnWidth(column, overviewBarWidth);
            const Json& header = headers[size_t(column)];
            const auto marker = header.find("marker");
            // The empty text matters as well: after a shift, the column may still carry the
            // tooltip of the bar that stood there before.
            item->setToolTip(marker != header.end() && marker->is_object()
                                 ? tavlo::stringField(*marker, "title", QString())
                                 : QString());
        }
        const auto colour = [this](int k) { return trackColor(k); };
        // updateBarAt touches the column at index alone; a change that concerns all bars sets the
        // score anew.
        if (allBars)
            trackOverview->setScore(session.score().get(), colour);
        else
            trackOverview->updateBarAt(index, inserted, colour);
        trackOverview->setUpdatesEnabled(true);
        if (track >= 0)
            trackOverview->refreshCell(track, bar);
        updateTrackOverviewMarkers();
    }

    crash::setStage(crash::Stage::UpdatingNotation);
    // Without a change in the bar count there is nothing to shift, so the page refreshes all bars.
    // Otherwise it can keep its other bars and move them.
    if (allBars || moved == 0) {
        scorePage->allBarsChanged();
    } else {
        std::vector<std::pair<int, int>> changed = rewritten;
        if (track >= 0)
            changed.emplace_back(track, bar);
        // moved is split into two counts of which one is 0: 1 becomes 1 inserted and 0 removed, -2
        // becomes 0 inserted and 2 removed.
        tavlo::barsMoved(*scorePage, index, std::max(moved, 0), std::max(-moved, 0), tickShift, changed);
    }
    if (pianoRoll && pianoRoll->isVisible())
        pianoRoll->commands().requestFullRefresh();

    crash::setStage(crash::Stage::RestoringSelection);
    // Comes after the overview and notation are rebuilt, so what follows the cursor sees the new
    // bars.
    cursorChanged(true);
    updateWindowTitle();
    crash::setStage(crash::Stage::Completed);
}

// Returns the two functions that a bar step calls around its change. The first runs while the old
// bars are still there, the second once the score has its new bars.
tavlo::editing::BarStructureHooks MainWindow::barStructureHooks()
{
    // The loop range the step carries across its bars, kept with the step.
    struct LoopMemo {
        tavlo::midi::LoopSnapshot loop;
        tavlo::LoopRange captured;
    };
    // Both functions hold the same memo, so what the first captures reaches the second, and it
    // lives as long as the step that keeps them.
    auto memo = std::make_shared<LoopMemo>();
    return {[this, memo](bool) {
                // The loop is captured only if it covers a part of the score. The default range
                // replaces one captured in an earlier run.
                memo->captured = transport.loop().enabled && !transport.loop().wholeScore ? captureLoopRange()
                                                                                       : tavlo::LoopRange{};
                // Uses the remembered cursor's indices, so it must run before the bars move.
                clearRememberedEditMark();
            },
            [this, memo](const tavlo::editing::BarStructureEdit& edit) {
                refreshBarStructure(edit.index, edit.inserted, edit.cursor, edit.track, edit.bar, edit.allBars,
                                    edit.rewritten);
                // Follows the refresh, which gives the bars their new start ticks.
                adjustLoopRange(edit.index, memo->loop, edit.allBars, memo->captured);
            }};
}

void MainWindow::commitInsertBar(QString text, int index, int source, Cursor after,
                                 std::optional<std::tuple<int, int, Json>> replacement)
{
    // The reserves of the step may move the header and measure arrays, which
    // a save's task walks and a load replaces: nothing happens while either runs.
    if (!session.score() || session.score()->tracks.empty() || session.busy())
        return;
    const PlaybackActivity activity = playbackActive();
    // Bars are not inserted during playback. The refusal is silent, so a caller that needs the
    // outcome must look at the bar count.
    if (activity.blocked || activity.playing || transport.isPlaying())
        return;
    if (session.document().commitInsertBar(std::move(text), index, source, after, std::move(replacement),
                                         barStructureHooks()))
        focusEditor();
}

// Adds one bar at the end of the score and returns whether it was added.
bool MainWindow::appendBarFromPianoRoll()
{
    if (!session.score() || session.isLoading() || session.isSaving())
        return false;
    const PlaybackActivity activity = playbackActive();
    if (activity.blocked || activity.playing || transport.isPlaying())
        return false;
    const int n = session.score()->barCount;
    const Cursor cursor = cursorSelection();
    try {
        // With 8 bars, n is 8: the new bar gets index 8, bar 7 is its source, and the cursor goes
        // to its first beat.
        commitInsertBar(QStringLiteral("Piano roll: append bar"), n, n - 1,
                        {cursor.track, n, cursor.voice, 0, cursor.string}, std::nullopt);
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Warning, QStringLiteral("Piano Roll"), QString::fromUtf8(e.what()));
        return false;
    }
    // commitInsertBar returns nothing and may refuse, so success is read from the grown bar count.
    return session.score()->barCount > n;
}

QString MainWindow::entryScorePath() { return session.currentPath(); }
bool MainWindow::entryIsDrumPatternFile() { return session.isDrumPatternFile(); }
void MainWindow::stopEntryPlayback() { stopPlayback(); }
void MainWindow::removeEntryBars(int first, int last, const QString& text) { removeBars(first, last, text); }

void MainWindow::removeBars(int first, int last, const QString& text)
{
    if (session.document().commitRemoveBars(first, last, text, barStructureHooks()))
        focusEditor();
}

// --- Tracks -----------------------------------------------------------------------

void MainWindow::trackCommand(const QString& id) { noteEntry.edits().trackCommand(id); }

void MainWindow::changeEntryTracks(int from, int to, Json track) { changeTracks(from, to, std::move(track)); }

// Commits a track change as one step. The hooks let the document ask for the page's view state and
// rebuild the views after the change.
void MainWindow::changeTracks(int from, int to, Json track)
{
    tavlo::editing::TrackChangeHooks hooks;
    // A function instead of a value, so the set is read when the step asks for it.
    hooks.hiddenTracks = [this] { return scorePage->hiddenTrackSet(); };
    hooks.multitrack = [this] { return scorePage->layoutMode().multitrack; };
    hooks.after = [this](const std::set<int>& hidden, const Cursor& selection) {
        // The hidden tracks are set before replaceScore, so that the views are rebuilt with the
        // set that fits the new track order.
        scorePage->setHiddenTracks(hidden);
        // Passes the session's own score back in: the object stays, while the window's views are
        // built again from it.
        replaceScore(session.score(), selection);
        scorePaneFitTimer.start();
        tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, scorePage->layoutMode().multitrack,
                                      scorePage->hiddenTrackSet());
        // The piano roll is optional. It needs the new hidden set before its model is rebuilt.
        if (pianoRoll) {
            pianoRoll->setOtherTracks(multitrackView, scorePage->hiddenTrackSet());
            pianoRoll->canvas->rebuildModel();
        }
    };
    if (session.document().commitTrackChange(from, to, std::move(track), std::move(hooks)))
        focusEditor();
}

// --- Bar headers and line breaks ------------------------------------------------

void MainWindow::headerToggleCommand(const QString& id) { noteEntry.edits().headerToggleCommand(id); }
void MainWindow::lineBreakCommand(const QString& id) { noteEntry.edits().lineBreakCommand(id); }
void MainWindow::directionCommand(const DirectionCommand& row) { noteEntry.edits().directionCommand(row.jump, row.sign); }

// --- Clipboard ----------------------------------------------------------------------
// "Edit_Copy", "Edit_Cut" and "Edit_Paste": the window asks (range dialog,
// tuning question, warnings) and app/edit builds the edit.

void MainWindow::clipboardCommand(const QString& id) { noteEntry.edits().clipboardCommand(id); }

namespace {

// Copies the dialog's fields into a plain value, so app/edit does not depend on widgets.
tavlo::editing::ClipboardRangeChoice rangeChoice(const tavlo::dialogs::ClipboardRange& dialog)
{
    tavlo::editing::ClipboardRangeChoice choice;
    // The box counts bars from 1 and the edit from 0: a shown 5 becomes 4. lastBarIndex() is used
    // as it comes.
    choice.firstBar = dialog.firstBar->value() - 1;
    choice.lastBar = dialog.lastBarIndex();
    choice.allTracks = dialog.allTracks->isChecked();
    choice.paste.atEnd = dialog.pasteAtEnd->isChecked();
    choice.paste.before = dialog.pasteBeforeSelection->isChecked();
    choice.paste.atSelection = dialog.pasteAtSelection->isChecked();
    choice.paste.firstBar = choice.firstBar;
    choice.paste.count = dialog.pasteCount->value();
    return choice;
}

}  // namespace

void MainWindow::pasteBars(const tavlo::dialogs::ClipboardRange& dialog) { noteEntry.edits().pasteBars(rangeChoice(dialog)); }

// Returns the accepted range, or nullopt if the dialog was cancelled, which the caller must treat
// as no command.
std::optional<tavlo::editing::ClipboardRangeChoice> MainWindow::askClipboardRange(
    const tavlo::editing::ClipboardRangeRequest& request)
{
    tavlo::dialogs::ClipboardRange dialog(session.score()->document.at("song"), request.track, request.bar,
                                          request.verb, request.barsHeld, this);
    // A negative bar count means that the request has no paste details to show.
    if (request.pasteBarCount >= 0)
        tavlo::dialogs::ClipboardRange::updatePasteConfirmation(&dialog, request.pasteBarCount,
                                                                request.pasteAllTracks);
    // A negative first bar means no selection, and the dialog keeps its own values. Selected bars
    // 2 to 5 are shown as 3 and 6.
    if (request.firstSelected >= 0) {
        dialog.lastBar->setValue(request.lastSelected + 1);
        dialog.firstBar->setValue(request.firstSelected + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return rangeChoice(dialog);
}

void MainWindow::showClipboardRefused(const QString& detail)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Clipboard"),
                    QStringLiteral("The clipboard content cannot be pasted."), QMessageBox::Ok, this);
    box.setInformativeText(detail);
    box.exec();
}

bool MainWindow::copyEntryClipboard(const char* kind, const Json& payload)
{
    return tavlo::copyToClipboard(kind, payload, this);
}

// Asks how to paste between tracks that are tuned differently.
tavlo::editing::PasteTuning MainWindow::askPasteTuning()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Paste Notes"),
                    QStringLiteral("The source and destination tracks have different tunings, capo positions or "
                                   "string counts."),
                    QMessageBox::NoButton, this);
    box.setInformativeText(QStringLiteral("Keep Notes uses other octaves only when needed to fit the chord."));
    QPushButton* fingerings = box.addButton(QStringLiteral("Keep Fingerings"), QMessageBox::AcceptRole);
    QPushButton* notes = box.addButton(QStringLiteral("Keep Notes"), QMessageBox::ActionRole);
    notes->setIcon(tavlo::theme::themedIcon(tavlo::assetsDirectory() + QStringLiteral("icons/Note_QuarterNote.png")));
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // Compares the clicked button itself. What is neither of the two named buttons, closing the
    // box included, counts as Cancel.
    if (box.clickedButton() == notes)
        return tavlo::editing::PasteTuning::KeepNotes;
    return box.clickedButton() == fingerings ? tavlo::editing::PasteTuning::KeepFingerings
                                             : tavlo::editing::PasteTuning::Cancel;
}

void MainWindow::reportPasteWarnings(const tavlo::editing::PasteWarnings& counters)
{
    // Silent when the user has turned the warning off or when both counters are 0.
    if (!preferences.showPasteWarnings || (counters.octaveChanged == 0 && counters.notPasted == 0))
        return;
    // One line for each counter that is not 0: 1 changed and 3 left out give "1 note changed
    // octave." and a second line for the 3 notes.
    QStringList lines;
    if (counters.octaveChanged == 1)
        lines << QStringLiteral("1 note changed octave.");
    else if (counters.octaveChanged > 1)
        lines << QStringLiteral("%1 notes changed octave.").arg(counters.octaveChanged);
    if (counters.notPasted == 1)
        lines << QStringLiteral("1 note couldn\u2019t be pasted.");
    else if (counters.notPasted > 1)
        lines << QStringLiteral("%1 notes couldn\u2019t be pasted.").arg(counters.notPasted);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Paste Notes"), lines.join(QLatin1Char('\n')),
                    QMessageBox::Ok, this);
    auto* dontShow = new QCheckBox(QStringLiteral("Don\u2019t show this warning again"));
    // The box takes ownership of the check box, which can still be read after exec because the box
    // lives until the end of the function.
    box.setCheckBox(dontShow);
    box.exec();
    if (dontShow->isChecked()) {
        // Changes the running preference as well as the file, so the choice holds for the next
        // paste in this session.
        preferences.showPasteWarnings = false;
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Editor/ShowPasteWarnings"), false);
        // Writes the setting now instead of leaving it to a later moment.
        settings.sync();
    }
}

// --- Bar commands -------------------------------------------------------------------

void MainWindow::barCommand(const QString& id) { noteEntry.edits().barCommand(id); }
void MainWindow::timeSignatureCommand() { noteEntry.edits().timeSignatureCommand(); }

std::optional<tavlo::editing::TimeSignatureChoice> MainWindow::askTimeSignature(const Json& header)
{
    tavlo::TimeSignatureDialog dialog(header, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    tavlo::editing::TimeSignatureChoice choice;
    // The id of the checked range button, or -1 if none is checked.
    choice.range = dialog.range->checkedId();
    choice.numerator = dialog.numerator->currentText().toStdString();
    choice.denominator = dialog.denominator->currentText();
    // The values keep the order of the dialog's boxes.
    for (const QSpinBox* spin : dialog.beams)
        choice.beams.push_back(spin->value());
    return choice;
}

// --- Track insert -------------------------------------------------------------------
// "Track_Insert": the kind and place of the new track, the track properties
// dialog on the record app/edit builds, and one undo step "Add track".

void MainWindow::insertTrackCommand() { noteEntry.edits().insertTrackCommand(); }

std::optional<tavlo::editing::NewTrackKind> MainWindow::askNewTrackKind()
{
    tavlo::AddTrackDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return std::nullopt;
    // The second field is true only for the type button with id 1; the position is passed on as
    // its button id.
    return tavlo::editing::NewTrackKind{choice.positionGroup->checkedId(), choice.typeGroup->checkedId() == 1};
}

// Lets the user edit the record of a track that is not in the score yet. Returns the edited
// record, or nullopt on cancel, in which case the score stays as it was.
std::optional<Json> MainWindow::editNewTrack(Json track)
{
    tavlo::AddTrackPropertiesDialog dialog(track, this, settingsFile, true, portPatchNames(track));
    // Runs while the dialog is open, so a change to the tuning library shows in the score even if
    // the new track is then cancelled.
    dialog.tuningLibraryChanged = [this] { scorePage->relayout(false, -1); };
    // The strings sound with the instrument the new track will get.
    dialog.listenPitches = [this, &track, &dialog](const QList<int>& pitches) {
        // dialog.instrument is read at each call, so a sound chosen a moment ago is the one heard.
        auditionTrackPitches(track, pitches, dialog.instrument, &dialog);
    };
    // A single pitch goes through the list function, so 64 is played as {64} with the same
    // instrument.
    dialog.listenPitch = [&dialog](int pitch) { dialog.listenPitches({pitch}); };
    const int result = dialog.exec();
    // Stops a note that still sounds, after OK as well as Cancel, so it must stand before the
    // early return.
    transport.stopPreview();
    if (result != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}
