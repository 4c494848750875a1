#pragma once

#include "model/export.h"
#include "model/json.h"

#include <QString>

#include <utility>

namespace tavlo {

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
