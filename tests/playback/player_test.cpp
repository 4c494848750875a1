// The player and its thread on recording outputs: message order and the
// relative spacing of sends (within a generous tolerance, never absolute
// speed), requests, hand-overs, failures and the end of a run.

#include "corpus.h"
#include "gp/gp.h"
#include "playback/player.h"
#include "playback/render.h"
#include "recording_output.h"

#include <QString>

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

using namespace tavlo::midi;
using tavlo::midi::testing::PendingRequests;
using tavlo::midi::testing::PlayerProbe;
using tavlo::midi::testing::RecordingOutput;
using Clock = std::chrono::steady_clock;

namespace {

// These handlers swallow the libraries' messages, which would otherwise mix with the test output.
void quietFluid(int, const char*, void*) {}
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// SetUp runs once before the first test, so the handlers are in place before a test can open a
// synthesizer or a port.
class Quiet : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The log function is set per level, hence the loop over all of them.
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, quietFluid, nullptr);
        snd_lib_error_set_handler(quietAlsa);
    }
};
// Registered during static initialization, before the tests are run. GoogleTest takes ownership of
// the environment and deletes it.
const auto* const quiet = ::testing::AddGlobalTestEnvironment(new Quiet);

// Wide enough for scheduling jitter, yet narrow enough to tell neighbouring trainer passes apart:
// the closest differing pair below is 555.6 and 500 ms.
constexpr double tolerance = 15.0;  // ms, for spacing between sends

std::uint32_t on(int ch, int key, int vel = 100, int port = 0) { return packMessage(0x90 | ch, key, vel, port); }
std::uint32_t off(int ch, int key, int port = 0) { return packMessage(0x80 | ch, key, 0, port); }
std::uint32_t cc(int ch, int c, int v, int port = 0) { return packMessage(0xB0 | ch, c, v, port); }
std::uint32_t pc(int ch, int p, int port = 0) { return packMessage(0xC0 | ch, p, 0, port); }
std::uint32_t bend(int ch, int lo, int hi, int port = 0) { return packMessage(0xE0 | ch, lo, hi, port); }

Event ev(std::int64_t tick, std::uint32_t m, int track = 0) { return Event{tick, m, 0, track, false}; }

// Sorts and completes the sequence. Tests that need a loop, a tail or a count-in set those fields
// afterwards, before handing the sequence to the player.
Sequence sequenceOf(std::vector<Event> events, std::int64_t endTick, int bpm = 120)
{
    Sequence s;
    s.ownEvents = std::move(events);
    sortEvents(s.ownEvents);
    s.tempo = {{0, bpm}};
    s.endTick = endTick;
    s.applySpeed();
    return s;
}

// A recording output in the connection cache under a port identifier that
// no test shares with another.
struct Fake {
    // The test keeps its own reference, so what was recorded can still be read after the player
    // has let go of the connection.
    std::shared_ptr<RecordingOutput> out;
    int id;
    // With failAt at zero no send fails; a positive number names the send that does, counted from
    // 1.
    explicit Fake(int id, int failAt = 0) : out(std::make_shared<RecordingOutput>(failAt)), id(id)
    {
        tavlo::midi::testing::putConnection(id, "", out);
    }
};

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Polls every 2 ms and tests the condition before the deadline, so a condition that already holds
// returns at once. A false return means that the time ran out.
template <class Pred>
bool waitFor(Pred pred, int timeoutMs = 8000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The sends of one message (low 24 bits).
std::vector<RecordingOutput::Sent> sendsOf(RecordingOutput& out, std::uint32_t m)
{
    // The recording has no port byte, so the wanted message is masked before it is compared.
    std::vector<RecordingOutput::Sent> found;
    for (const auto& s : out.taken())
        if (s.message == (m & 0xFFFFFF))
            found.push_back(s);
    return found;
}

std::size_t indexOf(const std::vector<std::uint32_t>& list, std::uint32_t m, std::size_t from = 0)
{
    // The start is held to the list's length, which keeps the iterator in range. A message that is
    // not found gives list.size(), so callers compare with the size before using the index.
    auto it = std::find(list.begin() + std::ptrdiff_t(std::min(from, list.size())), list.end(), m & 0xFFFFFF);
    return std::size_t(it - list.begin());
}

}  // namespace

