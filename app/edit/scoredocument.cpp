// The document's edits: bar swaps of measure records, whole or sparse
// documents diffed into bar swaps or patch steps, and the one-bar follow-up.

#include "edit/scoredocument.h"
#include "model/access.h"

#include "model/reader.h"
#include "shell/calllog.h"

#include <QRegularExpression>

#include <stdexcept>

namespace tavlo::editing {

namespace {

// The whole-document step: two patches and, until its first apply, the
// typed score of the new document.
struct DocumentStep {
    // Patches between the old and the new document: forward for redo, backward for undo. Each fits
    // just the document it was diffed against, so steps have to be undone and redone in stack
    // order.
    Json forward;
    Json backward;
    // Empty from the first apply on: that redo moves it out, and later applies patch the document
    // and read it again.
    std::shared_ptr<Score> prepared;
    Cursor before;
    Cursor after;
};

}  // namespace

ScoreDocument::ScoreDocument(std::shared_ptr<Score>& score, MemoryUndoStack& undoStack, QObject* parent)
    : QObject(parent)
    , score(score)
    , undoStack(undoStack)
{
}

void ScoreDocument::pushStep(ScoreEditCommand* command)
{
    undoStack.push(command);
}

// An exchange, so it is its own inverse: afterwards `change` holds the bar that stood here, and
// the same call with the same `change` brings it back. The swap steps therefore run the same swap
// for undo and redo.
void ScoreDocument::swapMeasure(int track, int bar, MeasureChange& change, bool keepMark)
{
    requireBar(*score, track, bar);
    Bar& current = score->tracks.at(size_t(track)).bars.at(size_t(bar));
    Json& record = score->document.at("song").at("tracks").at(size_t(track)).at("measures").at(size_t(bar));
    Bar& incoming = change.bar;
    // The mark survives only for a kept bar whose durations are off. If the outgoing bar was
    // already off, its mark carries over, so an unmarked one stays unmarked; if the outgoing bar
    // added up, this edit caused the mismatch and the mark is set.
    if (!keepMark || !incoming.badDuration)
        incoming.editedBadDuration = false;
    else
        incoming.editedBadDuration = current.badDuration ? current.editedBadDuration : true;
    // Has to come before the swaps: the references name places, not values, so afterwards
    // `current` would be the new bar and `incoming` the old one.
    emit barReplacing(track, current, incoming);
    std::swap(record, change.measure);
    std::swap(current, change.bar);
}

void ScoreDocument::applyMeasure(int track, int bar, const Json& measure, bool audition)
{
    const int scrollValue = editViews ? editViews->editScrollValue() : 0;
    requireBar(*score, track, bar);
    Bar& current = score->tracks.at(size_t(track)).bars.at(size_t(bar));
    Json& record = score->document.at("song").at("tracks").at(size_t(track)).at("measures").at(size_t(bar));
    // Read before writing, so that a refused record changes nothing.
    Bar rebuilt = Reader::measure(measure, score->document.at("song").at("measureHeaders"),
                                  score->tracks[size_t(track)].stringCount, score->barCount);
    rebuilt.editedBadDuration = rebuilt.badDuration && (current.badDuration ? current.editedBadDuration : true);
    record = measure;
    emit barReplacing(track, current, rebuilt);
    current = std::move(rebuilt);
    barEditDone(track, bar, scrollValue, audition);
}

void ScoreDocument::barEditDone(int track, int bar, int scrollValue, bool audition)
{
    if (editViews)
        editViews->placeCursorOnBar(track, bar);
    emit barsChanged({{track, bar}});
    if (editViews)
        editViews->barEdited(track, bar, scrollValue, audition);
}

// barsChanged goes out once, after all bars are exchanged, so its listeners find the whole step in
// place.
bool ScoreDocument::commitMeasures(QString text, std::map<BarKey, MeasureChange> changes, Cursor after)
{
    if (changes.empty())
        return false;
    // Two bars whose changes take 1000 bytes each cost 200 + 2 * (1000 + 248) = 2696.
    std::uint64_t cost = 200;
    BarKeys keys;
    for (const auto& [key, change] : changes) {
        cost += change.bytes(*score, key.first, key.second) + 248;
        keys.insert(key);
    }
    const Cursor before = editViews ? editViews->editCursor() : Cursor{};
    // Shared because the command's function sees its captures as const, while each apply writes
    // the outgoing bars back into this map.
    auto state = std::make_shared<std::map<BarKey, MeasureChange>>(std::move(changes));
    auto* command = new ScoreEditCommand(
        text,
        [this, state, keys, before, after](bool redo) {
            const Cursor sel = redo ? after : before;
            // Only the bar under the step's cursor may keep its bad-duration mark; the other bars
            // lose it even when their durations are off.
            for (auto& [key, change] : *state)
                swapMeasure(key.first, key.second, change, key.first == sel.track && key.second == sel.bar);
            if (editViews)
                editViews->showEditCursor(sel);
            emit barsChanged(keys);
            if (editViews)
                editViews->measuresApplied(keys, sel, false, true);
        },
        0);
    command->cost = cost;
    pushStep(command);
    return true;
}

bool ScoreDocument::commitSingleMeasure(QString text, int track, int bar, Json measure, Cursor after, bool audition)
{
    const Json* current = tavlo::findMeasureRecord(score->document, track, bar);
    if (!current)
        throw std::out_of_range("Bar index out of range");
    if (measure == *current)
        return false;
    auto change = std::make_shared<MeasureChange>(makeMeasureChange(*score, track, std::move(measure)));
    const std::uint64_t cost = change->bytes(*score, track, bar) + 368;
    const Cursor before = editViews ? editViews->editCursor() : Cursor{};
    auto* command = new ScoreEditCommand(
        text,
        [this, track, bar, change, before, after, audition](bool redo) {
            const Cursor sel = redo ? after : before;
            swapMeasure(track, bar, *change, track == sel.track && bar == sel.bar);
            if (editViews)
                editViews->showEditCursor(sel);
            emit barsChanged({{track, bar}});
            if (editViews)
                editViews->measuresApplied({{track, bar}}, sel, true, audition);
        },
        0);
    command->cost = cost;
    pushStep(command);
    return true;
}

bool ScoreDocument::commitTrackMeasures(QString text, std::map<int, Json> measures, Cursor after)
{
    // Runs ahead of the comparison, so the bars are compared and stored as the tie check leaves
    // them.
    fixTiedFretsInMeasures(*score, after.track, measures);
    std::map<BarKey, MeasureChange> changes;
    for (auto& [bar, record] : measures) {
        const Json* current = tavlo::findMeasureRecord(score->document, after.track, bar);
        if (!current)
            throw std::out_of_range("Bar index out of range");
        if (record == *current)
            continue;
        changes.emplace(BarKey{after.track, bar}, makeMeasureChange(*score, after.track, std::move(record)));
    }
    return commitMeasures(std::move(text), std::move(changes), after);
}

// Takes one of three routes: a sparse document becomes bar swaps on one track, a full one whose
// patch stays inside existing measures becomes bar swaps too, and the rest becomes a step of two
// patches. Only the last uses `install`; bar swaps change the open score in place.
bool ScoreDocument::commitDocument(QString text, Json document, Cursor after, ScoreInstall install)
{
    // 1. A sparse working document: only its carried measures count.
    if (isSparseDocument(document)) {
        const Json& currentTracks = score->document.at("song").at("tracks");
        if (after.track < 0 || size_t(after.track) >= currentTracks.size())
            throw std::out_of_range("Track index out of range");
        Json& carried = document.at("song").at("tracks").at(size_t(after.track)).at("measures");
        const Json& current = currentTracks[size_t(after.track)].at("measures");
        // Slots past the last bar are allowed as long as they are null. With 8 bars and 10 slots,
        // slots 8 and 9 must be null, or the edit throws before a step exists.
        if (carried.size() > current.size()) {
            for (size_t i = current.size(); i < carried.size(); ++i) {
                if (!carried[i].is_null())
                    throw std::out_of_range("Bar index out of range");
            }
        }
        std::map<BarKey, MeasureChange> changes;
        for (size_t i = 0; i < carried.size(); ++i) {
            // The null test has to come first: slots past the last bar are null, so `current[i]`
            // is not read beyond its end.
            if (carried[i].is_null() || carried[i] == current[i])
                continue;
            changes.emplace(BarKey{after.track, int(i)}, makeMeasureChange(*score, after.track, std::move(carried[i])));
        }
        recordCall(QStringLiteral("commitDocument"), {text});
        return commitMeasures(std::move(text), std::move(changes), after);
    }

    // 3. Nothing changed.
    if (document == score->document)
        return false;
    recordCall(QStringLiteral("commitDocument"), {text});

    // 4-6. A patch that only touches existing measures becomes bar swaps.
    Json forward = Json::diff(score->document, document);
    // For a path starting "/song/tracks/2/measures/14/" the captures are 2 and 14. A path outside
    // the measures, such as one under "/song/measureHeaders", does not match and sends the edit to
    // the whole-document step.
    static const QRegularExpression touchedBar(QStringLiteral("^/song/tracks/([0-9]+)/measures/([0-9]+)(?:/|$)"));
    BarKeys touched;
    bool barsOnly = !forward.empty();
    const Json& currentTracks = score->document.at("song").at("tracks");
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
        // The match reaches the end of the path when the operation is on the measure itself rather
        // than on something inside it. Replacing a measure keeps the bar count, so that may still
        // become a swap.
        const bool wholeMeasure = match.capturedEnd(0) == path.size();
        const bool exists = size_t(track) < currentTracks.size()
                            && size_t(bar) < currentTracks[size_t(track)].at("measures").size();
        if ((wholeMeasure && op != "replace") || !exists) {
            barsOnly = false;
            break;
        }
        // A set, so several operations inside one bar give one swap.
        touched.insert({track, bar});
    }
    if (barsOnly) {
        std::map<BarKey, MeasureChange> changes;
        Json& newTracks = document.at("song").at("tracks");
        for (const BarKey& key : touched) {
            Json record = std::move(newTracks.at(size_t(key.first)).at("measures").at(size_t(key.second)));
            changes.emplace(key, makeMeasureChange(*score, key.first, std::move(record)));
        }
        return commitMeasures(std::move(text), std::move(changes), after);
    }

