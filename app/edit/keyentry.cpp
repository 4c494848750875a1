// Note entry from the computer keyboard: cursor steps, frets typed with one
// or two digits, dead and ghost notes, deleting notes, and the score growing
// when the cursor walks past its end.

#include "edit/noteentry.h"

#include "edit/barstructure.h"
#include "edit/editing.h"
#include "edit/rests.h"
#include "edit/template.h"
#include "edit/noteentryhost.h"
#include "edit/undostack.h"
#include "model/access.h"
#include "model/defaults.h"
#include "shell/calllog.h"
#include "shell/crash.h"
#include "shell/preferences.h"
#include "view/scorepage.h"
#include "view/spelling.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>
#include <exception>
#include <memory>
#include <optional>

using tavlo::Json;
namespace crash = tavlo::crash;

namespace {

// Status values as used here: 0 is an empty beat that takes up no time in its bar, 1 a beat with
// notes, 2 a rest.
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
    // A negative offset counts as 0. The fifth string of a five-string banjo loses 5 from the
    // capo, but not below 0: offset 7 raises it by 2, offset 3 not at all.
    int capo = std::max(0, track.offset);
    if (s == 5 && track.stringCount == 5 && trackRecord.value("isBanjoTrack", false))
        capo = std::max(0, track.offset - 5);
    return track.tuning[size_t(s - 1)] + capo;
}

// Returns the first match as a pointer into the beat's note list. Adding, erasing or sorting notes
// makes it invalid.
Json* noteOnString(Json& beat, int s)
{
    for (Json& note : beat.at("notes"))
        if (note.at("string").get<int>() == s)
            return &note;
    return nullptr;
}

// Turns an accented note into a plain one and takes the accent's share out of its velocity. It
// also leaves an effect object behind, which callers rely on when they set a flag right after it.
void loseAccent(Json& note)
{
    Json& effect = note["effect"];
    if (!effect.is_object())
        effect = tavlo::gp::defaultObject("NoteEffect");
    // A missing or non-numeric velocity is read as 95. A heavy accent takes 32 off and a normal
    // one 16, not both; 95 with a heavy accent becomes 63.
    int velocity = note.contains("velocity") && note["velocity"].is_number() ? note["velocity"].get<int>() : 95;
    if (effect.value("heavyAccentuatedNote", false))
        velocity -= 32;
    else if (effect.value("accentuatedNote", false))
        velocity -= 16;
    // The floor of 15 equals the softest dynamic, ppp: 20 with an accent would fall to 4 and is
    // stored as 15.
    note["velocity"] = std::max(15, velocity);
    effect["accentuatedNote"] = false;
    effect["heavyAccentuatedNote"] = false;
}

}  // namespace

namespace tavlo::editing {

// Entry point for a key on the score. It wraps editSelection so that overrides are cleared, errors
// are shown and the focus returns, whichever way the key ends.
void NoteEntry::scoreKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Kept in the call log: the routing tests see where keys arrive.
    tavlo::recordCall(QStringLiteral("forwardScoreKey"), {QString::number(key), QString::number(int(modifiers))});
    // A destructor does the reset, so the overrides last for one key, also when an exception
    // passes or a later return is added.
    struct ResetOverrides {
        NoteEntry* entry;
        ~ResetOverrides()
        {
            entry->clearOverrides();
        }
    } reset{this};
    // The save reads the score where it is: nothing changes until it ends.
    if (host->takeEditsWaitNotice())
        host->showEntryStatus(QStringLiteral("Saving: edits wait until the save has finished."), 5000);
    try {
        editSelection(key, modifiers);
    } catch (const std::exception& e) {
        // Without this, a first digit typed before the failure could join the next one into a
        // two-digit fret.
        clearDigit();
        host->showEntryWarning(QStringLiteral("Note entry"), QString::fromUtf8(e.what()));
    }
    host->focusEntryEditor();
}

