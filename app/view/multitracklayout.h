#pragma once

#include "view/layouttypes.h"

#include <QString>

#include <map>
#include <vector>

namespace tavlo {

struct Score;
struct Beat;

// One per-track spacing job of the multi-track layout.
struct LayoutTracksJob {
    int track = 0;
    LayoutSpacingCache* cache = nullptr;
};

// Lays several tracks out on one shared horizontal grid and breaks it into
// systems of `width` units (one unstretched system when `singleLine`).
// `transpositions` moves each track's notation (by track index; 0 past its end).
LayoutResult layoutTracks(const Score& score, const std::vector<int>& tracks, int width, int currentTrack,
                          const Beat* tailBeat, int tailBar, bool singleLine,
                          const std::map<int, std::map<int, double>>* lyricWidths,
                          std::map<int, LayoutSpacingCache>* spacingCaches, const QString& musicFontFamily,
                          int noteSpacing, MergedGridCache* mergedCache, int progressiveScaling,
                          const std::vector<bool>& showTablature, const std::vector<int>& transpositions = {});

// Whether enough work may run the spacing jobs on the global thread pool
// (on by default; tests turn it off to compare with the plain loop).
void setParallelTrackLayout(bool allowed);
bool parallelTrackLayout();

// Test hook: how many merged grid bars have been built in this process.
long long mergedBarCount();

// Whether the last layoutTracks call on this process ran its jobs in parallel.
bool lastTrackLayoutRanParallel();

}  // namespace tavlo