TEST(PlayerCountIn, ClicksOnTheMetronomePortThenTheFirstEvent)
{
    struct Row {
        int beatTicks;
        double beat;
        double click;
        std::vector<std::int32_t> trackPorts;
        int silenced;  // the metronome's port after the count-in, when no track plays on it
    };
    int id = 0x7100;
    // At 120 bpm a beat of 960 ticks lasts 500 ms and one of 240 ticks lasts 125 ms. The click
    // lasts 60 ms in the first row and a quarter of the beat, 31.25 ms, in the second.
    for (const Row& row : {Row{960, 500.0, 60.0, {}, 1}, Row{240, 125.0, 31.25, {1, 2}, -1}}) {
        Fake notes(++id), metronome(++id);
        // A conductor message on the metronome's port after the count-in.
        Sequence s = sequenceOf({ev(0, on(0, 60)), ev(0, cc(0, 7, 99, 1), -1), ev(240, off(0, 60))}, 240);
        s.countInBeats = 4;
        s.beatTicks = row.beatTicks;
        // Port numbers in a sequence count from 1, so 2 means slot 1, the second identifier given
        // to play().
        s.metronomePort = 2;
        s.clickKeys = {33, 34};
        s.trackPorts = row.trackPorts;
        Player player;
        const auto started = Clock::now();
        player.play(std::move(s), {notes.id, metronome.id, -1, -1}, 0, {0, 0, 0, 0}, false, {});
        ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
        const auto clicks = metronome.out->taken();
        // Four beats give four note-ons and four note-offs. The ninth message is the conductor's
        // controller; it arrives just in the second row, where a track plays on the metronome's
        // port. In the first row no track does, and that slot is released after the count-in.
        ASSERT_EQ(clicks.size(), row.silenced < 0 ? 9u : 8u) << row.beatTicks;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t key = k == 0 ? 33 : 34;
            // The first beat has its own key. The mask leaves out the velocity of the note-on,
            // while the note-off is compared whole because its velocity is zero.
            EXPECT_EQ(clicks[2 * k].message & 0xFFFF, 0x99 | key << 8) << k;
            EXPECT_EQ(clicks[2 * k + 1].message, 0x89 | key << 8) << k;
            EXPECT_NEAR(msBetween(clicks[0].time, clicks[2 * k].time), k * row.beat, tolerance) << k;
            EXPECT_NEAR(msBetween(clicks[2 * k].time, clicks[2 * k + 1].time), row.click, tolerance) << k;
        }
        const auto first = sendsOf(*notes.out, on(0, 60));
        ASSERT_EQ(first.size(), 1u);
        // The music starts one full count-in after the first click: 4 * 500 = 2000 ms, or 4 * 125
        // = 500 ms.
        EXPECT_NEAR(msBetween(clicks[0].time, first[0].time), 4 * row.beat, tolerance);
        EXPECT_NEAR(msBetween(started, clicks[0].time), 0.0, tolerance);
        EXPECT_EQ(player.releasedSlot.load(), row.silenced);
    }
}

TEST(PlayerDelays, NegativeDelaysLeadAndAreHeldToFiveHundred)
{
    struct Row {
        int first, second;
        double firstAt, secondAt;  // ms after play
    };
    int id = 0x7300;
    // With a lead L, an event of the start tick goes out at 2L plus its port's delay. For -200 and
    // 100 that is 400 - 200 = 200 and 400 + 100 = 500 ms. The -700 counts as -500, which gives 500
    // and 1000 ms.
    for (const Row& row : {Row{-200, 100, 200.0, 500.0}, Row{-700, 0, 500.0, 1000.0}, Row{0, 50, 0.0, 50.0}}) {
        Fake a(++id), b(++id);
        Sequence s = sequenceOf({ev(0, on(0, 60, 100, 0)), ev(0, on(0, 61, 100, 1))}, 10);
        Player player;
        const auto started = Clock::now();
        player.play(std::move(s), {a.id, b.id, -1, -1}, 0, {row.first, row.second, 0, 0}, false, {});
        ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
        const auto x = sendsOf(*a.out, on(0, 60));
        const auto y = sendsOf(*b.out, on(0, 61));
        ASSERT_EQ(x.size(), 1u);
        ASSERT_EQ(y.size(), 1u);
        EXPECT_NEAR(msBetween(started, x[0].time), row.firstAt, tolerance) << row.first;
        EXPECT_NEAR(msBetween(started, y[0].time), row.secondAt, tolerance) << row.first;
    }
}

