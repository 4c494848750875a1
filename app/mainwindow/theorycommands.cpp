// The theory commands of the main window: the chord diagram, Transpose,
// Modal Shift and the scale detection, each a dialog whose result becomes one
// undo step; and the window's names of the chord readout and track pitch.
#include "mainwindow/mainwindow.h"

#include "mainwindow/effectdialogs.h"
#include "dialogs/chorddialog.h"
#include "dialogs/modalshift.h"
#include "dialogs/scaledetection.h"
#include "dialogs/transposedialog.h"
#include "edit/template.h"
#include "model/access.h"
#include "theory/chorddiagrams.h"
#include "theory/trackpitch.h"
#include "view/infopanel.h"
#include "view/scorepage.h"

#include <QAction>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <exception>

namespace {

InformationPanel* chordPanel(const std::array<InformationPanel*, 8>& labels)
{
    for (InformationPanel* label : labels)
        if (label && label->objectName() == QLatin1String("StatusChord"))
            return label;
    return nullptr;
}

int shownTrack(const ScorePage* page)
{
    return page ? page->editCursor().track : 0;
}

}  // namespace

int MainWindow::scoreTransposition(int track) const
{
    return tavlo::scoreTransposition(session.score().get(), track, preferences);
}

int MainWindow::chordShapeShift() const
{
    return tavlo::chordShapeShift(session.score().get(), cursorSelection().track, preferences);
}

tavlo::chords::Definition MainWindow::shapeChord(tavlo::chords::Definition chord) const
{
    return tavlo::shapeChord(session.score().get(), cursorSelection().track, preferences, chord);
}

void MainWindow::updateChordLabel(const tavlo::chords::ChordRecognition& recognition)
{
    chordReadout.showOn(chordPanel(statusLabels), recognition,
                        tavlo::chordShapeShift(session.score().get(), shownTrack(scorePage), preferences));
}

void MainWindow::resetChordReadout()
{
    chordReadout.reset();
}

void MainWindow::updateLiveChord(long tick)
{
    if (session.score() && transport.isPlaying())
        updateChordLabel(chordReadout.livePlaybackChord(*session.score(), tick, shownTrack(scorePage),
                                                        scorePage ? scorePage->notationTranspositionList()
                                                                  : std::vector<int>{}));
}

tavlo::chords::ChordRecognition MainWindow::recognizeChordAtCursor() const
{
    return tavlo::chords::recognizeChordAtCursor(session.score().get(), scorePage);
}

namespace {

constexpr int kChordDialogStrings = 7;  // the dialog and the voicing search stop here

// Every non-null "effect"."chord" of the track's beats, in score order.
tavlo::Json usedChordsOf(const tavlo::Json& track)
{
    tavlo::Json used = tavlo::Json::array();
    const auto measures = track.find("measures");
    if (measures == track.end() || !measures->is_array())
        return used;
    for (const tavlo::Json& measure : *measures) {
        const auto voices = measure.is_object() ? measure.find("voices") : measure.end();
        if (!measure.is_object() || voices == measure.end() || !voices->is_array())
            continue;
        for (const tavlo::Json& voice : *voices) {
            const auto beats = voice.is_object() ? voice.find("beats") : voice.end();
            if (!voice.is_object() || beats == voice.end() || !beats->is_array())
                continue;
            for (const tavlo::Json& beat : *beats) {
                tavlo::Json chord = tavlo::effectMember(&beat, "chord");
                if (!chord.is_null())
                    used.push_back(std::move(chord));
            }
        }
    }
    return used;
}

}  // namespace

