/*
 * Checks the score page: its mapping from layout units to widget pixels, cursor and selection
 * rules, playback position and repaint areas, cached notation records, centring, and the ink its
 * painters leave. Many tests use a three-bar guitar score whose row of bar layouts is planted by
 * hand through the test probes, so expected coordinates can be worked out from fixed numbers. Bar
 * 1 has no beats and no layout and stands for a bar without a position. The setters take whole
 * records or argument lists, so a test reads the current state, changes one field and hands
 * everything back. Painter tests draw into transparent images and measure what was painted.
 */
#include "view/scorepage.h"

#include "score/timeline.h"

#include "shell/textstyles.h"
#include "view_support.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavlo;
using test::beat;
using test::note;

namespace {

// A staff step is half of this distance, and expected heights count spaces down from the row's
// notation top.
const double ss = 5.858267784118652;

// A guitar score of three 4/4 bars: bar 0 four quarters in voice 0 and a
// half note in voice 1 at its start, bar 1 empty, bar 2 two halves.
std::shared_ptr<Score> makeScore(int tracks = 1)
{
    auto score = std::make_shared<Score>();
    score->barCount = 3;
    for (int t = 0; t < tracks; ++t) {
        Track track = test::guitar();
        Bar b0 = test::bar(960);
        // The quarters start at 960, 1920, 2880 and 3840. The last one is a chord, which still
        // counts as one beat.
        test::fill(b0, 0, {beat(0, 0, 4, {note(1, 0)}), beat(0, 0, 4, {note(2, 1)}), beat(0, 0, 4, {note(3, 2)}),
                           beat(0, 0, 4, {note(1, 3), note(2, 3)})});
        // This half note sounds from 960 to 2880, so it overlaps the first two quarters and ends
        // before the bar does.
        test::fill(b0, 1, {beat(1, 0, 2, {note(6, 0)})});
        Bar b1 = test::bar(4800);
        Bar b2 = test::bar(8640);
        // The halves start at 8640 and 10560.
        test::fill(b2, 0, {beat(0, 0, 2, {note(1, 5)}), beat(0, 0, 2, {note(1, 7)})});
        track.bars = {b0, b1, b2};
        score->tracks.push_back(track);
    }
    return score;
}

// Lays bars 0 and 2 out in one row (bar 1 is not laid out).
void layOut(ScorePage& page)
{
    SystemRow row;
    row.top = 100;
    row.notationTop = 130;
    row.tabTop = 200;
    row.bottom = 260;
    page.testProbes().rows() = {row};
    // The values are bar index, x, width, content start, columns by tick, content end and the
    // bar's end tick. Columns are relative to the bar's x, and the tests add a further 115 for the
    // start of the row's bars.
    BarLayout l0{0, 0, 200, 20, {{960, 30}, {1920, 70}, {2880, 110}, {3840, 150}}, 190, 4800, {}};
    BarLayout l2{2, 200, 150, 15, {{8640, 20}, {10560, 80}}, 140, 12480, {}};
    page.testProbes().rowBars() = {QList<BarLayout>{l0, l2}};
    // The lookup from bar to row is derived from the planted rows and has to be rebuilt whenever
    // they change.
    page.rebuildBarToRow();
}

std::unique_ptr<ScorePage> makePage(int tracks = 1)
{
    auto page = std::make_unique<ScorePage>();
    page->setScore(makeScore(tracks));
    page->setMusicFontFamily(test::musicFamily());
    layOut(*page);
    return page;
}

}  // namespace

TEST(ScorePageMapping, ZoomAndViewMargin)
{
    ScorePage page;
    page.setSpacing(1.5, page.spacing().noteSpacingPercent, page.spacing().progressiveScalingPercent);
    struct Case {
        bool vertical;
        bool horizontal;
        bool exportMode;
        QRectF expected;
    };
    // At zoom 1.5 the paged view adds a margin of 12 x 1.5 = 18, so 100 maps to 150 + 18 = 168.
    // Vertical, horizontal and export modes have no such margin.
    const Case cases[] = {
        {false, false, false, QRectF(168, 168, 15, 15)},
        {true, false, false, QRectF(150, 150, 15, 15)},
        {false, true, false, QRectF(150, 150, 15, 15)},
        {false, false, true, QRectF(150, 150, 15, 15)},
    };
    for (const Case& c : cases) {
        // The call sets three modes at once, so the other two are read back and passed on
        // unchanged.
        page.setLayoutModes(page.layoutMode().pageMode, c.vertical, page.layoutMode().horizontalMode);
        page.setLayoutModes(page.layoutMode().pageMode, page.layoutMode().verticalMode, c.horizontal);
        page.testProbes().exportMode() = c.exportMode;
        EXPECT_EQ(page.toWidgetRect(QRectF(100, 100, 10, 10)), c.expected);
    }
    page.testProbes().exportMode() = false;
    page.setLayoutModes(page.layoutMode().pageMode, false, page.layoutMode().horizontalMode);
    page.testProbes().pageScale() = 0.5;
    EXPECT_DOUBLE_EQ(page.scale(), 0.75);
    // The page scale shrinks the content but not the margin: 100 x 0.75 + 18 = 93.
    EXPECT_EQ(page.toWidgetRect(QRectF(100, 100, 10, 10)), QRectF(93, 93, 7.5, 7.5));
}

