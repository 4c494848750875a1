// "Note_SoundDuration": the played duration of the note on the cursor
// string, as a percent of its beat, in a small dialog of its own.

#include "dialogs/builders.h"
#include "dialogs/effectcommands.h"
#include "edit/commandframe.h"
#include "edit/template.h"
#include "model/access.h"

#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlo::dialogs {

// The beat is a copy, taken from the working document or made new when the command appends one.
// The chosen note is a pointer into that copy, so its notes array must not be resized or replaced
// while the dialog is open. The host gets the copy back in finishBeatEffect whether or not the
// user accepted.
void noteDurationCommand(EffectDialogHost& host, Json* target)
{
    static const QString id = QStringLiteral("Note_SoundDuration");
    const Cursor cursor = host.cursorSelection();
    bool appended = false;
    Json working = host.beatWorkingDocument("Note_SoundDuration", cursor, appended);
    Json beat = appended ? editing::newBeat(host.effectEntryDuration())
                         : working.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                               .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats")
                               .at(size_t(cursor.beat));
    // Stays null when the beat has no notes array or no note on the cursor string; the first match
    // wins.
    Json* note = nullptr;
    if (auto notes = beat.find("notes"); notes != beat.end() && notes->is_array())
        for (Json& candidate : *notes)
            if (candidate.is_object() && intField(candidate, "string", 0) == cursor.string) {
                note = &candidate;
                break;
            }

    QDialog dialog(host.effectParent());
    dialog.setObjectName(QStringLiteral("NoteDurationDialog"));
    dialog.setWindowTitle(QStringLiteral("Note Duration"));
    auto* layout = new QVBoxLayout(&dialog);
    QSpinBox* percent = makeSpinBox("NoteDurationPercent", 5, 9999, durationPercentShown(note));
    percent->setSingleStep(5);
    percent->setSuffix(QStringLiteral("%"));
    layout->addWidget(percent);
    layout->addWidget(makeWrappedLabel(QStringLiteral("Played duration relative to the beat.")));
    addButtonBox(&dialog, layout);

    // The dialog runs even without a note, but OK then counts as not accepted, so the write below
    // cannot reach a null pointer.
    const bool accepted = runNoteEffectDialog(note, dialog) && note;
    // The field holds a ratio, not a percent: 150 in the box is stored as 1.5.
    if (accepted)
        (*note)["durationPercent"] = percent->value() / 100.0;
    host.finishBeatEffect(id, target, accepted, appended, beat, working, cursor);
}

}  // namespace tavlo::dialogs