TEST(PlayerLoop, TrainerPassesFollowTheSpeedWithoutGaps)
{
    struct Row {
        int start, end;
        std::vector<double> passes;  // ms
    };
    int id = 0x7400;
    // The loop is one quarter, 500 ms at full speed, and a pass lasts 500 divided by the speed:
    // 1000 ms at 50 percent, 833.3 at 60, 714.3 at 70. At 100 percent the speed stays, so the last
    // two passes are equal.
    for (const Row& row : {Row{50, 100, {1000, 833.3, 714.3, 625, 555.6, 500, 500}}, Row{100, 50, {500, 555.6, 625}}}) {
        Fake out(++id);
        Sequence s;
        s.ownEvents = {ev(0, on(0, 60)), ev(240, off(0, 60))};
        s.tempo = {{0, 120}};
        s.endTick = 3840;
        s.loop = true;
        s.speedTrainer = true;
        s.trainerStart = row.start;
        s.trainerEnd = row.end;
        s.trainerStep = 10;
        s.loopStart = 0;
        s.loopEnd = 960;
        s.applySpeed();
        Player player;
        player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
        // A pass is measured from one strike to the next, so n passes need n + 1 strikes.
        const std::size_t wanted = row.passes.size() + 1;
        ASSERT_TRUE(waitFor([&] { return sendsOf(*out.out, on(0, 60)).size() >= wanted; }, 10000));
        // Stopping first keeps the pass number and the percentage from moving between the two
        // reads below.
        player.stop();
        const int pass = player.loopPass.load();
        const int percent = player.speedTrainerPercent.load();
        const auto starts = sendsOf(*out.out, on(0, 60));
        for (std::size_t k = 0; k < row.passes.size(); ++k)
            EXPECT_NEAR(msBetween(starts[k].time, starts[k + 1].time), row.passes[k], tolerance) << k;
        EXPECT_GE(pass, int(row.passes.size()));
        // This repeats the trainer's rule for the pass actually reached, which may be beyond the
        // last one measured: for pass 7 of the first row, 50 + 70 = 120 is held to 100.
        EXPECT_EQ(percent, std::clamp(row.start + (row.end > row.start ? 10 : -10) * pass, std::min(row.start, row.end),
                                      std::max(row.start, row.end)));
        // Every pass released its note before the next one struck it.
        const auto messages = out.out->messages();
        // A strike without the release right before it would mean that a pass began while the
        // previous note was still sounding.
        for (std::size_t i = 1; i < messages.size(); ++i) {
            if (messages[i] == on(0, 60)) {
                EXPECT_EQ(messages[i - 1], off(0, 60)) << i;
            }
        }
    }
}

TEST(PlayerLoop, NoteCrossingTheLoopEndIsReleasedBeforeTheNextPass)
{
    Fake out(0x7501);
    // The second note starts at 480 but its note-off lies at 1440, behind the loop end at 960.
    // That end is 500 ms after the first note.
    Sequence s = sequenceOf({ev(0, on(0, 50)), ev(240, off(0, 50)), ev(480, on(0, 60)), ev(1440, off(0, 60))}, 3840);
    s.loop = true;
    s.loopEnd = 960;
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return sendsOf(*out.out, on(0, 50)).size() >= 2; }));
    player.stop();
    const auto sent = out.out->taken();
    const auto messages = out.out->messages();
    const std::size_t release = indexOf(messages, off(0, 60));
    // The search starts at 1 to pass over the first strike at index 0 and find the one that opens
    // the second pass.
    const std::size_t again = indexOf(messages, on(0, 50), 1);
    ASSERT_LT(release, messages.size());
    ASSERT_LT(again, messages.size());
    // The release must come directly before the first note of the new pass, with no other message
    // between them and practically no time.
    EXPECT_EQ(release + 1, again);
    EXPECT_NEAR(msBetween(sent[release].time, sent[again].time), 0.0, tolerance);
    EXPECT_NEAR(msBetween(sent[0].time, sent[release].time), 500.0, tolerance);
}

