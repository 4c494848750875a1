// Zooming the score view: a page-mode zoom whose cursor tail is unchanged
// only resizes the widget; everything else lays the score out again.

#include "view/scorepage.h"

#include "view/rowgeometry.h"

#include <algorithm>

using tavlo::Bar;
using tavlo::Beat;
using tavlo::Track;

bool ScorePage::cursorTailUnchanged() const
{
    bool inTail = false;
    long tick = -1;
    if (!exportMode && score && !score->tracks.empty() && currentTrack >= 0
        && currentTrack < static_cast<int>(score->tracks.size())) {
        const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
        if (cursorBar >= 0 && cursorBar < static_cast<int>(track.bars.size())) {
            const Bar& bar = track.bars[static_cast<std::size_t>(cursorBar)];
            const auto beats = std::count_if(bar.beats.begin(), bar.beats.end(),
                                             [this](const Beat& b) { return b.voice == cursorVoice; });
            tick = cursorTick();
            inTail = cursorBeat >= beats && tick > bar.start && tick < static_cast<long>(bar.start) + bar.length;
        }
    }
    if (inTail)
        return tailBar == cursorBar && tailTick == tick && tailVoice == cursorVoice && tailTicks == inputTicks;
    return tailBar == -1 && tailTick == -1;
}

void ScorePage::setZoom(double newZoom)
{
    if (newZoom == zoom)
        return;
    zoom = newZoom;
    if (!score || score->tracks.empty() || pages.empty()) {
        relayout(false, -1);
        return;
    }
    const bool unchanged = cursorTailUnchanged();
    if (unchanged && pageMode && !verticalMode && !horizontalMode) {
        // Only the size follows the zoom: the layout is in layout units.
        const double s = zoom * pageScale;
        const double m = viewMargin();
        const QRectF& last = pages.back();
        const double width = pages.front().width() * s + 2 * m;
        const double height = (last.y() + last.height()) * s + 2 * m;
        // Beyond Qt's widget size the layout fits the scale itself.
        if (width > tavlo::widgetSizeLimit || height > tavlo::widgetSizeLimit) {
            relayout(true, -1);
            return;
        }
        scaleLimit = 0.0;
        setFixedSize(tavlo::roundAway(width), tavlo::roundAway(height));
        update();
        emit layoutChanged();
        return;
    }
    relayout(unchanged, -1);
}