// Sorts a key by priority: extending a selection, keys that act on a selection, cursor moves, and
// at last input at the cursor. The order of the tests decides which meaning a key has while a
// selection is active.
void NoteEntry::editSelection(int key, Qt::KeyboardModifiers modifiers)
{
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    if (horizontal && (modifiers & Qt::ShiftModifier)) {
        host->extendEntrySelection(key, (modifiers & Qt::ControlModifier) != 0);
        return;
    }
    // A plain arrow ends the selection and then goes on to move the cursor with the same key
    // press.
    if (horizontal && scorePage->selection().active) {
        scorePage->setSelectionActive(false);
        scorePage->update();
    }
    // Everything below reads the tracks of the score, so a missing score, one without tracks and
    // blocked entry all leave here.
    if (!host->entryScore() || score().tracks.empty() || host->entryBlocked())
        return;
    const auto disabled = [this](const char* id) { return host->actionDisabled(QString::fromLatin1(id)); };
    if (key == Qt::Key_O || key == Qt::Key_X) {
        const bool dead = key == Qt::Key_X;
        if (disabled(dead ? "NoteEffect_DeadNote" : "NoteEffect_GhostNote"))
            return;
        // Without a selection O and X are not handled yet; they fall through to enterAtCursor at
        // the end.
        if (scorePage->selection().active) {
            toggleSelectedNotes(dead);
            return;
        }
    }
    // Both rhythm keys are tested before the block that ends the selection, so rhythmCommand still
    // finds it active.
    if (key == Qt::Key_Asterisk) {
        rhythmCommand(QStringLiteral("Rhythm_Dotted"));
        return;
    }
    if (key == Qt::Key_Slash) {
        rhythmCommand(QStringLiteral("Rhythm_Tuplet_%1").arg(entryTuplet));
        return;
    }
    // Delete and Backspace take the selected beats away. Other keys arriving here end the
    // selection and then act at the cursor as usual.
    if (scorePage->selection().active) {
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            deleteSelectedBeats();
            return;
        }
        scorePage->setSelectionActive(false);
        scorePage->update();
        host->updateEntryStatusBar();
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
        clearDigit(); // a cursor move ends a two-digit fret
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
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        clearDigit();
        host->pageEntryCursor(key == Qt::Key_PageDown ? 1 : -1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const tavlo::Track& track = score().tracks.at(size_t(scorePage->editCursor().track));
        if (scorePage->staffCursor().cursorOnNotation) {
            const int c = track.clefTranspose;
            int p = scorePage->staffCursor().cursorStaffStep + (key == Qt::Key_Up ? 1 : -1);
            // The staff position wraps around within 17 steps. With a clefTranspose of 0, going up
            // from 42 lands on 26 and going down from 26 lands on 42.
            if (p > 42 - c)
                p = 26 - c;
            else if (p < 26 - c)
                p = 42 - c;
            scorePage->setStaffStep(p);
            // A cursor bar outside the track leaves the key at 0, so the accidental can still be
            // worked out.
            int barKey = 0;
            if (scorePage->editCursor().bar >= 0 && size_t(scorePage->editCursor().bar) < track.bars.size())
                barKey = track.bars[size_t(scorePage->editCursor().bar)].key;
            // The staff shows the written key, as the pointer's caret does.
            scorePage->setStaffAccidental(tavlo::keyAccidental(((p % 7) + 7) % 7, tavlo::writtenKey(barKey, scorePage->notationTransposition(scorePage->editCursor().track))));
            scorePage->setLastEntryInNotation(false);
        } else {
            // Strings are numbered from the top, so Up lowers the number. The inner max keeps the
            // upper bound at 1 or more, since clamp needs a range that is not reversed, even for a
            // track with no strings.
            const int step = key == Qt::Key_Up ? -1 : 1;
            scorePage->setCursor({scorePage->editCursor().track, scorePage->editCursor().bar, scorePage->editCursor().voice,
                                  scorePage->editCursor().beat,
                                  std::clamp(scorePage->editCursor().string + step, 1, std::max(1, track.stringCount))});
        }
        scorePage->update();
        host->entryCursorChanged(true);
        return;
    }
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        stepCursorDuration(true);
        return;
    case Qt::Key_Minus:
        stepCursorDuration(false);
        return;
    default:
        break;
    }
    // Keys not listed here are ignored; enterAtCursor treats whatever is neither a digit, X nor O
    // as a deletion.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_X || key == Qt::Key_O ||
        key == Qt::Key_Backspace || key == Qt::Key_Delete)
        enterAtCursor(key);
}

