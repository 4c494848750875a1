// Note commands of the main window: beam links, enharmonic spelling, stem
// directions, semitone transposition and string moves, accents and let
// ring; the note-type summary of a piano-roll selection and the commit of
// the bars one piano-roll edit changed.

#include "mainwindow/commandframe.h"

#include "edit/editing.h"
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
    return track.isBanjo && track.stringCount == 5 && string == 5;
}

int openPitch(const tavlo::Track& track, int string)
{
    const int shift = banjoFifth(track, string) ? std::max(track.offset - 5, 0) : std::max(track.offset, 0);
    return track.tuning[size_t(string - 1)] + shift;
}

bool fretFits(const tavlo::Track& track, int fretCount, int string, int fret)
{
    if (string < 1 || string > track.stringCount)
        return false;
    const int margin = banjoFifth(track, string) ? std::max(track.offset, 5) : std::max(track.offset, 0);
    return fret >= 0 && fret <= fretCount - margin && openPitch(track, string) + fret <= 127;
}

int fretCountOf(const tavlo::Score& score, int track)
{
    const Json& record = score.document.at("song").at("tracks").at(size_t(track));
    return intMember(record, "fretCount", 24);
}

// The beat `index` of `voice` in a typed bar, or null.
const tavlo::Beat* typedBeat(const tavlo::Bar& bar, int voice, int index)
{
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
    int q = value / 4;
    int n = 0;
    while (q > 1) {
        q /= 2;
        ++n;
    }
    return n;
}

const tavlo::Track* cursorTrack(const MainWindow& window)
{
    const int t = window.scorePage->currentTrack;
    if (!window.session.score || t < 0 || size_t(t) >= window.session.score->tracks.size())
        return nullptr;
    return &window.session.score->tracks[size_t(t)];
}

// A copy of the document record of (track, bar); null when there is none.
std::optional<Json> measureCopy(const tavlo::Score& score, int track, int bar)
{
    const Json& tracks = score.document.at("song").at("tracks");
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
    std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
        return intMember(a, "string", 0) < intMember(b, "string", 0);
    });
}

}  // namespace

void MainWindow::beamCommand(const QString& id)
{
    if (!editAllowed(*this, true) || !scorePage->selectionActive)
        return;
    const Scope scope = scopeOf(*this);
    Json document = localMeasuresDocument();
    const std::vector<ScopedBeat> beats = rangeBeats(document, scope);
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<Json*> collected;
        for (const ScopedBeat& b : beats)
            if (b.voice == voice && beatStatus(*b.beat) != 0)
                collected.push_back(b.beat);
        for (size_t i = 1; i < collected.size(); ++i) {
            Json& previous = *collected[i - 1];
            Json& current = *collected[i];
            const int p = durationValue(previous);
            const int c = durationValue(current);
            if (beatStatus(previous) != 1 || beatStatus(current) != 1 || p < 8 || c < 8)
                continue;
            Json& display = current["display"];
            if (id == QLatin1String("Note_BreakLink")) {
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
                const int n = std::min(beamLevels(p), beamLevels(c));
                if (n <= 1)
                    continue;
                display["breakSecondary"] = (intMember(display, "breakSecondary", 0) + 1) % n;
                display["breakSecondaryTuplet"] = false;
            }
        }
    }
    commitDocument(actionText(*this, id), std::move(document), scope.cursor, -1);
}

