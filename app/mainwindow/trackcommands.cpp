// Track commands: adding, deleting and moving a track as one undoable step
// that keeps every reference to tracks by position in line (the lyrics'
// track choice, the stored clipboard range, the track numbers, the hidden
// tracks of the multitrack view, the cursor and the piano roll).

#include "mainwindow/commandframe.h"

#include "edit/editing.h"
#include "edit/template.h"
#include "model/reader.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "view/trackgutter.h"

#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

using tavlo::Json;

namespace {

// What the apply function keeps: the side of the change that is currently
// out of the score.
struct TrackChange {
    bool isAdd = false;
    bool isDelete = false;
    // Where the track goes in or comes out. A move is applied through `from` and `to` instead.
    int index = 0;
    int from = 0;
    int to = 0;
    MainWindow::Selection before;
    MainWindow::Selection after;
    bool wasHidden = false;
    // The typed track and its JSON record, filled only while the track is out of the score: by
    // changeTracks for an add, by the removing apply otherwise.
    tavlo::Track track;
    Json record;
    // This and `clipboard` hold the value the next apply will write. Each apply exchanges them
    // with the score's current value, so the same code serves undo and redo.
    Json trackChoice;
    Json clipboard;
    // The track the last apply took out of the hidden set so that one stays
    // visible (numbered after that apply); the reverse apply hides it again.
    std::optional<int> revealed;
};

}  // namespace

void MainWindow::trackCommand(const QString& id)
{
    if (!session.score || session.loading || session.saving || playbackActive().blocked)
        return;
    const int t = scorePage->currentTrack;
    if (id == QLatin1String("Track_Remove"))
        changeTracks(t, -1, nullptr);
    else if (id == QLatin1String("Track_MoveUp")) {
        // Without this check, moving up from index 0 would pass -1 as the target, which
        // changeTracks takes as a deletion. Moving down needs no such check, because a target
        // equal to the track count is rejected there.
        if (t > 0)
            changeTracks(t, t - 1, nullptr);
    } else if (id == QLatin1String("Track_MoveDown"))
        changeTracks(t, t + 1, nullptr);
}

