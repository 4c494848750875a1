#pragma once

#include "view/layouttypes.h"

#include <QString>

#include <map>

namespace tavlo {

struct Track;
struct Beat;

// Lays the bars of one track out horizontally: brings the spacing cache up
// to date, breaks the bars into systems of `width` units and places them.
// `transposition` moves the track's notation by that many semitones.
LayoutResult layOutTrack(const Track& track, int width, bool allowCompression, bool showNotation,
                         const Beat* tailBeat, int tailBar, bool chordDiagramsInScore, bool noJustify, bool wrap,
                         const std::map<int, double>* lyricWidths, LayoutSpacingCache* cache,
                         const QString& musicFontFamily, int noteSpacing, int progressiveScaling, bool cacheOnly,
                         bool showTablature, int transposition = 0);

}  // namespace tavlo