void MainWindow::notationCommand(const QString& id)
{
    if (!editAllowed(*this, true))
        return;
    const tavlo::Track* track = cursorTrack(*this);
    if (!track)
        return;
    const Scope scope = scopeOf(*this);
    const Selection& c = scope.cursor;

    if (id == QLatin1String("Note_ChangeAccidental")) {
        if (track->isPercussion)
            return;
        if (!scope.range) {
            std::optional<Json> measure = measureCopy(*session.score, c.track, c.bar);
            Json* beat = measure ? beatAt(*measure, c.voice, c.beat) : nullptr;
            if (!beat)
                return;
            bool changed = false;
            for (Json* note : notesOnString(*beat, c.string)) {
                if (noteType(*note) != 1)
                    continue;
                (*note)["swapAccidentals"] = !flagField(*note, "swapAccidentals");
                changed = true;
            }
            if (changed) {
                auto restore = [this, c](bool) {
                    scorePage->setCursor({scorePage->currentTrack, scorePage->cursorBar, c.voice, c.beat, c.string});
                };
                pushMeasureEdit(QStringLiteral("Change accidental"), c.track, c.bar, std::move(*measure), restore, true);
            }
            focusEditor();
            return;
        }
        Json document = localMeasuresDocument();
        int inverted = 0;
        for (const ScopedBeat& b : rangeBeats(document, scope)) {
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
            commitDocument(QStringLiteral("Change accidentals"), std::move(document), c, -1);
        focusEditor();
        return;
    }

    // Stem directions, by beam group: every beat of a group takes the new
    // direction, also beats outside the selection.
    const bool automatic = id == QLatin1String("Note_AutoDirection");
    Json document = localMeasuresDocument();
    for (int barIndex = std::max(scope.firstBar, 0); barIndex <= scope.lastBar; ++barIndex) {
        if (size_t(barIndex) >= track->bars.size())
            break;
        Json* measure = workingMeasure(document, c.track, barIndex);
        if (!measure)
            continue;
        const tavlo::Bar& bar = track->bars[size_t(barIndex)];
        std::vector<const tavlo::Beat*> candidates;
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
            if (candidate->status != 1 || candidate->value <= 1 || candidate->notes.empty())
                continue;
            if (handled.count(candidate))
                continue;
            tavlo::BeatGroup group{candidate};
            for (const tavlo::BeatGroup& g : groups)
                if (std::find(g.begin(), g.end(), candidate) != g.end()) {
                    group = g;
                    break;
                }
            int value = 0;
            if (!automatic)
                value = tavlo::stemsUp(*track, bar, group, tavlo::defaultStaffSpace, scorePage->notationTransposition(*track)) ? 2 : 1;
            for (const tavlo::Beat* member : group) {
                handled.insert(member);
                Json* beats = voiceBeats(*measure, member->voice);
                if (!beats)
                    continue;
                for (Json& beat : *beats) {
                    if (beatStart(beat) != member->start)
                        continue;
                    setEnumField(beat["display"], "beamDirection", "VoiceDirection", value);
                }
            }
        }
    }
    commitDocument(automatic ? QStringLiteral("Automatic direction") : QStringLiteral("Invert direction"),
                   std::move(document), c, -1);
}

MainWindow::NoteShift MainWindow::shiftCursorNote(const QString& id) const
{
    NoteShift shift;
    if (!editAllowed(*this, true) || scorePage->selectionActive)
        return shift;
    if (scorePage->cursorOnNotation && !scorePage->cursorOnNote)
        return shift;
    const tavlo::Track* track = cursorTrack(*this);
    const int barIndex = scorePage->cursorBar;
    if (!track || track->isPercussion || barIndex < 0 || size_t(barIndex) >= track->bars.size())
        return shift;
    const tavlo::Bar& bar = track->bars[size_t(barIndex)];
    const tavlo::Beat* beat = typedBeat(bar, scorePage->cursorVoice, scorePage->cursorBeat);
    if (!beat)
        return shift;
    const int string = scorePage->cursorString;
    const auto note = std::find_if(beat->notes.begin(), beat->notes.end(),
                                   [string](const tavlo::Note& n) { return n.string == string; });
    if (note == beat->notes.end() || note->type != 1 || string < 1 || string > track->stringCount)
        return shift;
    const int fret = note->fret;
    const int fretCount = fretCountOf(*session.score, scorePage->currentTrack);

    if (id == QLatin1String("Note_TransposeUpSemitone") || id == QLatin1String("Note_TransposeDownSemitone")) {
        const int target = fret + (id == QLatin1String("Note_TransposeUpSemitone") ? 1 : -1);
        if (fretFits(*track, fretCount, string, target))
            shift = {string, target, true};
        return shift;
    }
    const int step = id == QLatin1String("Note_MoveUp") ? -1 : id == QLatin1String("Note_MoveDown") ? 1 : 0;
    if (step == 0)
        return shift;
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
    for (int s = string + step; s >= 1 && s <= track->stringCount; s += step) {
        const int target = fret + openPitch(*track, string) - openPitch(*track, s);
        if (fretFits(*track, fretCount, s, target) && !occupied(s))
            return {s, target, true};
    }
    return shift;
}

