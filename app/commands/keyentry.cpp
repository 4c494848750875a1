// Note entry from the computer keyboard: cursor steps, frets typed with one
// or two digits, dead and ghost notes, deleting notes, and the score growing
// when the cursor walks past its end.

#include "mainwindow/mainwindow.h"

#include "edit/barstructure.h"
#include "edit/editing.h"
#include "edit/rests.h"
#include "edit/template.h"
#include "edit/undostack.h"
#include "model/access.h"
#include "model/defaults.h"
#include "shell/crash.h"
#include "view/scorepage.h"

#include <QAction>
#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

using tavlo::Json;
namespace crash = tavlo::crash;

namespace {

// Status 0 marks a beat that takes no time in the sums of this file; entering a note sets 1, and
// deleting the last note of a beat sets 2. A record without a status throws.
int statusOf(const Json& beat)
{
    return beat.at("status").at("value").get<int>();
}

// Open-string pitch of string s (1-based) of a typed track; nullopt for a
// string outside the tuning.
std::optional<int> openPitch(const tavlo::Track& track, const Json& trackRecord, int s)
{
    if (s < 1 || size_t(s) > track.tuning.size())
        return std::nullopt;
    // A negative offset counts as no capo.
    int capo = std::max(0, track.offset);
    // The short fifth string of a banjo starts five frets up, so the capo raises it only by what
    // lies beyond that: offset 7 adds 2, offset 3 adds 0.
    if (s == 5 && track.stringCount == 5 && trackRecord.value("isBanjoTrack", false))
        capo = std::max(0, track.offset - 5);
    return track.tuning[size_t(s - 1)] + capo;
}

// The pointer goes into the beat's note array and is valid only until notes are added, removed or
// sorted.
Json* noteOnString(Json& beat, int s)
{
    for (Json& note : beat.at("notes"))
        if (note.at("string").get<int>() == s)
            return &note;
    return nullptr;
}

// Takes back the velocity an accent added, then clears both flags. A heavy accent wins if both are
// set, so only one amount is subtracted: 95 becomes 63 for a heavy accent and 79 for a plain one.
// The floor is 15, so a heavy 40 gives 15, not 8.
void loseAccent(Json& note)
{
    Json& effect = note["effect"];
    int velocity = note.contains("velocity") && note["velocity"].is_number() ? note["velocity"].get<int>() : 95;
    if (effect.value("heavyAccentuatedNote", false))
        velocity -= 32;
    else if (effect.value("accentuatedNote", false))
        velocity -= 16;
    note["velocity"] = std::max(15, velocity);
    effect["accentuatedNote"] = false;
    effect["heavyAccentuatedNote"] = false;
}

}  // namespace

void MainWindow::forwardScoreKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The overrides hold for one key only. The destructor clears them on every way out, including
    // early returns in editSelection and exceptions, so that they cannot leak into the next key.
    struct ResetOverrides {
        MainWindow* window;
        ~ResetOverrides()
        {
            window->fretOverride = -1;
            window->pitchOverride = -1;
            window->preferredString = -1;
        }
    } reset{this};
    try {
        editSelection(key, modifiers);
    } catch (const std::exception& e) {
        // After a failed entry the next digit must start a new fret instead of joining one that
        // was not stored.
        pendingDigit = -1;
        showMessage(QMessageBox::Warning, QStringLiteral("Note entry"), QString::fromUtf8(e.what()));
    }
    focusEditor();
}

// Takes the path of the Delete key, so the same checks apply, and a beat that has no notes is
// itself removed.
void MainWindow::deleteSelectedNotes()
{
    forwardScoreKey(Qt::Key_Delete, Qt::NoModifier);
}

