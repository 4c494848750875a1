// Inserting and removing bars in every track as one undo step, and bringing
// numbering, timing, overview, layout and cursor back in line afterwards.

#include "mainwindow/mainwindow.h"

#include "edit/barstructure.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "edit/undostack.h"
#include "model/access.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/workers.h"
#include "pianoroll/pianorollview.h"
#include "shell/crash.h"
#include "view/invalidate.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidgetItem>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

using tavlo::Json;
namespace crash = tavlo::crash;

namespace {

// Width in pixels given to each overview column from the changed bar onwards.
constexpr int overviewBarWidth = 24;
// Largest signed 32-bit value; commitInsertBar compares 64-bit tick sums with it, so the check
// itself can't wrap.
constexpr std::int64_t lastTick = 2147483647;

}  // namespace

// Everything one inserted bar needs in both directions, shared with the undo command. The measures
// and typed bars hold one entry per track, in track order. Redo copies them into the score, undo
// moves the live ones back here.
struct MainWindow::InsertBarState {
    int index = 0;
    Json header;
    std::vector<Json> measures;
    std::vector<tavlo::Bar> bars;
    // -1 means no bar is rewritten along with the insertion. The same replaceBar is used with and
    // without the new bar in place, so it names one and the same bar only when it lies before
    // index.
    int replaceTrack = -1;
    int replaceBar = -1;
    Json oldRecord;
    Json newRecord;
    tavlo::Bar oldBar;
    tavlo::Bar newBar;
    MainWindow::Selection before;
    MainWindow::Selection after;
    tavlo::midi::LoopSnapshot loop;
};

// The removed bars live here while they are out of the score: redo fills the header, measure and
// bar lists, undo empties them again. The outer index of measures and bars is the track, the inner
// one counts from first.
struct MainWindow::RemoveBarsState {
    // One tied note whose tie the removal breaks: bar index after the
    // removal, beat in the typed bar (both voices), beat within its voice.
    struct TieRepair {
        int track;
        int bar;
        int beatInBar;
        int voice;
        int beatInVoice;
        int note;
    };

    int first = 0;
    int count = 0;
    // Set when no bar would be left; one empty bar then stands in for the removed ones, so the
    // score keeps at least one.
    bool removesAll = false;
    MainWindow::Selection before;
    MainWindow::Selection after;
    // Lyrics and clipboard hold whichever version is not in the document; each run of the command
    // swaps the two.
    Json lyrics;
    Json clipboard;
    std::vector<Json> headers;
    std::vector<std::vector<Json>> measures;
    std::vector<std::vector<tavlo::Bar>> bars;
    std::vector<TieRepair> repairs;
    tavlo::midi::LoopSnapshot loop;
};

namespace {

// Maps a one-based bar number to its number after the zero-based bars first to last are gone. With
// 10 bars, first 2, last 3 and count 2: 7 becomes 5, a removed 4 becomes 3 (the bar that closes
// the gap), and 2 stays.
int renumberRemoved(int v, int first, int last, int count, int barCount)
{
    if (v > last + 1)
        v -= count;
    else if (v > first)
        v = first + 1;
    // If the tail is removed, numbers fall back to the new last bar: removing 8 to 9 of 10 turns
    // 10 into 9, then 8. The inner max keeps the upper bound at 1 when all bars go, since
    // std::clamp needs low <= high.
    return std::clamp(v, 1, std::max(1, barCount - count));
}

}  // namespace

// Drops the edited mark from the bar the cursor last stood on. The apply methods call it before
// they move bars, because the remembered index would name a different bar afterwards.
void MainWindow::clearRememberedEditMark()
{
    const int t = previousCursor.track;
    const int b = previousCursor.bar;
    if (!session.score || t < 0 || size_t(t) >= session.score->tracks.size() || b < 0 ||
        size_t(b) >= session.score->tracks[size_t(t)].bars.size())
        return;
    tavlo::Bar& bar = session.score->tracks[size_t(t)].bars[size_t(b)];
    if (!bar.editedBadDuration)
        return;
    bar.editedBadDuration = false;
    scorePage->update();
    trackOverview->viewport()->update();
}

