// The document's bar structure steps: inserting and removing bars in every
// track as one undo step, with the references to bars kept in line.

#include "edit/scoredocument.h"
#include "model/access.h"

#include "edit/barstructure.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/workers.h"
#include "shell/crash.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tavlo::editing {

namespace crash = tavlo::crash;

namespace {

constexpr std::int64_t lastTick = 2147483647;

// v is a bar number counted from 1, while first and last are indices counted from 0. Removing
// indices 2 to 4 of 10 bars turns 8 into 5, and 4, a removed bar, into 3, the bar that takes its
// place; 2 stays. The clamp catches a removal at the end: without indices 7 to 9, bar 9 first
// becomes 8 and then 7, the last one left.
int renumberRemoved(int v, int first, int last, int count, int barCount)
{
    if (v > last + 1)
        v -= count;
    else if (v > first)
        v = first + 1;
    return std::clamp(v, 1, std::max(1, barCount - count));
}

}  // namespace

// What one insertion needs to run in either direction. The header, measures and bars are moved
// between here and the score, so at any time only one side holds them; the replacement's old and
// new versions are copied and stay here. A replaceTrack of -1 means no bar is replaced.
struct ScoreDocument::InsertBarState {
    int index = 0;
    Json header;
    std::vector<Json> measures;
    std::vector<Bar> bars;
    int replaceTrack = -1;
    int replaceBar = -1;
    Json oldRecord;
    Json newRecord;
    Bar oldBar;
    Bar newBar;
    Cursor before;
    Cursor after;
    BarStructureHooks hooks;
};

// Holds the removed bars while they are out of the score. The lyrics and clipboard here are
// whichever version the score is not using at the moment.
struct ScoreDocument::RemoveBarsState {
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
    bool removesAll = false;
    Cursor before;
    Cursor after;
    Json lyrics;
    Json clipboard;
    std::vector<Json> headers;
    std::vector<std::vector<Json>> measures;
    std::vector<std::vector<Bar>> bars;
    std::vector<TieRepair> repairs;
    BarStructureHooks hooks;
};

