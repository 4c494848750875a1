// The player's timetable (time map look-ups, dispatch windows, count-in)
// and its books of sounding notes and channel state, without a thread.

#include "score/mixtimeline.h"
#include "playback/playbooks.h"
#include "playback/schedule.h"
#include "recording_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tavlo::midi;
using tavlo::midi::testing::RecordingOutput;

namespace {

// These helpers put the status in the low byte, then the two data bytes, then the port slot in the
// top byte. Channels and ports count from 0 here.
std::uint32_t on(int ch, int key, int vel = 100, int port = 0) { return packMessage(0x90 | ch, key, vel, port); }
std::uint32_t off(int ch, int key, int port = 0) { return packMessage(0x80 | ch, key, 0, port); }
std::uint32_t cc(int ch, int c, int v, int port = 0) { return packMessage(0xB0 | ch, c, v, port); }
std::uint32_t pc(int ch, int p, int port = 0) { return packMessage(0xC0 | ch, p, 0, port); }
std::uint32_t bend(int ch, int lo, int hi, int port = 0) { return packMessage(0xE0 | ch, lo, hi, port); }

Event ev(std::int64_t tick, std::uint32_t m, int track = 0, bool mixer = false)
{
    return Event{tick, m, 0, track, mixer};
}

// Sorts the events, so a test may list them in any order. Loop and trainer fields keep their
// defaults until the test sets them on the returned sequence.
Sequence sequenceOf(std::vector<Event> events, std::int64_t endTick)
{
    Sequence s;
    s.ownEvents = std::move(events);
    sortEvents(s.ownEvents);
    s.tempo = {{0, 120}};
    s.endTick = endTick;
    s.applySpeed();
    return s;
}

}  // namespace

TEST(TempoMapLookup, MillisecondsAndTickAtFiftyPercent)
{
    // At 50 percent the written tempos 120 and 60 become 60 and 30. Four quarters of 960 ticks at
    // 60 bpm put tick 3840 at 4000 ms; the next 1000 ms at 30 bpm cover half a quarter, which
    // makes 3840 + 480 = 4320.
    const TempoMap map = tempoMap({{0, 120}, {3840, 60}}, 50);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[1].tick, 0);
    EXPECT_EQ(map[1].bpm, 60);
    EXPECT_EQ(map[2].tick, 3840);
    EXPECT_DOUBLE_EQ(map[2].milliseconds, 4000.0);
    EXPECT_EQ(map[2].bpm, 30);
    EXPECT_EQ(tempoMapTick(map, 5000.0), 4320);
    EXPECT_DOUBLE_EQ(tempoMapMilliseconds(map, 4320), 5000.0);
    // Tick 0 uses the last entry at tick 0 (60 bpm), not the leading 120.
    EXPECT_DOUBLE_EQ(tempoMapMilliseconds(map, 960), 1000.0);
    EXPECT_EQ(tempoMapTick(map, 0.0), 0);
}

TEST(DispatchWindow, LoopSkipsEarlierNotesAndPullsLateNoteOffsBeforeTheEnd)
{
    // Loop [960, 2880) at 120 bpm, played from 1200.
    Sequence s = sequenceOf({ev(0, on(0, 60)), ev(1000, cc(0, 7, 90)), ev(1100, on(0, 62)), ev(1500, off(0, 60)),
                             ev(2000, on(0, 64)), ev(2500, off(0, 62)), ev(3000, off(0, 64)), ev(3000, cc(0, 10, 1))},
                            4000);
    s.loop = true;
    s.loopStart = 960;
    s.loopEnd = 2880;
    const TempoMap map = tempoMap(s.tempo, 100);
    // Times count from tick 0, so the loop end at 2880 lies at 1500 ms. The late note-off is moved
    // to tick 2879, which is 1499.479 ms; with a delay of 100 ms it would land behind the end and
    // is held to 1499.999 instead. Otherwise the next pass would begin with the note still
    // sounding.
    for (const auto& [delay, lateOff] : std::vector<std::pair<int, double>>{{0, 1499.479}, {100, 1499.999}}) {
        const Window w = buildWindow(s, map, 1200, {delay, 0, 0, 0});
        std::vector<std::uint32_t> taken;
        for (const WindowEntry& e : w)
            taken.push_back(s.ownEvents[e.index].message);
        // 60 and 62 began before 1200: their note-offs are not taken; 64's
        // note-off behind the loop end is; the controller behind it is not.
        EXPECT_EQ(taken, (std::vector<std::uint32_t>{on(0, 64), off(0, 64)})) << delay;
        ASSERT_EQ(w.size(), 2u);
        EXPECT_NEAR(w.back().milliseconds, lateOff, 0.0005) << delay;
    }
}

