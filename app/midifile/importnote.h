#pragma once

namespace tavlo::midiImport {

// One note of an imported MIDI track.
struct Note {
    int start = 0;  // tick; the note sounds in start .. end (half-open)
    int end = 0;    // tick, after the start
    int pitch = 0;  // MIDI key
    int index = 0;  // position in the track's sorted note list
};

}  // namespace tavlo::midiImport
