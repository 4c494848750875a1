// Starting and stopping playback, keeping a running playback in step with
// edits, mutes and solos, and the 30 ms poll that moves the playhead and
// reports the end or a failure.

#include "playback/transport.h"

#include "playback/playedbar.h"
#include "shell/assets.h"
#include "shell/calllog.h"
#include "shell/icons.h"
#include "shell/preferences.h"
#include "view/scorepage.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

using tavlo::recordCall;

namespace tavlo::midi {

namespace {

// A missing key or a non-boolean value counts as false. The type check has to come before
// get<bool>(), which throws on any other JSON type.
bool trackFlag(const Json& track, const char* key)
{
    const auto it = track.find(key);
    return it != track.end() && it->is_boolean() && it->get<bool>();
}

// The count-in of a bar: 12/8 counts four dotted quarters, anything else
// its numerator in beats of the denominator.
void setCountIn(Sequence& sequence, const Bar& bar)
{
    // The beat length is fixed here rather than derived, because dividing by the denominator would
    // give eighths. A 6/8 bar takes the other branch and counts six beats of ticksPerWhole / 8.
    if (bar.numerator == 12 && bar.denominator == 8) {
        sequence.countInBeats = 4;
        sequence.beatTicks = 1440;
    } else {
        sequence.countInBeats = std::max(1, bar.numerator);
        // The inner max avoids a division by zero, and the outer one keeps a beat at least one
        // tick long when the denominator is larger than ticksPerWhole.
        sequence.beatTicks = std::max(1, ticksPerWhole / std::max(1, bar.denominator));
    }
    sequence.countInOffset = 0;
}

}  // namespace

// Returns one flag per entry of the document's track array, in the same order, or an empty vector
// when the score or that array is missing.
std::vector<bool> audibleTracks(const Score* score)
{
    std::vector<bool> audible;
    if (!score || !score->document.is_object())
        return audible;
    const auto song = score->document.find("song");
    if (song == score->document.end() || !song->is_object())
        return audible;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array())
        return audible;
    bool anySolo = false;
    for (const Json& track : *tracks)
        anySolo = anySolo || (track.is_object() && trackFlag(track, "isSolo"));
    for (const Json& track : *tracks) {
        const bool object = track.is_object();
        // Once any track is soloed, mutes no longer count: a soloed and muted track, a plain one
        // and a muted one give true, false, false. Without the solo flag they give false, true,
        // false. An entry that is not an object still gets a flag, so later indexes stay aligned.
        audible.push_back(anySolo ? object && trackFlag(track, "isSolo") : !(object && trackFlag(track, "isMute")));
    }
    return audible;
}

void Transport::setHost(std::unique_ptr<PlaybackHost> owner)
{
    host = std::move(owner);
}