TEST(PlayerRequests, SeekRestartsAHeldNote)
{
    Fake out(0x7601);
    Sequence s = sequenceOf({ev(0, pc(0, 5)), ev(0, on(0, 60)), ev(7680, off(0, 60))}, 7680);
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return sendsOf(*out.out, on(0, 60)).size() == 1; }));
    // Tick 3840 lies inside the note. The player has to release it, send the program again and
    // then strike it anew, since the seek rebuilds the state for the target tick.
    tavlo::midi::testing::PlayerProbe::requestSeek(player, 3840);
    ASSERT_TRUE(waitFor([&] { return sendsOf(*out.out, on(0, 60)).size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return player.position.load() >= 3840; }));
    player.stop();
    EXPECT_EQ(out.out->messages(),
              (std::vector<std::uint32_t>{pc(0, 5), on(0, 60), off(0, 60), pc(0, 5), on(0, 60)}));
}

TEST(PlayerRequests, LoopStartSkipsHeldNotesALaterSeekRestartsThem)
{
    Fake out(0x7651);
    Sequence s = sequenceOf({ev(0, on(0, 60)), ev(0, cc(0, 7, 90)), ev(3840, off(0, 60))}, 7680);
    s.loop = true;
    s.loopStart = 0;
    s.loopEnd = 7680;
    Player player;
    // Playback starts at 960, inside both the loop and the note. A looped start leaves notes that
    // began earlier silent but still sends the channel state.
    player.play(std::move(s), {out.id, -1, -1, -1}, 960, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return player.started.load(); }));
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 1; }));
    // Leaves time for a wrongly started note to show up before the list is compared.
    sleepMs(30);
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{cc(0, 7, 90)}));  // the state, not the note
    // Unlike the start, a seek strikes the note that is held at its target, after sending the
    // controller again.
    tavlo::midi::testing::PlayerProbe::requestSeek(player, 1920);
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 3; }, 1000));
    player.stop();
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{cc(0, 7, 90), cc(0, 7, 90), on(0, 60)}));
}

TEST(PlayerRequests, PositionWaitsAtTheStartUntilTheClockCatchesUp)
{
    Fake a(0x7661), b(0x7662);
    Player player;
    const auto started = Clock::now();
    player.play(sequenceOf({ev(960, on(0, 60, 100, 1)), ev(7680, off(0, 60, 1))}, 7680), {a.id, b.id, -1, -1}, 960,
                {-200, 0, 0, 0}, false, {});
    std::vector<long> seen;
    // The first note is due 400 ms after play(), so these 300 ms of polling end before it. The
    // position must not run ahead of the sound in that time.
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until) {
        seen.push_back(player.position.load());
        sleepMs(5);
    }
    // The note on the undelayed port marks the moment at which the music begins; after it the
    // position is expected to advance.
    ASSERT_TRUE(waitFor([&] { return !b.out->messages().empty(); }));
    const auto first = b.out->taken();
    ASSERT_TRUE(waitFor([&] { return player.position.load() > 1000; }));
    player.stop();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](long p) { return p == 960; }));
    // A lead of 200 ms: the start tick's event on the undelayed port goes at 2L.
    EXPECT_NEAR(msBetween(started, first[0].time), 400.0, tolerance);
    // Both events belong to the second port. The first one lends its delay to the lead but
    // receives nothing.
    EXPECT_TRUE(a.out->messages().empty());
}

TEST(PlayerRequests, MuteStopsAtOnceAndUnmuteStartsHeldNotes)
{
    Fake out(0x7701);
    Sequence s = sequenceOf({ev(0, on(0, 60), 0), ev(0, on(1, 70), 1), ev(7680, off(0, 60), 0),
                             ev(7680, off(1, 70), 1)},
                            7680);
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 2; }));
    // The written note-offs are 4 seconds away, so a third message within the 1-second limit can
    // come from the mute alone.
    player.setAudible({false, true});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 3; }, 1000));
    // The note of track 0 is still held at this position and is struck again. Track 1 was audible
    // throughout and gets no message.
    player.setAudible({true, true});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 4; }, 1000));
    player.stop();
    EXPECT_EQ(out.out->messages(),
              (std::vector<std::uint32_t>{on(0, 60), on(1, 70), off(0, 60), on(0, 60)}));
}

