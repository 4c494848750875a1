#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "playback/output.h"
#include "playback/playbooks.h"
#include "playback/sequence.h"

namespace tavlo::midi {

class Player;
namespace testing {
struct PlayerProbe;
}

// The playback engine: one worker thread per run sends a sequence's events
// at their moments through up to four outputs (logical ports 1-4). The owner
// talks to the running thread only through the requests below, made under
// `mutex` and followed by `wakeAll()`, and reads the published atomics.
class Player {
public:
    // A keep-alive player keeps its thread (and its open outputs) waiting for
    // more work when its events are exhausted.
    explicit Player(bool keepAlive = false);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    // Starts or redirects playback. An empty audible mask means every track
    // is audible; with an empty mask and no port identifier at all, stops.
    void play(Sequence&& sequence, std::array<int, 4> ports, std::int64_t startTick, std::array<int, 4> delays,
              bool metronome, std::vector<bool>&& audible);
    // Plays on one output: every logical port on `port`, no delays, no metronome.
    void playOn(Sequence&& sequence, int port, std::int64_t startTick);

    // Asks the thread to stop, waits for its end-of-run work and joins it.
    // Returns whether a run was in progress.
    bool stop();

    // Stores messages (port | status | data1 | data2) for the running thread;
    // a later message with the same port, status and data1 replaces an
    // earlier one. A non-zero tag makes it a standing override. Dropped
    // while no run is in progress.
    void sendLive(const std::vector<std::uint32_t>& messages, int tag);

    // Hand-overs to the running thread.
    void setAudible(std::vector<bool>&& audible);
    void switchMetronome(bool on);
    // The same hand-overs, made only while a run is in progress (checked
    // under the lock the thread takes); each returns whether it was made.
    // A seek also publishes the target as the position at once.
    bool seekIfRunning(std::int64_t tick);
    bool switchMetronomeIfRunning(bool on);
    // Replaces the running sequence: rebuilding the state from scratch, or
    // seamlessly (sounding notes stay).
    bool handOverIfRunning(Sequence&& sequence, bool rebuildState);
    // The text of the last output failure, cleared by taking it.
    std::string takeError();

    bool isSounding() const { return running.load(); }
    bool isKeepAlive() const { return keepAlive; }

    void wakeAll();

    // Published by the thread (and reset by play), read without the mutex.
    std::atomic<int> loopPass{0};
    std::atomic<int> releasedSlot{-1};  // logical port silenced for a switched-off metronome
    std::atomic<bool> started{false};
    std::atomic<bool> running{false};
    std::atomic<long> position{0};
    std::atomic<int> speedTrainerPercent{100};  // speed of the published loop pass
    std::atomic<std::int64_t> originNanoseconds{0};

private:
    friend class PlayerRun;
    friend struct testing::PlayerProbe;
    // Unconditional hand-overs; the owner uses the ...IfRunning forms.
    void requestSeek(std::int64_t tick);
    void replaceSequence(Sequence&& sequence);
    void continueWith(Sequence&& sequence);  // seamless: sounding notes stay

    // Called at the end of every stop(), for observers of the teardown order.
    std::function<void()> stopped;
    // How often the player was woken (observers of the hand-over).
    std::atomic<int> wakeups{0};
    const bool keepAlive;
    std::array<int, 4> portIds{-1, -1, -1, -1};
    std::thread worker;

    // Everything from here to `live` is shared with the thread under `mutex`.
    mutable std::mutex mutex;
    bool stopRequested = false;
    std::string errorText;
    std::optional<Sequence> pendingReplacement;
    std::optional<Sequence> pendingSeamless;
    long seekTarget = 0;
    bool seekRequested = false;
    std::optional<std::vector<bool>> pendingAudible;
    bool metronome = false;         // the metronome switch value
    bool metronomeChanged = false;  // ... is pending
    LiveMap live;

    std::condition_variable wake;
    std::array<std::shared_ptr<OutputConnection>, 4> outputs;
};

namespace testing {
// The requests waiting for the thread, read under the player's lock.
struct PendingRequests {
    bool seekRequested = false;
    long seekTarget = 0;
    bool metronome = false;
    bool metronomeChanged = false;
    bool replacement = false;
    bool seamless = false;
};

// Looks at (and clears) what the owner handed to a player, for tests that
// drive a player without a thread.
struct PlayerProbe {
    static PendingRequests requests(const Player& player);
    static void clearRequests(Player& player);
    static LiveMap live(const Player& player);
    static void clearLive(Player& player);
    // The unconditional hand-overs, made whether or not a run is in progress.
    static void requestSeek(Player& player, std::int64_t tick) { player.requestSeek(tick); }
    static void replaceSequence(Player& player, Sequence&& sequence) { player.replaceSequence(std::move(sequence)); }
    static void continueWith(Player& player, Sequence&& sequence) { player.continueWith(std::move(sequence)); }
    // Called at the end of every stop() (null: nothing).
    static void onStopped(Player& player, std::function<void()> observer) { player.stopped = std::move(observer); }
    // How often the player was woken.
    static int wakeups(const Player& player) { return player.wakeups.load(); }
};

// Steady-clock nanoseconds at which the run's scheduled time 0 falls (the
// run's origin plus its lead), for lateness figures.
std::int64_t runOrigin(const Player& player);
}  // namespace testing

}  // namespace tavlo::midi