// Expects the document, the typed bars and barCount to be changed already, with the page layout
// still on the old count. index is the first bar affected; track and bar name one rewritten
// overview cell, or -1 for none; allBars asks for a full rebuild instead of a shift.
void MainWindow::refreshBarStructure(int index, bool inserted, Selection selection, int track, int bar, bool allBars)
{
    crash::setStage(crash::Stage::Retiming);
    // How many bars came or went at index, by the bar count the page was
    // last laid out for, and how far the bars after them moved in time.
    const int moved = session.score->barCount - scorePage->cachedLayoutBarCount;
    // First surviving bar behind the change. One bar inserted at 4 gives 5; three bars removed at
    // 4 give 4, since the followers have already closed up.
    const int following = index + std::max(moved, 0);
    const auto firstTrackBars = [this]() -> const std::vector<tavlo::Bar>* {
        return session.score->tracks.empty() ? nullptr : &session.score->tracks.front().bars;
    };
    // Yields 0 when there is no such bar, so a change at the very end gives 0 before and after,
    // and a tick shift of 0.
    const auto startOf = [&](int bar) -> long {
        const std::vector<tavlo::Bar>* bars = firstTrackBars();
        return bars && bar >= 0 && size_t(bar) < bars->size() ? long((*bars)[size_t(bar)].start) : 0L;
    };
    // Must be read before retimeFrom: the following bar still carries its start from before the
    // edit, and the difference afterwards is how far it moved.
    const long oldStart = startOf(following);
    tavlo::editing::retimeFrom(*session.score, index);
    const long tickShift = startOf(following) - oldStart;
    const Json& headers = session.score->document.at("song").at("measureHeaders");

    scorePage->setSelectionActive(false);
    scorePage->update();
    const int trackCount = int(session.score->tracks.size());
    // The stored selection may point past the score as it now is, so track, bar, voice and string
    // are clamped. The inner max calls keep the ranges valid for an empty score; the beat is
    // passed on as it is.
    const int cursorTrack = std::clamp(selection.track, 0, std::max(0, trackCount - 1));
    const int strings = trackCount > 0 ? session.score->tracks[size_t(cursorTrack)].stringCount : 1;
    scorePage->setCursor({cursorTrack, std::clamp(selection.bar, 0, std::max(0, session.score->barCount - 1)),
                          std::clamp(selection.voice, 0, 1), selection.beat,
                          std::clamp(selection.string, 1, std::max(1, strings))});

    crash::setStage(crash::Stage::UpdatingOverview);
    {
        // Painting is held back while the columns change, so the table isn't redrawn with half of
        // its headers renumbered.
        trackOverview->setUpdatesEnabled(false);
        trackOverview->setColumnCount(session.score->barCount);
        // Columns before index keep their number and marker, so the work starts at the first bar
        // that moved.
        for (int column = std::max(index, 0); column < session.score->barCount; ++column) {
            QTableWidgetItem* item = trackOverview->horizontalHeaderItem(column);
            // Columns just added have no header item yet; the table takes ownership of the one set
            // here.
            if (!item) {
                item = new QTableWidgetItem;
                trackOverview->setHorizontalHeaderItem(column, item);
            }
            item->setText(QString::number(column + 1));
            trackOverview->setColumnWidth(column, overviewBarWidth);
            const Json& header = headers[size_t(column)];
            const auto marker = header.find("marker");
            // The empty string matters: it clears the marker title of the bar that stood in this
            // column before.
            item->setToolTip(marker != header.end() && marker->is_object()
                                 ? tavlo::stringField(*marker, "title", QString())
                                 : QString());
        }
        const auto colour = [this](int k) { return trackColor(k); };
        if (allBars)
            trackOverview->setScore(session.score.get(), colour);
        else
            trackOverview->updateBarAt(index, inserted, colour);
        trackOverview->setUpdatesEnabled(true);
        if (track >= 0)
            trackOverview->refreshCell(track, bar);
        updateTrackOverviewMarkers();
    }

    crash::setStage(crash::Stage::UpdatingNotation);
    // An unchanged count gives barsMoved nothing to shift, so the page is told that all bars
    // changed. Otherwise the sign of moved picks the argument: -3 is passed as 0 inserted and 3
    // removed.
    if (allBars || moved == 0)
        scorePage->allBarsChanged();
    else
        tavlo::barsMoved(*scorePage, index, std::max(moved, 0), std::max(-moved, 0), tickShift);
    if (pianoRoll && pianoRoll->isVisible())
        pianoRollFullRefresh = true;

    crash::setStage(crash::Stage::RestoringSelection);
    cursorChanged(true);
    updateWindowTitle();
    crash::setStage(crash::Stage::Completed);
}

