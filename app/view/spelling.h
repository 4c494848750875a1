#pragma once

#include <cstdint>

namespace tavlo {

struct Track;
struct Note;

// Where and how a note is written on the five-line staff.
struct NoteSpelling {
    std::int32_t staffStep = 0;   // diatonic step: 7 per octave, 0 = C of MIDI 12, 38 = top line
    std::int32_t alteration = 0;  // -1 flat, 0 natural, +1 sharp (against the letter)
    std::int32_t deadNote = 0;    // 1 for a dead note on a pitched track
    std::int32_t headGlyph = 0;   // music-font head on percussion tracks, else 0

    friend bool operator==(const NoteSpelling&, const NoteSpelling&) = default;
};

struct PitchSpelling {
    int staffStep = 0;
    int alteration = 0;

    friend bool operator==(const PitchSpelling&, const PitchSpelling&) = default;
};

// The fret that sounds once the capo is counted (a 5-string banjo's fifth
// string only feels the capo above the fifth fret).
int fretWithCapo(const Track& track, int string, int fret);

// The sounding pitch of an open string with the capo counted as fretWithCapo
// counts it; throws std::out_of_range for a string outside the tuning.
int openStringPitch(const Track& track, int string);

// +1 when a sharp key alters the letter (0..6, C..B), -1 when a flat key
// does, else 0.
int keyAccidental(int letter, int key);

// The key signature written on a notation staff moved by `transposition`
// semitones for a bar of the given key, spelled with the fewest accidentals.
// C major (a file's key when none was set) and keys of staves whose notes are
// not moved stay as they are.
int writtenKey(int key, int transposition);

// Least-cost spelling of a MIDI pitch in a key; any integers are accepted.
PitchSpelling spellPitch(int pitch, int key, bool swapAccidentals);

// The written position of a note in a bar of the given key (-7..7) on a
// staff moved by `transposition` semitones (0 writes the sounding pitch).
NoteSpelling spellNote(const Track& track, const Note& note, int key, int transposition);

// Staff step and head of a General MIDI percussion key on the drum staff.
struct PercussionSpelling {
    int staffStep;
    int headGlyph;
};
PercussionSpelling percussionSpelling(int drumKey);

// The staff-step shift of a beat's octave value (notation is written one
// octave above the sounding pitch unless an ottava sign says otherwise).
int octaveShiftSteps(int octave);

}  // namespace tavlo
