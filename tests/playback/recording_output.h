#pragma once

// An output connection that keeps what the player sends: steady-clock time,
// the low 24 bits and the sending thread per send, and the resets.

#include "playback/output.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include <unistd.h>
#include <vector>

namespace tavlo::midi::testing {

class RecordingOutput : public OutputConnection {
public:
    struct Sent {
        std::chrono::steady_clock::time_point time;
        std::uint32_t message = 0;
        pid_t thread = 0;  // kernel thread id: unlike std::thread::id, not reused at once
    };

    // The `failAt`-th send (1-based) returns `failCode`; 0 never fails.
    explicit RecordingOutput(int failAt = 0, int failCode = -5) : failAt(failAt), failCode(failCode) {}

    int send(std::uint32_t message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++sends;
        if (failAt > 0 && sends == failAt)
            return failCode;
        sent.push_back(Sent{std::chrono::steady_clock::now(), message & 0xFFFFFF, gettid()});
        return 0;
    }
    void reset() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        resetTimes.push_back(std::chrono::steady_clock::now());
        ++resets;
    }
    std::vector<std::chrono::steady_clock::time_point> resetsTaken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return resetTimes;
    }

    std::vector<Sent> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }
    std::vector<std::uint32_t> messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint32_t> out;
        for (const Sent& s : sent)
            out.push_back(s.message);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.clear();
    }
    void reserve(std::size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.reserve(n);
    }

    std::atomic<int> resets{0};

private:
    std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<std::chrono::steady_clock::time_point> resetTimes;
    int sends = 0;
    int failAt;
    int failCode;
};

}  // namespace tavlo::midi::testing
