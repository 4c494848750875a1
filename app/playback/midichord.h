#pragma once

// A chord played on the MIDI keyboard made into a beat of the bar under the
// cursor it was played at.

#include "model/json.h"
#include "model/score.h"
#include "playback/midiinput.h"
#include "score/cursor.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavlo::midi {

// The bar record a chord changes, before and with the chord's beat.
struct MidiChordBeat {
    Cursor cursor;  // where the chord was played (track, bar, voice, beat)
    Json before;
    Json working;
    // The beat completes its bar: the cursor goes on to the next bar, which
    // is appended (`newBar`) after the score's last.
    bool nextBar = false;
    bool newBar = false;
};

// Places pitches (highest first) on distinct strings: see PlaybackHost::placeChordOnStrings.
using ChordPlacer = std::function<bool(const std::vector<int>& pitches, const std::vector<int>& tuning, int capo,
                                       int fretLimit, const std::vector<bool>& avoided,
                                       std::vector<std::pair<int, int>>& placed, bool banjo)>;

// The beat `chord` makes at its cursor of `score`. `channelMode` (0..2) maps
// the notes to strings: 0 channel 1 on string 1, 1 channel 1 on the lowest
// string, 2 each pitch placed by `place`. A new beat past the voice's last
// one gets `duration`. Nothing (and `rejection` empty) when the chord brings
// no note for the track; nothing with `rejection` set when the chord cannot
// be entered (too many notes, two on one string, outside the frets, a full
// beat). Throws what the checked document lookups throw for a cursor
// outside the score.
std::optional<MidiChordBeat> midiChordBeat(const Score& score, const MidiInput::Chord& chord, int channelMode,
                                           const Json& duration, const ChordPlacer& place, QString& rejection);

}  // namespace tavlo::midi
