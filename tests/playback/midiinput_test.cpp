// The MIDI keyboard input on its own: chords collected from fed messages,
// the chord window, the hand-over and the device choice (no sequencer needed).

#include "playback/midiinput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

using tavlo::midi::MidiInput;

namespace {

// Packs a message the way the input reads it: status in the low byte, then key, then velocity.
// noteOn(59, 70, 2) gives 0x463B92. The channel counts from 0 and must stay below 16, or it would
// spill into the status bits.
constexpr std::uint32_t noteOn(int key, int velocity = 100, int channel = 0)
{
    return std::uint32_t(0x90 | channel) | std::uint32_t(key) << 8 | std::uint32_t(velocity) << 16;
}

// An input fed from `queue`, the editor at `where` (bar, tick) taking notes.
struct FedInput {
    // Both callbacks capture this, so the fixture has to stay at the address where it was built.
    FedInput()
    {
        // The exchange leaves the queue empty, so a second poll would not deliver the same
        // messages again.
        input.feed = [this](std::vector<std::uint32_t>& messages) {
            messages = std::exchange(queue, {});
            return true;
        };
        // Reads `where` at the time of the call, so a test can move the cursor or stop the
        // reception between two polls.
        input.reception = [this] { return where; };
        where.accepting = true;
        where.chordWindowMs = 40;
    }
    // The messages have passed through feed by the time this returns, so a test can check the
    // chord right after it.
    void poll(std::vector<std::uint32_t> messages)
    {
        queue = std::move(messages);
        input.poll();
    }
    // The keys stay in the order the chord holds them; nothing is sorted here.
    std::vector<int> keys() const
    {
        std::vector<int> out;
        for (const MidiInput::Note& note : input.chord().notes)
            out.push_back(note.key);
        return out;
    }
    MidiInput input;
    std::vector<std::uint32_t> queue;
    MidiInput::Reception where;
};

}  // namespace

// The place is read with the first note of a chord. The cursor is moved while the chord is still
// pending, and then again matters only for the chord begun after takeChord.
TEST(MidiInputChord, KeepsWhereItsFirstNoteCameAndStartsAfreshWhenTaken)
{
    FedInput f;
    f.where.cursor = {0, 2, 1, 3, 4};
    f.where.tick = 5760;
    // Two notes in one poll. The second has its own velocity and channel, so values shared across
    // the chord would show up in the checks below.
    f.poll({noteOn(64), noteOn(59, 70, 2)});
    f.where.cursor.bar = 3;
    f.where.tick = 7680;
    f.poll({noteOn(55)});
    MidiInput::Chord chord = f.input.takeChord();
    EXPECT_EQ(chord.cursor, (tavlo::Cursor{0, 2, 1, 3, 4})) << "a later note does not move the chord";
    EXPECT_EQ(chord.tick, 5760);
    ASSERT_EQ(chord.notes.size(), 3u);
    EXPECT_EQ(chord.notes[1].velocity, 70);
    EXPECT_EQ(chord.notes[1].channel, 2);
    EXPECT_TRUE(f.input.chord().notes.empty());

    f.poll({noteOn(60)});
    EXPECT_EQ(f.input.chord().cursor.bar, 3) << "the next chord starts where the cursor is now";
    EXPECT_EQ(f.input.chord().tick, 7680);
}

// Eighteen notes are two more than a chord holds. The extra ones set the overflow flag, and the
// flag stays until the chord is taken.
TEST(MidiInputChord, SixteenNotesAtMostAndTheOverflowEndsWithTheHandOver)
{
    FedInput f;
    std::vector<std::uint32_t> many;
    for (int k = 0; k < 18; ++k)
        many.push_back(noteOn(40 + k));
    f.poll(many);
    EXPECT_EQ(f.input.chord().notes.size(), 16u);
    EXPECT_TRUE(f.input.chord().overflow);
    // Moving the cursor here tells two outcomes apart: had key 80 begun a new chord, its bar would
    // be 5 and not 0.
    f.where.cursor.bar = 5;
    f.poll({noteOn(80)});
    EXPECT_EQ(f.input.chord().notes.size(), 16u) << "an overflowing chord takes no more notes";
    EXPECT_EQ(f.input.chord().cursor.bar, 0);

    // The flag leaves with the taken chord and is cleared in the input, so the same key 80 is now
    // accepted.
    EXPECT_TRUE(f.input.takeChord().overflow);
    EXPECT_FALSE(f.input.chord().overflow);
    f.poll({noteOn(80)});
    EXPECT_EQ(f.keys(), (std::vector<int>{80}));
    EXPECT_EQ(f.input.chord().cursor.bar, 5);
}

