// The frame of every command whose work is a modal dialog: which ids are
// dialog commands, when they are refused, the one error box, and the fixed
// order in which the ids reach their handlers.

#include "dialogs/dialogframe.h"

#include "edit/template.h"
#include "shell/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"
#include "panes/instrumenttoolbar.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <set>

using tavlo::Json;

// Returns false only for an id that is not a dialog command. A refused command and one that ended
// in an exception both return true, because the dispatcher takes false as "not handled". The
// command table passes a null target; a non-null target asks for the dialog's answer instead of an
// edit.
bool MainWindow::dialogCommand(const QString& id, Json* target)
{
    if (!tavlo::isDialogCommand(id))
        return false;
    // Refuses the command without a score, or while one is being loaded or saved, since the
    // handlers read and replace the score document. Returning true here keeps the dispatcher from
    // showing its not-implemented notice.
    if (!session.score() || session.isLoading() || session.isSaving()) {
        // The click toggled a checkable action before it was refused.
        restoreDialogCheckMarks();
        return true;
    }
    try {
        // An exception thrown by a handler, such as one from a missing key in the score document,
        // stops here, so it ends as one warning box and the command still counts as handled.
        runDialogCommand(id, target);
    } catch (const std::exception& error) {
        showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
        syncCursorActions(false);
    }
    return true;
}

// Sets the marks back from the state they stand for, not by toggling again, so it gives the right
// result whether or not the click had changed them.
void MainWindow::restoreDialogCheckMarks()
{
    if (QAction* action = actionRegistry.action(QStringLiteral("Transport_Loop")))
        action->setChecked(transport.loop().enabled);
    // isVisibleTo(this) asks whether the toolbar would show together with the window, so a hidden
    // main window does not clear the mark.
    if (QAction* action = actionRegistry.action(QStringLiteral("View_DrumMachine")); action && instrumentPanes.percussionToolbar)
        action->setChecked(instrumentPanes.percussionToolbar->isVisibleTo(this));
}

// Tests the ids from top to bottom and the first match returns, so an exact id must stand above a
// prefix test that would also take it. An id that matches nothing reaches the call log at the end.
void MainWindow::runDialogCommand(const QString& id, Json* target)
{
    auto is = [&id](const char* candidate) { return id == QLatin1String(candidate); };
    const QByteArray latin = id.toLatin1();

    if (is("Tempo_StartingTempo"))
        return session.dialogs().startingTempo();
    // The result is dropped, so a false from effectDialogCommand ends the command here. The
    // general effect branch near the end goes on to the fallback in that case.
    if (is("Beat_Text"))
        return void(effectDialogCommand(id, target));
    if (is("File_Export_PDF") || is("File_Export_PNG"))
        return exportPages(is("File_Export_PNG"));
    if (is("Edit_Copy") || is("Edit_Cut") || is("Edit_Paste"))
        return clipboardCommand(id);
    if (is("BarNotation_DoubleBar") || is("BarNotation_RepeatOpen"))
        return headerToggleCommand(id);
    // One dialog serves both ids; the flag is true for the repeat close and false for the
    // alternate endings.
    if (is("BarNotation_AlternateEndings") || is("BarNotation_RepeatClose"))
        return session.dialogs().repeat(is("BarNotation_RepeatClose"));
    if (is("Transport_Loop"))
        return session.dialogs().loop();
    if (is("View_DrumMachine"))
        return drumMachineCommand();
    if (is("Tools_IntelligentScaleDetection"))
        return openIntelligentScaleDetection({});
    if (is("Tools_Scales"))
        return showKeyboardScales();
    if (is("Settings_Midi"))
        return showAudioSettings();
    if (is("Settings_Shortcuts"))
        return showShortcuts();
    if (is("File_PrintSetup") || is("File_Print") || is("File_PrintPreview"))
        return printCommand(id);
    if (is("File_Import_MIDI"))
        return importMidi();
    if (is("Track_Insert"))
        return insertTrackCommand();
    if (is("File_Export_ASCII"))
        return asciiExportCommand();
    if (is("BarNotation_TripletFeel"))
        return void(effectDialogCommand(id, target));
    if (is("BarNotation_KeySignature"))
        return session.dialogs().keySignature();
    if (is("BarNotation_ForceBreakLine") || is("BarNotation_PreventBreakLine") || is("BarNotation_ResetLineBreaks"))
        return lineBreakCommand(id);
    // A lookup decides this branch: a null row means that the id is no direction command, and the
    // tests go on.
    if (const DirectionCommand* row = findDirectionCommand(latin.toStdString()))
        return directionCommand(*row);
    if (is("Tools_ModalShift"))
        return openModalShift();
    if (is("Tools_Transpose") || is("Tools_TransposeBars"))
        return openTranspose();
    if (is("Tools_LetRingSetup"))
        return session.dialogs().selector(QStringLiteral("letRing"));
    if (is("Tools_PalmMuteSetup"))
        return session.dialogs().selector(QStringLiteral("palmMute"));
    if (is("Tools_DynamicsSetup"))
        return session.dialogs().selector(QStringLiteral("velocity"));
    if (is("Tools_AutomaticFingerPositioning") || is("Tools_ArrangeBars"))
        return session.dialogs().toolOptions(is("Tools_ArrangeBars") ? QStringLiteral("bars") : QStringLiteral("fingers"));
    if (is("Bar_Clear"))
        return session.dialogs().clearBars();
    // Takes the import and export ids left over by the exact tests above. "File_Import_MIDI" and
    // "File_Export_PDF" also start with these prefixes, so moving this test up would take them
    // from their own handlers.
    if (id.startsWith(QLatin1String("File_Import_")) || id.startsWith(QLatin1String("File_Export_")))
        return formatDialogCommand(id);
    if (is("Beat_ChordDiagram"))
        return void(chordDiagramCommand(target));
    if (is("Note_SoundDuration"))
        return noteDurationCommand(target);
    // The beat and note effect dialogs, each with its own working beat.
    if (tavlo::isBeatLevelDialogId(latin.constData()) && effectDialogCommand(id, target))
        return;
    // An id whose handler is not part of this window yet.
    tavlo::recordCall(QStringLiteral("dialogCommand"), {id});
    // Only a caller that wants an answer gets one, and only when the effectDialogAnswer service is
    // set; otherwise target keeps its value.
    if (target && services.effectDialogAnswer)
        *target = services.effectDialogAnswer(id);
}

