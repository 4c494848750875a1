// The transport without a window: its teardown order, the poll's report of
// a playback that ended, and the requests it makes only while it plays.

#include "transport_probe.h"
#include "playback/transport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using tavlo::midi::Transport;
using tavlo::midi::testing::PlayerProbe;

TEST(Transport, DestroyingItStopsThePreviewThenThePlaybackPlayer)
{
    // Declared outside the block because the transport's destructor still writes to it through the
    // callbacks, and the check has to wait until that destructor has run.
    QStringList order;
    {
        Transport transport;
        tavlo::midi::testing::PlayerProbe::onStopped(transport.previewPlayer(), [&] { order << QStringLiteral("preview"); });
        tavlo::midi::testing::PlayerProbe::onStopped(transport.playbackPlayer(), [&] { order << QStringLiteral("playback"); });
        // Destruction leaves a player that is not marked as running alone, so without these flags
        // neither callback would fire.
        transport.previewPlayer().running.store(true);  // runs without their threads
        transport.playbackPlayer().running.store(true);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("preview"), QStringLiteral("playback")}));

    // Players the owner stopped already are not stopped again.
    order.clear();
    {
        Transport transport;
        tavlo::midi::testing::PlayerProbe::onStopped(transport.previewPlayer(), [&] { order << QStringLiteral("preview"); });
        tavlo::midi::testing::PlayerProbe::onStopped(transport.playbackPlayer(), [&] { order << QStringLiteral("playback"); });
        transport.playbackPlayer().running.store(true);
        transport.playbackPlayer().stop();
    }
    // The one entry comes from the explicit stop. The preview player was not running, and the
    // playback player no longer is when the transport goes.
    EXPECT_EQ(order, QStringList{QStringLiteral("playback")});
}

// What a poll does depends on the transport's playing flag and the player's running flag. With
// both set it takes over the player's position and emits playheadMoved; with playing set but the
// player no longer running it emits playbackEnded. The lambdas are called directly, so their
// results can be checked as soon as poll returns.
TEST(Transport, PollReportsAPlaybackThatEndedOnceWithItsError)
{
    Transport transport;
    QStringList ended;
    int moved = 0;
    QObject::connect(&transport, &Transport::playbackEnded, [&](const QString& error) { ended << error; });
    QObject::connect(&transport, &Transport::playheadMoved, [&] { ++moved; });

    transport.poll();  // not playing: nothing to report
    EXPECT_TRUE(ended.isEmpty());

    transport.setPlaying(true);
    // Started here so that the last check can tell whether the end of the playback invalidated it.
    transport.outputs().devicesAge.start();
    transport.playbackPlayer().running.store(true);  // a run without its thread
    transport.playbackPlayer().position.store(1234);
    transport.poll();
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(transport.playheadTick(), 1234);
    EXPECT_TRUE(ended.isEmpty());

    transport.playbackPlayer().running.store(false);
    transport.poll();
    EXPECT_EQ(ended, QStringList{QString()});
    EXPECT_TRUE(transport.outputs().devicesAge.isValid()) << "a clean end keeps the device list";
}

TEST(Transport, RangeLoopSwitchesOffOnceThePlayerStarted)
{
    Transport transport;
    int switched = 0;
    QObject::connect(&transport, &Transport::loopSwitchedOff, [&] { ++switched; });
    transport.setPlaying(true);
    transport.setRangePlayback(true);
    // Enabled through the probe because setLoop would clear the range playback that this case
    // depends on.
    tavlo::midi::testing::TransportProbe::loop(transport).enabled = true;
    const auto revision = transport.loop().revision;
    transport.playbackPlayer().running.store(true);
    transport.poll();
    EXPECT_EQ(switched, 0) << "not before the player started";
    transport.playbackPlayer().started.store(true);
    transport.poll();
    // This second poll finds the loop already off and must neither signal nor raise the revision
    // again.
    transport.poll();
    EXPECT_EQ(switched, 1);
    EXPECT_FALSE(transport.loop().enabled);
    EXPECT_EQ(transport.loop().revision, revision + 1);
    // Cleared by hand so that destruction finds no running player to stop.
    transport.playbackPlayer().running.store(false);
    transport.playbackPlayer().started.store(false);
}

