// The music-theory members of the main window: chord shaping and the
// Transpose command.
#include "mainwindow/mainwindow.h"
#include "shell/calllog.h"

#include "dialogs/modalshift.h"
#include "dialogs/scaledetection.h"
#include "dialogs/transposedialog.h"
#include "score/tunings.h"
#include "view/scorepage.h"

#include <QSpinBox>
#include <QRadioButton>

#include <algorithm>

int MainWindow::scoreTransposition(int track) const
{
    if (!session.score || track < 0 || size_t(track) >= session.score->tracks.size())
        return 0;
    const tavlo::Track& typed = session.score->tracks[size_t(track)];
    if (typed.isPercussion)
        return 0;
    return preferences.fixedTransposition ? preferences.transpositionSemitones : tavlo::automaticTransposition(typed);
}

int MainWindow::chordShapeShift() const
{
    if (!session.score)
        return 0;
    const int track = cursorSelection().track;
    if (track < 0 || size_t(track) >= session.score->tracks.size())
        return 0;
    return scoreTransposition(track) - session.score->tracks[size_t(track)].offset;
}

tavlo::chords::Definition MainWindow::shapeChord(tavlo::chords::Definition chord) const
{
    if (!session.score)
        return chord;
    const int track = cursorSelection().track;
    if (track < 0 || size_t(track) >= session.score->tracks.size())
        return chord;
    const int root = ((chord.root + chordShapeShift()) % 12 + 12) % 12;
    chord.root = root;
    chord.bass = root;
    return chord;
}

namespace {

// The score's selection, ordered, into a range tool's selection members.
template <class Dialog>
void copySelection(const ScorePage& page, int voice, Dialog& dialog)
{
    dialog.selectionFirstBar = std::min(page.selectionAnchorBar, page.selectionEndBar);
    dialog.selectionLastBar = std::max(page.selectionAnchorBar, page.selectionEndBar);
    dialog.selectionVoice = voice;
    dialog.selectionStartTick = std::min(page.selectionAnchorTick, page.selectionEndTick);
    dialog.selectionEndTick = std::max(page.selectionAnchorTick, page.selectionEndTick);
    dialog.selectionWholeBars = page.wholeBarSelection;
}

}  // namespace

void MainWindow::openTranspose()
{
    if (!session.score)
        return;
    tavlo::Json copy = session.score->document;
    const Selection cursor = cursorSelection();
    tavlo::dialogs::Transpose dialog(copy.at("song"), cursor.track, cursor.bar, this, settingsFile);
    if (scorePage->selectionActive) {
        copySelection(*scorePage, cursor.voice, dialog);
        dialog.scope.selection->setEnabled(true);
        if (settingsFile.isEmpty() || dialog.storedScope() == tavlo::dialogs::ScopeControls::Selection)
            dialog.scope.selection->setChecked(true);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    tavlo::Json song = dialog.transposed();
    if (song == copy["song"])
        return;
    copy["song"] = std::move(song);
    commitDocument(QStringLiteral("Transpose"), std::move(copy), cursor, -1);
}

void MainWindow::openModalShift()
{
    if (!session.score || session.loading || session.saving)
        return;
    // The transpositions the score view drew the notes with: written pitch is
    // what the user reads, and the view already counts a capo-relative staff.
    std::vector<int> transpositions;
    for (size_t i = 0; i < session.score->tracks.size(); ++i)
        transpositions.push_back(scorePage->notationTransposition(int(i)));
    tavlo::Json copy = session.score->document;
    const Selection cursor = cursorSelection();
    tavlo::dialogs::ModalShift dialog(copy.at("song"), cursor.track, cursor.bar, this, settingsFile,
                                      std::move(transpositions));
    dialog.setCurrentScale(instrumentPanes.scaleRoot(), instrumentPanes.scaleType());
    if (scorePage->selectionActive) {
        copySelection(*scorePage, cursor.voice, dialog);
        dialog.scope.selection->setEnabled(true);
        if (settingsFile.isEmpty() || dialog.storedScope() == tavlo::dialogs::ScopeControls::Selection)
            dialog.scope.selection->setChecked(true);
        dialog.updateMatchingNotes();
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    copy["song"] = dialog.shifted();
    commitDocument(QStringLiteral("Modal Shift"), std::move(copy), cursor, -1);
}

void MainWindow::openIntelligentScaleDetection(std::function<void(int root, int scale)> chosen)
{
    if (!session.score || session.loading || session.saving)
        return;
    const Selection cursor = cursorSelection();
    tavlo::dialogs::IntelligentScaleDetection dialog(session.score->document.at("song"), cursor.track, cursor.bar, this);
    for (int t = 0; t < int(session.score->tracks.size()); ++t)
        dialog.transpositions.push_back(scoreTransposition(t));
    dialog.onApply = [this, chosen](int root, int scale) {
        setKeyboardScale(root, scale);
        if (chosen)
            chosen(root, scale);
    };
    if (scorePage->selectionActive) {
        copySelection(*scorePage, cursor.voice, dialog);
        dialog.selectionOnly->setEnabled(true);
        dialog.selectionOnly->setChecked(true);
    }
    dialog.exec();
}
