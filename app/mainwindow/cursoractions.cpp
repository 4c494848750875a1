// Check marks, texts and icons of the editing actions from what lies under
// the score cursor: the cursor beat of the cursor voice and its note on the
// cursor string.

#include "edit/rests.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/cursoractions.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cmath>

using tavlo::Json;

namespace {

// Sets the check marks, icons and texts of the editing actions from the score under the cursor.
// The helpers here read the JSON document without throwing: a missing member, a wrong type or a
// non-object parent gives one shared null value, so lookups can be chained and the references they
// return stay valid. MainWindow::syncCursorActions walks from song to track, bar, voice, beat and
// note this way. It sets the single actions first, because the tool groups then take their state
// from those check marks. Last it updates the entry velocity, the dynamics and the input length.
const tavlo::Json& nullJson()
{
    static const tavlo::Json value;
    return value;
}

// The member of an object, or null.
const tavlo::Json& field(const tavlo::Json& record, const char* key)
{
    // find works on objects here, so an array, a number or null ends the lookup. That lets calls
    // such as field(field(x, "a"), "b") run on when "a" is absent.
    if (!record.is_object())
        return nullJson();
    const auto it = record.find(key);
    return it == record.end() ? nullJson() : *it;
}

// Enumerations are accepted as a plain integer or as an object with a "value" member. Null, text
// and fractional numbers give the fallback, so callers pick a fallback that matches none of the
// values they test, such as -100 where 0 is a real choice.
int enumeration(const tavlo::Json& value, int fallback = 0)
{
    if (value.is_number_integer())
        return int(value.get<std::int64_t>());
    if (value.is_object() && value.contains("value"))
        return tavlo::enumValue(value);
    return fallback;
}

// Only a number stored as an integer counts: 4 gives 4, while 4.0 or "4" gives the fallback.
int integer(const tavlo::Json& value, int fallback)
{
    return value.is_number_integer() ? int(value.get<std::int64_t>()) : fallback;
}

// Only a JSON true counts. Null, a missing member and the number 1 all read as false, so an absent
// effect leaves its action unchecked.
bool flag(const tavlo::Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

}  // namespace

namespace tavlo {

// Index into "ppp" .. "fff" of an entry velocity.
int dynamicIndex(int velocity)
{
    // Leaving early keeps velocity - 7 from overflowing for values near the lowest int. The result
    // is the same 0 that the clamp gives to negative quotients.
    if (velocity < -8)
        return 0;
    // Each step covers 16 velocities: 23 gives 16 / 16 = 1 for "pp", 95 gives 88 / 16 = 5 for "f",
    // and 119 gives 112 / 16 = 7 for "fff". The clamp holds higher values at 7.
    return std::clamp((velocity - 7) / 16, 0, 7);
}

// The "Note_SoundDuration" text of a note's "durationPercent".
QString soundDurationText(const Json& note)
{
    // The default of 1.0 stands for full length and remains when there is no note, no
    // "durationPercent" or a value that is not a number.
    double p = 1.0;
    if (note.is_object()) {
        const Json& value = field(note, "durationPercent");
        if (value.is_number())
            p = value.get<double>();
    }
    // NaN and infinity must be caught before the cast below, which is undefined for them.
    if (!std::isfinite(p) || p <= 0.0)
        p = 1.0;
    // Adding 0.5 before the truncating cast rounds to the nearest percent: 0.666 becomes 66.6 +
    // 0.5 = 67.1 and shows as "67%".
    return QStringLiteral("%1%").arg(static_cast<long long>(p * 100.0 + 0.5));
}

}  // namespace tavlo

// Reads the beat and note at the cursor and pushes their state into the actions. With adoptChoices
// the tuplet and the tool group members found there also become the current choices. Without it
// those choices stay and only their marks change. The entry velocity follows the note in both
// cases.
void MainWindow::syncCursorActions(bool adoptChoices)
{
    // An id without a registered action is skipped. setChecked emits toggled but not triggered, so
    // slots connected to triggered do not run while the marks are being synchronised.
    auto check = [this](const char* id, bool on) {
        if (QAction* action = actionRegistry.action(QLatin1String(id)))
            action->setChecked(on);
    };
    // A staff cursor moved, or a note added or removed under it, may now
    // stand on a note or beside one.
    scorePage->settleStaffCursor();
    // Taken after the staff cursor has settled, so that every read below uses the final cursor
    // position.
    const ScorePage& page = *scorePage;
    check("Voice_Edit_1", page.editCursor().voice == 0);
    check("Voice_Edit_2", page.editCursor().voice == 1);
    // Without a score only the two voice actions are brought up to date. The other marks keep
    // their state.
    if (!session.score())
        return;
    updateStartingTempoButton();

    // These references point into the live document or at the shared null, so nothing is copied on
    // the way down. The document must not be changed while they are in use.
    const Json& song = field(session.score()->document, "song");
    // The const operator[] does not check for a missing key or index, so the type and the bounds
    // are tested first. The test for a negative index comes before the cast to size_t.
    const Json& trackRecord = field(song, "tracks").is_array() && page.editCursor().track >= 0
                                      && size_t(page.editCursor().track) < song["tracks"].size()
                                  ? song["tracks"][size_t(page.editCursor().track)]
                                  : nullJson();
    const Json& measures = field(trackRecord, "measures");
    const Json& measure = measures.is_array() && page.editCursor().bar >= 0 && size_t(page.editCursor().bar) < measures.size()
                              ? measures[size_t(page.editCursor().bar)]
                              : nullJson();
    const Json& voices = field(measure, "voices");
    // A negative voice turns into a huge size_t and fails the bound, which gives the null record
    // like any voice that is out of range.
    const Json& voiceRecord =
        voices.is_array() && size_t(page.editCursor().voice) < voices.size() ? voices[size_t(page.editCursor().voice)] : nullJson();
    const Json& beats = field(voiceRecord, "beats");
    const Json& beat = beats.is_array() && page.editCursor().beat >= 0 && size_t(page.editCursor().beat) < beats.size()
                           ? beats[size_t(page.editCursor().beat)]
                           : nullJson();
    const bool hasBeat = beat.is_object();
    // Status 0 is an empty beat. It exists in the list but carries no rhythm of its own, so the
    // entry duration is shown for it.
    const bool filled = hasBeat && enumeration(field(beat, "status")) != 0;
    const bool pianoRollLayout = preferences.layout == QLatin1String("PianoRoll");
    // A filled beat shows its own duration. On an empty beat, past the last beat or in the piano
    // roll the duration for the next entry is shown instead.
    const Json& duration = filled && !pianoRollLayout && field(beat, "duration").is_object() ? beat["duration"]
                                                                                             : noteEntry.duration();
    // Stays null when the cursor string carries no note. Should several notes name the same
    // string, the last one in the list is used.
    const Json* notePointer = nullptr;
    if (hasBeat && field(beat, "notes").is_array())
        for (const Json& candidate : beat["notes"])
            if (integer(field(candidate, "string"), -1) == page.editCursor().string)
                notePointer = &candidate;
    const Json& note = notePointer ? *notePointer : nullJson();
    const Json& noteEffect = field(note, "effect");
    const Json& beatEffect = field(beat, "effect");
    // Holds the note value of the tremolo strokes, where 0 means none. The values 8, 16 and 32
    // select the three tremolo actions further down.
    int tremolo = 0;
    if (!field(noteEffect, "tremoloPicking").is_null())
        tremolo = integer(field(field(field(noteEffect, "tremoloPicking"), "duration"), "value"), 0);
    // A note can have several slides at once, so they are collected as bits. The values -2 to 4
    // are moved up by 2 to bits 0 to 6: slides 1 and 3 set bits 3 and 5, which gives 8 + 32 = 40.
    int slides = 0;
    if (field(noteEffect, "slides").is_array())
        for (const Json& slide : noteEffect["slides"]) {
            // The fallback of -100 becomes -98 and fails the range test, so an unreadable entry
            // sets no bit and the shift count is never negative.
            const int v = enumeration(slide, -100) + 2;
            if (v >= 0 && v <= 6)
                slides |= 1 << v;
        }
    // While a range is selected, marks read through nEffect and bEffect are cleared, since they
    // would describe one beat and not the selection. Marks read from note and noteEffect still
    // follow the cursor unless they test range themselves.
    const bool range = page.selection().active;
    const Json& noteShown = range ? nullJson() : note;
    const Json& nEffect = field(noteShown, "effect");
    const Json& bEffect = range ? nullJson() : beatEffect;

    // Bar header.
    const Json& headers = field(song, "measureHeaders");
    const Json& header = headers.is_array() && page.editCursor().bar >= 0 && size_t(page.editCursor().bar) < headers.size()
                             ? headers[size_t(page.editCursor().bar)]
                             : nullJson();
    for (const DirectionCommand* row = directionCommandsBegin(); row != directionCommandsEnd(); ++row) {
        // A jump is kept under a different header member than a target sign, so the same sign name
        // can be told apart by its role.
        const Json& sign = field(header, row->jump ? "fromDirection" : "direction");
        const Json& name = field(sign, "name");
        check(row->id, !sign.is_null() && name.is_string() && name.get<std::string>() == row->sign);
    }
    // The line break comes from the bars of the score model, not from the JSON header, and belongs
    // to the cursor's track. 1 forces a break and 2 prevents one, so at most one of the two
    // actions is checked.
    int lineBreak = 0;
    if (page.editCursor().track >= 0 && page.editCursor().track < int(session.score()->tracks.size())) {
        const auto& bars = session.score()->tracks[size_t(page.editCursor().track)].bars;
        if (page.editCursor().bar >= 0 && page.editCursor().bar < int(bars.size()))
            lineBreak = bars[size_t(page.editCursor().bar)].lineBreak;
    }
    check("BarNotation_DoubleBar", flag(field(header, "hasDoubleBar")));
    check("BarNotation_ForceBreakLine", lineBreak == 1);
    check("BarNotation_PreventBreakLine", lineBreak == 2);
    check("BarNotation_RepeatOpen", flag(field(header, "isRepeatOpen")));
    // -1 stands for no repeat close, and 0 already counts as one. repeatDialog writes the same -1
    // to remove it.
    check("BarNotation_RepeatClose", integer(field(header, "repeatClose"), -1) >= 0);
    check("BarNotation_AlternateEndings", integer(field(header, "repeatAlternative"), 0) != 0);

    // Without a beat the value is -1, and a beat without the member gives 0. Neither matches one
    // of the four octave actions.
    const int octave = hasBeat ? enumeration(field(beat, "octave")) : -1;
    check("Note_8va", octave == 1);
    check("Note_15ma", octave == 2);
    check("Note_8vb", octave == 3);
    check("Note_15mb", octave == 4);

    static const std::array<std::pair<const char*, int>, 7> durations{{{"Rhythm_Whole", 1},
                                                                       {"Rhythm_Half", 2},
                                                                       {"Rhythm_Quarter", 4},
                                                                       {"Rhythm_Eighth", 8},
                                                                       {"Rhythm_Sixteenth", 16},
                                                                       {"Rhythm_ThirtySecond", 32},
                                                                       {"Rhythm_SixtyFourth", 64}}};
    // A duration without a readable value counts as a quarter note. A value outside the table
    // leaves all seven actions unchecked.
    const int durationValue = integer(field(duration, "value"), 4);
    for (const auto& [id, value] : durations)
        check(id, durationValue == value);

    check("NoteEffect_HammerOnPullOff", flag(field(nEffect, "hammer")));
    check("NoteEffect_PalmMute", flag(field(nEffect, "palmMute")));
    check("NoteEffect_Staccato", flag(field(nEffect, "staccato")));
    check("NoteEffect_Vibrato", flag(field(nEffect, "vibrato")));
    check("BeatEffect_WideVibrato", flag(field(bEffect, "vibrato")));
    check("BeatEffect_FadeIn", flag(field(bEffect, "fadeIn")));
    // Bend, trill and tremolo bar are records without an on or off flag, so being present and not
    // null is what marks them as set.
    check("NoteEffect_Bend", !field(nEffect, "bend").is_null());
    check("NoteEffect_Trill", !field(nEffect, "trill").is_null());
    const Json& harmonic = field(nEffect, "harmonic");
    const int harmonicType = enumeration(field(harmonic, "type"));
    // Any harmonic other than type 1 falls under the artificial action, including one without a
    // readable type, which reads as 0.
    check("NoteEffect_Harmonic_Artificial", !harmonic.is_null() && harmonicType != 1);
    check("NoteEffect_Harmonic_Natural", harmonic.is_object() && harmonicType == 1);
    check("BeatEffect_TremoloBar", !field(bEffect, "tremoloBar").is_null());
    const int stroke = enumeration(field(field(bEffect, "stroke"), "direction"));
    check("BeatEffect_Upstroke", stroke == 1);
    check("BeatEffect_Downstroke", stroke == 2);
    const int pickStroke = enumeration(field(bEffect, "pickStroke"));
    check("BeatEffect_PickStroke_Up", pickStroke == 1);
    check("BeatEffect_PickStroke_Down", pickStroke == 2);

    // The bracket action is checked only when a selection within one bar holds at least one tuplet
    // beat and every such beat has its bracket forced. Three triplet beats with two forced leave
    // it unchecked.
    bool forceBracket = false;
    if (range && page.selection().anchorBar == page.selection().endBar) {
        const Json& selectedMeasure = measures.is_array() && page.selection().anchorBar >= 0
                                              && size_t(page.selection().anchorBar) < measures.size()
                                          ? measures[size_t(page.selection().anchorBar)]
                                          : nullJson();
        const Json& selectedVoices = field(selectedMeasure, "voices");
        bool anyTuplet = false;
        bool allForced = true;
        // At most the first two voices are examined. A selection of whole bars covers both, any
        // other selection only the cursor's voice.
        for (size_t v = 0; selectedVoices.is_array() && v < selectedVoices.size() && v < 2; ++v) {
            if (!page.selection().wholeBars && int(v) != page.editCursor().voice)
                continue;
            const Json& list = field(selectedVoices[v], "beats");
            if (!list.is_array())
                continue;
            for (const Json& candidate : list) {
                if (enumeration(field(candidate, "status")) == 0
                    || !page.selectionContains(page.selection().anchorBar, integer(field(candidate, "start"), 0)))
                    continue;
                const Json& tuplet = field(field(candidate, "duration"), "tuplet");
                // Equal numbers, or a missing tuplet that defaults to 1 and 1, mean plain rhythm.
                // Such a beat must not count against allForced, while a 3 in 2 triplet goes on to
                // be tested.
                if (integer(field(tuplet, "enters"), 1) == integer(field(tuplet, "times"), 1))
                    continue;
                anyTuplet = true;
                allForced = allForced && flag(field(field(candidate, "display"), "forceBracket"));
            }
        }
        forceBracket = anyTuplet && allForced;
    }
    check("Note_ForceTupletBracket", forceBracket);
    check("Note_Tie", !range && notePointer && enumeration(field(note, "type")) == 2);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i <= 4; ++i) {
            const QString id = QStringLiteral("Fingering_%1%2").arg(side == 0 ? "Left" : "Right").arg(i);
            // The fallback must lie outside 0 to 4, because 0 is a finger choice of its own: a
            // note without fingering would otherwise check the action ending in 0.
            const int finger = enumeration(field(noteEffect, side == 0 ? "leftHandFinger" : "rightHandFinger"), -100);
            if (QAction* action = actionRegistry.action(id))
                action->setChecked(!range && notePointer && finger == i);
        }
    const int slap = range || !hasBeat ? 0 : enumeration(field(beatEffect, "slapEffect"));
    check("BeatEffect_Tapping", slap == 1);
    check("BeatEffect_Slap", slap == 2);
    check("BeatEffect_Pop", slap == 3);

