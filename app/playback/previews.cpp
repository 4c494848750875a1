// Sounds on the preview player: the beat under the cursor after an edit (also
// what the effect dialogs' preview plays) and the auditions of the dialogs,
// played by the transport's audition player. None of them throws: a failure
// plays nothing and the edit or the dialog goes on.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QAbstractButton>
#include <QComboBox>

using tavlo::Json;

namespace {

std::vector<int> toVector(const QList<int>& pitches)
{
    return std::vector<int>(pitches.begin(), pitches.end());
}

// An output is chosen in the window's list.
bool outputChosen(const QComboBox* outputs)
{
    return outputs && outputs->currentIndex() >= 0;
}

}  // namespace

bool MainWindow::playOnPreview(tavlo::midi::Sequence&& sequence, int outputId)
{
    return transport.playOnPreview(std::move(sequence), outputId);
}

void MainWindow::previewEditedBar(const Json& measure, std::int64_t tick)
{
    if (transport.playing || transport.playbackPlayer.isSounding() || !preferences.previewNotes || !session.score)
        return;
    try {
        const Selection cursor = cursorSelection();
        std::optional<tavlo::midi::BeatPreview> beat = transport.auditions.editedBeat(
            preferences, *session.score, scorePage->mixTimeline, cursor.track, cursor.bar, measure, tick);
        if (!beat)
            return;
        scorePage->setProperty("PreviewCount", scorePage->property("PreviewCount").toInt() + 1);
        scorePage->setProperty("PreviewBpm", beat->tempo);
        scorePage->setProperty("PreviewAttacks", beat->attacks);
        scorePage->setProperty("PreviewTicks", qlonglong(beat->sequence.endTick));
        if (beat->output >= 0)
            playOnPreview(std::move(beat->sequence), beat->output);
    } catch (const std::exception&) {
        // The edit stands; it is only not heard.
    }
}

void MainWindow::auditionOutputDevice(const QString& device)
{
    if (!playbackActive().playing)
        transport.auditions.outputDevice(device);
}

void MainWindow::auditionMetronomeClick(int key, int velocity)
{
    if (!playbackActive().playing)
        transport.auditions.metronomeClick(preferences, key, velocity);
}

void MainWindow::auditionScale(const QList<int>& pitches)
{
    if (session.score && outputChosen(outputCombo))
        transport.auditions.scale(preferences, *session.score, scorePage->currentTrack, toVector(pitches));
}

void MainWindow::auditionChord(const Json& track, const std::vector<int>& pitches)
{
    transport.auditions.chord(preferences, track, pitches);
}

void MainWindow::auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank,
                                 bool twelveString)
{
    transport.auditions.pitches(preferences, toVector(pitches), port, channel, program, bank, twelveString);
}

void MainWindow::auditionTrackPitches(const Json& track, const QList<int>& pitches, int program, const QWidget* dialog)
{
    if (!outputChosen(outputCombo))
        return;
    const auto* box =
        dialog ? dialog->findChild<QAbstractButton*>(QStringLiteral("TrackOption_is12StringedGuitarTrack")) : nullptr;
    transport.auditions.trackPitches(preferences, track, toVector(pitches), program, box && box->isChecked());
}

void MainWindow::auditionTrackPropertiesPitches(const Json& track, const QList<int>& pitches, int program, int bank,
                                                bool twelveString)
{
    if (outputChosen(outputCombo))
        transport.auditions.trackPitches(preferences, track, toVector(pitches), program, bank, twelveString);
}

void MainWindow::auditionInstrument(const Json& track, int program, int bank)
{
    if (outputChosen(outputCombo))
        transport.auditions.instrument(preferences, track, program, bank);
}
