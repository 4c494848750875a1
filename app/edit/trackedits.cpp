// The document's track steps: adding, deleting and moving a track as one
// undoable step that keeps every reference to tracks by position in line
// (the lyrics' track choice, the stored clipboard range, the track numbers,
// the hidden tracks of the multitrack view and the cursor).

#include "edit/scoredocument.h"
#include "model/access.h"

#include "edit/template.h"
#include "model/reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace tavlo::editing {

namespace {

// What the apply function keeps: the side of the change that is currently
// out of the score.
struct TrackChange {
    // With neither isAdd nor isDelete set, the step exchanges the tracks at `from` and `to`.
    bool isAdd = false;
    bool isDelete = false;
    // Place of the added or deleted track, 0-based; the exchange uses from and to instead.
    int index = 0;
    int from = 0;
    int to = 0;
    Cursor before;
    Cursor after;
    // Set when a track is taken out, so that putting it back also hides it again.
    bool wasHidden = false;
    // Filled only while the track is out of the score: from the start for an add, after the first
    // apply for a delete.
    Track track;
    Json record;
    // This and the clipboard hold the values the next apply writes. Each apply stores what it
    // replaced here, so the same code serves undo and redo.
    Json trackChoice;
    Json clipboard;
    // The track the last apply took out of the hidden set so that one stays
    // visible (numbered after that apply); the reverse apply hides it again.
    std::optional<int> revealed;
    TrackChangeHooks hooks;
};

}  // namespace

