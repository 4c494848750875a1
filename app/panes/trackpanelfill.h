#pragma once

// The track panel's content for a score: the track table (the mixer rows)
// and the track overview beside it.

#include <QColor>

#include <functional>

class QTableWidget;
class TrackOverview;

namespace tavlo {

struct Score;
class MixerPanel;

// What the filled rows call back.
struct TrackPanelCallbacks {
    // A solo ("isSolo") or mute ("isMute") button of `track` was clicked.
    std::function<void(int track, const char* key, bool on)> switchTrack;
    // The colour of `track` in the overview.
    std::function<QColor(int track)> trackColour;
};

// Fills `table` with one 24-pixel row per track of `score` (number, name,
// solo and mute buttons, port, channel, effect channel, instrument, and the
// volume and pan strips of `mixer`, the instrument cells from the tracks'
// own programs), and `overview` with the same rows and one 24-pixel column
// per bar, headed by its number with the bar's marker title as tool tip.
// The cell widgets of a previous fill go.
void fillTrackPanel(QTableWidget& table, TrackOverview& overview, const Score& score, MixerPanel& mixer,
                    const TrackPanelCallbacks& callbacks);

}  // namespace tavlo
