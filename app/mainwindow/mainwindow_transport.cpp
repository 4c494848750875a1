// The main window's transport: starting and stopping playback, keeping a
// running playback in step with edits, mutes and solos, and the 30 ms poll
// that moves the playhead and reports the end or a failure.

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/statusbar.h"

#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>

#include <algorithm>
#include <cstdio>

using tavlo::Json;
using tavlo::recordCall;

namespace {

bool trackFlag(const Json& track, const char* key)
{
    const auto it = track.find(key);
    return it != track.end() && it->is_boolean() && it->get<bool>();
}

// The count-in of a bar: 12/8 counts four dotted quarters, anything else
// its numerator in beats of the denominator.
void setCountIn(tavlo::midi::Sequence& sequence, const tavlo::Bar& bar)
{
    // In 12/8 this gives four beats of 1440 ticks. Other compound meters take the branch below, so
    // 6/8 counts six eighths.
    if (bar.numerator == 12 && bar.denominator == 8) {
        sequence.countInBeats = 4;
        sequence.beatTicks = 1440;
    } else {
        sequence.countInBeats = std::max(1, bar.numerator);
        // The inner maximum prevents a division by zero, and the outer one keeps the beat at least
        // one tick long.
        sequence.beatTicks = std::max(1, tavlo::ticksPerWhole / std::max(1, bar.denominator));
    }
    sequence.countInOffset = 0;
}

}  // namespace

// Returns one flag per entry of the document's track array, in the same order. The result is empty
// when there is no score or the document lacks that array.
std::vector<bool> MainWindow::audibleTracks() const
{
    std::vector<bool> audible;
    if (!session.score || !session.score->document.is_object())
        return audible;
    const auto song = session.score->document.find("song");
    if (song == session.score->document.end() || !song->is_object())
        return audible;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array())
        return audible;
    // The solo search needs its own pass, because a solo on the last track also silences the
    // first. Once a solo exists the mute flags are ignored, so a track that is both solo and muted
    // is heard.
    bool anySolo = false;
    for (const Json& track : *tracks)
        anySolo = anySolo || (track.is_object() && trackFlag(track, "isSolo"));
    for (const Json& track : *tracks) {
        const bool object = track.is_object();
        audible.push_back(anySolo ? object && trackFlag(track, "isSolo") : !(object && trackFlag(track, "isMute")));
    }
    return audible;
}

