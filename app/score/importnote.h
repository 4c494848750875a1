#pragma once

namespace tavlo::midiImport {

// One note of an imported MIDI track, on 960 ticks per quarter note.
struct Note {
    int start = 0;     // tick; the note sounds in start .. end (half-open)
    int end = 0;       // tick, after the start
    int key = 0;       // MIDI key
    int velocity = 0;  // note-on velocity 1..127
    int channel = 0;   // 0-based MIDI channel
    int index = 0;     // position in the track's sorted note list
};

}  // namespace tavlo::midiImport
