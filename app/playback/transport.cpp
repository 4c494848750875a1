// Starting playback and resolving its output ports. Not built yet: the
// calls are recorded; the resolution reports what a caller prepared.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

#include <QAction>
#include "shell/assets.h"
#include "shell/icons.h"

using tavlo::recordCall;

void MainWindow::playFromCursor(bool fromStart)
{
    recordCall(QStringLiteral("playFromCursor"), {fromStart ? QStringLiteral("true") : QStringLiteral("false")});
}

std::vector<int> MainWindow::audibleTracks() const
{
    recordCall(QStringLiteral("audibleTracks"));
    std::vector<int> tracks;
    if (score)
        for (int i = 0; i < int(score->tracks.size()); ++i)
            tracks.push_back(i);
    return tracks;
}

bool MainWindow::resolveOutputDevices(const std::vector<int>& tracks, std::array<int, 4>& ids)
{
    recordCall(QStringLiteral("resolveOutputDevices"), {QString::number(tracks.size())});
    ids = resolvedOutputIds;
    return !outputResolutionFails;
}

void MainWindow::updateTransportActions()
{
    recordCall(QStringLiteral("updateTransportActions"));
    if (QAction* play = actions.value(QStringLiteral("Transport_Play"))) {
        const bool running = playing;
        play->setText(running ? QStringLiteral("Stop") : QStringLiteral("Play"));
        play->setIcon(tavlo::theme::themedIcon(tavlo::assetsDirectory()
                                               + (running ? QStringLiteral("icons/Sound_Stop.png")
                                                          : QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png"))));
    }
}
