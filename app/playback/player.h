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

    // Shared with the player thread; written by the GUI thread under `mutex`,
    // followed by `wakeAll()` after the unlock.
    std::mutex mutex;
    bool running = false;        // playback in progress
    bool seekRequested = false;  // the thread jumps to `seekTarget` on waking
    long seekTarget = 0;
    bool metronome = false;
    bool metronomeChanged = false;

    void wakeAll();
    // How often the player was woken (observers of the hand-over).
    std::atomic<int> wakeups{0};

private:
    std::condition_variable wake;
    bool stopRequested = false;
    std::atomic<bool> sounding{false};
};

}  // namespace tavlo::midi