TEST(PlayerRequests, MetronomeOffEndsSoundingClicks)
{
    Fake out(0x7801);
    // Track -2 carries the metronome's clicks. This one is drawn out to 4 seconds so that it still
    // sounds when the metronome is switched off.
    Sequence s = sequenceOf({ev(0, on(9, 37), -2), ev(7680, off(9, 37), -2), ev(7680, off(0, 1))}, 7680);
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, true, {});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 1; }));
    player.switchMetronome(false);
    // The limit of 1 second is well short of the written note-off, which shows that the switch
    // itself ended the click.
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 2; }, 1000));
    player.stop();
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{on(9, 37), off(9, 37)}));
}

TEST(PlayerRequests, SeamlessKeepsSoundingNotesReplacementRebuilds)
{
    Fake out(0x7901);
    auto make = [](int key) {
        return sequenceOf({ev(0, pc(0, 5)), ev(0, on(0, key)), ev(7680, off(0, key))}, 7680);
    };
    Player player;
    player.play(make(60), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 2; }));
    sleepMs(50);
    // The new sequence is taken over at the current position. Its events at tick 0 have passed, so
    // neither the program nor key 62 is sent, and key 60 keeps sounding.
    tavlo::midi::testing::PlayerProbe::continueWith(player, make(62));
    sleepMs(100);
    EXPECT_EQ(out.out->messages().size(), 2u);  // nothing stopped, nothing re-sent
    // A rebuilding replacement behaves like a seek to the same place: it ends key 60, sends the
    // program and strikes key 62, which the new sequence holds here.
    tavlo::midi::testing::PlayerProbe::replaceSequence(player, make(62));
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() >= 5; }, 1000));
    sleepMs(30);
    player.stop();
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{pc(0, 5), on(0, 60), off(0, 60), pc(0, 5), on(0, 62)}));
}

// The owner's hand-overs that only a run in progress takes: none is stored,
// nor is the position moved or the thread woken, once the run has ended.
TEST(PlayerRequests, HandOversWhileRunningAreDroppedOnceTheRunEnded)
{
    struct Case {
        const char* name;
        std::function<bool(Player&)> request;
        PendingRequests expected;
        long position;
    };
    const Case cases[] = {
        {"seek", [](Player& p) { return p.seekIfRunning(1920); }, {true, 1920, false, false, false, false}, 1920},
        {"metronome on", [](Player& p) { return p.switchMetronomeIfRunning(true); },
         {false, 0, true, true, false, false}, 0},
        {"rebuilding replacement",
         [](Player& p) { return p.handOverIfRunning(sequenceOf({ev(0, on(0, 60))}, 10), true); },
         {false, 0, false, false, true, false}, 0},
        {"seamless replacement",
         [](Player& p) { return p.handOverIfRunning(sequenceOf({ev(0, on(0, 60))}, 10), false); },
         {false, 0, false, false, false, true}, 0},
    };
    for (const Case& c : cases) {
        for (bool running : {true, false}) {
            Player player;
            // With no thread to take them, accepted requests stay where they are and can be
            // inspected.
            player.running.store(running);  // a run without its thread
            // Wakeups are compared as a difference, so earlier ones do not disturb the count.
            const int wakeups = tavlo::midi::testing::PlayerProbe::wakeups(player);
            EXPECT_EQ(c.request(player), running) << c.name;
            const PendingRequests got = PlayerProbe::requests(player);
            const PendingRequests want = running ? c.expected : PendingRequests{};
            EXPECT_EQ(got.seekRequested, want.seekRequested) << c.name << running;
            EXPECT_EQ(got.seekTarget, want.seekTarget) << c.name << running;
            EXPECT_EQ(got.metronome, want.metronome) << c.name << running;
            EXPECT_EQ(got.metronomeChanged, want.metronomeChanged) << c.name << running;
            EXPECT_EQ(got.replacement, want.replacement) << c.name << running;
            EXPECT_EQ(got.seamless, want.seamless) << c.name << running;
            // A seek moves the visible position at once, before a thread has taken the request;
            // the other requests leave it at 0.
            EXPECT_EQ(player.position.load(), running ? c.position : 0) << c.name << running;
            EXPECT_EQ(tavlo::midi::testing::PlayerProbe::wakeups(player) - wakeups, running ? 1 : 0) << c.name << running;
            // Takes the flag back before the player is destroyed, because no run stands behind it.
            player.running.store(false);
        }
    }
}

