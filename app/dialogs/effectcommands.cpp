// The commands that edit one beat, the note on the cursor string, a beat
// text or a bar's triplet feel through an effect dialog, the wiring of those
// dialogs' preview and the way a note effect dialog runs without a note.

#include "dialogs/effectcommands.h"

#include "dialogs/benddialog.h"
#include "dialogs/brushdialog.h"
#include "dialogs/builders.h"
#include "dialogs/gracenotedialog.h"
#include "dialogs/harmonicdialog.h"
#include "dialogs/mixtabledialog.h"
#include "dialogs/textdialogs.h"
#include "dialogs/trilldialog.h"
#include "edit/barstructure.h"
#include "edit/commandframe.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "model/access.h"
#include "model/score.h"
#include "score/mixtimeline.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <exception>

using tavlo::Json;

namespace tavlo::dialogs {

// Without a note the dialog still opens so that it can be looked at, but OK and the clear buttons
// are disabled and a hint is added. Callers still test the note after a true result, because a
// dialog can be accepted by other means than its OK button.
bool runNoteEffectDialog(const Json* note, QDialog& dialog)
{
    if (!note) {
        for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
                ok->setEnabled(false);
        for (const char* name : {"EffectClear", "GraceClear"})
            for (QAbstractButton* clear : dialog.findChildren<QAbstractButton*>(QLatin1String(name)))
                clear->setEnabled(false);
        if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) {
            QLabel* hint = makeWrappedLabel(QStringLiteral("Select a note on the score to apply this effect."));
            hint->setObjectName(QStringLiteral("EffectNoNoteHint"));
            // Goes in just before the layout's last item; the max keeps the index at 0 for an
            // empty layout.
            layout->insertWidget(std::max(layout->count() - 1, 0), hint);
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tavlo::dialogs

namespace {

// The first note of the beat on the string, or null.
Json* noteOnString(Json& beat, int string)
{
    // The result points into `beat`, so it is valid only while the beat's notes array is neither
    // replaced nor resized. A note without a string number counts as string 0.
    if (!beat.is_object())
        return nullptr;
    auto notes = beat.find("notes");
    if (notes == beat.end() || !notes->is_array())
        return nullptr;
    for (Json& note : *notes)
        if (tavlo::intField(note, "string", 0) == string)
            return &note;
    return nullptr;
}

}  // namespace

using tavlo::effectMember;
using tavlo::setEffectMember;
using tavlo::dialogs::EffectDialogHost;

namespace {

// The ids that share the beat path of effectDialogCommand; an id missing here is reported as not
// handled, even if a branch exists for it.
bool isBeatEffectId(const QString& id)
{
    static const QSet<QString> ids{"NoteEffect_Bend",       "BeatEffect_TremoloBar", "Beat_MixTable",
                                   "NoteEffect_GraceNote",  "NoteEffect_Trill",      "NoteEffect_Harmonic_Artificial",
                                   "BeatEffect_Downstroke", "BeatEffect_Upstroke"};
    return ids.contains(id);
}

// The highest fret the cursor string can sound: 127 - open pitch - capo,
// held to 0..99.
int playableFretLimit(const tavlo::Track& track, int string)
{
    // An open pitch of 64 with a capo at 2 gives 127 - 64 - 2 = 61. A string outside the tuning
    // counts as pitch 0, so without a capo the limit is cut from 127 to 99.
    const int open = string >= 1 && size_t(string) <= track.tuning.size() ? track.tuning[size_t(string - 1)] : 0;
    return std::clamp(127 - open - track.offset, 0, 99);
}

// "Beat_Text": the cursor beat's text, one step "Text".
void beatTextCommand(EffectDialogHost& host)
{
    const tavlo::Cursor cursor = host.cursorSelection();
    // Works on copies of the cursor's measure only: `before` stays as the reference for the
    // comparison and the commit, `after` takes the edit.
    const Json before = host.effectScore()->document.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                            .at(size_t(cursor.bar));
    Json after = before;
    Json& beats = after.at("voices").at(size_t(cursor.voice)).at("beats");
    // A cursor past the last beat has nothing to attach a text to, so the dialog does not open.
    if (cursor.beat < 0 || size_t(cursor.beat) >= beats.size())
        return;
    Json& beat = beats.at(size_t(cursor.beat));
    TextEffectDialog dialog(beat.is_object() ? beat.value("text", Json()) : Json(), host.effectParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    beat["text"] = dialog.result;
    // An unchanged text leaves no undo step.
    if (after == before)
        return;
    host.commitBeatText(before, after, cursor);
}

// "BarNotation_TripletFeel": the cursor bar's header, spread over the
// Apply To range, one step "Triplet feel".
void tripletFeelCommand(EffectDialogHost& host)
{
    const tavlo::Cursor cursor = host.cursorSelection();
    Json working = host.effectScore()->document;
    const Json& current = host.effectScore()->document.at("song").at("measureHeaders");
    Json& headers = working.at("song").at("measureHeaders");
    TripletFeelDialog dialog(headers.at(size_t(cursor.bar)), host.effectParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Json& result = dialog.result;
    headers.at(size_t(cursor.bar)) = result;
    const int scope = dialog.applyToGroup->checkedId();
    int last = cursor.bar;
    // The range is measured on the installed headers, since the cursor bar in `working` already
    // has its new value. They are copied and filled in only when some header lacks the member.
    if (std::all_of(current.begin(), current.end(), [](const Json& h) { return h.contains("tripletFeel"); })) {
        last = tavlo::editing::applyRangeEnd(current, cursor.bar, scope, "tripletFeel");
    } else {
        // Headers without the member count as one value (null).
        Json normalized = current;
        for (Json& h : normalized)
            if (h.is_object() && !h.contains("tripletFeel"))
                h["tripletFeel"] = nullptr;
        last = tavlo::editing::applyRangeEnd(normalized, cursor.bar, scope, "tripletFeel");
    }
    // If the dialog's record has no such member, only the cursor bar changes and nothing is
    // spread.
    const auto feel = result.find("tripletFeel");
    if (feel != result.end())
        for (int b = cursor.bar + 1; b <= last; ++b)
            headers.at(size_t(b))["tripletFeel"] = *feel;
    host.commitDocument(QStringLiteral("Triplet feel"), std::move(working), cursor, -1);
}

// Runs a command that commits on its own; an error it throws is shown.
template <typename Command>
void runGuarded(EffectDialogHost& host, Command command)
{
    // The at() lookups in the commands throw on a missing member or index. Both commands edit
    // copies and commit last, so an error before the commit leaves the document as it was.
    try {
        command(host);
    } catch (const std::exception& error) {
        host.showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
    }
}

}  // namespace

namespace tavlo::dialogs {

// Returns whether the id belongs to these commands, not whether anything changed: a cancelled
// dialog still gives true. With a `target` the edited beat is handed to the caller and nothing is
// committed; the text and triplet feel commands take no notice of it and commit on their own.
bool effectDialogCommand(EffectDialogHost& host, const QString& id, Json* target)
{
    if (id == QLatin1String("Beat_Text")) {
        runGuarded(host, beatTextCommand);
        return true;
    }
    if (id == QLatin1String("BarNotation_TripletFeel")) {
        runGuarded(host, tripletFeelCommand);
        return true;
    }
    if (!isBeatEffectId(id))
        return false;
    QWidget* parent = host.effectParent();
    try {
        const Cursor cursor = host.cursorSelection();
        const Score& score = *host.effectScore();
        const Json& installed = score.document;
        const Json& beatsNow = installed.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                                   .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
        // A cursor beyond the last beat means that the effect goes on a new beat, which is added
        // only on acceptance. That case needs a full copy, because the timeline is rebuilt over
        // it; an existing beat makes do with the local measures. The same track, bar and voice
        // indices address both documents.
        const bool appended = cursor.beat < 0 || size_t(cursor.beat) >= beatsNow.size();
        Json working = appended ? installed : host.localMeasuresDocument();
        Json& beats = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures").at(size_t(cursor.bar))
                          .at("voices").at(size_t(cursor.voice)).at("beats");
        // The dialogs edit this separate copy, which goes back into `working` only at the end.
        Json beat = appended ? editing::newBeat(host.effectEntryDuration()) : beats.at(size_t(cursor.beat));
        // Points into `beat`, and is null when the cursor string has no note, as on a new beat.
        Json* note = noteOnString(beat, cursor.string);
        const Track& track = score.tracks.at(size_t(cursor.track));
        const Json& trackRecord = installed.at("song").at("tracks").at(size_t(cursor.track));

        // Holds pointers to the locals above. The preview callbacks keep a reference to it, so it
        // is declared ahead of the dialogs and outlives them.
        midi::EffectPreviewContext context;
        context.appended = appended;
        context.note = note;
        context.song = &working.at("song");
        context.selection = cursor;
        context.beat = &beat;

        bool accepted = false;
        // A note effect is written only with a note (Clear stays possible
        // only through a caller that bypasses the disabled button).
        const auto runOnNote = [&](EffectDialogBase& dialog, const char* key) {
            installEffectPreview(host, context, dialog, key, false);
            // The extra test of the note guards the write below even if the dialog was accepted
            // without one.
            accepted = runNoteEffectDialog(note, dialog) && note;
            if (accepted)
                setEffectMember(*note, key, dialog.result);
        };
        if (id == QLatin1String("NoteEffect_Bend")) {
            BendEffectDialog dialog(effectMember(note, "bend"), false, parent);
            runOnNote(dialog, "bend");
        } else if (id == QLatin1String("BeatEffect_TremoloBar")) {
            BendEffectDialog dialog(effectMember(&beat, "tremoloBar"), true, parent);
            installEffectPreview(host, context, dialog, "tremoloBar", true);
            accepted = dialog.exec() == QDialog::Accepted;
            if (accepted)
                setEffectMember(beat, "tremoloBar", dialog.result);
        } else if (id == QLatin1String("Beat_MixTable")) {
            // The dialog also gets the mix values in force at the cursor tick. This branch
            // installs no preview.
            MixTable dialog(effectMember(&beat, "mixTableChange"), host.portPatchNames(trackRecord), parent,
                            mixValuesAt(score, cursor.track, host.effectCursorTick()), track.isPercussion);
            accepted = dialog.exec() == QDialog::Accepted;
            if (accepted)
                setEffectMember(beat, "mixTableChange", dialog.result);
        } else if (id == QLatin1String("NoteEffect_GraceNote")) {
            // Written out instead of using runOnNote, because a running preview has to be stopped
            // before the dialog opens and again after it closes, and the dialog has a second
            // preview callback to fill.
            host.stopPreview();
            const int fret = note ? intField(*note, "value", 0) : 0;
            GraceNoteDialog dialog(effectMember(note, "grace"), parent, playableFretLimit(track, cursor.string), fret);
            installEffectPreview(host, context, dialog, "grace", false);
            // Takes a copy of the callback, so it must come after the installation that sets it.
            dialog.gracePreview = dialog.preview;
            accepted = runNoteEffectDialog(note, dialog) && note;
            host.stopPreview();
            if (accepted)
                setEffectMember(*note, "grace", dialog.result);
        } else if (id == QLatin1String("NoteEffect_Trill")) {
            // A note that already has a trill loses it at once without a dialog; the removal
            // counts as accepted, so it is committed like an edit.
            if (note && !effectMember(note, "trill").is_null()) {
                setEffectMember(*note, "trill", Json());
                accepted = true;
            } else {
                const int fret = note ? tavlo::intField(*note, "value", 0) : 0;
                // The trill may reach neither past the fretboard nor past the highest pitch: an
                // open 64 without a capo allows 63, and 24 frets bring the limit down to 24.
                // Without a note 99 only fills the argument.
                const int limit = note ? std::min(tavlo::intField(trackRecord, "fretCount", 24),
                                                  playableFretLimit(track, cursor.string))
                                       : 99;
                TrillDialog dialog(effectMember(note, "trill"), parent, limit, fret);
                runOnNote(dialog, "trill");
            }
        } else if (id == QLatin1String("NoteEffect_Harmonic_Artificial")) {
            // The values for a dialog opened without a note; a note replaces all four.
            int fret = 0, pitch = 0, tapFret = 12, limit = 99;
            if (note) {
                fret = tavlo::intField(*note, "value", 0);
                const int string = cursor.string;
                const int open = string >= 1 && size_t(string) <= track.tuning.size()
                                     ? track.tuning[size_t(string - 1)]
                                     : 0;
                // The sounding pitch: open 64, capo 2 and fret 5 give 71. The suggested tap fret
                // is then 17, and from fret 87 upwards it stays at 99.
                pitch = open + track.offset + fret;
                tapFret = std::min(fret + 12, 99);
                limit = playableFretLimit(track, string);
            }
            Json harmonic = effectMember(note, "harmonic");
            // A harmonic of type 1 or lower, or one without a type, is not offered for editing:
            // the dialog starts as if the note had none.
            if (!harmonic.is_object() || tavlo::intField(harmonic, "type", 1) <= 1)
                harmonic = nullptr;
            HarmonicDialog dialog(harmonic, parent, limit, tapFret, pitch, fret);
            runOnNote(dialog, "harmonic");
        } else {
            // Both stroke ids share one dialog and differ only in the direction it starts with, 2
            // for down and 1 for up. The rasgueado flag is a separate member of the beat, and
            // anything but a boolean true counts as off.
            const bool down = id == QLatin1String("BeatEffect_Downstroke");
            const Json rasgueado = effectMember(&beat, "hasRasgueado");
            BrushDialog dialog(effectMember(&beat, "stroke"), down ? 2 : 1, parent,
                               rasgueado.is_boolean() && rasgueado.get<bool>());
            installEffectPreview(host, context, dialog, "stroke", true);
            accepted = dialog.exec() == QDialog::Accepted;
            // The flag is read from the box and stored beside the stroke, as the dialog's result
            // covers only the stroke.
            if (accepted && !dialog.result.is_null()) {
                setEffectMember(beat, "hasRasgueado", dialog.rasgueadoBox->isChecked());
                setEffectMember(beat, "stroke", dialog.result);
            } else if (accepted) {
                // A null result means that the stroke was cleared. It is written as a stroke
                // record with direction 0 and value 0, not as null, and the rasgueado flag is
                // switched off with it.
                setEffectMember(beat, "hasRasgueado", false);
                setEffectMember(beat, "stroke",
                                Json{{"$type", "BeatStroke"},
                                     {"direction", {{"$enum", "BeatStrokeDirection"}, {"value", 0}}},
                                     {"value", 0}});
            }
        }

        // The caller's beat is replaced only on acceptance; after a cancel it keeps its old
        // content.
        if (target) {
            if (accepted)
                *target = beat;
            return true;
        }
        // A new beat that still equals a fresh one carries no effect, for example when an empty
        // choice was accepted, and is not added to the bar.
        if (accepted && !(appended && beat == editing::newBeat(host.effectEntryDuration()))) {
            if (appended) {
                beats.push_back(beat);
                // The added beat has no place in the timeline yet. A replaced beat only had effect
                // members changed, so that branch skips the rebuild.
                editing::rebuildTimeline(working);
            } else {
                beats.at(size_t(cursor.beat)) = beat;
            }
            host.commitDocument(host.actionUndoText(id), std::move(working), cursor, -1);
        }
    } catch (const std::exception& error) {
        // The edit was made on copies, so an error before the commit leaves the score unchanged.
        // The id still counts as handled, and the actions are synced even when a `target` was
        // given.
        host.showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
        host.syncCursorActions(false);
        return true;
    }
    // Runs after a cancel as well, so the actions match the beat again whatever the click did to
    // them.
    if (!target)
        host.syncCursorActions(false);
    return true;
}

// Sets the dialog's preview callback and then its timer. The callback keeps references to `host`
// and `context` and the bare `key` pointer, so all three must outlive the dialog; the callers pass
// string literals as keys.
void installEffectPreview(EffectDialogHost& host, const midi::EffectPreviewContext& context,
                          EffectDialogBase& dialog, const char* key, bool beatEffect)
{
    // A stroke is heard with the rasgueado box as it stands.
    const auto* brush = dynamic_cast<const BrushDialog*>(&dialog);
    // The pointer to the box is captured, not its state, so each preview reads the current tick.
    // Other dialogs pass no value at all. The box belongs to the same dialog as the callback.
    const QCheckBox* rasgueado = brush ? brush->rasgueadoBox : nullptr;
    dialog.preview = [&host, &context, key, beatEffect, rasgueado](const Json& effect) {
        // A failing preview is dropped: nothing may leave the timer's slot.
        try {
            host.previewBeatEffect(context, key, beatEffect, effect,
                                   rasgueado ? std::optional<bool>(rasgueado->isChecked()) : std::nullopt);
        } catch (const std::exception&) {
        }
    };
    // The second argument is what stops a sounding preview.
    installPreviewTimer(dialog, [&host] { host.stopEffectPreview(); });
}

}  // namespace tavlo::dialogs
