#pragma once

// The record of a track "Track_Insert" adds: a complete track of the
// score's bar count with free MIDI channels.

#include "model/json.h"

namespace tavlo::editing {

// Gives a new instrument track (`track`, with a "channel" record) a port
// and MIDI channels: the first of ports 1-4 with a channel other than 9 that
// no track of `tracks` on that port uses, and the next free one after it as
// effect channel (or the same one). When all four are full: the cursor
// track's port (1..4) and a copy of the channel record of that port's first
// non-percussion track, when there is one.
void allocateTrackChannels(Json& track, const Json& tracks, int cursorTrack);

// The new track for position `index` of a song with `tracks` and `barCount`
// bars: "Track N" of the template with free channels, or "Drums" on channel 10.
Json newTrackRecord(const Json& tracks, int barCount, int index, bool drums, int cursorTrack);

}  // namespace tavlo::editing
