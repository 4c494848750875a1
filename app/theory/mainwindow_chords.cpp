// The main window's chord readout: the label text and the live readout
// during playback.
#include "mainwindow/mainwindow.h"

#include "view/infopanel.h"
#include "view/scorepage.h"

namespace {

// Null slots in the array are skipped and the first match wins. The result is null when no panel
// has that object name, so callers test it before use.
InformationPanel* chordPanel(const std::array<InformationPanel*, 8>& labels)
{
    for (InformationPanel* label : labels)
        if (label && label->objectName() == QLatin1String("StatusChord"))
            return label;
    return nullptr;
}

}  // namespace

void MainWindow::updateChordLabel(const tavlo::chords::ChordRecognition& recognition)
{
    InformationPanel* label = chordPanel(statusLabels);
    QString text;
    tavlo::chords::ChordReadoutState& memory = chordReadout;
    if (!recognition.found) {
        // Forgetting the remembered chord here makes the next recognized chord rewrite the text,
        // even if it is the same one that stood there before the dash.
        memory.labelValid = false;
        text = QStringLiteral("\u2014");
    } else {
        const int track = scorePage ? scorePage->currentTrack : 0;
        const int capo = score && track >= 0 && size_t(track) < score->tracks.size()
                             ? score->tracks[size_t(track)].offset
                             : 0;
        const tavlo::chords::Definition& d = recognition.definition;
        // The sum can be negative, so it is wrapped twice: with transposition 0, root 0 and capo
        // 2, -2 % 12 is -2, plus 12 gives 10.
        const int root = ((scoreTransposition(track) + d.root - capo) % 12 + 12) % 12;
        if (memory.labelValid && memory.labelRoot == root && memory.labelType == d.type
            && memory.labelSharp == d.sharp)
            return;
        memory.labelValid = true;
        memory.labelRoot = root;
        memory.labelType = d.type;
        memory.labelSharp = d.sharp;
        tavlo::chords::Definition shown = d;
        shown.root = root;
        // The bass follows the shifted root, since d.bass still refers to the unshifted chord.
        shown.bass = root;
        text = tavlo::chords::name(shown);
    }
    if (label && label->text() != text)
        label->setText(text);
}

void MainWindow::resetChordReadout()
{
    chordReadout.reset();
}

void MainWindow::updateLiveChord(long tick)
{
    if (!score || !playing)
        return;
    // The first update of a playback run clears the state, so the tracker does not carry over
    // chords from before it.
    if (!chordReadout.livePlaying) {
        chordReadout.reset();
        chordReadout.livePlaying = true;
    }
    const tavlo::chords::ChordRecognition now = tavlo::chords::recognize(*score, tick, tick, false);
    const tavlo::chords::TrackedChord shown = chordReadout.tracker.feed(
        tick, now, now.definition.root, now.definition.type, now.found, now.barStart);
    // The label is built from the tracker's answer, not from the raw recognition. When the tracker
    // holds no chord, found stays false and updateChordLabel shows the dash.
    tavlo::chords::ChordRecognition label;
    label.found = shown.hasChord;
    if (shown.hasChord) {
        label.definition.root = shown.root;
        label.definition.bass = shown.root;
        label.definition.type = shown.type;
        label.definition.sharp = tavlo::chords::firstMatchingOnset(
            *score, scorePage ? scorePage->currentTrack : 0, shown.root, tick, tick, false);
    }
    updateChordLabel(label);
}
