// The commits of the main window: whole or sparse documents diffed into bar
// swaps or patch steps, bar swaps of measure records, and the refresh after
// a one-bar change.

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"

#include "edit/editing.h"
#include "model/access.h"
#include "model/reader.h"
#include "panes/drumpatterns.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "mainwindow/scorepanes.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>

#include <set>
#include <stdexcept>

using tavlo::Json;
using tavlo::MeasureChange;

namespace {

using BarKey = std::pair<int, int>;

// Returns null for a negative index or one past the end. The pointer goes into the score's live
// document, so use it at once and do not keep it across an edit.
const Json* measureRecord(const tavlo::Score& score, int track, int bar)
{
    if (track < 0 || bar < 0)
        return nullptr;
    const Json& tracks = score.document.at("song").at("tracks");
    if (size_t(track) >= tracks.size())
        return nullptr;
    const Json& measures = tracks[size_t(track)].at("measures");
    if (size_t(bar) >= measures.size())
        return nullptr;
    return &measures[size_t(bar)];
}

// The whole-document step: two patches and, until its first apply, the
// typed score of the new document.
struct DocumentStep {
    // Leads from the old document to the new one; `backward` leads the other way. Each fits only
    // the document state it was computed from.
    Json forward;
    Json backward;
    // Given up by the first apply. Later redos patch the document and read it again, so a step on
    // the stack does not hold a whole typed score.
    std::shared_ptr<tavlo::Score> prepared;
    MainWindow::Selection before;
    MainWindow::Selection after;
    int editBar = -1;
    // Handed to `adjustLoopRange` on every apply and kept with the step in between.
    tavlo::midi::LoopSnapshot savedLoop;
};

}  // namespace

int MainWindow::currentScrollValue() const
{
    return scoreArea->verticalScrollBar()->value();
}

// Exchanges a bar with the contents of `change`, so a second call with the same change restores
// the first state. The JSON record and the typed bar must be swapped together, or the document and
// the score would disagree.
void MainWindow::swapMeasure(int track, int bar, MeasureChange& change, bool keepMark)
{
    tavlo::editing::requireBar(*session.score, track, bar);
    tavlo::Bar& current = session.score->tracks.at(size_t(track)).bars.at(size_t(bar));
    Json& record = session.score->document.at("song").at("tracks").at(size_t(track)).at("measures").at(size_t(bar));
    tavlo::Bar& incoming = change.bar;
    // The mark survives only in a bar that is to keep it and whose duration is bad. If the present
    // bar is already bad, its mark carries over, so an unmarked bad bar stays unmarked; a good bar
    // that turns bad gets the mark.
    if (!keepMark || !incoming.badDuration)
        incoming.editedBadDuration = false;
    else
        incoming.editedBadDuration = current.badDuration ? current.editedBadDuration : true;
    // Must run before the swaps, while `current` is still the old bar and `incoming` the new one.
    scorePage->invalidateBar(track, current, incoming);
    std::swap(record, change.measure);
    std::swap(current, change.bar);
}