void MainWindow::editSelection(int key, Qt::KeyboardModifiers modifiers)
{
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    if (horizontal && (modifiers & Qt::ShiftModifier))
        return; // extending the selection belongs to the cursor navigation
    // Left and Right drop the selection before the check for a busy window, so this happens even
    // when the key is refused below.
    if (horizontal && scorePage->selectionActive) {
        scorePage->selectionActive = false;
        scorePage->update();
    }
    if (!score || score->tracks.empty() || loading || saving || playbackActive().blocked)
        return;
    // An id without an action counts as enabled; only an existing, disabled action blocks its key.
    const auto disabled = [this](const char* id) {
        const auto it = actions.constFind(QString::fromLatin1(id));
        return it != actions.constEnd() && *it && !(*it)->isEnabled();
    };
    if (key == Qt::Key_O && disabled("NoteEffect_GhostNote"))
        return;
    if (key == Qt::Key_X && disabled("NoteEffect_DeadNote"))
        return;
    if (scorePage->selectionActive) {
        scorePage->selectionActive = false;
        scorePage->update();
        updateStatusBar();
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
        pendingDigit = -1; // a cursor move ends a two-digit fret
        break;
    default:
        break;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        stepForward();
        return;
    case Qt::Key_Left:
        stepBack();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const tavlo::Track& track = score->tracks.at(size_t(scorePage->currentTrack));
        const int step = key == Qt::Key_Up ? -1 : 1;
        // Strings count from 1. The cursor stops at the first and last string instead of wrapping,
        // and the inner maximum keeps the range valid for a track with no strings.
        scorePage->cursorString = std::clamp(scorePage->cursorString + step, 1, std::max(1, track.stringCount));
        scorePage->update();
        cursorChanged(true);
        return;
    }
    default:
        break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_X || key == Qt::Key_O ||
        key == Qt::Key_Backspace || key == Qt::Key_Delete)
        enterAtCursor(key);
}

// Moves right and writes rests as it goes. While the bar has room, an empty place under the cursor
// is filled with a rest of the entry duration; in a full bar the cursor only moves, and past the
// last bar a new one is inserted.
void MainWindow::stepForward()
{
    const int t = scorePage->currentTrack;
    const int b = scorePage->cursorBar;
    const int v = std::clamp(scorePage->cursorVoice, 0, 1);
    const int i = scorePage->cursorBeat;
    const int s = scorePage->cursorString;
    // The guard is created only in the last bar, where this step can make the score grow, and
    // lasts until the method returns.
    std::optional<crash::OperationGuard> guard;
    if (b == score->barCount - 1)
        guard.emplace(crash::Operation::RightArrowAtEnd, score->barCount, int(score->tracks.size()), t, b,
                      undoStack.usedBytes());
    crash::setStage(crash::Stage::Navigation);
    scorePage->cachedCursorTick = -1;

    tavlo::editing::requireBar(*score, t, b);
    const tavlo::Bar& bar = score->tracks[size_t(t)].bars[size_t(b)];
    int count = 0;
    std::int64_t filled = 0;
    for (const tavlo::Beat& beat : bar.beats) {
        if (beat.voice != v)
            continue;
        // `count` takes in every beat of the voice, as the cursor index does, but `filled` leaves
        // out those with status 0, which occupy no time.
        ++count;
        if (beat.status != 0)
            filled += beat.ticks;
    }
    const int next = i + 1;
    const auto moved = [this] {
        scorePage->update();
        cursorChanged(true);
    };
    if (filled < bar.length) {
        Json measure = score->document["song"]["tracks"][size_t(t)]["measures"][size_t(b)];
        Json& beats = measure.at("voices").at(size_t(v)).at("beats");
        // A beat that already holds a note or rest is just stepped over. The cursor may land on
        // `count`, the place after the last beat, where the next step adds a rest.
        if (i >= 0 && size_t(i) < beats.size() && statusOf(beats[size_t(i)]) != 0) {
            scorePage->cursorBeat = std::min(next, count);
            moved();
            return;
        }
        Json rest = tavlo::editing::newBeat(entryDuration);
        if (i >= 0 && size_t(i) < beats.size())
            beats[size_t(i)] = std::move(rest);
        else
            beats.push_back(std::move(rest));
        // The new rest may replace a beat or follow the last one, so the starts are assigned again
        // before the measure is committed.
        tavlo::editing::assignBeatStarts(measure, bar.start);
        const int ticks = tavlo::editing::durationRecordTicks(entryDuration);
        // The cursor stays in the bar only while room remains after the rest. In a bar of 3840
        // ticks with 1920 filled, a rest of 960 gives 2880 and the cursor goes to the next beat;
        // the rest after that reaches 3840 and sends it to the next bar.
        if (filled + ticks < bar.length) {
            commitSingleMeasure(QStringLiteral("Add empty beat"), t, b, std::move(measure), {t, b, v, i + 1, s}, false);
        } else if (b + 1 < score->barCount) {
            commitSingleMeasure(QStringLiteral("Add empty beat"), t, b, std::move(measure), {t, b + 1, v, 0, s}, false);
        } else {
            try {
                const int n = score->barCount;
                // The filled measure travels with the inserted bar in one commit, so a single undo
                // step covers both.
                commitInsertBar(QStringLiteral("Add empty beat and next bar"), n, n - 1, {t, b + 1, v, 0, s},
                                std::make_tuple(t, b, std::move(measure)));
            } catch (const std::exception& e) {
                showMessage(QMessageBox::Warning, QStringLiteral("Bar insertion"), QString::fromUtf8(e.what()));
            }
        }
        return;
    }
    if (next < count) {
        scorePage->cursorBeat = next;
        moved();
    } else if (b + 1 < score->barCount) {
        scorePage->cursorBar = b + 1;
        scorePage->cursorBeat = 0;
        moved();
    } else {
        barCommand(QStringLiteral("Bar_InsertAfter"));
    }
}

