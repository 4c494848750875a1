// The piano-roll note model: note items and their geometry, ties and range
// rebuilds, the canvas size, the selection lookup, the cursor requests, the
// placement test and the score-document helpers.

#include "rollfixture.h"

#include "corpus.h"
#include "gp/gp.h"
#include "model/access.h"
#include "document_paths.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlo::test;
using tavlo::Json;

namespace {

// Covers the geometry and badges as well as the musical fields, so a range rebuild that keeps a
// stale rectangle or badge is caught too.
bool sameNote(const PianoRollNote& a, const PianoRollNote& b)
{
    return a.bar == b.bar && a.beat == b.beat && a.note == b.note && a.pitch == b.pitch && a.tick == b.tick
           && a.length == b.length && a.string == b.string && a.rect == b.rect && a.badges == b.badges;
}

}  // namespace

TEST(PianoRollModel, NoteItemsTakeTheirPitchAndRectangleFromTheTrack)
{
    // A quarter at tick 960 on string 1, open: pitch 64, one 17-px row per pitch.
    Roll r;
    r.beats(0) = Json::array({beat(duration(4), 1, {note(1, 0)})});
    r.build();
    ASSERT_EQ(r.canvas.notes.size(), 1);
    EXPECT_EQ(r.canvas.notes[0].pitch, 64);
    // Row 64 starts at 63 * 17 = 1071; the item leaves 2 px free above and below (1073, height 13)
    // and 1 px on each side. A quarter of 960 ticks is 67.2 px wide at zoom 1.
    EXPECT_EQ(r.canvas.notes[0].rect, QRectF(1, 1073, 67.2 - 2, 13));

    struct Case {
        const char* what;
        int strings;
        bool banjo;
        bool percussion;
        int capo;
        int string;
        int fret;
        int pitch;  // -1: no item
    };
    // A capo moves the banjo's fifth string only by the frets it lies beyond the fifth: capo 3
    // adds nothing, capo 7 adds 2, giving 64 + 2 + 2 = 68. The other strings take the whole capo,
    // so string 1 with capo 3 gives 64 + 2 + 3 = 69. Percussion ignores tuning and uses the fret
    // as the pitch, within 0 to 127.
    const Case cases[] = {
        {"banjo string 5 below the fifth fret capo", 5, true, false, 3, 5, 2, 64 + 2},
        {"banjo string 5 above it", 5, true, false, 7, 5, 2, 64 + 2 + 2},
        {"banjo string 1 feels every capo", 5, true, false, 3, 1, 2, 64 + 2 + 3},
        {"percussion pitch is the fret", 6, false, true, 0, 3, 38, 38},
        {"negative fret", 6, false, false, 0, 1, -1, -1},
        {"percussion fret 255 is out of range", 6, false, true, 0, 1, 255, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Roll roll;
        Json& strings = roll.track()["strings"];
        // Strings go from the end of the array, so those that stay keep their numbers.
        while (int(strings.size()) > c.strings)
            strings.erase(strings.size() - 1);
        // Notes number strings from 1, so string 5 is index 4.
        if (c.strings == 5)
            strings[4]["value"] = 64;  // the banjo's short string
        roll.track()["isBanjoTrack"] = c.banjo;
        roll.track()["isPercussionTrack"] = c.percussion;
        roll.track()["offset"] = c.capo;
        roll.beats(0) = Json::array({beat(duration(4), 1, {note(c.string, c.fret)})});
        ASSERT_NO_THROW(roll.build());
        if (c.pitch < 0) {
            EXPECT_TRUE(roll.canvas.notes.isEmpty());
        } else {
            ASSERT_EQ(roll.canvas.notes.size(), 1);
            EXPECT_EQ(roll.canvas.notes[0].pitch, c.pitch);
        }
    }

    // Type 0 is no note; a pitch past 127 gives a hint but no item.
    Roll odd;
    // The third argument of note() is its type; 0 leaves neither item nor hint. Fret 70 on the
    // string at 64 gives 134.
    odd.beats(0) = Json::array({beat(duration(4), 1, {note(1, 0, 0)}), beat(duration(4), 1, {note(1, 70)})});
    ASSERT_NO_THROW(odd.build());
    EXPECT_TRUE(odd.canvas.notes.isEmpty());
    ASSERT_EQ(odd.canvas.pitchHints.size(), 1);
    EXPECT_EQ(odd.canvas.pitchHints[0].pitch, 134);
}

TEST(PianoRollModel, PitchOffsetShiftsOnlyTheEditedTrack)
{
    // One bar and two tracks. Track 0 is the edited one; track 1 is drawn behind it through
    // otherTracks.
    Roll r(1, 2);
    r.beats(0) = Json::array({beat(duration(4), 1, {note(1, 0)})});
    r.beats(0, 0, 1) = Json::array({beat(duration(4), 1, {note(2, 0)})});
    r.canvas.pitchOffset = 12;
    r.canvas.otherTracksShown = true;
    r.canvas.trackTransposition = [](int track) { return track == 1 ? -2 : 0; };
    r.build();
    ASSERT_EQ(r.canvas.notes.size(), 1);
    // 64 + 12 from pitchOffset.
    EXPECT_EQ(r.canvas.notes[0].pitch, 76);
    ASSERT_EQ(r.canvas.otherTracks.count(1), 1u);
    ASSERT_EQ(r.canvas.otherTracks[1].notes.size(), 1);
    // The open second string is 59, and 59 - 2 = 57 uses the track's own transposition. With
    // pitchOffset added as well it would be 69.
    EXPECT_EQ(r.canvas.otherTracks[1].notes[0].pitch, 57);
}

TEST(PianoRollModel, TrackColourIsClampedWithDefaults)
{
    // Each component is handled by itself: 300 is clamped to 255, -5 to 0, and the missing blue
    // takes its default 222. A colour that is absent or no object takes all three defaults.
    struct Case {
        Json colour;
        std::tuple<int, int, int> expected;
    } cases[] = {
        {Json{{"r", 300}, {"g", -5}}, {255, 0, 222}},
        {Json(), {117, 171, 222}},
        {Json("red"), {117, 171, 222}},
        {Json{{"r", 255}, {"g", 0}, {"b", 0}}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        Roll r;
        // Null stands for a track without the key, so the key is erased instead of being stored as
        // null.
        if (c.colour.is_null())
            r.track().erase("color");
        else
            r.track()["color"] = c.colour;
        r.build();
        EXPECT_EQ(rgb(r.canvas.trackColor(0)), c.expected) << c.colour.dump();
    }
    Roll r;
    r.build();
    // A track index past the end gives the default colour too.
    EXPECT_EQ(rgb(r.canvas.trackColor(7)), std::make_tuple(117, 171, 222));
}

TEST(PianoRollModel, TiesJoinOneItemUnlessThePreviousNoteCannotCarryThem)
{
    // Bar 1: a half on E then a half tied; bar 2: a tied quarter, a rest, a tied quarter.
    Roll r(2);
    r.beats(0) = Json::array({beat(duration(2), 1, {note(1, 0)}), beat(duration(2), 1, {tiedNote(1, 0)})});
    // A status of 2 makes the second beat a rest. The chain bridges it, so the rest's 960 ticks
    // count in the length: 3840 + 3 * 960 = 6720.
    r.beats(1) = Json::array({beat(duration(4), 1, {tiedNote(1, 0)}), beat(duration(4), 2),
                              beat(duration(4), 1, {tiedNote(1, 0)})});
    r.build();
    ASSERT_EQ(r.canvas.notes.size(), 1);
    EXPECT_EQ(r.canvas.notes[0].length, 3840 + 3 * 960);
    EXPECT_EQ(r.canvas.tieCarry[1], 1) << "a chain enters bar 2 on string 1";

    // In each case the tied note has no matching note to prolong and becomes an item of its own,
    // at 960 + 1920 with its own half-note length.
    struct Case {
        const char* what;
        Json first;
    } cases[] = {
        {"another pitch", note(1, 2)},
        {"a dead note", note(1, 0, 3)},
        {"an out-of-range note", note(1, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Roll roll;
        roll.beats(0) = Json::array({beat(duration(2), 1, {c.first}), beat(duration(2), 1, {tiedNote(1, 0)})});
        roll.build();
        const PianoRollNote* tie = roll.find(64, 960 + 1920);
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(tie->length, 1920);
    }
}

TEST(PianoRollModel, OddNoteDataGivesNoItem)
{
    // NaN needs its own case because every ordered comparison with it is false, so a test such as
    // "fraction <= 0" alone would let it through.
    const double fractions[] = {std::numeric_limits<double>::quiet_NaN(), 0.0, -0.5};
    for (double fraction : fractions) {
        Roll r;
        Json n = note(1, 0);
        r.beats(0) = Json::array({beat(duration(4), 1, {n})});
        r.build();
        // The reader refuses such fractions, so the typed note is changed directly.
        auto score = std::make_shared<tavlo::Score>(*r.score);
        score->tracks[0].bars[0].beats[0].notes[0].durationPercent = fraction;
        r.canvas.score = score.get();
        r.canvas.rebuildModel();
        EXPECT_TRUE(r.canvas.notes.isEmpty()) << fraction;
        EXPECT_TRUE(r.canvas.canPreviewNote(960, 76, 960, -1)) << "the odd note takes no string";
    }
    // A string outside the track (the reader refuses one, so the typed note is changed).
    {
        Roll r;
        r.beats(0) = Json::array({beat(duration(4), 1, {note(1, 0)})});
        r.build();
        auto score = std::make_shared<tavlo::Score>(*r.score);
        // The track has six strings, so 7 has no tuning to look up. Such a note gives no item and
        // blocks no placement.
        score->tracks[0].bars[0].beats[0].notes[0].string = 7;
        r.canvas.score = score.get();
        r.canvas.rebuildModel();
        EXPECT_TRUE(r.canvas.notes.isEmpty());
        EXPECT_TRUE(r.canvas.canPreviewNote(960, 64, 960, -1));
    }
    // A tuning shorter than the string count.
    Roll r;
    r.beats(0) = Json::array({beat(duration(4), 1, {note(6, 0)})});
    r.build();
    auto score = std::make_shared<tavlo::Score>(*r.score);
    // The note is on string 6, whose tuning is now gone. Pitch 40 was that open string and lies
    // below the three that remain, so it cannot be played either.
    score->tracks[0].tuning.resize(3);
    r.canvas.score = score.get();
    r.canvas.rebuildModel();
    EXPECT_TRUE(r.canvas.notes.isEmpty());
    EXPECT_FALSE(r.canvas.canPlayPitch(40));
}

TEST(PianoRollModel, CanvasSizeFollowsTheBarsUpToTheWidgetLimit)
{
    // A canvas without a score has a fixed size, no cursor (-1) and maps every tick tried here to
    // x 0 without failing.
    PianoRollCanvas empty;
    EXPECT_EQ(empty.size(), QSize(900, 1250));
    EXPECT_EQ(empty.cursorTick, -1);
    EXPECT_DOUBLE_EQ(empty.tickToX(5000), 0.0);

    Roll one;
    one.build();
    // 128 rows of 17 px plus 1 px make 2177. One bar is only 268.8 px wide, so the minimum width
    // of 900 applies.
    EXPECT_EQ(one.canvas.size(), QSize(900, 2177));
    EXPECT_EQ(one.canvas.cursorTick, 960);

    // Bar records are not needed for the width: the typed bars are enough.
    struct Case {
        // At zoom 4 a bar is 3840 * 0.07 * 4 = 1075.2 px. The width includes one spare bar: 15001
        // * 1075.2 gives 16129075. 16000 bars would exceed 16777215, Qt's largest widget size, and
        // are cut to it. At vertical zoom 2.5 the height is 128 * 42.5 + 1 = 5441.
        int bars;
        double zoom;
        double vertical;
        QSize size;
    } cases[] = {
        {15000, 4.0, 1.0, QSize(16129075, 2177)},
        {16000, 4.0, 1.0, QSize(16777215, 2177)},
        {1, 1.0, 2.5, QSize(900, 5441)},
    };
    for (const Case& c : cases) {
        auto score = std::make_shared<tavlo::Score>(*one.score);
        tavlo::Bar bar = score->tracks[0].bars[0];
        score->tracks[0].bars.clear();
        for (int b = 0; b < c.bars; ++b) {
            // Each copy needs its own start tick, or all the bars would lie on top of the first.
            bar.start = 960 + b * 3840;
            score->tracks[0].bars.push_back(bar);
        }
        // barCount is a field of its own and has to be kept equal to the number of bars.
        score->barCount = c.bars;
        PianoRollCanvas canvas;
        canvas.horizontalZoom = c.zoom;
        canvas.verticalZoom = c.vertical;
        // Row height is stored apart from the vertical zoom, so a canvas set up by hand needs
        // both.
        canvas.rowHeight = 17 * c.vertical;
        canvas.score = score.get();
        canvas.rebuildModel();
        EXPECT_EQ(canvas.size(), c.size) << c.bars;
    }
}

TEST(PianoRollModel, SelectedNotesEqualALinearScanInListOrder)
{
    Roll r(4);
    for (int bar = 0; bar < 4; ++bar) {
        Json list = Json::array();
        for (int b = 0; b < 8; ++b)
            list.push_back(beat(duration(8), 1, {note(1, b), note(3, b)}));
        r.beats(bar) = list;
    }
    r.build();
    ASSERT_EQ(r.canvas.notes.size(), 64);
    // The sizes include the key that names no note, so 31 and then 32 real notes are selected.
    for (int count : {32, 33}) {
        r.canvas.selection.clear();
        // Every other note, inserted from the end, plus a key that names no note.
        for (int i = int(r.canvas.notes.size()) - 1; i >= 0 && r.canvas.selection.size() < count - 1; i -= 2) {
            // Walking down from index 63 in steps of two takes the odd indices, in the reverse of
            // the order the result must have.
            const PianoRollNote& n = r.canvas.notes[i];
            r.canvas.selection.insert(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
        }
        r.canvas.selection.insert(tavlo::pianoRoll::selectionKey(9, 9, 9));
        QList<const PianoRollNote*> scan;
        for (const PianoRollNote& n : r.canvas.notes)
            if (r.canvas.selection.contains(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note)))
                scan.push_back(&n);
        // Pointers are compared, so selectedNotes() must return the elements of canvas.notes
        // themselves, in list order, and drop the unknown key.
        EXPECT_EQ(r.canvas.selectedNotes(), scan) << count;
    }
    // A key near the top of the ranges does not overflow.
    EXPECT_EQ(tavlo::pianoRoll::selectionKey(99999, 65535, 15), (quint64(99999) << 32) | (quint64(65535) << 16) | 15);
}

TEST(PianoRollModel, CursorMovesCoalesceAndAppendBarsUntilInside)
{
    Roll r;
    r.build();
    QList<std::tuple<int, int, int, int>> moved;
    // The arguments are track, voice, bar and tick.
    r.canvas.cursorMoved = [&](int t, int v, int bar, int tick) { moved.push_back({t, v, bar, tick}); };
    r.canvas.moveCursor(1200, 60);
    r.canvas.moveCursor(1440, 61);
    r.canvas.moveCursor(1920, 62);
    EXPECT_TRUE(moved.isEmpty()) << "queued";
    QCoreApplication::processEvents();
    // Three moves give one call, carrying only the last position.
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0], std::make_tuple(0, 0, 0, 1920));

    // Past the end without a bar appended: the last tick.
    int asked = 0;
    r.canvas.appendBarRequested = [&] {
        ++asked;
        return false;
    };
    r.canvas.moveCursor(9000, 60);
    r.canvas.moveCursor(9000, 60);
    QCoreApplication::processEvents();
    // Both moves to 9000 share one request. The callback returned false, so the canvas stops
    // asking and settles on 4799, the last tick of the only bar.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.canvas.cursorTick, 960 + 3840 - 1);

    // With bars appended, the request repeats until the tick lies inside.
    r.canvas.appendBarRequested = [&] {
        ++asked;
        Json header = r.document["song"]["measureHeaders"][0];
        r.document["song"]["measureHeaders"].push_back(header);
        r.track()["measures"].push_back(r.track()["measures"][0]);
        r.build();
        return true;
    };
    asked = 0;
    // The target is 8740. With a second bar the track ends at 8640, still too early, so a third is
    // needed: two requests.
    r.canvas.moveCursor(960 + 2 * 3840 + 100, 60);
    // The requests run from the event loop, so these checks keep processing events until the
    // values arrive.
    QTRY_COMPARE(asked, 2);
    QTRY_COMPARE(r.canvas.cursorTick, 960L + 2 * 3840 + 100);
    EXPECT_EQ(r.canvas.cursorBar, 2);
}

TEST(PianoRollModel, RangeRebuildsFollowTieChainsAcrossBars)
{
    // A tie chain from bar 1 through bar 2 into bar 3.
    Roll r(4);
    r.beats(0) = Json::array({beat(duration(1), 1, {note(2, 3)})});
    r.beats(1) = Json::array({beat(duration(1), 1, {tiedNote(2, 3)})});
    r.beats(2) = Json::array({beat(duration(2), 1, {tiedNote(2, 3)}), beat(duration(2), 1, {note(1, 1)})});
    r.beats(3) = quarters({5, 6, 7, 8});
    r.build();
    // The chain is a single item, beside the fret 1 note of bar 3 and the four quarters of bar 4.
    ASSERT_EQ(r.canvas.notes.size(), 6);
    EXPECT_EQ(r.canvas.notes[0].length, 3840 * 2 + 1920);

    // Editing only bar 2 (the tie becomes a note) rebuilds from bar 1 on.
    const std::vector<int> before = r.canvas.tieCarry;
    r.beats(1) = Json::array({beat(duration(1), 1, {note(2, 3)})});
    tavlo::editing::rebuildTimeline(r.document);
    auto edited = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(r.document));
    // The new score goes in before rebuildBars(), which replaces only part of the list; every item
    // it keeps dates from the old score.
    r.canvas.score = edited.get();
    // Bar indices count from 0, so this names bar 2 alone. The result must still change on both
    // sides: the item of bar 1 shrinks from 9600 to 3840 ticks, and the tie in bar 3 now prolongs
    // the new note of bar 2.
    r.canvas.rebuildBars(1, 1);
    PianoRollCanvas fresh;
    fresh.score = edited.get();
    fresh.rebuildModel();
    ASSERT_EQ(r.canvas.notes.size(), fresh.notes.size());
    for (int i = 0; i < fresh.notes.size(); ++i)
        EXPECT_TRUE(sameNote(r.canvas.notes[i], fresh.notes[i])) << i;
    EXPECT_EQ(r.canvas.tieCarry, fresh.tieCarry);
    // No chain enters bar 2 any more. This shows that the edit really altered the carry, so the
    // equality above is not met by an untouched list.
    EXPECT_NE(r.canvas.tieCarry, before);
    EXPECT_EQ(r.canvas.notes[0].length, 3840);
}

// Every gp5 file of the corpus: one bar of every track replaced by an edited
// copy (a fret changed, a note deleted); the range rebuild of that bar must
// give the model a full rebuild gives, for both voices.
TEST(PianoRollModel, RangeRebuildEqualsAFullRebuildOnTheCorpus)
{
    TAVLO_REQUIRE_CORPUS();
    int compared = 0;
    for (const auto& path : corpusFiles("gp5")) {
        SCOPED_TRACE(path.filename().string());
        Json document;
        try {
            document = tavlo::gp::readFile(QString::fromStdString(path.string()));
        } catch (const std::exception&) {
            // A file that cannot be read is passed over; the count at the end makes sure that some
            // were compared.
            continue;
        }
        auto original = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(document));
        Json copy = original->document;
        // The middle bar usually has neighbours on both sides for ties to cross. With 7 bars it is
        // index 3.
        const int bar = std::max(0, original->barCount / 2);
        Json& tracks = tavlo::test::songTracks(copy);
        for (Json& track : tracks) {
            Json& measure = track["measures"][size_t(bar)];
            // The first beat with notes gets its first fret raised by one, at most to 20, and the
            // next beat with notes loses its last note. The flag spans both loops, so the second
            // change may fall in a later voice.
            bool fretChanged = false;
            for (Json& voice : measure["voices"])
                for (Json& b : voice["beats"]) {
                    Json& list = b["notes"];
                    if (list.empty())
                        continue;
                    if (!fretChanged) {
                        list[0]["value"] = std::min(list[0]["value"].get<int>() + 1, 20);
                        fretChanged = true;
                    } else {
                        list.erase(list.size() - 1);
                        // A beat left without notes is turned into a rest (status 2) to keep the
                        // record consistent.
                        if (list.empty())
                            b["status"]["value"] = 2;
                        // Leaves the beat and voice loops together, so a track gets no more than
                        // these two changes.
                        goto edited;
                    }
                }
        edited:;
        }
        // Frets and notes changed but no beat or duration did, so the start ticks still hold and
        // the timeline is not rebuilt.
        auto changed = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(copy));
        for (int t = 0; t < int(changed->tracks.size()); ++t)
            for (int v = 0; v < 2; ++v) {
                SCOPED_TRACE(testing::Message() << "track " << t << " voice " << v);
                PianoRollCanvas ranged;
                ranged.track = t;
                ranged.voice = v;
                ranged.score = original.get();
                ranged.rebuildModel();
                // Only the score is swapped; the items of the original stay in place, so
                // rebuildBars() has to repair them rather than start from nothing.
                ranged.score = changed.get();
                ranged.rebuildBars(bar, bar);
                PianoRollCanvas fresh;
                fresh.track = t;
                fresh.voice = v;
                fresh.score = changed.get();
                fresh.rebuildModel();
                // The sizes are asserted first because the loop indexes both lists.
                ASSERT_EQ(ranged.notes.size(), fresh.notes.size());
                for (int i = 0; i < fresh.notes.size(); ++i)
                    ASSERT_TRUE(sameNote(ranged.notes[i], fresh.notes[i])) << i;
                ASSERT_EQ(ranged.pitchHints.size(), fresh.pitchHints.size());
                for (int i = 0; i < fresh.pitchHints.size(); ++i) {
                    ASSERT_EQ(ranged.pitchHints[i].tick, fresh.pitchHints[i].tick) << i;
                    ASSERT_EQ(ranged.pitchHints[i].pitch, fresh.pitchHints[i].pitch) << i;
                    ASSERT_EQ(ranged.pitchHints[i].bar, fresh.pitchHints[i].bar) << i;
                }
                EXPECT_EQ(ranged.blockBounds, fresh.blockBounds);
                EXPECT_EQ(ranged.tieCarry, fresh.tieCarry);
                ++compared;
            }
    }
    // Without this the test would pass when no file could be read.
    EXPECT_GT(compared, 0);
}

