// Keeping the mixer's instrument column and the instrument panes in step
// with a score tick. Not built yet: the calls are recorded.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

#include <algorithm>

void MainWindow::refreshMixerInstruments(long tick)
{
    tavlo::recordCall(QStringLiteral("refreshMixerInstruments"), {QString::number(tick)});
}

void MainWindow::refreshInstrumentViews(long tick, bool useTick)
{
    tavlo::recordCall(QStringLiteral("refreshInstrumentViews"),
                      {QString::number(tick), useTick ? QStringLiteral("true") : QStringLiteral("false")});
}

void MainWindow::setKeyboardScale(int root, int scale)
{
    keyboardScaleRoot = root;
    keyboardScaleType = scale;
    tavlo::recordCall(QStringLiteral("setKeyboardScale"), {QString::number(root), QString::number(scale)});
}

QStringList MainWindow::portPatchNames(const tavlo::Json& track) const
{
    int port = 1;
    if (track.is_object()) {
        const auto it = track.find("port");
        if (it != track.end() && it->is_number_integer())
            port = it->get<int>();
    }
    port = std::clamp(port, 1, 4);
    if (patchCatalogue) {
        if (const tavlo::PatchEntry* entry = patchCatalogue->find(preferences.playbackPatches[size_t(port - 1)]))
            return entry->programNames;
        if (!patchCatalogue->entries.isEmpty())
            return patchCatalogue->entries.front().programNames;
    }
    return {};
}