void MainWindow::notePositionCommand(const QString& id)
{
    const bool transpose =
        id == QLatin1String("Note_TransposeUpSemitone") || id == QLatin1String("Note_TransposeDownSemitone");
    const int delta = id == QLatin1String("Note_TransposeUpSemitone") ? 1 : -1;
    const int step = id == QLatin1String("Note_MoveUp") ? -1 : 1;

    if (session.score && !scorePage->selectionActive) {
        const NoteShift shift = shiftCursorNote(id);
        if (!shift.ok)
            return;
        const Selection c = cursorSelection();
        std::optional<Json> before = measureCopy(*session.score, c.track, c.bar);
        if (!before)
            return;
        Json after = *before;
        Json* beat = beatAt(after, c.voice, c.beat);
        if (!beat)
            return;
        const std::vector<Json*> notes = notesOnString(*beat, c.string);
        if (notes.empty())
            return;
        (*notes.front())["string"] = shift.string;
        (*notes.front())["value"] = shift.fret;
        sortNotesByString(*beat);
        noteEntry.clearDigit();
        const int target = shift.string;
        session.document.commitMeasureRecords(
            actionText(*this, id), c.track, c.bar, std::move(*before), std::move(after),
            [this, c, target](bool redo) {
                scorePage->setCursor(
                    {scorePage->currentTrack, scorePage->cursorBar, c.voice, c.beat, redo ? target : c.string});
            },
            [this](bool) {
                // A cursor on the notation staff stays on the note it moved.
                if (scorePage->followNoteOnStaff()) {
                    cursorChanged(true);
                    scorePage->update();
                }
            },
            true);
        focusEditor();
        return;
    }

    if (!editAllowed(*this, true))
        return;
    const tavlo::Track* track = cursorTrack(*this);
    if (!track || track->isPercussion)
        return;
    const Scope scope = scopeOf(*this);
    const int fretCount = fretCountOf(*session.score, scope.cursor.track);
    Json document = localMeasuresDocument();
    int moved = 0;
    for (const ScopedBeat& b : rangeBeats(document, scope)) {
        Json* notes = b.beat->contains("notes") ? &(*b.beat)["notes"] : nullptr;
        if (!notes || !notes->is_array() || notes->empty())
            continue;
        std::vector<std::pair<int, int>> placed;
        bool fits = true;
        int changed = 0;
        for (const Json& note : *notes) {
            const int string = intMember(note, "string", 0);
            const int fret = intMember(note, "value", 0);
            if (noteType(note) != 1) {
                placed.emplace_back(string, fret);
                continue;
            }
            int newString = string;
            int newFret = fret + delta;
            if (!transpose) {
                newString = string + step;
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
            if (strings.size() != placed.size())
                continue;
            // Strings the other voice sounds at the same tick stay taken.
            const Json* measure = workingMeasure(document, scope.cursor.track, b.bar);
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
        for (size_t i = 0; i < placed.size(); ++i) {
            (*notes)[i]["string"] = placed[i].first;
            (*notes)[i]["value"] = placed[i].second;
        }
        sortNotesByString(*b.beat);
        moved += changed;
    }
    if (moved > 0)
        commitDocument(actionText(*this, id), std::move(document), scope.cursor, -1);
}

void MainWindow::accentCommand(const QString& id)
{
    if (!editAllowed(*this, true))
        return;
    const char* key = id == QLatin1String("NoteEffect_Accent")        ? "accentuatedNote"
                      : id == QLatin1String("NoteEffect_HeavyAccent") ? "heavyAccentuatedNote"
                      : id == QLatin1String("NoteEffect_LetRing")     ? "letRing"
                                                                      : nullptr;
    if (!key)
        return;
    const bool letRing = id == QLatin1String("NoteEffect_LetRing");
    const Scope scope = scopeOf(*this);
    Json document = localMeasuresDocument();
    std::vector<Json*> notes;
    auto consider = [&](Json* note) {
        const int type = noteType(*note);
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
    const bool on = std::any_of(notes.begin(), notes.end(), [key](const Json* note) {
        const Json* effect = member(*note, "effect");
        return !effect || !flagField(*effect, key);
    });
    for (Json* note : notes) {
        Json& effect = effectOf(*note, "NoteEffect");
        if (letRing) {
            effect["letRing"] = on;
            if (on)
                (*note)["durationPercent"] = 1.0;
            continue;
        }
        const int boost = flagField(effect, "heavyAccentuatedNote") ? 32 : flagField(effect, "accentuatedNote") ? 16 : 0;
        int velocity = std::clamp(intMember(*note, "velocity", 95) - boost, 15, 127);
        if (on)
            velocity = std::min(velocity + (id == QLatin1String("NoteEffect_Accent") ? 16 : 32), 127);
        (*note)["velocity"] = velocity;
        effect["accentuatedNote"] = false;
        effect["heavyAccentuatedNote"] = false;
        effect[key] = on;
        if (on)
            effect["ghostNote"] = false;
    }
    const QString text = letRing ? QStringLiteral("Let ring")
                         : id == QLatin1String("NoteEffect_Accent") ? QStringLiteral("Accentuated note")
                                                                    : QStringLiteral("Heavy accentuated note");
    commitDocument(text, std::move(document), scope.cursor, -1);
}

SelectionNoteTypes MainWindow::selectionNoteTypes(const QList<PianoRollEdit>& notes) const
{
    SelectionNoteTypes types;
    if (!session.score || notes.isEmpty())
        return types;
    const Json& tracks = session.score->document.at("song").at("tracks");
    SelectionNoteTypes result;
    result.valid = true;
    for (const PianoRollEdit& edit : notes) {
        if (edit.track < 0 || size_t(edit.track) >= tracks.size() || size_t(edit.track) >= session.score->tracks.size()
            || (edit.voice != 0 && edit.voice != 1) || session.score->tracks[size_t(edit.track)].isPercussion)
            return types;
        const Json& measures = tracks[size_t(edit.track)].at("measures");
        if (edit.bar < 0 || size_t(edit.bar) >= measures.size())
            return types;
        const Json* beat = beatAt(measures[size_t(edit.bar)], edit.voice, edit.beat);
        if (!beat)
            return types;
        const Json* list = member(*beat, "notes");
        if (!list || !list->is_array() || edit.note < 0 || size_t(edit.note) >= list->size())
            return types;
        const int type = noteType((*list)[size_t(edit.note)]);
        result.beatsSounding = result.beatsSounding && beatStatus(*beat) == 1 && !list->empty();
        result.allNormal = result.allNormal && type == 1;
        result.allNormalOrTied = result.allNormalOrTied && (type == 1 || type == 2);
        result.allNormalTiedOrDead = result.allNormalTiedOrDead && type >= 1 && type <= 3;
        result.allNormalOrDead = result.allNormalOrDead && (type == 1 || type == 3);
    }
    return result;
}

void MainWindow::commitPianoRollMeasures(QString text, std::map<int, Json> measures, int track,
                                         std::optional<Json> extended, Selection after)
{
    if (!session.score)
        return;
    const Json& tracks = session.score->document.at("song").at("tracks");
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    const Json& current = tracks[size_t(track)].at("measures");
    for (auto it = measures.begin(); it != measures.end();) {
        if (it->first >= 0 && size_t(it->first) < current.size() && it->second == current[size_t(it->first)])
            it = measures.erase(it);
        else
            ++it;
    }
    if (measures.empty())
        return;
    if (extended) {
        Json& carried = extended->at("song").at("tracks").at(size_t(track)).at("measures");
        for (auto& [bar, record] : measures)
            carried.at(size_t(bar)) = std::move(record);
        commitDocument(std::move(text), std::move(*extended), after, -1);
        return;
    }
    if (measures.size() == 1) {
        auto& [bar, record] = *measures.begin();
        commitSingleMeasure(std::move(text), track, bar, std::move(record), after, false);
        return;
    }
    commitDocument(std::move(text), tavlo::editing::sparseTrackDocument(track, measures), after, -1);
}
