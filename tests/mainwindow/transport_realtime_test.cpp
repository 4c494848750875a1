// The transport of the main window playing into recording outputs: start and
// stop, range loops, mutes while playing, count-in and metronome, the
// playhead, failures and re-sequencing. Spacing is asserted relative to the
// recorded sends, within 15 ms.

#include "transport_probe.h"
#include "call_log.h"
#include "commandtest.h"
#include "outputtest.h"

#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAction>
#include <QElapsedTimer>
#include <QStatusBar>

#include <chrono>

using tavlo::Json;
using tavlo::callLog;
using tavlo::midi::testing::RecordingOutput;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::RecordedOutputs;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds from a to b. The result is negative when b lies before a, so the order
// of the arguments matters.
double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Two tracks of `bars` 4/4 bars; bar b holds fret b + 1 on string 1 (key 65 + b)
// as a quarter note, or as a whole note with `whole`.
Json numberedBars(int bars, int tempo, bool whole = false)
{
    // The song starts at tick 960 and a 4/4 bar has 3840 ticks, so bar index b starts at 960 + b *
    // 3840. Both tracks get the same keys; tests that must tell them apart look at the MIDI
    // channel, 0 for the first track and 1 for the second.
    Json document = makeDocument(2, bars);
    document["song"]["tempo"] = tempo;
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < bars; ++b) {
            Json& beats = tavlo::test::beatsOf(document, t, b);
            beats[0]["notes"][0]["value"] = b + 1;
            if (whole) {
                beats[0]["duration"]["value"] = 1;
                // A whole note fills the bar, so the other beats have to go or the bar would be
                // longer than 4/4.
                beats = Json::array({beats[0]});
            }
        }
    return document;
}

// The status is in the low byte, the key in the second byte and the velocity above it: 0x644190 is
// a note-on on channel 0, key 65, velocity 100. Velocity 0 is left out because MIDI reads such a
// note-on as a release. A channel or key of -1 matches any.
bool isNoteOn(std::uint32_t m, int channel = -1, int key = -1)
{
    return (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) > 0 && (channel < 0 || int(m & 0x0F) == channel)
           && (key < 0 || int((m >> 8) & 0x7F) == key);
}

// Accepts both MIDI forms of a release, 0x8n and 0x9n with velocity 0. Unlike isNoteOn it has no
// wildcard: channel and key must both match.
bool isNoteOff(std::uint32_t m, int channel, int key)
{
    return (((m & 0xF0) == 0x80) || ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) == 0)) && int(m & 0x0F) == channel
           && int((m >> 8) & 0x7F) == key;
}

int countOf(RecordingOutput& output, const std::function<bool(std::uint32_t)>& match)
{
    int n = 0;
    for (std::uint32_t m : output.messages())
        n += match(m);
    return n;
}

// A window with a score installed, playing into recording outputs. Members are destroyed in
// reverse order of declaration, so the outputs must stay declared before the window: they then
// exist before it and outlive it.
struct Player {
    explicit Player(const Json& document)
    {
        w.install(document);
        w.window->preferences.playbackDevice = QString();
        w.window->refreshOutputDevices();
        // The start-up output is open; what the tests record starts here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.window->transport.previewPlayer().isSounding(); }, 20000))
            << "the start-up output never sounded";
        // Clearing has to wait until the start-up output sounds; earlier, its messages could still
        // arrive afterwards and be taken for those of the test.
        outputs.synth->clear();
    }
    // Runs while the window and the outputs still exist: playback stops first, then message boxes
    // left open are closed so that they don't reach into the next test.
    ~Player()
    {
        w.window->stopPlayback();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->close();
    }
    MainWindow* operator->() { return w.window.get(); }
    // Takes a zero-based bar and goes to its first beat. The cached tick is set to -1 too, so that
    // a tick kept from the previous position isn't used for the new one.
    void cursorTo(int bar)
    {
        { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.bar = bar; moved.beat = 0; w.window->scorePage->setCursor(moved); }
        w.window->scorePage->testProbes().cachedCursorTick() = -1;
    }
    QString status() { return w.window->statusBar()->currentMessage(); }

    RecordedOutputs outputs;
    CommandWindow w{QByteArray(), RecordedOutputs::services()};
};

}  // namespace