    // 7. The whole-document step.
    auto step = std::make_shared<DocumentStep>();
    // Needs `document` whole, so it comes before the reader takes it below.
    step->backward = Json::diff(document, score->document);
    step->forward = std::move(forward);
    // Counts the two patches but not `prepared`, which is gone after the first apply.
    const std::uint64_t cost = jsonByteSize(step->forward) + 192 + jsonByteSize(step->backward);
    // Reading here means that a refused document throws before a step exists, and it spares the
    // first redo the patching.
    step->prepared = std::make_shared<Score>(Reader::fromDocument(std::move(document)));
    step->before = editViews ? editViews->editCursor() : Cursor{};
    step->after = after;
    auto* command = new ScoreEditCommand(
        text,
        [this, step, install = std::move(install)](bool redo) {
            // The move empties `step->prepared`, so this branch runs once; the next redo takes the
            // other one.
            if (redo && step->prepared) {
                std::shared_ptr<Score> prepared = std::move(step->prepared);
                install(std::move(prepared), step->after, redo);
            } else {
                // patch() returns a changed copy, so the open score stays as it is until `install`
                // gets the rebuilt one, even if the reader throws.
                Json patched = score->document.patch(redo ? step->forward : step->backward);
                auto rebuilt = std::make_shared<Score>(Reader::fromDocument(std::move(patched)));
                install(std::move(rebuilt), redo ? step->after : step->before, redo);
            }
            emit scoreReplaced();
        },
        0);
    command->cost = cost;
    pushStep(command);
    return true;
}