// Works out the neighbouring note length and hands it to rhythmCommand by name, so the change
// itself follows the same path as the rhythm actions.
void NoteEntry::stepCursorDuration(bool shorter)
{
    const tavlo::Cursor c = cursor();
    tavlo::editing::requireBar(score(), c.track, c.bar);
    const Json& beats = tavlo::measureRecord(score().document, c.track, c.bar)
                            .at("voices").at(size_t(std::clamp(c.voice, 0, 1))).at("beats");
    // On a beat its own duration is the starting point; past the end of the voice it is the
    // duration set for entry.
    const Json& duration =
        c.beat >= 0 && size_t(c.beat) < beats.size() ? beats[size_t(c.beat)].at("duration") : entryDuration;
    const int value = duration.value("value", 4);
    // The value is the denominator of the note length, so shorter means doubling: 4 becomes 8. At
    // the ends the clamp holds it, as 1 / 2 = 0 goes back to 1 and 128 back to 64.
    const int n = std::clamp(shorter ? value * 2 : value / 2, 1, 64);
    static const char* const names[] = {"Whole", "Half", "Quarter", "Eighth", "Sixteenth", "ThirtySecond",
                                        "SixtyFourth"};
    int log = 0;
    // Finds the power of two for the table. For 8 the loop passes 2, 4 and 8 and stops with 3,
    // "Eighth"; the largest value, 64, gives 6, the last entry.
    while ((2 << log) <= n)
        ++log;
    clearDigit();
    rhythmCommand(QStringLiteral("Rhythm_") + QLatin1String(names[log]));
}

namespace {

// The beats of the selection, as (bar, voice, index) of `measures`.
std::vector<std::tuple<int, int, size_t>> selectedBeats(const ScorePage& page, const std::map<int, Json>& measures,
                                                        int voice)
{
    std::vector<std::tuple<int, int, size_t>> found;
    for (const auto& [bar, measure] : measures)
        for (int v = 0; v < 2; ++v) {
            // The other voice belongs to the selection just when whole bars are selected.
            if (v != voice && !page.selection().wholeBars)
                continue;
            const Json& beats = measure.at("voices").at(size_t(v)).at("beats");
            for (size_t k = 0; k < beats.size(); ++k)
                if (page.selectionContains(bar, beats[k].at("start").get<long>()))
                    found.emplace_back(bar, v, k);
        }
    return found;
}

}  // namespace

// Gathers the selected notes in a working document, then makes them all dead or ghost, or all
// normal again if every one already was. The result is committed as one step.
void NoteEntry::toggleSelectedNotes(bool dead)
{
    Json document = editCommands.localMeasuresDocument();
    Json& measures = tavlo::trackRecord(document, scorePage->editCursor().track).at("measures");
    // A selection can run backwards: with the anchor in bar 5 and the end in bar 3 the loop must
    // go from 3 to 5.
    const int first = std::min(scorePage->selection().anchorBar, scorePage->selection().endBar);
    const int last = std::max(scorePage->selection().anchorBar, scorePage->selection().endBar);
    std::vector<Json*> notes;
    for (int bar = first; bar <= last; ++bar) {
        // Bars beyond the list and entries that hold no record are skipped, since a working
        // document need not carry a full record at every index.
        if (bar < 0 || size_t(bar) >= measures.size() || !measures[size_t(bar)].is_object())
            continue;
        Json& measure = measures[size_t(bar)];
        for (int v = 0; v < 2; ++v) {
            if (v != scorePage->editCursor().voice && !scorePage->selection().wholeBars)
                continue;
            for (Json& beat : measure.at("voices").at(size_t(v)).at("beats"))
                if (scorePage->selectionContains(bar, beat.at("start").get<long>()))
                    for (Json& note : beat.at("notes"))
                        notes.push_back(&note);
        }
    }
    const bool all = std::all_of(notes.begin(), notes.end(), [dead](const Json* note) {
        if (dead)
            return note->at("type").at("value").get<int>() == 3;
        // A note without an effect record, or with a null one, counts as not ghosted.
        const Json effect = note->value("effect", Json());
        return effect.is_object() && effect.value("ghostNote", false);
    });
    // For the ghost flag, `all` implies that each note has an effect object, so clearing writes to
    // it directly. When setting, loseAccent creates the object first.
    for (Json* note : notes) {
        if (dead) {
            (*note)["type"]["value"] = all ? 1 : 3;
        } else if (all) {
            (*note)["effect"]["ghostNote"] = false;
        } else {
            loseAccent(*note);
            (*note)["effect"]["ghostNote"] = true;
        }
    }
    host->commitEntryDocument(dead ? QStringLiteral("Dead notes") : QStringLiteral("Ghost notes"), std::move(document),
                   cursor(), -1);
    host->updateEntryStatusBar();
}