TEST(PianoRollModel, PlayablePitchesStayInsideTheMidiRange)
{
    // A notation transposition of -6 with 99 frets: the row shown at 127 is
    // written as 133, which no note can hold.
    Roll r;
    r.track()["fretCount"] = 99;
    r.build();
    // No build() follows: the offset is applied when a pitch is asked about. The row 121 is
    // written as 127, the highest pitch allowed.
    r.canvas.pitchOffset = -6;
    EXPECT_FALSE(r.canvas.canPlayPitch(127));
    EXPECT_TRUE(r.canvas.canPlayPitch(121));
    r.canvas.pitchOffset = 0;
    // Open strings run from 40 to 64, so with 24 frets the range is 40 to 88.
    struct Case {
        int pitch;
        bool playable;
    } cases[] = {{39, false}, {40, true}, {64 + 24, true}, {64 + 25, false}};
    r.track()["fretCount"] = 24;
    r.build();
    for (const Case& c : cases)
        EXPECT_EQ(r.canvas.canPlayPitch(c.pitch), c.playable) << c.pitch;

    PianoRollCanvas none;
    EXPECT_FALSE(none.canPlayPitch(60));
}

TEST(PianoRollPlacement, EveryNoteSoundingTogetherKeepsAStringOfItsOwn)
{
    // Bar 1: a normal 64 on string 1; bar 2: the open E major chord; bar 3: a
    // tied 64 and a dead note on string 1.
    Roll r(3);
    // With 12 frets, 76 can be played only at fret 12 of string 1, since string 2 ends at 59 + 12
    // = 71. The cases with 76 therefore ask whether string 1 can be freed.
    r.track()["fretCount"] = 12;
    r.beats(0) = Json::array({beat(duration(1), 1, {note(1, 0)})});
    r.beats(1) = Json::array({beat(duration(1), 1,
                                    {note(1, 0), note(2, 0), note(3, 1), note(4, 2), note(5, 2), note(6, 0)})});
    r.beats(2) = Json::array({beat(duration(2), 1, {note(1, 0)}), beat(duration(2), 1, {tiedNote(1, 0)})});
    r.build();
    const int bar2 = 960 + 3840;
    const int bar3 = bar2 + 3840;
    // A normal note may move to another string to make room, but a tie must stay where it is. In
    // the chord case all six strings sound, so there is no room for a seventh note. Bar 3 starts
    // at 8640; the long case ends at 2147483648, one past the largest int. 90 lies above the
    // highest fret.
    struct Case {
        const char* what;
        long tick;
        int pitch;
        long length;
        bool ok;
    } cases[] = {
        {"76 over a normal 64: the 64 moves to string 2", 960, 76, 960, true},
        {"60 over the open E major chord", bar2, 60, 960, false},
        {"76 over a tie on string 1", bar3 + 1920, 76, 960, false},
        {"76 ending before the tie", bar3, 76, 960, true},
        {"at the track end", bar3 + 3840, 64, 960, false},
        {"before the first bar", 0, 64, 960, false},
        {"past the last tick", bar3, 64, 2147483647L - bar3 + 1, false},
        {"not playable", 960, 90, 960, false},
        {"no length", 960, 64, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.canvas.canPreviewNote(c.tick, c.pitch, c.length, -1), c.ok) << c.what;

    // Dead notes keep their string.
    Roll dead;
    dead.track()["fretCount"] = 12;
    dead.beats(0) = Json::array({beat(duration(1), 1, {note(1, 0, 3)})});
    dead.build();
    // 76 needs string 1, which the dead note holds without being able to move.
    EXPECT_FALSE(dead.canvas.canPreviewNote(960, 76, 960, -1));

    // A resize leaves the note and its ties out.
    const int index = int(r.find(64, bar3) - r.canvas.notes.constData());
    // The last argument is the index of a note to leave out of the test, -1 for none. The item
    // covers the whole bar, its tied half included, so both have to be ignored for the full length
    // to fit.
    EXPECT_TRUE(r.canvas.canPreviewNote(bar3, 64, 3840, index));

    // Two identical calls scan once; a rebuild empties the cache.
    const int scans = r.canvas.previewScans;
    r.canvas.canPreviewNote(960, 76, 480, -1);
    r.canvas.canPreviewNote(960, 76, 480, -1);
    EXPECT_EQ(r.canvas.previewScans, scans + 1);
    r.canvas.rebuildModel();
    // A tick of -1 marks the cache as empty. An answer kept over a rebuild could describe notes
    // that are gone.
    EXPECT_EQ(r.canvas.previewCache.tick, -1);

    // Percussion: every playable pitch inside the bars.
    Roll drums;
    drums.track()["isPercussionTrack"] = true;
    drums.build();
    // 38 lies below the lowest open string, which does not matter for percussion; 128 is past the
    // pitch range.
    EXPECT_TRUE(drums.canvas.canPreviewNote(960, 38, 960, -1));
    EXPECT_FALSE(drums.canvas.canPreviewNote(960, 128, 960, -1));
}

TEST(PianoRollHelpers, TieChainFollowsOneStringAcrossRestsAndBars)
{
    Json document = redDocument(3);
    beatsOf(document, 0, 0) = Json::array({beat(duration(2), 1, {note(2, 3), note(1, 0)}), beat(duration(2), 2)});
    beatsOf(document, 0, 1) = Json::array({beat(duration(2), 1, {note(1, 5), tiedNote(2, 3)}),
                                          beat(duration(2), 1, {tiedNote(2, 3)})});
    beatsOf(document, 0, 2) = Json::array({beat(duration(2), 1, {note(2, 3)}), beat(duration(2), 1, {tiedNote(2, 3)})});
    const Json& measures = tavlo::trackRecord(document, 0)["measures"];
    using Chain = std::vector<std::tuple<int, int, int>>;
    // The arguments are bar, voice, beat and note, and each tuple is bar, beat and note. The chain
    // passes the rest in bar 1, finds the tie as the second note of bar 2's first beat, and ends
    // before bar 3, where string 2 is struck again.
    EXPECT_EQ(tavlo::pianoRoll::tieChain(measures, 0, 0, 0, 0), (Chain{{0, 0, 0}, {1, 0, 1}, {1, 1, 0}}));
    EXPECT_EQ(tavlo::pianoRoll::tieChain(measures, 0, 0, 0, 1), (Chain{{0, 0, 1}})) << "stops at the fret 5";
    // A beat, bar or voice index out of range gives an empty chain, and so does a note without a
    // string.
    EXPECT_TRUE(tavlo::pianoRoll::tieChain(measures, 0, 0, 5, 0).empty());
    EXPECT_TRUE(tavlo::pianoRoll::tieChain(measures, 7, 0, 0, 0).empty());
    EXPECT_TRUE(tavlo::pianoRoll::tieChain(measures, 0, 2, 0, 0).empty());
    Json noString = document;
    tavlo::beatRecord(noString, 0, 0, 0, 0)["notes"][0].erase("string");
    EXPECT_TRUE(tavlo::pianoRoll::tieChain(tavlo::trackRecord(noString, 0)["measures"], 0, 0, 0, 0).empty());

    // tieChain() goes by index, but beatHasNoteOnString() looks beats up by start tick, which the
    // timeline has to fill in first.
    tavlo::editing::rebuildTimeline(document);
    const Json& beats = beatsOf(document, 0, 1);
    EXPECT_TRUE(tavlo::pianoRoll::beatHasNoteOnString(beats, 960 + 3840, 2));
    EXPECT_FALSE(tavlo::pianoRoll::beatHasNoteOnString(beats, 960 + 3840, 3));
    // The tick must be the exact start of a beat; no beat in this bar starts at 961.
    EXPECT_FALSE(tavlo::pianoRoll::beatHasNoteOnString(beats, 961, 2));
}

TEST(PianoRollHelpers, PlacedNotesLoseTheirMarkersAndTiesStayUnselected)
{
    Json document = redDocument(2);
    Json marked = note(1, 0);
    marked["_pianoRollPlacement"] = true;
    Json markedTie = tiedNote(2, 0);
    markedTie["_pianoRollPlacement"] = true;
    beatsOf(document, 0, 1) = Json::array({beat(duration(4), 1, {note(3, 0), marked}), beat(duration(4), 1, {markedTie})});
    // The map is keyed by bar index and holds copies of the measures, which collectPlacedNotes()
    // changes in place.
    std::map<int, Json> measures{{1, measureOf(document, 0, 1)}};
    const std::set<quint64> keys = tavlo::pianoRoll::collectPlacedNotes(measures, 0);
    // Only the marked normal note gives a key: bar 1, beat 0, note 1, its place after the unmarked
    // one.
    EXPECT_EQ(keys, (std::set<quint64>{tavlo::pianoRoll::selectionKey(1, 0, 1)}));
    // The marker is gone from the tie too, although the tie gave no key.
    EXPECT_EQ(measures[1].dump().find("_pianoRollPlacement"), std::string::npos);

    Roll r(2);
    r.beats(1) = quarters({0, 1, 2, 3});
    r.build();
    r.canvas.setSelectionKeys(1, 0, keys);
    EXPECT_TRUE(r.canvas.selection.isEmpty()) << "another track";
    r.canvas.setSelectionKeys(0, 1, keys);
    EXPECT_TRUE(r.canvas.selection.isEmpty()) << "another voice";
    r.canvas.setSelectionKeys(0, 0, {tavlo::pianoRoll::selectionKey(1, 2, 0)});
    EXPECT_EQ(r.canvas.selection.size(), 1);
    // Selecting by keys also moves the cursor to the selected note: the third quarter of bar 2, at
    // 4800 + 1920 = 6720.
    EXPECT_EQ(r.canvas.cursorTick, 960 + 3840 + 2 * 960);
}
