#pragma once

// The peak resident size of the test process, for bounds on what a call may
// take. Linux only: /proc/self/clear_refs resets the peak, /proc/self/status
// reports it (VmHWM).

#include <cstdint>
#include <fstream>
#include <string>

namespace tavlo::test {

// Whether the peak says anything about the code: a sanitizer build adds red
// zones to every block and keeps freed ones (address sanitizer) or maps
// shadow memory beside all of it (thread sanitizer), so bounds on the peak
// are left out there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool peakMemoryCounts = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool peakMemoryCounts = false;
#else
inline constexpr bool peakMemoryCounts = true;
#endif
#else
inline constexpr bool peakMemoryCounts = true;
#endif

// Starts a new peak at the current resident size.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The highest resident size since the last reset, in bytes (0 when unknown).
inline std::uint64_t peakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

} // namespace tavlo::test