// At 240 bpm a bar lasts one second. The cursor stands on bar index 1, so the first key must be 65
// + 1 = 66. The stop comes while that bar still plays, hence the same bar is expected for the
// cursor afterwards.
TEST(TransportPlayback, PlaysFromTheCursorStopsAndFinishes)
{
    Player p(numberedBars(4, 240));
    p.cursorTo(1);
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m); }));
    std::uint32_t first = 0;
    for (std::uint32_t m : p.outputs.synth->messages())
        if (isNoteOn(m)) {
            first = m;
            break;
        }
    EXPECT_EQ((first >> 8) & 0x7F, 66u) << "bar 2's note comes first";
    EXPECT_EQ(p.status(), QStringLiteral("Playing all tracks \u2022 MIDI"));
    EXPECT_EQ(p.w.action("Transport_Play")->text(), QStringLiteral("Stop"));
    EXPECT_EQ(p->transport.playIconShown(), QStringLiteral("icons/Sound_Stop.png"));
    EXPECT_TRUE(p.w.action("Transport_Stop")->isEnabled());

    tavlo::test::recordCalls();
    p.w.trigger("Transport_Stop");
    EXPECT_EQ(p.status(), QStringLiteral("Stopped"));
    EXPECT_FALSE(p->transport.isPlaying());
    EXPECT_FALSE(p->transport.playbackPlayer().isSounding());
    EXPECT_EQ(p->scorePage->playbackPosition().playbackTick, -1);
    ASSERT_NE(p->pianoRoll, nullptr);
    EXPECT_EQ(p->pianoRoll->canvas->playbackTick, -1) << "the piano roll's playhead goes too";
    EXPECT_EQ(p->scorePage->editCursor().bar, 1) << "the cursor stays where the player stopped";
    EXPECT_EQ(p.w.action("Transport_Play")->text(), QStringLiteral("Play"));
    EXPECT_EQ(p->transport.playIconShown(), QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png"));

    // From the last bar the score ends within a second and a poll.
    p.cursorTo(3);
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.status() == QStringLiteral("Playback finished"); }, 5000));
    EXPECT_FALSE(p->transport.isPlaying());
    EXPECT_EQ(p->scorePage->editCursor().bar, 3);
}

// At 480 bpm a bar lasts 500 ms, so a pass over the two selected bars takes a second. Selection
// and loop compete here: without the speed trainer the selection is played and the loop is
// switched off.
TEST(TransportPlayback, SelectedBarsLoopAndTheLoopSwitchGivesWay)
{
    Player p(numberedBars(4, 480));
    ScorePage& page = *p->scorePage;
    const auto select = [&] {
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.wholeBars = true; range.anchorBar = 1; range.anchorTick = 960 + 3840; range.endBar = 2; range.endTick = 960 + 2 * 3840; page.setSelection(range); }
    };
    select();
    tavlo::midi::testing::TransportProbe::loop(p->transport).enabled = true;
    tavlo::midi::testing::TransportProbe::loop(p->transport).speedTrainer = false;
    p.w.action("Transport_Loop")->setChecked(true);
    p.w.trigger("Transport_Play");
    EXPECT_FALSE(page.selection().active) << "the selection is cleared";
    EXPECT_EQ(page.loopMarks().loopStartTick, 960 + 3840);
    // The selection's endTick is 8640, the start of its last bar, but whole bars are selected, so
    // the range runs to the end of that bar: 960 + 3 * 3840 = 12480.
    EXPECT_EQ(page.loopMarks().loopEndTick, 960 + 3 * 3840);
    // Counted on channel 0 alone. Both tracks play key 66, so over all channels the first pass
    // would already give two; on one channel the second note needs a jump back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return countOf(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 0, 66); }) >= 2; }, 5000))
        << "bar 2 again after bar 3";
    EXPECT_EQ(countOf(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, -1, 68); }), 0) << "nothing of bar 4";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.w.action("Transport_Loop")->isChecked(); }, 20000));
    EXPECT_FALSE(p->transport.loop().enabled) << "the range played instead of the loop";
    p.w.trigger("Transport_Stop");

    // With the speed trainer on the loop wins over the selection.
    p.outputs.synth->clear();
    // The first Play cleared the selection and switched the loop off, so both are set again. The
    // loop now covers bar 4 with key 68, the selection bars 2 and 3 with keys 66 and 67; the keys
    // heard tell which one was played.
    select();
    tavlo::midi::testing::TransportProbe::loop(p->transport).enabled = true;
    tavlo::midi::testing::TransportProbe::loop(p->transport).speedTrainer = true;
    tavlo::midi::testing::TransportProbe::loop(p->transport).startTick = 960 + 3 * 3840;
    tavlo::midi::testing::TransportProbe::loop(p->transport).endTick = 960 + 4 * 3840;
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m); }));
    EXPECT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 0, 68); }));
    EXPECT_EQ(countOf(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, -1, 66); }), 0);
    EXPECT_TRUE(p->transport.loop().enabled);
}