TEST(ScorePageMapping, RowBottomIsClippedToItsPage)
{
    ScorePage page;
    page.testProbes().pages() = {QRectF(0, 0, 800, 1000), QRectF(0, 1100, 800, 1000)};
    SystemRow row;
    row.bottom = 2300;
    row.pageIndex = 1;
    // Page 1 runs from 1100 to 2100, so a row that reaches 2300 is cut at 2100.
    EXPECT_DOUBLE_EQ(page.rowBottom(row), 2100);
    page.setLayoutModes(page.layoutMode().pageMode, true, page.layoutMode().horizontalMode);  // screen rows belong to no page
    EXPECT_DOUBLE_EQ(page.rowBottom(row), 2300);
    page.setLayoutModes(page.layoutMode().pageMode, false, page.layoutMode().horizontalMode);
    // There are only two pages. An index past them leaves the row's own bottom in force instead of
    // reading beyond the list.
    row.pageIndex = 7;
    EXPECT_DOUBLE_EQ(page.rowBottom(row), 2300);
}

TEST(ScorePageTracks, VisibleTracksAndBarToRow)
{
    auto page = makePage(3);
    page->setHiddenTracks({1});
    EXPECT_EQ(page->visibleTracks(), (std::vector<int>{0, 2}));
    page->setHiddenTracks({0, 1, 2});
    { tavlo::Cursor moved = page->editCursor(); moved.track = 1; page->setCursor(moved); }
    EXPECT_EQ(page->visibleTracks(), (std::vector<int>{1})) << "all hidden: the current track stays";
    ScorePage empty;
    EXPECT_TRUE(empty.visibleTracks().empty());
    // A score without tracks must behave like no score at all, even though every page has a
    // current track number.
    empty.setScore(std::make_shared<Score>());
    EXPECT_TRUE(empty.visibleTracks().empty());

    // The entry -1 marks a bar without a row. Bar 1 keeps its place in the list, so the list can
    // be indexed by bar number.
    EXPECT_EQ(page->barRowIndex(), (std::vector<int>{0, -1, 0}));
    page->testProbes().rowTracks() = {0};  // the row belongs to track 0, not to the current track 1
    page->rebuildBarToRow();
    EXPECT_EQ(page->barRowIndex(), (std::vector<int>{-1, -1, -1}));
}

