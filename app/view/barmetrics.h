#pragma once

// Vertical extents of one placed bar, measured from the top line of its
// notation staff (y grows downwards), and the helpers that measure them.

#include "model/json.h"
#include "view/barlayout.h"
#include "view/paintcache.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tavlo {

struct Track;
struct Bar;
struct Beat;

// The listing of a memo entry in a BarMetricsIndex. Copies are not listed;
// assigning new content keeps the listing; destroying the entry clears its
// slot.
class BarMetricsLink {
public:
    BarMetricsLink() = default;
    BarMetricsLink(const BarMetricsLink&) noexcept {}
    BarMetricsLink& operator=(const BarMetricsLink&) noexcept { return *this; }
    ~BarMetricsLink() { unlink(); }

    void link(const std::shared_ptr<BarMetricsIndex>& index, std::size_t slot, const Bar* bar, const void* memo,
              BarVerticalMetrics* entry);
    void unlink() noexcept;

private:
    std::weak_ptr<BarMetricsIndex> index_;
    std::size_t slot_ = 0;
    const BarVerticalMetrics* entry_ = nullptr;
};

struct BarVerticalMetrics {
    double notationTop = 0.0;
    double notationBottom = 4 * 5.858267784118652;
    double textHeight = 0.0;
    double chordHeight = 0.0;
    double fingeringHeight = 0.0;
    double tappedHarmonicHeight = 0.0;
    double tabEffectsHeight = 0.0;
    double vibratoHeight = 0.0;
    double tabBottom = 0.0;
    double vibratoLift = 0.0;
    bool hasAccent = false;
    bool hasTabEffects = false;
    bool hasLetRing = false;
    bool hasOttavaAbove = false;
    bool hasOttavaBelow = false;

    // What the memo of the score page compares before reusing the entry.
    bool valid = false;
    bool isLast = false;
    std::vector<std::pair<int, double>> beatX;  // the layout's tick -> x entries
    std::int64_t generation = 0;
    std::vector<VibratoFlags> vibrato;  // per beat of the bar
    // The placed row the entry was last answered for, held so that its bar
    // records stay alive and unchanged: a layout at the same address inside
    // it is that very record, and needs no column comparison.
    QList<BarLayout> row;
    qsizetype rowIndex = -1;
    BarMetricsLink link;
};

struct BeamStem {
    double farthestHead = 0.0;
    double stemEnd = 0.0;
    bool up = false;
};

// Stems of one beam group of two or more beats, their ends on one line.
std::map<const Beat*, BeamStem> layoutBeamGroup(double staffSpace, const Track& track, const Bar& bar,
                                                const std::vector<const Beat*>& group, bool forceHorizontal,
                                                const BarLayout& layout, int transposition);

// How far the rests of `voice` move down under a first voice.
double restVoiceOffset(const Bar& bar, int voice, double staffSpace);

// A chord record that draws a diagram (new format with a fretted string).
bool chordHasDiagram(const Json& chord);

// The view settings the measurement reads.
struct BarMetricsSettings {
    bool showNotation = true;
    bool showTablature = true;
    bool forceHorizontal = false;
    bool diagramsInScore = false;
    bool diagramsAreBelow = false;
    double staffSpace = 5.858267784118652;
    double tabLineSpacing = 9.070866584777832;
    QString musicFontFamily;
    int transposition = 0;  // semitones the track's notation is moved by
};

// Test hook: how many bars measureBar has measured in this process.
long long barMeasureCount();

// Measures one bar afresh (the memo lives in the score page).
BarVerticalMetrics measureBar(const Track& track, const Bar& bar, const BarLayout& layout, bool isLast,
                              const TrackPaintCache& cache, const BarMetricsSettings& settings);

// Whether a memo entry was measured for these layout columns.
bool sameColumns(const std::vector<std::pair<int, double>>& stored, const std::map<int, double>& columns);

// Whether `layout` is the bar record held by the entry's row.
inline bool isHeldLayout(const BarVerticalMetrics& m, const BarLayout& layout)
{
    return m.rowIndex >= 0 && m.rowIndex < m.row.size() && m.row.constData() + m.rowIndex == &layout;
}

// The vibrato flags of every beat of the bar in the cache.
std::vector<VibratoFlags> vibratoSnapshot(const Bar& bar, const TrackPaintCache& cache);

}  // namespace tavlo
