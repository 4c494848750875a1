// Sounds on the preview player: the beat under the cursor after an edit (also
// what the effect dialogs' preview plays) and the auditions of the dialogs,
// played by the audition player. None of them throws: a failure plays
// nothing and the edit or the dialog goes on.

#include "playback/transport.h"

#include "shell/preferences.h"
#include "view/scorepage.h"

#include <QComboBox>

namespace tavlo::midi {

namespace {

std::vector<int> toVector(const QList<int>& pitches)
{
    return std::vector<int>(pitches.begin(), pitches.end());
}

}  // namespace

// An output is chosen in the window's list.
bool Transport::outputChosen() const
{
    const QComboBox* outputs = host->outputList();
    return outputs && outputs->currentIndex() >= 0;
}

void Transport::previewEditedBar(const Json& measure, std::int64_t tick)
{
    const Preferences& preferences = host->playbackPreferences();
    const Score* score = host->playedScore();
    if (playing || playbackSide.isSounding() || !preferences.previewNotes || !score)
        return;
    try {
        ScorePage* scorePage = host->playedPage();
        std::optional<BeatPreview> beat = auditions.editedBeat(preferences, *score, scorePage->mixChangeTimeline(),
                                                               scorePage->editCursor().track, scorePage->editCursor().bar, measure,
                                                               tick);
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

void Transport::auditionOutputDevice(const QString& device)
{
    if (!playing)
        auditions.outputDevice(device);
}

void Transport::auditionMetronomeClick(int key, int velocity)
{
    if (!playing)
        auditions.metronomeClick(host->playbackPreferences(), key, velocity);
}

void Transport::auditionScale(const QList<int>& pitches)
{
    const Score* score = host->playedScore();
    if (score && outputChosen())
        auditions.scale(host->playbackPreferences(), *score, host->playedPage()->editCursor().track, toVector(pitches));
}

void Transport::auditionChord(const Json& track, const std::vector<int>& pitches)
{
    auditions.chord(host->playbackPreferences(), track, pitches);
}

void Transport::auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank,
                                bool twelveString)
{
    auditions.pitches(host->playbackPreferences(), toVector(pitches), port, channel, program, bank, twelveString);
}

void Transport::auditionTrackPitches(const Json& track, const QList<int>& pitches, int program, bool twelveString)
{
    if (outputChosen())
        auditions.trackPitches(host->playbackPreferences(), track, toVector(pitches), program, twelveString);
}

void Transport::auditionTrackPropertiesPitches(const Json& track, const QList<int>& pitches, int program, int bank,
                                               bool twelveString)
{
    if (outputChosen())
        auditions.trackPitches(host->playbackPreferences(), track, toVector(pitches), program, bank, twelveString);
}

void Transport::auditionInstrument(const Json& track, int program, int bank)
{
    if (outputChosen())
        auditions.instrument(host->playbackPreferences(), track, program, bank);
}

}  // namespace tavlo::midi