// Builds the sequence, resolves the outputs, works out loop, start and count-in, hands everything
// to the player and only then updates the window.
void MainWindow::playFromCursor(bool fromStart)
{
    recordCall(QStringLiteral("playFromCursor"), {fromStart ? QStringLiteral("true") : QStringLiteral("false")});
    resetChordReadout();
    if (!session.score)
        return;
    try {
        followedBar = -1;
        mixerPanel.forgetInstruments();
        transport.previewPlayer.stop();

        ScorePage& page = *scorePage;
        // An enabled loop with the speed trainer takes precedence over a selected range.
        const bool range = page.selectionActive && !(transport.loop.enabled && transport.loop.speedTrainer);
        storedSelection = {};

        tavlo::midi::Sequence sequence = buildPlaybackSequence(true, false);
        std::vector<bool> audible = audibleTracks();
        // The devices are ensured before they are resolved, and a failed resolution returns before
        // the player or the stored timeline is touched.
        ensureOutputDevices(sequence.trackPorts, audible);
        const OutputResolution resolution =
            resolveOutputDevices(sequence.trackPorts, audible, transport.countdownEnabled || transport.metronomeEnabled, true);
        if (!resolution.ok)
            return;

        // A selected range loops.
        bool rangeLooped = false;
        std::int64_t rangeStart = 0;
        std::int64_t rangeEnd = 0;
        const tavlo::Track* cursorTrack = page.currentTrack >= 0 && size_t(page.currentTrack) < session.score->tracks.size()
                                              ? &session.score->tracks[size_t(page.currentTrack)]
                                              : nullptr;
        if (range && cursorTrack && !cursorTrack->bars.empty()) {
            // The pairs compare by bar and then by tick, so a selection dragged backwards is put
            // in order here. The bars are clamped to the cursor track below.
            std::pair<int, long> a{page.selectionAnchorBar, page.selectionAnchorTick};
            std::pair<int, long> b{page.selectionEndBar, page.selectionEndTick};
            if (b < a)
                std::swap(a, b);
            const int last = int(cursorTrack->bars.size()) - 1;
            const int firstBar = std::clamp(a.first, 0, last);
            const int lastBar = std::clamp(b.first, 0, last);
            if (page.wholeBarSelection) {
                rangeStart = cursorTrack->bars[size_t(firstBar)].start;
                const tavlo::Bar& end = cursorTrack->bars[size_t(lastBar)];
                rangeEnd = std::int64_t(end.start) + end.length;
            } else {
                rangeStart = a.second;
                // The end is exclusive, so it starts one tick after the last selected tick and
                // grows to the end of the longest-reaching selected beat. With both ends at 960
                // and a beat of 480 ticks starting there, 961 becomes 1440.
                rangeEnd = std::int64_t(b.second) + 1;
                for (int bar = firstBar; bar <= lastBar; ++bar)
                    for (const tavlo::Beat& beat : cursorTrack->bars[size_t(bar)].beats)
                        if (page.selectionContains(bar, beat.start))
                            rangeEnd = std::max<std::int64_t>(rangeEnd, std::int64_t(beat.start) + beat.ticks);
            }
            // Score ticks become ticks of the playback timeline here. As rangeEnd is exclusive,
            // the last tick inside it is converted and 1 added: an end of 3840 is looked up as
            // 3839. Looking up 3840 itself would ask for a tick that belongs to whatever follows
            // the range.
            const std::int64_t from = sequence.timeline.timelineTick(rangeStart, 0);
            const std::int64_t to = sequence.timeline.timelineTick(rangeEnd - 1, from) + 1;
            const std::int64_t end = std::max<std::int64_t>(0, sequence.endTick);
            const std::int64_t loopStart = std::clamp<std::int64_t>(from, 0, end);
            const std::int64_t loopEnd = std::clamp<std::int64_t>(to, 0, end);
            // A range that is empty after clamping leaves the sequence's own loop settings as
            // built. Otherwise the selection replaces them and switches the speed trainer off.
            if (loopStart < loopEnd) {
                sequence.loop = true;
                sequence.speedTrainer = false;
                sequence.loopStart = loopStart;
                sequence.loopEnd = loopEnd;
                sequence.baseTempo = sequence.tempo;
                rangeLooped = true;
            }
        }

        // The timeline and events are copied because the sequence is moved into the player below.
        // stopPlayback later needs the timeline to turn the player's position into a score tick.
        transport.playbackTimeline = sequence.timeline;
        transport.playbackEvents = sequence.events;

        // endTick is exclusive, so the last tick that can be started from is one less, or 0 for an
        // empty sequence.
        const std::int64_t lastTick = std::max<std::int64_t>(0, sequence.endTick - 1);
        std::int64_t startTick = 0;
        std::int64_t startScoreTick = page.cursorTick();
        // A loop decides the start even when fromStart is set. Without either, the cursor is
        // converted with its bar and clamped, so a cursor past the end starts at the last tick.
        if (sequence.loop) {
            startTick = sequence.loopStart;
            startScoreTick = sequence.timeline.scoreTick(startTick);
        } else if (fromStart) {
            startTick = 0;
            startScoreTick = sequence.timeline.scoreTick(0);
        } else {
            startTick = std::clamp<std::int64_t>(sequence.timeline.timelineTick(page.cursorTick(), 0, page.cursorBar), 0,
                                                 lastTick);
        }
        // The count-in takes the time signature of the bar where playback starts, read from the
        // first track. A bar index outside the track is clamped.
        if (transport.countdownEnabled && !session.score->tracks.empty() && !session.score->tracks.front().bars.empty()) {
            const std::vector<tavlo::Bar>& bars = session.score->tracks.front().bars;
            const int bar = std::clamp(tavlo::barAtScoreTick(bars, long(startScoreTick)), 0, int(bars.size()) - 1);
            setCountIn(sequence, bars[size_t(bar)]);
        }

        transport.outputs.ids = resolution.ids;
        // The ports must be copied before the sequence is moved away. applyAudibleTracks resolves
        // against them while playback runs.
        transport.playbackTrackPorts = sequence.trackPorts;
        const std::array<int, 4> delays = preferences.playbackDelays;
        transport.playbackPlayer.play(std::move(sequence), resolution.ids, startTick, delays, transport.metronomeEnabled,
                            std::move(audible));

        // The range goes into the transport, storedSelection and the loop marks before
        // dropSelection below gives up the page's selection.
        transport.rangePlayback = rangeLooped;
        if (rangeLooped) {
            transport.rangeStartTick = rangeStart;
            transport.rangeEndTick = rangeEnd;
            storedSelection = {rangeStart, rangeEnd, true};
            page.setLoopMarks(long(rangeStart), long(rangeEnd), page.wholeBarSelection);
        } else {
            showLoopRange();
        }
        // Set only after play has returned, so an exception while building or starting does not
        // mark a new run as playing.
        transport.playing = true;
        page.dropSelection();
        page.update();
        transport.playbackTick = startTick;
        updateActions();
        updatePlayhead();
        updateTransportActions();
        statusBar()->showMessage(QStringLiteral("Playing all tracks \u2022 MIDI"));
    } catch (const std::exception& error) {
        showMessage(QMessageBox::Warning, QStringLiteral("Playback"), QString::fromUtf8(error.what()));
    }
}