TEST(ScorePageCursor, MoveCursorToTick)
{
    auto page = makePage();
    struct Case {
        const char* what;
        long tick;
        int startVoice;
        int bar;
        int voice;
        int beat;
    };
    // At tick 2000 voice 1's half note is still sounding, but the quarter at 1920 began later. The
    // cursor therefore goes to voice 0, beat 1, even when it starts in voice 1. The cursor's own
    // voice decides when both voices have a beat starting at the same place.
    const Case cases[] = {
        {"a tick before the first bar goes to bar 0", 0, 0, 0, 0, 0},
        {"a bar's last tick stays in that bar", 4799, 0, 0, 0, 3},
        {"two voices at one tick keep the cursor's voice", 960, 1, 0, 1, 0},
        {"the same tick from voice 0", 960, 0, 0, 0, 0},
        {"inside the second quarter", 2000, 1, 0, 0, 1},
        {"an empty bar", 5000, 0, 1, 0, 0},
        {"past the end clamps into the last bar", 99999, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        { tavlo::Cursor moved = page->editCursor(); moved.voice = c.startVoice; page->setCursor(moved); }
        page->moveCursorToTick(c.tick);
        EXPECT_EQ(page->editCursor().bar, c.bar) << c.what;
        EXPECT_EQ(page->editCursor().voice, c.voice) << c.what;
        EXPECT_EQ(page->editCursor().beat, c.beat) << c.what;
    }
    // The cursor string follows the note; on the notation staff the spelling too.
    page->setCursorOnNotation(true);
    { tavlo::Cursor moved = page->editCursor(); moved.string = 4; moved.voice = 0; page->setCursor(moved); }
    page->moveCursorToTick(1920);
    // The cursor stood on string 4, and the beat at 1920 has its note on string 2, so the string
    // moves to where the note is.
    EXPECT_EQ(page->editCursor().string, 2);
    EXPECT_TRUE(page->staffCursor().cursorOnNote);
    // Step 34 is the middle line, so 35 is half a space above it.
    EXPECT_EQ(page->staffCursor().cursorStaffStep, 35);  // C, written an octave up
    page->moveCursorToTick(5000);
    // An empty bar has no note to stand on, so the flag has to be cleared, not kept from the
    // previous beat.
    EXPECT_FALSE(page->staffCursor().cursorOnNote);
}

TEST(ScorePageCursor, CursorTickVoiceAtTickAndSelection)
{
    auto page = makePage();
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 0; moved.voice = 0; moved.beat = 2; page->setCursor(moved); }
    EXPECT_EQ(page->cursorTick(), 2880);
    { tavlo::Cursor moved = page->editCursor(); moved.beat = 4; page->setCursor(moved); }  // after the last beat
    // A beat index one past the last is allowed and means the end of that beat, here 3840 + 960.
    EXPECT_EQ(page->cursorTick(), 4800);
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 1; page->setCursor(moved); }
    EXPECT_EQ(page->cursorTick(), 4800) << "an empty voice gives the bar start";

    { tavlo::Cursor moved = page->editCursor(); moved.bar = 0; page->setCursor(moved); }
    page->setVoiceAtTick(1, 2000);
    EXPECT_EQ(page->editCursor().voice, 1);
    // Tick 2000 lies inside the half note from 960 to 2880, so the cursor lands on that beat and
    // needs no remembered tick.
    EXPECT_EQ(page->editCursor().beat, 0);
    EXPECT_EQ(page->testProbes().cachedCursorTick(), -1);
    page->setVoiceAtTick(1, 3000);  // after voice 1's half note
    // Tick 3000 lies after the half note. The index points past the last beat, which by itself
    // would mean 2880, so the exact tick is kept separately.
    EXPECT_EQ(page->editCursor().beat, 1);
    EXPECT_EQ(page->testProbes().cachedCursorTick(), 3000);
    EXPECT_EQ(page->cursorTick(), 3000) << "the cached tick answers for that bar and voice";
    { tavlo::Cursor moved = page->editCursor(); moved.voice = 0; page->setCursor(moved); }
    // The remembered tick belongs to voice 1 and must not answer for voice 0, whose beat 1 starts
    // at 1920.
    EXPECT_NE(page->cursorTick(), 3000);

    // An inactive selection contains nothing, whatever range is stored in it.
    EXPECT_FALSE(page->selectionContains(0, 1000));
    page->setSelectionActive(true);
    { ScorePage::Selection range = page->selection(); range.anchorBar = 2; range.anchorTick = 9000; range.endBar = 0; range.endTick = 2000; page->setSelection(range); }
    // The anchor is later than the end, as after selecting backwards. The two are put in order
    // first, giving tick 2000 of bar 0 up to tick 9000 of bar 2.
    EXPECT_TRUE(page->selectionContains(1, 5000));
    EXPECT_TRUE(page->selectionContains(0, 2000));
    EXPECT_FALSE(page->selectionContains(0, 1999));
    EXPECT_FALSE(page->selectionContains(2, 9001));
    { ScorePage::Selection range = page->selection(); range.wholeBars = true; page->setSelection(range); }
    // With whole bars the ticks no longer count: 960 and 12000 lie outside the stored ticks but
    // inside bars 0 and 2.
    EXPECT_TRUE(page->selectionContains(0, 960));
    EXPECT_TRUE(page->selectionContains(2, 12000));
    EXPECT_FALSE(page->selectionContains(3, 12500));
}

TEST(ScorePageCursor, BoxesOfLaidOutAndMissingBars)
{
    auto page = makePage();
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 0; moved.beat = 1; moved.string = 3; page->setCursor(moved); }
    // The box is 16 x 14 and centred on the column at 70. String 3 is the third tablature line, so
    // its centre is two line gaps below the tablature top of 200.
    EXPECT_EQ(page->cursorRect(), QRectF(115 + 0 + 70 - 8, 200 + 2 * 9.070866584777832 - 7, 16, 14));
    // With the tablature hidden, the cursor box has to move to the notation staff, whose top is at
    // 130.
    page->testProbes().showTablature() = false;
    { tavlo::Cursor moved = page->editCursor(); moved.string = 2; page->setCursor(moved); }  // the second beat's note: C, 1.5 spaces above the middle line
    EXPECT_EQ(page->cursorRect(), QRectF(115 + 70 - 8, 130 + 1.5 * ss - 7, 16, 14));

    { tavlo::Cursor moved = page->editCursor(); moved.bar = 1; page->setCursor(moved); }  // not laid out
    EXPECT_TRUE(page->cursorRect().isNull());
    EXPECT_FALSE(page->barRect(1).has_value());
    EXPECT_FALSE(page->barRect(-1).has_value());
    page->testProbes().playbackTick() = 5000;
    // Tick 5000 falls into bar 1, which has no column to draw the playhead at.
    EXPECT_TRUE(page->playbackCursorRect().isNull());

    page->setSpacing(2, page->spacing().noteSpacingPercent, page->spacing().progressiveScalingPercent);
    const auto extent = page->barRect(2);
    ASSERT_TRUE(extent.has_value());
    // At zoom 2 the margin is 24. Bar 2 starts at 115 + 200 = 315 units and is 150 wide, which
    // gives 300 pixels; the last value, 400, is the width of the row's first bar.
    EXPECT_EQ(*extent, std::make_tuple(24 + 2 * 315, 24 + 2 * 315 + 300, 400));
    EXPECT_EQ(std::get<2>(*page->barRect(0)), 400) << "the row's first bar leads with its own width";

    page->setSpacing(1, page->spacing().noteSpacingPercent, page->spacing().progressiveScalingPercent);
    page->testProbes().playbackTick() = 2000;
    // Tick 2000 belongs to the beat at 1920, and the playhead stands on that beat's column at 70
    // without sliding on towards the next. It is 8 wide and reaches from the row's top at 100 to
    // its bottom at 260.
    EXPECT_EQ(page->playbackCursorRect(), QRectF(115 + 70 - 4, 100, 8, 160));
    page->testProbes().playbackTick() = -1;
    EXPECT_TRUE(page->playbackCursorRect().isNull());
}

