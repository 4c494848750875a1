#pragma once

// What the transport needs of the window it plays for: the score and view it
// reads, the window's actions, lists and services, and the follow-ups it asks
// the window for (status text, boxes, repaints of the other views).

#include "model/score.h"
#include "playback/output.h"
#include "score/cursor.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QComboBox;
class QWidget;
class ScorePage;
struct Preferences;

namespace tavlo::midi {

struct MidiChordBeat;

class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;

    // --- What playback reads ---------------------------------------------------
    // The open score (null without one) and the score view (null before the
    // window built it).
    virtual const Score* playedScore() const = 0;
    virtual ScorePage* playedPage() const = 0;
    virtual const Preferences& playbackPreferences() const = 0;
    // A load (a save) of the score runs.
    virtual bool scoreLoading() const = 0;
    virtual bool scoreSaving() const = 0;
    // The window's actions by id, and the tempo-coefficient button's toggle
    // (not one of them; null before the toolbars are built).
    virtual const QHash<QString, QAction*>& playbackActions() const = 0;
    virtual QAction* tempoCoefficientToggle() const = 0;
    // The toolbar's output list (null before it is built).
    virtual QComboBox* outputList() const = 0;
    // The devices the system offers now.
    virtual std::vector<PortInfo> listedOutputPorts() const = 0;
    virtual std::vector<PortInfo> listedInputPorts() const = 0;
    // Fills `messages` and returns true when the window hands the input's
    // messages in itself.
    virtual bool feedInputMessages(std::vector<std::uint32_t>& messages) = 0;
    // Boxes go to stderr; their parent otherwise.
    virtual bool boxesToStderr() const = 0;
    virtual QWidget* boxParent() = 0;

    // --- What the window does for playback -------------------------------------
    virtual void showPlaybackStatus(const QString& text, int timeoutMs = 0) = 0;
    virtual QString playbackStatus() const = 0;
    // A warning box (or its stderr line).
    virtual void warnAboutPlayback(const QString& title, const QString& text) = 0;
    virtual void forgetPlayedChord() = 0;
    virtual void forgetMixerInstruments() = 0;
    virtual void refreshWindowActions() = 0;
    virtual void movePlayhead() = 0;
    // The playhead left: the piano roll and the overview drop theirs, the
    // cursor follows (scrolled when asked), the panes show the cursor.
    virtual void clearPianoRollPlayhead() = 0;
    virtual void clearOverviewPlayhead() = 0;
    virtual void cursorMovedByPlayback(bool scroll) = 0;
    virtual void refreshPanesAtCursor() = 0;
    // The audio settings page of the preferences; the editor takes the keys.
    virtual void openAudioPreferences() = 0;
    virtual void focusScoreEditor() = 0;
    // "Playback/WarnMissingOutput" set and saved.
    virtual void keepWarningAboutOutput(bool on) = 0;
    // The toolbar's text buttons are fitted to their texts; the
    // starting-tempo buttons show `text`.
    virtual void fitTextButtons() = 0;
    virtual void showStartingTempo(const QString& text) = 0;
    // The duration record of beats note entry adds.
    virtual const Json& entryDuration() const = 0;
    // Enters the chord played on the MIDI keyboard as one undo step.
    virtual void enterMidiChord(const MidiChordBeat& chord) = 0;
    // Places pitches (highest first) on distinct strings of `tuning` below
    // `fretLimit`, avoiding the strings marked in `avoided` (1-based);
    // `placed` gets (string, fret) per pitch. False when they do not fit.
    virtual bool placeChordOnStrings(const std::vector<int>& pitches, const std::vector<int>& tuning, int capo,
                                     int fretLimit, const std::vector<bool>& avoided,
                                     std::vector<std::pair<int, int>>& placed, bool banjo) = 0;
};

}  // namespace tavlo::midi
