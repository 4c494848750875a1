#pragma once

// MIDI export: renders a private copy of the score and reshapes it into a
// Standard MIDI File with the per-track choices of the export dialog.

#include "midifile/drummap.h"
#include "model/score.h"
#include "playback/sequence.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavlo::midiExport {

struct TrackOptions {
    bool guitar = false; // velocities and octave for an outside guitar instrument
    bool split = false;  // a new MIDI track at every program change
    bool clean = false;  // strip controllers (bend range kept) and program changes
};

struct ExportJob {
    Score score;
    std::vector<TrackOptions> trackOptions;
    std::vector<bool> exportFlags;
    QString drumMapName;
    bool splitUnmapped = false;
    bool alwaysClean = false;
    bool alwaysShreddage = false;
    bool alwaysSplit = false;
    bool includeMarkers = true;
    std::optional<DrumMap> drumMap;
    QString path;
};

// Fixed velocities on guitar tracks (before rendering).
void prepareGuitarVelocities(Score& score, const std::vector<TrackOptions>& options);
void shiftGuitarOctave(std::vector<midi::Event>& events, const std::vector<TrackOptions>& options);
// Returns the track index map (sequence track -> score track).
std::vector<int> splitProgramChanges(midi::Sequence& sequence, const Score& score,
                                     const std::vector<TrackOptions>& options);
void cleanTracks(midi::Sequence& sequence, const std::vector<int>& trackMap, const std::vector<TrackOptions>& options);
void keepSelectedTracks(midi::Sequence& sequence, const std::vector<int>& trackMap,
                        const std::vector<bool>& exportFlags);
void buildConductorMeta(midi::Sequence& sequence, const Score& score, bool includeMarkers);

// Steps 1-8 without writing: the sequence the file would hold.
midi::Sequence buildExportSequence(ExportJob& job);

// The whole export; empty on success, else the message to show. Never throws.
QString exportScore(const ExportJob& job);

}  // namespace tavlo::midiExport
