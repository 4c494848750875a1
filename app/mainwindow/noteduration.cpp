// "Note_SoundDuration": the played duration of the note on the cursor
// string, as a percent of its beat, in a small dialog of its own.

#include "dialogs/dialogframe.h"
#include "mainwindow/effectdialogs.h"
#include "dialogs/builders.h"
#include "edit/template.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"

#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using tavlo::Json;

// Works on copies: the beat is taken out of the working document, changed, and handed with it to
// finishBeatEffect. That call is made on acceptance and on cancel alike, and the accepted flag
// tells it which one happened.
void MainWindow::noteDurationCommand(Json* target)
{
    static const QString id = QStringLiteral("Note_SoundDuration");
    const Cursor cursor = cursorSelection();
    bool appended = false;
    Json working = beatWorkingDocument("Note_SoundDuration", cursor, appended);
    // When appended is set, a new beat with the current entry duration is used in place of the
    // lookup, whose at() calls throw for a beat that does not exist.
    Json beat = appended ? tavlo::editing::newBeat(noteEntry.duration())
                         : working.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                               .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats")
                               .at(size_t(cursor.beat));
    // Points into the local beat, so writing through it changes the beat passed on below. It stays
    // null when no note lies on the cursor's string; a note without a "string" field counts as
    // string 0.
    Json* note = nullptr;
    if (auto notes = beat.find("notes"); notes != beat.end() && notes->is_array())
        for (Json& candidate : *notes)
            if (candidate.is_object() && tavlo::intField(candidate, "string", 0) == cursor.string) {
                note = &candidate;
                break;
            }

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("NoteDurationDialog"));
    dialog.setWindowTitle(QStringLiteral("Note Duration"));
    auto* layout = new QVBoxLayout(&dialog);
    QSpinBox* percent = tavlo::dialogs::makeSpinBox("NoteDurationPercent", 5, 9999, tavlo::durationPercentShown(note));
    percent->setSingleStep(5);
    percent->setSuffix(QStringLiteral("%"));
    layout->addWidget(percent);
    layout->addWidget(tavlo::dialogs::makeWrappedLabel(QStringLiteral("Played duration relative to the beat.")));
    tavlo::dialogs::addButtonBox(&dialog, layout);

    // The dialog runs even without a note, so the extra test is what keeps the write below from
    // using a null pointer.
    const bool accepted = tavlo::runNoteEffectDialog(note, dialog) && note;
    if (accepted)
        (*note)["durationPercent"] = percent->value() / 100.0;
    finishBeatEffect(id, target, accepted, appended, beat, working, cursor);
}
