#pragma once

// Turning a read MIDI file into a score document: note quantization to the
// import grids, durations as notated values, and the score builder.

#include "midifile/midireader.h"
#include "model/json.h"

#include <map>
#include <memory>
#include <vector>

namespace tavlo::midiImport {

// One row of the import table: which source track becomes a score track,
// and how (row i describes File::tracks[i]).
struct ImportRow {
    bool selected = false;
    std::vector<int> tuning;  // open-string pitches, string 1 first
    int channel = 0;          // 0-based output channel
    int effectChannel = 1;    // 0-based
    int port = 1;             // 1..4
    int program = 0;          // General MIDI program
    int octave = 0;           // -6..6
    Json track;               // the row's Track record; not an object: the template track
};

// The grids the import dialog offers, in ticks (960 per quarter note).
struct ImportGrid {
    const char* label;
    int ticks;
};
inline constexpr ImportGrid importGrids[] = {{"Quarter", 960},          {"Eighth", 480},
                                             {"Sixteenth", 240},        {"32nd", 120},
                                             {"64th", 60},              {"Eighth triplet", 320},
                                             {"Sixteenth triplet", 160}};

// One notated length of the duration table: its ticks and Duration record.
struct DurationChoice {
    int ticks = 0;
    Json duration;
};

// The 28 notated lengths (whole to 64th, plain, dotted, triplet), longest
// first; built once.
const std::vector<DurationChoice>& durationTable();

// A copy of the track's notes with the row's octave shift and starts and
// lengths rounded to the grids (every note keeps at least one length unit).
// Throws "Score timeline exceeds its supported length." when a rounded end
// does not fit a 32-bit tick.
std::vector<Note> quantizeNotes(const SourceTrack& track, const ImportRow& row, int positionGrid, int lengthGrid);

// The fewest Duration records that add up to `ticks`, longest first; throws
// the unsupported-durations message when none do.
std::vector<Json> quantizeDurations(int ticks);

// The most source tracks an import takes: as many as a score holds.
inline constexpr std::size_t maxImportTracks = 256;

// Refuses a file with more source tracks than a score holds, before any
// table row is built for them.
void requireImportableTrackCount(const File& file);

// The smallest upward octave shift (0, 1 or 2) that brings every note of a
// pitched track to or above the lowest string of `tuning` while keeping it
// a MIDI pitch; 0 when none does or the track is a drum track.
int fittingOctave(const SourceTrack& track, const std::vector<int>& tuning);

// The score document of the selected rows. `placements[i]`, when present
// and not null, is row i's string per note index from its last fit check.
Json buildScore(const File& file, const std::vector<ImportRow>& rows, int positionGrid, int lengthGrid,
                Json templateDocument, const std::vector<std::shared_ptr<const std::map<int, int>>>& placements);

}  // namespace tavlo::midiImport

namespace tavlo::editing {

// The pitch at the capo of every string of the row's tuning (the fifth
// string of a five-string banjo starts at the fifth fret).
std::vector<int> tuningOffsets(const midiImport::ImportRow& row);

}  // namespace tavlo::editing