// At 60 bpm a whole note lasts four seconds, so the second track's note on channel 1 is still held
// when that track is muted. The reset count is compared before and after to tell a change of the
// audible tracks from a restart.
TEST(TransportPlayback, MuteWhilePlayingSilencesWithoutRestarting)
{
    Player p(numberedBars(4, 60, true));
    p.cursorTo(0);
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 1, 65); }));
    const int resets = p.outputs.synth->resets;
    p->trackSwitch(1, "isMute", true);
    // Taken after the switch has returned, so the 200 ms limit covers the player's reaction and
    // not the edit of the document.
    const Clock::time_point muted = Clock::now();
    ASSERT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOff(m, 1, 65); }, 2000));
    for (const RecordingOutput::Sent& s : p.outputs.synth->taken()) {
        if (isNoteOff(s.message, 1, 65)) {
            EXPECT_LT(msBetween(muted, s.time), 200) << "the held note stops at once";
        }
    }
    p->session.undoStack().undo();
    EXPECT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 1, 65); }) &&
                countOf(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 1, 65); }) >= 1);
    // Two is the attack from before the mute plus the one after the undo, because the record isn't
    // cleared in between. Bar 2 holds key 66, so the score itself brings no second 65 here.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return countOf(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 1, 65); }) == 2; }, 2000))
        << "undo starts the held note again";
    EXPECT_EQ(p.outputs.synth->resets, resets) << "no restart";
    EXPECT_TRUE(p->transport.playbackPlayer().isSounding());
}

// At 120 bpm clicks are 500 ms apart, so four count-in clicks put the first note 2000 ms after the
// first click. Count-in and metronome run in separate parts, so the clicks of one aren't counted
// for the other.
TEST(TransportPlayback, CountInThenMetronomeClicks)
{
    Player p(numberedBars(2, 120));
    p->transport.setCountdownEnabled(true);
    p.cursorTo(0);
    p.w.trigger("Transport_Play");
    // Channel 0 is asked for because the clicks on channel index 9 are note-ons as well.
    ASSERT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 0); }, 6000));
    std::vector<RecordingOutput::Sent> clicks;
    Clock::time_point firstNote{};
    std::vector<Clock::time_point> releases;
    for (const RecordingOutput::Sent& s : p.outputs.synth->taken()) {
        // 0x2599 is a note-on on channel index 9 with key 37, and 0x2589 below is its release. The
        // velocity lies above these 16 bits and is checked separately.
        if ((s.message & 0xFFFF) == 0x2599 && clicks.size() < 4)
            clicks.push_back(s);
        if ((s.message & 0xFFFF) == 0x2589 && releases.size() < 4)
            releases.push_back(s.time);
        if (isNoteOn(s.message, 0) && firstNote == Clock::time_point{})
            firstNote = s.time;
    }
    ASSERT_EQ(clicks.size(), 4u);
    ASSERT_EQ(releases.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(clicks[k].message >> 16, k == 0 ? 127u : 90u) << k;
        EXPECT_NEAR(msBetween(clicks[0].time, clicks[k].time), 500.0 * double(k), 15) << k;
        EXPECT_NEAR(msBetween(clicks[k].time, releases[k]), 60, 15) << k;
    }
    EXPECT_NEAR(msBetween(clicks[0].time, firstNote), 2000, 15);
    p.w.trigger("Transport_Stop");

    // The metronome: four clicks a 4/4 bar, the first accented.
    p->transport.setCountdownEnabled(false);
    p->transport.setMetronomeEnabled(true);
    p.outputs.synth->clear();
    p.w.trigger("Transport_Play");
    // Five clicks are needed to see the accent return: four make up bar 1, the fifth opens bar 2.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return countOf(*p.outputs.synth, [](std::uint32_t m) { return (m & 0xFF) == 0x99; }) >= 5; }, 5000));
    std::vector<std::uint32_t> velocities;
    for (std::uint32_t m : p.outputs.synth->messages())
        if ((m & 0xFF) == 0x99 && velocities.size() < 5)
            velocities.push_back(m >> 16);
    EXPECT_EQ(velocities, (std::vector<std::uint32_t>{127, 90, 90, 90, 127}));
}

TEST(TransportPlayback, PlayheadFollowsThePlayer)
{
    Player p(numberedBars(4, 120));
    p.cursorTo(0);
    tavlo::test::recordCalls();
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->scorePage->playbackPosition().playbackTick > 960 + 100; }, 20000));
    const long a = p->scorePage->playbackPosition().playbackTick;
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(300);
    const long b = p->scorePage->playbackPosition().playbackTick;
    // The elapsed time is measured because the wait may last longer than asked. Exactly 300 ms
    // would give 576 ticks; the tolerance of 96 ticks is 50 ms, more than one poll.
    const double elapsed = double(clock.elapsed());
    // 1920 ticks a second at 120 bpm; the view moves by 30 ms polls.
    EXPECT_NEAR(double(b - a), elapsed * 1.92, 96);
    ASSERT_NE(p->pianoRoll, nullptr);
    EXPECT_GT(p->pianoRoll->canvas->playbackTick, 960) << "the piano roll gets the playhead too";
}

