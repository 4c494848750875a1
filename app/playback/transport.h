#pragma once

// The window's transport: the preview and playback players, the timeline of
// the running playback, the loop and range, metronome and count-in, the
// output ports and the timers that poll and resequence a running playback.

#include "edit/editing.h"
#include "model/score.h"
#include "playback/auditionplayer.h"
#include "playback/outputrouter.h"
#include "playback/performance.h"
#include "playback/playbackstate.h"
#include "playback/player.h"
#include "playback/sequence.h"
#include "playback/startupoutput.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavlo::midi {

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
    // Read and kept in step by the window's commands and views.
    Timeline playbackTimeline;
    bool playing = false;
    LoopState loop;
    PlaybackCaches playbackCaches;
    // The running playback.
    bool rangePlayback = false;
    std::int64_t rangeStartTick = 0;
    std::int64_t rangeEndTick = 0;
    std::vector<std::int32_t> playbackTrackPorts;
    std::shared_ptr<const std::vector<Event>> playbackEvents;
    OutputState outputs;
    PerformanceCache performanceCache;  // cleared with the playback caches
    std::int64_t playbackTick = 0;
    int speedTrainerStart = 50;
    int speedTrainerFinal = 100;
    int speedTrainerStep = 10;
    bool metronomeEnabled = false;
    bool countdownEnabled = false;
    // An audio-output problem was already shown (cleared when the device changes).
    bool audioProblemShown = false;
    Player previewPlayer{true};
    Player playbackPlayer{false};
    // The devices the window lists, and the auditions on the preview player.
    OutputRouter router;
    AuditionPlayer auditions{previewPlayer, router};

    QTimer playbackPollTimer;
    QTimer seamlessResequenceTimer;
    QTimer resequenceTimer;
};

}  // namespace tavlo::midi
