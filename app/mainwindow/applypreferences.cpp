#include "mainwindow/mainwindow.h"

#include "view/textstyles.h"

// Brings the window in line with the record after the settings changed;
// `before` is the record that was in force until now.
void MainWindow::applyPreferences(const Preferences& before)
{
    Preferences withoutDelays = before;
    withoutDelays.playbackDelays = preferences.playbackDelays;
    if (withoutDelays == preferences)
        return;
    tavlo::applyScoreTextStyles(preferences.scoreFonts);
    applyViewMode();
    updateUndoMemoryLabel();
}
