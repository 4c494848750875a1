#pragma once

#include "model/export.h"
#include "model/json.h"

#include <QString>

#include <cstddef>
#include <string_view>
#include <utility>

namespace tavlo {

// The member `key` of `object`, or null when `object` is not an object or
// has no such member (looked up byte for byte). With `nullIsAbsent`, a
// member that holds JSON null counts as absent too. Never throws.
TAVLO_API const Json* memberOr(const Json& object, std::string_view key, bool nullIsAbsent = false) noexcept;
TAVLO_API Json* memberOr(Json& object, std::string_view key, bool nullIsAbsent = false) noexcept;
// The member `key` of `object`, or a JSON null when `object` is not an
// object or has no such member.
TAVLO_API const Json& memberOrNullValue(const Json& object, std::string_view key) noexcept;

// The records of a score document, by 0-based index: the track list
// "song" "tracks", a track, the Measure record of one bar of a track
// ("measures"), and a beat of one voice of it ("voices" [voice] "beats").
// The reference forms throw std::out_of_range naming the first step that
// fails: an index past the end (or negative), or a record that is missing
// or of another kind (a track or measure that is not an object, a list that
// is not an array). A measure still held as null counts as missing. The
// find forms give null instead and never throw.
TAVLO_API const Json& trackList(const Json& document);
TAVLO_API Json& trackList(Json& document);
TAVLO_API const Json& trackRecord(const Json& document, std::ptrdiff_t track);
TAVLO_API Json& trackRecord(Json& document, std::ptrdiff_t track);
TAVLO_API const Json& measureRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar);
TAVLO_API Json& measureRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar);
TAVLO_API const Json& beatRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
                                 std::ptrdiff_t beat);
TAVLO_API Json& beatRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
                           std::ptrdiff_t beat);

TAVLO_API const Json* findTrackRecord(const Json& document, std::ptrdiff_t track) noexcept;
TAVLO_API Json* findTrackRecord(Json& document, std::ptrdiff_t track) noexcept;
TAVLO_API const Json* findMeasureRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar) noexcept;
TAVLO_API Json* findMeasureRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar) noexcept;
TAVLO_API const Json* findBeatRecord(const Json& document, std::ptrdiff_t track, std::ptrdiff_t bar,
                                     std::ptrdiff_t voice, std::ptrdiff_t beat) noexcept;
TAVLO_API Json* findBeatRecord(Json& document, std::ptrdiff_t track, std::ptrdiff_t bar, std::ptrdiff_t voice,
                               std::ptrdiff_t beat) noexcept;

// Readers of document record members with a fallback. Each gives the
// fallback when `object` is not an object, when it has no member `key`
// (looked up byte for byte), or when the member is of another kind. They
// never throw. Numbers beyond the range of int are clamped to it.

// A signed or unsigned integer member; floats, booleans and strings give the fallback.
TAVLO_API int intField(const Json& object, const char* key, int fallback);
// An integer member, or a floating-point member truncated toward zero
// (NaN gives the fallback); booleans and strings give the fallback.
TAVLO_API int numberAsInt(const Json& object, const char* key, int fallback);
// A string member decoded from UTF-8.
TAVLO_API QString stringField(const Json& object, const char* key, const QString& fallback);

// Ticks of a Duration record (3840 per whole note): base = 3840 / "value",
// plus base / 2 when "isDotted"; then "tuplet" "times" x base divided by
// "tuplet" "enters". Returns {quotient, remainder}; all divisions truncate.
// The members are required: a missing one, or one of the wrong kind, throws
// the JSON library's error. A "value", "times" or "enters" below 1 counts as
// 1, so the result is never negative and nothing divides by zero; a result
// beyond the range of int is clamped to it.
TAVLO_API std::pair<int, int> durationTicks(const Json& duration);

} // namespace tavlo
