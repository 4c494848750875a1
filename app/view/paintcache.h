#pragma once

// Marks of a track that span several beats or bars: vibrato runs, ties
// across bars, bends continued through ties and alternate-ending brackets.
// Lengths are layout units, y downwards from the top tablature line.

#include "model/score.h"

#include <QtGlobal>
#include <QVarLengthArray>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tavlo {

struct VibratoFlags {
    bool noteVibrato = false;
    bool beatVibrato = false;

    friend bool operator==(const VibratoFlags&, const VibratoFlags&) = default;
};

struct TieArc {
    int fromBar = 0;
    int fromTick = 0;
    int toBar = 0;
    int toTick = 0;
    int voice = 0;
    int string = 0;
    int beatIndex = 0;
    int noteIndex = 0;
    bool spansBars = false;

    friend bool operator==(const TieArc&, const TieArc&) = default;
};

struct BendSegment {
    int startTick = 0;
    int endTick = 0;
    int bar = 0;
    std::vector<BendPoint> points;

    friend bool operator==(const BendSegment&, const BendSegment&) = default;
};

struct BendSpan {
    int voice = 0;
    int string = 0;  // 1..16, or 0 for the tremolo bar
    int firstBar = 0;
    int lastBar = 0;
    int lowString = 0;
    int highString = 0;
    std::vector<BendSegment> segments;
    QVarLengthArray<double, 8> curveY;
    double minY = 0.0;
    double maxY = 0.0;
};

struct BendSpans {
    std::vector<BendSpan> spans;
    std::map<int, std::vector<qint64>> spansByBar;
};

struct BarVerticalMetrics;

// Where the score page's bar metrics memo keeps the entry of each bar of a
// track, by bar index, so that a relayout reaches an entry without hashing.
// A slot is cleared when its entry is destroyed (see BarMetricsLink).
struct BarMetricsIndex {
    struct Slot {
        const Bar* bar = nullptr;
        const void* memo = nullptr;  // the memo holding the entry
        BarVerticalMetrics* entry = nullptr;
    };
    std::vector<Slot> listed;
};

// The vibrato runs still open at a bar's start, by (voice, string).
using OpenVibratos = std::map<std::pair<int, int>, VibratoFlags>;

// Bars between two stored states of the vibrato scan.
inline constexpr int vibratoCheckpointBars = 64;

struct TrackPaintCache {
    std::map<const Beat*, VibratoFlags> vibratoBeats;
    // The open runs at bars 0, 64, 128, ...: a rescan after an edit starts
    // at the one before the edited bar and stops at the first later one it
    // finds unchanged.
    std::vector<OpenVibratos> vibratoCheckpoints;
    // Bars whose beats left vibratoBeats and must be scanned again (-1: none).
    int vibratoStaleFrom = -1;
    int vibratoStaleTo = -1;
    std::vector<TieArc> tieArcs;
    BendSpans bendSpans;
    bool dirty = true;
    std::vector<int> alternateEndings;
    std::int64_t generation = 0;
    std::int64_t spansVersion = 0;  // counts the rebuilds of tie arcs and bend spans
    // Filled by the score page as it measures the track's bars.
    mutable std::shared_ptr<BarMetricsIndex> metricsIndex;
};

inline constexpr double tabLineDistance = 9.070866584777832;  // 2.4 mm

// The y of every tremolo-bar point drawn as a dip between string rows
// lowString and highString; empty when the curve is not a dip.
QVarLengthArray<double, 8> tremoloDipCurve(const std::vector<BendPoint>& points, int lowString, int highString);

// The parts of a track's paint cache built once (vibrato runs, endings).
// With `checkpoints` the open runs every vibratoCheckpointBars bars are kept.
std::map<const Beat*, VibratoFlags> vibratoRuns(const Track& track, std::vector<OpenVibratos>* checkpoints = nullptr);
std::vector<int> alternateEndingMasks(const Track& track);

// The parts rebuilt after an edit (tie arcs, bend spans with their extents).
std::vector<TieArc> tieArcs(const Track& track);
BendSpans bendSpans(const Track& track);

// A new cache for the track with the given generation.
TrackPaintCache buildTrackPaintCache(const Track& track, std::int64_t generation);

// Rebuilds the tie arcs and bend spans of a dirty cache.
void refreshTrackPaintCache(const Track& track, TrackPaintCache& cache);

// After bar `index` of the track replaced `previous`: drops the vibrato
// entries of both bars' beats and marks the bar for markStaleVibratos' rescan.
void markVibratosStale(TrackPaintCache& cache, int index, const Bar& current, const Bar& previous);

// Scans the marked bars again, and the bars after them as far as the runs
// they leave open differ from before. Returns the first and last bar whose
// entries were rebuilt, {-1, -1} when nothing was marked. `changed` (when
// given) gets the marked bars and every later rescanned bar whose entries
// now differ, in order.
std::pair<int, int> rescanStaleVibratos(const Track& track, TrackPaintCache& cache,
                                        std::vector<int>* changed = nullptr);

}  // namespace tavlo