// Checks the request and builds all the parts first; the score's content stays as it is until the
// command runs applyInsertBar. Returns silently without a score or tracks, while busy or during
// playback, and throws std::runtime_error for a bad position or a timeline that is too long, so
// callers need a handler.
void MainWindow::commitInsertBar(QString text, int index, int source, Selection after,
                                 std::optional<std::tuple<int, int, Json>> replacement)
{
    // The reserves below may move the header and measure arrays, which a
    // save's task walks and a load replaces: nothing happens while either runs.
    if (!session.score || session.score->tracks.empty() || session.busy())
        return;
    const PlaybackActivity activity = playbackActive();
    if (activity.blocked || activity.playing || transport.playing)
        return;

    const Selection cursor = cursorSelection();
    crash::OperationGuard guard(crash::Operation::InsertBar, session.score->barCount, int(session.score->tracks.size()), cursor.track,
                                cursor.bar, session.undoStack.usedBytes());
    crash::setStage(crash::Stage::Validation);

    const Json& headers = session.score->document.at("song").at("measureHeaders");
    const int n = int(headers.size());
    // index may equal n, which appends, but source must be an existing bar. These checks have to
    // come before the header lookups below.
    if (n < 1 || n > 99999 || index < 0 || index > n || source < 0 || source >= n)
        throw std::runtime_error("Cannot insert a bar at this position.");

    const Json& defaults = tavlo::gp::parsedModelDefaults();
    auto state = std::make_shared<InsertBarState>();
    state->index = index;
    // Starts from the default header and takes over just three fields from the source bar, so
    // things like its marker are not duplicated.
    state->header = defaults.at("MeasureHeader");
    for (const char* key : {"timeSignature", "keySignature", "tripletFeel"})
        state->header[key] = headers.at(size_t(source)).at(key);

    // The first bar starts at tick 960; a later one starts where the bar before it ends.
    std::int64_t start = 960;
    if (index > 0)
        start = headers[size_t(index - 1)].at("start").get<std::int64_t>() + tavlo::editing::barTicks(headers[size_t(index - 1)]);
    const Json& lastHeader = headers[size_t(n - 1)];
    // Tests where the whole score will end, not just the new bar, because every later bar is
    // pushed back by its length.
    if (lastHeader.at("start").get<std::int64_t>() + tavlo::editing::barTicks(lastHeader) +
                tavlo::editing::barTicks(state->header) > lastTick ||
        start > lastTick)
        throw std::runtime_error("Score timeline exceeds its supported length.");
    // The number is one-based while headerIndex is zero-based: a bar inserted at index 4 is number
    // 5.
    state->header["number"] = index + 1;
    state->header["start"] = start;

    Json measure = defaults.at("Measure");
    measure["headerIndex"] = index;
    tavlo::editing::assignBeatStarts(measure, start);

    // The new header isn't in the document yet, so the reader gets an array holding that header
    // alone, and the copy must point at entry 0. The real index is put back on each typed bar.
    Json local = measure;
    local["headerIndex"] = 0;
    const Json oneHeader = Json::array({state->header});
    std::vector<tavlo::Bar> typed;
    // The JSON measure is the same for every track, but the typed bar is read once per track
    // because the string count can differ.
    for (const tavlo::Track& track : session.score->tracks) {
        tavlo::Bar bar = tavlo::Reader::measure(local, oneHeader, track.stringCount, 1);
        bar.headerIndex = index;
        typed.push_back(std::move(bar));
    }

    // Optional rewrite of one existing bar in the same undo step, as track, bar and new JSON
    // record. Both versions are kept in JSON and typed form, and a failure here still leaves the
    // score untouched.
    if (replacement) {
        auto& [rt, rb, record] = *replacement;
        if (rt < 0 || size_t(rt) >= session.score->tracks.size() || rb < 0 || rb >= n)
            throw std::runtime_error("Invalid measure for bar insertion.");
        state->replaceTrack = rt;
        state->replaceBar = rb;
        state->oldRecord = session.score->document["song"]["tracks"][size_t(rt)].at("measures").at(size_t(rb));
        state->newRecord = record;
        state->newBar = tavlo::Reader::measure(record, headers, session.score->tracks[size_t(rt)].stringCount, n);
        state->oldBar = session.score->tracks[size_t(rt)].bars.at(size_t(rb));
    }

    crash::setStage(crash::Stage::ReservingMemory);
    Json& song = session.score->document["song"];
    // With room for one more entry the insertion needn't grow these arrays, and running out of
    // memory for them shows up before any bar has moved. References to single headers, such as
    // lastHeader, must not be used after this line.
    song["measureHeaders"].get_ref<Json::array_t&>().reserve(size_t(n) + 1);
    for (size_t k = 0; k < session.score->tracks.size(); ++k) {
        song["tracks"][k]["measures"].get_ref<Json::array_t&>().reserve(size_t(n) + 1);
        session.score->tracks[k].bars.reserve(size_t(n) + 1);
        state->measures.push_back(measure);
    }
    state->bars = std::move(typed);

    // Estimate of the memory the undo step holds. Three tracks add three times the measure's JSON
    // size and 3 * 232 = 696 for the typed bars.
    std::size_t cost = 712 + tavlo::editing::jsonByteSize(state->header) +
                       session.score->tracks.size() * tavlo::editing::jsonByteSize(measure) + 232 * state->bars.size();
    if (replacement)
        cost += tavlo::editing::jsonByteSize(state->oldRecord) + tavlo::editing::jsonByteSize(state->newRecord) + 464;

    crash::setStage(crash::Stage::RegisteringUndo);
    state->before = cursor;
    state->after = after;
    // The lambda shares ownership of the state, so the state lives as long as the command. The
    // window is captured as a plain pointer and has to outlive it.
    auto* command = new ScoreEditCommand(text, [this, state](bool redo) { applyInsertBar(*state, redo); }, 0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}

// Bars go in or out first, then the optional rewrite, the bar references, the refresh and the
// loop. JSON and typed bars must change together, since the rest of the code uses one index for
// both.
void MainWindow::applyInsertBar(InsertBarState& state, bool redo)
{
    // Taken before any bar moves, while the loop still matches the score; it stays empty when
    // looping is off or covers the whole score.
    const tavlo::LoopRange captured = transport.loop.enabled && !transport.loop.wholeScore ? captureLoopRange() : tavlo::LoopRange{};
    crash::OperationGuard guard(redo ? crash::Operation::RedoInsertBar : crash::Operation::UndoInsertBar,
                                session.score->barCount, int(session.score->tracks.size()), scorePage->currentTrack,
                                scorePage->cursorBar, session.undoStack.usedBytes());
    crash::setStage(crash::Stage::ModifyingScore);
    clearRememberedEditMark();

    Json& song = session.score->document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    const auto at = [](auto& container, int index) { return container.begin() + index; };
    if (redo) {
        // Inserts copies, so the state still has its parts if the command is run again.
        headers.insert(at(headers, state.index), state.header);
        for (size_t k = 0; k < tracks.size(); ++k) {
            Json& measures = tracks[k].at("measures");
            measures.insert(at(measures, state.index), state.measures[k]);
            auto& bars = session.score->tracks[k].bars;
            bars.insert(at(bars, state.index), state.bars[k]);
        }
    } else {
        // Moved out before the erase, which would destroy it. The state then holds the bar as it
        // last stood in the score, not as it was first built.
        state.header = std::move(headers[size_t(state.index)]);
        headers.erase(at(headers, state.index));
        for (size_t k = 0; k < tracks.size(); ++k) {
            Json& measures = tracks[k].at("measures");
            state.measures[k] = std::move(measures[size_t(state.index)]);
            measures.erase(at(measures, state.index));
            auto& bars = session.score->tracks[k].bars;
            state.bars[k] = std::move(bars[size_t(state.index)]);
            bars.erase(at(bars, state.index));
        }
    }
    // Set before the reference shift and the refresh, which both work from the new count.
    session.score->barCount = int(headers.size());

    const Selection selection = redo ? state.after : state.before;
    if (state.replaceTrack >= 0) {
        const int rt = state.replaceTrack;
        const int rb = state.replaceBar;
        // Copied rather than moved, because both versions are needed again on later undo and redo.
        tracks[size_t(rt)]["measures"][size_t(rb)] = redo ? state.newRecord : state.oldRecord;
        tavlo::Bar& current = session.score->tracks[size_t(rt)].bars[size_t(rb)];
        tavlo::Bar copy = redo ? state.newBar : state.oldBar;
        // Needs the old and the new bar side by side, so it runs before the assignment below.
        scorePage->invalidateBar(rt, current, copy);
        // Marks the bar as edited if its duration is wrong and the cursor will land in it. A bar
        // that was already wrong keeps its mark as it was, one that was right until now gets true,
        // and with the cursor elsewhere the mark is cleared.
        if (copy.badDuration && selection.track == rt && selection.bar == rb)
            copy.editedBadDuration = current.badDuration ? current.editedBadDuration : true;
        else
            copy.editedBadDuration = false;
        current = std::move(copy);
    }

    // Both tests ask whether a bar follows the inserted one, against different counts. Index 2 in
    // a 4-bar score: redo checks 2 < 5 - 1, undo 2 < 4, and both shift. An append at index 4 gives
    // 4 < 4 either way, so nothing shifts.
    if (!redo && state.index < session.score->barCount)
        tavlo::editing::shiftBarReferences(song, state.index, false);
    else if (redo && state.index < session.score->barCount - 1)
        tavlo::editing::shiftBarReferences(song, state.index, true);

    refreshBarStructure(state.index, redo, selection, state.replaceTrack, state.replaceBar, false);
    adjustLoopRange(state.index, state.loop, false, captured);
}

// Takes the time and key signature from the last bar and aims the cursor at the first beat of the
// new one. Errors are shown in a message box and reported as false.
bool MainWindow::appendBarFromPianoRoll()
{
    if (!session.score || session.loading || session.saving)
        return false;
    const PlaybackActivity activity = playbackActive();
    if (activity.blocked || activity.playing || transport.playing)
        return false;
    const int n = session.score->barCount;
    const Selection cursor = cursorSelection();
    try {
        commitInsertBar(QStringLiteral("Piano roll: append bar"), n, n - 1,
                        {cursor.track, n, cursor.voice, 0, cursor.string}, std::nullopt);
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Warning, QStringLiteral("Piano Roll"), QString::fromUtf8(e.what()));
        return false;
    }
    // commitInsertBar can also return without doing anything, so success is read from the bar
    // count.
    return session.score->barCount > n;
}