// Makes one undo step out of any number of bars, on any tracks. An empty map leaves no step
// behind.
void MainWindow::commitMeasures(QString text, std::map<BarKey, MeasureChange> changes, Selection after)
{
    if (changes.empty())
        return;
    // A size estimate in bytes: two changes of 1000 bytes each give 200 + 2 * 1248 = 2696. It is
    // taken here because `changes` is moved away below.
    std::uint64_t cost = 200;
    std::set<BarKey> keys;
    for (const auto& [key, change] : changes) {
        cost += change.bytes(*session.score, key.first, key.second) + 248;
        keys.insert(key);
    }
    // Taken before the command runs, since that moves the cursor; undo returns to this place.
    const Selection before = cursorSelection();
    // Shared and changed by each run: after a redo it holds the old bars, after an undo the new
    // ones. That is why the same loop serves both directions.
    auto state = std::make_shared<std::map<BarKey, MeasureChange>>(std::move(changes));
    auto* command = new ScoreEditCommand(
        text,
        [this, state, keys, before, after](bool redo) {
            const Selection sel = redo ? after : before;
            for (auto& [key, change] : *state) {
                // Only the bar under the restored cursor may keep its bad-duration mark; in the
                // others it is cleared.
                swapMeasure(key.first, key.second, change, key.first == sel.track && key.second == sel.bar);
                if (key.first >= 0)
                    trackOverview->refreshCell(key.first, key.second);
            }
            scorePage->setCursor(sel);
            const bool pianoRollMode = preferences.layout == QStringLiteral("PianoRoll");
            // The piano roll is told about each bar separately, the score page about the whole set
            // at once.
            if (pianoRollMode)
                for (const auto& [changedTrack, changedBar] : keys)
                    session.noteBarChanged(changedTrack, changedBar);
            scorePage->barsChanged(keys);
            cursorChanged(true);
            updateWindowTitle();
            if (!pianoRollMode) {
                // Looked up after the swaps, so the preview uses the record now in place, on undo
                // as well as on redo.
                if (const Json* record = measureRecord(*session.score, sel.track, sel.bar))
                    previewEditedBar(*record, scorePage->cursorTick());
            }
        },
        0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}

// The one-bar form of `commitMeasures`. It differs in that a running playback is resequenced
// instead of a preview being played, and that the preview depends on `audition`.
void MainWindow::commitSingleMeasure(QString text, int track, int bar, Json measure, Selection after, bool audition)
{
    const Json* current = measureRecord(*session.score, track, bar);
    if (!current)
        throw std::out_of_range("Bar index out of range");
    // An unchanged record returns before a command exists, so no undo step without effect is made.
    if (measure == *current)
        return;
    // Built before the command, so a record refused here leaves the score and the undo stack as
    // they were.
    auto change = std::make_shared<MeasureChange>(tavlo::editing::makeMeasureChange(*session.score, track, std::move(measure)));
    const std::uint64_t cost = change->bytes(*session.score, track, bar) + 368;
    const Selection before = cursorSelection();
    auto* command = new ScoreEditCommand(
        text,
        [this, track, bar, change, before, after, audition](bool redo) {
            const Selection sel = redo ? after : before;
            swapMeasure(track, bar, *change, track == sel.track && bar == sel.bar);
            const bool pianoRollMode = preferences.layout == QStringLiteral("PianoRoll");
            if (pianoRollMode)
                session.noteBarChanged(track, bar);
            trackOverview->refreshCell(track, bar);
            scorePage->setCursor(sel);
            scorePage->barsChanged({{track, bar}});
            cursorChanged(true);
            updateWindowTitle();
            if (transport.playing) {
                // Starting a running QTimer restarts it, so edits less than 35 ms apart end in one
                // resequencing after the last of them.
                transport.seamlessResequenceTimer.start(35);
            } else if (audition) {
                if (const Json* record = measureRecord(*session.score, sel.track, sel.bar))
                    previewEditedBar(*record, scorePage->cursorTick());
            }
        },
        0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}

// Brings the panes in line after `applyMeasureJson` has written a bar. `scrollValue` must have
// been read before the edit.
void MainWindow::afterMeasureEdit(int track, int bar, int scrollValue, bool relayout, bool audition)
{
    {
        // The blockers keep the mixer and the track box from signalling a track change in the
        // middle of this refresh.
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
    // Stays 0 when the bar or the cursor's voice does not exist, which sends the cursor to beat 0.
    int beats = 0;
    if (const Json* record = measureRecord(*session.score, track, bar)) {
        const Json& voices = record->at("voices");
        if (cursor.voice >= 0 && size_t(cursor.voice) < voices.size())
            beats = int(voices[size_t(cursor.voice)].at("beats").size());
    }
    // The upper limit is the beat count itself, so the cursor may stand just after the last beat:
    // with 4 beats, 4 is kept and 7 becomes 4.
    cursor.beat = std::clamp(cursor.beat, 0, beats);
    scorePage->setCursor(cursor);

    // Every caller lays the bar out again at once.
    (void)relayout;
    scorePage->barsChanged({{track, bar}});

    rememberCursor();
    syncCursorActions(true);
    // Set after the cursor and layout calls, so that a scroll they cause does not last.
    scoreArea->verticalScrollBar()->setValue(scrollValue);
    trackOverview->refreshCell(track, bar);
    if (pianoRoll && pianoRoll->isVisible())
        session.noteBarChanged(track, bar);
    updateStatusBar();

    if (transport.playing) {
        transport.seamlessResequenceTimer.start(35);
    } else if (audition) {
        if (const Json* record = measureRecord(*session.score, track, bar))
            previewEditedBar(*record, scorePage->cursorTick());
    }
}

// Writes a record straight into the score without an undo command; a caller that needs undo has to
// go through the commit methods.
void MainWindow::applyMeasureJson(int track, int bar, const Json& measure, bool relayout, bool audition)
{
    const int scrollValue = currentScrollValue();
    tavlo::editing::requireBar(*session.score, track, bar);
    tavlo::Bar& current = session.score->tracks.at(size_t(track)).bars.at(size_t(bar));
    Json& record = session.score->document.at("song").at("tracks").at(size_t(track)).at("measures").at(size_t(bar));
    // Read before writing, so that a refused record changes nothing.
    tavlo::Bar rebuilt = tavlo::Reader::measure(measure, session.score->document.at("song").at("measureHeaders"),
                                                session.score->tracks[size_t(track)].stringCount, session.score->barCount);
    // The same rule as in `swapMeasure` with `keepMark` set: a newly bad bar is marked, one that
    // was bad already keeps its mark as it was.
    rebuilt.editedBadDuration = rebuilt.badDuration && (current.badDuration ? current.editedBadDuration : true);
    record = measure;
    // Needs the old bar in `current`, which the move on the next line overwrites.
    scorePage->invalidateBar(track, current, rebuilt);
    current = std::move(rebuilt);
    afterMeasureEdit(track, bar, scrollValue, relayout, audition);
}

// All records belong to `after.track`, keyed by bar. Every change is built before the commit, so a
// bar index out of range throws with the score unchanged.
void MainWindow::commitTrackMeasures(QString text, std::map<int, Json> measures, Selection after)
{
    // Runs before the comparison because it may alter the records; what is compared and stored is
    // the corrected form.
    tavlo::editing::fixTiedFretsInMeasures(*session.score, after.track, measures);
    std::map<BarKey, MeasureChange> changes;
    for (auto& [bar, record] : measures) {
        const Json* current = measureRecord(*session.score, after.track, bar);
        if (!current)
            throw std::out_of_range("Bar index out of range");
        // If every record is equal, `commitMeasures` receives an empty map and makes no undo step.
        if (record == *current)
            continue;
        changes.emplace(BarKey{after.track, bar},
                        tavlo::editing::makeMeasureChange(*session.score, after.track, std::move(record)));
    }
    commitMeasures(std::move(text), std::move(changes), after);
}

// Builds a sparse working document with the current track and only the bars of the cursor or
// selection. Nulls hold the places before them so that indexes stay true: track 2 with bars 5 and
// 6 gives two null tracks, then a track with five null measures and two records.
Json MainWindow::localMeasuresDocument() const
{
    Json document = Json::object();
    document["_localMeasures"] = true;
    const int t = scorePage->currentTrack;
    const Json& source = session.score->document.at("song").at("tracks").at(size_t(t));
    Json track = Json::object();
    for (const auto& [key, value] : source.get_ref<const Json::object_t&>()) {
        if (key != std::string_view("measures"))
            track[key] = value;
    }
    int first = scorePage->cursorBar;
    int last = first;
    if (scorePage->selectionActive) {
        // The selection may have been drawn backwards, with its anchor after its end.
        first = std::min(scorePage->selectionAnchorBar, scorePage->selectionEndBar);
        last = std::max(scorePage->selectionAnchorBar, scorePage->selectionEndBar);
    }
    const Json& measures = source.at("measures");
    Json carried = Json::array();
    for (int bar = std::max(first, 0); bar <= last && size_t(bar) < measures.size(); ++bar) {
        // Pads only ahead of the first carried bar; after that the array's size already equals
        // `bar`.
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

// Takes the cheapest way to store the edit: carried bars of a sparse document, bar swaps when the
// patch stays inside existing measures, or else a step that replaces the whole score.
void MainWindow::commitDocument(QString text, Json document, Selection after, int editBar)
{
    if (!session.score)
        return;

    // 1. A sparse working document: only its carried measures count.
    if (tavlo::editing::isSparseDocument(document)) {
        const Json& currentTracks = session.score->document.at("song").at("tracks");
        if (after.track < 0 || size_t(after.track) >= currentTracks.size())
            throw std::out_of_range("Track index out of range");
        Json& carried = document.at("song").at("tracks").at(size_t(after.track)).at("measures");
        const Json& current = currentTracks[size_t(after.track)].at("measures");
        // Nulls past the last bar are harmless padding, but a real record there would add a bar,
        // which a sparse document cannot do.
        if (carried.size() > current.size()) {
            for (size_t i = current.size(); i < carried.size(); ++i) {
                if (!carried[i].is_null())
                    throw std::out_of_range("Bar index out of range");
            }
        }
        std::map<BarKey, MeasureChange> changes;
        for (size_t i = 0; i < carried.size(); ++i) {
            // The null test must come first: the padding may reach past the end of `current`, and
            // `current[i]` must not be read there.
            if (carried[i].is_null() || carried[i] == current[i])
                continue;
            changes.emplace(BarKey{after.track, int(i)},
                            tavlo::editing::makeMeasureChange(*session.score, after.track, std::move(carried[i])));
        }
        tavlo::recordCall(QStringLiteral("commitDocument"), {text});
        commitMeasures(std::move(text), std::move(changes), after);
        return;
    }

    // 2. The drum-pattern file keeps exactly one drum track.
    if (session.drumPatternFile)
        (void)tavlo::drumPatternMeasures(document);

    // 3. Nothing changed.
    if (document == session.score->document)
        return;
    tavlo::recordCall(QStringLiteral("commitDocument"), {text});

    // 4-6. A patch that only touches existing measures becomes bar swaps.
    Json forward = Json::diff(session.score->document, document);
    // Captures track and bar: "/song/tracks/0/measures/12/voices/1" gives 0 and 12. A path outside
    // the measures, or one ending in "/measures/-", does not match and leads to the whole-document
    // step.
    static const QRegularExpression touchedBar(QStringLiteral("^/song/tracks/([0-9]+)/measures/([0-9]+)(?:/|$)"));
    std::set<BarKey> touched;
    bool barsOnly = !forward.empty();
    const Json& currentTracks = session.score->document.at("song").at("tracks");
    for (const Json& operation : forward) {
        const QString path = QString::fromStdString(operation.at("path").get<std::string>());
        const QRegularExpressionMatch match = touchedBar.match(path);
        if (!match.hasMatch()) {
            barsOnly = false;
            break;
        }
        bool ok = false;
        int track = match.captured(1).toInt(&ok);
        if (!ok)
            track = 0;
        int bar = match.captured(2).toInt(&ok);
        if (!ok)
            bar = 0;
        // Adding or removing a whole measure changes the bar count: only the
        // reader of the whole document can refuse that.
        const std::string op = operation.at("op").get<std::string>();
        // True when the path ends at the bar number. Replacing such a measure keeps the bar count,
        // so that operation still qualifies as a bar swap.
        const bool wholeMeasure = match.capturedEnd(0) == path.size();
        const bool exists = size_t(track) < currentTracks.size()
                            && size_t(bar) < currentTracks[size_t(track)].at("measures").size();
        if ((wholeMeasure && op != "replace") || !exists) {
            barsOnly = false;
            break;
        }
        // A set, because several operations often fall in one bar, which must be swapped just
        // once.
        touched.insert({track, bar});
    }
    if (barsOnly) {
        std::map<BarKey, MeasureChange> changes;
        Json& newTracks = document.at("song").at("tracks");
        for (const BarKey& key : touched) {
            // The record can be moved out because `document` is this method's own copy and is not
            // used again on this branch.
            Json record = std::move(newTracks.at(size_t(key.first)).at("measures").at(size_t(key.second)));
            changes.emplace(key, tavlo::editing::makeMeasureChange(*session.score, key.first, std::move(record)));
        }
        commitMeasures(std::move(text), std::move(changes), after);
        return;
    }

    // 7. The whole-document step.
    auto step = std::make_shared<DocumentStep>();
    // Must be computed before `document` is moved into the reader below.
    step->backward = Json::diff(document, session.score->document);
    step->forward = std::move(forward);
    const std::uint64_t cost =
        tavlo::editing::jsonByteSize(step->forward) + 192 + tavlo::editing::jsonByteSize(step->backward);
    // Read now and not in the command, so a document the reader refuses throws before anything
    // reaches the undo stack.
    step->prepared = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document)));
    step->before = cursorSelection();
    step->after = after;
    step->editBar = editBar;
    auto* command = new ScoreEditCommand(
        text,
        [this, step](bool redo) {
            // Captured while the old score is still in place; without a partial loop it stays at
            // its default.
            tavlo::LoopRange captured;
            if (transport.loop.enabled && !transport.loop.wholeScore)
                captured = captureLoopRange();
            // True only for the first apply, which uses the score read above and needs no
            // patching.
            if (redo && step->prepared) {
                std::shared_ptr<tavlo::Score> prepared = std::move(step->prepared);
                replaceScore(std::move(prepared), step->after);
            } else {
                // `patch` returns a new document, so the live one stays whole until
                // `replaceScore`, even if applying the patch or reading the result throws.
                Json patched = session.score->document.patch(redo ? step->forward : step->backward);
                auto rebuilt = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(patched)));
                replaceScore(std::move(rebuilt), redo ? step->after : step->before);
            }
            // Runs after the replacement, so the loop is adjusted with the new score in place.
            adjustLoopRange(step->editBar, step->savedLoop, false, captured);
        },
        0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}
