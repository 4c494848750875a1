#pragma once

// The window's transport: the preview and playback players, the timeline of
// the running playback, the loop and range, metronome and count-in, the
// output ports and the timers that poll and resequence a running playback;
// starting and stopping a run, the output devices and their problems, the
// auditions, the tempo buttons and the MIDI keyboard input. What the window
// must do in turn goes through its PlaybackHost.

#include "edit/editing.h"
#include "model/score.h"
#include "playback/auditionplayer.h"
#include "playback/effectpreview.h"
#include "playback/midiinput.h"
#include "playback/outputrouter.h"
#include "playback/performance.h"
#include "playback/playbackhost.h"
#include "playback/playbackstate.h"
#include "playback/player.h"
#include "playback/sequence.h"
#include "playback/startupoutput.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavlo::midi {

namespace testing {
struct TransportProbe;
}

// Which tracks sound: the soloed ones when any is, else all that are not
// muted; one entry per track record of the score's document (empty
// without a score).
std::vector<bool> audibleTracks(const Score* score);

class Transport : public QObject {
    Q_OBJECT

public:
    explicit Transport(QObject* parent = nullptr);
    // Stops the players still running (the preview first) before the
    // timeline and the events they read go.
    ~Transport() override;

    // The ids the running playback sends through, without the metronome
    // port the player released.
    std::array<int, 4> runningOutputIds() const;

    // Moves a running playback to `tick` (held at 0); false when nothing runs.
    bool seek(long tick);
    // Switches the metronome of a running playback; false when nothing runs.
    bool switchMetronome(bool on);
    // Restarts the running playback on `ids` at its position, or hands the
    // sequence over (rebuilding the state or seamlessly) when the ports stay.
    void resequence(Sequence&& sequence, const std::array<int, 4>& ids, const std::array<int, 4>& delays,
                    std::vector<bool>&& audible, bool rebuildState);
    // Plays a sequence on the preview player alone; a negative id stops it.
    bool playOnPreview(Sequence&& sequence, int outputId);

    // Whether the device list is to be read again before a playback: it is
    // older than five seconds, an output failed since, or a port an audible
    // track plays on names a device it does not list.
    bool outputListStale(const Preferences& preferences, const std::vector<std::int32_t>& trackPorts,
                         const std::vector<bool>& audible) const;
    // Opens the output of the first port that a track of `score` plays on (all
    // four without a score; ports set to no output are skipped) on the preview
    // player, ahead of the first playback; nothing while a player sounds.
    // True when that port's device is not listed: `outputs.startup` names it
    // for the warning. A device that fails to open is reported by the poll.
    bool primeStartupOutput(const Preferences& preferences, const Score* score);

    // The sequence for the player from `state` (score, clicks, coefficient,
    // selection), with this transport's loop and running state.
    Sequence buildSequence(PlaybackState state, bool startingPlayback, bool ignoreLoop);
    void invalidateCaches();

    // The loop after an edit changed the bar count: put back when the step
    // recorded it, else moved with the bars at and after `editBar` (switched
    // off when asked or when nothing is left of it). `bars` are the first
    // track's bars, null without a score. Returns whether it was switched.
    bool adjustLoop(int editBar, LoopSnapshot& snapshot, bool switchOff, const LoopRange& captured,
                    const std::vector<Bar>* bars);

    // The 30 ms poll: reports a failed preview output, the end of a range
    // loop's first pass, the playhead of a running playback and its end.
    void poll();

    // Ends the playback run and forgets the range; the window keeps the view.
    void stopRun();

    // The window played for; set by the owner before any of the functions
    // below runs, and kept (owned) for the transport's life.
    void setHost(std::unique_ptr<PlaybackHost> host);

    // --- Runs (transportrun.cpp) ---------------------------------------------------
    // Plays from the cursor (or the start): a selected range loops once, the
    // loop and count-in apply; a failure is shown in a "Playback" warning.
    void playFromCursor(bool fromStart);
    // Stops the run and puts the cursor where the playhead was.
    void stopPlayback();
    // Rebuilds a running playback's sequence: with `rebuildState` the player
    // re-sends the channel state at its position, else it goes on seamlessly.
    void resequencePlayback(bool rebuildState);
    // Mutes and solos of a running playback; `recheckPorts` resequences when
    // the tracks now need other outputs.
    void applyAudibleTracks(bool recheckPorts);
    // The timer's poll: a failure stops the run and is reported once.
    void pollPlayback();
    // What the window shows of the poll.
    void reportPreviewOutputFailure(const QString& error);
    void rangeLoopPlayed();
    void endPlayback(const QString& error);
    // Texts, icon and enabled states of the transport actions.
    void updateTransportActions();
    // The bar the score area last turned to for the playhead (-1: none).
    int followedBar() const { return followed; }
    void setFollowedBar(int bar) { followed = bar; }
    // The selection the running playback plays (not stored without one).
    const StoredSelection& playedSelection() const { return played; }
    void setPlayedSelection(const StoredSelection& selection) { played = selection; }
    // The icon the play action shows (its asset path).
    const QString& playIconShown() const { return playIcon; }

