// Note commands of note entry: beam links, enharmonic spelling, stem
// directions, semitone transposition and string moves, accents and let
// ring.

#include "edit/noteentry.h"

#include "edit/commandframe.h"
#include "edit/editing.h"
#include "edit/noteentryhost.h"
#include "edit/rests.h"
#include "model/reader.h"
#include "view/notation.h"
#include "view/scorepage.h"

#include <algorithm>
#include <memory>
#include <set>

using tavlo::Json;
using namespace tavlo::commands;

namespace {

// The capo shift of string s: the track offset, except on string 5 of a
// five-string banjo, whose fifth-string capo sits five frets higher.
bool banjoFifth(const tavlo::Track& track, int string)
{
    // Strings are numbered from 1, so this is the last of the five. openPitch and fretFits both
    // rely on it to treat that string apart.
    return track.isBanjo && track.stringCount == 5 && string == 5;
}

int openPitch(const tavlo::Track& track, int string)
{
    // An offset of 7 raises the banjo's fifth string by 2 and the other strings by 7. An offset of
    // 3 leaves the fifth string at its tuning. A negative offset counts as 0.
    const int shift = banjoFifth(track, string) ? std::max(track.offset - 5, 0) : std::max(track.offset, 0);
    // The string must lie in 1..stringCount, because it indexes the tuning with no check here.
    // Callers test the range first, either themselves or through fretFits.
    return track.tuning[size_t(string - 1)] + shift;
}

bool fretFits(const tavlo::Track& track, int fretCount, int string, int fret)
{
    // This has to come first, since openPitch below indexes the tuning by string.
    if (string < 1 || string > track.stringCount)
        return false;
    // The capo uses up frets, and frets count from it. With 24 frets and an offset of 2 an
    // ordinary string allows 0 to 22. The banjo's fifth string starts five frets up, so it loses
    // at least 5 and allows 0 to 19.
    const int margin = banjoFifth(track, string) ? std::max(track.offset, 5) : std::max(track.offset, 0);
    // 127 is the highest MIDI pitch, so a fret that exists on the neck is still refused when it
    // would sound above that.
    return fret >= 0 && fret <= fretCount - margin && openPitch(track, string) + fret <= 127;
}

int fretCountOf(const tavlo::Score& score, int track)
{
    // The fret count is read from the document record, not the typed track, and falls back to 24
    // when the field is missing. The track index must be valid.
    const Json& record = score.document.at("song").at("tracks").at(size_t(track));
    return intMember(record, "fretCount", 24);
}

// The beat `index` of `voice` in a typed bar, or null.
const tavlo::Beat* typedBeat(const tavlo::Bar& bar, int voice, int index)
{
    // The index counts beats of the wanted voice alone. With beats of voices 0, 1, 0, index 1 of
    // voice 0 is the third beat of the bar.
    int i = 0;
    for (const tavlo::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        if (i++ == index)
            return &beat;
    }
    return nullptr;
}

// floor(log2(value / 4)) with the integer division first: 1 for eighths,
// 2 for sixteenths, 3 for 32nds, 4 for 64ths.
int beamLevels(int value)
{
    // A sixteenth gives 16 / 4 = 4, which halves twice to reach 1, so the result is 2. Quarters
    // and longer values start at 1 or 0 and give 0.
    int q = value / 4;
    int n = 0;
    while (q > 1) {
        q /= 2;
        ++n;
    }
    return n;
}

// A copy of the document record of (track, bar); null when there is none.
std::optional<Json> measureCopy(const tavlo::Score& score, int track, int bar)
{
    const Json& tracks = score.document.at("song").at("tracks");
    // The signs are tested before the casts, because a negative index cast to size_t would turn
    // into a huge number.
    if (track < 0 || bar < 0 || size_t(track) >= tracks.size())
        return std::nullopt;
    const Json& measures = tracks[size_t(track)].at("measures");
    if (size_t(bar) >= measures.size())
        return std::nullopt;
    return measures[size_t(bar)];
}

void sortNotesByString(Json& beat)
{
    Json& notes = beat.at("notes");
    // Notes that share a string keep their relative order, and a note without a string sorts first
    // as 0. Callers must write their changes before this, because pointers and indices into the
    // array refer to other notes afterwards.
    std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
        return intMember(a, "string", 0) < intMember(b, "string", 0);
    });
}

}  // namespace