    // The wah state is read only with the cursor in voice 0. In voice 1 the four wah actions are
    // all unchecked.
    const Json& mix = field(beatEffect, "mixTableChange");
    const Json& wah = page.editCursor().voice == 0 && hasBeat && !mix.is_null() && field(mix, "wah").is_object()
                          ? mix["wah"]
                          : nullJson();
    // -100 means that there is no wah value. Only 0, 100 and -2 have an action, so a value such as
    // 50 checks none of the three.
    const int wahValue = wah.is_object() ? integer(field(wah, "value"), -100) : -100;
    check("WahWah_Open", wahValue == 0);
    check("WahWah_Close", wahValue == 100);
    check("WahWah_Off", wahValue == -2);
    check("WahWah_On", flag(field(wah, "display")));

    check("NoteEffect_Accent", flag(field(nEffect, "accentuatedNote")));
    check("NoteEffect_HeavyAccent", flag(field(nEffect, "heavyAccentuatedNote")));
    check("NoteEffect_LetRing", flag(field(nEffect, "letRing")));
    check("Rhythm_Dotted", flag(field(duration, "isDotted")));

    if (actionRegistry.tupletToggle()) {
        const Json& tuplet = field(duration, "tuplet");
        const int e = integer(field(tuplet, "enters"), 1);
        const int t = integer(field(tuplet, "times"), 1);
        // A beat in 3 in 2 makes 3 the tuplet for the next entry and gives the toggle that icon
        // and tooltip. Plain rhythm, or a number without a choice action, leaves the earlier
        // choice in place so that the toggle can bring it back.
        if (adoptChoices && e != t && (actionRegistry.tupletChoice(e) != nullptr)) {
            noteEntry.setTuplet(e);
            QAction* choice = actionRegistry.tupletChoice(e);
            actionRegistry.tupletToggle()->setIcon(choice->icon());
            actionRegistry.tupletToggle()->setToolTip(QStringLiteral("Toggle %1-tuplet").arg(e));
            choice->setChecked(true);
        }
        actionRegistry.tupletToggle()->setChecked(e != t);
    }
    check("Rhythm_Rest", filled && enumeration(field(beat, "status")) == 2);
    check("NoteEffect_DeadNote", notePointer && enumeration(field(note, "type")) == 3);
    check("NoteEffect_GraceNote", !field(noteEffect, "grace").is_null());
    check("NoteEffect_GhostNote", flag(field(noteEffect, "ghostNote")));
    if (QAction* action = actionRegistry.action(QStringLiteral("Note_SoundDuration"))) {
        const QString text = tavlo::soundDurationText(note);
        // The toolbar buttons are fitted again only when the text differs, as this runs for every
        // synchronisation.
        if (action->text() != text) {
            action->setText(text);
            fitToolbarTextButtons();
        }
    }
    static const std::array<std::pair<const char*, int>, 6> slideIds{{{"NoteEffect_LegatoSlide", 2},
                                                                      {"NoteEffect_ShiftSlide", 1},
                                                                      {"NoteEffect_SlideIntoBelow", -1},
                                                                      {"NoteEffect_SlideIntoAbove", -2},
                                                                      {"NoteEffect_SlideOutDown", 3},
                                                                      {"NoteEffect_SlideOutUp", 4}}};
    // Reads back the bits collected above with the same offset of 2: the legato slide with value 2
    // is bit 4.
    for (const auto& [id, value] : slideIds)
        check(id, (slides >> (value + 2)) & 1);
    check("NoteEffect_TremoloPicking_1", tremolo == 8);
    check("NoteEffect_TremoloPicking_2", tremolo == 16);
    check("NoteEffect_TremoloPicking_3", tremolo == 32);

