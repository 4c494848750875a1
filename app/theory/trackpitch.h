#pragma once

// How far a track's written notes lie from what the chord tools and the
// instrument panes show: the notation transposition the preferences ask for
// and the track's capo.

#include "theory/chords.h"

struct Preferences;

namespace tavlo {

struct Score;

// The semitones the notes of `track` are shown transposed by: 0 for a drum
// track or a track the score does not have, else the fixed transposition of
// the preferences when it is on, else the track's automatic one.
int scoreTransposition(const Score* score, int track, const Preferences& preferences);

// The semitones from a chord as it sounds to the chord shape played on
// `track`: its transposition less its capo (0 without a score or track).
int chordShapeShift(const Score* score, int track, const Preferences& preferences);

// `chord` with its root and bass moved by chordShapeShift (unchanged
// without a score or track).
chords::Definition shapeChord(const Score* score, int track, const Preferences& preferences, chords::Definition chord);

}  // namespace tavlo