namespace tavlo::editing {

bool NoteEntry::commandAllowed(bool playbackTest) const
{
    return host->entryScore() && !(playbackTest ? host->entryBlocked() : host->entryLoadingOrSaving());
}

Scope NoteEntry::commandScope() const
{
    return scopeOf(*scorePage, cursor());
}

void NoteEntry::beamCommand(const QString& id)
{
    if (!commandAllowed(true) || !scorePage->selection().active)
        return;
    const Scope scope = commandScope();
    // The collected beats point into this working copy, so it must stay in place until the loops
    // are done and is moved into the commit only then.
    Json document = editCommands.localMeasuresDocument();
    const std::vector<ScopedBeat> beats = rangeBeats(document, scope);
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<Json*> collected;
        // Beats of status 0 are dropped, so the beats around them become neighbours. A beat of any
        // other status than 1 stays in the list and makes both pairs it belongs to fail the test
        // below.
        for (const ScopedBeat& b : beats)
            if (b.voice == voice && beatStatus(*b.beat) != 0)
                collected.push_back(b.beat);
        // Each link is stored on the later beat of a pair, so the loop starts at 1 and the first
        // collected beat of a voice is never changed.
        for (size_t i = 1; i < collected.size(); ++i) {
            Json& previous = *collected[i - 1];
            Json& current = *collected[i];
            const int p = durationValue(previous);
            const int c = durationValue(current);
            // Both sides must be eighths or shorter, since longer values carry no beam to link.
            if (beatStatus(previous) != 1 || beatStatus(current) != 1 || p < 8 || c < 8)
                continue;
            Json& display = current["display"];
            if (id == QLatin1String("Note_BreakLink")) {
                // Breaking and forcing exclude each other, so setting one flag clears the other.
                display["breakBeam"] = true;
                display["forceBeam"] = false;
            } else if (id == QLatin1String("Note_ForceLink")) {
                display["breakBeam"] = false;
                display["forceBeam"] = true;
            } else if (id == QLatin1String("Note_AutoLink")) {
                display["breakBeam"] = false;
                display["forceBeam"] = false;
                display["breakSecondary"] = 0;
                display["breakSecondaryTuplet"] = false;
            } else if (id == QLatin1String("Note_BreakSecondaryBeam")) {
                // The number of beams both beats share. A sixteenth beside a 32nd gives min(2, 3)
                // = 2.
                const int n = std::min(beamLevels(p), beamLevels(c));
                if (n <= 1)
                    continue;
                // Each call moves one step on through 0..n-1 and wraps. Two 32nds go 0, 1, 2, 0,
                // and two sixteenths switch between 0 and 1. Eighths share a single beam and were
                // skipped above.
                display["breakSecondary"] = (intMember(display, "breakSecondary", 0) + 1) % n;
                display["breakSecondaryTuplet"] = false;
            }
        }
    }
    host->commitEntryDocument(host->actionTextOr(id), std::move(document), scope.cursor, -1);
}