TEST(MidiInputChord, TheChordWindowFollowsTheSensitivityWithinItsRange)
{
    // Pairs of requested and used milliseconds. The window is held to 0..300, so -20 becomes 0 and
    // 5000 becomes 300.
    const std::pair<int, int> windows[] = {{40, 40}, {0, 0}, {-20, 0}, {300, 300}, {5000, 300}};
    for (const auto& [asked, used] : windows) {
        FedInput f;
        f.where.chordWindowMs = asked;
        f.poll({noteOn(60)});
        // No event loop runs between the poll and this check, so even a window of 0 ms has not
        // fired yet.
        EXPECT_TRUE(f.input.chordTimer().isActive()) << asked;
        EXPECT_EQ(f.input.chordTimer().interval(), used) << asked;
        EXPECT_TRUE(f.input.chordTimer().isSingleShot());
    }
}

TEST(MidiInputChord, NothingIsCollectedWhileTheEditorTakesNoNotesOrOnlyOtherMessagesCome)
{
    FedInput f;
    f.where.accepting = false;
    f.poll({noteOn(60)});
    EXPECT_TRUE(f.input.chord().notes.empty());
    EXPECT_FALSE(f.input.chordTimer().isActive());

    f.where.accepting = true;
    // noteOn(60, 0) carries a note-on status, so looking at the status alone would wrongly start a
    // chord.
    f.poll({0x004080, noteOn(60, 0), 0x7F07B0, 0xF8, 0x0000C0});
    EXPECT_TRUE(f.input.chord().notes.empty()) << "note-off, velocity 0, controller, clock, program";
    EXPECT_FALSE(f.input.chordTimer().isActive());

    // collect is called directly here, without feed, which leaves the absent reception as the
    // reason for taking nothing.
    MidiInput unset;  // no reception callback: takes nothing
    unset.collect({noteOn(60)});
    EXPECT_TRUE(unset.chord().notes.empty());
}

TEST(MidiInputChord, AFailingReadDropsTheChordAndReportsIt)
{
    FedInput f;
    f.poll({noteOn(60), noteOn(64)});
    // The window must be running before the failure, or the last check would hold without the
    // input stopping anything.
    ASSERT_TRUE(f.input.chordTimer().isActive());
    QString reported;
    // The lambda runs directly within the emit, so `reported` is filled when poll returns.
    QObject::connect(&f.input, &MidiInput::inputFailed, [&reported](const QString& text) { reported = text; });
    f.input.feed = [](std::vector<std::uint32_t>&) -> bool { throw std::runtime_error("port vanished"); };
    f.input.poll();
    EXPECT_EQ(reported, QStringLiteral("MIDI input error: port vanished"));
    EXPECT_TRUE(f.input.chord().notes.empty());
    EXPECT_FALSE(f.input.chordTimer().isActive());
}

TEST(MidiInputDevice, AMissingDeviceIsReportedAndTheListIsAskedOnlyForAChange)
{
    MidiInput input;
    int asked = 0;
    // Counts its calls, which shows when open looks at the devices at all.
    const auto ports = [&asked] {
        ++asked;
        return std::vector<tavlo::midi::PortInfo>{{0x1400, "Other"}};
    };
    EXPECT_EQ(input.open(QString(), ports), QString());
    EXPECT_EQ(asked, 0) << "no device wanted, none open";
    EXPECT_EQ(input.open(QStringLiteral("Keys"), ports), QStringLiteral("MIDI input device unavailable: Keys"));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(input.isOpen());
    EXPECT_TRUE(input.device().isEmpty());

    // Opening drops the chord under way and its window, whatever the device.
    input.setChord({{{60, 90, 0}}, true, {}, 0});
    // The chord set above has notes and the overflow flag, and now its window runs too, so the
    // checks below notice if open leaves one of the three behind.
    input.chordTimer().start(1000);
    EXPECT_EQ(input.open(QString(), ports), QString());
    EXPECT_TRUE(input.chord().notes.empty());
    EXPECT_FALSE(input.chord().overflow);
    EXPECT_FALSE(input.chordTimer().isActive());
}