// A negative `from` means add at `to`, a negative `to` means delete `from`, and two valid
// positions mean exchange. Returns false before touching anything when a position does not fit.
// Otherwise everything that needs checking or computing is prepared first, and the tracks change
// only inside the step's function.
bool ScoreDocument::commitTrackChange(int from, int to, Json track, TrackChangeHooks hooks)
{
    if (!score)
        return false;
    const int count = int(score->tracks.size());
    const bool isAdd = from < 0;
    const bool isDelete = !isAdd && to < 0;
    // An add may name the position just past the last track, which appends.
    if (isAdd && (to < 0 || to > count))
        return false;
    if (!isAdd && from >= count)
        return false;
    // The last remaining track cannot be deleted.
    if (isDelete && count == 1)
        return false;
    if (!isAdd && !isDelete && to >= count)
        return false;

    // Shared with the step's function, which outlives this call and updates the state at each
    // apply.
    auto change = std::make_shared<TrackChange>();
    change->isAdd = isAdd;
    change->isDelete = isDelete;
    change->index = isAdd ? to : from;
    change->from = from;
    change->to = to;
    const Cursor cursor = editViews ? editViews->editCursor() : Cursor{};
    // An add puts the cursor on the new track's first beat, string 1. A delete keeps the position
    // but needs a track that still exists: deleting index 2 of 3 gives min(2, 1) = 1.
    change->before = cursor;
    if (isAdd)
        change->after = {to, cursor.bar, cursor.voice, 0, 1};
    else if (isDelete)
        change->after = {std::min(from, count - 2), cursor.bar, cursor.voice, cursor.beat, cursor.string};
    else
        change->after = {to, cursor.bar, cursor.voice, cursor.beat, cursor.string};

    const Json& song = score->document.at("song");
    if (isAdd) {
        // The reader checks the record against the song's bars before
        // anything changes.
        Json scratch = newScoreDocument();
        scratch["song"]["measureHeaders"] = song.at("measureHeaders");
        tavlo::trackList(scratch) = Json::array({std::move(track)});
        Score typed = Reader::fromDocument(std::move(scratch));
        // The typed track and its record come from the same read, so they describe the same
        // content.
        change->track = std::move(typed.tracks.front());
        change->record = std::move(typed.document.at("song").at("tracks").at(0));
        // Room for the new entry is made in both lists now, so running out of memory shows up
        // before the step exists.
        score->tracks.reserve(size_t(count) + 1);
        score->document.at("song").at("tracks").get_ref<Json::array_t&>().reserve(size_t(count) + 1);
    }

    // Lyrics track choice (1-based, 0 none).
    Json choice = song.contains("lyrics") && song.at("lyrics").is_object() && song.at("lyrics").contains("trackChoice")
                      ? song.at("lyrics").at("trackChoice")
                      : Json();
    if (!choice.is_null()) {
        const int c = choice.get<int>();
        if (c > 0) {
            const int l = c - 1;
            // The number follows its track. With choice 2, adding at index 1 gives 3, deleting
            // index 0 gives 1, deleting index 1 gives 0 (none), and exchanging indexes 1 and 3
            // gives 4.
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
    // An exchange leaves the clipboard range as it is; only adds and deletes shift it.
    if (clipboard.is_object() && (isAdd || isDelete)) {
        for (const char* key : {"startTrack", "stopTrack"}) {
            if (!clipboard.contains(key))
                continue;
            const int v = clipboard.at(key).get<int>();
            const int k = v - 1;
            // An end on the deleted track keeps its number, which then names the following track,
            // unless it was the last: deleting index 2 of 3 turns 3 into min(3, 2) = 2. An end
            // behind the deleted track drops by one.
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

    // Adds and deletes also count the size of the record they keep while their track is out; an
    // exchange keeps none.
    std::size_t cost = 296;
    if (isAdd)
        cost += jsonByteSize(change->record);
    else if (isDelete)
        cost += jsonByteSize(song.at("tracks").at(size_t(from)));
    change->hooks = std::move(hooks);

    const QString text = isAdd ? QStringLiteral("Add track") : isDelete ? QStringLiteral("Delete track")
                                                                       : QStringLiteral("Move track");
    auto* command = new ScoreEditCommand(
        text,
        [this, change](bool redo) {
            TrackChange& s = *change;
            const int before = int(score->tracks.size());
            // Undoing a delete inserts and undoing an add removes, so both directions share the
            // branches below.
            const bool inserting = redo ? s.isAdd : s.isDelete;
            const bool removing = redo ? s.isDelete : s.isAdd;
            Json& songRecord = score->document.at("song");
            Json& records = songRecord.at("tracks");

            // 1. The hidden tracks, renumbered.
            std::set<int> previous = s.hooks.hiddenTracks ? s.hooks.hiddenTracks() : std::set<int>{};
            // `revealed` is in the numbering the last apply left, which is the current one, so it
            // has to rejoin the set before renumbering.
            if (s.revealed)
                previous.insert(*s.revealed);
            s.revealed.reset();
            std::set<int> hidden;
            for (int k : previous) {
                if (k < 0 || k >= before)
                    continue;
                // Inserting at 1 turns hidden {0, 2} into {0, 3}; removing index 1 turns {1, 3}
                // into {2}.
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
                score->tracks.insert(score->tracks.begin() + s.index, std::move(s.track));
                records.insert(records.begin() + s.index, s.record);
                // The record was copied in; dropping this one avoids holding the data twice.
                s.record = Json();
                if (s.wasHidden)
                    hidden.insert(s.index);
            } else if (removing) {
                // Has to ask `previous`, because the renumbered set no longer contains the removed
                // track.
                s.wasHidden = previous.count(s.index) > 0;
                s.track = std::move(score->tracks[size_t(s.index)]);
                s.record = std::move(records[size_t(s.index)]);
                score->tracks.erase(score->tracks.begin() + s.index);
                records.erase(records.begin() + s.index);
            } else {
                // An exchange is its own inverse, so undo and redo both run it unchanged. The
                // tracks between the two positions stay where they are.
                std::swap(score->tracks[size_t(s.from)], score->tracks[size_t(s.to)]);
                std::swap(records[size_t(s.from)], records[size_t(s.to)]);
            }

            // 3. Track numbers.
            for (size_t i = 0; i < records.size(); ++i)
                records[i]["number"] = int(i + 1);

            // 4. Lyrics and clipboard references.
            if (!s.trackChoice.is_null() || (songRecord.contains("lyrics") && songRecord.at("lyrics").is_object())) {
                Json& lyrics = songRecord["lyrics"];
                if (lyrics.is_object()) {
                    Json current = lyrics.contains("trackChoice") ? lyrics.at("trackChoice") : Json();
                    // Null stands for a missing key, so the key is erased instead of being written
                    // as null.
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
            Cursor selection = redo ? s.after : s.before;
            int m = selection.track;
            const int now = int(score->tracks.size());
            // The renumbered set holds only valid positions, so reaching the track count means
            // that every track is hidden. With two tracks and the second hidden, deleting the
            // first leaves {0}: track 0 is shown and remembered, and undo turns it back into
            // hidden track 1.
            if (int(hidden.size()) >= now && hidden.erase(m))
                s.revealed = m;
            // Only the multitrack view moves the cursor off a hidden track, to the lowest visible
            // one.
            if (s.hooks.multitrack && s.hooks.multitrack() && hidden.count(m)) {
                for (int t = 0; t < now; ++t)
                    if (!hidden.count(t)) {
                        m = t;
                        break;
                    }
            }
            selection.track = m;

            // 6-8.
            if (s.hooks.after)
                s.hooks.after(hidden, selection);
            // Comes last, when tracks, numbers, references and the hidden set already agree.
            emit scoreReplaced();
        },
        0);
    // Set before the push, because MemoryUndoStack::push reads the cost only once.
    command->cost = cost;
    pushStep(command);
    return true;
}

}  // namespace tavlo::editing
