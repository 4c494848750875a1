#pragma once

#include "model/score.h"
#include "panes/notedisplay.h"

#include <QString>

#include <cstdint>
#include <set>

class Fretboard;
class InstrumentToolbar;
class PercussionPads;
class PianoKeyboard;
class QWidget;
class ScorePage;

namespace tavlo {

namespace midi {
class Transport;
}

// What the instrument panes need of the window that holds them.
class InstrumentPanesHost {
public:
    // The open score; null without one.
    virtual const Score* panesScore() const = 0;
    // The score view (its current track and cursor tick); may be null.
    virtual ScorePage* panesPage() const = 0;
    // A load or a save runs.
    virtual bool panesLocked() const = 0;
    // The semitones the score sounds away from the pitches of `track`.
    virtual int panesTransposition(int track) const = 0;
    // The piano roll is there and shown.
    virtual bool pianoRollShown() const = 0;
    // The piano roll shows the scale stripes of `scaleMask` (pitch classes)
    // and lights `pitches` in its gutter.
    virtual void showPianoRollNotes(int scaleMask, const std::set<int>& pitches) = 0;
    // The panes computed what they show (counted for the tests).
    virtual void instrumentViewComputed() = 0;
    // The settings file the panes keep their mode, scale and shown state in.
    virtual QString panesSettingsFile() const = 0;
    // The scales dialog (the panes' "Scales" buttons).
    virtual void showKeyboardScales() = 0;
    // A key of the keyboard, a position of the fretboard or a drum pad was
    // pressed: the note goes into the score.
    virtual void enterKeyboardPitch(int pitch) = 0;
    virtual void enterFretboardNote(int string, int fret) = 0;
    virtual void enterPercussionNote(int note, int string) = 0;
    // The drum pattern library: pattern `pattern` (-1: none) is pasted, or
    // with `openEditor` the pattern editor opens.
    virtual void drumPatterns(int pattern, bool openEditor, bool reset) = 0;
    // Playback (or its stop) holds the score: the pads enter nothing.
    virtual bool panesPlaybackBlocked() const = 0;
    // The window's "View_..." action `id` of a pane shows `on`.
    virtual void checkPaneAction(const QString& id, bool on) = 0;
    // The window is shown; a pane's shown state is stored only then.
    virtual bool panesWindowShown() const = 0;
    // A pane was shown or hidden and its state stored.
    virtual void panesLayoutChanged() = 0;

protected:
    ~InstrumentPanesHost() = default;
};

// The instrument panes of the window (piano keyboard, fretboard and drum
// pads, each on its toolbar): the display mode and scale they show and,
// while playing, the tick window in which nothing they show can change.
// The panes build the widgets on their toolbars; the window places the
// toolbars, and their Qt parents own them.
class InstrumentPanes {
public:
    PianoKeyboard* pianoKeyboard = nullptr;
    Fretboard* fretboard = nullptr;
    PercussionPads* percussionPads = nullptr;
    InstrumentToolbar* keyboardToolbar = nullptr;
    InstrumentToolbar* fretboardToolbar = nullptr;
    InstrumentToolbar* percussionToolbar = nullptr;

    // The window's parts the panes follow; both outlive them. Call once
    // before the first refresh.
    void attach(InstrumentPanesHost& host, const midi::Transport& transport)
    {
        host_ = &host;
        transport_ = &transport;
    }

    // Shows the current track at `tick` (stopped: at the cursor) on the
    // panes and the piano roll. While playing with `useTick`, nothing is
    // computed inside the window the last computation opened; without it
    // the playback position is used.
    void refreshViews(long tick, bool useTick);

    // One of the DisplayMode values, shared by the keyboard and the fretboard.
    int displayMode() const { return displayMode_; }
    void setDisplayMode(int mode) { displayMode_ = mode; }
    // The scale of the "Beat & Scale" mode: root 0..11, type an index of
    // the scale library (-1: none).
    int scaleRoot() const { return scaleRoot_; }
    int scaleType() const { return scaleType_; }
    void setScale(int root, int type);

    // Whether a pane's shown/hidden change is written to the settings file
    // (on between the restored layout and the window's teardown).
    bool visibilityTracked() const { return visibilityTracked_; }
    void setVisibilityTracked(bool on) { visibilityTracked_ = on; }