    for (std::size_t index = 0; index < actionRegistry.toolChoiceGroups().size(); ++index) {
        const ToolChoiceGroup& group = actionRegistry.toolChoiceGroups()[index];
        QString chosen;
        for (const QString& member : std::as_const(group.members)) {
            const QAction* action = actionRegistry.action(member);
            // The first checked member is taken, but the group's current member replaces it if
            // that is checked too. With several slides on one note the button thus keeps showing
            // the current one.
            if (action && action->isChecked() && (chosen.isEmpty() || member == group.current))
                chosen = member;
        }
        // The choice is set before group.current is read for the toggle's icon, tooltip and menu
        // below.
        if (adoptChoices && !chosen.isEmpty())
            actionRegistry.setToolChoice(int(index), chosen);
        if (!group.toggle)
            continue;
        if (const QAction* current = actionRegistry.action(group.current)) {
            // Comparing the cache keys avoids setting an icon that is already shown.
            if (current->icon().cacheKey() != group.toggle->icon().cacheKey())
                group.toggle->setIcon(current->icon());
            group.toggle->setToolTip(group.toggle->objectName() == QLatin1String("TremoloPickingToggle")
                                         ? QStringLiteral("Tremolo Picking")
                                         : current->text());
        }
        // The toggle is on when a member of the group applies at the cursor, even if that is not
        // the member whose icon it shows.
        group.toggle->setChecked(!chosen.isEmpty());
        if (auto* menu = qobject_cast<QMenu*>(group.menu)) {
            const bool slideGroup = group.toggle->objectName() == QLatin1String("SlideToggle");
            for (QAction* entry : menu->actions()) {
                const QString member = entry->data().toString();
                // Slides can be combined, so each menu entry mirrors its own action. In the other
                // groups one entry is ticked, the current choice, whether or not it applies at the
                // cursor.
                if (slideGroup) {
                    const QAction* action = actionRegistry.action(member);
                    entry->setChecked(action && action->isChecked());
                } else {
                    entry->setChecked(member == group.current);
                }
            }
        }
    }