// Only moves the cursor, never edits. From the first beat it goes to the last beat of the previous
// bar in the same voice, or to index 0 when that voice is empty; in the first bar it stays at 0.
void MainWindow::stepBack()
{
    crash::setStage(crash::Stage::Navigation);
    scorePage->cachedCursorTick = -1;
    const int t = scorePage->currentTrack;
    const int b = scorePage->cursorBar;
    const int v = scorePage->cursorVoice;
    const int prev = scorePage->cursorBeat - 1;
    const auto voiceCount = [&](int bar) {
        int count = 0;
        for (const tavlo::Beat& beat : score->tracks.at(size_t(t)).bars.at(size_t(bar)).beats)
            count += beat.voice == v ? 1 : 0;
        return count;
    };
    if (prev < 0) {
        if (b > 0) {
            scorePage->cursorBar = b - 1;
            scorePage->cursorBeat = std::max(0, voiceCount(b - 1) - 1);
        } else {
            scorePage->cursorBeat = 0;
        }
    } else {
        // The cursor may stand beyond the end of a voice. With index 4 and two beats, `prev` is 3
        // and the cursor is brought back to 2, the place after the last beat.
        scorePage->cursorBeat = std::min(prev, voiceCount(b));
    }
    scorePage->update();
    cursorChanged(true);
}

