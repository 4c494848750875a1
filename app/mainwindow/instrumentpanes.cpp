// Keeping the instrument panes (keyboard, fretboard, drum pads) and the piano
// roll's scale stripes and gutter in step with the cursor or the playhead.

#include "mainwindow/mainwindow.h"

#include "panes/fretboard.h"
#include "panes/notedisplay.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"
#include "pianoroll/pianorollview.h"
#include "pianoroll/pianorollwidgets.h"
#include "view/scorepage.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Finds a track's raw JSON record, checking each level instead of throwing. Null means a missing
// "song" or "tracks" or an index out of range. The pointer leads into the score's document and is
// valid only while that stays unchanged.
const tavlo::Json* trackRecord(const tavlo::Score& score, int track)
{
    const tavlo::Json& doc = score.document;
    const auto song = doc.find("song");
    if (song == doc.end() || !song->is_object())
        return nullptr;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track < 0 || size_t(track) >= tracks->size())
        return nullptr;
    return &(*tracks)[size_t(track)];
}

// Accepts a null record, so results of trackRecord can be passed straight in. Anything but a
// stored true reads as false.
bool flagOf(const tavlo::Json* record, const char* key)
{
    if (!record || !record->is_object())
        return false;
    const auto it = record->find(key);
    return it != record->end() && it->is_boolean() && it->get<bool>();
}

// While playing: the current track is silenced by its mute or by another
// track's solo.
bool silenced(const tavlo::Score& score, int track)
{
    // The order of the tests sets the priority: mute beats the track's own solo, and its own solo
    // beats the solo of others. If track 0 is solo and track 1 has no flags, track 0 is heard and
    // track 1 is silenced.
    if (flagOf(trackRecord(score, track), "isMute"))
        return true;
    if (flagOf(trackRecord(score, track), "isSolo"))
        return false;
    for (size_t t = 0; t < score.tracks.size(); ++t)
        if (flagOf(trackRecord(score, int(t)), "isSolo"))
            return true;
    return false;
}

int storedFretCount(const tavlo::Score& score, int track)
{
    const tavlo::Json* record = trackRecord(score, track);
    if (!record || !record->is_object())
        return 24;
    const auto it = record->find("fretCount");
    // Read in 64 bits before clamping, so a large number is limited and not cut off by the cast:
    // 300 gives 255 and -3 gives 0. A missing or non-integer value gives 24.
    return it != record->end() && it->is_number_integer() ? int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 255))
                                                          : 24;
}

}  // namespace