// Builds and checks everything the new bar needs, then registers a step whose callback,
// applyInsertBar, makes the change. The checks and the parsing throw before room is reserved or a
// step is pushed, so a refused insertion leaves no undo step behind.
bool ScoreDocument::commitInsertBar(QString text, int index, int source, Cursor after,
                                    std::optional<std::tuple<int, int, Json>> replacement, BarStructureHooks hooks)
{
    const Cursor cursor = editViews ? editViews->editCursor() : Cursor{};
    crash::OperationGuard guard(crash::Operation::InsertBar, score->barCount, int(score->tracks.size()), cursor.track,
                                cursor.bar, undoStack.usedBytes());
    crash::setStage(crash::Stage::Validation);

    const Json& headers = score->document.at("song").at("measureHeaders");
    const int n = int(headers.size());
    // index may equal n, which appends; source must be an existing bar, as its signatures and
    // triplet feel are copied.
    if (n < 1 || n > 99999 || index < 0 || index > n || source < 0 || source >= n)
        throw std::runtime_error("Cannot insert a bar at this position.");

    const Json& defaults = gp::parsedModelDefaults();
    auto state = std::make_shared<InsertBarState>();
    state->index = index;
    state->header = defaults.at("MeasureHeader");
    for (const char* key : {"timeSignature", "keySignature", "tripletFeel"})
        state->header[key] = headers.at(size_t(source)).at(key);

    // The new bar starts where its predecessor ends: one that starts at 960 and lasts 3840 ticks
    // gives 4800. With no predecessor the start is 960.
    std::int64_t start = 960;
    if (index > 0)
        start = headers[size_t(index - 1)].at("start").get<std::int64_t>() + barTicks(headers[size_t(index - 1)]);
    const Json& lastHeader = headers[size_t(n - 1)];
    // Inserting pushes the end of the score back by the new bar's length, so the limit is tested
    // on that later end, in 64-bit arithmetic.
    if (lastHeader.at("start").get<std::int64_t>() + barTicks(lastHeader) + barTicks(state->header) > lastTick
        || start > lastTick)
        throw std::runtime_error("Score timeline exceeds its supported length.");
    state->header["number"] = index + 1;
    state->header["start"] = start;

    Json measure = defaults.at("Measure");
    measure["headerIndex"] = index;
    assignBeatStarts(measure, start);

    // The new header is not in the score yet, so the bar is read against a list holding just that
    // header. Its headerIndex must be 0 for this reading and is set to the real index afterwards.
    Json local = measure;
    local["headerIndex"] = 0;
    const Json oneHeader = Json::array({state->header});
    std::vector<Bar> typed;
    for (const Track& track : score->tracks) {
        Bar bar = Reader::measure(local, oneHeader, track.stringCount, 1);
        bar.headerIndex = index;
        typed.push_back(std::move(bar));
    }

    // The bar number is used unchanged both with and without the new bar in place, so it names the
    // same bar in both states only when it lies before index.
    if (replacement) {
        auto& [rt, rb, record] = *replacement;
        if (rt < 0 || size_t(rt) >= score->tracks.size() || rb < 0 || rb >= n)
            throw std::runtime_error("Invalid measure for bar insertion.");
        state->replaceTrack = rt;
        state->replaceBar = rb;
        state->oldRecord = tavlo::trackRecord(score->document, rt).at("measures").at(size_t(rb));
        state->newRecord = record;
        state->newBar = Reader::measure(record, headers, score->tracks[size_t(rt)].stringCount, n);
        state->oldBar = score->tracks[size_t(rt)].bars.at(size_t(rb));
    }

    crash::setStage(crash::Stage::ReservingMemory);
    reserveBarRoom(*score, 1);
    // Each track gets its own copy of the blank record, which applyInsertBar can then move away.
    for (size_t k = 0; k < score->tracks.size(); ++k)
        state->measures.push_back(measure);
    state->bars = std::move(typed);

    // An estimate of the memory the step ties up, taken from its records and typed bars; a
    // replacement adds both of its versions.
    std::size_t cost = 712 + jsonByteSize(state->header) + score->tracks.size() * jsonByteSize(measure)
                       + 232 * state->bars.size();
    if (replacement)
        cost += jsonByteSize(state->oldRecord) + jsonByteSize(state->newRecord) + 464;

    crash::setStage(crash::Stage::RegisteringUndo);
    state->before = cursor;
    state->after = after;
    state->hooks = std::move(hooks);
    // The callback shares ownership of state, so the records survive for as long as the callback
    // does.
    auto* command = new ScoreEditCommand(text, [this, state](bool redo) { applyInsertBar(*state, redo); }, 0);
    command->cost = cost;
    pushStep(command);
    return true;
}