// The signs choose the operation: (-1, 2) adds `track` at index 2, (2, -1) deletes index 2, and
// (2, 1) exchanges tracks 2 and 1. `track` is read only when adding. Everything that needs the old
// numbering is computed here; the command's function then only exchanges prepared values.
void MainWindow::changeTracks(int from, int to, Json track)
{
    if (!session.score)
        return;
    const int count = int(session.score->tracks.size());
    const bool isAdd = from < 0;
    const bool isDelete = !isAdd && to < 0;
    // An index equal to the count is allowed and appends the track.
    if (isAdd && (to < 0 || to > count))
        return;
    if (!isAdd && from >= count)
        return;
    // A score keeps at least one track, which the cursor calculation below also relies on.
    if (isDelete && count == 1)
        return;
    if (!isAdd && !isDelete && to >= count)
        return;

    // Shared with the command's function, so the state lives as long as the command and carries
    // over from one apply to the next.
    auto change = std::make_shared<TrackChange>();
    change->isAdd = isAdd;
    change->isDelete = isDelete;
    change->index = isAdd ? to : from;
    change->from = from;
    change->to = to;
    const Selection cursor = cursorSelection();
    change->before = cursor;
    // Adding starts at the first beat and string 1 of the new track. Deleting keeps the index
    // unless it was the last: removing index 3 of 4 gives min(3, 2) = 2.
    if (isAdd)
        change->after = {to, cursor.bar, cursor.voice, 0, 1};
    else if (isDelete)
        change->after = {std::min(from, count - 2), cursor.bar, cursor.voice, cursor.beat, cursor.string};
    else
        change->after = {to, cursor.bar, cursor.voice, cursor.beat, cursor.string};

    const Json& song = session.score->document.at("song");
    if (isAdd) {
        // The reader checks the record against the song's bars before
        // anything changes.
        Json scratch = tavlo::editing::newScoreDocument();
        // The scratch score gets the real bar headers and this one track, so the typed track and
        // the JSON record kept for the command come out of the same reading.
        scratch["song"]["measureHeaders"] = song.at("measureHeaders");
        scratch["song"]["tracks"] = Json::array({std::move(track)});
        tavlo::Score typed = tavlo::Reader::fromDocument(std::move(scratch));
        change->track = std::move(typed.tracks.front());
        change->record = std::move(typed.document.at("song").at("tracks").at(0));
        // Makes room in both arrays now, so that inserting the track later does not have to
        // reallocate them halfway through the change.
        session.score->tracks.reserve(size_t(count) + 1);
        session.score->document.at("song").at("tracks").get_ref<Json::array_t&>().reserve(size_t(count) + 1);
    }

    // Lyrics track choice (1-based, 0 none).
    Json choice = song.contains("lyrics") && song.at("lyrics").is_object() && song.at("lyrics").contains("trackChoice")
                      ? song.at("lyrics").at("trackChoice")
                      : Json();
    if (!choice.is_null()) {
        const int c = choice.get<int>();
        if (c > 0) {
            const int l = c - 1;
            // With choice 3, adding at index 1 gives 4, deleting index 0 gives 2, deleting index 2
            // gives 0 (none), and moving index 2 to 1 gives 2.
            int value = c;
            if (isAdd)
                value = to <= l ? c + 1 : c;
            else if (isDelete)
                value = l == from ? 0 : from < l ? c - 1 : c;
            else
                value = l == from ? to + 1 : l == to ? from + 1 : c;
            choice = value;
        }
    }
    change->trackChoice = std::move(choice);

    // The stored clipboard's track range (1-based).
    Json clipboard = song.contains("clipboard") ? song.at("clipboard") : Json();
    // A move leaves the range as it is, since the number of tracks does not change.
    if (clipboard.is_object() && (isAdd || isDelete)) {
        for (const char* key : {"startTrack", "stopTrack"}) {
            if (!clipboard.contains(key))
                continue;
            const int v = clipboard.at(key).get<int>();
            const int k = v - 1;
            // For a range of 2 to 4, adding at index 1 gives 3 to 5 and deleting index 1 gives 2
            // to 3. An end that pointed at the deleted track keeps its number, now the following
            // track's, but is limited to the new count.
            int value = v;
            if (isAdd)
                value = to <= k ? v + 1 : v;
            else if (k == from)
                value = std::min(v, count - 1);
            else if (from < k)
                value = v - 1;
            clipboard[key] = value;
        }
    }
    change->clipboard = std::move(clipboard);

    // The command's cost grows with the record it has to keep. For a deletion the record is
    // measured here, while it is still in the score.
    std::size_t cost = 296;
    if (isAdd)
        cost += tavlo::editing::jsonByteSize(change->record);
    else if (isDelete)
        cost += tavlo::editing::jsonByteSize(song.at("tracks").at(size_t(from)));

    const QString text = isAdd ? QStringLiteral("Add track") : isDelete ? QStringLiteral("Delete track")
                                                                       : QStringLiteral("Move track");
    auto* command = new ScoreEditCommand(
        text,
        [this, change](bool redo) {
            TrackChange& s = *change;
            const int before = int(session.score->tracks.size());
            // Undoing an add removes the track and undoing a deletion inserts it. A move sets
            // neither flag, because exchanging two tracks is its own reverse.
            const bool inserting = redo ? s.isAdd : s.isDelete;
            const bool removing = redo ? s.isDelete : s.isAdd;
            Json& songRecord = session.score->document.at("song");
            Json& records = songRecord.at("tracks");

            // 1. The hidden tracks, renumbered.
            std::set<int> previous = scorePage->hiddenTracks;
            // The revealed track is numbered as the score stands now, so it must rejoin the set
            // before the renumbering below.
            if (s.revealed)
                previous.insert(*s.revealed);
            s.revealed.reset();
            std::set<int> hidden;
            for (int k : previous) {
                if (k < 0 || k >= before)
                    continue;
                // With 1 and 3 hidden, inserting at 2 gives 1 and 4, while removing 1 leaves only
                // 2.
                if (inserting)
                    hidden.insert(k >= s.index ? k + 1 : k);
                else if (removing) {
                    if (k != s.index)
                        hidden.insert(k > s.index ? k - 1 : k);
                } else
                    hidden.insert(k == s.from ? s.to : k == s.to ? s.from : k);
            }

            // 2. The tracks.
            if (inserting) {
                // The typed tracks and the JSON records are matched by position, so each branch
                // changes both at the same index.
                session.score->tracks.insert(session.score->tracks.begin() + s.index, std::move(s.track));
                records.insert(records.begin() + s.index, s.record);
                s.record = Json();
                if (s.wasHidden)
                    hidden.insert(s.index);
            } else if (removing) {
                // Taken from `previous`, which includes a revealed track, so the track comes back
                // hidden if it was hidden before.
                s.wasHidden = previous.count(s.index) > 0;
                s.track = std::move(session.score->tracks[size_t(s.index)]);
                s.record = std::move(records[size_t(s.index)]);
                session.score->tracks.erase(session.score->tracks.begin() + s.index);
                records.erase(records.begin() + s.index);
            } else {
                std::swap(session.score->tracks[size_t(s.from)], session.score->tracks[size_t(s.to)]);
                std::swap(records[size_t(s.from)], records[size_t(s.to)]);
            }

            // 3. Track numbers.
            for (size_t i = 0; i < records.size(); ++i)
                records[i]["number"] = int(i + 1);

            // 4. Lyrics and clipboard references.
            if (!s.trackChoice.is_null() || (songRecord.contains("lyrics") && songRecord.at("lyrics").is_object())) {
                Json& lyrics = songRecord["lyrics"];
                if (lyrics.is_object()) {
                    // A null value stands for a missing key. The exchange therefore also restores
                    // a lyrics object that had no track choice.
                    Json current = lyrics.contains("trackChoice") ? lyrics.at("trackChoice") : Json();
                    if (s.trackChoice.is_null())
                        lyrics.erase("trackChoice");
                    else
                        lyrics["trackChoice"] = s.trackChoice;
                    s.trackChoice = std::move(current);
                }
            }
            if (songRecord.contains("clipboard") || !s.clipboard.is_null()) {
                Json current = songRecord.contains("clipboard") ? songRecord.at("clipboard") : Json();
                songRecord["clipboard"] = s.clipboard;
                s.clipboard = std::move(current);
            }

            // 5. At least one track stays visible, and the cursor is on one.
            Selection selection = redo ? s.after : s.before;
            int m = selection.track;
            const int now = int(session.score->tracks.size());
            // Runs only when every remaining track is hidden. With track 0 visible and track 1
            // hidden, deleting 0 leaves hidden track 0 alone, so it is shown and remembered; undo
            // hides it again as track 1.
            if (int(hidden.size()) >= now && hidden.erase(m))
                s.revealed = m;
            // In the multitrack view the cursor may not sit on a hidden track, so it goes to the
            // first visible one.
            if (scorePage->multitrack && hidden.count(m)) {
                for (int t = 0; t < now; ++t)
                    if (!hidden.count(t)) {
                        m = t;
                        break;
                    }
            }
            selection.track = m;

            // 6-8.
            scorePage->setHiddenTracks(hidden);
            // The score was changed in place and is handed back with the new selection. The page
            // already has the renumbered hidden set by then, and the calls after it read that set.
            replaceScore(session.score, selection);
            scorePaneFitTimer.start();
            tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, scorePage->multitrack,
                                          scorePage->hiddenTracks);
            if (pianoRoll) {
                pianoRoll->setOtherTracks(multitrackView, scorePage->hiddenTracks);
                pianoRoll->canvas->rebuildModel();
            }
        },
        0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}
