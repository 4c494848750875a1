// The window's side of the theory commands (app/theory): their dialogs, the
// forwards of their names, and the window's names of the chord readout and
// track pitch.
#include "mainwindow/mainwindow.h"

#include "dialogs/chorddialog.h"
#include "dialogs/modalshift.h"
#include "dialogs/scaledetection.h"
#include "dialogs/transposedialog.h"
#include "edit/template.h"
#include "theory/theorycommands.h"
#include "theory/trackpitch.h"
#include "view/infopanel.h"
#include "view/scorepage.h"

#include <QAction>

#include <QRadioButton>


namespace {

// Looks for the chord label among the slots, skipping empty ones. Without a match the result is
// nullptr, which the callers pass on to chordReadout as it is.
InformationPanel* chordPanel(const std::array<InformationPanel*, 8>& labels)
{
    for (InformationPanel* label : labels)
        if (label && label->objectName() == QLatin1String("StatusChord"))
            return label;
    return nullptr;
}

}  // namespace

int MainWindow::scoreTransposition(int track) const
{
    // The score goes along as a plain pointer that is null while no score is open; the preferences
    // are part of the calculation.
    return tavlo::scoreTransposition(session.score().get(), track, preferences);
}

int MainWindow::chordShapeShift() const
{
    // Takes the track from the cursor, so the result changes when the cursor moves to another
    // track. shapeChord() picks its track in the same way.
    return tavlo::chordShapeShift(session.score().get(), cursorSelection().track, preferences);
}

tavlo::chords::Definition MainWindow::shapeChord(tavlo::chords::Definition chord) const
{
    return tavlo::shapeChord(session.score().get(), cursorSelection().track, preferences, chord);
}

void MainWindow::updateChordLabel(const tavlo::chords::ChordRecognition& recognition)
{
    // Display only: the recognition is made beforehand, as in refreshChordReadout(), which passes
    // the result of recognizeChordAtCursor() straight in.
    chordReadout.showForPage(chordPanel(statusLabels), recognition, session.score().get(), scorePage, preferences);
}

void MainWindow::resetChordReadout() { chordReadout.reset(); }

void MainWindow::updateLiveChord(long tick)
{
    // The score is dereferenced in the call, so it must exist. The playing test makes a call after
    // playback has stopped do nothing, leaving the label to the delayed readout.
    if (session.score() && transport.isPlaying())
        chordReadout.showLive(chordPanel(statusLabels), *session.score(), tick, scorePage, preferences);
}

tavlo::chords::ChordRecognition MainWindow::recognizeChordAtCursor() const
{
    // Computes without touching the label, which lets a const method serve callers that only need
    // the chord.
    return tavlo::chords::recognizeChordAtCursor(session.score().get(), scorePage);
}

// --- TheoryHost -------------------------------------------------------------------

namespace {

// The score's selection into a range tool's selection members.
template <class Dialog>
void copySelection(const tavlo::ToolSelection& selection, Dialog& dialog)
{
    // Works for any dialog that has members of these names. They are plain assignments, so a
    // dialog that derives something from them has to be told separately.
    dialog.selectionFirstBar = selection.firstBar;
    dialog.selectionLastBar = selection.lastBar;
    dialog.selectionVoice = selection.voice;
    dialog.selectionStartTick = selection.startTick;
    dialog.selectionEndTick = selection.endTick;
    dialog.selectionWholeBars = selection.wholeBars;
}

// Offers the score's selection as a range tool's scope; chosen when the tool
// last used it (always without a settings file).
template <class Dialog>
void offerSelectionScope(const tavlo::ToolSelection& selection, Dialog& dialog, const QString& settingsFile)
{
    // The bounds go in before the button is checked: checking emits toggled(), and a slot
    // connected to it should find the new selection.
    copySelection(selection, dialog);
    dialog.scope.selection->setEnabled(true);
    // If another scope was stored, the selection is enabled but left unchecked. The empty file
    // name is tested first, so storedScope() is not asked without settings.
    if (settingsFile.isEmpty() || dialog.storedScope() == tavlo::dialogs::ScopeControls::Selection)
        dialog.scope.selection->setChecked(true);
}

// What the theory commands ask of `window`, made for one command.
class WindowTheoryHost final : public tavlo::TheoryHost {
public:
    // Keeps a reference only. Each command below builds its host on the stack, so the host is gone
    // before the window can be.
    explicit WindowTheoryHost(MainWindow& owner) : window(owner) {}

    // A borrowed pointer: the session keeps ownership, and the result is null while no score is
    // open.
    const tavlo::Score* theoryScore() override { return window.session.score().get(); }
    bool theoryLoadingOrSaving() override { return window.session.isLoading() || window.session.isSaving(); }
    tavlo::Cursor theoryCursor() override { return window.cursorSelection(); }
    const ScorePage& theoryPage() override { return *window.scorePage; }
    const Preferences& theoryPreferences() override { return window.preferences; }

