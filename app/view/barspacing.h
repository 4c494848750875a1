#pragma once

// Horizontal spacing of one bar of one track: opening signs, beat columns,
// the rhythmic content width and the closing room.

#include "view/layouttypes.h"

#include <QString>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavlo {

struct Track;
struct Beat;
struct BendPoint;
struct NoteHeadCache;

inline constexpr double unitsPerMm = 3.7795275590551185;

// What the spacing of a bar depends on besides the track itself.
struct BarSpacingOptions {
    int noteSpacing = 100;         // percent, clamped to 50..200
    int progressiveScaling = 0;    // percent, clamped to 0..300
    bool showNotation = true;
    bool showTablature = true;
    bool chordDiagramsInScore = true;
    const Beat* tailBeat = nullptr;  // the input placeholder of bar tailBar
    int tailBar = -1;
    const std::map<int, double>* lyricWidths = nullptr;
    QString musicFontFamily;
    int transposition = 0;  // semitones the notation is moved by
};

// Spacing of bar `barIndex` of `track`. Head shapes are kept in `heads`
// (local to the caller's pass).
BarSpacing computeBarSpacing(const Track& track, int barIndex, const BarSpacingOptions& options,
                             NoteHeadCache& heads);

// Number of bars spaced by computeBarSpacing in this process (all threads).
long long barSpacingCount();

// Gives every run of equal tuplet gaps the largest distance found in it and
// moves the later columns and `contentEnd` by what the run grew.
void evenTupletRuns(std::map<int, double>& beatX, double& contentEnd,
                    const std::set<std::pair<int, int>>& tuplets);

// "Da Capo al Fine" -> "D.C. al Fine", "Da Coda" -> "To Coda" ...
std::string directionText(const std::string& name);

bool isPlainDigitBeat(const Beat& beat);
bool isShortPlainBeat(const Beat& beat);

// The width a tremolo-bar curve needs per beat so that its amount labels do
// not overlap (0 for a curve that does not start and end at 0).
double tremoloBarLabelWidth(const std::vector<BendPoint>& points);

}  // namespace tavlo
