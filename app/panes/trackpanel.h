#pragma once

#include <QColor>

class QComboBox;
class QWidget;
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;
struct Preferences;

namespace tavlo {

namespace midi {
class Transport;
}

class MixerHost;

// The track panel's choice of the current track and its cells: the track
// table (properties, port and channel choosers, instrument), the track
// overview, the track chooser of the toolbar and the labels beside the score.
// Every chooser asks for one undo step through the host.
class TrackPanel {
public:
    // The window's parts the panel works with; all outlive it.
    void attach(MixerHost& host, midi::Transport& transport, const Preferences& preferences)
    {
        host_ = &host;
        transport_ = &transport;
        preferences_ = &preferences;
    }

    // Makes track `index` current (nothing outside the score's tracks): the
    // cursor moves to it on its bar, a hidden track of the multitrack view is
    // shown, and the table, chooser, overview, labels and piano roll follow.
    void selectTrack(int index);
    // The toolbar's track chooser picked `index`; ignores the chooser's own
    // echo while a choice is made.
    void chooseTrack(int index);
    // A click on the track table; the current track's instrument cell keeps
    // the cursor where it is.
    void tableClicked(int row, int column);
    // Selects `index` keeping the score's horizontal scroll and gives the
    // focus back to the editor (the piano roll in its layout).
    void selectTrackKeepingScroll(int index);
    // A double click on the track table: the properties ("#", "Name"), the
    // port and channel choosers, or the instrument.
    void tableDoubleClicked(int row, int column);
    // Asks for the MIDI port (1..4) of `row`: one undo step "Track MIDI port".
    void choosePort(int row);
    // The 16-channel menu under the "Ch1" (or with `effect` "Ch2") cell of
    // `track`: drums take channel 10 alone, the others every channel but 10.
    // The track takes the settings of a track already on the chosen channel
    // of its port, and every track linked to it by a shared channel takes
    // the same settings; one undo step.
    void chooseChannel(int track, bool effect);
    // The instrument of `track`: the mix table that switched it in force at
    // the cursor (the playhead while playing), else the instrument page of
    // the track properties.
    void editInstrument(int track);
    // A click on the overview's cell of `track` and `bar`: the cursor goes
    // there (and the playhead while playing); a cell near the view's left or
    // right edge scrolls the overview by a column.
    void overviewCellClicked(int track, int bar);
    // The colour of track `index`: its stored "color" (invalid when a part is
    // outside 0..255), otherwise a hue of its own.
    QColor colour(int index) const;

private:
    MixerHost* host_ = nullptr;
    midi::Transport* transport_ = nullptr;
    const Preferences* preferences_ = nullptr;
    bool choosingTrack_ = false;
};

}  // namespace tavlo