    // The next entered note takes over the velocity of the note under the cursor, with 95 when it
    // has no integer velocity. Without a note the entry velocity stays, and the dynamics below
    // show that.
    if (notePointer)
        noteEntry.setVelocity(integer(field(note, "velocity"), 95));
    static const std::array<const char*, 8> dynamics{"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    const int k = tavlo::dynamicIndex(noteEntry.velocity());
    for (int i = 0; i < 8; ++i)
        if (QAction* action = actionRegistry.action(QStringLiteral("Dynamic_") + QLatin1String(dynamics[size_t(i)])))
            action->setChecked(i == k);
    check("Dynamic_ApplyToChord", noteEntry.dynamicsToChord());

    try {
        // A duration that cannot be converted must not stop the synchronisation halfway, so the
        // exception is caught and the input length becomes 960 ticks.
        scorePage->setInputTicks(duration.is_object() ? tavlo::durationTicks(duration).first : 960);
    } catch (const std::exception&) {
        scorePage->setInputTicks(960);
    }
    // Notes drawn in the piano roll take the entry duration.
    if (pianoRoll && pianoRollLayout) {
        // The length is held to at least one tick, so a drawn note never gets a length of zero.
        const int ticks = std::max(1, tavlo::editing::durationRecordTicks(noteEntry.duration()));
        // The settings are applied again only when the length has really changed.
        if (pianoRoll->defaultLength != ticks) {
            pianoRoll->defaultLength = ticks;
            pianoRoll->applySettings();
        }
    }
    scorePage->updateLayoutForCursor();
    updateActions();
}