// Builds the sequence, resolves its outputs, applies a selected range, then picks the start tick
// and count-in before handing everything to playbackSide. The flags and marks of a running
// playback are set only after play() has returned.
void Transport::playFromCursor(bool fromStart)
{
    recordCall(QStringLiteral("playFromCursor"), {fromStart ? QStringLiteral("true") : QStringLiteral("false")});
    host->forgetPlayedChord();
    const Score* score = host->playedScore();
    if (!score)
        return;
    try {
        followed = -1;
        host->forgetMixerInstruments();
        previewSide.stop();

        ScorePage& page = *host->playedPage();
        // The speed trainer wins over a selection: while an enabled loop uses it, the selected
        // range is ignored.
        const bool range = page.selection().active && !(loopState.enabled && loopState.speedTrainer);
        played = {};

        Sequence sequence = playbackSequence(true, false);
        std::vector<bool> audible = audibleTracks(score);
        ensureOutputDevices(sequence.trackPorts, audible);
        const OutputResolution resolution =
            resolveOutputDevices(sequence.trackPorts, audible, countdownEnabled || metronomeEnabled, true);
        // Leaving here starts nothing, and runTimeline and playing keep their values, although the
        // preview has been stopped and the played range cleared.
        if (!resolution.ok)
            return;

        // A selected range loops.
        bool rangeLooped = false;
        std::int64_t rangeStart = 0;
        std::int64_t rangeEnd = 0;
        // The negative test must come before the cast to size_t, where -1 would turn into a huge
        // index. A null cursorTrack skips the range handling below.
        const Track* cursorTrack = page.editCursor().track >= 0 && size_t(page.editCursor().track) < score->tracks.size()
                                       ? &score->tracks[size_t(page.editCursor().track)]
                                       : nullptr;
        if (range && cursorTrack && !cursorTrack->bars.empty()) {
            std::pair<int, long> a{page.selection().anchorBar, page.selection().anchorTick};
            std::pair<int, long> b{page.selection().endBar, page.selection().endTick};
            // Pairs compare by bar first and then by tick, so a selection dragged backwards, from
            // bar 5 to bar 3, is turned round before its ends are used.
            if (b < a)
                std::swap(a, b);
            const int last = int(cursorTrack->bars.size()) - 1;
            const int firstBar = std::clamp(a.first, 0, last);
            const int lastBar = std::clamp(b.first, 0, last);
            if (page.selection().wholeBars) {
                rangeStart = cursorTrack->bars[size_t(firstBar)].start;
                const tavlo::Bar& end = cursorTrack->bars[size_t(lastBar)];
                rangeEnd = std::int64_t(end.start) + end.length;
            } else {
                rangeStart = a.second;
                // The end is exclusive, hence the + 1. It then grows to cover the full length of
                // the selected beats: with a selection ending at tick 1920 on a beat of 480 ticks,
                // it goes from 1921 to 2400.
                rangeEnd = std::int64_t(b.second) + 1;
                for (int bar = firstBar; bar <= lastBar; ++bar)
                    for (const tavlo::Beat& beat : cursorTrack->bars[size_t(bar)].beats)
                        if (page.selectionContains(bar, beat.start))
                            rangeEnd = std::max<std::int64_t>(rangeEnd, std::int64_t(beat.start) + beat.ticks);
            }
            // Score ticks become timeline ticks here. The end is found by mapping the last tick
            // inside the range and adding 1, since rangeEnd itself already belongs to whatever
            // follows the range. The search for it starts from the mapped beginning.
            const std::int64_t from = sequence.timeline.timelineTick(rangeStart, 0);
            const std::int64_t to = sequence.timeline.timelineTick(rangeEnd - 1, from) + 1;
            const std::int64_t end = std::max<std::int64_t>(0, sequence.endTick);
            const std::int64_t loopStart = std::clamp<std::int64_t>(from, 0, end);
            const std::int64_t loopEnd = std::clamp<std::int64_t>(to, 0, end);
            // A range that is empty after clamping is dropped, and the sequence keeps the loop
            // settings it was built with.
            if (loopStart < loopEnd) {
                sequence.loop = true;
                sequence.speedTrainer = false;
                sequence.loopStart = loopStart;
                sequence.loopEnd = loopEnd;
                sequence.baseTempo = sequence.tempo;
                rangeLooped = true;
            }
        }

        // These copies must be taken before the sequence is moved into play(). stopPlayback()
        // later uses runTimeline to turn the player's last position back into a score tick.
        runTimeline = sequence.timeline;
        playbackEvents = sequence.events;

        // endTick is exclusive, so the last valid start is one tick earlier. An empty sequence
        // gives 0 instead of -1.
        const std::int64_t lastTick = std::max<std::int64_t>(0, sequence.endTick - 1);
        std::int64_t startTick = 0;
        std::int64_t startScoreTick = page.cursorTick();
        // A loop decides the start first, then fromStart, then the cursor. startTick counts along
        // the timeline, while startScoreTick is the matching place in the score and is needed to
        // find the bar for the count-in.
        if (sequence.loop) {
            startTick = sequence.loopStart;
            startScoreTick = sequence.timeline.scoreTick(startTick);
        } else if (fromStart) {
            startTick = 0;
            startScoreTick = sequence.timeline.scoreTick(0);
        } else {
            startTick = std::clamp<std::int64_t>(sequence.timeline.timelineTick(page.cursorTick(), 0, page.editCursor().bar), 0,
                                                 lastTick);
        }
        if (countdownEnabled && !score->tracks.empty() && !score->tracks.front().bars.empty()) {
            const std::vector<Bar>& bars = score->tracks.front().bars;
            // The count-in follows the bar where playback begins, not the first bar of the song.
            // The clamp keeps the index valid when the start tick lies outside the bars.
            const int bar = std::clamp(barAtScoreTick(bars, long(startScoreTick)), 0, int(bars.size()) - 1);
            setCountIn(sequence, bars[size_t(bar)]);
        }

        outputStatus.ids = resolution.ids;
        // Kept for applyAudibleTracks(), which resolves the same ports again after a mute or solo.
        // Like runTimeline, it has to be copied before the move below.
        playbackTrackPorts = sequence.trackPorts;
        const std::array<int, 4> delays = host->playbackPreferences().playbackDelays;
        playbackSide.play(std::move(sequence), resolution.ids, startTick, delays, metronomeEnabled, std::move(audible));

        rangePlayback = rangeLooped;
        if (rangeLooped) {
            // These bounds are in score ticks, unlike sequence.loopStart and sequence.loopEnd,
            // which are timeline ticks.
            rangeStartTick = rangeStart;
            rangeEndTick = rangeEnd;
            played = {rangeStart, rangeEnd, true};
            page.setLoopMarks(long(rangeStart), long(rangeEnd), page.selection().wholeBars);
        } else {
            showLoopRange();
        }
        playing = true;
        // The selection may go only now, because setLoopMarks() above still reads its wholeBars.
        page.dropSelection();
        page.update();
        playbackTick = startTick;
        host->refreshWindowActions();
        host->movePlayhead();
        updateTransportActions();
        host->showPlaybackStatus(QStringLiteral("Playing all tracks \u2022 MIDI"));
    } catch (const std::exception& error) {
        host->warnAboutPlayback(QStringLiteral("Playback"), QString::fromUtf8(error.what()));
    }
}

