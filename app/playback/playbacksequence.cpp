// The sequence of the open score for the player, with the window's clicks,
// tempo coefficient and played selection.

#include "playback/transport.h"

#include "shell/preferences.h"

#include <QAction>

namespace tavlo::midi {

Sequence Transport::playbackSequence(bool startingPlayback, bool ignoreLoop)
{
    const Preferences& preferences = host->playbackPreferences();
    PlaybackState state;
    state.score = host->playedScore();
    state.metronomePort = preferences.metronomePort;
    state.clickKeys = preferences.metronomeNotes;
    state.clickVelocities = preferences.metronomeVelocities;
    // The toggle is the tempo-coefficient button's own action, not one of the window's actions.
    QAction* coefficient = host->tempoCoefficientToggle();
    state.coefficientOn = coefficient && coefficient->isChecked();
    state.coefficientPercent = coefficientPercent;
    state.selection = played;
    return buildSequence(state, startingPlayback, ignoreLoop);
}

}  // namespace tavlo::midi