// Edits a copy of the measure and commits it at the end, so each early return leaves the score as
// it was. Digits, X and O create a missing beat or note; the erase keys never do.
void MainWindow::enterAtCursor(int key)
{
    const int t = scorePage->currentTrack;
    const int b = scorePage->cursorBar;
    const int v = std::clamp(scorePage->cursorVoice, 0, 1);
    const int s = scorePage->cursorString;
    const bool erase = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    tavlo::editing::requireBar(*score, t, b);
    const tavlo::Track& track = score->tracks[size_t(t)];
    const tavlo::Bar& bar = track.bars[size_t(b)];
    const Json& trackRecord = score->document["song"]["tracks"][size_t(t)];

    {
        const Json& beats = trackRecord.at("measures").at(size_t(b)).at("voices").at(size_t(v)).at("beats");
        const int i = scorePage->cursorBeat;
        // Erasing a beat that has no notes removes the beat itself. Together with the status set
        // on the last deletion below, the first Delete turns a one-note beat into a rest and the
        // second takes it out.
        if (erase && i >= 0 && size_t(i) < beats.size() && beats[size_t(i)].at("notes").empty()) {
            rhythmCommand(QStringLiteral("Beat_Delete"));
            return;
        }
    }
    // A fret sounding above MIDI pitch 127 is refused before anything changes.
    const std::optional<int> open = openPitch(track, trackRecord, s);
    // A string outside the tuning has no pitch, so nothing can be entered or deleted there.
    if (!open)
        return;

    Json measure = trackRecord.at("measures").at(size_t(b));
    Json& beats = measure.at("voices").at(size_t(v)).at("beats");
    int index = scorePage->cursorBeat;
    // A cached tick with no beat under the cursor marks a free position in the bar. The gap up to
    // it is filled with rests so that the new note starts there, not directly after the last beat.
    const bool pinned = scorePage->cachedCursorTick >= 0 && (index < 0 || size_t(index) >= beats.size());
    if (pinned) {
        if (erase)
            return;
        index = tavlo::editing::fillVoiceWithRests(measure, v, bar.start, scorePage->cursorTick(), entryDuration);
        scorePage->cachedCursorTick = -1;
    }
    if (index < 0 || size_t(index) >= beats.size()) {
        if (erase)
            return;
        // The appended beat starts where the timed beats of the voice end; beats with status 0 add
        // nothing.
        std::int64_t start = bar.start;
        for (const Json& beat : beats)
            if (statusOf(beat) != 0)
                start += tavlo::editing::durationRecordTicks(beat.at("duration"));
        Json beat = tavlo::editing::newBeat(entryDuration);
        beat["start"] = start;
        beats.push_back(std::move(beat));
        index = int(beats.size()) - 1;
    }
    // Taken only after beats were added, because growing the array would leave this reference and
    // `note` dangling.
    Json& target = beats[size_t(index)];
    Json* note = noteOnString(target, s);
    // The new note starts as type 1 with the entry velocity. The returned reference holds until
    // the beat's notes change again, so it is used before the sort below.
    const auto makeNote = [&](int fret) -> Json& {
        Json fresh = tavlo::gp::parsedModelDefaults().at("Note");
        fresh["type"]["value"] = 1;
        fresh["velocity"] = entryVelocity;
        fresh["string"] = s;
        fresh["value"] = fret;
        target["notes"].push_back(std::move(fresh));
        return target["notes"].back();
    };

    QString text;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int d = fretOverride >= 0 ? fretOverride : key - Qt::Key_0;
        // The sounding pitch may not pass 127: an open string at 64 allows frets up to 63.
        // Percussion values are not pitches above a string, so only the two-digit limit holds for
        // them.
        const int limit = track.isPercussion ? 99 : std::min(99, 127 - *open);
        int fret = d;
        // A second digit joins the first if it comes in time and the sum stays within the limit: 1
        // then 2 gives 12. With a limit of 63, 6 then 5 would be 65, so the 5 counts as a new
        // fret.
        const bool joins = fretOverride < 0 && pendingDigit >= 0 && digitTimer.isValid() &&
                           digitTimer.elapsed() < preferences.digitTimeoutMs && pendingDigit * 10 + d <= limit;
        if (joins) {
            fret = pendingDigit * 10 + d;
            // Two digits complete a fret, so a third one starts afresh.
            pendingDigit = -1;
        } else {
            pendingDigit = d;
        }
        digitTimer.restart();
        // Catches a single digit that is already too high, such as 8 on a string at 120. Only the
        // copy was touched so far, so returning drops any beat or rests added above.
        if (!track.isPercussion && *open + fret > 127) {
            pendingDigit = -1;
            return;
        }
        if (!note)
            note = &makeNote(fret);
        (*note)["value"] = fret;
        (*note)["type"]["value"] = 1;
        target["status"]["value"] = 1;
        text = QStringLiteral("Enter fret");
    } else if (key == Qt::Key_X) {
        pendingDigit = -1;
        if (!note) {
            // A new dead note takes the fret last used on this string earlier in the bar, in
            // either voice, or 0 if there is none. Notes of type 0 are passed over, and among
            // equal starts the one found later wins.
            int fret = 0;
            std::int64_t latest = -1;
            const std::int64_t targetStart = target.at("start").get<std::int64_t>();
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats")) {
                    if (statusOf(beat) == 0 || beat.at("start").get<std::int64_t>() >= targetStart)
                        continue;
                    for (const Json& n : beat.at("notes"))
                        if (n.at("string").get<int>() == s && n.at("type").at("value").get<int>() != 0 &&
                            beat.at("start").get<std::int64_t>() >= latest) {
                            latest = beat.at("start").get<std::int64_t>();
                            fret = std::max(0, n.at("value").get<int>());
                        }
                }
            note = &makeNote(fret);
        }
        Json& type = (*note)["type"]["value"];
        // A note just made has type 1, so the first X makes it dead at once (3) and a second X
        // makes it normal again.
        type = type.get<int>() == 3 ? 1 : 3;
        target["status"]["value"] = 1;
        text = QStringLiteral("Dead note");
    } else if (key == Qt::Key_O) {
        pendingDigit = -1;
        if (!note)
            note = &makeNote(0);
        Json& effect = (*note)["effect"];
        const bool ghost = effect.value("ghostNote", false);
        // A ghost note carries no accent, so the accent and its extra velocity go when the mark is
        // set. Removing the mark does not bring them back.
        if (!ghost)
            loseAccent(*note);
        effect["ghostNote"] = !ghost;
        if ((*note)["type"]["value"].get<int>() == 0)
            (*note)["type"]["value"] = 1;
        target["status"]["value"] = 1;
        text = QStringLiteral("Ghost note");
    } else {
        pendingDigit = -1;
        if (!note)
            return;
        Json& notes = target["notes"];
        // The note is found by address, so exactly the one looked up is removed even if another
        // shares its string. The loop must stop after erasing, since the array has shifted.
        for (size_t k = 0; k < notes.size(); ++k)
            if (&notes[k] == note) {
                notes.erase(notes.begin() + std::ptrdiff_t(k));
                break;
            }
        // The emptied beat stays as a rest and keeps its duration, so later beats do not move.
        if (notes.empty())
            target["status"]["value"] = 2;
    }
    auto& list = target["notes"].get_ref<Json::array_t&>();
    // Notes are kept in string order. New ones were appended at the end, and the stable sort
    // leaves notes on the same string in their order.
    std::stable_sort(list.begin(), list.end(),
                     [](const Json& a, const Json& c) { return a.at("string").get<int>() < c.at("string").get<int>(); });

    const Selection after{t, b, v, index, s};
    if (erase) {
        commitTrackMeasures(QStringLiteral("Delete note"), {{b, std::move(measure)}}, after);
    } else {
        // The change is shared because the command keeps a copy of the callback, and each undo or
        // redo must work on the same object.
        auto change = std::make_shared<tavlo::MeasureChange>(tavlo::editing::makeMeasureChange(*score, t, std::move(measure)));
        const std::uint64_t cost = change->bytes(*score, t, b) + 320;
        const Selection before = cursorSelection();
        auto* command = new ScoreEditCommand(
            text,
            [this, t, b, change, before, after](bool redo) {
                // One callback serves both directions; the flag only picks which cursor position
                // to restore with the swapped measure.
                const Selection& sel = redo ? after : before;
                const int scrollValue = currentScrollValue();
                swapMeasure(t, b, *change, true);
                scorePage->cursorVoice = sel.voice;
                scorePage->cursorBeat = sel.beat;
                scorePage->cursorString = sel.string;
                scorePage->cachedCursorTick = -1;
                afterMeasureEdit(sel.track, sel.bar, scrollValue, true, true);
            },
            0);
        command->cost = cost;
        undoStack.push(command);
    }
    // Reached only after a commit; refused keys return earlier, and forwardScoreKey then restores
    // the editor focus.
    syncCursorActions(true);
    focusEditor();
}