TEST(DispatchWindow, TimesFollowDelaysAndStayOrdered)
{
    Sequence s = sequenceOf({ev(0, on(0, 60, 100, 0)), ev(0, on(0, 61, 100, 1)), ev(480, off(0, 60, 0))}, 960);
    // The delay of -700 is clamped to -500. The window is ordered by due time and not by tick: the
    // note-off of tick 480 is due at 250 - 500 = -250 ms and so precedes the note-on of tick 0 on
    // the second port, due at 100 ms.
    const Window w = buildWindow(s, tempoMap(s.tempo, 100), 0, clampDelays({-700, 100, 0, 0}));
    ASSERT_EQ(w.size(), 3u);
    EXPECT_DOUBLE_EQ(w[0].milliseconds, -500.0);
    EXPECT_DOUBLE_EQ(w[1].milliseconds, -250.0);  // tick 480 on port 1 (-500)
    EXPECT_DOUBLE_EQ(w[2].milliseconds, 100.0);
    // The lead is the largest negative delay among the slots in use, with its sign turned. A slot
    // whose port identifier is -1 does not count, which is why -300 gives no lead in the next
    // check.
    EXPECT_EQ(leadOf(clampDelays({-700, 100, 0, 0}), {1, 2, -1, -1}), 500);
    EXPECT_EQ(leadOf(clampDelays({0, 0, -300, 0}), {1, 2, -1, -1}), 0);  // unused port
}

TEST(CountIn, OffsetAndLeadShortenIt)
{
    Sequence s;
    s.tempo = {{0, 120}};
    s.countInBeats = 4;
    s.countInOffset = 960;
    // Four beats of 500 ms last 2000 ms. The offset of 960 ticks takes off 500 ms and the lead of
    // 200 ms takes off the rest, leaving 1300. A fourth click would start at 1500, behind that
    // length, so three remain.
    const CountIn plan = countInPlan(s, 0, 200);
    EXPECT_DOUBLE_EQ(plan.beat, 500.0);
    EXPECT_DOUBLE_EQ(plan.length, 1300.0);
    ASSERT_EQ(plan.clicks.size(), 3u);
    EXPECT_DOUBLE_EQ(plan.clicks[0].first, 0.0);
    EXPECT_DOUBLE_EQ(plan.clicks[1].first, 500.0);
    EXPECT_DOUBLE_EQ(plan.clicks[2].first, 1000.0);
    EXPECT_DOUBLE_EQ(plan.clicks[2].second, 1060.0);
    // The tempo in force at the start tick decides the beat.
    s.tempo = {{0, 120}, {1920, 60}};
    EXPECT_DOUBLE_EQ(countInPlan(s, 1920, 0).beat, 1000.0);
}

TEST(SpeedTrainer, PercentPerPass)
{
    Sequence s;
    s.speedTrainer = true;
    // The expected figures move by 10 percent a pass from the start value towards the end value
    // and stop there: 50 + 9 * 10 = 140 is held to 100, and 100 - 9 * 10 = 10 is held to 50. The
    // step itself is left at its default.
    for (const auto& [start, end, pass, percent] :
         std::vector<std::array<int, 4>>{{50, 100, 0, 50}, {50, 100, 1, 60}, {50, 100, 9, 100}, {100, 50, 3, 70},
                                         {100, 50, 9, 50}}) {
        s.trainerStart = start;
        s.trainerEnd = end;
        EXPECT_EQ(speedPercentAt(s, pass), percent) << start << "->" << end << " pass " << pass;
    }
}

