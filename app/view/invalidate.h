#pragma once

// What the layout invalidation compares between two versions of a bar.

#include <utility>
#include <vector>

class ScorePage;

namespace tavlo {

struct Bar;
struct Beat;

// Start ticks of the beats that take a lyric syllable: voice 0, status 1,
// with at least one note that is not a tie.
std::vector<int> lyricBeatTicks(const Bar& bar);

// The beat's own vibrato or any of its notes'.
bool beatHasVibrato(const Beat& beat);

// Whether the bar draws hammer arcs or slides, which end at the next note
// on the string (maybe in the next bar).
bool slursToNextBar(const Bar& bar);

// Whether the bar holds a run that may end at the next bar's notes:
// let-ring, palm-mute, ottava, trill and wah lines.
bool runsIntoNextBar(const Bar& bar);

// The longest lead-in of a grace note played before a beat at the bar start.
int leadingGraceTicks(const Bar& bar);

// After `removed` bars at `index` gave way to `inserted` new ones in every
// track and the later bars moved by `tickShift` ticks: lays the page out
// afresh as ScorePage::allBarsChanged does, except that the spacing of the
// bars that only moved is kept, their mix-table changes move with them, and
// a mix timeline without changes is kept unless a new bar brings one;
// allBarsChanged itself when the caches were not laid out for the score as
// it was before the change. The vertical metrics of the bars that only moved
// are kept too; `rewritten` lists the bars (track, bar as they stand now)
// whose notes the step changed besides the new ones, measured again.
void barsMoved(ScorePage& page, int index, int inserted, int removed, long tickShift,
               const std::vector<std::pair<int, int>>& rewritten);

}  // namespace tavlo
