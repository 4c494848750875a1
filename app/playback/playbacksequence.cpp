// The main window's performance cache and playback sequence.

#include "mainwindow/mainwindow.h"

#include <QAction>

tavlo::midi::Sequence MainWindow::cachedPerformance(tavlo::midi::PerformanceCache& cache, const tavlo::Score& s,
                                                    int metronomePort, const int clickKeys[2],
                                                    const int clickVelocities[2])
{
    return tavlo::midi::cachedPerformance(cache, s, metronomePort, clickKeys, clickVelocities);
}

tavlo::midi::Sequence MainWindow::buildPlaybackSequence(bool startingPlayback, bool ignoreLoop)
{
    tavlo::midi::PlaybackState state;
    state.score = session.score.get();
    state.metronomePort = preferences.metronomePort;
    state.clickKeys = preferences.metronomeNotes;
    state.clickVelocities = preferences.metronomeVelocities;
    // The toggle is the tempo-coefficient button's own action, not one of `actions`.
    state.coefficientOn = actionRegistry.tempoCoefficientToggle && actionRegistry.tempoCoefficientToggle->isChecked();
    state.coefficientPercent = tempoCoefficient;
    state.selection = storedSelection;
    return transport.buildSequence(state, startingPlayback, ignoreLoop);
}