// In the multitrack view the playback cursor spans its system's rows, but
// only those on its own page when the system runs over a page break.
TEST(ScorePagePlayback, MultitrackCursorKeepsToItsPage)
{
    auto page = makePage(2);
    page->setMultitrack(true);
    page->testProbes().pages() = {QRectF(0, 0, 800, 1000), QRectF(0, 1100, 800, 1000)};
    auto row = [](double top, std::uint64_t pageIndex) {
        SystemRow r;
        r.top = top;
        r.notationTop = top + 20;
        r.tabTop = top + 60;
        r.bottom = top + 100;
        r.pageIndex = pageIndex;
        return r;
    };
    // The first system has its two rows at 100 and 200. The second has one row at 400 on page 0
    // and one at 1200 on page 1.
    page->testProbes().rows() = {row(100, 0), row(200, 0), row(400, 0), row(1200, 1)};
    // This list runs parallel to the rows: entry i names the track that row i shows.
    page->testProbes().rowTracks() = {0, 1, 0, 1};
    const BarLayout l0{0, 0, 200, 20, {{960, 30}, {1920, 70}}, 190, 4800, {}};
    const BarLayout l2{2, 0, 150, 15, {{8640, 20}, {10560, 80}}, 140, 12480, {}};
    page->testProbes().rowBars() = {QList<BarLayout>{l0}, QList<BarLayout>{l0}, QList<BarLayout>{l2}, QList<BarLayout>{l2}};
    page->rebuildBarToRow();
    page->testProbes().playbackTick() = 2000;
    // The cursor spans from the top of the first row, 100, to the bottom of the second, 300.
    EXPECT_EQ(page->playbackCursorRect(), QRectF(115 + 70 - 4, 100, 8, 200)) << "both rows of the first system";
    page->testProbes().playbackTick() = 9000;
    // It ends at 500 with the row on page 0. Joining in the row at 1200 would draw a bar across
    // the gap between the pages.
    EXPECT_EQ(page->playbackCursorRect(), QRectF(115 + 20 - 4, 400, 8, 100)) << "the second system's first page";
}

TEST(ScorePagePlayback, RepaintRegions)
{
    const QRectF box(100, 50, 8, 40);
    // The two flags tell whether playback ran before and runs now. Starting and stopping repaint
    // the whole view; while it keeps running, the old and the new box are enough.
    const PlaybackRepaint stop = playbackRepaint(box, QRectF(), true, false, 1.0, 12);
    EXPECT_TRUE(stop.whole);
    const PlaybackRepaint start = playbackRepaint(QRectF(), box, false, true, 1.0, 12);
    EXPECT_TRUE(start.whole);
    const PlaybackRepaint still = playbackRepaint(box, box, true, true, 1.0, 12);
    EXPECT_FALSE(still.whole);
    // An unchanged box asks for no repaint at all.
    EXPECT_TRUE(still.rects.empty());
    const PlaybackRepaint move = playbackRepaint(box, box.translated(40.3, 0), true, true, 1.5, 18);
    EXPECT_FALSE(move.whole);
    ASSERT_EQ(move.rects.size(), 2u);
    // Scaled by 1.5 and moved by the margin of 18, the box is (168, 93, 12, 60). Four more pixels
    // on each side make (164, 89, 20, 68).
    EXPECT_EQ(move.rects[0], QRect(164, 89, 20, 68));
    // The move of 40.3 units gives a fractional pixel position, so the area is widened to whole
    // pixels and no edge of the playhead is left behind.
    EXPECT_EQ(move.rects[1], QRectF(100 * 1.5 + 40.3 * 1.5 + 18 - 4, 89, 20, 68).toAlignedRect());
    // An empty box is not repainted.
    const PlaybackRepaint fromNothing = playbackRepaint(QRectF(), box, true, true, 1.0, 0);
    EXPECT_EQ(fromNothing.rects.size(), 1u);

    // Setting the tick while playing moves the edit cursor.
    auto page = makePage();
    page->setPlaybackTick(9000);
    EXPECT_EQ(page->editCursor().bar, 2);
    EXPECT_EQ(page->playbackPosition().playbackTick, 9000);
    page->setPlaybackTick(-1);
    // Stopping clears the playback tick but leaves the edit cursor where the music stopped.
    EXPECT_EQ(page->editCursor().bar, 2);
    EXPECT_EQ(page->playbackPosition().playbackTick, -1);
}