void NoteEntry::notationCommand(const QString& id)
{
    if (!commandAllowed(true))
        return;
    const tavlo::Track* track = cursorTrack();
    if (!track)
        return;
    const Scope scope = commandScope();
    const tavlo::Cursor& c = scope.cursor;

    if (id == QLatin1String("Note_ChangeAccidental")) {
        if (track->isPercussion)
            return;
        // Without a range just the cursor's bar is copied and pushed as a measure edit. A range
        // goes through the working document and is committed as a whole.
        if (!scope.range) {
            std::optional<Json> measure = measureCopy(score(), c.track, c.bar);
            Json* beat = measure ? beatAt(*measure, c.voice, c.beat) : nullptr;
            if (!beat)
                return;
            // Stays false when the string holds no note of type 1, and then nothing is pushed.
            bool changed = false;
            for (Json* note : notesOnString(*beat, c.string)) {
                if (noteType(*note) != 1)
                    continue;
                (*note)["swapAccidentals"] = !flagField(*note, "swapAccidentals");
                changed = true;
            }
            if (changed) {
                // The cursor position is captured by value because the callback can run after this
                // method has returned. It restores voice, beat and string but keeps the track and
                // bar the edit cursor has at that moment, and acts the same whichever flag it is
                // given.
                auto restore = [this, c](bool) {
                    scorePage->setCursor({scorePage->editCursor().track, scorePage->editCursor().bar, c.voice, c.beat, c.string});
                };
                host->pushEntryMeasureEdit(QStringLiteral("Change accidental"), c.track, c.bar, std::move(*measure), restore, true,
                                           true);
            }
            host->focusEntryEditor();
            return;
        }
        Json document = editCommands.localMeasuresDocument();
        int inverted = 0;
        for (const ScopedBeat& b : rangeBeats(document, scope)) {
            // The contains test comes first because indexing a missing key would add an empty
            // member to the beat.
            Json* notes = b.beat->contains("notes") ? &(*b.beat)["notes"] : nullptr;
            if (!notes || !notes->is_array())
                continue;
            for (Json& note : *notes) {
                if (noteType(note) != 1)
                    continue;
                note["swapAccidentals"] = !flagField(note, "swapAccidentals");
                ++inverted;
            }
        }
        if (inverted > 0)
            host->commitEntryDocument(QStringLiteral("Change accidentals"), std::move(document), c, -1);
        host->focusEntryEditor();
        return;
    }

    // Stem directions, by beam group: every beat of a group takes the new
    // direction, also beats outside the selection.
    const bool automatic = id == QLatin1String("Note_AutoDirection");
    // Two models are used side by side: the typed track supplies beats, beam groups and current
    // stem directions, while this document copy receives the result. Writing here does not alter
    // the typed track, so every group is judged by its state before the command.
    Json document = editCommands.localMeasuresDocument();
    for (int barIndex = std::max(scope.firstBar, 0); barIndex <= scope.lastBar; ++barIndex) {
        if (size_t(barIndex) >= track->bars.size())
            break;
        Json* measure = workingMeasure(document, c.track, barIndex);
        if (!measure)
            continue;
        const tavlo::Bar& bar = track->bars[size_t(barIndex)];
        std::vector<const tavlo::Beat*> candidates;
        // Without a range the beat under the cursor is the sole candidate, though its whole beam
        // group still changes.
        if (!scope.range) {
            if (barIndex == c.bar)
                if (const tavlo::Beat* beat = typedBeat(bar, c.voice, c.beat))
                    candidates.push_back(beat);
        } else {
            for (const tavlo::Beat& beat : bar.beats)
                if (scope.contains(barIndex, beat.voice, beat.start))
                    candidates.push_back(&beat);
        }
        const std::vector<tavlo::BeatGroup> groups = tavlo::beamGroups(bar);
        std::set<const tavlo::Beat*> handled;
        for (const tavlo::Beat* candidate : candidates) {
            // Whole notes and longer have no stem to turn, and neither does a beat without notes.
            if (candidate->status != 1 || candidate->value <= 1 || candidate->notes.empty())
                continue;
            // Several selected beats can share one beam, and the group was already written for the
            // first of them.
            if (handled.count(candidate))
                continue;
            // A beat that belongs to no beam group is treated as a group of its own.
            tavlo::BeatGroup group{candidate};
            for (const tavlo::BeatGroup& g : groups)
                if (std::find(g.begin(), g.end(), candidate) != g.end()) {
                    group = g;
                    break;
                }
            int value = 0;
            // Stems that now point up get 2 and stems that point down get 1, which inverts them.
            // The automatic command leaves 0.
            if (!automatic)
                value = tavlo::stemsUp(*track, bar, group, tavlo::defaultStaffSpace, scorePage->notationTransposition(*track)) ? 2 : 1;
            for (const tavlo::Beat* member : group) {
                handled.insert(member);
                Json* beats = voiceBeats(*measure, member->voice);
                if (!beats)
                    continue;
                for (Json& beat : *beats) {
                    // Typed beats and document beats are separate objects, so they are matched by
                    // voice and start tick.
                    if (beatStart(beat) != member->start)
                        continue;
                    setEnumField(beat["display"], "beamDirection", "VoiceDirection", value);
                }
            }
        }
    }
    host->commitEntryDocument(automatic ? QStringLiteral("Automatic direction") : QStringLiteral("Invert direction"),
                   std::move(document), c, -1);
}

