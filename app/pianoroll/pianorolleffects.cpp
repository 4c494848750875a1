// The note and beat effect commands on the notes selected in the piano
// roll: simple effects toggle on every selected note (or its beat), effects
// with a dialog ask once, for the first note, and copy the result to all.

#include "pianoroll/pianorollcommands.h"

#include "edit/commandframe.h"
#include "edit/editing.h"
#include "model/defaults.h"
#include "model/score.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollhost.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using tavlo::Json;
using namespace tavlo::commands;

namespace {

// Turns an effect id into one change over the notes selected on the canvas. effectCommand sorts
// the id into a toggle or a dialog effect and works on copies of the bars the selection touches,
// so nothing reaches the score until the host commits. For toggles, hasEffect is asked about the
// targets first and writeEffect then gives them one common state; the two must agree on where an
// id's effect is stored, or a second press would not undo the first. For dialogs, the host's
// result is read as a beat record whose fields are copied to the selected notes or their beats.
bool isDialogEffect(const QString& id)
{
    static const QSet<QString> ids{"NoteEffect_GraceNote", "NoteEffect_Trill", "NoteEffect_Harmonic_Artificial",
                                   "NoteEffect_Bend", "Note_SoundDuration", "BeatEffect_TremoloBar",
                                   "BeatEffect_Downstroke", "BeatEffect_Upstroke"};
    return ids.contains(id);
}

// Picking ids match by prefix alone, whatever follows it, so effectCommand checks their speed
// digit separately. No id is both here and in isDialogEffect: the natural harmonic toggles, while
// the artificial one asks.
bool isToggle(const QString& id)
{
    static const QSet<QString> ids{
        "NoteEffect_DeadNote", "NoteEffect_GhostNote", "NoteEffect_Accent", "NoteEffect_HeavyAccent",
        "NoteEffect_LetRing", "NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute", "NoteEffect_Staccato",
        "NoteEffect_Vibrato", "NoteEffect_Harmonic_Natural", "NoteEffect_ShiftSlide", "NoteEffect_LegatoSlide",
        "NoteEffect_SlideIntoBelow", "NoteEffect_SlideIntoAbove", "NoteEffect_SlideOutDown", "NoteEffect_SlideOutUp",
        "BeatEffect_WideVibrato", "BeatEffect_FadeIn", "BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down",
        "BeatEffect_Tapping", "BeatEffect_Slap", "BeatEffect_Pop"};
    return ids.contains(id) || id.startsWith(QLatin1String("NoteEffect_TremoloPicking_"));
}

// The slide value of a slide id; 0 for other ids.
int slideValue(const QString& id)
{
    // Callers use the value itself as the test for a slide id, so 0 must stay free; the slides
    // that lead into a note take the negative values.
    static const std::map<QString, int> values{{"NoteEffect_ShiftSlide", 1},     {"NoteEffect_LegatoSlide", 2},
                                               {"NoteEffect_SlideIntoBelow", -1}, {"NoteEffect_SlideIntoAbove", -2},
                                               {"NoteEffect_SlideOutDown", 3},   {"NoteEffect_SlideOutUp", 4}};
    const auto it = values.find(id);
    return it == values.end() ? 0 : it->second;
}

// Names the boolean field that holds an id's effect, or null for ids stored in another form, such
// as slides or harmonics. NoteEffect_Vibrato and BeatEffect_WideVibrato share one key; the caller
// tells them apart by picking the note's or the beat's effect record.
const char* flagKey(const QString& id)
{
    static const std::map<QString, const char*> keys{
        {"NoteEffect_HammerOnPullOff", "hammer"}, {"NoteEffect_PalmMute", "palmMute"},
        {"NoteEffect_Staccato", "staccato"},      {"NoteEffect_Vibrato", "vibrato"},
        {"NoteEffect_GhostNote", "ghostNote"},    {"BeatEffect_WideVibrato", "vibrato"},
        {"BeatEffect_FadeIn", "fadeIn"},          {"NoteEffect_Accent", "accentuatedNote"},
        {"NoteEffect_HeavyAccent", "heavyAccentuatedNote"}, {"NoteEffect_LetRing", "letRing"}};
    const auto it = keys.find(id);
    return it == keys.end() ? nullptr : it->second;
}

// Reads the speed from the last digit of the id as a note value: 1 gives 1 << 3 = 8, 2 gives 16
// and 3 gives 32. An id without a final digit counts as 0 and gives 4, which effectCommand turns
// away.
int tremoloDuration(const QString& id)
{
    const int n = !id.isEmpty() && id.back().isDigit() ? id.back().digitValue() : 0;
    return 1 << (n + 2);
}

// Whether the note (or, for beat ids, its beat) carries the id's effect.
bool hasEffect(const QString& id, const Json& note, const Json& beat)
{
    // A dead note is a note type and not an effect field, so it is answered before the effect
    // record is looked up; a note without that record can still be dead.
    if (id == QLatin1String("NoteEffect_DeadNote"))
        return noteType(note) == tavlo::NoteType::dead;
    // Beat ids look at the beat's record and ignore the note. A record that is missing counts as
    // not having the effect, so the toggle switches it on.
    const Json* effect = member(id.startsWith(QLatin1String("BeatEffect_")) ? beat : note, "effect");
    if (!effect)
        return false;
    // The harmonic field holds one harmonic of some type, and only type 1 counts here. A note with
    // another type counts as lacking the effect, and switching on replaces what it had.
    if (id == QLatin1String("NoteEffect_Harmonic_Natural")) {
        const Json* harmonic = member(*effect, "harmonic");
        return harmonic && harmonic->is_object() && intMember(*harmonic, "type", 0) == 1;
    }
    // Only the presence of picking is tested, not its speed: when all the targets have it, an id
    // for another speed takes it away.
    if (id.startsWith(QLatin1String("NoteEffect_TremoloPicking_")))
        return member(*effect, "tremoloPicking") != nullptr;
    if (const int v = slideValue(id)) {
        // A note can hold several slides at once, so the list is searched for this id's value and
        // the others are left out of the answer.
        if (const Json* slides = member(*effect, "slides"))
            for (const Json& slide : *slides)
                if (slide.at("value").get<int>() == v)
                    return true;
        return false;
    }
    // Up and down share one field with the values 1 and 2, so a beat has one of them at most; a
    // beat with the opposite stroke counts as lacking this one.
    if (id.startsWith(QLatin1String("BeatEffect_PickStroke_")))
        return enumField(*effect, "pickStroke", 0) == (id.endsWith(QLatin1String("_Up")) ? 1 : 2);
    if (id == QLatin1String("BeatEffect_Tapping") || id == QLatin1String("BeatEffect_Slap")
        || id == QLatin1String("BeatEffect_Pop"))
        return enumField(*effect, "slapEffect", 0)
               == (id == QLatin1String("BeatEffect_Tapping") ? 1 : id == QLatin1String("BeatEffect_Slap") ? 2 : 3);
    const char* key = flagKey(id);
    return key && flagField(*effect, key);
}

// Sets the effect to the given state instead of flipping what is there, so notes that already have
// it keep it when a mixed selection is switched on.
void writeEffect(const QString& id, bool on, Json& note, Json& beat)
{
    if (id == QLatin1String("NoteEffect_DeadNote")) {
        setEnumField(note, "type", "NoteType", on ? tavlo::NoteType::dead : tavlo::NoteType::normal);
        return;
    }
    const bool beatEffect = id.startsWith(QLatin1String("BeatEffect_"));
    Json& effect = effectOf(beatEffect ? beat : note, beatEffect ? "BeatEffect" : "NoteEffect");
    if (id == QLatin1String("NoteEffect_Harmonic_Natural")) {
        effect["harmonic"] = on ? tavlo::gp::defaultObject("NaturalHarmonic") : Json(nullptr);
    } else if (id.startsWith(QLatin1String("NoteEffect_TremoloPicking_"))) {
        if (!on) {
            effect["tremoloPicking"] = nullptr;
            return;
        }
        const Json& defaults = tavlo::gp::parsedModelDefaults();
        const Json* model = member(defaults.at("Note").at("effect"), "tremoloPicking");
        // Starts from the model's default picking object, or from a bare one built on the default
        // duration, so the record has its other fields before the speed is set.
        Json tremolo = model ? *model
                             : Json{{"$type", "TremoloPickingEffect"}, {"duration", defaults.at("Duration")}};
        tremolo["duration"]["value"] = tremoloDuration(id);
        effect["tremoloPicking"] = std::move(tremolo);
    } else if (const int v = slideValue(id)) {
        // The list is rebuilt without this value and the value is then added at most once, so no
        // duplicate can arise. With slides 1 and 3, switching 1 on gives 3, 1 and switching it off
        // gives 3.
        Json kept = Json::array();
        if (const Json* slides = member(effect, "slides"))
            for (const Json& slide : *slides)
                if (slide.at("value").get<int>() != v)
                    kept.push_back(slide);
        if (on)
            kept.push_back(Json{{"$enum", "SlideType"}, {"value", v}});
        effect["slides"] = std::move(kept);
    } else if (id.startsWith(QLatin1String("BeatEffect_PickStroke_"))) {
        // Writing 1 or 2 replaces the opposite stroke, and 0 stands for no stroke.
        setEnumField(effect, "pickStroke", "BeatStrokeDirection", on ? (id.endsWith(QLatin1String("_Up")) ? 1 : 2) : 0);
    } else if (id == QLatin1String("BeatEffect_Tapping") || id == QLatin1String("BeatEffect_Slap")
               || id == QLatin1String("BeatEffect_Pop")) {
        const int v = id == QLatin1String("BeatEffect_Tapping") ? 1 : id == QLatin1String("BeatEffect_Slap") ? 2 : 3;
        setEnumField(effect, "slapEffect", "SlapEffect", on ? v : 0);
    } else if (id == QLatin1String("NoteEffect_Accent") || id == QLatin1String("NoteEffect_HeavyAccent")) {
        // Unlike the score view's accent, ghost notes stay as they are.
        const int boost = flagField(effect, "heavyAccentuatedNote") ? 32 : flagField(effect, "accentuatedNote") ? 16 : 0;
        // The boost of the old accent must come off before the new one goes on, and the flags that
        // tell its size are cleared only afterwards. A missing velocity counts as 95. An accented
        // note at 111 switched to heavy accent goes to 111 - 16 = 95, then to 95 + 32 = 127.
        int velocity = std::clamp(intMember(note, "velocity", 95) - boost, 15, 127);
        if (on)
            velocity = std::min(velocity + (id == QLatin1String("NoteEffect_Accent") ? 16 : 32), 127);
        note["velocity"] = velocity;
        // Both flags are cleared first, so a note never leaves here with both accents.
        effect["accentuatedNote"] = false;
        effect["heavyAccentuatedNote"] = false;
        if (on)
            effect[flagKey(id)] = true;
    } else if (id == QLatin1String("NoteEffect_LetRing")) {
        // Switching on also sets the sounding length back to 1.0; switching off leaves that length
        // as it is.
        effect["letRing"] = on;
        if (on)
            note["durationPercent"] = 1.0;
    } else if (const char* key = flagKey(id)) {
        // Staccato here changes only its flag, never the sounding length.
        effect[key] = on;
    }
}

// The note `edit` names inside the working copy of its bar; null when any
// index is outside the records.
struct NoteRef {
    // Both pointers lead into the bar copy given to locate and own nothing, so they last only as
    // long as that copy and its lists of beats and notes stay in place.
    Json* note = nullptr;
    Json* beat = nullptr;
};

NoteRef locate(Json& measure, const PianoRollEdit& edit)
{
    Json* beat = beatAt(measure, edit.voice, edit.beat);
    if (!beat)
        return {};
    auto notes = beat->find("notes");
    if (notes == beat->end() || !notes->is_array() || edit.note < 0 || size_t(edit.note) >= notes->size())
        return {};
    return {&(*notes)[size_t(edit.note)], beat};
}

}  // namespace