// Redo and undo must alternate, since each moves out what the other moved in. The JSON records and
// the typed bars are changed at the same index in every track to keep the two models parallel.
void ScoreDocument::applyInsertBar(InsertBarState& state, bool redo)
{
    const Cursor cursor = editViews ? editViews->editCursor() : Cursor{};
    crash::OperationGuard guard(redo ? crash::Operation::RedoInsertBar : crash::Operation::UndoInsertBar,
                                score->barCount, int(score->tracks.size()), cursor.track, cursor.bar,
                                undoStack.usedBytes());
    crash::setStage(crash::Stage::ModifyingScore);
    if (state.hooks.before)
        state.hooks.before(redo);

    Json& song = score->document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    const auto at = [](auto& container, int index) { return container.begin() + index; };
    if (redo) {
        // The records move into the score and back out on undo.
        headers.insert(at(headers, state.index), std::move(state.header));
        for (size_t k = 0; k < tracks.size(); ++k) {
            Json& measures = tracks[k].at("measures");
            measures.insert(at(measures, state.index), std::move(state.measures[k]));
            auto& bars = score->tracks[k].bars;
            bars.insert(at(bars, state.index), std::move(state.bars[k]));
        }
    } else {
        // Moved out before the erase, which would otherwise destroy the record that the next redo
        // needs.
        state.header = std::move(headers[size_t(state.index)]);
        headers.erase(at(headers, state.index));
        for (size_t k = 0; k < tracks.size(); ++k) {
            Json& measures = tracks[k].at("measures");
            state.measures[k] = std::move(measures[size_t(state.index)]);
            measures.erase(at(measures, state.index));
            auto& bars = score->tracks[k].bars;
            state.bars[k] = std::move(bars[size_t(state.index)]);
            bars.erase(at(bars, state.index));
        }
    }
    // Updated before the reference shift below, which compares against the new count.
    score->barCount = int(headers.size());

    const Cursor selection = redo ? state.after : state.before;
    if (state.replaceTrack >= 0) {
        const int rt = state.replaceTrack;
        const int rb = state.replaceBar;
        tracks[size_t(rt)]["measures"][size_t(rb)] = redo ? state.newRecord : state.oldRecord;
        Bar& current = score->tracks[size_t(rt)].bars[size_t(rb)];
        Bar copy = redo ? state.newBar : state.oldBar;
        // Announced while the old bar is still in place, so receivers get both the old and the new
        // contents.
        emit barReplacing(rt, current, copy);
        // The flag can be set only on the bar under the cursor. A bar that already had a bad
        // duration keeps its flag, and one that has just got one is marked as edited.
        if (copy.badDuration && selection.track == rt && selection.bar == rb)
            copy.editedBadDuration = current.badDuration ? current.editedBadDuration : true;
        else
            copy.editedBadDuration = false;
        current = std::move(copy);
    }

    // Both tests ask whether bars follow the insertion point. Appending at index 4 to 4 bars gives
    // 4 < 4 in both directions, so nothing is shifted; inserting at 1 gives 1 < 4 and shifts.
    if (!redo && state.index < score->barCount)
        shiftBarReferences(song, state.index, false);
    else if (redo && state.index < score->barCount - 1)
        shiftBarReferences(song, state.index, true);

    if (state.hooks.after)
        state.hooks.after({state.index, redo, selection, state.replaceTrack, state.replaceBar, false, {}});
    emit scoreReplaced();
}