// The action has already changed its check mark when this runs, so the toolbar follows the mark
// instead of toggling by itself.
void MainWindow::drumMachineCommand()
{
    if (!instrumentPanes.percussionToolbar)
        return;
    const bool show = isActionChecked(QStringLiteral("View_DrumMachine"));
    instrumentPanes.percussionToolbar->setVisible(show);
    if (show)
        instrumentPanes.percussionToolbar->raise();
}

// Returns the document that a beat dialog edits and reports through appended whether the cursor
// stands on no existing beat. The const at() calls throw if the cursor names a track, bar or voice
// that the document lacks.
Json MainWindow::beatWorkingDocument(const char* id, const Cursor& cursor, bool& appended) const
{
    const Json& beats = session.score()->document.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                            .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
    // With 4 beats, cursor beat 3 edits the last beat, while 4 means a new beat at the end. A
    // negative beat counts as appended too.
    appended = cursor.beat < 0 || size_t(cursor.beat) >= beats.size();
    // An appended beat gets the full document, on which finishBeatEffect then runs
    // rebuildTimeline.
    const bool sparse = !appended && tavlo::isBeatLevelDialogId(id);
    tavlo::recordCall(QStringLiteral("workingDocument"),
                      {QString::fromLatin1(id), sparse ? QStringLiteral("sparse") : QStringLiteral("full")});
    return sparse ? localMeasuresDocument() : session.score()->document;
}

void MainWindow::finishBeatEffect(const QString& id, Json* target, bool accepted, bool appended, const Json& beat,
                                  Json& working, const Cursor& cursor)
{
    // With a target the beat goes back to the caller and nothing is committed; on cancel the
    // target stays untouched.
    if (target) {
        if (accepted)
            *target = beat;
        return;
    }
    // An appended beat that still equals a fresh one of the current duration was not changed in
    // the dialog, so accepting it adds neither a beat nor an undo step.
    if (accepted && !(appended && beat == tavlo::editing::newBeat(noteEntry.duration()))) {
        // The path uses the cursor's indices, so a sparse working document must keep tracks and
        // bars at the same positions as the full one.
        Json& beats = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                          .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
        if (appended) {
            beats.push_back(beat);
            tavlo::editing::rebuildTimeline(working);
        } else {
            beats.at(size_t(cursor.beat)) = beat;
        }
        // working is moved from here on, so the caller must not read it after an accepted edit.
        commitDocument(actionUndoText(id), std::move(working), cursor, -1);
    }
    syncCursorActions(false);
}

// Uses the menu text without its mnemonic marks as the undo name, so "S&lide" gives "Slide". An id
// without an action names itself.
QString MainWindow::actionUndoText(const QString& id) const
{
    const QAction* action = actionRegistry.action(id);
    QString text = action ? action->text() : id;
    text.remove(QLatin1Char('&'));
    return text;
}
