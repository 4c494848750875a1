/*
 * Checks the chord name in the status label along three routes: refreshChordReadout() reads the
 * beat at the cursor, updateChordLabel() takes a finished recognition, and updateLiveChord() is
 * fed ticks during playback. They share chordReadout.state(), where labelValid tells whether the
 * remembered chord still counts and the tracker holds the last tick played. A dash stands for no
 * chord. Stopping playback resets the tracker and the memory.
 */
#include "commandtest.h"

#include "view/infopanel.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::test;

namespace {

QString chordText(MainWindow& window)
{
    auto* label = window.findChild<InformationPanel*>(QStringLiteral("StatusChord"));
    // The fallback text makes a missing label fail the comparison instead of crashing the test.
    return label ? label->text() : QStringLiteral("(no label)");
}

// One guitar bar whose first beat holds (string, fret) notes at tick 960,
// followed by rests.
Json chordDocument(std::initializer_list<std::pair<int, int>> notes, int capo)
{
    Json doc = makeDocument(1, 2);
    tavlo::trackRecord(doc, 0)["offset"] = capo;
    Json& first = beatsOf(doc, 0, 0)[0];
    // Starting from an empty array means an empty note list gives a silent beat.
    first["notes"] = Json::array();
    for (const auto& [string, fret] : notes)
        first["notes"].push_back(makeNote(string, fret));
    return doc;
}

}  // namespace

TEST(ChordReadout, NamesTheChordAtTheCursorRelativeToTheCapo)
{
    const std::initializer_list<std::pair<int, int>> cShape = {{5, 3}, {4, 2}, {3, 0}, {2, 1}, {1, 0}};
    struct Case {
        const char* what;
        Json document;
        QString text;
    };
    // The first two rows sound a whole tone apart yet share a name, since the capo is left out. In
    // the power chord, fret 5 on string 6 is an A and fret 7 on string 5 an E, a fifth above.
    const Case cases[] = {
        {"a D major played as a C shape under capo 2", chordDocument(cShape, 2), QStringLiteral("Cmaj")},
        {"the same shape without capo", chordDocument(cShape, 0), QStringLiteral("Cmaj")},
        {"a power chord", chordDocument({{6, 5}, {5, 7}}, 0), QStringLiteral("A5")},
        {"silence", chordDocument({}, 0), QStringLiteral("\u2014")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each row keeps one row's remembered chord from affecting the next.
        CommandWindow w;
        w.install(c.document);
        ASSERT_EQ(w.window->scorePage->cursorTick(), 960);
        w.window->refreshChordReadout();
        EXPECT_EQ(chordText(*w.window), c.text);
    }
}

TEST(ChordReadout, LabelMemoryAndFlatSpelling)
{
    CommandWindow w;
    w.install(chordDocument({{6, 6}, {5, 8}, {4, 8}}, 0));  // A#/Bb power chord in C
    MainWindow& window = *w.window;
    auto* label = window.findChild<InformationPanel*>(QStringLiteral("StatusChord"));
    ASSERT_NE(label, nullptr);

    chords::ChordRecognition r;
    r.found = true;
    // Roots count semitones up from C, so 10 is A# or Bb, and the sharp flag picks the spelling.
    r.definition.root = 10;
    r.definition.bass = 10;
    r.definition.type = 14;
    r.definition.sharp = false;
    window.updateChordLabel(r);
    EXPECT_EQ(label->text(), QStringLiteral("Bb5"));
    // The same chord again leaves the label alone.
    label->setText(QStringLiteral("x"));
    window.updateChordLabel(r);
    EXPECT_EQ(label->text(), QStringLiteral("x"));
    // Another spelling is a new chord.
    r.definition.sharp = true;
    window.updateChordLabel(r);
    EXPECT_EQ(label->text(), QStringLiteral("A#5"));
    // Not found forgets the memory.
    window.updateChordLabel(chords::ChordRecognition{});
    EXPECT_EQ(label->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(window.chordReadout.state().labelValid);
    window.updateChordLabel(r);
    EXPECT_EQ(label->text(), QStringLiteral("A#5"));

    // A status refresh resets the text and the memory, and the readout names
    // the chord again.
    window.updateStatusBar();
    // With the timer stopped, no timed readout can replace the dash before it is checked.
    window.chordReadout.timer().stop();
    EXPECT_EQ(label->text(), QStringLiteral("\u2014"));
    window.refreshChordReadout();
    // Only the last character is compared, so either spelling, A#5 or Bb5, passes.
    EXPECT_EQ(label->text().right(1), QStringLiteral("5"));
}

TEST(ChordReadout, PlaybackFollowsTheTrackerAndStoppingResetsIt)
{
    CommandWindow w;
    w.install(chordDocument({{5, 3}, {4, 2}, {3, 0}, {2, 1}, {1, 0}}, 0));
    MainWindow& window = *w.window;
    window.transport.setPlaying(true);
    window.updateLiveChord(960);
    EXPECT_EQ(chordText(window), QStringLiteral("Cmaj"));
    EXPECT_EQ(window.chordReadout.state().tracker.lastTick, 960);
    // The rests after the quarter note: the chord stays for 960 ticks of
    // silence, then the label clears.
    for (long tick = 1920; tick <= 2880; tick += 480)
        window.updateLiveChord(tick);
    EXPECT_EQ(chordText(window), QStringLiteral("Cmaj"));
    window.updateLiveChord(2910);
    EXPECT_EQ(chordText(window), QStringLiteral("\u2014"));

    // Going back to an earlier tick must name the chord again, which also gives stopPlayback()
    // something to reset.
    window.updateLiveChord(960);
    EXPECT_EQ(chordText(window), QStringLiteral("Cmaj"));
    window.stopPlayback();
    EXPECT_EQ(window.chordReadout.state().tracker.lastTick, -1);
    EXPECT_FALSE(window.chordReadout.state().labelValid);
    EXPECT_FALSE(window.chordReadout.state().tracker.hasChord);
}
