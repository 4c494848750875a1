// The main window's chord readout (the label text and the live readout
// during playback) and the chord diagram command.
#include "mainwindow/mainwindow.h"

#include "mainwindow/effectdialogs.h"
#include "edit/template.h"
#include "model/access.h"
#include "theory/chorddiagrams.h"
#include "dialogs/chorddialog.h"
#include "view/infopanel.h"
#include "view/scorepage.h"

#include <QAction>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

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
    int root = 0;
    if (recognition.found) {
        const int track = scorePage ? scorePage->currentTrack : 0;
        const int capo = session.score && track >= 0 && size_t(track) < session.score->tracks.size()
                             ? session.score->tracks[size_t(track)].offset
                             : 0;
        root = ((scoreTransposition(track) + recognition.definition.root - capo) % 12 + 12) % 12;
    }
    const std::optional<QString> text = chordReadout.labelText(recognition, root);
    if (text && label && label->text() != *text)
        label->setText(*text);
}

void MainWindow::resetChordReadout()
{
    chordReadout.reset();
}

void MainWindow::updateLiveChord(long tick)
{
    if (!session.score || !transport.playing)
        return;
    const tavlo::chords::ChordRecognition now = tavlo::chords::recognize(*session.score, tick, tick, false);
    const tavlo::chords::TrackedChord shown = chordReadout.followPlayback(tick, now);
    tavlo::chords::ChordRecognition label;
    label.found = shown.hasChord;
    if (shown.hasChord) {
        label.definition.root = shown.root;
        label.definition.bass = shown.root;
        label.definition.type = shown.type;
        label.definition.sharp = tavlo::chords::firstMatchingOnset(
            *session.score, scorePage ? scorePage->currentTrack : 0, shown.root, tick, tick, false,
            scorePage ? scorePage->notationTranspositions : std::vector<int>{});
    }
    updateChordLabel(label);
}

tavlo::chords::ChordRecognition MainWindow::recognizeChordAtCursor() const
{
    tavlo::chords::ChordRecognition recognition;
    if (!session.score || !scorePage)
        return recognition;
    const ScorePage& page = *scorePage;
    long from = page.cursorTick();
    long to = from;
    if (page.selectionActive) {
        from = std::min(page.selectionAnchorTick, page.selectionEndTick);
        to = std::max(page.selectionAnchorTick, page.selectionEndTick);
    }
    recognition = tavlo::chords::recognize(*session.score, from, to, page.selectionActive);
    if (recognition.found)
        recognition.definition.sharp = tavlo::chords::firstMatchingOnset(
            *session.score, page.currentTrack, recognition.definition.root, from, to, page.selectionActive,
            page.notationTranspositions);
    return recognition;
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
        const Selection cursor = cursorSelection();
        const tavlo::Json& installed = session.score->document;
        const tavlo::Json& trackRecord = installed.at("song").at("tracks").at(size_t(cursor.track));
        const tavlo::Json& beatsNow = trackRecord.at("measures").at(size_t(cursor.bar)).at("voices")
                                          .at(size_t(cursor.voice)).at("beats");
        const bool appended = cursor.beat < 0 || size_t(cursor.beat) >= beatsNow.size();
        tavlo::Json working = appended ? installed : localMeasuresDocument();
        tavlo::Json& beats = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                                 .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
        tavlo::Json beat = appended ? tavlo::editing::newBeat(noteEntry.duration) : beats.at(size_t(cursor.beat));

        const tavlo::Track& track = session.score->tracks.at(size_t(cursor.track));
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
            transport.previewPlayer.stop();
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
        if (accepted && !(appended && beat == tavlo::editing::newBeat(noteEntry.duration))) {
            if (appended) {
                beats.push_back(beat);
                tavlo::editing::rebuildTimeline(working);
            } else {
                beats.at(size_t(cursor.beat)) = beat;
            }
            QAction* action = actionRegistry.actions.value(QStringLiteral("Beat_ChordDiagram"));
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
