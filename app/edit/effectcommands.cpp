// Effect and dynamics commands of note entry: note and beat effects,
// slides, tremolo picking, octave marks, fingerings, tap/slap/pop, forced
// tuplet brackets and note dynamics.

#include "edit/noteentry.h"

#include "edit/commandframe.h"
#include "edit/noteentryhost.h"

#include "model/defaults.h"
#include "view/notation.h"
#include "view/scorepage.h"

#include <algorithm>
#include <array>

using tavlo::Json;
using namespace tavlo::commands;

namespace {

// The last character of an id read as a decimal digit, 0 when it is none.
int lastDigit(const QString& id)
{
    if (id.isEmpty() || !id.back().isDigit())
        return 0;
    return id.back().digitValue();
}

// A copy of the cursor bar's Measure record; null when the cursor bar is
// outside the document.
std::optional<Json> cursorMeasure(const tavlo::Score& score, const tavlo::Cursor& c)
{
    // Both indexes are checked before they are used, because operator[] on a const array does not
    // check its bounds. The result is a copy, so a command can edit it freely and the score keeps
    // its own record until the commit.
    const Json& tracks = score.document.at("song").at("tracks");
    if (c.track < 0 || c.bar < 0 || size_t(c.track) >= tracks.size())
        return std::nullopt;
    const Json& measures = tracks[size_t(c.track)].at("measures");
    if (size_t(c.bar) >= measures.size())
        return std::nullopt;
    return measures[size_t(c.bar)];
}

// A missing list, a value that is no array and an empty array all count as no notes, so rests and
// empty beats are passed over by the beat effects.
bool hasNotes(const Json& beat)
{
    const Json* notes = member(beat, "notes");
    return notes && notes->is_array() && !notes->empty();
}

// The notes a command takes: the cursor string's notes of the cursor beat,
// or every note of every beat in range scope.
std::vector<Json*> scopedNotes(Json& document, const Scope& scope, bool otherVoiceWhenWhole)
{
    // The pointers lead into `document`. They hold as long as no beat or note list in it grows or
    // shrinks and the document is not moved away, so callers change fields of the notes first and
    // commit last.
    std::vector<Json*> notes;
    if (scope.range) {
        for (const ScopedBeat& b : rangeBeats(document, scope, otherVoiceWhenWhole))
            for (Json* note : allNotes(*b.beat))
                notes.push_back(note);
        return notes;
    }
    if (Json* measure = workingMeasure(document, scope.cursor.track, scope.cursor.bar))
        if (Json* beat = beatAt(*measure, scope.cursor.voice, scope.cursor.beat))
            notes = notesOnString(*beat, scope.cursor.string);
    return notes;
}

// The slide value's group: slides in (negative), between notes (1, 2),
// slides out (3 and above).
int slideGroup(int value)
{
    // For example -1 gives group 0, 2 gives group 1 and 4 gives group 2. A note keeps slides of
    // different groups side by side, while a new slide replaces those of its own group.
    return value < 0 ? 0 : value <= 2 ? 1 : 2;
}

bool hasSlide(int value, const Json& note)
{
    const Json* effect = member(note, "effect");
    const Json* slides = effect ? member(*effect, "slides") : nullptr;
    if (!slides)
        return false;
    for (const Json& slide : *slides)
        if (slide.at("value").get<int>() == value)
            return true;
    return false;
}

// A tremolo of another length does not count: a note picked in 16ths answers false for 8, so
// asking for 8 changes its length instead of removing the tremolo.
bool hasTremoloDuration(int duration, const Json& note)
{
    const Json* effect = member(note, "effect");
    const Json* tremolo = effect ? member(*effect, "tremoloPicking") : nullptr;
    const Json* length = tremolo ? member(*tremolo, "duration") : nullptr;
    return length && intMember(*length, "value", 0) == duration;
}

// The order matters, since dynamicCommand turns the position into a velocity in steps of 16 from
// 15: ppp is 15, mf (position 4) is 79 and fff is 127.
constexpr std::array<const char*, 8> dynamicNames{"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};

// What a fingering, tap/slap/pop or dynamic step counts beyond its bar change.
constexpr std::uint64_t markStepOverhead = 328;

}  // namespace

namespace tavlo::editing {

// Collects the records to change in a working document, decides once for all of them whether the
// effect goes on or off, writes it and commits the document as one step. Nothing reaches the score
// before the commit.
void NoteEntry::noteEffectCommand(const QString& id)
{
    if (!commandAllowed(true))
        return;
    const bool beatEffect = id.startsWith(QLatin1String("BeatEffect_"));
    const bool harmonic = id == QLatin1String("NoteEffect_Harmonic_Natural");
    const bool pickStroke = id.startsWith(QLatin1String("BeatEffect_PickStroke_"));
    const int stroke = id.endsWith(QLatin1String("_Up")) ? 1 : 2;
    // Ids not named here fall through to "vibrato". For the harmonic and the pick strokes the key
    // has no effect, because their own branches are tested first, both when reading and when
    // writing.
    const char* key = id == QLatin1String("NoteEffect_HammerOnPullOff") ? "hammer"
                      : id == QLatin1String("NoteEffect_PalmMute")      ? "palmMute"
                      : id == QLatin1String("NoteEffect_Staccato")      ? "staccato"
                      : id == QLatin1String("BeatEffect_FadeIn")        ? "fadeIn"
                                                                        : "vibrato";
    const bool staccato = id == QLatin1String("NoteEffect_Staccato");

    const Scope scope = commandScope();
    Json document = editCommands.localMeasuresDocument();
    // Targets: (note or null, record whose "effect" changes).
    std::vector<Json*> targets;
    // Beat effects go into the beat's own effect record, and a beat without notes is left out. The
    // other ids change the effect record of single notes.
    if (beatEffect) {
        if (scope.range) {
            for (const ScopedBeat& b : rangeBeats(document, scope))
                if (hasNotes(*b.beat))
                    targets.push_back(b.beat);
        } else if (Json* measure = workingMeasure(document, scope.cursor.track, scope.cursor.bar)) {
            Json* beat = beatAt(*measure, scope.cursor.voice, scope.cursor.beat);
            if (beat && hasNotes(*beat))
                targets.push_back(beat);
        }
    } else if (scope.range) {
        // A range takes normal notes (type 1) and leaves tied and dead ones alone, whereas the
        // command on the cursor string below also accepts a tied note (type 2).
        for (Json* note : scopedNotes(document, scope, true))
            if (noteType(*note) == 1)
                targets.push_back(note);
    } else {
        for (Json* note : scopedNotes(document, scope, true))
            if (noteType(*note) == 1 || noteType(*note) == 2)
                targets.push_back(note);
    }
    // An empty list must stop here: all_of is true for it, so the code below would go on to commit
    // a step that changes nothing.
    if (targets.empty())
        return;

    // Tells whether a record already has exactly the requested effect. A harmonic of another type
    // or a stroke in the other direction answers false, so the command replaces it instead of
    // clearing it.
    auto has = [&](const Json& record) {
        const Json* effect = member(record, "effect");
        if (!effect)
            return false;
        if (harmonic) {
            const Json* value = member(*effect, "harmonic");
            return value && value->is_object() && intMember(*value, "type", 0) == 1;
        }
        if (pickStroke)
            return enumField(*effect, "pickStroke", 0) == stroke;
        return flagField(*effect, key);
    };
    // A mixed selection is switched on as a whole. With vibrato on two of three notes the first
    // call sets it on all three, and the next call, finding it everywhere, clears all three.
    const bool on = !std::all_of(targets.begin(), targets.end(), [&](const Json* t) { return has(*t); });
    for (Json* target : targets) {
        Json& effect = effectOf(*target, beatEffect ? "BeatEffect" : "NoteEffect");
        if (harmonic) {
            effect["harmonic"] = on ? tavlo::gp::defaultObject("NaturalHarmonic") : Json(nullptr);
        } else if (pickStroke) {
            setEnumField(effect, "pickStroke", "BeatStrokeDirection", on ? stroke : 0);
        } else {
            // Staccato has a second part outside the effect record: the note's durationPercent is
            // halved with it and goes back to 1.0 when it is cleared. Both must change together.
            effect[key] = on;
            if (staccato)
                (*target)["durationPercent"] = on ? 0.5 : 1.0;
        }
    }
    // The targets point into the document that is moved away here, so they must not be used after
    // this call.
    host->commitEntryDocument(effectStepName(host->entryActionText(id), QStringLiteral("Note effect")), std::move(document), scope.cursor, -1);
    host->syncEntryCursorActions(true);
}

// Toggles one slide kind on the notes in scope. As with the other effects, the kind is removed if
// every note has it and is set on all of them otherwise.
void NoteEntry::slideCommand(int kind, int)
{
    if (!commandAllowed(false))
        return;
    const Scope scope = commandScope();
    Json document = editCommands.localMeasuresDocument();
    // The range takes the cursor voice only, also over whole bars.
    const std::vector<Json*> notes = scopedNotes(document, scope, false);
    if (notes.empty()) {
        host->syncEntryCursorActions(true);
        return;
    }
    const bool on = !std::all_of(notes.begin(), notes.end(), [kind](const Json* note) { return hasSlide(kind, *note); });
    for (Json* note : notes) {
        Json& effect = effectOf(*note, "NoteEffect");
        // The list is rebuilt without the slides of the requested group. With slides 1 and 3 on a
        // note, kind 2 drops 1, keeps 3 and appends itself, giving 3 and 2; calling kind 2 again
        // leaves just 3.
        Json kept = Json::array();
        if (const Json* slides = member(effect, "slides"))
            for (const Json& slide : *slides)
                if (slideGroup(slide.at("value").get<int>()) != slideGroup(kind))
                    kept.push_back(slide);
        if (on)
            kept.push_back(Json{{"$enum", "SlideType"}, {"value", kind}});
        effect["slides"] = std::move(kept);
    }
    host->commitEntryDocument(QStringLiteral("Slide"), std::move(document), scope.cursor, -1);
    host->syncEntryCursorActions(true);
    host->focusEntryEditor();
}

// Sets or clears tremolo picking of one length. If at least one note lacks this length, every note
// in scope gets it, including notes that had another one.
void NoteEntry::tremoloPickingCommand(int duration)
{
    // Only the three lengths a tremolo can have; anything else would be a
    // record the reader refuses.
    if (duration != 8 && duration != 16 && duration != 32)
        return;
    if (!commandAllowed(false))
        return;
    const Scope scope = commandScope();
    Json document = editCommands.localMeasuresDocument();
    const std::vector<Json*> notes = scopedNotes(document, scope, true);
    if (notes.empty()) {
        host->syncEntryCursorActions(true);
        return;
    }
    const bool on = !std::all_of(notes.begin(), notes.end(),
                                 [duration](const Json* note) { return hasTremoloDuration(duration, *note); });
    for (Json* note : notes) {
        Json& effect = effectOf(*note, "NoteEffect");
        if (on) {
            // Each note gets a fresh default record with its length overwritten, so nothing of an
            // earlier tremolo on the note survives.
            Json tremolo = tavlo::gp::defaultObject("TremoloPickingEffect");
            tremolo["duration"]["value"] = duration;
            effect["tremoloPicking"] = std::move(tremolo);
        } else {
            effect["tremoloPicking"] = nullptr;
        }
    }
    host->commitEntryDocument(QStringLiteral("Tremolo picking"), std::move(document), scope.cursor, -1);
    host->syncEntryCursorActions(true);
    host->focusEntryEditor();
}

// Writes the octave mark into the beat itself, not into its effect record; 0 means no mark. Note
// entry on the staff reads the same value back to shift the pitch it enters.
void NoteEntry::octaveCommand(int kind)
{
    if (!commandAllowed(true))
        return;
    const Scope scope = commandScope();
    Json document = editCommands.localMeasuresDocument();
    std::vector<Json*> targets;
    // A range leaves out beats of status 0, the empty ones. The single cursor beat is taken
    // whatever its status.
    if (scope.range) {
        for (const ScopedBeat& b : rangeBeats(document, scope))
            if (beatStatus(*b.beat) != 0)
                targets.push_back(b.beat);
    } else if (Json* measure = workingMeasure(document, scope.cursor.track, scope.cursor.bar)) {
        if (Json* beat = beatAt(*measure, scope.cursor.voice, scope.cursor.beat))
            targets.push_back(beat);
    }
    if (targets.empty())
        return;
    const bool on = !std::all_of(targets.begin(), targets.end(),
                                 [kind](const Json* beat) { return enumField(*beat, "octave", 0) == kind; });
    for (Json* beat : targets)
        setEnumField(*beat, "octave", "Octave", on ? kind : 0);
    // The scope and the targets were settled above, so dropping the selection here does not change
    // which beats are marked.
    scorePage->dropSelection();
    scorePage->update();
    host->commitEntryDocument(QStringLiteral("Octave marking"), std::move(document), scope.cursor, -1);
    host->syncEntryCursorActions(true);
    host->focusEntryEditor();
}

// Works on a copy of the cursor bar alone and ignores a selected range. The toggle is decided for
// each note or beat by itself, not jointly as in the range commands.
void NoteEntry::notationMarkCommand(const QString& id)
{
    if (!commandAllowed(true))
        return;
    const tavlo::Cursor c = cursor();
    std::optional<Json> measure = cursorMeasure(score(), c);
    Json* beat = measure ? beatAt(*measure, c.voice, c.beat) : nullptr;
    if (!beat)
        return;
    // Kept for comparison: a fingering on a string without a note leaves the beat equal, and then
    // no undo step is made.
    const Json original = *beat;
    const bool fingering = id.startsWith(QLatin1String("Fingering_"));
    if (fingering) {
        const char* key = id.startsWith(QLatin1String("Fingering_Left")) ? "leftHandFinger" : "rightHandFinger";
        const int finger = lastDigit(id);
        for (Json* note : notesOnString(*beat, c.string)) {
            Json& effect = effectOf(*note, "NoteEffect");
            // No finger is -1, because 0 is itself a possible finger number. Reading a missing
            // field as 0 would make the command clear finger 0 instead of setting it.
            setEnumField(effect, key, "Fingering", enumField(effect, key, -1) == finger ? -1 : finger);
        }
    } else {
        // Tap, slap and pop share one field, so choosing one replaces another, and choosing the
        // one already set stores 0 for none.
        const int value = id == QLatin1String("BeatEffect_Tapping") ? 1 : id == QLatin1String("BeatEffect_Slap") ? 2 : 3;
        Json& effect = effectOf(*beat, "BeatEffect");
        setEnumField(effect, "slapEffect", "SlapEffect", enumField(effect, "slapEffect", 0) == value ? 0 : value);
    }
    if (*beat == original)
        return;
    // The callback is empty because undo and redo of a mark have no cursor to put back, unlike
    // those of an entered note.
    host->entryDocument().commitMeasureSwap(fingering ? QStringLiteral("Fingering") : QStringLiteral("Tap / slap / pop"),
                                            c.track, c.bar, std::move(*measure), [](bool) {}, false, true,
                                            markStepOverhead);
    host->syncEntryCursorActions(true);
}

// Tuplet groups are found in the typed bar, but the flag belongs in the document record. The two
// sides are matched by voice and start tick, which together identify a beat within the bar.
void NoteEntry::forceTupletBracket()
{
    if (!commandAllowed(true))
        return;
    const Scope scope = commandScope();
    const tavlo::Cursor& c = scope.cursor;
    if (c.track < 0 || size_t(c.track) >= score().tracks.size())
        return;
    const tavlo::Track& track = score().tracks[size_t(c.track)];
    if (c.bar < 0 || size_t(c.bar) >= track.bars.size())
        return;
    std::optional<Json> measure = cursorMeasure(score(), c);
    if (!measure)
        return;
    const tavlo::Bar& bar = track.bars[size_t(c.bar)];
    const long cursorTick = scorePage->cursorTick();
    std::vector<std::pair<int, long>> hit;  // (voice, start) of the beats of hit groups
    for (const tavlo::BeatGroup& group : tavlo::tupletGroups(bar)) {
        // One beat in scope is enough to hit its group, and then all beats of the group are
        // collected. The flag thus stays uniform across a bracket even if the selection cuts
        // through it.
        const bool isHit = std::any_of(group.begin(), group.end(), [&](const tavlo::Beat* beat) {
            if (!scope.range)
                return beat->voice == c.voice && beat->start == cursorTick;
            return scope.contains(c.bar, beat->voice, beat->start);
        });
        if (isHit)
            for (const tavlo::Beat* beat : group)
                hit.emplace_back(beat->voice, beat->start);
    }
    std::vector<Json*> targets;
    for (int voice = 0; voice < 2; ++voice) {
        Json* beats = voiceBeats(*measure, voice);
        if (!beats)
            continue;
        for (Json& beat : *beats)
            if (std::find(hit.begin(), hit.end(), std::make_pair(voice, beatStart(beat))) != hit.end())
                targets.push_back(&beat);
    }
    // Reached when the scope touches no tuplet; without a target there is nothing to toggle.
    if (targets.empty())
        return;
    const bool on = !std::all_of(targets.begin(), targets.end(), [](const Json* beat) {
        const Json* display = member(*beat, "display");
        return display && flagField(*display, "forceBracket");
    });
    // A missing "display" record is created by the subscript, so beats without one can be marked
    // as well.
    for (Json* beat : targets)
        (*beat)["display"]["forceBracket"] = on;
    editCommands.commitSingleMeasure(QStringLiteral("Force tuplet bracket"), c.track, c.bar, std::move(*measure), c, false);
    host->syncEntryCursorActions(true);
}

// Sets the entry velocity and gives it to the notes in scope. This is no toggle: repeating the
// command writes the same value again.
void NoteEntry::dynamicCommand(const QString& id)
{
    const QString name = id.mid(8);
    const auto found = std::find_if(dynamicNames.begin(), dynamicNames.end(),
                                    [&name](const char* candidate) { return name == QLatin1String(candidate); });
    // The name is what follows the first eight characters of the id. An unknown name leaves before
    // the entry velocity is touched.
    if (found == dynamicNames.end() || !commandAllowed(false))
        return;
    // Comes before the search for notes, so the velocity is taken over even if the cursor stands
    // on no note. For "f", position 5, it is 15 + 80 = 95.
    setVelocity(15 + 16 * int(found - dynamicNames.begin()));
    const Scope scope = commandScope();
    if (scope.range) {
        Json document = editCommands.localMeasuresDocument();
        for (Json* note : scopedNotes(document, scope, true))
            (*note)["velocity"] = velocity();
        host->commitEntryDocument(QStringLiteral("Note dynamic"), std::move(document), scope.cursor, -1);
    } else {
        const tavlo::Cursor& c = scope.cursor;
        std::optional<Json> measure = cursorMeasure(score(), c);
        if (Json* beat = measure ? beatAt(*measure, c.voice, c.beat) : nullptr) {
            const Json original = *beat;
            // The whole chord or just the note on the cursor string gets the velocity, depending
            // on the dynamicsToChord setting.
            for (Json* note : dynamicsToChord() ? allNotes(*beat) : notesOnString(*beat, c.string))
                (*note)["velocity"] = velocity();
            // Notes that already had this velocity leave the beat equal to the original, and no
            // undo step is added.
            if (*beat != original)
                host->entryDocument().commitMeasureSwap(QStringLiteral("Note dynamic"), c.track, c.bar,
                                                        std::move(*measure), [](bool) {}, false, true,
                                                        markStepOverhead);
        }
    }
    host->syncEntryCursorActions(true);
    host->focusEntryEditor();
}

}  // namespace tavlo::editing
