// The player thread allocates nothing while it plays: global operator new
// of this program counts the calls made on a thread that has armed the
// counter, and the output below arms it on the player thread at its first
// send and disarms it at the reset that ends the run. Requests made while
// playing (live messages, muting, the metronome switch) take part.

#include "playback/player.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local bool armed = false;
std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    if (armed)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The library's temporary buffers (std::stable_sort) take the nothrow form:
// every form that frees with std::free must allocate with std::malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace tavlo::midi;

namespace {

// Keeps the messages in storage reserved beforehand; written by the player
// thread only, read after the run is joined.
class ArmingOutput : public OutputConnection {
public:
    ArmingOutput() { messages.reserve(200000); }
    int send(std::uint32_t message) override
    {
        armed = true;
        if (messages.size() < messages.capacity())
            messages.push_back(message);
        return 0;
    }
    void reset() override { armed = false; }
    std::vector<std::uint32_t> messages;
};

std::uint32_t message(int status, int data1, int data2, int port) { return packMessage(status, data1, data2, port); }

// `seconds` of music at 120 bpm: six tracks of sixteenth notes over four
// ports (tracks 0 and 3 strike the same note on one channel), controllers,
// program changes and bends on every beat, and metronome clicks.
Sequence passage(int seconds)
{
    Sequence s;
    const std::int64_t end = std::int64_t(seconds) * 2 * 960;
    for (int track = 0; track < 6; ++track) {
        const int port = track % 4;
        const int channel = track == 3 ? 0 : track;
        for (std::int64_t t = 0; t < end; t += 240) {
            const int key = 40 + int((t / 240 + track * 5) % 24);
            s.ownEvents.push_back(Event{t, message(0x90 | channel, key, 100, track == 3 ? 0 : port), 1, track});
            s.ownEvents.push_back(Event{t + 200, message(0x80 | channel, key, 0, track == 3 ? 0 : port), 0, track});
            if (t % 960 == 0) {
                s.ownEvents.push_back(Event{t, message(0xB0 | channel, 7, int(t / 960 % 128), port), 0, -1, true});
                s.ownEvents.push_back(Event{t, message(0xE0 | channel, 0, 64 + int(t / 960 % 40), port), 0, track});
                if (t % 7680 == 0)
                    s.ownEvents.push_back(Event{t, message(0xC0 | channel, int(t / 7680 % 100), 0, port), 0, -1});
            }
        }
    }
    for (std::int64_t t = 0; t < end; t += 960) {
        s.ownEvents.push_back(Event{t, message(0x99, 37, 127, 1), 0, -2});
        s.ownEvents.push_back(Event{t + 100, message(0x89, 37, 0, 1), 0, -2});
    }
    sortEvents(s.ownEvents);
    s.tempo = {{0, 120}};
    s.trackPorts = {1, 2, 3, 4, 1, 2};
    s.metronomePort = 2;
    s.endTick = end;
    s.applySpeed();
    s.share();
    return s;
}

struct AllocationCase {
    const char* name;
    int seconds;     // of music
    bool loop;       // ticks 960-4800 repeated
    int playFor;     // seconds before stop(); 0: until the run ends
};

}  // namespace

TEST(PlayerThread, AllocatesNothingWhilePlaying)
{
    const std::vector<AllocationCase> cases{
        {"a 30-second passage with requests while it plays", 30, false, 0},
        {"a two-second loop repeated five times", 8, true, 10},
    };
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto shared = std::make_shared<ArmingOutput>();
        auto alone = std::make_shared<ArmingOutput>();
        tavlo::midi::testing::putConnection(0x7e01, "", shared);
        tavlo::midi::testing::putConnection(0x7e02, "", alone);
        Sequence sequence = passage(c.seconds);
        if (c.loop) {
            sequence.loop = true;
            sequence.loopStart = 960;
            sequence.loopEnd = 960 + 4 * 960;
        }
        const std::size_t events = sequence.eventList().size();
        allocations.store(0);
        Player player;
        player.play(std::move(sequence), {0x7e01, 0x7e02, 0x7e01, 0x7e02}, 0, {0, 0, 0, 0}, true, {});

        // The requests an owner makes while playing, spread over the run.
        const std::vector<std::function<void()>> requests{
            [&] { player.sendLive({message(0xB0, 10, 30, 0), message(0xB1, 7, 90, 1)}, 0); },
            [&] { player.setAudible({true, false, true, true, true, true}); },
            [&] { player.switchMetronome(false); },
            [&] { player.sendLive({message(0xB2, 7, 60, 2)}, 1); },
            [&] { player.setAudible({}); },
            [&] { player.switchMetronome(true); },
        };
        const auto started = std::chrono::steady_clock::now();
        const int span = c.playFor > 0 ? c.playFor : c.seconds;
        for (std::size_t r = 0; r < requests.size(); ++r) {
            std::this_thread::sleep_until(started + std::chrono::milliseconds(span * 1000 * int(r + 1) / 8));
            requests[r]();
        }
        if (c.playFor > 0) {
            std::this_thread::sleep_until(started + std::chrono::seconds(c.playFor));
            EXPECT_GE(player.loopPass.load(), 4);
        } else {
            while (player.isSounding() && std::chrono::steady_clock::now() - started < std::chrono::seconds(c.seconds + 10))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(player.isSounding());
        }
        player.stop();

        EXPECT_EQ(allocations.load(), 0);
        // The run really played: most events went out.
        EXPECT_GT(shared->messages.size() + alone->messages.size(), (c.loop ? events / 2 : events * 3 / 4));
    }
}