// A 4/4 bar of six quarters plays all six before the next bar: its last two
// start on score ticks that the next bar shares, and the performance timeline
// tells which bar is being played, so the playhead stays in it.
TEST(ScorePagePlayback, AnOverfullBarKeepsThePlayheadWhileItPlays)
{
    auto page = makePage();
    // The two extra quarters start at 4800 and 5760, beyond the bar's nominal end at 4800.
    test::fill(page->shownScore()->tracks[0].bars[0], 0, {beat(0, 0, 4, {note(1, 5)}), beat(0, 0, 4, {note(1, 7)})});
    // The planted layout has columns for four quarters, so the two added beats need theirs before
    // the playhead can be placed on them.
    page->testProbes().rowBars()[0][0].beatX[4800] = 170;
    page->testProbes().rowBars()[0][0].beatX[5760] = 180;
    // The timeline is built from the score's contents, so it has to be made again after the bar
    // was filled up.
    page->testProbes().performanceTimeline() = page->buildPerformanceTimeline(*page->shownScore(), MixTimeline(*page->shownScore()).tempo);
    const midi::Timeline& timeline = page->playedTimeline();
    ASSERT_EQ(timeline.segments.size(), 3u);
    // Bar 0 lasts six quarters in the performance instead of the four of its time signature.
    ASSERT_EQ(timeline.segments[0].length, 6 * 960);
    const std::int64_t start = timeline.segments[0].performanceStart;
    struct Case {
        const char* what;
        std::int64_t played;  // performance ticks after bar 0 begins
        int bar, beat;
        double x;             // the playhead's centre
    };
    // In the last row, 6 x 960 ticks play bar 0 and 3840 play the empty bar 1, so 10 ticks later
    // the playhead is on the first beat of bar 2.
    const Case cases[] = {
        {"its fourth beat", 3 * 960 + 10, 0, 3, 115 + 150},
        {"its fifth beat, on the next bar's first tick", 4 * 960, 0, 4, 115 + 170},
        {"inside its sixth beat", 5 * 960 + 500, 0, 5, 115 + 180},
        {"the bar after the next, once it has played", 6 * 960 + 3840 + 10, 2, 0, 115 + 200 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t p = start + c.played;
        // Score tick 4800 is both the fifth beat of bar 0 and the start of bar 1. The tick alone
        // cannot tell them apart, so the played bar is passed with it.
        page->setPlaybackTick(long(timeline.scoreTick(p)), timeline.barAt(p));
        EXPECT_EQ(page->editCursor().bar, c.bar);
        EXPECT_EQ(page->editCursor().beat, c.beat);
        EXPECT_DOUBLE_EQ(page->playheadRect().center().x(), c.x);
    }
    // Without the bar, a tick of the next bar's span belongs to that bar.
    page->setPlaybackTick(long(timeline.scoreTick(start + 4 * 960)));
    EXPECT_EQ(page->editCursor().bar, 1);
    EXPECT_TRUE(page->playheadRect().isEmpty()) << "the next bar is not laid out";
    page->setPlaybackTick(-1);
    // Stopping has to clear the bar too, or a later tick could be read against a stale one.
    EXPECT_EQ(page->playbackPosition().playbackBar, -1);
}

TEST(ScorePageNotation, BarNotationRecordsOutliveTheCache)
{
    auto page = makePage();
    const Track& track = page->shownScore()->tracks[0];
    const std::map<int, double> xs = page->rowBarLayouts()[0][0].beatX;
    const auto first = page->barNotation(track, track.bars[0], xs, 0);
    EXPECT_EQ(page->barNotation(track, track.bars[0], xs, 0), first) << "a hit returns the stored record";
    // Fill the cache to its bound with bars of a long track: the emptying
    // must leave the first record alive for its holder.
    std::vector<Bar> many(2100, track.bars[2]);
    for (const Bar& b : many)
        page->barNotation(track, b, page->rowBarLayouts()[0][1].beatX, 0);
    EXPECT_LT(page->testProbes().barNotationCache().size(), 2048u + 1);
    // Four quarters of voice 0 and the half note of voice 1 make five beats, each with a stem.
    // Reading them now shows that the record survived the emptying.
    EXPECT_EQ(first->beats.size(), 5u);
    EXPECT_EQ(first->stems.size(), 5u);
    EXPECT_EQ(first.use_count(), 1) << "only the holder keeps it";
}

TEST(ScorePageNotation, StemXSnapsOnScreenAtSmallScales)
{
    auto page = makePage();
    const Track& track = page->shownScore()->tracks[0];
    const Bar& bar = track.bars[0];
    const Beat& b = bar.beats[0];
    const std::map<int, double>& beatX = page->rowBarLayouts()[0][0].beatX;
    QImage image(10, 10, QImage::Format_ARGB32);
    // The painter's scale stands for the zoom. The bar position 115.3 is fractional so that a stem
    // moved to a whole pixel differs from one left alone.
    auto stemAt = [&](double scale, bool exportMode, bool up) {
        QPainter p(&image);
        p.scale(scale, scale);
        page->testProbes().exportMode() = exportMode;
        return page->stemX(p, track, bar, b, up, 115.3, beatX);
    };
    const QRectF head = noteHeadShape(page->testProbes().noteHeadCache(), page->musicFont(), QChar(glyph::blackHead), false, 4).bounds;
    // An up-stem lies just inside the head's right edge: bar position, column 30, right edge, less
    // 0.45.
    const double raw = 115.3 + 30 + head.right() - 0.45;
    EXPECT_DOUBLE_EQ(stemAt(1.25, true, true), raw) << "no snapping in export";
    EXPECT_DOUBLE_EQ(stemAt(2.0, false, true), raw) << "no snapping at 200 %";
    const double snapped = stemAt(1.25, false, true);
    EXPECT_NE(snapped, raw);
    const double w = 0.5;  // round(0.85 x 1.25) / 2 device pixels
    // The painter has a scale and no offset, so multiplying by 1.25 gives the device position.
    const double device = snapped * 1.25;
    EXPECT_NEAR(device - w, std::round(device - w), 1e-9) << "the stem's left edge is on a whole pixel";
    EXPECT_LT(std::abs(snapped - raw), 1.0);
    // A down-stem mirrors this on the left edge of the head, with 0.45 added.
    EXPECT_DOUBLE_EQ(stemAt(1.0, true, false), 115.3 + 30 + head.left() + 0.45);
}

TEST(ScorePageNotation, TickXInterpolates)
{
    auto page = makePage();
    const BarLayout& l0 = page->rowBarLayouts()[0][0];
    const BarLayout& l2 = page->rowBarLayouts()[0][1];
    struct Case {
        const char* what;
        const BarLayout* layout;
        int tick;
        double x;
    };
    // Tick 1440 is halfway between the columns at 30 and 70, so it maps to 50. Tick 4320 is
    // halfway from the last column at 150 to the content end at 190. Ticks outside the bar stop at
    // the content's edges.
    const Case cases[] = {
        {"on a beat", &l0, 1920, 115 + 70},
        {"between beats", &l0, 1440, 115 + 50},
        {"after the last beat towards contentEnd", &l0, 4320, 115 + 150 + 20},
        {"beyond the bar end", &l0, 9000, 115 + 190},
        {"before the first beat from contentStart", &l2, 8000, 115 + 200 + 15},
        {"on the second half", &l2, 10560, 115 + 200 + 80},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(page->tickX(*c.layout, c.tick), c.x, 1e-9) << c.what;

    // An empty bar interpolates between contentStart and contentEnd.
    BarLayout empty{1, 400, 100, 10, {}, 90, 8640, {}};
    // The bar runs from 4800 to 8640, so 1920 ticks in is half of the way from 10 to 90.
    EXPECT_NEAR(page->tickX(empty, 4800 + 1920), 115 + 400 + 10 + 0.5 * 80, 1e-9);
    // Before the first beat of a bar whose first column is later than its start.
    BarLayout late{0, 0, 200, 20, {{1920, 60}}, 190, 4800, {}};
    // The bar starts at 960 and its first column is at 1920. Tick 1440 is halfway between the
    // content start at 20 and the column at 60.
    EXPECT_NEAR(page->tickX(late, 1440), 115 + 20 + 0.5 * 40, 1e-9);
}

TEST(ScorePageNotation, NotationCaret)
{
    auto page = makePage();
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 0; moved.voice = 0; moved.beat = 1; moved.string = 2; page->setCursor(moved); }
    const QRectF head = noteHeadShape(page->testProbes().noteHeadCache(), page->musicFont(), QChar(glyph::blackHead), false, 4).bounds;
    const double y = 1.5 * ss;  // C, written an octave up
    const QRectF caret = page->notationCaretRect();
    // The caret surrounds the note head's real outline with 3 units on each side, so it follows
    // the music font's shape.
    EXPECT_NEAR(caret.x(), 115 + 70 + head.left() - 3, 1e-9);
    EXPECT_NEAR(caret.y(), y + 130 + head.top() - 3, 1e-9);
    EXPECT_NEAR(caret.width(), head.width() + 6, 1e-9);

    // On the staff without a note: a small box at the cursor's staff step.
    page->setCursorOnNotation(true);
    page->setCursorOnNote(false);
    page->setStaffStep(34);
    // Step 34 is the middle line, two spaces below the staff top. The box is 14 x 12 and centred
    // on that line and on the beat's column.
    EXPECT_EQ(page->notationCaretRect(), QRectF(115 + 70 - 7, 130 + 2 * ss - 6, 14, 12));

    page->setSelectionActive(true);
    EXPECT_TRUE(page->notationCaretRect().isNull()) << "no caret while a selection is shown";
    page->setSelectionActive(false);
    page->testProbes().showNotation() = false;
    EXPECT_TRUE(page->notationCaretRect().isNull());
    page->testProbes().showNotation() = true;
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 1; page->setCursor(moved); }
    EXPECT_TRUE(page->notationCaretRect().isNull());
    // A row of -1 says that the bar has no layout, so the result has to be checked before the
    // layout is used.
    EXPECT_EQ(page->cursorBarLayout().row, -1);
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 2; page->setCursor(moved); }
    EXPECT_EQ(page->cursorBarLayout().row, 0);
    // The pointer refers to the page's own layout, not to a copy. Bar 2 is the second entry of the
    // row because bar 1 is absent.
    EXPECT_EQ(page->cursorBarLayout().layout, &page->rowBarLayouts()[0][1]);
}