void MainWindow::rhythmCommand(const QString& id)
{
    if (id != QLatin1String("Beat_Delete") || !score)
        return;
    // Removes the cursor beat of the cursor voice.
    const Selection c = cursorSelection();
    tavlo::editing::requireBar(*score, c.track, c.bar);
    Json measure = score->document["song"]["tracks"][size_t(c.track)]["measures"][size_t(c.bar)];
    Json& beats = measure.at("voices").at(size_t(std::clamp(c.voice, 0, 1))).at("beats");
    // The place after the last beat is a valid cursor position, but there is no beat to remove.
    if (c.beat < 0 || size_t(c.beat) >= beats.size())
        return;
    beats.erase(beats.begin() + c.beat);
    // The beats after the removed one move up, so their starts are assigned again.
    tavlo::editing::assignBeatStarts(measure, score->tracks[size_t(c.track)].bars[size_t(c.bar)].start);
    const QAction* action = actions.value(id);
    // The index stays, so the cursor lands on the beat that followed. Deleting the last of four
    // beats leaves it at 3, the place after the remaining three.
    commitSingleMeasure(action ? action->text() : QStringLiteral("Delete Beat"), c.track, c.bar, std::move(measure),
                        {c.track, c.bar, c.voice, std::min<int>(c.beat, int(beats.size())), c.string}, false);
}
