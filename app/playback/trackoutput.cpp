// The output a track's port plays on.

#include "mainwindow/mainwindow.h"

#include "model/access.h"

#include <algorithm>

int MainWindow::outputForTrack(const tavlo::Json& track) const
{
    const int port = track.is_object() ? tavlo::intField(track, "port", 1) : 1;
    // Ports 2 to 4 read entries 0 to 2 of playbackDevices; a port below 2 takes the single
    // playbackDevice, one above 4 the last entry.
    const QString& device = port < 2 ? preferences.playbackDevice
                                     : preferences.playbackDevices[size_t(std::min(port, 4) - 2)];
    if (device == QLatin1String("@none"))
        return -1;
    return outputDeviceId(device);
}
