#pragma once

// Records of the horizontal layout: the spacing of one bar of one track,
// the per-track spacing cache, the merged multi-track grid and the result
// that both horizontal layouts return.

#include "view/barlayout.h"

#include <algorithm>

#include <QList>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace tavlo {

// The horizontal spacing of one bar of one track.
struct BarSpacing {
    double fixedWidth = 0.0;    // opening plus closing room (does not stretch)
    double contentStart = 0.0;  // offset of the rhythmic content from the bar's left edge
    double contentWidth = 0.0;  // the flexible part
    std::map<int, double> beatX;  // beat tick -> x from contentStart
    std::vector<std::pair<int, int>> dottedTupletBeats;  // (start tick, ticks)

    friend bool operator==(const BarSpacing&, const BarSpacing&) = default;
};

struct LayoutResult {
    double width = 0.0;
    std::vector<QList<BarLayout>> systems;
};

// Right edge of the widest system (0 without systems).
inline double widestSystem(const std::vector<QList<BarLayout>>& systems)
{
    double widest = 0;
    for (const auto& system : systems)
        if (!system.isEmpty())
            widest = std::max(widest, system.back().x + system.back().width);
    return widest;
}

// What the systems of a wrapped track layout were broken and placed for.
struct SystemBreakKey {
    double width = 0.0;
    bool allowCompression = false;
    bool noJustify = false;
    bool showNotation = false;
    bool chordDiagramsInScore = false;
    int tailBar = -1;
    int tailTick = -1;
    int transposition = 0;
    QString musicFontFamily;

    friend bool operator==(const SystemBreakKey&, const SystemBreakKey&) = default;
};

// Spacing entries of one track; a bar's entry is current while its flag is 1.
struct LayoutSpacingCache {
    std::vector<BarSpacing> bars;
    std::vector<char> valid;
    int noteSpacing = 0;
    int progressiveScaling = 0;
    bool showTablature = false;
    // The systems of the last wrapped layout: the next one with the same key
    // takes over every system that starts at the same bar, ends at the same
    // bar and holds no bar spaced afresh.
    std::vector<QList<BarLayout>> systems;
    SystemBreakKey systemsKey;
};

// The merged grid of a multi-track layout and the systems of its last call.
struct MergedGridCache {
    std::vector<int> tracks;
    std::vector<BarLayout> grid;
    QString fontFamily;
    int noteSpacing = 0;
    int progressiveScaling = 0;
    std::vector<QList<BarLayout>> systems;
    int width = 0;
    bool singleLine = false;

    // Empties the track list, the grid and the stored systems, keeping the
    // allocations of the vectors.
    void clear()
    {
        tracks.clear();
        grid.clear();
        systems.clear();
        fontFamily.clear();
        noteSpacing = 0;
        progressiveScaling = 0;
        width = 0;
        singleLine = false;
    }
};

}  // namespace tavlo

namespace tavlo {

// A track's display settings ("settings" of the track record).
struct TrackDisplayOptions {
    bool notation = true;
    bool tablature = true;
    bool forceHorizontal = false;
    bool diagramsInScore = false;
    bool diagramsAreBelow = false;
    bool showRhythm = false;
    bool extendRhythmic = false;
    bool autoLetRing = false;
};

// The page-wide display settings the preferences and the view menu set, on
// top of each track's own options. Notation and tablature are never both
// hidden: hiding the notation shows the tablature.
struct PageDisplayOptions {
    bool fixedTransposition = false;
    int fixedTranspositionSemitones = 0;
    bool capoRelativeNotation = false;
    bool showDynamics = false;
    bool hideStandardNotation = false;
    bool hideTablature = false;
    bool dimOtherVoices = true;
    friend bool operator==(const PageDisplayOptions&, const PageDisplayOptions&) = default;
};

}  // namespace tavlo