// Works out what sounds at one tick and hands it to the pads, the fretboard, the keyboard and the
// piano roll. The tick argument counts only during playback with useTick set; when stopped, the
// cursor's tick replaces it.
void MainWindow::refreshInstrumentViews(long tick, bool useTick)
{
    if (!session.score || session.score->tracks.empty() || !scorePage) {
        instrumentPanes.closeView();
        return;
    }
    const int current = std::clamp(scorePage->currentTrack, 0, int(session.score->tracks.size()) - 1);
    const tavlo::Track& track = session.score->tracks[size_t(current)];
    if (!transport.isPlaying()) {
        tick = scorePage->cursorTick();
        instrumentPanes.closeView();
    } else {
        if (useTick) {
            // Playback asks far more often than the notes change. If the open view still covers
            // this tick, nothing is computed or painted.
            if (instrumentPanes.viewCurrent(current, tick))
                return;
        } else {
            // The playhead runs in playback time, so the timeline turns it into a position in the
            // written score, which is what the note lookup takes.
            tick = long(transport.playbackTimeline().scoreTick(transport.playheadTick()));
        }
        instrumentPanes.openView(current, track, tick);
    }
    ++services.instrumentViewComputations;

    // Both check for themselves whether their pane is shown, so they come before the early return,
    // which concerns only the keyboard and the roll.
    refreshPercussionPads(tick);
    refreshFretboard(tick);

    const bool keyboardCounts = instrumentPanes.keyboardShown();
    const bool rollCounts = pianoRoll && pianoRoll->isVisible();
    if (!keyboardCounts && !rollCounts)
        return;
    const int transposition = scoreTransposition(current);
    const int displayMode = instrumentPanes.displayMode();
    const int scaleRoot = instrumentPanes.scaleRoot();
    const int scaleType = instrumentPanes.scaleType();
    tavlo::InstrumentNotes notes =
        tavlo::soundingNotes(track, tick, displayMode, scaleRoot, scaleType, transport.isPlaying(), transposition);
    // Empties only the sounding notes; the rest of the result, such as the scale, is still shown
    // for a silenced track.
    if (transport.isPlaying() && silenced(*session.score, current))
        notes.beat.clear();

    if (rollCounts) {
        PianoRollCanvas& canvas = *pianoRoll->canvas;
        // Zero means no scale stripes. Percussion gets none, as its note numbers stand for
        // instruments and not for pitches in a scale.
        const int mask = displayMode == tavlo::BeatAndScaleMode && !track.isPercussion
                             ? tavlo::scaleMask(scaleRoot, scaleType)
                             : 0;
        const int keyOpacity = std::clamp(preferences.keyStripeOpacity, 0, 100);
        const int scaleOpacity = std::clamp(preferences.scaleStripeOpacity, 0, 100);
        // Compares all five values first, so the canvas is repainted only when a stripe would look
        // different and not on each playback step.
        if (canvas.scalePitchClasses != mask || canvas.keyStripeOpacity != keyOpacity
            || canvas.scaleStripeOpacity != scaleOpacity || canvas.keyStripeColor != preferences.keyStripeColor
            || canvas.scaleStripeColor != preferences.scaleStripeColor) {
            canvas.scalePitchClasses = mask;
            canvas.keyStripeOpacity = keyOpacity;
            canvas.scaleStripeOpacity = scaleOpacity;
            canvas.keyStripeColor = preferences.keyStripeColor;
            canvas.scaleStripeColor = preferences.scaleStripeColor;
            ++services.pianoRollStripeUpdates;
            canvas.update();
        }
        // Sounding keys change much more often than the stripes, so they are compared separately
        // and repaint just the narrow gutter.
        if (canvas.soundingPitches != notes.beat) {
            canvas.soundingPitches = notes.beat;
            ++services.pianoRollGutterUpdates;
            if (pianoRoll->gutter)
                pianoRoll->gutter->update();
        }
    }

    // Comes last because it moves the notes away; the canvas has taken its copy by then.
    if (keyboardCounts)
        instrumentPanes.showKeyboardNotes(track, storedFretCount(*session.score, current), transposition, std::move(notes));
}

void MainWindow::refreshFretboard(long tick)
{
    if (!instrumentPanes.fretboardShown() || !session.score || session.score->tracks.empty())
        return;
    const int current = std::clamp(scorePage->currentTrack, 0, int(session.score->tracks.size()) - 1);
    // Mute and solo hide the beat only during playback. When stopped, the notes at the cursor are
    // shown even on a muted track.
    const bool showBeat = !transport.isPlaying() || !silenced(*session.score, current);
    instrumentPanes.refreshFretboard(session.score->tracks[size_t(current)], storedFretCount(*session.score, current), tick, transport.isPlaying(),
                                     showBeat, scoreTransposition(current));
}

void MainWindow::refreshPercussionPads(long tick)
{
    if (!instrumentPanes.percussionShown() || !session.score || session.score->tracks.empty())
        return;
    const int current = std::clamp(scorePage->currentTrack, 0, int(session.score->tracks.size()) - 1);
    // The third argument is false while a score is being loaded or saved. A track counts as
    // silenced here only during playback, as on the fretboard.
    instrumentPanes.refreshPercussionPads(session.score->tracks[size_t(current)], tick, !session.loading && !session.saving,
                                          transport.isPlaying() && silenced(*session.score, current), transport.isPlaying());
}
