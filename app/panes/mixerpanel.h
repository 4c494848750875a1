#pragma once

#include "model/json.h"
#include "score/cursor.h"
#include "panes/trackpanel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>

class MemoryUndoStack;
class QComboBox;
class QSlider;
class QTableWidget;
class QWidget;
class ScorePage;
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;
struct Preferences;

namespace tavlo::midi {
class Transport;
}

namespace tavlo {

struct PatchCatalogue;
struct Score;
struct Track;

// What the track mixer needs of the window that holds it.
class MixerHost {
public:
    // The open score; null without one.
    virtual Score* mixerScore() const = 0;
    // A load or a save runs: the mixer neither sends nor edits.
    virtual bool mixerLocked() const = 0;
    // The track table (its rows are the score's tracks); may be null.
    virtual QTableWidget* mixerTable() const = 0;
    // A slider of the window by object name, for a row the table does not hold.
    virtual QSlider* findMixerSlider(const QString& name) const = 0;
    // The score view, whose mix timeline follows the mixer's edits.
    virtual ScorePage* mixerPage() const = 0;
    // The installed patch sets; may be null.
    virtual const PatchCatalogue* mixerPatches() const = 0;
    // The preview output that plays `track` (-1: none).
    virtual int mixerPreviewOutput(const Json& track) const = 0;
    // A mixer edit was applied or taken back (the window title shows it).
    virtual void mixerEdited() = 0;
    // An instrument label was made (counted for the tests).
    virtual void mixerLabelMade() const = 0;

    // The track panel's widgets beside the table; any may be null.
    virtual TrackOverview* trackOverviewTable() const = 0;
    virtual QComboBox* trackChooser() const = 0;
    virtual TrackLabelGutter* trackGutter() const = 0;
    virtual ScoreScrollArea* scoreScrollArea() const = 0;
    // The parent of the track panel's choosers.
    virtual QWidget* trackChooserParent() = 0;
    // The piano roll, when shown, follows track `track` at the cursor.
    virtual void followTrackInPianoRoll(int track) = 0;
    // Focuses the piano roll; false without one.
    virtual bool focusTrackPianoRoll() = 0;
    // The window's own cursor and view functions, in the order the track
    // choice calls them: the cursor on another track is remembered, its
    // actions follow, the view scrolls to it; the status bar, the playhead
    // and the actions' states follow the current track.
    virtual void rememberCursor() = 0;
    virtual void syncCursorActions(bool adoptChoices) = 0;
    virtual void centerOnCursor() = 0;
    virtual void updateStatusBar() = 0;
    virtual void updatePlayhead() = 0;
    virtual void updateActions() = 0;
    virtual void focusEditor() = 0;
    virtual void moveCursorToBar(int bar) = 0;
    // Moves the playhead to timeline tick `tick`; false when it cannot.
    virtual bool seekPlayback(long tick) = 0;
    // The track properties dialog of the current track (with
    // `instrumentOnly` its instrument page alone).
    virtual void trackProperties(bool instrumentOnly) = 0;
    virtual Cursor cursorSelection() const = 0;
    // Applies `document` as one undo step named `text` with the cursor at
    // `after` (`editBar` -1: the whole score changed).
    virtual void commitDocument(QString text, Json document, Cursor after, int editBar) = 0;

protected:
    ~MixerHost() = default;
};

// The track mixer: the volume and pan strips of the track table, the live
// controller messages while a slider is dragged, one undo step per finished
// change, and the instrument column that follows the mix-table program
// changes during playback. It remembers between refreshes the mix timeline
// and the tick window its instrument labels were made for, and whether the
// last undo step changed only mixer values (the piano roll then keeps its
// notes).
class MixerPanel {
public:
    // The window's parts the mixer works with; all outlive it. Call once
    // before building strips.
    void attach(MixerHost& host, midi::Transport& transport, MemoryUndoStack& undoStack, const Preferences& preferences)
    {
        host_ = &host;
        transport_ = &transport;
        undoStack_ = &undoStack;
        preferences_ = &preferences;
        trackPanel_.attach(host, transport, preferences);
    }

    // The track choice and the cells of the track table and overview.
    TrackPanel& trackPanel() { return trackPanel_; }
    const TrackPanel& trackPanel() const { return trackPanel_; }

    // The cell widget of `track`'s "volume" or "balance" slider showing the
    // stored `value` (0..127) in eighths.
    QWidget* buildStrip(int track, const char* key, int value);
    // The MIDI channels `track` sounds on with the tracks that share one of
    // them on its port, counted as c & 15.
    std::set<int> trackChannels(int track) const;
    // Sends controller `key` ("volume" or "balance") at `value` (0..127) to
    // the channels of `track` on the playback player and, while it sounds
    // the track, the preview player.
    void sendControl(int track, const char* key, int value, int tag);
    // Sets `key` of `track` and the tracks sharing its channel to `value`
    // eighths (0..16) as one undo step; nothing when no value changes.
    void setControl(int track, const char* key, int value);
    // The instrument column's text for `program` (-1: the track's own).
    QString instrumentLabel(const Track& track, int trackIndex, int program) const;
    // Relabels the instrument column for the mix-table programs at `tick`.
    void refreshInstruments(long tick);
    // The program names of the patch set of `track`'s port.
    QStringList portPatchNames(const Json& track) const;

    // Records `tick` as the refresh tick; true when the labels made for
    // `timeline` still hold there. Otherwise opens a new window at `tick`,
    // open-ended until endWindowAt narrows it.
    bool followInstruments(const void* timeline, std::int64_t tick)
    {
        const bool valid = refreshTick_ >= 0 && timeline == instrumentTimeline_ && instrumentStart_ <= tick
                           && tick < instrumentEnd_;
        refreshTick_ = long(tick);
        if (valid)
            return true;
        instrumentTimeline_ = timeline;
        instrumentStart_ = tick;
        instrumentEnd_ = std::numeric_limits<std::int64_t>::max();
        return false;
    }
    // A program change at `tick` ends the window there (when earlier).
    void endWindowAt(std::int64_t tick)
    {
        if (tick < instrumentEnd_)
            instrumentEnd_ = tick;
    }
    // The next refresh relabels every row.
    void forgetInstruments() { refreshTick_ = -1; }
    // The tick of the last refresh; -1 after forgetInstruments.
    long refreshTick() const { return refreshTick_; }

    void markMixerOnlyChange() { mixerOnlyChange_ = true; }
    // Whether the last undo step changed only mixer values; clears the mark.
    bool takeMixerOnlyChange()
    {
        const bool was = mixerOnlyChange_;
        mixerOnlyChange_ = false;
        return was;
    }

private:
    void sliderMoved(int track, const char* key, bool pan, QSlider* slider, int value);
    void applyEdit(const std::string& key, const std::map<int, int>& previous, int newValue, bool redo);

    MixerHost* host_ = nullptr;
    midi::Transport* transport_ = nullptr;
    MemoryUndoStack* undoStack_ = nullptr;
    const Preferences* preferences_ = nullptr;
    const void* instrumentTimeline_ = nullptr;
    std::int64_t instrumentStart_ = 0;
    std::int64_t instrumentEnd_ = 0;
    long refreshTick_ = -1;
    bool mixerOnlyChange_ = false;
    TrackPanel trackPanel_;
};

}  // namespace tavlo