    std::optional<tavlo::Json> transposedSong(const tavlo::Json& song, const tavlo::Cursor& cursor,
                                              const std::optional<tavlo::ToolSelection>& selection) override
    {
        tavlo::dialogs::Transpose dialog(song, cursor.track, cursor.bar, &window, window.settingsFile);
        if (selection) {
            // Without a selection this is skipped and the dialog keeps the scope it chose itself.
            offerSelectionScope(*selection, dialog, window.settingsFile);
        }
        // Cancelling gives no value, which is distinct from a song that came out unchanged. The
        // song is transposed only after acceptance.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.transposed();
    }

    std::optional<tavlo::Json> modalShiftedSong(const tavlo::Json& song, const tavlo::Cursor& cursor,
                                                std::vector<int> transpositions,
                                                const std::optional<tavlo::ToolSelection>& selection) override
    {
        tavlo::dialogs::ModalShift dialog(song, cursor.track, cursor.bar, &window, window.settingsFile,
                                          std::move(transpositions));
        // The scale in use on the instrument panes is the starting point. It is set before
        // updateMatchingNotes() below, so that the count sees both scale and selection.
        dialog.setCurrentScale(window.instrumentPanes.scaleRoot(), window.instrumentPanes.scaleType());
        if (selection) {
            offerSelectionScope(*selection, dialog, window.settingsFile);
            // offerSelectionScope() fills plain members, and checking an already checked button
            // emits nothing, so the matching notes are recomputed explicitly.
            dialog.updateMatchingNotes();
        }
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.shifted();
    }

    void detectScale(const tavlo::Json& song, const tavlo::Cursor& cursor, std::vector<int> transpositions,
                     const std::optional<tavlo::ToolSelection>& selection,
                     std::function<void(int root, int scale)> apply) override
    {
        tavlo::dialogs::IntelligentScaleDetection dialog(song, cursor.track, cursor.bar, &window);
        dialog.transpositions = std::move(transpositions);
        // There is no return value; a found scale travels through this callback, which therefore
        // has to be in place before exec().
        dialog.onApply = std::move(apply);
        if (selection) {
            // Here an existing selection is switched on each time, without asking for a remembered
            // scope.
            copySelection(*selection, dialog);
            dialog.selectionOnly->setEnabled(true);
            dialog.selectionOnly->setChecked(true);
        }
        dialog.exec();
    }

    std::optional<tavlo::Json> editedChord(const tavlo::Json& chord, int track, const tavlo::Json& trackRecord,
                                           const tavlo::Json& usedChords, int fretCount, int shapeShift) override
    {
        // at() throws for an index outside the track list, and a negative track becomes a huge
        // index that throws as well.
        const tavlo::Track& typed = window.session.score()->tracks.at(size_t(track));
        ChordDiagramDialog dialog(chord, typed.stringCount, &window, typed.tuning, typed.offset, usedChords,
                                  window.settingsFile, fretCount, shapeShift);
        // trackRecord is captured by reference. That holds because exec() returns before this
        // method does, and the dialog with its callback ends here too.
        dialog.audition = [this, &trackRecord](const std::vector<int>& pitches) {
            window.auditionChord(trackRecord, pitches);
        };
        // The outcome is stored first so that the preview is stopped after both acceptance and
        // cancelling.
        const bool accepted = dialog.exec() == QDialog::Accepted;
        window.transport.stopPreview();
        if (!accepted)
            return std::nullopt;
        return dialog.result;
    }

    tavlo::Json theoryMeasuresDocument() override { return window.localMeasuresDocument(); }
    // The new beat takes the duration currently set for note entry.
    tavlo::Json theoryNewBeat() override { return tavlo::editing::newBeat(window.noteEntry.duration()); }

    void commitTheoryDocument(const QString& text, tavlo::Json document, const tavlo::Cursor& after) override
    {
        // Hands the whole document over by move; `after` is the cursor that goes with the finished
        // edit.
        window.commitDocument(text, std::move(document), after, -1);
    }

    QString theoryActionText(const QString& id) override
    {
        const QAction* action = window.actionRegistry.action(id);
        // An unknown id gives an empty text instead of a null dereference.
        return action ? action->text() : QString();
    }

    void showTheoryWarning(const QString& title, const QString& text) override
    {
        window.showMessage(QMessageBox::Warning, title, text);
    }

    void syncTheoryCursorActions() override { window.syncCursorActions(false); }
    void setTheoryScale(int root, int scale) override { window.setKeyboardScale(root, scale); }

private:
    MainWindow& window;
};

}  // namespace

void MainWindow::chordDiagramCommand(tavlo::Json* target)
{
    // The host must outlive the temporary TheoryCommands object that refers to it, so it is a
    // named local. The other commands below follow the same pattern.
    WindowTheoryHost host(*this);
    tavlo::TheoryCommands(host).chordDiagram(target);
}

void MainWindow::openTranspose()
{
    WindowTheoryHost host(*this);
    tavlo::TheoryCommands(host).transpose();
}

void MainWindow::openModalShift()
{
    WindowTheoryHost host(*this);
    tavlo::TheoryCommands(host).modalShift();
}

// `chosen` receives the root and scale found. The keyboard scales dialog passes a function that
// selects them in itself, so detection leaves the choice of target to the caller.
void MainWindow::openIntelligentScaleDetection(std::function<void(int root, int scale)> chosen)
{
    WindowTheoryHost host(*this);
    tavlo::TheoryCommands(host).scaleDetection(std::move(chosen));
}
