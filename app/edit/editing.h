#pragma once

// The pure side of the edit engine: cost estimates of undo commands, typed
// bar changes, sparse working documents, the loop range in bars and the tie
// check. Nothing here touches a widget.

#include "model/json.h"
#include "model/score.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace tavlo {

// The loop expressed in bars of the first track, so that undo and redo can
// carry it across bar insertions and removals. barCount 0: nothing captured.
struct LoopRange {
    int barCount = 0;
    int firstBar = 0;
    int lastBar = 0;
    std::int64_t startOffset = 0;
    std::int64_t endOffset = 0;

    friend bool operator==(const LoopRange&, const LoopRange&) = default;
};

// The LoopRange of the ticks [start, end) over the bars of `track`: the
// last bar starting at or before start, the last bar starting before end.
LoopRange loopRangeOf(const Track& track, std::int64_t start, std::int64_t end);

}  // namespace tavlo

namespace tavlo::editing {

// Estimated bytes a document value holds (walks it once, allocates nothing).
std::size_t jsonByteSize(const Json& value);

// Bytes reserved by a typed bar's beat list and its beats' note lists.
std::size_t reservedBarBytes(const Bar& bar);

}  // namespace tavlo::editing

namespace tavlo {

// A Measure record and the typed bar built from it. Swapping it with the
// bar in the document and the typed score serves both undo and redo.
struct MeasureChange {
    Json measure;
    Bar bar;

    // The larger of the bytes the current bar (document record and typed
    // bar) and this change hold. Throws std::out_of_range for a track or bar
    // outside the score.
    std::size_t bytes(const Score& current, int track, int bar) const;
};

}  // namespace tavlo

namespace tavlo::editing {

// The typed bar of `measure` for track `track` of `score`, read by
// Reader::measure against the song's headers. Throws what the reader throws
// and std::out_of_range for a track outside the score.
MeasureChange makeMeasureChange(const Score& score, int track, Json measure);

// Throws std::out_of_range unless (track, bar) names a typed bar and a
// document record of `score`.
void requireBar(const Score& score, int track, int bar);

// {"_localMeasures": true, "song": {"tracks": [null x track, {"measures":
// [...]}]}} holding the records of `measures` (moved out) at their indexes.
Json sparseTrackDocument(int track, std::map<int, Json>& measures);

// Whether `document` is a sparse working document ("_localMeasures" true).
bool isSparseDocument(const Json& document);

// Tie check of one voice of one Measure record: a tied note (type 2) that
// does not continue the same fret on its string becomes a normal note (1).
// `last` holds the last fret per string number (-1: nothing to continue).
void fixTiedFretsInVoice(Json& measure, int voice, std::vector<int>& last);

// The tie check over every measure of one track of a document; a track
// outside the document does nothing.
void fixTiedFrets(Json& document, int track);

// The tie check over a whole typed track, reading the bars in `measures`
// from the map and the others from the typed score; an unchanged bar whose
// tie must break joins the map as a corrected copy of its document record.
// Throws std::out_of_range for a track outside the score.
void fixTiedFretsInMeasures(const Score& score, int track, std::map<int, Json>& measures);

}  // namespace tavlo::editing
