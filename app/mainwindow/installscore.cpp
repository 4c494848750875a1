// Making a typed score the current one: the score view, the piano roll, the
// track chooser, the mixer rows, the track overview, the tempo and the title.

#include "mainwindow/mainwindow.h"

#include "model/access.h"
#include "model/defaults.h"
#include "panes/mixerwidgets.h"
#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

using tavlo::Json;

namespace {

// Mixer and track overview rows both get this height, so a track's mixer row stays level with its
// bar cells.
constexpr int rowHeight = 24;
constexpr int barColumnWidth = 24;

// Builds a read-only cell, which the table owns once setItem takes it. Only the editable flag is
// cleared, so the cell can still be selected and whole-row selection in the mixer keeps working.
QTableWidgetItem* cellItem(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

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

// Rebuilds the mixer and the overview from the session's score, which must already be set. Names,
// channels and programs come from the typed tracks; port, mute, solo, volume and balance come from
// the raw JSON records. A document without "song", "tracks" or "measureHeaders" makes the at()
// calls throw.
void MainWindow::fillTrackPanel()
{
    const Json& records = session.score()->document.at("song").at("tracks");
    const int trackCount = int(session.score()->tracks.size());

    // Mixer rows; the instrument cells start from the tracks' own programs.
    mixerPanel.forgetInstruments();
    for (int row = 0; row < trackMixer->rowCount(); ++row) {
        // These are the columns that can hold widgets. removeCellWidget deletes its widget only
        // later, from the event loop, so each one is hidden first or it would stay painted over
        // the new rows for a moment.
        for (int column : {0, 2, 3, 8, 9}) {
            if (QWidget* widget = trackMixer->cellWidget(row, column)) {
                widget->hide();
                trackMixer->removeCellWidget(row, column);
            }
        }
    }
    trackMixer->setRowCount(trackCount);
    // A named null value gives the conditional below two operands of the same kind, so record
    // binds to the document's own entry without copying it. A typed track with no raw record gets
    // this null and falls back to the default numbers.
    const Json none;
    for (int row = 0; row < trackCount; ++row) {
        const tavlo::Track& typed = session.score()->tracks[size_t(row)];
        const Json& record = size_t(row) < records.size() ? records[size_t(row)] : none;
        // value() throws on anything but an object, hence the test before it.
        const Json channel = record.is_object() ? record.value("channel", Json()) : Json();
        const QString name = QString::fromStdString(typed.name);

        trackMixer->setItem(row, 0, cellItem(QString::number(tavlo::intField(record, "number", row + 1)), true));
        QTableWidgetItem* nameItem = cellItem(name, false);
        QFont bold = nameItem->font();
        bold.setBold(true);
        nameItem->setFont(bold);
        trackMixer->setItem(row, 1, nameItem);
        trackMixer->setItem(row, 2, cellItem(QString(), true));
        trackMixer->setItem(row, 3, cellItem(QString(), true));
        trackMixer->setItem(row, 4, cellItem(QString::number(tavlo::intField(record, "port", 1)), true));
        // Channels are stored from 0 and shown from 1, so stored channel 9 reads as 10. The effect
        // channel in the next column is raised by one in the same way and falls back to the
        // track's main channel.
        trackMixer->setItem(row, 5, cellItem(QString::number(typed.channel + 1), true));
        trackMixer->setItem(row, 6,
                            cellItem(QString::number(tavlo::intField(channel, "effectChannel", typed.channel) + 1), true));
        const QString instrument = instrumentLabel(typed, row, -1);
        QTableWidgetItem* instrumentItem = cellItem(instrument, false);
        instrumentItem->setToolTip(instrument);
        // The program number travels with the cell, so it can be read back without parsing the
        // displayed name.
        instrumentItem->setData(Qt::UserRole + 30, typed.instrument);
        trackMixer->setItem(row, 7, instrumentItem);
        trackMixer->setItem(row, 8, cellItem(QString(), true));
        trackMixer->setItem(row, 9, cellItem(QString(), true));

        const std::pair<const char*, int> toggles[] = {{"isSolo", 2}, {"isMute", 3}};
        for (const auto& [key, column] : toggles) {
            const bool solo = column == 2;
            auto* container = new QWidget;
            auto* layout = new QHBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->setAlignment(Qt::AlignCenter);
            auto* toggle = new MixerToggle(solo, container);
            toggle->setFixedSize(18, 18);
            toggle->setCheckable(true);
            QFont font = toggle->font();
            font.setWeight(QFont::Weight(700));
            toggle->setFont(font);
            toggle->setObjectName((solo ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_"))
                                  + QString::number(row));
            toggle->setText(solo ? QStringLiteral("S") : QStringLiteral("M"));
            toggle->setToolTip((solo ? QStringLiteral("Solo ") : QStringLiteral("Mute ")) + name);
            const auto flag = record.is_object() ? record.find(key) : record.end();
            // Only a JSON boolean counts. A missing key, a number or a string leaves the toggle
            // off.
            toggle->setChecked(record.is_object() && flag != record.end() && flag->is_boolean() && flag->get<bool>());
            // clicked comes from the user and not from setChecked, so restoring the stored state
            // above does not count as a switch. The key is copied by name because a structured
            // binding cannot be captured directly before C++20; it points to a string literal and
            // so outlives the lambda.
            connect(toggle, &QToolButton::clicked, this,
                    [this, row, key = key](bool checked) { trackSwitch(row, key, checked); });
            layout->addWidget(toggle);
            trackMixer->setCellWidget(row, column, container);
        }
        // Without a stored value the strips start at volume 104 and balance 64.
        trackMixer->setCellWidget(row, 8, buildMixerStrip(row, "volume", tavlo::intField(channel, "volume", 104)));
        trackMixer->setCellWidget(row, 9, buildMixerStrip(row, "balance", tavlo::intField(channel, "balance", 64)));
    }

    // Overview: one 24-pixel column per bar, headed by its number, with the
    // marker title as tool tip.
    trackOverview->clear();
    trackOverview->setRowCount(trackCount);
    trackOverview->setColumnCount(session.score()->barCount);
    trackOverview->horizontalHeader()->setDefaultSectionSize(barColumnWidth);
    const Json& headers = session.score()->document.at("song").at("measureHeaders");
    for (int bar = 0; bar < session.score()->barCount; ++bar) {
        auto* item = new QTableWidgetItem(QString::number(bar + 1));
        // The typed bar count decides the number of columns. If the document has fewer headers
        // than bars, the remaining columns still get their number, just no tool tip.
        if (size_t(bar) < headers.size()) {
            const Json& header = headers[size_t(bar)];
            const auto marker = header.find("marker");
            if (marker != header.end() && marker->is_object())
                item->setToolTip(tavlo::stringField(*marker, "title", QString()));
        }
        trackOverview->setHorizontalHeaderItem(bar, item);
    }
    // The overview gets a plain pointer without ownership, so the session must keep this score
    // alive until the overview is given another one.
    trackOverview->setScore(session.score().get(), [this](int t) { return trackColor(t); });

    for (int row = 0; row < trackCount; ++row) {
        trackMixer->setRowHeight(row, rowHeight);
        trackOverview->setRowHeight(row, rowHeight);
    }
}

// Swaps the session's score and brings the dependent views in step, in a fixed order: old
// selection dropped, score exchanged, cursor placed, then actions, track chooser, mixer and scroll
// positions. With reset set it also clears what belonged to the former document, such as undo
// history, loop and hidden tracks. A null score changes nothing and returns null; otherwise the
// former score is returned, which is null for the first one.
std::shared_ptr<tavlo::Score> MainWindow::installScore(std::shared_ptr<tavlo::Score> newScore, bool reset, int track)
{
    if (!newScore)
        return nullptr;
    // 1-3.
    invalidatePlaybackCaches();
    // Holds for the whole function, so neither refilling the rows nor selecting one below is
    // reported by the mixer table as a user's action.
    const QSignalBlocker mixerBlocker(trackMixer);
    // Must be worked out before the exchange, while both scores can still be compared.
    const bool trackCountChanged = reset || !session.score() || session.score()->tracks.size() != newScore->tracks.size();

    // 4-6. The previous score lives until the end of this function; the
    // caller decides where it is freed.
    scorePage->dropSelection();
    scorePage->update();
    // Views that were given plain pointers, the piano roll and the track overview, still refer to
    // the old score until their own setScore runs further down. Holding it here keeps those
    // pointers valid in between.
    std::shared_ptr<tavlo::Score> previous = std::move(session.score());
    session.setScore(std::move(newScore));
    scorePage->setScore(session.score());
    const int trackCount = int(session.score()->tracks.size());
    // Brings the requested track into range before anything reads the cursor: track 5 in a score
    // of 3 tracks becomes 2. With no tracks the upper limit is max(0, -1), so the result is 0.
    scorePage->setCursor({std::clamp(track, 0, std::max(0, trackCount - 1)), scorePage->editCursor().bar,
                          scorePage->editCursor().voice, scorePage->editCursor().beat, scorePage->editCursor().string});

    // 7.
    if (pianoRoll) {
        // The roll gets the score only while its layout is the chosen one. In the other layouts it
        // holds null, a case resetPianoRollPosition handles.
        const tavlo::Score* shown = preferences.layout == QStringLiteral("PianoRoll") ? session.score().get() : nullptr;
        pianoRoll->setScore(shown);
        pianoRoll->commands().markSynchronised();
    }

    // 8.
    if (reset) {
        scorePage->setHiddenTracks({});
        transport.loop().enabled = false;
        showLoopRange();
        // setChecked does not emit triggered, the signal that command() ties to dispatchCommand,
        // so the loop command is not run by clearing its mark.
        if (QAction* action = actionRegistry.action(QStringLiteral("Transport_Loop")))
            action->setChecked(false);
        updateTransportActions();
        session.undoStack().clear();
        previousCursor = Cursor{0, 0, 0, 0, 1};
        noteEntry.resetDurationAndVelocity();
    }

    // 9. A first fret digit typed into the previous score does not join a
    // digit typed into this one.
    scorePage->setCursor({scorePage->editCursor().track, 0, 0, 0, 1});
    noteEntry.clearDigit();
    session.setLoading(false);
    updateDocumentActions();

    // 10-11.
    if (QAction* tempo = actionRegistry.action(QStringLiteral("Tempo_StartingTempo"))) {
        const QString text = QString::number(session.score()->tempo);
        // Sets the icon text, which tool buttons show, and leaves the action's menu text alone.
        // The loop then writes the number on every button in the window that has this action as
        // its default.
        tempo->setIconText(text);
        for (QToolButton* button : findChildren<QToolButton*>()) {
            if (button->defaultAction() == tempo)
                button->setText(text);
        }
    }
    for (const char* id : {"Transport_Play", "File_Export_MIDI"}) {
        if (QAction* action = actionRegistry.action(QString::fromLatin1(id)))
            action->setEnabled(true);
    }

    // 12-13.
    scorePage->setMultitrack(multitrackView);
    // Everything that remembers a playback position is cleared together here, because a bar number
    // from the old score could point past the end of the new one.
    scorePage->clearPlaybackPosition();
    instrumentPanes.closeView();
    dropDrumPatternCache();
    scorePage->relayout(false, -1);
    syncCursorActions(true);
    transport.forgetPlayheadBar();
    transport.setFollowedBar(-1);
    trackOverview->playheadBar = -1;

    // 14.
    if (trackCombo) {
        // trackCombo's index change is connected to chooseTrack. Without the blocker, clearing the
        // list and adding its first entry would each act as a choice of track.
        const QSignalBlocker blocker(trackCombo);
        trackCombo->clear();
        for (int t = 0; t < trackCount; ++t) {
            const QString name = QString::fromStdString(session.score()->tracks[size_t(t)].name);
            // The name goes in last on purpose: a track called "Take %2" is then inserted as it
            // stands, since no further arg() call follows to replace its marker.
            trackCombo->addItem(QStringLiteral("%1 - %2").arg(t + 1).arg(name));
            trackCombo->setItemData(t, name, Qt::ToolTipRole);
        }
        trackCombo->setCurrentIndex(scorePage->editCursor().track);
    }

    // 15-19.
    fillTrackPanel();
    trackOverview->currentTrackRow = scorePage->editCursor().track;
    trackOverview->cursorBar = 0;
    updateTrackOverviewMarkers();
    tavlo::alignTrackOverview(*trackMixer, *trackOverview, findChild<QWidget*>(QStringLiteral("TrackMarkerGap")));
    copySelectionToOverview();
    applyTrackPanelSize();
    updateMultitrackColumn();

    // 20-22.
    trackMixer->selectRow(scorePage->editCursor().track);
    // Horizontal positions of the score and the roll go back only for a newly opened score. An
    // edit keeps them, while the vertical position is reset in both cases.
    if (reset) {
        scoreArea->horizontalScrollBar()->setValue(scoreArea->horizontalScrollBar()->minimum());
        if (pianoRoll)
            resetPianoRollPosition(*pianoRoll);
    }
    scoreArea->verticalScrollBar()->setValue(scoreArea->verticalScrollBar()->minimum());
    trackOverview->horizontalScrollBar()->setValue(trackOverview->horizontalScrollBar()->minimum());

    // 23-24.
    updateWindowTitle();
    statusBar()->clearMessage();
    updateStatusBar();

    // 25-27.
    if (trackCountChanged)
        scorePaneFitTimer.start();
    if (reset)
        focusEditor();
    updateActions();
    return previous;
}

// Puts in an edited version of the score while the user goes on working: the undo history, entry
// duration, velocity and running playback survive, and the cursor goes to the given selection as
// far as the new score has room for it. A null score is ignored.
void MainWindow::replaceScore(std::shared_ptr<tavlo::Score> newScore, Cursor selection)
{
    if (!newScore)
        return;
    // 1. The bar just edited keeps showing its mismatch as an edit.
    if (session.score() && selection.track == scorePage->editCursor().track && selection.bar == scorePage->editCursor().bar
        && session.score()->tracks.size() == newScore->tracks.size() && session.score()->barCount == newScore->barCount
        && selection.track >= 0 && size_t(selection.track) < session.score()->tracks.size() && selection.bar >= 0
        && size_t(selection.bar) < session.score()->tracks[size_t(selection.track)].bars.size()
        && size_t(selection.bar) < newScore->tracks[size_t(selection.track)].bars.size()) {
        const tavlo::Bar& old = session.score()->tracks[size_t(selection.track)].bars[size_t(selection.bar)];
        tavlo::Bar& now = newScore->tracks[size_t(selection.track)].bars[size_t(selection.bar)];
        tavlo::carryEditedBadDuration(old, now);
    }

    // 2-4.
    Json duration = noteEntry.duration();
    const int velocity = noteEntry.velocity();
    const bool wasPlaying = transport.isPlaying();
    // The returned former score is not kept, so it may be freed right here. The reference taken to
    // its bar above ends with its own block for that reason.
    installScore(std::move(newScore), false, selection.track);
    pianoRoll->commands().markSynchronised();
    pianoRoll->commands().dropPendingBars();

    // 5.
    const int trackCount = int(session.score()->tracks.size());
    tavlo::Cursor cursor = selection;
    cursor.track = std::clamp(selection.track, 0, std::max(0, trackCount - 1));
    cursor.bar = std::clamp(selection.bar, 0, std::max(0, session.score()->barCount - 1));
    // Counts only the beats of the selected voice, since beats of several voices share one list.
    int beats = 0;
    int strings = 1;
    if (trackCount > 0) {
        const tavlo::Track& t = session.score()->tracks[size_t(cursor.track)];
        strings = t.stringCount;
        if (size_t(cursor.bar) < t.bars.size()) {
            for (const tavlo::Beat& beat : t.bars[size_t(cursor.bar)].beats)
                beats += beat.voice == selection.voice ? 1 : 0;
        }
    }
    // The upper limit is the count itself and not count - 1, so the cursor may stand just behind
    // the last beat. With 4 beats in the voice, a selection at beat 7 becomes 4.
    cursor.beat = std::clamp(selection.beat, 0, beats);
    // A selection on string 6 moves to string 4 when the track has 4 strings. Only the upper end
    // is limited.
    cursor.string = std::min(selection.string, strings);
    scorePage->setCursor(cursor);

    // 6-7.
    if (trackCombo) {
        // As in installScore, moving the chooser to the cursor's track must not count as a choice.
        const QSignalBlocker blocker(trackCombo);
        trackCombo->setCurrentIndex(scorePage->editCursor().track);
    }
    {
        const QSignalBlocker blocker(trackMixer);
        trackMixer->setCurrentCell(scorePage->editCursor().track, 1, QItemSelectionModel::ClearAndSelect
                                                                   | QItemSelectionModel::Rows);
    }
    // Taken after the cursor is in place, so this jump is not left behind as a difference from the
    // former position.
    previousCursor = cursorSelection();
    noteEntry.setDuration(std::move(duration));
    noteEntry.setVelocity(velocity);

    // 8-9.
    scorePage->update();
    cursorChanged(true);
    updateWindowTitle();
    // The flag dates from before the exchange. If playback was running, it is marked as running
    // again, and the new notes are sequenced after a short wait; a further edit within 35 ms
    // restarts the timer, so a quick run of edits ends in one pass.
    if (wasPlaying) {
        transport.setPlaying(true);
        transport.seamlessResequenceTimer().start(35);
        updatePlayhead();
        if (QAction* play = actionRegistry.action(QStringLiteral("Transport_Play")))
            play->setIcon(QIcon(tavlo::assetsDirectory() + QStringLiteral("icons/Sound_Stop.png")));
    }
}
