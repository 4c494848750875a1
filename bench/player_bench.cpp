// The player thread on a 60-second sequence: 8 tracks of 16th notes at
// 200 bpm (a note-on every 240 ticks per track, each note-off at the next
// note-on, so 16 events fall due together every 75 ms; 12,800 events),
// tracks spread over the four logical ports, a recording output on each.
// Reports the lateness of every send against its due time (median, p99,
// maximum, in ms), the early sends and the player thread's CPU time.
// Run: bench/bench_player (TAVLO_PLAYER_SECONDS shortens the sequence).
//
// Throughput: events per second through the books alone (a null output) and
// through the player thread on a sequence whose events all fall due at once
// (notes struck and ended on 8 tracks, controllers and bends between them).

#include "playback/player.h"
#include "recording_output.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace tavlo::midi;

namespace {

int seconds()
{
    const char* env = std::getenv("TAVLO_PLAYER_SECONDS");
    const int s = env ? std::atoi(env) : 60;
    return s > 0 ? s : 60;
}

Sequence denseSequence(int secs)
{
    Sequence s;
    const int notes = secs * 1000 / 75;
    for (int track = 0; track < 8; ++track) {
        const int port = track % 4;
        const int key = 48 + track * 3;
        for (int n = 0; n < notes; ++n) {
            const std::int64_t tick = std::int64_t(n) * 240;
            if (n > 0)
                s.ownEvents.push_back(Event{tick, packMessage(0x80 | track, key, 0, port), 0, track, false});
            s.ownEvents.push_back(Event{tick, packMessage(0x90 | track, key, 100, port), 1, track, false});
        }
        s.ownEvents.push_back(
            Event{std::int64_t(notes) * 240, packMessage(0x80 | track, key, 0, port), 0, track, false});
    }
    sortEvents(s.ownEvents);
    s.tempo = {{0, 200}};
    s.endTick = std::int64_t(notes) * 240;
    s.applySpeed();
    s.share();
    return s;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_PlayerLateness(benchmark::State& state)
{
    const int secs = seconds();
    std::vector<std::shared_ptr<tavlo::midi::testing::RecordingOutput>> outs;
    std::array<int, 4> ids{};
    for (int k = 0; k < 4; ++k) {
        outs.push_back(std::make_shared<tavlo::midi::testing::RecordingOutput>());
        outs.back()->reserve(8000);
        ids[size_t(k)] = 0x6000 + k;
        tavlo::midi::testing::putConnection(ids[size_t(k)], "", outs.back());
    }
    for (auto _ : state) {
        Sequence sequence = denseSequence(secs);
        const auto events = sequence.events;
        Player player;
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        player.play(std::move(sequence), ids, 0, {0, 0, 0, 0}, false, {});
        std::this_thread::sleep_for(std::chrono::seconds(secs));
        while (player.isSounding())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpu = cpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const std::int64_t origin = tavlo::midi::testing::runOrigin(player);
        player.stop();

        // Each port's sends follow its events in list order.
        std::vector<double> lateness;
        int early = 0, mismatched = 0;
        for (int k = 0; k < 4; ++k) {
            const auto sent = outs[size_t(k)]->taken();
            std::size_t i = 0;
            for (const Event& e : *events) {
                if (int(e.message >> 24) != k)
                    continue;
                if (i >= sent.size() || sent[i].message != (e.message & 0xFFFFFF)) {
                    ++mismatched;
                    break;
                }
                const double dueNs = double(origin) + double(e.tick) * 60000.0 / (200 * 960.0) * 1e6;
                const double late =
                    (double(sent[i].time.time_since_epoch().count()) - dueNs) / 1e6;  // steady clock in ns
                lateness.push_back(late);
                early += late < 0;
                ++i;
            }
            outs[size_t(k)]->clear();
        }
        std::sort(lateness.begin(), lateness.end());
        auto at = [&](double q) { return lateness.empty() ? 0.0 : lateness[size_t(q * double(lateness.size() - 1))]; };
        state.counters["events"] = double(lateness.size());
        state.counters["late_median_ms"] = at(0.5);
        state.counters["late_p99_ms"] = at(0.99);
        state.counters["late_max_ms"] = lateness.empty() ? 0.0 : lateness.back();
        state.counters["early"] = early;
        state.counters["mismatched_ports"] = mismatched;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
}
// An output that only counts.
class NullOutput : public OutputConnection {
public:
    int send(std::uint32_t) override
    {
        sends.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    void reset() override {}
    std::atomic<long> sends{0};
};

// `count` events at tick 0 (all due at once): on 8 tracks over the four
// ports, notes struck and ended over two octaves, a controller and a bend
// after every fourth note.
Sequence burstSequence(int count)
{
    Sequence s;
    s.ownEvents.reserve(size_t(count));
    int n = 0;
    while (int(s.ownEvents.size()) + 4 <= count) {
        const int track = n % 8;
        const int port = track % 4;
        const int key = 40 + (n / 8) % 24;
        s.ownEvents.push_back(Event{0, packMessage(0x90 | track, key, 100, port), 0, track, false});
        if (n % 4 == 0) {
            s.ownEvents.push_back(Event{0, packMessage(0xB0 | track, 7, n % 128, port), 0, -1, false});
            s.ownEvents.push_back(Event{0, packMessage(0xE0 | track, 0, 64 + n % 32, port), 0, track, false});
        }
        s.ownEvents.push_back(Event{0, packMessage(0x80 | track, key, 0, port), 0, track, false});
        ++n;
    }
    s.tempo = {{0, 120}};
    s.endTick = 1;
    s.applySpeed();
    s.share();
    return s;
}

void BM_BooksDispatch(benchmark::State& state)
{
    const Sequence sequence = burstSequence(int(state.range(0)));
    const std::vector<Event>& events = sequence.eventList();
    NullOutput out;
    PlaybackBooks books({&out, &out, &out, &out}, {0, 1, 2, 3});
    for (auto _ : state)
        for (const Event& e : events)
            books.dispatch(sequence, e, 0);
    state.SetItemsProcessed(state.iterations() * std::int64_t(events.size()));
}
BENCHMARK(BM_BooksDispatch)->Arg(100000)->Unit(benchmark::kMillisecond);

// From play() until the thread has sent the last event and ended its run.
void BM_PlayerThroughput(benchmark::State& state)
{
    const int count = int(state.range(0));
    auto out = std::make_shared<NullOutput>();
    tavlo::midi::testing::putConnection(0x6100, "", out);
    std::int64_t events = 0;
    for (auto _ : state) {
        Sequence sequence = burstSequence(count);
        events += std::int64_t(sequence.eventList().size());
        Player player;
        player.play(std::move(sequence), {0x6100, 0x6100, 0x6100, 0x6100}, 0, {0, 0, 0, 0}, false, {});
        while (player.isSounding())
            std::this_thread::yield();
        player.stop();
    }
    state.SetItemsProcessed(events);
    state.counters["sends"] = double(out->sends.load()) / double(state.iterations());
}
BENCHMARK(BM_PlayerThroughput)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_PlayerLateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