// Works out where the note under the cursor would go without changing anything. The result is
// usable only when its ok field is set; notePositionCommand stops otherwise and writes string and
// fret to the document itself.
NoteShift NoteEntry::shiftCursorNote(const QString& id) const
{
    NoteShift shift;
    if (!commandAllowed(true) || scorePage->selection().active)
        return shift;
    // On the notation staff the cursor can stand where there is no note, and then there is nothing
    // to shift.
    if (scorePage->staffCursor().cursorOnNotation && !scorePage->staffCursor().cursorOnNote)
        return shift;
    const tavlo::Track* track = cursorTrack();
    const int barIndex = scorePage->editCursor().bar;
    if (!track || track->isPercussion || barIndex < 0 || size_t(barIndex) >= track->bars.size())
        return shift;
    const tavlo::Bar& bar = track->bars[size_t(barIndex)];
    const tavlo::Beat* beat = typedBeat(bar, scorePage->editCursor().voice, scorePage->editCursor().beat);
    if (!beat)
        return shift;
    const int string = scorePage->editCursor().string;
    const auto note = std::find_if(beat->notes.begin(), beat->notes.end(),
                                   [string](const tavlo::Note& n) { return n.string == string; });
    if (note == beat->notes.end() || note->type != 1 || string < 1 || string > track->stringCount)
        return shift;
    const int fret = note->fret;
    const int fretCount = fretCountOf(score(), scorePage->editCursor().track);

    if (id == QLatin1String("Note_TransposeUpSemitone") || id == QLatin1String("Note_TransposeDownSemitone")) {
        // The string stays and the fret moves by one. Fret 0 going down gives -1, which fretFits
        // refuses, so the note is not carried over to another string.
        const int target = fret + (id == QLatin1String("Note_TransposeUpSemitone") ? 1 : -1);
        if (fretFits(*track, fretCount, string, target))
            shift = {string, target, true};
        return shift;
    }
    const int step = id == QLatin1String("Note_MoveUp") ? -1 : id == QLatin1String("Note_MoveDown") ? 1 : 0;
    if (step == 0)
        return shift;
    // Looks at every beat of the bar that starts at the same tick, whatever its voice, so a note
    // cannot land on a string already in use there.
    auto occupied = [&](int s) {
        for (const tavlo::Beat& other : bar.beats) {
            if (other.start != beat->start)
                continue;
            for (const tavlo::Note& n : other.notes)
                if (n.string == s)
                    return true;
        }
        return false;
    };
    // Strings that are taken or cannot hold the pitch are passed over, so the note may move by
    // more than one string. The search ends at the edge of the neck with no result.
    for (int s = string + step; s >= 1 && s <= track->stringCount; s += step) {
        // Keeps the pitch. Fret 3 on a string tuned to 64 moves to a string tuned to 59 as fret 3
        // + 64 - 59 = 8.
        const int target = fret + openPitch(*track, string) - openPitch(*track, s);
        if (fretFits(*track, fretCount, s, target) && !occupied(s))
            return {s, target, true};
    }
    return shift;
}