// Takes zero-based, inclusive bounds and ignores an invalid range. It only reads the score,
// working out the renumbered lyrics, the clipboard and the broken ties in advance; applyRemoveBars
// makes the change.
void MainWindow::removeBars(int first, int last, const QString& text)
{
    if (!session.score || first < 0 || first > last || last >= session.score->barCount)
        return;
    const int barCount = session.score->barCount;
    auto state = std::make_shared<RemoveBarsState>();
    state->first = first;
    state->count = last - first + 1;
    state->removesAll = state->count == barCount;
    const Json& song = session.score->document.at("song");

    state->lyrics = song.value("lyrics", Json());
    if (state->lyrics.is_object() && state->lyrics.contains("lines")) {
        for (Json& line : state->lyrics["lines"]) {
            // Lines without text keep their starting measure unchanged.
            if (!line.at("lyrics").get_ref<const std::string&>().empty())
                line["startingMeasure"] =
                    renumberRemoved(line.at("startingMeasure").get<int>(), first, last, state->count, barCount);
        }
    }
    state->clipboard = song.value("clipboard", Json());
    if (state->clipboard.is_object()) {
        for (const char* key : {"startMeasure", "stopMeasure"})
            state->clipboard[key] = renumberRemoved(state->clipboard.at(key).get<int>(), first, last, state->count, barCount);
    }

    std::size_t cost = 0;
    const Json& headers = song.at("measureHeaders");
    for (int b = first; b <= last; ++b)
        cost += tavlo::editing::jsonByteSize(headers.at(size_t(b)));
    const Json& tracks = song.at("tracks");
    for (size_t k = 0; k < session.score->tracks.size(); ++k)
        for (int b = first; b <= last; ++b)
            cost += tavlo::editing::jsonByteSize(tracks.at(k).at("measures").at(size_t(b))) +
                    232 * session.score->tracks[k].bars.at(size_t(b)).beats.size() + 232;

    // Removing the tail can't break a tie, as no later note is left to refer back.
    if (last + 1 != barCount) {
        // Each track is walked on its own, side by side on a large score;
        // the repairs are kept in track order.
        const auto& typedTracks = session.score->tracks;
        // One list per track, so workers never write to the same one and need no lock.
        std::vector<std::vector<RemoveBarsState::TieRepair>> found(typedTracks.size());
        std::atomic<size_t> nextTrack{0};
        const auto walk = [&] {
            // The atomic counter hands each track to exactly one worker. The lambda captures
            // locals by reference, so all workers must be done before this block ends.
            for (size_t k = nextTrack++; k < typedTracks.size(); k = nextTrack++) {
                const tavlo::Track& track = typedTracks[k];
                std::vector<RemoveBarsState::TieRepair>& repairs = found[k];
                // Last fret sounded per voice and string, or -1 when there is nothing to tie to.
                // Strings count from 1, so slot 0 stays unused.
                std::vector<int> remembered[2] = {std::vector<int>(size_t(track.stringCount) + 1, -1),
                                                  std::vector<int>(size_t(track.stringCount) + 1, -1)};
                // The walk starts at bar 0 because a note before the gap may still carry a tie
                // after it. Skipping the removed bars shows the notes in the order they will have
                // afterwards.
                for (int b = 0; b < int(track.bars.size()); ++b) {
                    if (b >= first && b <= last)
                        continue;
                    int inVoice[2] = {0, 0};
                    const auto& beats = track.bars[size_t(b)].beats;
                    for (size_t i = 0; i < beats.size(); ++i) {
                        const tavlo::Beat& beat = beats[i];
                        const int v = beat.voice == 1 ? 1 : 0;
                        // Counted for every beat, even those skipped below: the typed bar mixes
                        // both voices in one list, while the JSON keeps a beat list per voice.
                        const int beatInVoice = inVoice[v]++;
                        if (beat.status != 1)
                            continue;
                        for (size_t j = 0; j < beat.notes.size(); ++j) {
                            const tavlo::Note& note = beat.notes[j];
                            if (note.string < 1 || note.string > track.stringCount)
                                continue;
                            int& fret = remembered[v][size_t(note.string)];
                            if (note.type == 2) {
                                // A tied note after the gap needs repair if its string last held
                                // another fret or none. Removing bar index 2 with fret 7 before it
                                // and a tied 5 in bar 3 records bar 3 - 1 = 2. Ties before the gap
                                // are left alone.
                                if (b > last && (fret == -1 || fret != note.fret))
                                    repairs.push_back({int(k), b - state->count, int(i), v, beatInVoice, int(j)});
                                // Remembered even for a note to be repaired, so the ties that
                                // continue from it stay intact and just the first of a chain is
                                // changed.
                                fret = note.fret;
                            } else if (note.type == 1) {
                                fret = note.fret;
                            } else {
                                fret = -1;
                            }
                        }
                    }
                }
            }
        };
        constexpr size_t barsPerWorker = 2048;
        // One worker per 2048 track bars, and no more than there are tracks: 8 tracks of 1000 bars
        // ask for min(8, 8000 / 2048) = 3. Small scores are walked on this thread.
        const size_t walked = typedTracks.size() * size_t(barCount);
        const int workers = tavlo::workerThreads(int(std::min(typedTracks.size(), walked / barsPerWorker)));
        if (workers > 1)
            tavlo::runOnWorkers(workers, walk);
        else
            walk();
        for (const auto& repairs : found)
            state->repairs.insert(state->repairs.end(), repairs.begin(), repairs.end());
    }
    cost += 24 * state->repairs.size() + 256;

    state->before = cursorSelection();
    state->after = state->before;
    // The cursor goes to the bar that closes the gap, or to the new last bar: removing 8 to 9 of
    // 10 gives min(8, 7) = 7. Removing everything gives -1, raised to 0.
    state->after.bar = std::max(0, std::min(first, barCount - state->count - 1));
    // applyRemoveBars indexes these lists by track, so the outer size must be in place before the
    // command first runs.
    state->measures.resize(session.score->tracks.size());
    state->bars.resize(session.score->tracks.size());
    auto* command = new ScoreEditCommand(text, [this, state](bool redo) { applyRemoveBars(*state, redo); }, 0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}

// Moves the bars between the score and the state. Runs must alternate, starting with redo, because
// redo appends to lists it expects empty and the swaps below simply flip.
void MainWindow::applyRemoveBars(RemoveBarsState& state, bool redo)
{
    const tavlo::LoopRange captured = transport.loop.enabled && !transport.loop.wholeScore ? captureLoopRange() : tavlo::LoopRange{};
    clearRememberedEditMark();
    Json& song = session.score->document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    // Writes the note type to both the typed bar and the JSON, which find the beat through
    // different indices. The bar index is the one after removal, so this works only while the bars
    // are out.
    const auto setType = [&](const RemoveBarsState::TieRepair& r, int type) {
        session.score->tracks.at(size_t(r.track)).bars.at(size_t(r.bar)).beats.at(size_t(r.beatInBar)).notes.at(size_t(r.note)).type = type;
        tracks.at(size_t(r.track)).at("measures").at(size_t(r.bar)).at("voices").at(size_t(r.voice)).at("beats")
            .at(size_t(r.beatInVoice)).at("notes").at(size_t(r.note))["type"]["value"] = type;
    };
    // Ties come back before the bars do, while the repair indices still fit.
    if (!redo)
        for (const RemoveBarsState::TieRepair& r : state.repairs)
            setType(r, 2);

    const int first = state.first;
    const int count = state.count;
    if (redo) {
        for (int i = 0; i < count; ++i)
            state.headers.push_back(std::move(headers[size_t(first + i)]));
        headers.erase(headers.begin() + first, headers.begin() + first + count);
        // The bar that stays takes a copy of the first removed header, and so keeps its
        // signatures.
        if (state.removesAll)
            headers.push_back(state.headers.front());
    } else {
        if (state.removesAll)
            headers.clear();
        auto& list = headers.get_ref<Json::array_t&>();
        list.insert(list.begin() + first, state.headers.begin(), state.headers.end());
        state.headers.clear();
    }
    session.score->barCount = int(headers.size());

    for (size_t k = 0; k < tracks.size(); ++k) {
        Json& measures = tracks[k]["measures"];
        measures.get_ref<Json::array_t&>(); // the library's type error unless an array
        auto& bars = session.score->tracks[k].bars;
        if (redo) {
            for (int i = 0; i < count; ++i) {
                state.measures[k].push_back(std::move(measures[size_t(first + i)]));
                state.bars[k].push_back(std::move(bars[size_t(first + i)]));
            }
            measures.erase(measures.begin() + first, measures.begin() + first + count);
            bars.erase(bars.begin() + first, bars.begin() + first + count);
            if (state.removesAll) {
                Json empty = tavlo::gp::parsedModelDefaults().at("Measure");
                empty["headerIndex"] = 0;
                // The header array already holds its single entry here, which headerIndex 0 refers
                // to. The typed bar is read before the JSON is moved away.
                bars.push_back(tavlo::Reader::measure(empty, headers, session.score->tracks[k].stringCount, 1));
                measures.push_back(std::move(empty));
            }
        } else {
            if (state.removesAll) {
                measures.clear();
                bars.clear();
            }
            auto& list = measures.get_ref<Json::array_t&>();
            list.insert(list.begin() + first, state.measures[k].begin(), state.measures[k].end());
            bars.insert(bars.begin() + first, std::make_move_iterator(state.bars[k].begin()),
                        std::make_move_iterator(state.bars[k].end()));
            // Moving elements out leaves the list at its old length, so it is cleared for the next
            // redo to append to.
            state.measures[k].clear();
            state.bars[k].clear();
        }
    }
    // Runs after the bars are gone, when the indices fit; each tied note without a partner becomes
    // a normal one.
    if (redo)
        for (const RemoveBarsState::TieRepair& r : state.repairs)
            setType(r, 1);

    std::swap(song["lyrics"], state.lyrics);
    std::swap(song["clipboard"], state.clipboard);

    // Undoing a removal counts as an insertion. No single cell is rewritten, hence the two -1
    // values.
    refreshBarStructure(first, !redo, redo ? state.after : state.before, -1, -1, state.removesAll);
    adjustLoopRange(first, state.loop, state.removesAll, captured);
}
