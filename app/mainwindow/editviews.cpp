// The window's side of the document's edits: the one-line forwards of the
// commit names, the working documents built from the cursor, and what the
// window does around an applied edit (EditViews).

#include "mainwindow/mainwindow.h"

#include "dialogs/rangedialogs.h"
#include "dialogs/timesignaturedialog.h"
#include "dialogs/trackdialogs.h"
#include "edit/barcommands.h"
#include "edit/barheaders.h"
#include "edit/clipboard.h"
#include "edit/clipboardedit.h"
#include "edit/scoredocument.h"
#include "edit/trackinsert.h"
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
#include <QFileInfo>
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
#include <stdexcept>
#include <vector>

using tavlo::Json;
using tavlo::MeasureChange;
namespace crash = tavlo::crash;

namespace {

constexpr int overviewBarWidth = 24;

using BarKey = std::pair<int, int>;

QString switchButtonName(int track, const std::string& key)
{
    return (key == "isSolo" ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_")) + QString::number(track);
}

}  // namespace

void MainWindow::connectScoreDocument()
{
    tavlo::editing::ScoreDocument& document = session.document();
    document.setViews(this);
    connect(&document, &tavlo::editing::ScoreDocument::barReplacing, this,
            [this](int track, const tavlo::Bar& first, const tavlo::Bar& second) {
                scorePage->invalidateBar(track, first, second);
            });
    connect(&document, &tavlo::editing::ScoreDocument::barsChanged, this, [this](const tavlo::editing::BarKeys& keys) {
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
    if (session.document().commitMeasures(std::move(text), std::move(changes), after))
        focusEditor();
}

void MainWindow::commitSingleMeasure(QString text, int track, int bar, Json measure, Cursor after, bool audition)
{
    if (session.document().commitSingleMeasure(std::move(text), track, bar, std::move(measure), after, audition))
        focusEditor();
}

void MainWindow::commitTrackMeasures(QString text, std::map<int, Json> measures, Cursor after)
{
    if (session.document().commitTrackMeasures(std::move(text), std::move(measures), after))
        focusEditor();
}

void MainWindow::applyMeasureJson(int track, int bar, const Json& measure, bool relayout, bool audition)
{
    // Every caller lays the bar out again at once.
    (void)relayout;
    session.document().applyMeasure(track, bar, measure, audition);
}

Json MainWindow::localMeasuresDocument() const
{
    Json document = Json::object();
    document["_localMeasures"] = true;
    const int t = scorePage->editCursor().track;
    const Json& source = session.score()->document.at("song").at("tracks").at(size_t(t));
    Json track = Json::object();
    for (const auto& [key, value] : source.get_ref<const Json::object_t&>()) {
        if (key != std::string_view("measures"))
            track[key] = value;
    }
    int first = scorePage->editCursor().bar;
    int last = first;
    if (scorePage->selection().active) {
        first = std::min(scorePage->selection().anchorBar, scorePage->selection().endBar);
        last = std::max(scorePage->selection().anchorBar, scorePage->selection().endBar);
    }
    const Json& measures = source.at("measures");
    Json carried = Json::array();
    for (int bar = std::max(first, 0); bar <= last && size_t(bar) < measures.size(); ++bar) {
        while (carried.size() < size_t(bar))
            carried.push_back(nullptr);
        carried.push_back(measures[size_t(bar)]);
    }
    track["measures"] = std::move(carried);
    Json tracks = Json::array();
    for (int i = 0; i < t; ++i)
        tracks.push_back(nullptr);
    tracks.push_back(std::move(track));
    document["song"] = Json::object({{"tracks", std::move(tracks)}});
    return document;
}

void MainWindow::commitDocument(QString text, Json document, Cursor after, int editBar)
{
    if (!session.score())
        return;
    // The drum-pattern file keeps exactly one drum track.
    if (!tavlo::editing::isSparseDocument(document) && session.isDrumPatternFile())
        (void)tavlo::drumPatternMeasures(document);
    auto savedLoop = std::make_shared<tavlo::midi::LoopSnapshot>();
    const auto install = [this, editBar, savedLoop](std::shared_ptr<tavlo::Score> score, const Cursor& cursor, bool) {
        tavlo::LoopRange captured;
        if (transport.loop().enabled && !transport.loop().wholeScore)
            captured = captureLoopRange();
        replaceScore(std::move(score), cursor);
        adjustLoopRange(editBar, *savedLoop, false, captured);
    };
    if (session.document().commitDocument(std::move(text), std::move(document), after, install))
        focusEditor();
}

void MainWindow::commitHeaders(QString text, std::map<int, Json> headers)
{
    if (session.document().commitHeaders(std::move(text), std::move(headers)))
        focusEditor();
}

void MainWindow::commitStartingTempo(const Json& values)
{
    if (session.document().commitStartingTempo(values))
        focusEditor();
}

void MainWindow::trackSwitch(int track, const char* key, bool on)
{
    const std::string name(key);
    bool documentValue = false;
    bool valid = session.score() && track >= 0 && size_t(track) < session.score()->tracks.size();
    if (valid) {
        const Json& record = session.score()->document.at("song").at("tracks").at(size_t(track));
        const auto it = record.find(name);
        documentValue = it != record.end() && it->is_boolean() && it->get<bool>();
    }
    if (!valid || session.isLoading() || session.isSaving() || documentValue == on) {
        // The button flipped before it asked: show the document's value again.
        if (auto* button = findChild<QAbstractButton*>(switchButtonName(track, name))) {
            const QSignalBlocker blocker(button);
            button->setChecked(documentValue);
        }
        return;
    }
    session.document().commitTrackSwitch(track, name, documentValue, on);
}

void MainWindow::applyWholeScore(WholeScoreState& state, bool redo)
{
    stopPlayback();
    std::shared_ptr<tavlo::Score> keptScore = session.score();
    QString keptPath = session.currentPath();
    session.setCurrentPath(state.path);
    session.setDrumPatternFile(tavlo::isDrumPatternsFile(session.currentPath(), settingsFile));
    replaceScore(std::move(state.score), redo ? Cursor{0, 0, 0, 0, 1} : state.selection);
    state.score = std::move(keptScore);
    state.path = std::move(keptPath);
    session.document().notifyScoreReplaced();
}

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
            transport.seamlessResequenceTimer().start(35);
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

void MainWindow::placeCursorOnBar(int track, int bar)
{
    {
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
    int beats = 0;
    if (const Json* record = tavlo::findMeasureRecord(session.score()->document, track, bar)) {
        const Json& voices = record->at("voices");
        if (cursor.voice >= 0 && size_t(cursor.voice) < voices.size())
            beats = int(voices[size_t(cursor.voice)].at("beats").size());
    }
    cursor.beat = std::clamp(cursor.beat, 0, beats);
    scorePage->setCursor(cursor);
}

void MainWindow::barEdited(int track, int bar, int scrollValue, bool audition)
{
    rememberCursor();
    syncCursorActions(true);
    scoreArea->verticalScrollBar()->setValue(scrollValue);
    if (pianoRoll && pianoRoll->isVisible())
        session.noteBarChanged(track, bar);
    updateStatusBar();

    if (transport.isPlaying()) {
        transport.seamlessResequenceTimer().start(35);
    } else if (audition) {
        if (const Json* record = tavlo::findMeasureRecord(session.score()->document, track, bar))
            previewEditedBar(*record, scorePage->cursorTick());
    }
}

void MainWindow::headerMarkersChanged(const std::map<int, QString>& titles)
{
    for (const auto& [index, title] : titles)
        if (QTableWidgetItem* item = trackOverview->horizontalHeaderItem(index))
            item->setToolTip(title);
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
    if (auto* button = findChild<QAbstractButton*>(switchButtonName(track, key))) {
        const QSignalBlocker blocker(button);
        button->setChecked(value);
    }
    updateWindowTitle();
}

// --- Bars that come and go --------------------------------------------------------

void MainWindow::clearRememberedEditMark()
{
    const int t = previousCursor.track;
    const int b = previousCursor.bar;
    if (!session.score() || t < 0 || size_t(t) >= session.score()->tracks.size() || b < 0 ||
        size_t(b) >= session.score()->tracks[size_t(t)].bars.size())
        return;
    tavlo::Bar& bar = session.score()->tracks[size_t(t)].bars[size_t(b)];
    if (!bar.editedBadDuration)
        return;
    bar.editedBadDuration = false;
    scorePage->update();
    trackOverview->viewport()->update();
}

void MainWindow::refreshBarStructure(int index, bool inserted, Cursor selection, int track, int bar, bool allBars)
{
    crash::setStage(crash::Stage::Retiming);
    // How many bars came or went at index, by the bar count the page was
    // last laid out for, and how far the bars after them moved in time.
    const int moved = session.score()->barCount - scorePage->laidOutBarCount();
    const int following = index + std::max(moved, 0);
    const auto firstTrackBars = [this]() -> const std::vector<tavlo::Bar>* {
        return session.score()->tracks.empty() ? nullptr : &session.score()->tracks.front().bars;
    };
    const auto startOf = [&](int bar) -> long {
        const std::vector<tavlo::Bar>* bars = firstTrackBars();
        return bars && bar >= 0 && size_t(bar) < bars->size() ? long((*bars)[size_t(bar)].start) : 0L;
    };
    const long oldStart = startOf(following);
    tavlo::editing::retimeFrom(*session.score(), index);
    const long tickShift = startOf(following) - oldStart;
    const Json& headers = session.score()->document.at("song").at("measureHeaders");

    scorePage->setSelectionActive(false);
    scorePage->update();
    const int trackCount = int(session.score()->tracks.size());
    const int cursorTrack = std::clamp(selection.track, 0, std::max(0, trackCount - 1));
    const int strings = trackCount > 0 ? session.score()->tracks[size_t(cursorTrack)].stringCount : 1;
    scorePage->setCursor({cursorTrack, std::clamp(selection.bar, 0, std::max(0, session.score()->barCount - 1)),
                          std::clamp(selection.voice, 0, 1), selection.beat,
                          std::clamp(selection.string, 1, std::max(1, strings))});

    crash::setStage(crash::Stage::UpdatingOverview);
    {
        trackOverview->setUpdatesEnabled(false);
        trackOverview->setColumnCount(session.score()->barCount);
        for (int column = std::max(index, 0); column < session.score()->barCount; ++column) {
            QTableWidgetItem* item = trackOverview->horizontalHeaderItem(column);
            if (!item) {
                item = new QTableWidgetItem;
                trackOverview->setHorizontalHeaderItem(column, item);
            }
            item->setText(QString::number(column + 1));
            trackOverview->setColumnWidth(column, overviewBarWidth);
            const Json& header = headers[size_t(column)];
            const auto marker = header.find("marker");
            item->setToolTip(marker != header.end() && marker->is_object()
                                 ? tavlo::stringField(*marker, "title", QString())
                                 : QString());
        }
        const auto colour = [this](int k) { return trackColor(k); };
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
    if (allBars || moved == 0)
        scorePage->allBarsChanged();
    else
        tavlo::barsMoved(*scorePage, index, std::max(moved, 0), std::max(-moved, 0), tickShift);
    if (pianoRoll && pianoRoll->isVisible())
        pianoRoll->commands().requestFullRefresh();

    crash::setStage(crash::Stage::RestoringSelection);
    cursorChanged(true);
    updateWindowTitle();
    crash::setStage(crash::Stage::Completed);
}

tavlo::editing::BarStructureHooks MainWindow::barStructureHooks()
{
    // The loop range the step carries across its bars, kept with the step.
    struct LoopMemo {
        tavlo::midi::LoopSnapshot loop;
        tavlo::LoopRange captured;
    };
    auto memo = std::make_shared<LoopMemo>();
    return {[this, memo](bool) {
                memo->captured = transport.loop().enabled && !transport.loop().wholeScore ? captureLoopRange()
                                                                                       : tavlo::LoopRange{};
                clearRememberedEditMark();
            },
            [this, memo](const tavlo::editing::BarStructureEdit& edit) {
                refreshBarStructure(edit.index, edit.inserted, edit.cursor, edit.track, edit.bar, edit.allBars);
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
    if (activity.blocked || activity.playing || transport.isPlaying())
        return;
    if (session.document().commitInsertBar(std::move(text), index, source, after, std::move(replacement),
                                         barStructureHooks()))
        focusEditor();
}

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
        commitInsertBar(QStringLiteral("Piano roll: append bar"), n, n - 1,
                        {cursor.track, n, cursor.voice, 0, cursor.string}, std::nullopt);
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Warning, QStringLiteral("Piano Roll"), QString::fromUtf8(e.what()));
        return false;
    }
    return session.score()->barCount > n;
}

void MainWindow::removeBars(int first, int last, const QString& text)
{
    if (session.document().commitRemoveBars(first, last, text, barStructureHooks()))
        focusEditor();
}

// --- Tracks -----------------------------------------------------------------------

void MainWindow::trackCommand(const QString& id)
{
    if (!session.score() || session.isLoading() || session.isSaving() || playbackActive().blocked)
        return;
    const int t = scorePage->editCursor().track;
    if (id == QLatin1String("Track_Remove"))
        changeTracks(t, -1, nullptr);
    else if (id == QLatin1String("Track_MoveUp")) {
        if (t > 0)
            changeTracks(t, t - 1, nullptr);
    } else if (id == QLatin1String("Track_MoveDown"))
        changeTracks(t, t + 1, nullptr);
}

void MainWindow::changeTracks(int from, int to, Json track)
{
    tavlo::editing::TrackChangeHooks hooks;
    hooks.hiddenTracks = [this] { return scorePage->hiddenTrackSet(); };
    hooks.multitrack = [this] { return scorePage->layoutMode().multitrack; };
    hooks.after = [this](const std::set<int>& hidden, const Cursor& selection) {
        scorePage->setHiddenTracks(hidden);
        replaceScore(session.score(), selection);
        scorePaneFitTimer.start();
        tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, scorePage->layoutMode().multitrack,
                                      scorePage->hiddenTrackSet());
        if (pianoRoll) {
            pianoRoll->setOtherTracks(multitrackView, scorePage->hiddenTrackSet());
            pianoRoll->canvas->rebuildModel();
        }
    };
    if (session.document().commitTrackChange(from, to, std::move(track), std::move(hooks)))
        focusEditor();
}

// --- Bar headers and line breaks ------------------------------------------------

void MainWindow::headerToggleCommand(const QString& id)
{
    const int bar = cursorSelection().bar;
    const bool doubleBar = id == QLatin1String("BarNotation_DoubleBar");
    commitHeaders(doubleBar ? QStringLiteral("Double bar line") : QStringLiteral("Repeat open"),
                  {{bar, tavlo::editing::toggledHeader(*session.score(), bar, doubleBar)}});
}

void MainWindow::lineBreakCommand(const QString& id)
{
    const Cursor cursor = cursorSelection();
    commitDocument(QStringLiteral("Change line break"),
                   tavlo::editing::lineBreakDocument(*session.score(), cursor, id.toStdString()), cursor, -1);
}

void MainWindow::directionCommand(const DirectionCommand& row)
{
    const int bar = cursorSelection().bar;
    commitHeaders(QStringLiteral("Musical direction"),
                  tavlo::editing::directionHeaders(*session.score(), bar, row.jump, row.sign));
}

// --- Clipboard ----------------------------------------------------------------------
// "Edit_Copy", "Edit_Cut" and "Edit_Paste": the window asks (range dialog,
// tuning question, warnings) and app/edit builds the edit.

namespace {

void clearViewSelection(ScorePage& page)
{
    page.dropSelection();
    page.update();
}

tavlo::editing::NotesSelection notesSelection(const ScorePage& page)
{
    const ScorePage::Selection s = page.selection();
    return {s.active, s.wholeBars, std::min(s.anchorBar, s.endBar), std::min(s.anchorTick, s.endTick),
            std::max(s.anchorTick, s.endTick)};
}

QString actionText(const QHash<QString, QAction*>& actions, const QString& id, const QString& fallback)
{
    const auto it = actions.constFind(id);
    return it != actions.constEnd() && *it ? (*it)->text() : fallback;
}

}  // namespace

void MainWindow::clipboardCommand(const QString& id)
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    const bool paste = id == QLatin1String("Edit_Paste");
    const Cursor cursor = cursorSelection();
    const Json& trackRecord = session.score()->document.at("song").at("tracks").at(std::size_t(cursor.track));
    if (paste) {
        const tavlo::ClipboardContent& content = tavlo::clipboardContent();
        noteEntry.keepClipboardNotes(content.kind == QLatin1String("notes") ? content.payload : Json());
        if (content.kind == QLatin1String("bars"))
            noteEntry.keepClipboardBars(content.payload);
        try {
            if (!noteEntry.clipboardNotes().is_null())
                tavlo::editing::checkClipboardPayload("notes", noteEntry.clipboardNotes(), trackRecord);
            if (!noteEntry.clipboardBars().is_null())
                tavlo::editing::checkClipboardPayload("bars", noteEntry.clipboardBars(), trackRecord);
        } catch (const std::exception& error) {
            noteEntry.clearClipboard();
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Clipboard"),
                            QStringLiteral("The clipboard content cannot be pasted."), QMessageBox::Ok, this);
            box.setInformativeText(QString::fromUtf8(error.what()));
            box.exec();
            return;
        }
    }
    const QString verb = id == QLatin1String("Edit_Copy") ? QStringLiteral("Copy")
                         : id == QLatin1String("Edit_Cut") ? QStringLiteral("Cut")
                                                            : QStringLiteral("Paste");
    const tavlo::editing::NotesSelection selection = notesSelection(*scorePage);
    const int lastSelected = std::max(scorePage->selection().anchorBar, scorePage->selection().endBar);

    if (paste && !noteEntry.clipboardNotes().is_null()) {
        pasteNotesAtCursor();
        return;
    }
    if (!paste && selection.active && !selection.wholeBars && selection.firstBar == lastSelected) {
        Json payload = tavlo::editing::copyNotes(session.score()->document, cursor.track, selection.firstBar,
                                                 cursor.voice, selection.fromTick, selection.toTick);
        if (payload.at("length").get<long>() <= 0 || !tavlo::copyToClipboard("notes", payload, this))
            return;
        noteEntry.keepClipboardNotes(std::move(payload));
        if (verb == QLatin1String("Copy")) {
            statusBar()->showMessage(QStringLiteral("Selected notes copied"), 0);
            return;
        }
        Json measure = tavlo::editing::cutNotesMeasure(*session.score(), cursor.track, selection.firstBar,
                                                       selection.fromTick, selection.toTick);
        scorePage->setCursor({scorePage->editCursor().track, scorePage->editCursor().bar, scorePage->editCursor().voice, 0,
                              scorePage->editCursor().string});
        clearViewSelection(*scorePage);
        commitTrackMeasures(QStringLiteral("Cut notes"), {{selection.firstBar, std::move(measure)}},
                            {cursor.track, selection.firstBar, cursor.voice, 0, cursor.string});
        return;
    }

    tavlo::dialogs::ClipboardRange dialog(session.score()->document.at("song"), cursor.track, cursor.bar, verb,
                                          !noteEntry.clipboardBars().is_null(), this);
    if (paste && !noteEntry.clipboardBars().is_null()) {
        const bool all = noteEntry.clipboardBars().value("allTracks", false);
        const Json& bars = noteEntry.clipboardBars();
        const auto drums = bars.find("drumPatterns");
        const bool drumPatterns = drums != bars.end() && !drums->is_null() && drums->get<bool>();
        const std::size_t count = drumPatterns ? bars.at("measures").at(0).size() : bars.at("headers").size();
        tavlo::dialogs::ClipboardRange::updatePasteConfirmation(&dialog, int(count), all);
    }
    if (!paste && selection.active) {
        dialog.lastBar->setValue(lastSelected + 1);
        dialog.firstBar->setValue(selection.firstBar + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (paste) {
        if (!noteEntry.clipboardBars().is_null())
            pasteBars(dialog);
        return;
    }
    copyBars(dialog);
}

void MainWindow::pasteNotesAtCursor()
{
    const Cursor cursor = cursorSelection();
    const Json& trackRecord = session.score()->document.at("song").at("tracks").at(std::size_t(cursor.track));
    const Json& payload = noteEntry.clipboardNotes();
    if (!payload.is_object())
        throw std::runtime_error("Invalid note selection.");
    bool keepNotes = false;
    if (!tavlo::editing::sameClipboardTuning(payload, trackRecord)) {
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
        if (box.clickedButton() == notes)
            keepNotes = true;
        else if (box.clickedButton() != fingerings)
            return;
    }
    const tavlo::editing::NotesSelection selection = notesSelection(*scorePage);
    tavlo::editing::NotesPasteEdit edit = tavlo::editing::pasteNotesEdit(*session.score(), cursor, scorePage->cursorTick(),
                                                                         selection, payload, keepNotes);
    clearViewSelection(*scorePage);
    commitTrackMeasures(selection.active ? QStringLiteral("Replace selected notes") : QStringLiteral("Paste notes"),
                        {{edit.bar, std::move(edit.measure)}}, {cursor.track, edit.bar, cursor.voice, edit.beat, cursor.string});
    reportPasteWarnings(edit.warnings);
}

void MainWindow::copyBars(const tavlo::dialogs::ClipboardRange& dialog)
{
    const Cursor cursor = cursorSelection();
    const int first = dialog.firstBar->value() - 1;
    const int last = dialog.lastBarIndex();
    const bool drumPatternFile = QFileInfo(session.currentPath())
                                     .fileName()
                                     .compare(QStringLiteral("Drum Patterns.gp5"), Qt::CaseInsensitive) == 0;
    Json payload = tavlo::editing::barsClipboardPayload(session.score()->document.at("song"), cursor.track, first, last,
                                                        dialog.allTracks->isChecked(), drumPatternFile);
    if (!tavlo::copyToClipboard("bars", payload, this))
        return;
    noteEntry.keepClipboardBars(std::move(payload));
    if (dialog.action == QLatin1String("Copy"))
        statusBar()->showMessage(QStringLiteral("Bars copied"), 0);
    else
        removeBars(first, last, QStringLiteral("Cut bars"));
}

void MainWindow::pasteBars(const tavlo::dialogs::ClipboardRange& dialog)
{
    tavlo::editing::BarsPastePlace place;
    place.atEnd = dialog.pasteAtEnd->isChecked();
    place.before = dialog.pasteBeforeSelection->isChecked();
    place.atSelection = dialog.pasteAtSelection->isChecked();
    place.firstBar = dialog.firstBar->value() - 1;
    place.count = dialog.pasteCount->value();
    tavlo::editing::BarsPasteEdit edit =
        tavlo::editing::pasteBarsEdit(*session.score(), cursorSelection(), noteEntry.clipboardBars(), place);
    if (edit.document)
        commitDocument(QStringLiteral("Paste bars"), std::move(*edit.document), edit.after, edit.editBar);
    else if (!edit.measures.empty())
        commitTrackMeasures(QStringLiteral("Paste bars"), std::move(edit.measures), edit.after);
}

void MainWindow::reportPasteWarnings(const tavlo::editing::PasteWarnings& counters)
{
    if (!preferences.showPasteWarnings || (counters.octaveChanged == 0 && counters.notPasted == 0))
        return;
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
    box.setCheckBox(dontShow);
    box.exec();
    if (dontShow->isChecked()) {
        preferences.showPasteWarnings = false;
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Editor/ShowPasteWarnings"), false);
        settings.sync();
    }
}

// --- Bar commands -------------------------------------------------------------------

void MainWindow::barCommand(const QString& id)
{
    if (!session.score() || session.isLoading() || session.isSaving() || playbackActive().blocked)
        return;
    try {
        const Cursor cursor = cursorSelection();
        const int b = cursor.bar;
        if (id == QLatin1String("Bar_Insert") || id == QLatin1String("Bar_InsertAfter")) {
            const int index = id == QLatin1String("Bar_Insert") ? b : b + 1;
            commitInsertBar(actionText(actionRegistry.actions(), id, QStringLiteral("Insert a Bar")), index, b,
                            {cursor.track, index, cursor.voice, 0, cursor.string}, std::nullopt);
        } else if (id == QLatin1String("Bar_Delete")) {
            if (session.score()->barCount < 2)
                return;
            removeBars(b, b, actionText(actionRegistry.actions(), id, QStringLiteral("Delete Bar")));
        }
        // "Bar_Clear" is a dialog command; the dispatcher routes it there.
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Information, QStringLiteral("Bar editing"), QString::fromUtf8(e.what()));
    }
}

void MainWindow::timeSignatureCommand()
{
    if (!session.score() || session.isLoading() || session.isSaving() || playbackActive().blocked)
        return;
    const Cursor cursor = cursorSelection();
    const Json& headers = session.score()->document.at("song").at("measureHeaders");
    if (cursor.bar < 0 || size_t(cursor.bar) >= headers.size())
        return;
    tavlo::TimeSignatureDialog dialog(headers[size_t(cursor.bar)], this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        bool ok = false;
        int denominator = dialog.denominator->currentText().toInt(&ok, 10);
        if (!ok)
            denominator = 0;
        Json beams = Json::array();
        for (const QSpinBox* spin : dialog.beams)
            beams.push_back(spin->value());
        commitDocument(QStringLiteral("Change time signature"),
                       tavlo::editing::timeSignatureDocument(session.score()->document, cursor.bar,
                                                             dialog.range->checkedId(),
                                                             dialog.numerator->currentText().toStdString(),
                                                             denominator, beams),
                       cursor, -1);
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Information, QStringLiteral("Time signature"), QString::fromUtf8(e.what()));
    }
}

// --- Track insert -------------------------------------------------------------------
// "Track_Insert": the kind and place of the new track, the track properties
// dialog on the record app/edit builds, and one undo step "Add track".

void MainWindow::insertTrackCommand()
{
    if (!session.score() || session.isDrumPatternFile())
        return;
    const Json& tracks = session.score()->document.at("song").at("tracks");
    if (tracks.size() >= 256)
        throw std::runtime_error("A score supports at most 256 tracks.");
    tavlo::AddTrackDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    stopPlayback();
    const int count = int(tracks.size());
    const int cursor = scorePage ? scorePage->editCursor().track : 0;
    const int position = choice.positionGroup->checkedId();
    const int index = position == 0 ? 0 : position == 2 ? cursor : position == 3 ? cursor + 1 : count;
    const bool drums = choice.typeGroup->checkedId() == 1;
    Json track = tavlo::editing::newTrackRecord(tracks, session.score()->barCount, index, drums, cursor);

    tavlo::AddTrackPropertiesDialog dialog(track, this, settingsFile, true, portPatchNames(track));
    dialog.tuningLibraryChanged = [this] { scorePage->relayout(false, -1); };
    // The strings sound with the instrument the new track will get.
    dialog.listenPitches = [this, &track, &dialog](const QList<int>& pitches) {
        auditionTrackPitches(track, pitches, dialog.instrument, &dialog);
    };
    dialog.listenPitch = [&dialog](int pitch) { dialog.listenPitches({pitch}); };
    const int result = dialog.exec();
    transport.previewPlayer().stop();
    if (result == QDialog::Accepted)
        changeTracks(-1, index, dialog.result());
}
