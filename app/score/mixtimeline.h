#pragma once

#include "score/timeline.h"

#include <vector>

namespace tavlo {

struct Bar;
struct Score;

// Every mix-table change of the score that starts inside its bar,
// stable-sorted by tick.
std::vector<MixTableChangeRef> listMixTableChanges(const Score& score);

// After `removed` bars at `index` gave way to `inserted` new ones in every
// track and the later bars moved: turns `changes`, the list of the score
// as it was, into listMixTableChanges of the score as it is, reading only
// the new bars and the moved bars' changes.
void moveMixTableChanges(std::vector<MixTableChangeRef>& changes, const Score& score, int index, int inserted,
                         int removed);

// Whether the bar holds a beat that the mix timeline collects: a mix-table
// change or a tempo of its own, starting inside the bar.
bool barHasAutomation(const Bar& bar);

// Whether the timeline holds no change at all, only initial values.
bool holdsNoChanges(const MixTimeline& mix);

// A synthetic change that restores the track's instrument, volume and
// balance and the tempo in force at the score tick.
Json makeRestoreChange(const MixTimeline& mix, int track, std::int64_t scoreTick);

// The mix state of a track at a tick: "instrument", "volume", "balance",
// "chorus", "reverb", "phaser", "tremolo", "bank" and "tempo".
Json mixValuesAt(const Score& score, int track, std::int64_t tick);

namespace midi {

// Milliseconds at each tempo point: the first entry is {0, 0, 120}; each
// bpm is scaled by `percent` and held to at least 1.
std::vector<Timeline::TempoEntry> tempoMap(const std::vector<TempoPoint>& points, int percent);

// Milliseconds of `tick` on a time map: from the last entry whose tick is not
// greater (the first entry for ticks before all of them).
double tempoMapMilliseconds(const std::vector<Timeline::TempoEntry>& map, std::int64_t tick);

// The tick at `milliseconds` on a time map, truncated towards zero: from the
// last entry whose milliseconds are not greater.
std::int64_t tempoMapTick(const std::vector<Timeline::TempoEntry>& map, double milliseconds);

}  // namespace midi
}  // namespace tavlo