    // --- Sequence, loop and tempo (playbacksequence.cpp, loopstate.cpp, tempobuttons.cpp)
    // The sequence of the open score with the window's clicks, coefficient
    // and played selection.
    Sequence playbackSequence(bool startingPlayback, bool ignoreLoop);
    // The score view shows the loop (or the range being played).
    void showLoopRange();
    // The loop after an edit changed the bar count (see adjustLoop); the
    // loop action follows.
    void adjustLoopRange(int editBar, LoopSnapshot& snapshot, bool switchOff, const LoopRange& captured);
    // The tempo coefficient in percent (the "Tempo_Coefficient<n>" entries).
    int tempoCoefficient() const { return coefficientPercent; }
    void setTempoCoefficient(int percent) { coefficientPercent = percent; }
    // The coefficient button's text and checks; a running playback
    // resequences.
    void updateTempoCoefficient();
    // The starting-tempo button shows the tempo at the playhead or cursor.
    void updateStartingTempoButton();

    // --- Output devices (outputdevices.cpp) -----------------------------------------
    // Reads the device list into the window's output list.
    void refreshOutputDevices();
    void ensureOutputDevices(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible);
    // The output ids of the ports; `reportProblems` shows the problem box
    // for a port that does not resolve.
    OutputResolution resolveOutputDevices(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible,
                                          bool metronomeNeeded, bool reportProblems);
    // The "Audio output" box (one at a time; `oncePerRun`: at most once
    // until the device changes, without taking the keyboard).
    void showAudioOutputProblem(bool oncePerRun, const QString& text);
    // The problem box shown now (null when none).
    QMessageBox* audioProblemBox() const { return problemBox.data(); }
    void primeAudioOutput();
    // Reports the start-up output that did not open, when the open score
    // uses it (see StartupOutput).
    void warnAboutStartupOutput();
    // The device sample on the device of entry `index` of the output list.
    void playOutputSample(int index);

    // --- Sounds on the preview player (previews.cpp) --------------------------------
    // None of them throws: a failure plays nothing.
    void previewEditedBar(const Json& measure, std::int64_t tick);
    // An effect dialog's preview (effectpreview.cpp): stops the preview
    // player, then plays the context's cursor bar with `effect` under `key`
    // of the cursor beat (`beatEffect`) or of its notes on the cursor string;
    // `rasgueado`, when given, becomes the beat's "hasRasgueado" (stroke).
    // Nothing plays for an appended beat or a note effect without a note.
    // Throws the JSON library's errors when the context's song lacks the
    // cursor beat.
    void previewBeatEffect(const EffectPreviewContext& context, const char* key, bool beatEffect, const Json& effect,
                           std::optional<bool> rasgueado = std::nullopt);
    // The end of an effect dialog's preview.
    void stopEffectPreview();
    void auditionOutputDevice(const QString& device);
    void auditionMetronomeClick(int key, int velocity);
    void auditionScale(const QList<int>& pitches);
    void auditionChord(const Json& track, const std::vector<int>& pitches);
    void auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank, bool twelveString);
    void auditionTrackPitches(const Json& track, const QList<int>& pitches, int program, bool twelveString);
    void auditionTrackPropertiesPitches(const Json& track, const QList<int>& pitches, int program, int bank,
                                        bool twelveString);
    void auditionInstrument(const Json& track, int program, int bank);

    // --- MIDI keyboard input (keyboardinput.cpp, midichord.cpp) ---------------------
    MidiInput& midiInput() { return keyboard; }
    const MidiInput& midiInput() const { return keyboard; }
    // Wires the input to the host and starts its poll.
    void connectMidiInput();
    // Opens the device the preferences name; a problem goes to the status bar.
    void openMidiInput();
    // The chord window closed: the chord becomes one beat at the cursor
    // (when the cursor has not moved since its first note).
    void acceptMidiInput();

signals:
    // A running playback published a new position (`playbackTick`).
    void playheadMoved(std::int64_t tick);
    // The playback player ended on its own; `error` is empty at its end.
    void playbackEnded(const QString& error);
    // The output opened at start-up failed (the details in `outputs.startup`).
    void startupOutputFailed();
    // The preview player could not open its output.
    void previewOutputFailed(const QString& error);
    // A range played once: the loop was switched off.
    void loopSwitchedOff();

