/*
 * Works out which pitches an instrument pane shows for one track at one tick, without keeping any
 * state. soundingNotes() finds the bar, collects the pitches of the beats at the tick and then
 * fills the context set according to the display mode. Beat pitches go through addBeatPitches(),
 * where capo, tuning and transposition are applied, and end up in sets, so a pitch played on two
 * strings appears once.
 */
#include "panes/notedisplay.h"

#include "theory/scales.h"

#include <algorithm>

namespace tavlo {

int validDisplayMode(int mode)
{
    return mode == 1 || mode == 2 || mode == 4 || mode == 5 ? mode : 4;
}

// The banjo's short fifth string is shifted only by the part of the capo beyond fret 5. With the
// capo at 7 it rises by 2 and the other strings by 7; with the capo at 3 it rises by 0. A negative
// offset counts as no capo.
int stringOffset(const Track& track, int string)
{
    const int capo = std::max(track.offset, 0);
    if (track.isBanjo && track.stringCount == 5 && string == 5)
        return capo < 5 ? 0 : capo - 5;
    return capo;
}

int stringStart(const Track& track, int string)
{
    const int capo = std::max(track.offset, 0);
    if (track.isBanjo && track.stringCount == 5 && string == 5)
        return std::max(capo, 5);
    return capo;
}

int barAtOrBefore(const std::vector<Bar>& bars, long tick)
{
    // The binary search needs the bars sorted by start. With starts 0 and 3840, tick 3840 gives
    // index 1, 3839 gives 0, and a tick before the first bar gives -1.
    const auto after = std::upper_bound(bars.begin(), bars.end(), tick,
                                        [](long t, const Bar& bar) { return t < long(bar.start); });
    return int(after - bars.begin()) - 1;
}

bool beatSoundsAt(const Beat& beat, long tick, bool playing)
{
    if (playing)
        return beat.start <= tick && tick < long(beat.start) + beat.ticks;
    return beat.start == tick;
}

long nextBeatStart(const Track& track, int from, long tick, int* barIndex)
{
    // Scans a bar's beats completely for the smallest start, so they need not be in order, and
    // stops at the first bar that has one. barIndex may be null and is left untouched when nothing
    // is found.
    for (size_t b = size_t(std::max(from, 0)); b < track.bars.size(); ++b) {
        const Bar& bar = track.bars[b];
        const long end = long(bar.start) + bar.length;
        long best = -1;
        for (const Beat& beat : bar.beats)
            if (beat.status != BeatStatus::empty && beat.start > tick && beat.start < end && (best < 0 || beat.start < best))
                best = beat.start;
        if (best >= 0) {
            if (barIndex)
                *barIndex = int(b);
            return best;
        }
    }
    return -1;
}

void addBeatPitches(std::set<int>& pitches, const Track& track, const Beat& beat, int transposition)
{
    if (beat.status != BeatStatus::normal)
        return;
    for (const Note& note : beat.notes) {
        if (note.type == NoteType::none)
            continue;
        int fret = note.fret;
        // A negative fret is accepted only for a dead note on a pitched track, which then counts
        // as the open string.
        if (fret < 0) {
            if (note.type != NoteType::dead || track.isPercussion)
                continue;
            fret = 0;
        }
        // For percussion the fret is itself the pitch; tuning, capo and transposition are not
        // applied.
        int pitch = fret;
        if (!track.isPercussion) {
            if (note.string < 1 || note.string > int(track.tuning.size()))
                continue;
            pitch = track.tuning[size_t(note.string - 1)] + fret + stringOffset(track, note.string) + transposition;
        }
        if (pitch >= 0 && pitch <= 127)
            pitches.insert(pitch);
    }
}

std::set<int> scalePitches(int root, int scale)
{
    std::set<int> out;
    const auto& lists = scales::intervals();
    if (scale < 0 || size_t(scale) >= lists.size())
        return out;
    const auto& steps = lists[size_t(scale)];
    // Adding 120, a multiple of 12, keeps the remainder from going negative for roots up to 120: p
    // = 0 with root 2 gives 118 % 12 = 10.
    for (int p = 0; p < 128; ++p)
        if (std::find(steps.begin(), steps.end(), (p - root + 120) % 12) != steps.end())
            out.insert(p);
    return out;
}

int scaleMask(int root, int scale)
{
    const auto& lists = scales::intervals();
    if (scale < 0 || size_t(scale) >= lists.size())
        return 0;
    int mask = 0;
    // Folds the sum into 0..11 even for a negative root: root 9 with step 4 gives 13, so bit 1 is
    // set.
    for (int step : lists[size_t(scale)])
        mask |= 1 << (((root + step) % 12 + 12) % 12);
    return mask;
}

InstrumentNotes soundingNotes(const Track& track, long tick, int mode, int root, int scale, bool playing,
                              int transposition)
{
    InstrumentNotes out;
    const int b = barAtOrBefore(track.bars, tick);
    if (b < 0)
        return out;
    const Bar& bar = track.bars[size_t(b)];
    const long end = long(bar.start) + bar.length;
    // A tick past the end of the bar, as after the last one, shows nothing, not even the scale.
    if (tick >= end)
        return out;
    for (const Beat& beat : bar.beats)
        if (beatSoundsAt(beat, tick, playing))
            addBeatPitches(out.beat, track, beat, transposition);
    if (mode == BeatAndBarMode) {
        for (const Beat& beat : bar.beats)
            if (beat.start < end)
                addBeatPitches(out.context, track, beat, transposition);
    } else if (mode == BeatAndNextMode) {
        // Beats of the found bar that share the next start are merged, so simultaneous beats
        // appear together.
        int at = -1;
        const long h = nextBeatStart(track, b, tick, &at);
        if (h >= 0)
            for (const Beat& beat : track.bars[size_t(at)].beats)
                if (beat.start == h)
                    addBeatPitches(out.context, track, beat, transposition);
    } else if (mode == BeatAndScaleMode) {
        out.context = scalePitches(root, scale);
    }
    return out;
}

}  // namespace tavlo
