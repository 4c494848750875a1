#pragma once

#include "model/json.h"
#include "view/layoutrecords.h"

#include <vector>

namespace tavlo {

struct Track;

// The chords of the track that draw a diagram, each distinct one once, in
// order of first use.
std::vector<Json> distinctChordDiagrams(const Track& track);

struct ChordBlock {
    std::vector<DiagramPlacement> placements;
    double height = 0.0;  // 0 when nothing is placed
};

// Places the diagrams in centred rows under the page header.
ChordBlock placeChordDiagrams(std::vector<Json> chords, int stringCount, double contentWidth, double marginLeft,
                              double headerBottom);

}  // namespace tavlo