// Pushes a step even when `measure` equals the current record. `restoreCursor` is called without a
// test, so unlike the callbacks of commitMeasureRecords it must not be empty.
void ScoreDocument::commitMeasureSwap(QString text, int track, int bar, Json measure,
                                      std::function<void(bool redo)> restoreCursor, bool cursorAfterSwap,
                                      bool audition, std::uint64_t overhead)
{
    auto change = std::make_shared<MeasureChange>(makeMeasureChange(*score, track, std::move(measure)));
    const std::uint64_t cost = change->bytes(*score, track, bar) + overhead;
    auto* command = new ScoreEditCommand(
        text,
        [this, track, bar, change, restoreCursor = std::move(restoreCursor), cursorAfterSwap, audition](bool redo) {
            if (!cursorAfterSwap)
                restoreCursor(redo);
            // Taken after an early restoreCursor, so a scroll made by it is kept, but before a
            // late one, so the position handed on is the one from before it.
            const int scrollValue = editViews ? editViews->editScrollValue() : 0;
            swapMeasure(track, bar, *change, true);
            if (cursorAfterSwap)
                restoreCursor(redo);
            barEditDone(track, bar, scrollValue, audition);
        },
        0);
    command->cost = cost;
    pushStep(command);
}

// Keeps both records unchanged and writes one of them whole on each apply, so the result does not
// depend on what the bar holds at that moment, as it would with a swap.
void ScoreDocument::commitMeasureRecords(QString text, int track, int bar, Json before, Json after,
                                         std::function<void(bool redo)> beforeApply,
                                         std::function<void(bool redo)> afterApply, bool audition)
{
    auto old = std::make_shared<const Json>(std::move(before));
    auto now = std::make_shared<const Json>(std::move(after));
    const std::uint64_t cost = jsonByteSize(*old) + jsonByteSize(*now) + 120;
    auto* command = new ScoreEditCommand(
        text,
        [this, track, bar, old, now, beforeApply = std::move(beforeApply), afterApply = std::move(afterApply),
         audition](bool redo) {
            if (beforeApply)
                beforeApply(redo);
            applyMeasure(track, bar, redo ? *now : *old, audition);
            if (afterApply)
                afterApply(redo);
        },
        0);
    command->cost = cost;
    pushStep(command);
}

ScoreEditCommand* wholeScoreCommand(const QString& text, std::function<void(bool redo)> apply,
                                    const std::shared_ptr<Score>& imported, std::optional<std::uint64_t> exactCost)
{
    // ExactCost selects the constructor that takes the figure as the full cost; the plain byte
    // count below gets the overhead added.
    if (exactCost)
        return new ScoreEditCommand(text, std::move(apply), ScoreEditCommand::ExactCost{*exactCost});
    const std::size_t bytes = imported ? jsonByteSize(imported->document) : 0;
    return new ScoreEditCommand(text, std::move(apply), bytes);
}

ScoreEditCommand* mixerValueCommand(bool volume, std::function<void(bool redo)> apply)
{
    auto* command = new ScoreEditCommand(volume ? QStringLiteral("Track volume") : QStringLiteral("Track pan"),
                                         std::move(apply), 0);
    command->cost = 32912;
    return command;
}

}  // namespace tavlo::editing