// Also works when nothing is playing: it then clears a leftover playhead and brings the actions up
// to date.
void MainWindow::stopPlayback()
{
    transport.stopRun();
    storedSelection = {};
    followedBar = -1;
    mixerPanel.forgetInstruments();
    showLoopRange();

    // Recorded before the stop, because the branches below depend on whether a playhead was
    // visible.
    const bool shown = transport.playing || (scorePage && scorePage->playbackTick >= 0);
    transport.playbackPlayer.stop();
    // Read after the player has stopped, so this is its final position.
    const std::int64_t last = transport.playbackPlayer.position.load();
    if (pianoRoll && shown)
        pianoRoll->setPlaybackTick(-1, false);
    if (scorePage) {
        if (shown && session.score) {
            // The page first receives the final position and bar, and then -1 to take the playhead
            // away. This relies on playing still being true, which is why it is cleared further
            // down.
            if (transport.playing) {
                const auto& tracks = session.score->tracks;
                scorePage->setPlaybackTick(
                    long(transport.playbackTimeline.scoreTick(last)),
                    tracks.empty() ? -1 : tavlo::playedBarAt(transport.playbackTimeline, tracks.front().bars, last));
            }
            scorePage->setPlaybackTick(-1);
            cursorChanged(preferences.followPlayback);
        } else if (scorePage->playbackTick >= 0) {
            scorePage->setPlaybackTick(-1);
        }
    }
    transport.playing = false;
    resetChordReadout();

    // By this point the sound and the playhead are already stopped; only the updates of actions
    // and views are skipped.
    if (!scorePage || !statusBar())
        return;
    updateActions();
    refreshInstrumentViews(0, false);
    if (trackOverview && trackOverview->playheadBar != -1) {
        trackOverview->playheadBar = -1;
        trackOverview->viewport()->update();
    }
    if (QAction* play = actionRegistry.actions.value(QStringLiteral("Transport_Play")))
        play->setEnabled(session.score != nullptr);
    updateTransportActions();
    statusBar()->showMessage(QStringLiteral("Stopped"));
}

// Rebuilds the sequence from the current score and passes it to the running player. When the
// outputs cannot be resolved or building fails, playback stops.
void MainWindow::resequencePlayback(bool rebuildState)
{
    recordCall(QStringLiteral("resequencePlayback"), {rebuildState ? QStringLiteral("true") : QStringLiteral("false")});
    if (!session.score || !transport.playbackPlayer.isSounding())
        return;
    try {
        tavlo::midi::Sequence sequence = buildPlaybackSequence(false, false);
        std::vector<bool> audible = audibleTracks();
        const OutputResolution resolution = resolveOutputDevices(sequence.trackPorts, audible, false, true);
        if (!resolution.ok) {
            stopPlayback();
            return;
        }
        transport.resequence(std::move(sequence), resolution.ids, preferences.playbackDelays, std::move(audible),
                             rebuildState);
        // The flags are applied with false because the port check could call this method again.
        applyAudibleTracks(false);
    } catch (const std::exception& error) {
        stopPlayback();
        showMessage(QMessageBox::Warning, QStringLiteral("Playback"), QString::fromUtf8(error.what()));
    }
}

// Changes which tracks are heard without rebuilding the sequence. With recheckPorts, the outputs
// are resolved for the new set of tracks first; if they differ from the running ones, as when an
// unmuted track needs another device, the whole sequence is replaced.
void MainWindow::applyAudibleTracks(bool recheckPorts)
{
    if (!session.score || !transport.playbackPlayer.isSounding())
        return;
    std::vector<bool> audible = audibleTracks();
    if (recheckPorts) {
        const OutputResolution resolution = resolveOutputDevices(transport.playbackTrackPorts, audible, false, false);
        if (!resolution.ok || resolution.ids != runningOutputIds()) {
            resequencePlayback(false);
            return;
        }
    }
    transport.playbackPlayer.setAudible(std::move(audible));
}