// A failure while playing shows in the status bar, in a message box and in the age of the device
// list, which becomes invalid.
TEST(TransportPlayback, OutputFailuresAreReported)
{
    Player p(numberedBars(4, 240));
    auto failing = std::make_shared<RecordingOutput>(3, -22);
    tavlo::midi::testing::putConnection(tavlo::test::keysPort, {}, failing);
    p->preferences.playbackDevice = QStringLiteral("Keys / Out [0]");
    p->refreshOutputDevices();
    p.cursorTo(0);
    BoxCloser closer;
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.status() == QStringLiteral("Playback failed"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.titles.contains(QStringLiteral("Audio output")); }, 5000));
    // Titles and texts are collected in step, so the index of the title finds the text of the same
    // box.
    EXPECT_EQ(closer.texts.value(closer.titles.indexOf(QStringLiteral("Audio output"))),
              QString::fromStdString(tavlo::midi::midiErrorText(-22)));
    EXPECT_FALSE(p->transport.outputs().devicesAge.isValid()) << "the list is refreshed at the next Play";
    p->preferences.playbackDevice = QString();
    p.w.trigger("Transport_Play");
    // The test itself called no refresh since the failure, so a valid age shows that Play read the
    // list.
    EXPECT_TRUE(p->transport.outputs().devicesAge.isValid());
    p.w.trigger("Transport_Stop");

    // A failing preview under a modal dialog warns on that dialog.
    auto refusing = std::make_shared<RecordingOutput>(1, -5);
    tavlo::midi::testing::putConnection(tavlo::test::keysPort, {}, refusing);
    closer.titles.clear();
    closer.texts.clear();
    QDialog modal(p.w.window.get());
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 20000));
    // Entry 1 of the output list is the keys output, whose connection was just replaced by the
    // refusing one.
    p->playOutputSample(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.texts.isEmpty(); }, 5000));
    EXPECT_EQ(closer.titles.value(0), QStringLiteral("Audio output"));
    EXPECT_EQ(closer.texts.value(0),
              QStringLiteral("Cannot open the MIDI output. Check your audio device or select another output."));
    modal.close();
}

// The played range is bar 2 alone, repeating every 500 ms at 480 bpm, so an edit in it is soon
// heard. An edit goes through a 35 ms timer without a reset, the tempo coefficient through another
// timer with interval 0.
TEST(TransportPlayback, EditsWhilePlayingResequenceSeamlessly)
{
    Player p(numberedBars(4, 480));
    ScorePage& page = *p->scorePage;
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.wholeBars = true; range.anchorBar = 1; range.anchorTick = 960 + 3840; range.endBar = 1; range.endTick = 960 + 3840; page.setSelection(range); }
    p.w.trigger("Transport_Play");
    ASSERT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 0, 66); }));
    const int resets = p.outputs.synth->resets;
    Json edited = tavlo::measureRecord(p->session.score()->document, 0, 1);
    // Fret 9 on string 1 is key 64 + 9 = 73, which no bar holds yet, so hearing it proves that the
    // edit arrived.
    edited["voices"][0]["beats"][0]["notes"][0]["value"] = 9;
    p->commitSingleMeasure(QStringLiteral("Fret"), 0, 1, edited, p->cursorSelection(), true);
    // Read before events run again, since the timer can fire as soon as they do.
    EXPECT_TRUE(p->transport.seamlessResequenceTimer().isActive());
    EXPECT_EQ(p->transport.seamlessResequenceTimer().interval(), 35);
    EXPECT_TRUE(RecordedOutputs::waitFor(*p.outputs.synth, [](std::uint32_t m) { return isNoteOn(m, 0, 73); }))
        << "the edit is heard in the next pass of the range";
    EXPECT_EQ(p.outputs.synth->resets, resets) << "no restart";
    EXPECT_TRUE(p->transport.playbackPlayer().isSounding());

    // The tempo coefficient rebuilds the state at once: the set-up is sent again.
    const int programs = countOf(*p.outputs.synth, [](std::uint32_t m) { return (m & 0xF0) == 0xC0; });
    p->actionRegistry.tempoCoefficientToggle()->setChecked(true);
    p->updateTempoCoefficient();
    EXPECT_TRUE(p->transport.resequenceTimer().isActive());
    EXPECT_EQ(p->transport.resequenceTimer().interval(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return countOf(*p.outputs.synth, [](std::uint32_t m) { return (m & 0xF0) == 0xC0; }) > programs; },
        3000));
}
