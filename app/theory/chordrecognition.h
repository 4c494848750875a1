#pragma once

// Recognising the chord that sounds at a tick or over a range of the score.

#include <QString>

namespace tavlo {
struct Score;
}

namespace tavlo::chords {

struct ChordRecognition {
    bool found = false;
    QString name;     // the chord's name when found
    int root = -1;    // pitch class of the root, -1 without
    long start = -1;  // tick at which the chord started
    bool onset = false;
};

// The chord sounding at `from` (or over [from, to] with `range`). This build
// recognises no chord yet.
ChordRecognition recognize(const Score& score, long from, long to, bool range);

}  // namespace tavlo::chords