// Removes the beats from copies of the selected bars, renumbers the starts and commits the bars
// together. The bars are read with at(), so a bar outside the track throws before anything has
// changed.
void NoteEntry::deleteSelectedBeats()
{
    const tavlo::Cursor c = cursor();
    const int first = std::min(scorePage->selection().anchorBar, scorePage->selection().endBar);
    const int last = std::max(scorePage->selection().anchorBar, scorePage->selection().endBar);
    std::map<int, Json> measures;
    const Json& source = score().document.at("song").at("tracks").at(size_t(c.track)).at("measures");
    for (int bar = first; bar <= last; ++bar)
        measures[bar] = source.at(size_t(bar));
    const int voice = std::clamp(c.voice, 0, 1);
    // Falls back to the position after the voice's last beat when the first bar has no selected
    // beat in the cursor voice.
    int firstBeat = int(measures[first].at("voices").at(size_t(voice)).at("beats").size());
    {
        const Json& beats = measures[first]["voices"][size_t(voice)]["beats"];
        // Must be found before the erasing below. Afterwards the index names the beat that moved
        // up into the gap, which is where the cursor goes.
        for (size_t k = 0; k < beats.size(); ++k)
            if (scorePage->selectionContains(first, beats[k].at("start").get<long>())) {
                firstBeat = int(k);
                break;
            }
    }
    const auto found = selectedBeats(*scorePage, measures, voice);
    // Erasing from the back keeps the remaining indexes right. To remove beats 1 and 2, 2 goes
    // first; the other way round, old beat 2 would slide to 1 and index 2 would hit the beat after
    // it.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        Json& beats = measures[std::get<0>(*it)]["voices"][size_t(std::get<1>(*it))]["beats"];
        beats.erase(beats.begin() + std::ptrdiff_t(std::get<2>(*it)));
    }
    const Json& headers = score().document.at("song").at("measureHeaders");
    // The beats behind a gap still carry their old start ticks, so each bar is laid out again from
    // the start in its header.
    for (auto& [bar, measure] : measures)
        tavlo::editing::assignBeatStarts(measure, headers.at(size_t(bar)).at("start").get<std::int64_t>());
    // The selection ends after the last selectionContains query, as those queries decide what is
    // deleted.
    scorePage->setSelectionActive(false);
    scorePage->update();
    editCommands.commitTrackMeasures(QStringLiteral("Delete selected beats"), std::move(measures),
                        {c.track, first, c.voice, firstBeat, c.string});
    host->updateEntryStatusBar();
}