namespace {

// The first two slots share one output and one port identifier, so messages for port 0 and port 1
// reach the same device. The other two slots have no output.
struct Books {
    RecordingOutput out;
    PlaybackBooks books{{&out, &out, nullptr, nullptr}, {5, 5, -1, -1}};
};

// One scripted run: act drives the books and sent lists what must reach the output, in that order
// and with nothing in between.
struct BooksCase {
    const char* name;
    std::function<void(Books&)> act;
    std::vector<std::uint32_t> sent;
};

}  // namespace

TEST(PlaybackBooks, NotesStateAndLiveMessages)
{
    const Sequence plain = sequenceOf({}, 3840);
    // Volume is 100 at tick 0 and 80 at tick 480, so a wrap has one controller to restore while
    // the other two values of tick 0 still hold.
    Sequence looped = sequenceOf({ev(0, cc(0, 121, 0), -1), ev(0, cc(0, 7, 100), -1), ev(0, cc(0, 10, 64), -1),
                                  ev(480, cc(0, 7, 80), -1)},
                                 3840);
    looped.loop = true;
    looped.loopEnd = 960;
    const Sequence setUp = sequenceOf({ev(0, cc(0, 0, 1), -1), ev(0, pc(0, 25), -1), ev(0, on(0, 40), 0),
                                       ev(0, cc(1, 7, 99, 1), -1), ev(3000, off(0, 40), 0)},
                                      3840);
    // Controllers 101 and 100 at zero select the pitch-bend range of the MIDI standard, and 6 and
    // 38 carry its coarse and fine parts. The resend closes the group by selecting 127/127, so
    // that a later data entry cannot alter the range by accident.
    auto range = [](bool fine) {
        std::vector<Event> e{ev(0, cc(2, 101, 0), -1), ev(0, cc(2, 100, 0), -1), ev(0, cc(2, 6, 12), -1)};
        if (fine)
            e.push_back(ev(0, cc(2, 38, 5), -1));
        return sequenceOf(e, 3840);
    };
    const Sequence rangeFine = range(true);
    const Sequence rangeCoarse = range(false);
    const Sequence mixer = sequenceOf({ev(0, cc(3, 7, 100), 0, true)}, 3840);

    const std::vector<BooksCase> cases{
        {"two tracks on one note: one note-on, only the last note-off",
         [&](Books& b) {
             // The key is held by both tracks. The note-off at tick 10 leaves track 1 still
             // holding it and is swallowed; the one at tick 20 lets go of the last holder and is
             // sent.
             b.books.dispatch(plain, ev(0, on(0, 60), 0), 0);
             b.books.dispatch(plain, ev(0, on(0, 60), 1), 0);
             b.books.dispatch(plain, ev(10, off(0, 60), 0), 0);
             b.books.dispatch(plain, ev(20, off(0, 60), 1), 0);
         },
         {on(0, 60), off(0, 60)}},
        {"shared ports keep one set of books",
         [&](Books& b) {
             // The two notes differ in port slot but share the device. Ending the second would cut
             // off the first if the books were kept by slot, so no note-off is expected.
             b.books.dispatch(plain, ev(0, on(0, 60, 100, 0), 0), 0);
             b.books.dispatch(plain, ev(0, on(0, 60, 100, 1), 1), 0);
             b.books.dispatch(plain, ev(10, off(0, 60, 1), 1), 0);
         },
         {on(0, 60)}},
        {"a muted note is held, not sent",
         [&](Books& b) {
             // The mask has one entry, for track 0. The note must still be entered as held,
             // because unmuting later has to know what to start.
             b.books.audible = {false};
             b.books.dispatch(plain, ev(0, on(0, 60), 0), 0);
             EXPECT_EQ(b.books.held.size(), 1u);
             b.books.dispatch(plain, ev(0, on(0, 61), 1), 0);  // outside the mask: audible
         },
         {on(0, 61)}},
        {"a seek mid-score sends bank select, program change, then notes",
         [&](Books& b) {
             // The note of tick 0 ends at 3000 and is therefore held at 1000. Channel state goes
             // out before the notes, since a note struck earlier would sound with the old program.
             PositionState st = b.books.stateAt(setUp, 1000);
             b.books.resend(st.channels, false);
             for (const auto& [id, m] : st.held)
                 b.books.send(m, id.first);
         },
         {cc(0, 0, 1), pc(0, 25), cc(1, 7, 99), on(0, 40)}},
        {"a bent channel is centred",
         [&](Books& b) {
             // The empty sequence says nothing about channel 4, so a full resend has to undo the
             // bend left over from before: data bytes 0 and 64 are the centre.
             b.books.send(bend(4, 0, 80), -1);
             b.books.resend(b.books.stateAt(plain, 1000).channels, false);
         },
         {bend(4, 0, 80), bend(4, 0, 64)}},
        {"the range group with data entry fine",
         [&](Books& b) { b.books.resend(b.books.stateAt(rangeFine, 100).channels, false); },
         {cc(2, 101, 0), cc(2, 100, 0), cc(2, 6, 12), cc(2, 38, 5), cc(2, 101, 127), cc(2, 100, 127)}},
        {"the range group with data entry alone",
         [&](Books& b) {
             b.books.resend(b.books.stateAt(rangeCoarse, 100).channels, false);
             // Incremental: the same data entry is not re-sent.
             b.books.resend(b.books.stateAt(rangeCoarse, 100).channels, true);
         },
         {cc(2, 101, 0), cc(2, 100, 0), cc(2, 6, 12), cc(2, 101, 127), cc(2, 100, 127)}},
        {"at a wrap equal controllers and reset-all are not re-sent",
         [&](Books& b) {
             // The first pass plays the whole loop and the second repeats just its tick 0. By then
             // volume stands at 80, so 100 is sent again, while the unchanged controller 10 and
             // the reset stay out.
             for (int pass : {0, 1})
                 for (const Event& e : looped.ownEvents)
                     if (e.tick < looped.loopEnd && (pass == 0 || e.tick == 0))
                         b.books.dispatch(looped, e, pass);
         },
         {cc(0, 121, 0), cc(0, 7, 100), cc(0, 10, 64), cc(0, 7, 80), cc(0, 7, 100)}},
        {"a note of an earlier pass is ended before it is struck again",
         [&](Books& b) {
             // The second strike belongs to pass 1 and first ends the note of pass 0. The late
             // note-off still carries pass 0; sending it would silence the new note.
             b.books.dispatch(looped, ev(100, on(0, 50), 0), 0);
             b.books.dispatch(looped, ev(100, on(0, 50), 0), 1);
             b.books.dispatch(looped, ev(900, off(0, 50), 0), 0);  // pass 0's note-off: dropped
         },
         {on(0, 50), off(0, 50), on(0, 50)}},
        {"an equal live value is not re-sent; a tagged one replaces the mixer's event",
         [&](Books& b) {
             b.books.dispatch(mixer, mixer.ownEvents[0], 0);
             // The mask clears the value byte, leaving port, controller and channel as the key.
             // The value 100 is what the channel already has, so nothing goes out.
             b.books.applyLive(mixer, {{cc(3, 7, 0) & 0xFF00FFFF, {cc(3, 7, 100), 0}}});
             b.books.applyLive(mixer, {{cc(3, 7, 0) & 0xFF00FFFF, {cc(3, 7, 90), 1}}});
             // The event itself says 100 but is flagged as the mixer's, so the tagged 90 goes out
             // in its place, even though the channel already stands at 90. A look-up of the state
             // must agree, or a seek would bring 100 back.
             b.books.dispatch(mixer, mixer.ownEvents[0], 1);
             EXPECT_EQ(b.books.stateAt(mixer, 100).channels.at(stateKey(cc(3, 7, 0))), cc(3, 7, 90));
         },
         {cc(3, 7, 100), cc(3, 7, 90), cc(3, 7, 90)}},
        {"a port byte above 3 is dropped", [&](Books& b) { b.books.send(on(0, 60, 100, 7), 0); }, {}},
    };
    for (const BooksCase& c : cases) {
        Books b;
        c.act(b);
        std::vector<std::uint32_t> expected;
        // The output records messages without their port byte, so it is cleared here before
        // comparing.
        for (std::uint32_t m : c.sent)
            expected.push_back(m & 0xFFFFFF);
        EXPECT_EQ(b.out.messages(), expected) << c.name;
    }
}

