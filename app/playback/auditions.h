#pragma once

// Short sounds built by hand or from one beat: the beat preview after an
// edit and the auditions of the dialogs. Pure code, no window.

#include "model/json.h"
#include "model/score.h"
#include "playback/sequence.h"

#include <vector>

namespace tavlo::midi {

// The beat of `bar` that starts at `tick`, played as its track plays it for
// at most one second at `tempo` (1..1000): only beats with notes, ties
// sounding, a lead-in for grace notes before the beat, every note released
// at the window's end. `instrument` -2 keeps the track's own. No events for
// a rest or an empty beat.
Sequence renderBeatPreview(const Track& track, const Bar& bar, int tick, int bank, int tempo, const Json& channel,
                           int instrument);

// The sample of an output device: program 24 and E4 for 960 ticks on channel 1.
Sequence deviceSampleSequence();
// One metronome click on channel 10, released at 240.
Sequence metronomeClickSequence(int key, int velocity);
// A scale note after note, 480 ticks each, after a program change.
Sequence scaleSequence(const std::vector<int>& pitches, int channel, int program);
// A chord, all notes together for 960 ticks, after a full channel set-up.
Sequence chordSequence(const std::vector<int>& pitches, int channel, int instrument, int bank, int volume,
                       int balance);
// Pitches one after another (384 of every 480 ticks); pitches outside 0..127
// keep their place in time; a twelve-string adds the octave above.
Sequence pitchSequence(const std::vector<int>& pitches, int channel, int program, int bank, bool twelveString);
// The sample notes of an instrument audition: bass drum, snare and hi-hat
// on a drum track, otherwise the open strings in string order (a C major
// triad for a track without strings).
std::vector<int> instrumentSamplePitches(bool percussion, const std::vector<int>& openStrings = {});

}  // namespace tavlo::midi