namespace tavlo::pianoRoll {

// False means the command was not taken here: the roll is not shown, effects are not allowed, or
// the id is of another kind. True means it was taken, even when nothing could be changed, as with
// an empty selection.
bool PianoRollCommands::effectCommand(const QString& id)
{
    if (!host || !host->rollLayoutShown() || !host->rollEffectsAllowed())
        return false;
    if (!id.startsWith(QLatin1String("NoteEffect_")) && !id.startsWith(QLatin1String("BeatEffect_"))
        && id != QLatin1String("Note_SoundDuration"))
        return false;

    const QList<PianoRollEdit> selection =
        view.canvas ? view.canvas->moveEditsForSelection() : QList<PianoRollEdit>();
    if (selection.isEmpty())
        return true;
    const bool dialog = isDialogEffect(id);
    if (!dialog && !isToggle(id))
        return true;
    if (id.startsWith(QLatin1String("NoteEffect_TremoloPicking_"))) {
        // Only the digits 1 to 3 pass, giving 8, 16 and 32; another suffix is dropped without a
        // change.
        const int duration = tremoloDuration(id);
        if (duration != 8 && duration != 16 && duration != 32)
            return true;
    }
    if (!host->rollEffectAvailable(id, selection))
        return true;
    const PianoRollEdit& first = selection.front();
    const Json& tracks = host->rollScore()->document.at("song").at("tracks");
    if (first.track < 0 || size_t(first.track) >= tracks.size() || (first.voice != 0 && first.voice != 1))
        return true;
    const int track = first.track;
    const Json& measures = tracks[size_t(track)].at("measures");

    // Working copies of the touched bars, made on first visit.
    std::map<int, Json> copies;
    // Pointers to these copies are kept in the targets while further bars are added. That works
    // because std::map leaves its existing elements in place when it grows; a vector or a hash
    // table with open addressing would break it.
    auto copyOf = [&](int bar) -> Json* {
        if (bar < 0 || size_t(bar) >= measures.size())
            return nullptr;
        auto it = copies.find(bar);
        if (it == copies.end())
            it = copies.emplace(bar, measures[size_t(bar)]).first;
        return &it->second;
    };
    // The note of a selected edit in its bar's working copy; none for an edit
    // of another track or voice, or one whose note is gone.
    auto selectedNote = [&](const PianoRollEdit& edit) -> NoteRef {
        if (edit.track != track || edit.voice != first.voice)
            return {};
        Json* measure = copyOf(edit.bar);
        return measure ? locate(*measure, edit) : NoteRef{};
    };

    if (dialog) {
        Json probe = measures.size() > size_t(std::max(first.bar, 0)) ? measures[size_t(first.bar)] : Json();
        const NoteRef anchor = first.bar >= 0 ? locate(probe, first) : NoteRef{};
        if (!anchor.note)
            return true;
        // The page cursor goes to the first selected note before the dialog opens, and the result
        // is later read at that note's index. A note without a string counts as string 1.
        ScorePage& page = host->rollScorePage();
        page.dropSelection();
        page.update();
        page.setCursor({track, first.bar, first.voice, first.beat, intMember(*anchor.note, "string", 1)});

        Json result;
        host->dialogCommand(id, &result);
        // A null result commits nothing, and the canvas still gets the focus back.
        if (!result.is_null()) {
            const Json* resultNotes = member(result, "notes");
            const Json* resultNote = resultNotes && resultNotes->is_array() && first.note >= 0
                                             && size_t(first.note) < resultNotes->size()
                                         ? &(*resultNotes)[size_t(first.note)]
                                         : nullptr;
            const Json* resultEffect = member(result, "effect");
            for (const PianoRollEdit& edit : selection) {
                const NoteRef ref = selectedNote(edit);
                if (!ref.note)
                    continue;
                if (id == QLatin1String("BeatEffect_TremoloBar")) {
                    // A result without a tremolo bar writes null, which clears the bar on the
                    // selected beats. The stroke fields below work the other way: one that is
                    // missing from the result leaves the beat as it was.
                    effectOf(*ref.beat, "BeatEffect")["tremoloBar"] =
                        resultEffect && resultEffect->contains("tremoloBar") ? resultEffect->at("tremoloBar") : Json();
                } else if (id == QLatin1String("BeatEffect_Downstroke") || id == QLatin1String("BeatEffect_Upstroke")) {
                    Json& effect = effectOf(*ref.beat, "BeatEffect");
                    if (resultEffect) {
                        if (resultEffect->contains("stroke"))
                            effect["stroke"] = resultEffect->at("stroke");
                        if (resultEffect->contains("hasRasgueado"))
                            effect["hasRasgueado"] = resultEffect->at("hasRasgueado");
                    }
                } else if (resultNote) {
                    if (id == QLatin1String("Note_SoundDuration")) {
                        if (resultNote->contains("durationPercent"))
                            (*ref.note)["durationPercent"] = resultNote->at("durationPercent");
                    } else {
                        const char* key = id == QLatin1String("NoteEffect_GraceNote") ? "grace"
                                          : id == QLatin1String("NoteEffect_Trill")   ? "trill"
                                          : id == QLatin1String("NoteEffect_Bend")    ? "bend"
                                                                                      : "harmonic";
                        const Json* noteEffect = member(*resultNote, "effect");
                        // A missing field is written as null, so removing the effect in the dialog
                        // removes it from the selected notes too.
                        effectOf(*ref.note, "NoteEffect")[key] =
                            noteEffect && noteEffect->contains(key) ? noteEffect->at(key) : Json();
                    }
                }
            }
            host->commitDocument(
                QStringLiteral("Piano roll: ") + host->rollEffectStepName(id, QStringLiteral("selected note effect")),
                editing::sparseTrackDocument(track, copies), host->cursorSelection(), -1);
            host->syncCursorActions(false);
        }
        view.focusCanvas();
        return true;
    }

    // Toggles: one (note, beat) target per selected note, one per beat for
    // beat effects.
    const bool beatEffect = id.startsWith(QLatin1String("BeatEffect_"));
    std::vector<NoteRef> targets;
    std::set<std::pair<int, int>> beatsTaken;
    for (const PianoRollEdit& edit : selection) {
        const NoteRef ref = selectedNote(edit);
        if (!ref.note)
            continue;
        // Two selected notes of one chord share a beat, which must be taken once. Bar and beat are
        // enough as a key because selectedNote has already ruled out other tracks and voices.
        if (beatEffect && !beatsTaken.insert({edit.bar, edit.beat}).second)
            continue;
        targets.push_back(ref);
    }
    if (targets.empty())
        return true;
    // One target without the effect is enough to switch it on for all of them; it goes off only
    // when they all have it. This has to be settled before the first write, since writing changes
    // the answer.
    const bool on = std::any_of(targets.begin(), targets.end(),
                                [&id](const NoteRef& t) { return !hasEffect(id, *t.note, *t.beat); });
    for (const NoteRef& t : targets)
        writeEffect(id, on, *t.note, *t.beat);
    for (auto it = copies.begin(); it != copies.end();) {
        // Bars that came out equal to the score are dropped, so they do not become part of the
        // undo step, and a command that changed nothing makes no step.
        if (it->second == measures[size_t(it->first)])
            it = copies.erase(it);
        else
            ++it;
    }
    if (copies.empty())
        return true;
    const ScorePage& page = host->rollScorePage();
    const Cursor after{track, first.bar, first.voice, page.editCursor().beat, page.editCursor().string};
    const QString text = QStringLiteral("Piano roll: ") + host->rollEffectStepName(id, QStringLiteral("note effects"));
    // One changed bar is one bar's step, more are one step over the track.
    host->commitPianoRollMeasures(text, std::move(copies), track, std::nullopt, after);
    view.focusCanvas();
    return true;
}

}  // namespace tavlo::pianoRoll