TEST(ScorePageCentring, CursorAndRow)
{
    auto page = makePage();
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 0; moved.beat = 1; moved.string = 1; page->setCursor(moved); }
    const ScrollRange wide{0, 5000};
    // Edit cursor box (177, 193, 16, 14) at zoom 1 with a 12-pixel margin.
    CursorCentring c = centreOnCursor(*page, 200, 100, wide, wide);
    // The box centre is 177 + 8 = 185; the margin makes it 197, and half of the 200-pixel view is
    // taken off, which leaves 97.
    EXPECT_EQ(c.horizontal, 177 + 12 + 8 - 100);
    EXPECT_EQ(c.vertical, 7 + 193 + 12 - 50);
    // Clamped to the scroll range.
    c = centreOnCursor(*page, 200, 100, ScrollRange{0, 20}, ScrollRange{150, 900});
    // The wanted 97 is cut to the upper limit of 20, while the vertical 162 already lies within
    // 150 to 900.
    EXPECT_EQ(c.horizontal, 20);
    EXPECT_EQ(c.vertical, 162);
    // While playing the playback cursor decides.
    page->testProbes().playbackTick() = 8640;
    c = centreOnCursor(*page, 200, 100, wide, wide);
    // Tick 8640 is the first beat of bar 2, at column 20. The edit cursor is still in bar 0 and
    // has no say here.
    EXPECT_EQ(c.horizontal, (115 + 200 + 20 - 4) + 12 + 4 - 100);
    page->testProbes().playbackTick() = -1;
    // A cursor bar that is not laid out scrolls to the top-left corner.
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 1; page->setCursor(moved); }
    c = centreOnCursor(*page, 200, 100, wide, wide);
    EXPECT_EQ(c.horizontal, 0);
    EXPECT_EQ(c.vertical, 0);
    // Multitrack screen views centre the row: (100 + 260) / 2 = 180.
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 0; page->setCursor(moved); }
    page->setMultitrack(true);
    page->setLayoutModes(page->layoutMode().pageMode, true, page->layoutMode().horizontalMode);
    c = centreOnCursor(*page, 200, 100, wide, wide);
    // Screen views have no margin, so the row's middle at 180 less half of the 100-pixel view
    // gives 130.
    EXPECT_EQ(c.vertical, 180 - 50);
    EXPECT_EQ(centreOnCursorRow(*page, 100), 130);
    page->setMultitrack(false);
    // Outside the multitrack view there is no row to centre, which is reported as no value and not
    // as position 0.
    EXPECT_FALSE(centreOnCursorRow(*page, 100).has_value());
    ScorePage empty;
    // A page without a score gives no position, so the caller can leave its scroll bars alone.
    // This differs from a bar that is not laid out, which scrolls to 0.
    EXPECT_FALSE(centreOnCursor(empty, 200, 100, wide, wide).horizontal.has_value());
}