// Can also be called when nothing is playing. The playing flag and the page's playhead are read
// before they are reset, since they decide which parts of the window need clearing.
void Transport::stopPlayback()
{
    stopRun();
    played = {};
    followed = -1;
    host->forgetMixerInstruments();
    showLoopRange();

    ScorePage* page = host->playedPage();
    const Score* score = host->playedScore();
    const bool shown = playing || (page && page->playbackPosition().playbackTick >= 0);
    playbackSide.stop();
    const std::int64_t last = playbackSide.position.load();
    if (shown)
        host->clearPianoRollPlayhead();
    if (page) {
        if (shown && score) {
            if (playing) {
                const auto& tracks = score->tracks;
                // The page first gets the final position, converted from timeline to score ticks,
                // and then -1 to remove the playhead. In the reverse order the final tick would
                // remain set.
                page->setPlaybackTick(long(runTimeline.scoreTick(last)),
                                      tracks.empty() ? -1 : playedBarAt(runTimeline, tracks.front().bars, last));
            }
            page->setPlaybackTick(-1);
            host->cursorMovedByPlayback(host->playbackPreferences().followPlayback);
        } else if (page->playbackPosition().playbackTick >= 0) {
            // Reached only without a score, because a tick of 0 or more has already made shown
            // true.
            page->setPlaybackTick(-1);
        }
    }
    playing = false;
    host->forgetPlayedChord();

    // Without a page the sound and the flags have been reset, but the window's actions and status
    // text stay as they are.
    if (!page)
        return;
    host->refreshWindowActions();
    host->refreshPanesAtCursor();
    host->clearOverviewPlayhead();
    if (QAction* play = host->playbackActions().value(QStringLiteral("Transport_Play")))
        play->setEnabled(score != nullptr);
    updateTransportActions();
    host->showPlaybackStatus(QStringLiteral("Stopped"));
}

// Rebuilds the sequence from the edited score and passes it to the running player. It does nothing
// while playbackSide is silent, and it stops playback when no usable output is found or the
// rebuild throws.
void Transport::resequencePlayback(bool rebuildState)
{
    recordCall(QStringLiteral("resequencePlayback"), {rebuildState ? QStringLiteral("true") : QStringLiteral("false")});
    const Score* score = host->playedScore();
    if (!score || !playbackSide.isSounding())
        return;
    try {
        Sequence sequence = playbackSequence(false, false);
        std::vector<bool> audible = audibleTracks(score);
        const OutputResolution resolution = resolveOutputDevices(sequence.trackPorts, audible, false, true);
        if (!resolution.ok) {
            stopPlayback();
            return;
        }
        resequence(std::move(sequence), resolution.ids, host->playbackPreferences().playbackDelays, std::move(audible),
                   rebuildState);
        // The ports have just been resolved, so they are not checked again. Passing true could
        // lead back into this method whenever the ids differ.
        applyAudibleTracks(false);
    } catch (const std::exception& error) {
        stopPlayback();
        host->warnAboutPlayback(QStringLiteral("Playback"), QString::fromUtf8(error.what()));
    }
}

// A mute or solo normally needs only new flags in the player, without a new sequence.
void Transport::applyAudibleTracks(bool recheckPorts)
{
    const Score* score = host->playedScore();
    if (!score || !playbackSide.isSounding())
        return;
    std::vector<bool> audible = audibleTracks(score);
    if (recheckPorts) {
        const OutputResolution resolution = resolveOutputDevices(playbackTrackPorts, audible, false, false);
        // A changed set of audible tracks can need other devices than the running ones. In that
        // case the whole sequence is rebuilt, and resequencePlayback() calls back with false to
        // apply the flags.
        if (!resolution.ok || resolution.ids != runningOutputIds()) {
            resequencePlayback(false);
            return;
        }
    }
    playbackSide.setAudible(std::move(audible));
}