TEST(PlaybackBooks, FailedSendUpdatesNothingAndReportsTheCode)
{
    // The second send fails with -5. A message that did not arrive must not be entered as channel
    // state, or a later comparison would take it as already sent.
    RecordingOutput out(2, -5);
    int reported = 0;
    PlaybackBooks books({&out, nullptr, nullptr, nullptr}, {0, -1, -1, -1}, [&](int code) { reported = code; });
    books.send(cc(0, 7, 1), -1);
    books.send(pc(0, 3), -1);
    EXPECT_TRUE(books.error);
    EXPECT_EQ(reported, -5);
    EXPECT_EQ(books.channels.size(), 1u);
    EXPECT_FALSE(books.channels.count(stateKey(pc(0, 3))));
}

TEST(PlaybackBooks, CheckpointsGiveTheSameStateOnALongSequence)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::vector<Event> events;
    events.reserve(300000);
    std::int64_t tick = 0;
    while (events.size() < 300000) {
        // At least a third of the steps add no ticks, so many events share a tick and a checkpoint
        // can fall within such a group.
        tick += random() % 3 == 0 ? 0 : std::int64_t(random() % 60);
        const int track = int(random() % 6);
        const int ch = track;
        const int port = int(random() % 2);
        switch (random() % 6) {
        case 0:
        case 1:
            events.push_back(ev(tick, on(ch, 40 + int(random() % 20), 1 + int(random() % 120), port), track));
            break;
        case 2:
            events.push_back(ev(tick, off(ch, 40 + int(random() % 20), port), track));
            break;
        case 3:
            events.push_back(ev(tick, cc(ch, int(random() % 12), int(random() % 128), port), -1, random() % 2 == 0));
            break;
        case 4:
            events.push_back(ev(tick, bend(ch, int(random() % 128), int(random() % 128), port), track));
            break;
        default:
            events.push_back(ev(tick, pc(ch, int(random() % 128), port), -1));
        }
    }
    const Sequence s = sequenceOf(std::move(events), tick + 1);
    RecordingOutput out;
    // Both books see the same events and overrides; cold works without checkpoints and serves as
    // the reference for warm.
    PlaybackBooks warm({&out, &out, nullptr, nullptr}, {0, 1, -1, -1});
    PlaybackBooks cold({&out, &out, nullptr, nullptr}, {0, 1, -1, -1});
    cold.useCheckpoints = false;
    warm.overrides[cc(2, 7, 0) & 0xFF00FFFF] = cc(2, 7, 11);
    cold.overrides = warm.overrides;
    // Forward, backward and onto checkpoint ticks themselves.
    std::vector<std::int64_t> positions{tick, tick / 2, tick / 3, 5, 0, tick - 1, tick / 2 + 17};
    // Going to the last tick first fills the checkpoints, which the positions below then start
    // from. The bounds allow about one for every 2300 to 3000 events.
    warm.stateAt(s, tick);
    ASSERT_GT(warm.checkpoints.size(), 100u);
    ASSERT_LE(warm.checkpoints.size(), 130u);
    positions.push_back(std::next(warm.checkpoints.begin(), 40)->first);
    for (std::int64_t p : positions) {
        const PositionState a = warm.stateAt(s, p);
        const PositionState b = cold.stateAt(s, p);
        EXPECT_EQ(a.channels, b.channels) << p;
        EXPECT_EQ(a.held, b.held) << p;
    }
    EXPECT_TRUE(cold.checkpoints.empty());
}
