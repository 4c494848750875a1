#pragma once

#include "model/export.h"
#include "model/json.h"

#include <cstddef>

namespace tavlo::gp {

// Size of the built-in defaults text, including its terminating zero byte.
inline constexpr std::size_t modelDefaultsSize = 10495;

// The built-in default record of every record type, as one line of compact
// JSON: an object with one member per type name, in catalogue order.
TAVLO_API extern const char modelDefaults[modelDefaultsSize];

// The defaults text parsed once per process (thread-safe on first use).
// Read-only callers use this reference directly instead of copying.
TAVLO_API const Json& parsedModelDefaults();

// A fresh, independent copy of the default record of the given type.
// Throws the JSON library's out_of_range error for an unknown type name
// ("Color" included: it only occurs nested).
TAVLO_API Json defaultObject(const char* typeName);

} // namespace tavlo::gp
