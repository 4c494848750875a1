#pragma once

#include <QString>

#include <vector>

namespace tavlo {

struct Track;

// The score label of the user's saved tuning with exactly these pitches
// (string 1 first); empty when no saved tuning matches.
QString tuningLibraryLabel(const std::vector<int>& pitches);

// The label of a known tuning equal to the track's: the shipped presets
// first, then the saved tuning library. Empty when none matches.
QString tuningLabel(const Track& track);

}  // namespace tavlo
