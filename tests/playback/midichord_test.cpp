// A chord from the MIDI keyboard made into a beat without a window: which
// strings the channel modes and the placer choose, the rejections, and
// whether the beat completes its bar.

#include "playback/midichord.h"

#include "../support/edit_documents.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tavlo;
using namespace tavlo::test;
using midi::ChordPlacer;
using midi::MidiChordBeat;
using midi::MidiInput;

namespace {

// Two bars; the first has quarters on beats 1..3 (frets 1, 2, 3 on string 1)
// and room for one more; the second is empty.
Score twoBarScore()
{
    Json document = documentWith(2);
    beatsOf(document, 0, 0) = quarters({1, 2, 3});
    editing::rebuildTimeline(document);
    return Reader::fromDocument(std::move(document));
}

std::vector<std::pair<int, int>> stringsAndFrets(const Json& beat)
{
    std::vector<std::pair<int, int>> out;
    for (const Json& note : beat.at("notes"))
        out.emplace_back(note.at("string").get<int>(), note.at("value").get<int>());
    std::sort(out.begin(), out.end());
    return out;
}

// What the placer was asked, and what it answers.
struct Placer {
    ChordPlacer function()
    {
        return [this](const std::vector<int>& pitches, const std::vector<int>&, int, int,
                      const std::vector<bool>& avoided, std::vector<std::pair<int, int>>& placed, bool) {
            ++calls;
            askedPitches = pitches;
            askedAvoided = avoided;
            if (!fits)
                return false;
            placed = answer;
            return true;
        };
    }
    bool fits = true;
    std::vector<std::pair<int, int>> answer;
    int calls = 0;
    std::vector<int> askedPitches;
    std::vector<bool> askedAvoided;
};

}  // namespace

TEST(MidiChordBeat, ChannelModesAndThePlacerChooseTheStrings)
{
    struct Case {
        const char* name;
        int mode;
        int beat;  // cursor beat in bar 1 (0-based)
        std::vector<MidiInput::Note> keys;
        bool fits;
        std::vector<std::pair<int, int>> answer;  // the placer's (string, fret)
        std::vector<std::pair<int, int>> expected;
        QString rejection;
        int placerCalls;
    };
    const Case cases[] = {
        // Channel 1 is string 1, channel 2 string 2: frets over the open strings.
        {"channel is string", 0, 3, {{69, 90, 0}, {62, 90, 1}}, true, {}, {{1, 5}, {2, 3}}, {}, 0},
        // Channel 1 is the lowest string.
        {"channel 1 lowest", 1, 3, {{45, 90, 0}}, true, {}, {{6, 5}}, {}, 0},
        // The placer's answer is (string, fret), in the order of the pitches.
        {"placed", 2, 3, {{64, 90, 0}, {55, 90, 0}}, true, {{2, 5}, {4, 5}}, {{2, 5}, {4, 5}}, {}, 1},
        {"does not fit", 2, 3, {{64, 90, 0}}, false, {}, {},
         QStringLiteral("MIDI chord cannot fit these pitches onto distinct strings."), 1},
        // Checked before anything is placed.
        {"two on one string", 0, 3, {{67, 90, 0}, {69, 90, 0}}, true, {}, {},
         QStringLiteral("MIDI chord rejected. Two notes use string 1. Use separate channels or automatic string "
                        "assignment."),
         0},
        {"under the open string", 0, 3, {{60, 90, 0}}, true, {}, {},
         QStringLiteral("MIDI note is outside the track's fret range."), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Score score = twoBarScore();
        Placer placer;
        placer.fits = c.fits;
        placer.answer = c.answer;
        const MidiInput::Chord chord{c.keys, false, Cursor{0, 0, 0, c.beat, 1}, 960 + 960 * c.beat};
        QString rejection = QStringLiteral("left over");
        const std::optional<MidiChordBeat> beat =
            midi::midiChordBeat(score, chord, c.mode, duration(4), placer.function(), rejection);
        EXPECT_EQ(rejection, c.rejection);
        EXPECT_EQ(placer.calls, c.placerCalls);
        if (c.expected.empty()) {
            EXPECT_FALSE(beat);
            continue;
        }
        ASSERT_TRUE(beat);
        const Json& beats = beat->working.at("voices").at(0).at("beats");
        ASSERT_EQ(beats.size(), 4u) << "a new beat after the three";
        EXPECT_EQ(stringsAndFrets(beats.at(3)), c.expected);
        EXPECT_EQ(beat->before.at("voices").at(0).at("beats").size(), 3u);
    }
}

TEST(MidiChordBeat, ThePlacerAvoidsTheBeatsOwnStringsAndGetsThePitchesHighestFirst)
{
    const Score score = twoBarScore();
    Placer placer;
    placer.answer = {{2, 1}, {3, 2}};
    // On the second quarter, whose note is on string 1.
    const MidiInput::Chord chord{{{57, 90, 0}, {60, 90, 0}}, false, Cursor{0, 0, 0, 1, 1}, 960 + 960};
    QString rejection;
    const std::optional<MidiChordBeat> beat =
        midi::midiChordBeat(score, chord, 2, duration(4), placer.function(), rejection);
    ASSERT_TRUE(beat);
    EXPECT_EQ(placer.askedPitches, (std::vector<int>{60, 57}));
    ASSERT_EQ(placer.askedAvoided.size(), 7u);
    EXPECT_TRUE(placer.askedAvoided[1]);
    EXPECT_FALSE(placer.askedAvoided[2]);
    EXPECT_EQ(stringsAndFrets(beat->working.at("voices").at(0).at("beats").at(1)),
              (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {3, 2}}));
}

TEST(MidiChordBeat, TellsWhenTheBeatCompletesItsBarAndWhenThatBarIsTheLast)
{
    struct Case {
        const char* name;
        int bar;
        int beat;
        bool nextBar;
        bool newBar;
    };
    const Case cases[] = {
        {"fills bar 1 of 2", 0, 3, true, false},
        {"an inner beat", 0, 1, false, false},
        {"first beat of the empty last bar", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score score = twoBarScore();
        const std::int64_t start = score.tracks[0].bars[size_t(c.bar)].start;
        const MidiInput::Chord chord{{{64, 90, 0}}, false, Cursor{0, c.bar, 0, c.beat, 1}, start + 960 * c.beat};
        QString rejection;
        const std::optional<MidiChordBeat> beat =
            midi::midiChordBeat(score, chord, 0, duration(4), Placer{}.function(), rejection);
        ASSERT_TRUE(beat) << rejection.toStdString();
        EXPECT_EQ(beat->nextBar, c.nextBar);
        EXPECT_EQ(beat->newBar, c.newBar);
    }
    // A whole note filling the one bar of a score appends a bar.
    Json document = documentWith(1);
    const Score single = Reader::fromDocument(std::move(document));
    const MidiInput::Chord chord{{{64, 90, 0}}, false, Cursor{0, 0, 0, 0, 1}, single.tracks[0].bars[0].start};
    QString rejection;
    const std::optional<MidiChordBeat> whole =
        midi::midiChordBeat(single, chord, 0, duration(1), Placer{}.function(), rejection);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->nextBar);
    EXPECT_TRUE(whole->newBar);
}
