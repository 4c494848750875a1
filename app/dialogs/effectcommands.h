#pragma once

// The commands that edit one beat, the note on the cursor string, a beat
// text or a bar's triplet feel through an effect dialog: which dialog, what
// it starts from, its preview, and its result turned into one undo step.

#include "model/json.h"
#include "playback/effectpreview.h"
#include "score/cursor.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class EffectDialogBase;
class QDialog;
class QWidget;

namespace tavlo {
struct Score;
}

namespace tavlo::dialogs {

// What the effect dialog commands need of the window.
class EffectDialogHost {
public:
    // The open score; the commands run only with one.
    virtual const Score* effectScore() const = 0;
    virtual Cursor cursorSelection() const = 0;
    // The sparse document that carries the cursor track's bars.
    virtual Json localMeasuresDocument() const = 0;
    // The document a beat-level command edits at `cursor` (checked lookups);
    // `appended` when the cursor stands after the voice's last beat.
    virtual Json beatWorkingDocument(const char* id, const Cursor& cursor, bool& appended) const = 0;
    // The last step of a beat or note effect command: `target` gets the
    // accepted beat, or the beat enters `working` as one step named after
    // the action (nothing for an untouched appended beat).
    virtual void finishBeatEffect(const QString& id, Json* target, bool accepted, bool appended, const Json& beat,
                                  Json& working, const Cursor& cursor) = 0;
    // The duration record a new beat gets.
    virtual const Json& effectEntryDuration() const = 0;
    // Program names of the patch set of the track's port.
    virtual QStringList portPatchNames(const Json& track) const = 0;
    // The tick of the score cursor.
    virtual long effectCursorTick() const = 0;
    // The action's text without "&" (the id when there is no action).
    virtual QString actionUndoText(const QString& id) const = 0;
    // The edited beat or note heard with `effect` under `key` (see
    // midi::Transport::previewBeatEffect), and the end of that preview.
    virtual void previewBeatEffect(const midi::EffectPreviewContext& context, const char* key, bool beatEffect,
                                   const Json& effect, std::optional<bool> rasgueado) = 0;
    virtual void stopEffectPreview() = 0;
    // Silences the preview player without ending a dialog's preview.
    virtual void stopPreview() = 0;
    // `document` as one undo step with the cursor at `after` (`editBar` -1:
    // no bar of its own to scroll to).
    virtual void commitDocument(QString text, Json document, Cursor after, int editBar) = 0;
    // The cursor bar's record from `before` to `after` as the step "Text";
    // undo and redo put the cursor back at `cursor`.
    virtual void commitBeatText(const Json& before, const Json& after, Cursor cursor) = 0;
    // A message box over the window (a failed command: the warning "Menu
    // command" with the error text).
    virtual void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text) = 0;
    // The cursor's actions follow the edited score (false: the tool
    // choices stay as they are).
    virtual void syncCursorActions(bool adoptChoices) = 0;
    // The parent of the dialogs.
    virtual QWidget* effectParent() = 0;

protected:
    ~EffectDialogHost() = default;
};

// The beat text, triplet feel, mix table, stroke and note effect dialog
// commands at the cursor; false for other ids. With `target` the accepted
// beat goes there instead of into the score (the triplet feel and beat text
// commands always commit). A command that throws shows the error and
// changes nothing.
bool effectDialogCommand(EffectDialogHost& host, const QString& id, Json* target);

// "Note_SoundDuration": the played duration of the note on the cursor
// string, as a percent of its beat; `target` as for effectDialogCommand.
void noteDurationCommand(EffectDialogHost& host, Json* target);

// The dialog's preview plays the cursor bar with the effect under `key`
// 60 ms after the last change; its end stops the preview.
void installEffectPreview(EffectDialogHost& host, const midi::EffectPreviewContext& context,
                          EffectDialogBase& dialog, const char* key, bool beatEffect);

// Runs a note effect dialog. Without a cursor note (`note` null) OK and
// every Clear button ("EffectClear", "GraceClear") are disabled and the hint
// "Select a note on the score to apply this effect." stands above the
// dialog's last row, so only Cancel or the dialog's own preview remain.
// Returns whether the dialog was accepted.
bool runNoteEffectDialog(const Json* note, QDialog& dialog);

}  // namespace tavlo::dialogs
