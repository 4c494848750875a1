#pragma once

// Symbols of the score-file library are hidden by default; the interface is
// marked with TAVLO_API. The program links the same model objects directly.
#if defined(__GNUC__)
#define TAVLO_API __attribute__((visibility("default")))
#else
#define TAVLO_API
#endif
