#pragma once

// Drum maps: text files "source=target" that renumber the notes of
// percussion tracks for drum instruments with their own note layout.

#include "playback/sequence.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tavlo {
struct Score;
}

namespace tavlo::midiExport {

struct DrumMap {
    QString name; // file name with its extension
    std::array<std::int32_t, 128> target = identity();
    std::array<bool, 128> mapped{};
    std::int32_t count = 0;

    static std::array<std::int32_t, 128> identity()
    {
        std::array<std::int32_t, 128> keys{};
        for (int i = 0; i < 128; ++i)
            keys[std::size_t(i)] = i;
        return keys;
    }
};

// Reads one map; throws std::runtime_error on a bad line or an unreadable file.
DrumMap readDrumMap(const QString& path);

// Every "*.txt" map of the assets folder "drums", in name order. A bad file
// is skipped and its error appended (one per line) to `errors` when given.
std::vector<DrumMap> loadDrumMaps(QString* errors);
std::vector<DrumMap> loadDrumMaps(const QString& folder, QString* errors);

// Renumbers the note-ons and note-offs of percussion tracks; with
// `splitUnmapped` moves unmapped notes to one "<name> (Unmapped)" track per track.
// `trackMap` maps sequence track indexes to score tracks.
void applyDrumMap(midi::Sequence& sequence, const Score& score, const DrumMap& map, std::vector<int>& trackMap,
                  bool splitUnmapped);

}  // namespace tavlo::midiExport
