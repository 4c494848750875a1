// Keeping the instrument panes (keyboard, fretboard, drum pads) and the piano
// roll's scale stripes and gutter in step with the cursor or the playhead.

#include "panes/instrumentpanes.h"

#include "panes/notedisplay.h"
#include "playback/transport.h"
#include "view/scorepage.h"

#include <algorithm>
#include <utility>

namespace tavlo {

namespace {

// Returns null for a missing song, a malformed track list or an index out of range; flagOf and
// storedFretCount accept that. The pointer leads into the score's document and must not outlive a
// change to it.
const Json* trackRecord(const Score& score, int track)
{
    const Json& doc = score.document;
    const auto song = doc.find("song");
    if (song == doc.end() || !song->is_object())
        return nullptr;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track < 0 || size_t(track) >= tracks->size())
        return nullptr;
    return &(*tracks)[size_t(track)];
}

bool flagOf(const Json* record, const char* key)
{
    if (!record || !record->is_object())
        return false;
    const auto it = record->find(key);
    return it != record->end() && it->is_boolean() && it->get<bool>();
}

// While playing: the current track is silenced by its mute or by another
// track's solo.
bool silenced(const Score& score, int track)
{
    // The order decides: a track's mute wins over its own solo, and its own solo wins over the
    // solo of others.
    if (flagOf(trackRecord(score, track), "isMute"))
        return true;
    if (flagOf(trackRecord(score, track), "isSolo"))
        return false;
    for (size_t t = 0; t < score.tracks.size(); ++t)
        if (flagOf(trackRecord(score, int(t)), "isSolo"))
            return true;
    return false;
}

int storedFretCount(const Score& score, int track)
{
    const Json* record = trackRecord(score, track);
    if (!record || !record->is_object())
        return 24;
    const auto it = record->find("fretCount");
    // Clamped before narrowing to int, so 5000000000 becomes 255 and does not wrap. Anything but
    // an integer gives 24.
    return it != record->end() && it->is_number_integer() ? int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 255))
                                                          : 24;
}

}  // namespace

void InstrumentPanes::refreshViews(long tick, bool useTick)
{
    const Score* score = host_->panesScore();
    ScorePage* page = host_->panesPage();
    if (!score || score->tracks.empty() || !page) {
        closeView();
        return;
    }
    const int current = std::clamp(page->editCursor().track, 0, int(score->tracks.size()) - 1);
    const Track& track = score->tracks[size_t(current)];
    const bool playing = transport_->isPlaying();
    if (!playing) {
        // When stopped, the given tick is replaced by the cursor's. Closing the window makes the
        // first refresh of the next playback compute.
        tick = page->cursorTick();
        closeView();
    } else {
        if (useTick) {
            if (viewCurrent(current, tick))
                return;
        } else {
            // The playhead counts in timeline ticks, which must become score ticks before they are
            // compared with bars. This path skips the window check and always computes.
            tick = long(transport_->playbackTimeline().scoreTick(transport_->playheadTick()));
        }
        openView(current, track, tick);
    }
    host_->instrumentViewComputed();

    // These two check their own toolbars, so they run before the early return, which concerns the
    // keyboard and the piano roll alone.
    refreshPercussionPadsAt(tick);
    refreshFretboardAt(tick);

    const bool keyboardCounts = keyboardShown();
    const bool rollCounts = host_->pianoRollShown();
    if (!keyboardCounts && !rollCounts)
        return;
    const int transposition = host_->panesTransposition(current);
    InstrumentNotes notes =
        soundingNotes(track, tick, displayMode_, scaleRoot_, scaleType_, playing, transposition);
    // Removes the beat notes for both the roll and the keyboard; the context notes stay.
    if (playing && silenced(*score, current))
        notes.beat.clear();

    if (rollCounts) {
        const int mask = displayMode_ == BeatAndScaleMode && !track.isPercussion ? scaleMask(scaleRoot_, scaleType_) : 0;
        host_->showPianoRollNotes(mask, notes.beat);
    }

    // Comes last because it moves the notes away, and the piano roll reads them above.
    if (keyboardCounts)
        showKeyboardNotes(track, storedFretCount(*score, current), transposition, std::move(notes));
}

void InstrumentPanes::refreshFretboardAt(long tick)
{
    const Score* score = host_->panesScore();
    if (!fretboardShown() || !score || score->tracks.empty())
        return;
    // Needs a page, which refreshViews has checked. A cursor track of 5 in a score of 3 tracks
    // becomes 2.
    const int current = std::clamp(host_->panesPage()->editCursor().track, 0, int(score->tracks.size()) - 1);
    const bool playing = transport_->isPlaying();
    // Mute and solo hide the beat only during playback; when stopped, a muted track still shows
    // its notes at the cursor.
    const bool showBeat = !playing || !silenced(*score, current);
    refreshFretboard(score->tracks[size_t(current)], storedFretCount(*score, current), tick, playing, showBeat,
                     host_->panesTransposition(current));
}

void InstrumentPanes::refreshPercussionPadsAt(long tick)
{
    const Score* score = host_->panesScore();
    if (!percussionShown() || !score || score->tracks.empty())
        return;
    const int current = std::clamp(host_->panesPage()->editCursor().track, 0, int(score->tracks.size()) - 1);
    const bool playing = transport_->isPlaying();
    // The pads are disabled while a load or save runs, but may still light up.
    refreshPercussionPads(score->tracks[size_t(current)], tick, !host_->panesLocked(),
                          playing && silenced(*score, current), playing);
}

}  // namespace tavlo