void Transport::pollPlayback()
{
    try {
        poll();
    } catch (const std::exception& error) {
        // A failure here would come back every 30 ms: stop both players,
        // report it once and leave the window as it was before playing.
        const QString text = QStringLiteral("Playback failed: ") + QString::fromUtf8(error.what());
        // Must be read before stopPlayback(), which replaces the status with "Stopped". When the
        // same failure returns on the next poll, the text matches and nothing more goes to stderr.
        const bool reported = host->playbackStatus() == text;
        if (playing || playbackSide.isSounding() || previewSide.isSounding()) {
            try {
                previewSide.stop();
                stopPlayback();
            } catch (const std::exception&) {
                // The stop itself failed half-way: end the sound and the playhead.
                playbackSide.stop();
                // stopPlayback() may have thrown before reaching its own resets, so the flags are
                // cleared here directly.
                playing = false;
                rangePlayback = false;
                try {
                    if (ScorePage* page = host->playedPage())
                        page->setPlaybackTick(-1);
                    host->refreshWindowActions();
                    updateTransportActions();
                } catch (const std::exception&) {
                }
            }
        }
        // Comes after the stop so that "Stopped" does not hide the failure.
        host->showPlaybackStatus(text);
        if (!reported)
            std::fprintf(stderr, "tavloguitar: %s\n", text.toLocal8Bit().constData());
    }
}

// While a modal dialog is open, the message becomes a child of that dialog, so that it can take
// input. open() returns at once instead of waiting for an answer, and the box deletes itself when
// closed.
void Transport::reportPreviewOutputFailure(const QString& error)
{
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

void Transport::rangeLoopPlayed()
{
    // Only the check mark is cleared here, because updateTransportActions() sets the action's text
    // from loopState.enabled and leaves the mark alone. setChecked() emits toggled() but not
    // triggered().
    if (QAction* action = host->playbackActions().value(QStringLiteral("Transport_Loop")))
        action->setChecked(false);
    updateTransportActions();
}

// An empty error means the music reached its end. The stop comes first because it writes
// "Stopped", which the final message then replaces.
void Transport::endPlayback(const QString& error)
{
    stopPlayback();
    if (!error.isEmpty()) {
        host->showPlaybackStatus(QStringLiteral("Playback failed"));
        showAudioOutputProblem(false, error);
    } else {
        host->showPlaybackStatus(QStringLiteral("Playback finished"));
    }
}

// Takes its state from whether playbackSide is sounding, not from the playing flag. Actions that
// are not in the hash come back as null and are skipped.
void Transport::updateTransportActions()
{
    recordCall(QStringLiteral("updateTransportActions"));
    const QHash<QString, QAction*>& actions = host->playbackActions();
    const bool running = playbackSide.isSounding();
    if (QAction* play = actions.value(QStringLiteral("Transport_Play"))) {
        const QString text = running ? QStringLiteral("Stop") : QStringLiteral("Play");
        play->setText(text);
        play->setToolTip(text);
        const QString icon =
            running ? QStringLiteral("icons/Sound_Stop.png") : QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png");
        // The last icon path is remembered, so frequent calls load and set the icon only when it
        // changes.
        if (playIcon != icon) {
            play->setIcon(theme::themedIcon(assetsDirectory() + icon));
            playIcon = icon;
        }
    }
    if (QAction* stop = actions.value(QStringLiteral("Transport_Stop")))
        stop->setEnabled(running);
    // The first text of each pair applies while the feature is on: an enabled metronome reads
    // "Disable Metronome", a disabled one "Metronome".
    const std::pair<const char*, std::pair<bool, std::pair<const char*, const char*>>> texts[] = {
        {"Transport_Metronome", {metronomeEnabled, {"Disable Metronome", "Metronome"}}},
        {"Transport_CountDown", {countdownEnabled, {"Disable Countdown", "Countdown"}}},
        {"Transport_Loop", {loopState.enabled, {"Cancel Loop", "Loop"}}},
    };
    for (const auto& [id, state] : texts)
        if (QAction* action = actions.value(QLatin1String(id)))
            action->setText(QLatin1String(state.first ? state.second.first : state.second.second));
}

}  // namespace tavlo::midi