    // "Keyboard/Mode", "Keyboard/ScaleRoot" and "Keyboard/ScaleType" of the
    // settings file, clamped; a file without "Keyboard/ScaleLibraryVersion"
    // names its scale by the older numbering.
    void loadSettings(const QString& settingsFile);
    void saveSettings(const QString& settingsFile) const;

    // Builds a pane on its toolbar ("Toolbar_Keyboard", "Toolbar_Fretboard",
    // "Toolbar_Percussion", children of `parent`) and returns the toolbar
    // for the window to place; the keyboard first reads the pane settings.
    InstrumentToolbar* buildKeyboard(QWidget* parent);
    InstrumentToolbar* buildFretboard(QWidget* parent);
    InstrumentToolbar* buildPercussion(QWidget* parent);
    // After placing: sizes the toolbar around its pane, hides it and
    // connects the pane's presses.
    void finishKeyboard();
    void finishFretboard();
    void finishPercussion();

    // Drum pad `index` (0..15) was struck by its shortcut: the pad's drum,
    // or in pattern mode the pattern it shows; nothing while the pads are
    // disabled or playback holds the score.
    void hitPad(int index);
    // The display-mode menus of the keyboard and the fretboard: both panes
    // show `mode`, the menu's button `label`; stored and shown at once.
    void setKeyboardDisplayMode(int mode, const QString& label);
    void setFretboardDisplayMode(int mode, const QString& label);
    // Shows the scale `root` (0..11) and `scale` (an index of the scale
    // library) in the "Beat & Scale" mode; stored and shown at once.
    void chooseScale(int root, int scale);
    // A pane's toolbar was shown or hidden: its "View_..." action follows
    // and, while tracked, the settings' "Keyboard/Visible",
    // "Fretboard/Visible" or "Percussion/Visible".
    void keyboardVisibilityChanged(bool visible);
    void fretboardVisibilityChanged(bool visible);
    void percussionVisibilityChanged(bool visible);

    // Sizes the keyboard's buttons to their texts and the toolbar around them.
    void fitKeyboardToolbar();
    // Checks the keyboard menu's action of `mode` alone and shows `label`.
    void showKeyboardMode(int mode, const QString& label);

    // The playback window: true when `track` at `tick` lies inside the
    // window the last computation opened.
    bool viewCurrent(int track, std::int64_t tick) const
    {
        return viewTrack_ == track && viewStart_ <= tick && tick < viewEnd_;
    }
    // Opens the window at `tick` on track `index`: up to the next beat or
    // bar edge of `track` after it.
    void openView(int index, const Track& track, std::int64_t tick);
    // The next refresh computes (stopped, or the score changed).
    void closeView() { viewTrack_ = -1; }
    // The playhead jumped: closes the window and forgets the notes the panes
    // show, so that the next refresh computes and shows everything anew.
    void resetSoundingCaches();

    // The fretboard shows `track` (frets: its stored "fretCount") at `tick`;
    // nothing while its toolbar is hidden.
    void refreshFretboard(const Track& track, int storedFrets, long tick, bool playing, bool showBeat,
                          int transposition);
    // The drum pads light the drums of `track` sounding at `tick` (none for
    // a pitched or silenced track); nothing while its toolbar is hidden.
    void refreshPercussionPads(const Track& track, long tick, bool enabled, bool silenced, bool playing);
    // The pane is there and its toolbar shown.
    bool keyboardShown() const;
    bool fretboardShown() const;
    bool percussionShown() const;
    // The keys `track` can play (every key for drums) and the notes shown.
    void showKeyboardNotes(const Track& track, int storedFrets, int transposition, InstrumentNotes notes);

private:
    // The fretboard and the drum pads alone, at `tick`, for the current track.
    void refreshFretboardAt(long tick);
    void refreshPercussionPadsAt(long tick);
    void followVisibility(const char* actionId, const char* key, bool visible);

    InstrumentPanesHost* host_ = nullptr;
    const midi::Transport* transport_ = nullptr;
    int displayMode_ = BeatAndNextMode;
    int scaleRoot_ = 0;
    int scaleType_ = 0;
    bool visibilityTracked_ = false;
    int viewTrack_ = -1;
    std::int64_t viewStart_ = 0;
    std::int64_t viewEnd_ = 0;
};

}  // namespace tavlo