// A rebuilding replacement drops a seamless one still waiting, and the
// other way round the rebuilding one stays until the thread takes it.
TEST(PlayerRequests, RebuildingReplacementSupersedesAWaitingSeamlessOne)
{
    Player player;
    player.running.store(true);
    ASSERT_TRUE(player.handOverIfRunning(sequenceOf({ev(0, on(0, 60))}, 10), false));
    ASSERT_TRUE(player.handOverIfRunning(sequenceOf({ev(0, on(0, 61))}, 10), true));
    EXPECT_TRUE(PlayerProbe::requests(player).replacement);
    EXPECT_FALSE(PlayerProbe::requests(player).seamless);
    // In this order both stay waiting: the later seamless sequence does not displace the rebuild.
    ASSERT_TRUE(player.handOverIfRunning(sequenceOf({ev(0, on(0, 62))}, 10), false));
    EXPECT_TRUE(PlayerProbe::requests(player).replacement);
    EXPECT_TRUE(PlayerProbe::requests(player).seamless);
    player.running.store(false);
}

TEST(PlayerLifecycle, NegativePortStopsAndIdleLiveIsDropped)
{
    Fake out(0x7a01);
    Player player;
    player.play(sequenceOf({ev(0, on(0, 60)), ev(7680, off(0, 60))}, 7680), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0},
                false, {});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 1; }));
    // A negative port identifier ends the current run and starts none. The sounding note gets no
    // note-off of its own; the single reset of the connection takes care of it.
    player.playOn(sequenceOf({ev(0, on(0, 61))}, 10), -1, 0);
    EXPECT_FALSE(player.isSounding());
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{on(0, 60)}));
    EXPECT_EQ(out.out->resets.load(), 1);

    // Nothing may remain queued here, or the controller would turn up in the next run.
    player.sendLive({cc(0, 7, 1)}, 0);
    EXPECT_TRUE(PlayerProbe::live(player).empty());
}

TEST(PlayerLifecycle, LaterLiveMessageOfOneKeyWins)
{
    Fake out(0x7b01);
    Player player;
    player.play(sequenceOf({ev(0, on(0, 60)), ev(7680, off(0, 60))}, 7680), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0},
                false, {});
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 1; }));
    // Controller 7 appears twice in one request. It is sent once with the later value 50, ahead of
    // controller 10.
    player.sendLive({cc(3, 7, 100), cc(3, 10, 20), cc(3, 7, 50)}, 0);
    ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 3; }, 1000));
    sleepMs(20);
    player.stop();
    const auto messages = out.out->messages();
    // The first message is the note that was already sounding, so the comparison starts at index
    // 1.
    EXPECT_EQ(std::vector<std::uint32_t>(messages.begin() + 1, messages.begin() + 3),
              (std::vector<std::uint32_t>{cc(3, 7, 50), cc(3, 10, 20)}));
}

TEST(PlayerLifecycle, PreviewPlayerKeepsItsThreadPlaybackPlayerRestarts)
{
    for (bool keepAlive : {true, false}) {
        Fake out(keepAlive ? 0x7c01 : 0x7c02);
        Player player(keepAlive);
        player.playOn(sequenceOf({ev(0, on(0, 60)), ev(240, off(0, 60))}, 240), out.id, 0);
        ASSERT_TRUE(waitFor([&] { return out.out->messages().size() == 2; }));
        // A player that keeps its thread goes on reporting that it sounds after its music has
        // ended, so there is no change to wait for and a short pause has to do.
        if (keepAlive)
            sleepMs(50);
        else
            ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
        EXPECT_EQ(player.isSounding(), keepAlive);
        // Starts at 960, behind the end of key 70 at 480, so that note is neither played nor held.
        // Key 72 begins right at the start tick and must be heard.
        player.playOn(sequenceOf({ev(0, on(0, 70)), ev(480, off(0, 70)), ev(960, on(0, 72)), ev(1200, off(0, 72))}, 1200),
                      out.id, 960);
        ASSERT_TRUE(waitFor([&] { return !sendsOf(*out.out, off(0, 72)).empty(); }));
        if (keepAlive)
            sleepMs(30);
        else
            ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
        EXPECT_EQ(player.isSounding(), keepAlive);
        player.stop();
        // The output notes the sending thread for each message. One identifier in the set means
        // that both sequences were played by the same thread.
        std::set<pid_t> threads;
        for (const auto& s : out.out->taken())
            threads.insert(s.thread);
        EXPECT_EQ(threads.size(), keepAlive ? 1u : 2u) << keepAlive;
        EXPECT_TRUE(sendsOf(*out.out, on(0, 70)).empty()) << keepAlive;  // before the second start tick
        // The surviving thread resets its connection once, at stop(). The other player does so at
        // the end of either run, and stop() then adds nothing.
        EXPECT_EQ(out.out->resets.load(), keepAlive ? 1 : 2) << keepAlive;
    }
}