void NoteEntry::notePositionCommand(const QString& id)
{
    const bool transpose =
        id == QLatin1String("Note_TransposeUpSemitone") || id == QLatin1String("Note_TransposeDownSemitone");
    // delta has meaning for the transpose commands and step for the string moves; the value that
    // does not apply is ignored.
    const int delta = id == QLatin1String("Note_TransposeUpSemitone") ? 1 : -1;
    const int step = id == QLatin1String("Note_MoveUp") ? -1 : 1;

    // No playback test is needed here, because shiftCursorNote makes it and then returns a shift
    // that is not ok.
    if (host->entryScore() && !scorePage->selection().active) {
        const NoteShift shift = shiftCursorNote(id);
        if (!shift.ok)
            return;
        const tavlo::Cursor c = cursor();
        std::optional<Json> before = measureCopy(score(), c.track, c.bar);
        if (!before)
            return;
        // Both states of the bar are handed over, so the edit is made on a second copy and the
        // first stays untouched.
        Json after = *before;
        Json* beat = beatAt(after, c.voice, c.beat);
        if (!beat)
            return;
        const std::vector<Json*> notes = notesOnString(*beat, c.string);
        if (notes.empty())
            return;
        (*notes.front())["string"] = shift.string;
        (*notes.front())["value"] = shift.fret;
        // Both fields are written before this, as the note pointers no longer refer to the same
        // note once the array is sorted.
        sortNotesByString(*beat);
        clearDigit();
        const int target = shift.string;
        host->entryDocument().commitMeasureRecords(
            host->actionTextOr(id), c.track, c.bar, std::move(*before), std::move(after),
            [this, c, target](bool redo) {
                // Redo puts the cursor on the string the note moved to, and undo returns it to the
                // string it came from.
                scorePage->setCursor(
                    {scorePage->editCursor().track, scorePage->editCursor().bar, c.voice, c.beat, redo ? target : c.string});
            },
            [this](bool) {
                // A cursor on the notation staff stays on the note it moved.
                if (scorePage->followNoteOnStaff()) {
                    host->entryCursorChanged(true);
                    scorePage->update();
                }
            },
            true);
        host->focusEntryEditor();
        return;
    }

    // Reached with an active selection or without a score. This stops the second case before the
    // track is read.
    if (!commandAllowed(true))
        return;
    const tavlo::Track* track = cursorTrack();
    if (!track || track->isPercussion)
        return;
    const Scope scope = commandScope();
    const int fretCount = fretCountOf(score(), scope.cursor.track);
    Json document = editCommands.localMeasuresDocument();
    int moved = 0;
    for (const ScopedBeat& b : rangeBeats(document, scope)) {
        Json* notes = b.beat->contains("notes") ? &(*b.beat)["notes"] : nullptr;
        if (!notes || !notes->is_array() || notes->empty())
            continue;
        // New positions are gathered here first and written only when all notes of the beat fit,
        // so a chord moves as a whole or stays as it was. Other beats in the range are still
        // handled.
        std::vector<std::pair<int, int>> placed;
        bool fits = true;
        int changed = 0;
        for (const Json& note : *notes) {
            const int string = intMember(note, "string", 0);
            const int fret = intMember(note, "value", 0);
            // Notes of other types keep their place but are still recorded, so they count when
            // strings are compared below.
            if (noteType(note) != 1) {
                placed.emplace_back(string, fret);
                continue;
            }
            int newString = string;
            int newFret = fret + delta;
            if (!transpose) {
                newString = string + step;
                // Both strings are tested before openPitch, which indexes the tuning by them. A
                // range move goes exactly one string and does not search further as
                // shiftCursorNote does.
                if (newString < 1 || newString > track->stringCount || string < 1 || string > track->stringCount) {
                    fits = false;
                    break;
                }
                newFret = fret + openPitch(*track, string) - openPitch(*track, newString);
            }
            if (!fretFits(*track, fretCount, newString, newFret)) {
                fits = false;
                break;
            }
            placed.emplace_back(newString, newFret);
            ++changed;
        }
        if (!fits)
            continue;
        if (!transpose) {
            std::set<int> strings;
            for (const auto& [string, fret] : placed)
                strings.insert(string);
            // A smaller set means two notes would share a string. A moving note on string 2 that
            // meets a kept one on string 3 gives {3}, one string for two notes. Moving notes on 2
            // and 3 go to 3 and 4 without a clash.
            if (strings.size() != placed.size())
                continue;
            // Strings the other voice sounds at the same tick stay taken.
            const Json* measure = workingMeasure(document, scope.cursor.track, b.bar);
            // With voices 0 and 1, 1 - voice is the other one. It is read from the working copy,
            // so beats this loop has already moved count with their new strings.
            const Json* others = measure ? voiceBeats(*measure, 1 - b.voice) : nullptr;
            bool taken = false;
            const long start = beatStart(*b.beat);
            if (others) {
                for (const Json& other : *others) {
                    if (beatStart(other) != start || !other.contains("notes"))
                        continue;
                    for (const Json& note : other.at("notes"))
                        taken = taken || strings.count(intMember(note, "string", 0)) > 0;
                }
            }
            if (taken)
                continue;
        }
        // placed follows the order of the notes array, so it has to be written back before the
        // sort.
        for (size_t i = 0; i < placed.size(); ++i) {
            (*notes)[i]["string"] = placed[i].first;
            (*notes)[i]["value"] = placed[i].second;
        }
        sortNotesByString(*b.beat);
        moved += changed;
    }
    // Counts notes of type 1 alone, so a range where no beat could move leaves the score without a
    // commit.
    if (moved > 0)
        host->commitEntryDocument(host->actionTextOr(id), std::move(document), scope.cursor, -1);
}