namespace {

// Ink extent of an image painted in layout units at `ppu` pixels per unit,
// converted back to layout units.
QRectF inkBounds(const QImage& image, double ppu)
{
    // The extents start inside out so that the first inked pixel sets all four; if none is found,
    // the right edge stays at -1 and the result is a null rectangle.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // The right and bottom pixels belong to the ink, hence the added 1.
    return QRectF(left / ppu, top / ppu, (right - left + 1) / ppu, (bottom - top + 1) / ppu);
}

template <class Paint>
QRectF paintedInk(Paint paint)
{
    // Four pixels per unit make a pixel a quarter unit, fine enough for the tolerances of about
    // half a unit used below.
    const double ppu = 4;
    QImage image(int(200 * ppu), int(80 * ppu), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(ppu, ppu);
    paint(p);
    // The painter has to finish before the image it draws on is read.
    p.end();
    return inkBounds(image, ppu);
}

}  // namespace

TEST(ScorePagePainters, OttavaBracketsAndSignatures)
{
    auto page = makePage();
    const QString family = page->musicFont();
    for (int kind = 1; kind <= 4; ++kind) {
        const QRectF sign = glyphPath(family, QChar(kind == 1 ? 117 : kind == 2 ? 119 : kind == 3 ? 118 : 120), 24)
                                .boundingRect();
        const QRectF ink = paintedInk([&](QPainter& p) { page->drawOttavaBracket(p, kind, 40, 20, 150); });
        EXPECT_NEAR(ink.left(), 17, 0.5) << "the sign starts 3 before the run";
        EXPECT_NEAR(ink.right(), 150 + 0.35, 0.6) << "the line reaches the run's end";
        // Kinds 1 and 2 turn the hook down and kinds 3 and 4 turn it up, 5 units from the line at
        // height 40.
        const double hookEnd = kind <= 2 ? 45 : 35;
        // The sign is centred on the line and may reach further than the hook, so whichever
        // extends further decides the ink's edge.
        EXPECT_NEAR(kind <= 2 ? ink.bottom() : ink.top(),
                    kind <= 2 ? std::max(hookEnd + 0.35, 40 + sign.height() / 2) : std::min(hookEnd - 0.35, 40 - sign.height() / 2),
                    0.6)
            << "hook of kind " << kind;
    }
    // A run shorter than the sign still gets 7 units of line.
    const QRectF sign = glyphPath(family, QChar(117), 24).boundingRect();
    const QRectF shortRun = paintedInk([&](QPainter& p) { page->drawOttavaBracket(p, 1, 40, 20, 21); });
    // The run ends at 21, before the sign itself does. The bracket then ends after the sign, a gap
    // of 4 and the minimum line of 7.
    EXPECT_NEAR(shortRun.right(), 17 + sign.width() + 4 + 7 + 0.35, 0.6);

    // Key and time signature of the first bar: 5.8 mm lead, key at x + 3, the
    // numerator after the key columns.
    const Track& track = page->shownScore()->tracks[0];
    const BarLayout& first = page->rowBarLayouts()[0][0];
    const QRectF key = paintedInk([&](QPainter& p) {
        // The first flag asks for the time signature and the second for the key; only the key is
        // drawn here.
        page->drawKeyAndTimeSignature(p, track, first, KeyTimeChange{false, true, 0, 2}, 10, 20);
    });
    EXPECT_NEAR(key.left(), 10 + 3 + 21.921259842519685, 0.5);
    EXPECT_LT(key.right(), 10 + 3 + 21.92 + 2 * keySignatureColumn);
    const QRectF time = paintedInk([&](QPainter& p) {
        page->drawKeyAndTimeSignature(p, track, first, KeyTimeChange{true, false, 0, 2}, 10, 20);
    });
    const double w = glyphPath(family, QStringLiteral("4"), glyph::timeDigitSize).boundingRect().width();
    EXPECT_NEAR(time.center().x(), 10 + 7 + 21.921259842519685 + w / 2, 0.5);
    // The four spaces between the outer staff lines start at 20, so the middle line is at 20 plus
    // two spaces.
    EXPECT_NEAR(time.center().y(), 20 + 2 * ss, 0.5) << "4 over 4 centred on the middle line";
    const QRectF both = paintedInk([&](QPainter& p) {
        page->drawKeyAndTimeSignature(p, track, first, KeyTimeChange{true, true, 0, 2}, 10, 20);
    });
    // The two accidentals of the key push the time signature right by two columns; drawn alone it
    // needs no such room.
    EXPECT_NEAR(both.right(), time.right() + 2 * keySignatureColumn, 0.5);
}

TEST(ScorePagePainters, ScoreTextSitsOnItsBaselineInTheTextColour)
{
    ScorePage page;
    page.setPaperColors(page.colors().paperColor, QColor(200, 0, 0), page.colors().staffColor);
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it is closed before the image is
        // measured.
        QPainter p(&image);
        page.drawScoreText(p, QStringLiteral("TEMPO"), 20, true, false, 30, 40, TempoMarkRole);
    }
    const QRectF ink = inkBounds(image, 1);
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.left(), 30, 3);
    EXPECT_LE(ink.bottom(), 41) << "capitals stand on the baseline";
    // Together with the upper limit this pins the bottom of the letters close to the baseline at
    // 40, so text that floats above it fails too.
    EXPECT_GT(ink.bottom(), 37);
    EXPECT_GT(ink.height(), 10);
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x) {
            // Only a fully opaque pixel shows the plain text colour; smoothed edges are partly
            // transparent.
            const QColor c = image.pixelColor(x, y);
            red = c.alpha() == 255 && c.red() == 200 && c.green() == 0;
        }
    EXPECT_TRUE(red);
}

