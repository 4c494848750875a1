/*
 * Collects the distinct chord diagrams of a track and lays them out in centred rows. The two steps
 * are independent: the first returns copies in order of first use, and the second takes such a
 * list by value and moves each chord into its placement.
 */
#include "view/chordblock.h"

#include "model/score.h"
#include "view/barmetrics.h"
#include "shell/textstyles.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace tavlo {

namespace {

// A member of the identity: absent keys order before any value.
std::pair<bool, Json> member(const Json& chord, const char* key)
{
    auto it = chord.find(key);
    return it == chord.end() ? std::make_pair(false, Json()) : std::make_pair(true, *it);
}

}  // namespace

std::vector<Json> distinctChordDiagrams(const Track& track)
{
    using Key = std::tuple<std::string, Json, Json, std::pair<bool, Json>, std::pair<bool, Json>, std::pair<bool, Json>>;
    std::set<Key> seen;
    std::vector<Json> out;
    for (const Bar& bar : track.bars) {
        for (const Beat& beat : bar.beats) {
            const Json& chord = beat.chord;
            if (!chordHasDiagram(chord))
                continue;
            auto name = chord.find("name");
            auto firstFret = chord.find("firstFret");
            auto show = chord.find("show");
            // A missing firstFret equals 1 and a missing show equals true, so chords that spell
            // out these defaults are not listed twice. For the last three keys, absent and present
            // stay different.
            Key key{name != chord.end() && name->is_string() ? name->get<std::string>() : std::string(),
                    firstFret != chord.end() ? *firstFret : Json(1), show != chord.end() ? *show : Json(true),
                    member(chord, "strings"), member(chord, "barres"), member(chord, "fingerings")};
            if (seen.insert(std::move(key)).second)
                out.push_back(chord);
        }
    }
    return out;
}

ChordBlock placeChordDiagrams(std::vector<Json> chords, int stringCount, double contentWidth, double marginLeft,
                              double headerBottom)
{
    ChordBlock block;
    if (chords.empty())
        return block;
    const double diagramWidth = std::max(1, stringCount - 1) * 5.669291338582677 + 16;
    const double cellWidth = diagramWidth + 30.236220472440948;
    const double p = scoreTextStyles[ChordNamesRole].pointSize;
    const double nameH = p > 0 ? std::max(11.338582677165354, p * 96.0 / 72.0 * 1.15) : 13.039370078740157;
    const double rowHeight = nameH + 4.535433070866142 + 28.346456692913385 + 12 + 8;
    // The last cell of a row needs no gap after it, so one gap is added to the available width.
    // With 6 strings a diagram is 44.35 wide and a cell 74.58, so a width of 700 holds 9.
    const int perRow = std::max(1, static_cast<int>(std::floor((contentWidth + cellWidth - diagramWidth) / cellWidth)));
    const int count = static_cast<int>(chords.size());
    const int rows = (count + perRow - 1) / perRow;
    for (int r = 0; r < rows; ++r) {
        const int k = std::min(perRow, count - r * perRow);
        for (int i = 0; i < k; ++i) {
            DiagramPlacement placement;
            placement.chord = std::move(chords[r * perRow + i]);
            // Centres each row by its own count, so a shorter last row is centred too.
            placement.x = i * cellWidth + (contentWidth - (k - 1) * cellWidth) * 0.5 + marginLeft - diagramWidth * 0.5;
            placement.y = headerBottom + 8 + r * rowHeight;
            placement.width = diagramWidth;
            placement.height = rowHeight;
            block.placements.push_back(std::move(placement));
        }
    }
    block.height = rows * rowHeight + 8;
    return block;
}

}  // namespace tavlo