public:
    // --- State read by the window's commands and views ------------------------------
    // The timeline of the running playback (score ticks to player ticks).
    Timeline& playbackTimeline() { return runTimeline; }
    const Timeline& playbackTimeline() const { return runTimeline; }
    // Whether a playback runs; the window marks a run it sets up itself.
    bool isPlaying() const { return playing; }
    void setPlaying(bool on) { playing = on; }
    // The loop and its range (changed through the requests below).
    const LoopState& loop() const { return loopState; }
    // Switches the loop on as `request` asks, as a new loop (its revision
    // grows): it takes over from a selection being played, and the speed
    // trainer starts over at its first pass.
    void setLoop(const LoopRequest& request);
    // Switches the loop off as a new loop; a selection being played is no
    // longer one.
    void switchLoopOff();
    // A new score: the loop is off, its revision unchanged.
    void clearLoop() { loopState.enabled = false; }
    // Silences the preview player (auditions, sample, previews).
    void stopPreview() { previewSide.stop(); }
    // Asks for a resequence of the running playback: seamless after 35 ms,
    // or rebuilding the channel state at once (the timers' single shots
    // merge repeated asks).
    void scheduleSeamlessResequence() { seamlessTimer.start(35); }
    void scheduleResequence() { delayedResequenceTimer.start(0); }
    // The player's entry of the played bar is forgotten (a new score).
    void forgetPlayheadBar() { playbackCaches.playheadBar = -1; }
    // The running playback plays a selected range once.
    bool isRangePlayback() const { return rangePlayback; }
    void setRangePlayback(bool on) { rangePlayback = on; }
    // The ports of the tracks the running playback plays.
    const std::vector<std::int32_t>& trackPorts() const { return playbackTrackPorts; }
    void setTrackPorts(std::vector<std::int32_t> ports) { playbackTrackPorts = std::move(ports); }
    // The opened output ids, the device list's age and the start-up output.
    OutputState& outputs() { return outputStatus; }
    const OutputState& outputs() const { return outputStatus; }
    // Cleared with the playback caches.
    PerformanceCache& performanceCache() { return performanceStore; }
    const PerformanceCache& performanceCache() const { return performanceStore; }
    // The playhead's score tick as last published.
    std::int64_t playheadTick() const { return playbackTick; }
    void setPlayheadTick(std::int64_t tick) { playbackTick = tick; }
    bool isMetronomeEnabled() const { return metronomeEnabled; }
    void setMetronomeEnabled(bool on) { metronomeEnabled = on; }
    bool isCountdownEnabled() const { return countdownEnabled; }
    void setCountdownEnabled(bool on) { countdownEnabled = on; }
    // An audio-output problem was already shown (cleared when the device changes).
    bool audioProblemWasShown() const { return audioProblemShown; }
    void setAudioProblemShown(bool shown) { audioProblemShown = shown; }
    Player& previewPlayer() { return previewSide; }
    const Player& previewPlayer() const { return previewSide; }
    Player& playbackPlayer() { return playbackSide; }
    const Player& playbackPlayer() const { return playbackSide; }
    // The devices the window lists.
    OutputRouter& router() { return outputRouting; }
    const OutputRouter& router() const { return outputRouting; }
    // Starts the 30 ms poll (pollPlayback); the host must be set.
    void startPolling() { pollTimer.start(); }
    // The 30 ms poll and the two resequence timers (seamless after 35 ms,
    // rebuilding the state at once), read by the tests.
    const QTimer& playbackPollTimer() const { return pollTimer; }
    const QTimer& seamlessResequenceTimer() const { return seamlessTimer; }
    const QTimer& resequenceTimer() const { return delayedResequenceTimer; }

private:
    friend struct testing::TransportProbe;
    Timeline runTimeline;
    bool playing = false;
    LoopState loopState;
    PlaybackCaches playbackCaches;
    // The running playback.
    bool rangePlayback = false;
    std::int64_t rangeStartTick = 0;
    std::int64_t rangeEndTick = 0;
    std::vector<std::int32_t> playbackTrackPorts;
    std::shared_ptr<const std::vector<Event>> playbackEvents;
    OutputState outputStatus;
    PerformanceCache performanceStore;  // cleared with the playback caches
    std::int64_t playbackTick = 0;
    int speedTrainerStart = 50;
    int speedTrainerFinal = 100;
    int speedTrainerStep = 10;
    bool metronomeEnabled = false;
    bool countdownEnabled = false;
    bool audioProblemShown = false;
    Player previewSide{true};
    Player playbackSide{false};
    OutputRouter outputRouting;
    AuditionPlayer auditions{previewSide, outputRouting};

    QTimer pollTimer;
    QTimer seamlessTimer;
    QTimer delayedResequenceTimer;

private:
    bool outputChosen() const;
    void enterMidiChord();

    std::unique_ptr<PlaybackHost> host;
    int followed = -1;
    StoredSelection played;
    QString playIcon;
    int coefficientPercent = 50;
    QPointer<QMessageBox> problemBox;
    MidiInput keyboard;
};

}  // namespace tavlo::midi