TEST(PlayerLifecycle, LoopWithoutLengthPlaysThroughInsteadOfWrappingForEver)
{
    Fake out(0x7c51);
    Sequence s = sequenceOf({ev(0, on(0, 60)), ev(240, off(0, 60))}, 240);
    // Start and end are equal, so a pass would cover no ticks and wrapping would make no progress.
    // The sequence has to play through as if no loop were set, with the pass number left at 0.
    s.loop = true;
    s.loopStart = 480;
    s.loopEnd = 480;
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }, 3000));
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{on(0, 60), off(0, 60)}));
    EXPECT_EQ(player.loopPass.load(), 0);
}

TEST(PlayerLifecycle, StopResetsEachDistinctConnectionOnce)
{
    Fake a(0x7d01), b(0x7d02);
    Player player;
    // Two slots share the first connection. Resets go by connection and not by slot, so it is
    // reset once; the third slot's connection is reset although no event used it.
    player.play(sequenceOf({ev(0, on(0, 60)), ev(7680, off(0, 60))}, 7680), {a.id, a.id, b.id, -1}, 0,
                {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return player.started.load(); }));
    EXPECT_TRUE(player.stop());
    EXPECT_EQ(a.out->resets.load(), 1);
    EXPECT_EQ(b.out->resets.load(), 1);
    // A second stop finds no run to end and says so with false.
    EXPECT_FALSE(player.stop());
}

TEST(PlayerFailures, SendErrorEndsTheRunWithResetsOnly)
{
    // The third send fails, which is the note-off of key 60.
    Fake out(0x7e01, 3);
    Sequence s = sequenceOf({ev(0, bend(0, 0, 80)), ev(0, on(0, 60)), ev(240, off(0, 60)), ev(480, on(0, 62)),
                             ev(720, off(0, 62))},
                            960);
    s.tailMs = 100;
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
    // Taking the error clears it, so the second call returns an empty text.
    EXPECT_EQ(player.takeError(), "Input/output error");
    EXPECT_EQ(player.takeError(), "");
    // Neither the failed message nor anything after it is recorded: no later note and no centring
    // of the bent channel, which a run that ends normally sends after its tail.
    EXPECT_EQ(out.out->messages(), (std::vector<std::uint32_t>{bend(0, 0, 80), on(0, 60)}));
    EXPECT_EQ(out.out->resets.load(), 1);
}

TEST(PlayerFailures, UnopenablePortEndsTheRunBeforeAnythingIsSent)
{
    // The failure relies on the system having no sequencer device. Where there is one, opening the
    // port could succeed.
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "/dev/snd/seq is present";
    Fake first(0x7f01);
    Player player;
    // The first slot has a working connection and the second has to be opened for real. All ports
    // must be ready before the first send, so even the working one stays silent and is not reset.
    player.play(sequenceOf({ev(0, on(0, 60, 100, 0)), ev(10, off(0, 60, 0))}, 10), {first.id, 0x8000, -1, -1}, 0,
                {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
    int error = 0;
    // Opens the same port directly to learn the system's error code, whose text is then the
    // expected one.
    EXPECT_FALSE(openOutput(0x8000, error));
    EXPECT_EQ(player.takeError(), midiErrorText(error));
    EXPECT_TRUE(first.out->messages().empty());
    EXPECT_EQ(first.out->resets.load(), 0);
}

TEST(PlayerRunEnd, TailThenCentringThenReset)
{
    Fake out(0x8f01);
    Sequence s = sequenceOf({ev(0, bend(2, 0, 90)), ev(0, on(2, 60)), ev(480, off(2, 60))}, 480);
    s.tailMs = 180;
    Player player;
    player.play(std::move(s), {out.id, -1, -1, -1}, 0, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return !player.isSounding(); }));
    player.stop();
    const auto sent = out.out->taken();
    ASSERT_EQ(out.out->messages(), (std::vector<std::uint32_t>{bend(2, 0, 90), on(2, 60), off(2, 60), bend(2, 0, 64)}));
    // The note ends at tick 480, 250 ms after the start. The tail of 180 ms follows it, and the
    // bend is centred after the tail so that the fading note does not change pitch.
    EXPECT_NEAR(msBetween(sent[0].time, sent[2].time), 250.0, tolerance);
    EXPECT_NEAR(msBetween(sent[2].time, sent[3].time), 180.0, tolerance);
    const auto resets = out.out->resetsTaken();
    // The run resets the connection when it ends, and the stop() above adds no second reset.
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_GE(msBetween(sent[3].time, resets[0]), 0.0);
}