TEST(ScorePageMix, CurveStartChangesOnlyTheNamedCurve)
{
    auto page = makePage(2);
    // The timeline needs an entry for each of the two tracks before a curve can be addressed.
    page->testProbes().mixTimeline().tracks.resize(2);
    // Track 0 gets a known start value on the same curve number, so a write that reaches the wrong
    // track would show.
    page->testProbes().mixTimeline().tracks[0][2].initial = 64;
    const double otherBefore = 64;
    page->setMixCurveStart(1, 2, 40);
    EXPECT_EQ(page->mixChangeTimeline().tracks[1][2].initial, 40);
    // The start value and the curve's segments are stored separately, and both have to change
    // together or playback positions would still read the old value.
    EXPECT_EQ(page->mixChangeTimeline().tracks[1][2].valueAt(0), 40) << "the segments follow the new start";
    EXPECT_EQ(page->mixChangeTimeline().tracks[0][2].initial, otherBefore);

    // Out of range: nothing changes and nothing is reached past the end.
    const auto before = page->mixChangeTimeline().tracks;
    // The pairs are a track before the first, a track just past the second, and a curve number
    // beyond those of a track. After each call every start value is compared with the copy taken
    // before.
    for (auto [track, curve] : {std::pair<int, std::size_t>{-1, 1}, {2, 1}, {0, 7}}) {
        page->setMixCurveStart(track, curve, 99);
        for (std::size_t t = 0; t < before.size(); ++t)
            for (std::size_t c = 0; c < before[t].size(); ++c)
                EXPECT_EQ(page->mixChangeTimeline().tracks[t][c].initial, before[t][c].initial) << track << ' ' << curve;
    }
}
