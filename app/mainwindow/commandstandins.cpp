// Main-window commands whose own work lands later (dialog commands): each
// records its call.

#include "mainwindow/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"

using tavlo::recordCall;

// Tries the dialog families in turn and stops at the first that takes the id. False comes only
// from the first test; past it the result is true even when nothing was opened.
bool MainWindow::dialogCommand(const QString& id, tavlo::Json* target)
{
    if (!tavlo::isDialogCommand(id))
        return false;
    // This and the audio settings come before the score guard, so they are reached with no score
    // loaded or while a load or save runs.
    if (fileFormatCommand(id))
        return true;
    if (id == QLatin1String("Settings_Midi")) {
        showAudioSettings();
        return true;
    }
    // True here means the id is used up without effect, not that a dialog was shown.
    if (!score || loading || saving)
        return true;
    if (id == QLatin1String("Edit_Copy") || id == QLatin1String("Edit_Cut") || id == QLatin1String("Edit_Paste")) {
        tavlo::runMenuCommand(*this, [&] { clipboardCommand(id); });
        return true;
    }
    if (effectDialogCommand(id, target))
        return true;
    if (id == QLatin1String("Settings_Shortcuts")) {
        showShortcuts();
        return true;
    }
    if (id == QLatin1String("Track_Insert")) {
        insertTrackCommand();
        return true;
    }
    if (id == QLatin1String("Tools_Transpose") || id == QLatin1String("Tools_TransposeBars")) {
        openTranspose();
        return true;
    }
    if (id == QLatin1String("Tools_ModalShift")) {
        openModalShift();
        return true;
    }
    if (id == QLatin1String("Tools_Scales")) { showKeyboardScales(); return true; }
    if (id == QLatin1String("Tools_IntelligentScaleDetection")) {
        openIntelligentScaleDetection({});
        return true;
    }
    if (id == QLatin1String("Beat_ChordDiagram")) {
        chordDiagramCommand(target);
        return true;
    }
    // Only ids that no branch above took are recorded, and this happens before
    // `scoreElementDialog` gets its turn.
    recordCall(QStringLiteral("dialogCommand"), {id});
    if (scoreElementDialog(id))
        return true;
    if (id == QLatin1String("File_Import_MIDI"))
        importMidi();
    // With a target an effect dialog hands back the edited beat, or leaves
    // the target null when it is cancelled.
    if (target && effectDialogAnswer)
        *target = effectDialogAnswer(id);
    return true;
}

