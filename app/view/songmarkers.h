#pragma once

// The marker row of the track overview: the song's markers as flags over
// the bar numbers.

#include "model/json.h"

#include <QList>

class TrackOverview;
struct MarkerFlag;

namespace tavlo {

struct Score;

// The marker row of a song: one flag per measure header with a "marker"
// object. Wrongly typed values read as absent; never throws.
QList<MarkerFlag> songMarkers(const Json& song, int barCount);

// The overview's header shows the markers of `score` (none without one):
// a marker strip only while there are markers, above the bar numbers, both
// scaled to the header's section size. The marker strip's height, which
// the spacer above the track table matches; 0 without a header.
int showSongMarkers(TrackOverview& overview, const Score* score);

}  // namespace tavlo