// The revision tells one loop choice from the next. setLoop and switchLoopOff each raise it by
// one, and setLoop does so even when a loop is already on, while clearLoop disables the loop and
// leaves the number as it was.
TEST(Transport, EachLoopChoiceIsANewLoopAndANewScoreOnlySwitchesItOff)
{
    Transport transport;
    transport.setRangePlayback(true);  // a selection being played
    transport.playbackPlayer().speedTrainerPercent.store(70);
    tavlo::midi::LoopRequest range;
    range.speedTrainer = true;
    range.startPercent = 40;
    range.endPercent = 90;
    range.stepPercent = 5;
    range.startTick = 960;
    range.endTick = 4800;
    auto revision = transport.loop().revision;
    transport.setLoop(range);
    // A reference to the transport's own state, so the checks further down see the effect of each
    // later call.
    const tavlo::midi::LoopState& loop = transport.loop();
    EXPECT_TRUE(loop.enabled);
    EXPECT_EQ(loop.revision, ++revision);
    EXPECT_FALSE(transport.isRangePlayback()) << "the loop takes over from the played selection";
    EXPECT_EQ(transport.playbackPlayer().speedTrainerPercent.load(), 0) << "the trainer starts over";
    EXPECT_TRUE(loop.speedTrainer);
    EXPECT_EQ(std::make_tuple(loop.startPercent, loop.endPercent, loop.stepPercent), std::make_tuple(40, 90, 5));
    EXPECT_EQ(std::make_tuple(loop.startTick, loop.endTick, loop.wholeScore, loop.wholeBars),
              std::make_tuple(std::int64_t(960), std::int64_t(4800), false, false));

    // A whole-score loop keeps the last range's ticks.
    tavlo::midi::LoopRequest whole;
    // This request leaves its ticks unset, and the transport must not copy them over the stored
    // 960 and 4800.
    whole.wholeScore = true;
    whole.wholeBars = true;
    transport.setLoop(whole);
    EXPECT_EQ(loop.revision, ++revision);
    EXPECT_EQ(std::make_tuple(loop.startTick, loop.endTick, loop.wholeScore, loop.wholeBars),
              std::make_tuple(std::int64_t(960), std::int64_t(4800), true, true));
    EXPECT_FALSE(loop.speedTrainer);

    transport.setRangePlayback(true);
    transport.switchLoopOff();
    EXPECT_FALSE(loop.enabled);
    EXPECT_EQ(loop.revision, ++revision);
    EXPECT_FALSE(transport.isRangePlayback());

    // A new score switches the loop off without making it a new one.
    transport.setLoop(range);
    // Accounts for the setLoop just above, so the final comparison shows that clearLoop added
    // nothing.
    ++revision;
    transport.clearLoop();
    EXPECT_FALSE(loop.enabled);
    EXPECT_EQ(loop.revision, revision);
}

TEST(Transport, SeekAndMetronomeReachOnlyARunningPlayback)
{
    // A seek needs both the playing flag and a running player, while the metronome switch needs
    // just the running player. In the "stopped window" case the seek is therefore refused but the
    // switch goes through.
    struct Case {
        const char* name;
        bool playing;
        bool running;
        bool made;
    };
    const Case cases[] = {
        {"playing", true, true, true},
        {"stopped window", false, true, false},
        {"player ended meanwhile", true, false, false},
    };
    for (const Case& c : cases) {
        Transport transport;
        transport.setPlaying(c.playing);
        transport.setPlayheadTick(77);
        transport.playbackPlayer().running.store(c.running);
        EXPECT_EQ(transport.seek(-480), c.made) << c.name;
        EXPECT_EQ(transport.playheadTick(), c.made ? 0 : 77) << c.name << ": a seek before the start is held at 0";
        // No player thread is there to consume the requests, so their flags can still be read
        // here.
        EXPECT_EQ(PlayerProbe::requests(transport.playbackPlayer()).seekRequested, c.made) << c.name;
        EXPECT_EQ(transport.switchMetronome(true), c.running) << c.name;
        EXPECT_EQ(PlayerProbe::requests(transport.playbackPlayer()).metronomeChanged, c.running) << c.name;
        transport.playbackPlayer().running.store(false);
    }
}
