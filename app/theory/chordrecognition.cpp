#include "theory/chordrecognition.h"

namespace tavlo::chords {

ChordRecognition recognize(const Score&, long, long, bool)
{
    return {};
}

}  // namespace tavlo::chords
