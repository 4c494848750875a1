#pragma once

// The single gate from a score document to the typed Score: every count, size
// and value is held to a fixed bound; a document that breaks one is refused
// with a short English message (std::runtime_error), or with the JSON
// library's own exception for a missing key or a value of the wrong type.

#include "model/export.h"
#include "model/json.h"
#include "model/score.h"

#include <cstdint>
#include <vector>

namespace tavlo {

class TAVLO_API Reader {
public:
    Reader() = delete;

    // Reads a whole document ("schema" "tavlo.score", "schemaVersion" 2).
    // The document ends up, moved, in the result's `document`.
    static Score fromDocument(Json document);
    // The same, counting countedBeats as beats read before this document
    // (a test seam for the beat limit).
    static Score fromDocument(Json document, std::int64_t countedBeats);

    // Reads the song's tracks without their bars (each track has room for
    // one bar per measure header); `document` stays null. Sets "settings" /
    // "forceChannels" to false in every track of `song`, also when a later
    // step fails.
    static Score beginSong(Json& song);

    // Reads one measure of a track with `stringCount` strings in a score of
    // `barCount` bars; `headers` is the song's "measureHeaders" array.
    static Bar measure(const Json& measure, const Json& headers, int stringCount, int barCount);

    // A JSON number (a float truncated toward zero) held to lo..hi, else
    // "Score value out of bounds"; other types fail with the type error.
    static int bounded(const Json& value, int lo, int hi);
};

namespace detail {
// The fewest bars (in all tracks) a document needs for fromDocument to read
// them on worker threads (default 256; 0 or 1: every document with bars).
TAVLO_API void setReaderParallelMinimum(int bars);
} // namespace detail

// The points of a bend or tremolo-bar record, stably sorted by position.
TAVLO_API std::vector<BendPoint> bendPoints(const Json& effect);

} // namespace tavlo
