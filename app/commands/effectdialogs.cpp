// The bend and tremolo bar commands, the effect preview of their dialog and
// the way a note effect dialog runs without a note.

#include "commands/effectdialogs.h"

#include "dialogs/benddialog.h"
#include "dialogs/builders.h"
#include "edit/template.h"
#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"
#include "view/scorepage.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <exception>

using tavlo::Json;

namespace tavlo {

// Without a note the dialog still opens, but its OK and clear buttons are disabled and a hint says
// why. The result is true only when the dialog was accepted.
bool runNoteEffectDialog(const Json* note, QDialog& dialog)
{
    if (!note) {
        for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
                ok->setEnabled(false);
        // The clear buttons are found by object name, so a dialog has to use one of these two
        // names for its button to be disabled here.
        for (const char* name : {"EffectClear", "GraceClear"})
            for (QAbstractButton* clear : dialog.findChildren<QAbstractButton*>(QLatin1String(name)))
                clear->setEnabled(false);
        if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) {
            QLabel* hint = dialogs::makeWrappedLabel(QStringLiteral("Select a note on the score to apply this effect."));
            hint->setObjectName(QStringLiteral("EffectNoNoteHint"));
            // The hint goes before the last layout item: with four items it is inserted at index
            // 3, and in an empty layout at 0. The layout gives the label its parent, which then
            // owns it.
            layout->insertWidget(std::max(layout->count() - 1, 0), hint);
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tavlo

namespace {

// The first note of the beat on the string, or null.
Json* noteOnString(Json& beat, int string)
{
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

namespace tavlo {

// Returns a copy, and a null value when any level is missing or of the wrong kind, so callers need
// no checks of their own before handing it to a dialog.
Json effectMember(const Json* record, const char* key)
{
    if (!record || !record->is_object())
        return Json();
    const auto effect = record->find("effect");
    if (effect == record->end() || !effect->is_object())
        return Json();
    const auto found = effect->find(key);
    return found == effect->end() ? Json() : *found;
}

// Creates the "effect" object when the record has none. A null value is stored as null; the key is
// not removed.
void setEffectMember(Json& record, const char* key, const Json& value)
{
    Json& effect = record["effect"];
    if (!effect.is_object())
        effect = Json::object();
    effect[key] = value;
}

}  // namespace tavlo

using tavlo::effectMember;
using tavlo::setEffectMember;

// False means only that the id belongs to another command. Cancelling, or an error already shown
// to the user, still returns true. With `target` the edited beat is handed to the caller and
// nothing is committed.
bool MainWindow::effectDialogCommand(const QString& id, Json* target)
{
    const bool bend = id == QLatin1String("NoteEffect_Bend");
    if (!bend && id != QLatin1String("BeatEffect_TremoloBar"))
        return false;
    try {
        const Selection cursor = cursorSelection();
        const Json& installed = score->document;
        const Json& beatsNow = installed.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                                   .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
        // The cursor may stand past the last beat of the voice. Then the dialog edits a new beat
        // that joins the voice only if the result is accepted and differs from a fresh one.
        const bool appended = cursor.beat < 0 || size_t(cursor.beat) >= beatsNow.size();
        Json working = appended ? installed : localMeasuresDocument();
        Json& beats = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures").at(size_t(cursor.bar))
                          .at("voices").at(size_t(cursor.voice)).at("beats");
        // A copy of the beat is edited, and `note` points into that copy. Writing through `note`
        // therefore changes `beat`, which must stay in place while the dialog runs.
        Json beat = appended ? tavlo::editing::newBeat(entryDuration) : beats.at(size_t(cursor.beat));
        Json* note = noteOnString(beat, cursor.string);

        // The preview callback keeps a reference to this context, and the context points to local
        // data. Both are declared before the dialogs, so they outlive them.
        EffectPreviewContext context;
        context.appended = appended;
        context.note = note;
        context.song = &working.at("song");
        context.selection = cursor;
        context.beat = &beat;

        bool accepted = false;
        if (bend) {
            BendEffectDialog dialog(effectMember(note, "bend"), false, this);
            installEffectPreview(context, dialog, "bend", false);
            accepted = tavlo::runNoteEffectDialog(note, dialog);
            // Without a note nothing is written (Clear stays possible only
            // through a caller that bypasses the disabled button).
            if (accepted && note)
                setEffectMember(*note, "bend", dialog.result);
            // Acceptance without a note is turned into a refusal, so neither `target` nor the
            // document is changed below.
            accepted = accepted && note;
        } else {
            BendEffectDialog dialog(effectMember(&beat, "tremoloBar"), true, this);
            installEffectPreview(context, dialog, "tremoloBar", true);
            accepted = dialog.exec() == QDialog::Accepted;
            if (accepted)
                setEffectMember(beat, "tremoloBar", dialog.result);
        }

        if (target) {
            if (accepted)
                *target = beat;
            return true;
        }
        // A new beat that still equals what newBeat makes carries no effect worth storing, so
        // accepting the dialog then leaves the score without an extra beat and without an undo
        // step.
        if (accepted && !(appended && beat == tavlo::editing::newBeat(entryDuration))) {
            if (appended) {
                beats.push_back(beat);
                // An added beat changes the content of the voice, so the timeline is rebuilt; a
                // replaced beat differs only in its effect and keeps its place.
                tavlo::editing::rebuildTimeline(working);
            } else {
                beats.at(size_t(cursor.beat)) = beat;
            }
            QAction* action = actions.value(id);
            QString text = action ? action->text() : id;
            // Menu texts mark their shortcut letter with an ampersand, which should not show in
            // the undo text.
            text.remove(QLatin1Char('&'));
            commitDocument(text, std::move(working), cursor, -1);
        }
    } catch (const std::exception& error) {
        showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
        syncCursorActions(false);
        return true;
    }
    if (!target)
        syncCursorActions(false);
    return true;
}

void MainWindow::installEffectPreview(const EffectPreviewContext& context, EffectDialogBase& dialog, const char* key,
                                      bool beatEffect)
{
    // `context` is captured by reference and `key` as a bare pointer, so both must live as long as
    // the dialog. The callers pass string literals as keys.
    dialog.preview = [this, &context, key, beatEffect](const Json& effect) {
        // A failing preview is dropped: nothing may leave the timer's slot.
        try {
            previewBeatEffect(context, key, beatEffect, effect);
        } catch (const std::exception&) {
        }
    };
    tavlo::dialogs::installPreviewTimer(dialog, [this] { stopEffectPreview(); });
}

void MainWindow::previewBeatEffect(const EffectPreviewContext& context, const char* key, bool beatEffect,
                                   const Json& effect)
{
    previewPlayer.stop();
    tavlo::recordCall(QStringLiteral("previewBeatEffect"),
                      {QString::fromLatin1(key), QString::fromStdString(effect.dump())});
    // An appended beat exists only in the caller's copy, not in the song, so looking it up by
    // index below would throw. A note effect also needs a note to act on. The call is recorded
    // before this check, even when nothing will play.
    if (context.appended || !context.song || (!beatEffect && !context.note))
        return;
    const Selection& at = context.selection;
    // The effect is put into a copy of the bar, so trying out values never alters the working
    // document that may be committed later.
    Json bar = context.song->at("tracks").at(size_t(at.track)).at("measures").at(size_t(at.bar));
    Json& beat = bar.at("voices").at(size_t(at.voice)).at("beats").at(size_t(at.beat));
    if (beatEffect) {
        setEffectMember(beat, key, effect);
    } else if (beat.contains("notes") && beat["notes"].is_array()) {
        // Every note of the beat on the cursor string gets the effect, whereas the command itself
        // writes to the first one found.
        for (Json& note : beat["notes"])
            if (tavlo::intField(note, "string", 0) == at.string)
                setEffectMember(note, key, effect);
    }
    const int start = tavlo::intField(beat, "start", 0);
    previewEditedBar(bar, start);
}

void MainWindow::stopEffectPreview()
{
    previewPlayer.stop();
    tavlo::recordCall(QStringLiteral("stopEffectPreview"));
}