void MainWindow::chordDiagramCommand(tavlo::Json* target)
{
    try {
        const Cursor cursor = cursorSelection();
        const tavlo::Json& installed = session.score()->document;
        const tavlo::Json& trackRecord = installed.at("song").at("tracks").at(size_t(cursor.track));
        const tavlo::Json& beatsNow = trackRecord.at("measures").at(size_t(cursor.bar)).at("voices")
                                          .at(size_t(cursor.voice)).at("beats");
        const bool appended = cursor.beat < 0 || size_t(cursor.beat) >= beatsNow.size();
        tavlo::Json working = appended ? installed : localMeasuresDocument();
        tavlo::Json& beats = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                                 .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
        tavlo::Json beat = appended ? tavlo::editing::newBeat(noteEntry.duration()) : beats.at(size_t(cursor.beat));

        const tavlo::Track& track = session.score()->tracks.at(size_t(cursor.track));
        const int fretCount = tavlo::intField(trackRecord, "fretCount", 24);
        const tavlo::Json before = tavlo::effectMember(&beat, "chord");
        tavlo::Json chord = before;
        if (chord.is_null()) {
            const tavlo::chords::ChordRecognition recognition = recognizeChordAtCursor();
            if (recognition.found) {
                // The dialog's strings: the first ones of a longer tuning.
                const size_t strings = std::min<size_t>(track.tuning.size(), kChordDialogStrings);
                const std::vector<int> tuning(track.tuning.begin(), track.tuning.begin() + long(strings));
                std::vector<tavlo::Json> shapes =
                    tavlo::chords::voicings(recognition.definition, tuning, track.offset, 0, fretCount);
                if (!shapes.empty()) {
                    chord = std::move(shapes.front());
                    const tavlo::chords::Definition shaped = shapeChord(recognition.definition);
                    tavlo::chords::writeDefinition(chord, shaped);
                    chord["name"] = tavlo::chords::name(shaped).toStdString();
                }
            }
        }

        bool accepted = false;
        {
            ChordDiagramDialog dialog(chord, track.stringCount, this, track.tuning, track.offset,
                                      usedChordsOf(trackRecord), settingsFile, fretCount, chordShapeShift());
            dialog.audition = [this, &trackRecord](const std::vector<int>& pitches) {
                auditionChord(trackRecord, pitches);
            };
            accepted = dialog.exec() == QDialog::Accepted;
            transport.previewPlayer().stop();
            if (accepted && (!dialog.result.is_null() || !before.is_null()))
                tavlo::setEffectMember(beat, "chord", dialog.result);
            else
                accepted = false;
        }

        if (target) {
            if (accepted)
                *target = beat;
            return;
        }
        if (accepted && !(appended && beat == tavlo::editing::newBeat(noteEntry.duration()))) {
            if (appended) {
                beats.push_back(beat);
                tavlo::editing::rebuildTimeline(working);
            } else {
                beats.at(size_t(cursor.beat)) = beat;
            }
            QAction* action = actionRegistry.action(QStringLiteral("Beat_ChordDiagram"));
            QString text = action ? action->text() : QStringLiteral("Beat_ChordDiagram");
            text.remove(QLatin1Char('&'));
            commitDocument(text, std::move(working), cursor, -1);
        }
    } catch (const std::exception& error) {
        showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
    }
    if (!target)
        syncCursorActions(false);
}

namespace {

// The score's selection, ordered, into a range tool's selection members.
template <class Dialog>
void copySelection(const ScorePage& page, int voice, Dialog& dialog)
{
    dialog.selectionFirstBar = std::min(page.selection().anchorBar, page.selection().endBar);
    dialog.selectionLastBar = std::max(page.selection().anchorBar, page.selection().endBar);
    dialog.selectionVoice = voice;
    dialog.selectionStartTick = std::min(page.selection().anchorTick, page.selection().endTick);
    dialog.selectionEndTick = std::max(page.selection().anchorTick, page.selection().endTick);
    dialog.selectionWholeBars = page.selection().wholeBars;
}

}  // namespace

void MainWindow::openTranspose()
{
    if (!session.score())
        return;
    tavlo::Json copy = session.score()->document;
    const Cursor cursor = cursorSelection();
    tavlo::dialogs::Transpose dialog(copy.at("song"), cursor.track, cursor.bar, this, settingsFile);
    if (scorePage->selection().active) {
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
    if (!session.score() || session.isLoading() || session.isSaving())
        return;
    // The transpositions the score view drew the notes with: written pitch is
    // what the user reads, and the view already counts a capo-relative staff.
    std::vector<int> transpositions;
    for (size_t i = 0; i < session.score()->tracks.size(); ++i)
        transpositions.push_back(scorePage->notationTransposition(int(i)));
    tavlo::Json copy = session.score()->document;
    const Cursor cursor = cursorSelection();
    tavlo::dialogs::ModalShift dialog(copy.at("song"), cursor.track, cursor.bar, this, settingsFile,
                                      std::move(transpositions));
    dialog.setCurrentScale(instrumentPanes.scaleRoot(), instrumentPanes.scaleType());
    if (scorePage->selection().active) {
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
    if (!session.score() || session.isLoading() || session.isSaving())
        return;
    const Cursor cursor = cursorSelection();
    tavlo::dialogs::IntelligentScaleDetection dialog(session.score()->document.at("song"), cursor.track, cursor.bar, this);
    for (int t = 0; t < int(session.score()->tracks.size()); ++t)
        dialog.transpositions.push_back(scoreTransposition(t));
    dialog.onApply = [this, chosen](int root, int scale) {
        setKeyboardScale(root, scale);
        if (chosen)
            chosen(root, scale);
    };
    if (scorePage->selection().active) {
        copySelection(*scorePage, cursor.voice, dialog);
        dialog.selectionOnly->setEnabled(true);
        dialog.selectionOnly->setChecked(true);
    }
    dialog.exec();
}