void NoteEntry::accentCommand(const QString& id)
{
    if (!commandAllowed(true))
        return;
    const char* key = id == QLatin1String("NoteEffect_Accent")        ? "accentuatedNote"
                      : id == QLatin1String("NoteEffect_HeavyAccent") ? "heavyAccentuatedNote"
                      : id == QLatin1String("NoteEffect_LetRing")     ? "letRing"
                                                                      : nullptr;
    // An id outside the three known effects ends here, so the code below can rely on a key.
    if (!key)
        return;
    const bool letRing = id == QLatin1String("NoteEffect_LetRing");
    const Scope scope = commandScope();
    Json document = editCommands.localMeasuresDocument();
    std::vector<Json*> notes;
    auto consider = [&](Json* note) {
        const int type = noteType(*note);
        // Type 3 notes can be accented but do not take let ring.
        if (type == 1 || (type == 3 && !letRing))
            notes.push_back(note);
    };
    if (scope.range) {
        for (const ScopedBeat& b : rangeBeats(document, scope)) {
            if (!b.beat->contains("notes") || !(*b.beat)["notes"].is_array())
                continue;
            for (Json& note : (*b.beat)["notes"])
                consider(&note);
        }
    } else if (Json* measure = workingMeasure(document, scope.cursor.track, scope.cursor.bar)) {
        if (Json* beat = beatAt(*measure, scope.cursor.voice, scope.cursor.beat))
            for (Json* note : notesOnString(*beat, scope.cursor.string))
                consider(note);
    }
    if (notes.empty())
        return;
    // The command toggles the notes together: if at least one lacks the effect it is set on all,
    // and only when all have it is it removed. With three of four notes accented, the fourth joins
    // them.
    const bool on = std::any_of(notes.begin(), notes.end(), [key](const Json* note) {
        const Json* effect = member(*note, "effect");
        return !effect || !flagField(*effect, key);
    });
    for (Json* note : notes) {
        Json& effect = effectOf(*note, "NoteEffect");
        if (letRing) {
            effect["letRing"] = on;
            // Switching let ring on also sets the full duration; switching it off leaves this
            // value alone.
            if (on)
                (*note)["durationPercent"] = 1.0;
            continue;
        }
        // The boost that an existing accent added is taken off first, so accents do not pile up.
        // It must be read before the flags are cleared below. An accented 111 becomes 95, and a
        // heavy accent then makes it 127.
        const int boost = flagField(effect, "heavyAccentuatedNote") ? 32 : flagField(effect, "accentuatedNote") ? 16 : 0;
        int velocity = std::clamp(intMember(*note, "velocity", 95) - boost, 15, 127);
        if (on)
            velocity = std::min(velocity + (id == QLatin1String("NoteEffect_Accent") ? 16 : 32), 127);
        (*note)["velocity"] = velocity;
        // A note carries at most one of the two accents, so both are cleared before the chosen one
        // is set. Turning an accent on also removes the ghost note flag.
        effect["accentuatedNote"] = false;
        effect["heavyAccentuatedNote"] = false;
        effect[key] = on;
        if (on)
            effect["ghostNote"] = false;
    }
    const QString text = letRing ? QStringLiteral("Let ring")
                         : id == QLatin1String("NoteEffect_Accent") ? QStringLiteral("Accentuated note")
                                                                    : QStringLiteral("Heavy accentuated note");
    host->commitEntryDocument(text, std::move(document), scope.cursor, -1);
}

void NoteEntry::completeBarsWithRests(const std::vector<int>& tracks, int firstBar, int lastBar, int voices)
{
    // All tracks and bars are completed in one copy and committed together as a single edit.
    Json copy = score().document;
    Json& records = copy.at("song").at("tracks");
    const Json& headers = copy.at("song").at("measureHeaders");
    for (const int t : tracks) {
        // Unknown track indices are skipped, but bars are not checked in this way: firstBar to
        // lastBar must exist in each track and in the headers.
        if (t < 0 || std::size_t(t) >= records.size())
            continue;
        // voices selects what is completed: 0 means both voices, 1 the voice with index 0 and 2
        // the voice with index 1.
        for (int b = firstBar; b <= lastBar; ++b)
            for (int v = 0; v < 2; ++v)
                if (voices == 0 || voices == v + 1)
                    completeVoiceWithRests(records[std::size_t(t)].at("measures").at(std::size_t(b)),
                                           headers.at(std::size_t(b)), v);
    }
    host->commitEntryDocument(QStringLiteral("Complete bars with rests"), std::move(copy), cursor(), -1);
}

}  // namespace tavlo::editing
