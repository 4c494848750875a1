/*
 * Works out a track's semitone shifts from the preferences, its automatic transposition and its
 * offset. shapeChord builds on chordShapeShift, which builds on scoreTransposition; each tests the
 * score and track index first.
 */
#include "theory/trackpitch.h"

#include "model/score.h"
#include "score/tunings.h"
#include "shell/preferences.h"

namespace tavlo {

namespace {

bool hasTrack(const Score* score, int track)
{
    return score && track >= 0 && size_t(track) < score->tracks.size();
}

}  // namespace

int scoreTransposition(const Score* score, int track, const Preferences& preferences)
{
    if (!hasTrack(score, track))
        return 0;
    const Track& typed = score->tracks[size_t(track)];
    if (typed.isPercussion)
        return 0;
    return preferences.fixedTransposition ? preferences.transpositionSemitones : automaticTransposition(typed);
}

int chordShapeShift(const Score* score, int track, const Preferences& preferences)
{
    if (!hasTrack(score, track))
        return 0;
    // A transposition of 0 with an offset of 2 gives -2.
    return scoreTransposition(score, track, preferences) - score->tracks[size_t(track)].offset;
}

chords::Definition shapeChord(const Score* score, int track, const Preferences& preferences, chords::Definition chord)
{
    if (!hasTrack(score, track))
        return chord;
    // % keeps the sign in C++, so 12 is added before a second %: root 1 moved by -3 gives -2, then
    // 10.
    const int root = ((chord.root + chordShapeShift(score, track, preferences)) % 12 + 12) % 12;
    chord.root = root;
    chord.bass = root;
    return chord;
}

}  // namespace tavlo