void MainWindow::pollPlayback()
{
    try {
        transport.poll();
    } catch (const std::exception& error) {
        // A failure here would come back every 30 ms: stop both players,
        // report it once and leave the window as it was before playing.
        const QString text = QStringLiteral("Playback failed: ") + QString::fromUtf8(error.what());
        // Must be read before stopPlayback, which overwrites the status bar with its own message.
        // It keeps a failure that repeats on each poll from being printed to stderr again.
        const bool reported = statusBar()->currentMessage() == text;
        if (transport.playing || transport.playbackPlayer.isSounding() || transport.previewPlayer.isSounding()) {
            try {
                transport.previewPlayer.stop();
                stopPlayback();
            } catch (const std::exception&) {
                // The stop itself failed half-way: end the sound and the playhead.
                transport.playbackPlayer.stop();
                // These lines set the least state that counts as stopped. The updates after them
                // have their own handler, so a second failure cannot leave the poll.
                transport.playing = false;
                transport.rangePlayback = false;
                try {
                    if (scorePage)
                        scorePage->setPlaybackTick(-1);
                    updateActions();
                    updateTransportActions();
                } catch (const std::exception&) {
                }
            }
        }
        // Shown after the stop, which would otherwise replace the text.
        statusBar()->showMessage(text);
        if (!reported)
            std::fprintf(stderr, "tavloguitar: %s\n", text.toLocal8Bit().constData());
    }
}

void MainWindow::reportPreviewOutputFailure(const QString& error)
{
    // With a modal dialog open, the message belongs to that dialog. open returns at once, so the
    // poll is not held up, and the box deletes itself when closed.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Audio output"),
            QStringLiteral("Cannot open the MIDI output. Check your audio device or select another output."),
            QMessageBox::Ok, modal);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    } else {
        showAudioOutputProblem(true, error);
    }
}

void MainWindow::rangeLoopPlayed()
{
    // setChecked emits toggled but not triggered, so a handler connected to triggered does not
    // run.
    if (QAction* action = actionRegistry.actions.value(QStringLiteral("Transport_Loop")))
        action->setChecked(false);
    updateTransportActions();
}

void MainWindow::playbackEnded(const QString& error)
{
    // The stop comes first because it writes its own status message, which the lines below
    // replace. An empty error means that the sequence reached its normal end.
    stopPlayback();
    if (!error.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Playback failed"));
        showAudioOutputProblem(false, error);
    } else {
        statusBar()->showMessage(QStringLiteral("Playback finished"));
    }
}

void MainWindow::updateTransportActions()
{
    recordCall(QStringLiteral("updateTransportActions"));
    // The button follows the player, not transport.playing, so callers must start or stop the
    // player before calling this.
    const bool running = transport.playbackPlayer.isSounding();
    if (QAction* play = actionRegistry.actions.value(QStringLiteral("Transport_Play"))) {
        const QString text = running ? QStringLiteral("Stop") : QStringLiteral("Play");
        play->setText(text);
        play->setToolTip(text);
        const QString icon =
            running ? QStringLiteral("icons/Sound_Stop.png") : QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png");
        // The icon is loaded again only when its path changes, since this method runs on many
        // state changes.
        if (transportIconShown != icon) {
            play->setIcon(tavlo::theme::themedIcon(tavlo::assetsDirectory() + icon));
            transportIconShown = icon;
        }
    }
    if (QAction* stop = actionRegistry.actions.value(QStringLiteral("Transport_Stop")))
        stop->setEnabled(running);
    // Each entry holds an action's name, whether it is on, and its texts for on and off.
    const std::pair<const char*, std::pair<bool, std::pair<const char*, const char*>>> texts[] = {
        {"Transport_Metronome", {transport.metronomeEnabled, {"Disable Metronome", "Metronome"}}},
        {"Transport_CountDown", {transport.countdownEnabled, {"Disable Countdown", "Countdown"}}},
        {"Transport_Loop", {transport.loop.enabled, {"Cancel Loop", "Loop"}}},
    };
    for (const auto& [id, state] : texts)
        if (QAction* action = actionRegistry.actions.value(QLatin1String(id)))
            action->setText(QLatin1String(state.first ? state.second.first : state.second.second));
}
