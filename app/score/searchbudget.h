#pragma once

#include <atomic>

namespace tavlo::midiImport {

// The steps the exhaustive fingering search may take, shared by every call
// that is given the same budget (the fit check of a whole import table), and
// a flag that stops the search early.
struct SearchBudget {
    long long steps = 1000000;
    const std::atomic<bool>* cancelled = nullptr;

    bool isCancelled() const { return cancelled && cancelled->load(std::memory_order_relaxed); }
};

// The error texts of a search that ran out of its budget or was cancelled.
inline constexpr const char* searchTooComplexMessage =
    "Fingering search is too complex for this tuning. Choose another tuning or simplify overlapping notes.";
inline constexpr const char* searchCancelledMessage = "Fingering search cancelled.";

}  // namespace tavlo::midiImport