// Works out the whole effect of the removal while the score is still intact, and leaves the change
// itself to applyRemoveBars. An invalid range returns false with nothing registered. first and
// last are both included and count from 0.
bool ScoreDocument::commitRemoveBars(int first, int last, QString text, BarStructureHooks hooks)
{
    if (!score || first < 0 || first > last || last >= score->barCount)
        return false;
    const int barCount = score->barCount;
    auto state = std::make_shared<RemoveBarsState>();
    state->first = first;
    state->count = last - first + 1;
    state->removesAll = state->count == barCount;
    const Json& song = score->document.at("song");

    // A renumbered copy is prepared here and swapped in later; lines without text keep their
    // starting bar.
    state->lyrics = song.value("lyrics", Json());
    if (state->lyrics.is_object() && state->lyrics.contains("lines")) {
        for (Json& line : state->lyrics["lines"]) {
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
        cost += jsonByteSize(headers.at(size_t(b)));
    const Json& tracks = song.at("tracks");
    for (size_t k = 0; k < score->tracks.size(); ++k)
        for (int b = first; b <= last; ++b)
            cost += jsonByteSize(tracks.at(k).at("measures").at(size_t(b)))
                    + 232 * score->tracks[k].bars.at(size_t(b)).beats.size() + 232;

    // A tie can lose its origin only if bars follow the removed ones, so a removal at the end
    // skips the walk.
    if (last + 1 != barCount) {
        // Each track is walked on its own, side by side on a large score;
        // the repairs are kept in track order.
        const auto& typedTracks = score->tracks;
        std::vector<std::vector<RemoveBarsState::TieRepair>> found(typedTracks.size());
        std::atomic<size_t> nextTrack{0};
        const auto walk = [&] {
            for (size_t k = nextTrack++; k < typedTracks.size(); k = nextTrack++) {
                const Track& track = typedTracks[k];
                std::vector<RemoveBarsState::TieRepair>& repairs = found[k];
                // For each voice, the fret last played on each string, or -1 for none. Strings
                // count from 1, so slot 0 goes unused.
                std::vector<int> remembered[2] = {std::vector<int>(size_t(track.stringCount) + 1, -1),
                                                  std::vector<int>(size_t(track.stringCount) + 1, -1)};
                for (int b = 0; b < int(track.bars.size()); ++b) {
                    // Passing over the removed bars makes the remembered frets those of the score
                    // after the removal.
                    if (b >= first && b <= last)
                        continue;
                    int inVoice[2] = {0, 0};
                    const auto& beats = track.bars[size_t(b)].beats;
                    for (size_t i = 0; i < beats.size(); ++i) {
                        const Beat& beat = beats[i];
                        const int v = beat.voice == 1 ? 1 : 0;
                        // Counted before beats are skipped, because the JSON keeps each voice's
                        // beats in a list of its own and the position there must include them all.
                        const int beatInVoice = inVoice[v]++;
                        if (beat.status != 1)
                            continue;
                        for (size_t j = 0; j < beat.notes.size(); ++j) {
                            const Note& note = beat.notes[j];
                            if (note.string < 1 || note.string > track.stringCount)
                                continue;
                            int& fret = remembered[v][size_t(note.string)];
                            if (note.type == 2) {
                                // With fret 5 in bar 0, fret 7 in bar 1 and a tied 7 in bar 2,
                                // removing bar 1 leaves 5 remembered, so the tied note is listed
                                // under its new bar index 1. Its 7 is remembered next, so a
                                // further tie to it stays. Ties before the removed range are left
                                // as they are.
                                if (b > last && (fret == -1 || fret != note.fret))
                                    repairs.push_back({int(k), b - state->count, int(i), v, beatInVoice, int(j)});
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
        // Asks for one worker per 2048 bars walked, and no more than one per track: 8 tracks of
        // 1000 bars ask for 3. The workers only read the score, and each track's results go to a
        // slot of its own, so no lock is needed.
        const size_t walked = typedTracks.size() * size_t(barCount);
        const int workers = workerThreads(int(std::min(typedTracks.size(), walked / barsPerWorker)));
        if (workers > 1)
            runOnWorkers(workers, walk);
        else
            walk();
        for (const auto& repairs : found)
            state->repairs.insert(state->repairs.end(), repairs.begin(), repairs.end());
    }
    cost += 24 * state->repairs.size() + 256;

    state->before = editViews ? editViews->editCursor() : Cursor{};
    state->after = state->before;
    // The cursor goes to the bar that moves into the gap, or to the last one left: removing
    // indices 7 to 9 of 10 gives 6. When all are removed the inner result is -1, raised to 0.
    state->after.bar = std::max(0, std::min(first, barCount - state->count - 1));
    state->measures.resize(score->tracks.size());
    state->bars.resize(score->tracks.size());
    state->hooks = std::move(hooks);
    auto* command = new ScoreEditCommand(text, [this, state](bool redo) { applyRemoveBars(*state, redo); }, 0);
    command->cost = cost;
    pushStep(command);
    return true;
}

// Carries the removal out or takes it back, and relies on strict alternation: redo fills the lists
// in state and undo empties them again.
void ScoreDocument::applyRemoveBars(RemoveBarsState& state, bool redo)
{
    if (state.hooks.before)
        state.hooks.before(redo);
    Json& song = score->document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    const auto setType = [&](const RemoveBarsState::TieRepair& r, int type) {
        score->tracks.at(size_t(r.track)).bars.at(size_t(r.bar)).beats.at(size_t(r.beatInBar)).notes.at(size_t(r.note)).type = type;
        tracks.at(size_t(r.track)).at("measures").at(size_t(r.bar)).at("voices").at(size_t(r.voice)).at("beats")
            .at(size_t(r.beatInVoice)).at("notes").at(size_t(r.note))["type"]["value"] = type;
    };
    // The repairs store bar indices as they are after the removal, so the ties are restored before
    // the bars return, and on redo they are broken only once the bars are gone.
    if (!redo)
        for (const RemoveBarsState::TieRepair& r : state.repairs)
            setType(r, 2);

    const int first = state.first;
    const int count = state.count;
    if (redo) {
        for (int i = 0; i < count; ++i)
            state.headers.push_back(std::move(headers[size_t(first + i)]));
        headers.erase(headers.begin() + first, headers.begin() + first + count);
        // A score keeps at least one bar, so a copy of the first removed header stays for a blank
        // one; undo clears it before putting the originals back.
        if (state.removesAll)
            headers.push_back(state.headers.front());
    } else {
        if (state.removesAll)
            headers.clear();
        // The underlying vector is used because the range insert of Json takes only its own
        // iterators, while this one accepts move iterators and spares a deep copy.
        auto& list = headers.get_ref<Json::array_t&>();
        list.insert(list.begin() + first, std::make_move_iterator(state.headers.begin()),
                    std::make_move_iterator(state.headers.end()));
        state.headers.clear();
    }
    score->barCount = int(headers.size());

    for (size_t k = 0; k < tracks.size(); ++k) {
        Json& measures = tracks[k]["measures"];
        measures.get_ref<Json::array_t&>(); // the library's type error unless an array
        auto& bars = score->tracks[k].bars;
        if (redo) {
            for (int i = 0; i < count; ++i) {
                state.measures[k].push_back(std::move(measures[size_t(first + i)]));
                state.bars[k].push_back(std::move(bars[size_t(first + i)]));
            }
            measures.erase(measures.begin() + first, measures.begin() + first + count);
            bars.erase(bars.begin() + first, bars.begin() + first + count);
            // The blank bar is read against the header kept above, so the headers must be handled
            // before the tracks. It is read before the record is moved into the list.
            if (state.removesAll) {
                Json empty = gp::parsedModelDefaults().at("Measure");
                empty["headerIndex"] = 0;
                bars.push_back(Reader::measure(empty, headers, score->tracks[k].stringCount, 1));
                measures.push_back(std::move(empty));
            }
        } else {
            if (state.removesAll) {
                measures.clear();
                bars.clear();
            }
            auto& list = measures.get_ref<Json::array_t&>();
            list.insert(list.begin() + first, std::make_move_iterator(state.measures[k].begin()),
                        std::make_move_iterator(state.measures[k].end()));
            bars.insert(bars.begin() + first, std::make_move_iterator(state.bars[k].begin()),
                        std::make_move_iterator(state.bars[k].end()));
            state.measures[k].clear();
            state.bars[k].clear();
        }
    }
    if (redo)
        for (const RemoveBarsState::TieRepair& r : state.repairs)
            setType(r, 1);

    // The same swap serves both directions, as state then holds the version the next call needs.
    std::swap(song["lyrics"], state.lyrics);
    std::swap(song["clipboard"], state.clipboard);

    if (state.hooks.after) {
        BarStructureEdit edit{first, !redo, redo ? state.after : state.before, -1, -1, state.removesAll, {}};
        edit.rewritten.reserve(state.repairs.size());
        // Bars are reported as numbered now: a repair at index 1 after removing one bar is listed
        // as 1 on redo and as 2 on undo.
        for (const RemoveBarsState::TieRepair& r : state.repairs)
            edit.rewritten.emplace_back(r.track, redo ? r.bar : r.bar + count);
        state.hooks.after(edit);
    }
    emit scoreReplaced();
}

}  // namespace tavlo::editing