TEST(PlayerSound, OfflineSynthSoundsAndFallsSilentAfterStop)
{
    int error = 0;
    auto synth = tavlo::midi::testing::offlineSynth(TAVLO_TEST_SOUNDFONT, error);
    ASSERT_TRUE(synth) << error;
    tavlo::midi::testing::putConnection(0, "", synth);
    auto peak = [&](int ms) {
        // Renders 48 frames for each millisecond, 4800 for 100 ms, and returns the largest
        // absolute sample of both channels. Rendering is also what moves the synthesizer's time
        // forward.
        std::vector<float> left(std::size_t(48 * ms)), right(left.size());
        fluid_synth_write_float(synth->handle(), int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
        float p = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
            p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    };
    Player player;
    player.playOn(sequenceOf({ev(0, pc(0, 24)), ev(0, on(0, 64, 95)), ev(7680, off(0, 64))}, 7680), 0, 0);
    // The message is sent by the player's thread, so rendering has to wait until a voice is
    // active.
    ASSERT_TRUE(waitFor([&] { return fluid_synth_get_active_voice_count(synth->handle()) > 0; }));
    EXPECT_GT(peak(100), 1e-3f);
    player.stop();
    // Renders one second and discards it, which lets the released voice fade before silence is
    // measured.
    peak(1000);
    EXPECT_LT(peak(100), 1e-4f);
}

// A rendered score, started in its middle: every channel gets its program
// before its first note, and every note-off ends a note that was started.
TEST(PlayerSmoke, RenderedScoreFromTheMiddle)
{
    TAVLO_REQUIRE_CORPUS();
    const tavlo::Score score =
        tavlo::gp::readScore(QString::fromStdString((tavlo::test::corpusDir() / "gp5" / "bends.gp5").string()));
    Sequence s = tavlo::midi::renderScore(score, false);
    ASSERT_GT(s.endTick, 0);
    const std::int64_t middle = s.endTick / 2;
    Fake out(0x9001);
    Player player;
    // All four slots lead to one output, so the messages of the different ports end up in a single
    // ordered list.
    player.play(std::move(s), {out.id, out.id, out.id, out.id}, middle, {0, 0, 0, 0}, false, {});
    ASSERT_TRUE(waitFor([&] { return player.started.load(); }));
    sleepMs(1500);
    player.stop();
    std::set<int> programmed;
    std::set<std::uint32_t> soundingKeys;
    int notes = 0;
    for (std::uint32_t m : out.out->messages()) {
        const int channel = int(m & 0x0F);
        if ((m & 0xF0) == 0xC0)
            programmed.insert(channel);
        // A note-on with velocity zero counts as a note-off in MIDI, so it falls through to the
        // branch below.
        if ((m & 0xF0) == 0x90 && (m >> 16 & 0x7F) > 0) {
            ++notes;
            EXPECT_TRUE(programmed.count(channel)) << "note before program on channel " << channel;
            // The mask keeps the key and the channel and drops the rest, so a note-on and its
            // note-off give the same entry: 0x3C92 and 0x3C82 both become 0x3C02.
            soundingKeys.insert(m & 0x7F0F);
        } else if ((m & 0xF0) == 0x80 || (m & 0xF0) == 0x90) {
            // Erasing returns 0 when the key is not in the set, which exposes a note-off for a
            // note that began before the middle and was not started here.
            EXPECT_EQ(soundingKeys.erase(m & 0x7F0F), 1u) << std::hex << m;
        }
    }
    // Without this an empty recording would pass all the checks in the loop.
    EXPECT_GT(notes, 0);
}