// Moves the cursor on by one beat. In a bar that is not full it also writes rests, and at the end
// of the score it adds a bar, so repeated steps fill the bar and make the score grow.
void NoteEntry::stepForward()
{
    const int t = scorePage->editCursor().track;
    const int b = scorePage->editCursor().bar;
    const int v = std::clamp(scorePage->editCursor().voice, 0, 1);
    const int i = scorePage->editCursor().beat;
    const int s = scorePage->editCursor().string;
    std::optional<crash::OperationGuard> guard;
    // Set up in the last bar, where a step may insert a bar. The optional keeps the guard alive
    // until the method returns, so it spans the insertion too.
    if (b == score().barCount - 1)
        guard.emplace(crash::Operation::RightArrowAtEnd, score().barCount, int(score().tracks.size()), t, b,
                      undoStack->usedBytes());
    crash::setStage(crash::Stage::Navigation);
    scorePage->setCursor(scorePage->editCursor());

    tavlo::editing::requireBar(score(), t, b);
    const tavlo::Bar& bar = score().tracks[size_t(t)].bars[size_t(b)];
    int count = 0;
    std::int64_t filled = 0;
    for (const tavlo::Beat& beat : bar.beats) {
        if (beat.voice != v)
            continue;
        ++count;
        // Empty beats are counted as cursor positions but add no time, so a bar holding nothing
        // but empty beats is still unfilled.
        if (beat.status != 0)
            filled += beat.ticks;
    }
    const int next = i + 1;
    const auto moved = [this] {
        scorePage->update();
        host->entryCursorChanged(true);
    };
    if (filled < bar.length) {
        Json measure = tavlo::measureRecord(score().document, t, b);
        Json& beats = measure.at("voices").at(size_t(v)).at("beats");
        if (i >= 0 && size_t(i) < beats.size() && statusOf(beats[size_t(i)]) != 0) {
            // The position one past the last beat is allowed here. With two beats and the cursor
            // on index 1 the cursor goes to 2, and the next step writes a rest there.
            scorePage->setCursor({t, b, scorePage->editCursor().voice, std::min(next, count), s});
            moved();
            return;
        }
        Json rest = tavlo::editing::newBeat(entryDuration);
        // An empty beat under the cursor is replaced by the rest; past the end of the voice the
        // rest is appended.
        if (i >= 0 && size_t(i) < beats.size())
            beats[size_t(i)] = std::move(rest);
        else
            beats.push_back(std::move(rest));
        tavlo::editing::assignBeatStarts(measure, bar.start);
        const int ticks = tavlo::editing::durationRecordTicks(entryDuration);
        // Three quarters plus a quarter rest reach the length of a 4/4 bar, so the cursor goes on
        // to the next bar; after two quarters it would stay in this one. The typed bar is read
        // before the commit, which may replace it.
        if (filled + ticks < bar.length) {
            editCommands.commitSingleMeasure(QStringLiteral("Add empty beat"), t, b, std::move(measure), {t, b, v, i + 1, s}, false);
        } else if (b + 1 < score().barCount) {
            editCommands.commitSingleMeasure(QStringLiteral("Add empty beat"), t, b, std::move(measure), {t, b + 1, v, 0, s}, false);
        } else {
            // The filled bar travels with the insertion, so both belong to one commit. A failure
            // is caught here and gets its own warning title instead of the general one in
            // scoreKey.
            try {
                const int n = score().barCount;
                host->commitEntryInsertBar(QStringLiteral("Add empty beat and next bar"), n, n - 1, {t, b + 1, v, 0, s},
                                std::make_tuple(t, b, std::move(measure)));
            } catch (const std::exception& e) {
                host->showEntryWarning(QStringLiteral("Bar insertion"), QString::fromUtf8(e.what()));
            }
        }
        return;
    }
    // The bar is full or overfull: go to the next beat, else to the next bar, else let the bar
    // command append one.
    if (next < count) {
        scorePage->setCursor({t, b, scorePage->editCursor().voice, next, s});
        moved();
    } else if (b + 1 < score().barCount) {
        scorePage->setCursor({t, b + 1, scorePage->editCursor().voice, 0, s});
        moved();
    } else {
        editCommands.barCommand(QStringLiteral("Bar_InsertAfter"));
    }
}

// Moves the cursor back by one beat without changing the score. From the first beat it goes to the
// last beat of the bar before, and in the first bar it stays on beat 0.
void NoteEntry::stepBack()
{
    crash::setStage(crash::Stage::Navigation);
    scorePage->setCursor(scorePage->editCursor());
    const int t = scorePage->editCursor().track;
    const int b = scorePage->editCursor().bar;
    const int v = scorePage->editCursor().voice;
    const int prev = scorePage->editCursor().beat - 1;
    const auto voiceCount = [&](int bar) {
        int count = 0;
        for (const tavlo::Beat& beat : score().tracks.at(size_t(t)).bars.at(size_t(bar)).beats)
            count += beat.voice == v ? 1 : 0;
        return count;
    };
    if (prev < 0) {
        // A previous bar with no beats in this voice would give -1, so the index is held at 0.
        if (b > 0)
            scorePage->setCursor({t, b - 1, v, std::max(0, voiceCount(b - 1) - 1), scorePage->editCursor().string});
        else
            scorePage->setCursor({t, b, v, 0, scorePage->editCursor().string});
    } else {
        // Limits a cursor far behind the end of the voice: with two beats and the cursor on 5, the
        // step goes to 2, the position after the last beat, not to 4.
        scorePage->setCursor({t, b, v, std::min(prev, voiceCount(b)), scorePage->editCursor().string});
    }
    scorePage->update();
    host->entryCursorChanged(true);
}

