#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "playback/output.h"

namespace tavlo::midi {

// A score or audition player. This build plays nothing: the player never
// starts a thread, so it is idle from construction to destruction.
class Player {
public:
    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    // Raises the stop flag under the mutex, wakes the player, clears the
    // sounding flag and returns its previous value. Harmless when idle.
    bool stop();

    bool isSounding() const { return sounding.load(); }

    // Called at the end of every stop(), for observers of the teardown order.
    std::function<void()> stopped;

    std::atomic<long> position{0};
    std::atomic<int> releasedSlot{-1};
    std::atomic<int> speedTrainerPercent{100};

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    std::atomic<bool> sounding{false};
};

}  // namespace tavlo::midi