// Enters or erases one note on a copy of the bar's record and commits the copy at the end. An
// early return therefore leaves the score as it was, apart from the cursor.
void NoteEntry::enterAtCursor(int key)
{
    const int t = scorePage->editCursor().track;
    const int b = scorePage->editCursor().bar;
    const int v = std::clamp(scorePage->editCursor().voice, 0, 1);
    const int s = scorePage->editCursor().string;
    const bool erase = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    const tavlo::Cursor before = cursor();
    tavlo::editing::requireBar(score(), t, b);
    const tavlo::Track& track = score().tracks[size_t(t)];
    const tavlo::Bar& bar = track.bars[size_t(b)];
    const Json& trackRecord = tavlo::trackRecord(score().document, t);

    {
        const Json& beats = trackRecord.at("measures").at(size_t(b)).at("voices").at(size_t(v)).at("beats");
        const int i = scorePage->editCursor().beat;
        // A beat with no notes left is deleted itself. Erasing the last note below makes a rest,
        // so a second Delete on the same spot removes that rest.
        if (erase && i >= 0 && size_t(i) < beats.size() && beats[size_t(i)].at("notes").empty()) {
            rhythmCommand(QStringLiteral("Beat_Delete"));
            return;
        }
    }
    // A fret sounding above MIDI pitch 127 is refused before anything changes.
    const std::optional<int> open = openPitch(track, trackRecord, s);
    if (!open)
        return;

    Json measure = trackRecord.at("measures").at(size_t(b));
    Json& beats = measure.at("voices").at(size_t(v)).at("beats");
    int index = scorePage->editCursor().beat;
    // The cursor can stand at a tick beyond the voice's beats. The gap up to that tick is filled
    // with rests, so that the new note sounds where the cursor shows it; erasing there has nothing
    // to act on.
    const bool pinned = scorePage->cursorTickCached() && (index < 0 || size_t(index) >= beats.size());
    if (pinned) {
        if (erase)
            return;
        index = tavlo::editing::fillVoiceWithRests(measure, v, bar.start, scorePage->cursorTick(), entryDuration);
        scorePage->setCursor(scorePage->editCursor());
    }
    if (index < 0 || size_t(index) >= beats.size()) {
        if (erase)
            return;
        // The new beat starts where the filled time ends: the bar start plus the ticks of the
        // beats that are not empty. Two beats of 960 ticks in a bar starting at 3840 give 5760.
        std::int64_t start = bar.start;
        for (const Json& beat : beats)
            if (statusOf(beat) != 0)
                start += tavlo::editing::durationRecordTicks(beat.at("duration"));
        Json beat = tavlo::editing::newBeat(entryDuration);
        beat["start"] = start;
        beats.push_back(std::move(beat));
        index = int(beats.size()) - 1;
    }
    // The beat list does not change size from here on, which keeps this reference valid to the end
    // of the method.
    Json& target = beats[size_t(index)];
    Json* note = noteOnString(target, s);
    int entryString = s;
    // Reads entryString through its reference, so a string chosen by placePitch is used. Adding a
    // note may move the others in memory, so it is called just when no note was found on the
    // string.
    const auto makeNote = [&](int fret) -> Json& {
        Json fresh = tavlo::gp::parsedModelDefaults().at("Note");
        fresh["type"]["value"] = 1;
        fresh["velocity"] = entryVelocity;
        fresh["string"] = entryString;
        fresh["value"] = fret;
        target["notes"].push_back(std::move(fresh));
        return target["notes"].back();
    };
    // The free string with the lowest fret (or the one nearest the preferred
    // string) for a pitch; nullopt when none can hold it.
    const auto placePitch = [&](int pitch) -> std::optional<std::pair<int, int>> {
        const int fretCount = trackRecord.value("fretCount", 24);
        const std::int64_t start = target.at("start").get<std::int64_t>();
        std::optional<std::pair<int, int>> best;
        for (int n = 1; n <= track.stringCount; ++n) {
            // A string is taken if a beat of any voice with the same start has a note on it, the
            // target beat included. A placed pitch thus joins the chord and replaces nothing.
            bool taken = false;
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats"))
                    if (beat.at("start").get<std::int64_t>() == start)
                        for (const Json& other : beat.at("notes"))
                            taken = taken || other.at("string").get<int>() == n;
            if (taken)
                continue;
            int fret = 0;
            int limit = 127;
            // On a percussion track the fret holds the pitch number itself, so neither the tuning
            // nor the fret count matters, and the limit stays 127.
            if (track.isPercussion) {
                if (pitch < 0)
                    continue;
                fret = pitch;
            } else {
                const std::optional<int> openN = openPitch(track, trackRecord, n);
                if (!openN)
                    continue;
                fret = pitch - *openN;
                const bool banjoFifth = n == 5 && track.stringCount == 5 && trackRecord.value("isBanjoTrack", false);
                // Frets count from the capo, so fewer remain: 24 frets with offset 2 leave 22. The
                // fifth banjo string gives up at least 5, leaving 19 with no capo.
                limit = fretCount - std::max({track.offset, banjoFifth ? 5 : 0, 0});
                if (fret < 0)
                    continue;
            }
            if (fret > limit)
                continue;
            if (!best) {
                best = std::make_pair(n, fret);
            } else if (paneString >= 1) {
                // The strict comparisons here and below settle ties for the string with the lower
                // number, since that one was tried first.
                if (std::abs(n - paneString) < std::abs(best->first - paneString))
                    best = std::make_pair(n, fret);
            } else if (fret < best->second) {
                best = std::make_pair(n, fret);
            }
        }
        return best;
    };

    QString text;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int d = paneFret >= 0 ? paneFret : key - Qt::Key_0;
        int fret = d;
        std::optional<int> pitch;
        // A given pitch comes first, then the staff position, then typed digits. The first two ask
        // placePitch for a string; a typed fret stays on the cursor string.
        if (panePitch >= 0) {
            pitch = panePitch;
        } else if (scorePage->staffCursor().cursorOnNotation && !track.isPercussion) {
            // The staff is written an octave above the sounding pitch, so
            // step 0 sounds MIDI 0.
            static const int letters[] = {0, 2, 4, 5, 7, 9, 11};
            const int p = scorePage->staffCursor().cursorStaffStep;
            // Integer division rounds towards zero, so negative steps are rounded down by hand:
            // step -1 belongs to octave -1, letter 6. Step 30 is octave 4, letter 2, which gives
            // 48 + 4 = 52.
            const int octaveOf = p >= 0 ? p / 7 : -((-p + 6) / 7);
            int octaveSign = 0;
            // The beat's octave mark moves the entered pitch, so the note sounds as the staff
            // shows it under that mark. Step 30 with a sharp and mark 1 gives 52 + 1 + 12 = 65.
            const Json octave = target.value("octave", Json());
            switch (octave.is_object() ? octave.value("value", 0) : 0) {
            case 1: octaveSign = 12; break;
            case 2: octaveSign = 24; break;
            case 3: octaveSign = -12; break;
            case 4: octaveSign = -24; break;
            default: break;
            }
            pitch = 12 * octaveOf + letters[((p % 7) + 7) % 7] + scorePage->staffCursor().cursorAccidental
                    - scorePage->notationTransposition(t) + octaveSign;
        } else if (scorePage->staffCursor().cursorOnNotation) {
            clearDigit();
        } else {
            // The limit keeps two digits within MIDI range: an open string at 64 allows frets up
            // to 63, one at 20 is held at 99.
            const int limit = track.isPercussion ? 99 : std::min(99, 127 - *open);
            fret = typeDigit(d, limit, preferences->digitTimeoutMs);
        }
        if (pitch) {
            const auto placed = placePitch(*pitch);
            if (!placed)
                return;
            entryString = placed->first;
            fret = placed->second;
            scorePage->setCursor({scorePage->editCursor().track, scorePage->editCursor().bar, scorePage->editCursor().voice,
                                  scorePage->editCursor().beat, entryString});
            clearDigit();
            scorePage->setLastEntryInNotation(scorePage->staffCursor().cursorOnNotation);
            // The note found earlier belongs to the cursor string. Without this second look its
            // fret would be overwritten instead of one on the chosen string.
            note = noteOnString(target, entryString);
        }
        if (!track.isPercussion) {
            // Checked again because the string may have changed and the fret may come from an
            // override. Open pitch 64 with fret 64 would be 128 and is refused; the digit is
            // cleared so the next one starts a new fret.
            const std::optional<int> openEntry = openPitch(track, trackRecord, entryString);
            if (!openEntry || *openEntry + fret > 127) {
                clearDigit();
                return;
            }
        }
        // A note already on the string keeps its velocity and effects and gets the new fret; its
        // type goes back to 1, so a tied or dead note becomes normal.
        if (!note)
            note = &makeNote(fret);
        (*note)["value"] = fret;
        (*note)["type"]["value"] = 1;
        target["status"]["value"] = 1;
        text = QStringLiteral("Enter fret");
    } else if (key == Qt::Key_X) {
        clearDigit();
        if (!note) {
            // A new dead note takes the fret of the latest earlier note on this string within the
            // bar, from either voice, or 0 if there is none. Empty beats and notes of type 0 are
            // passed over.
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
        // A note just made has type 1 and so turns dead here. A dead note becomes normal, and a
        // tied one becomes dead.
        type = type.get<int>() == 3 ? 1 : 3;
        target["status"]["value"] = 1;
        text = QStringLiteral("Dead note");
    } else if (key == Qt::Key_O) {
        clearDigit();
        if (!note)
            note = &makeNote(0);
        if (!(*note)["effect"].is_object())
            (*note)["effect"] = tavlo::gp::defaultObject("NoteEffect");
        const bool ghost = (*note)["effect"].value("ghostNote", false);
        // The accent is removed when the ghost flag goes on; switching the flag off does not bring
        // the accent or its velocity back.
        if (!ghost)
            loseAccent(*note);
        (*note)["effect"]["ghostNote"] = !ghost;
        if ((*note)["type"]["value"].get<int>() == 0)
            (*note)["type"]["value"] = 1;
        target["status"]["value"] = 1;
        text = QStringLiteral("Ghost note");
    } else {
        clearDigit();
        if (!note)
            return;
        Json& notes = target["notes"];
        // Compares addresses, because the pointer found above leads into this very list. It is
        // invalid after the erase, hence the break.
        for (size_t k = 0; k < notes.size(); ++k)
            if (&notes[k] == note) {
                notes.erase(notes.begin() + std::ptrdiff_t(k));
                break;
            }
        // A beat that lost its last note becomes a rest and keeps its length, so the beats after
        // it stay in place.
        if (notes.empty())
            target["status"]["value"] = 2;
    }
    // Notes are kept in order of their string. The sort moves them, so `note` must not be used
    // after it.
    auto& list = target["notes"].get_ref<Json::array_t&>();
    std::stable_sort(list.begin(), list.end(),
                     [](const Json& a, const Json& c) { return a.at("string").get<int>() < c.at("string").get<int>(); });

    const tavlo::Cursor after{t, b, v, index, entryString};
    if (erase) {
        editCommands.commitTrackMeasures(QStringLiteral("Delete note"), {{b, std::move(measure)}}, after);
    } else {
        // The callback runs on undo and redo, long after this method has returned, so it captures
        // both cursors by value. It restores voice, beat and string, while track and bar come from
        // the cursor at that moment.
        host->entryDocument().commitMeasureSwap(
            text, t, b, std::move(measure),
            [this, before, after](bool redo) {
                const tavlo::Cursor& sel = redo ? after : before;
                scorePage->setCursor({scorePage->editCursor().track, scorePage->editCursor().bar, sel.voice, sel.beat, sel.string});
            },
            true, true, 320);
    }
    host->syncEntryCursorActions(true);
    host->focusEntryEditor();
}

}  // namespace tavlo::editing
