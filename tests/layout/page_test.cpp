/*
 * Lays out small in-memory scores through a page object and compares the geometry that comes out
 * with exact numbers. A test builds a score, edits its page setup or track settings as JSON and
 * calls relayout, since metrics, page rectangles, staff flags and rows are only read after a
 * layout has run. Row and page positions are in layout units, while the page's size is scaled by
 * pageScale. The mix-mark test is the exception: it calls the two free functions behind the tempo
 * lane with hand-made changes.
 */
#include "score/headerfooter.h"
#include "layout_support.h"
#include "view/barspacing.h"
#include "view/pageheader.h"
#include "view/rowgeometry.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

// Page setup stores paper sizes and margins in millimetres; expected layout lengths are converted
// with this factor.
constexpr double mm = unitsPerMm;

// Builds identical tracks of one whole note per bar. Each track is added twice, as a model Track
// and as a default "Track" object in the song JSON, and both lists must keep the same length and
// order because tests change a track's settings through the JSON entry at its index.
std::shared_ptr<Score> wholeNotes(int bars, int tracks = 1)
{
    // The middle-line note needs no extra room above or below the staff, which is why the row
    // tests can expect the bare gaps.
    Track t = guitar(bars);
    for (Bar& b : t.bars)
        addBeat(b, 1, {{2, 0}});  // open B: the middle line
    auto score = documentScore({});
    for (int i = 0; i < tracks; ++i) {
        score->tracks.push_back(t);
        songOf(*score)["tracks"].push_back(gp::defaultObject("Track"));
    }
    score->barCount = bars;
    return score;
}

// Returns a reference into the score's own JSON, so an edit made through it is picked up by the
// next relayout.
Json& pageSetup(Score& s)
{
    return songOf(s)["pageSetup"];
}

}  // namespace

// The size proportion is held between 0.5 and 1.5, and paper lengths are divided by the resulting
// scale before rounding: with a stored 3 the scale is 1.5, so 210 mm paper is laid out 140 mm
// wide. A missing top margin falls back to 15 mm, while a negative one becomes 0.
TEST(PageGeometry, PageSetupValuesAreHeldToTheirRanges)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> setup;
        double pageScale, pageWidth, marginLeft, marginTop;
    } cases[] = {
        {"defaults", [](Json&) {}, 1.0, std::round(210 * mm), std::round(10 * mm), std::round(15 * mm)},
        {"large proportion", [](Json& p) { p["scoreSizeProportion"] = 3; }, 1.5, std::round(210 * mm / 1.5),
         std::round(10 * mm / 1.5), std::round(15 * mm / 1.5)},
        {"small proportion", [](Json& p) { p["scoreSizeProportion"] = 0.2; }, 0.5, std::round(210 * mm * 2),
         std::round(20 * mm), std::round(30 * mm)},
        {"narrow tall paper",
         [](Json& p) {
             // Paper 30 mm wide is widened to 50 mm, and the 20 mm left margin is cut to 12 mm on
             // it.
             p["pageSize"] = Json{{"x", 30}, {"y", 5000}};
             p["pageMargin"]["left"] = 20;
         },
         1.0, std::round(50 * mm), std::round(12 * mm), std::round(15 * mm)},
        {"no top margin", [](Json& p) { p["pageMargin"].erase("top"); }, 1.0, std::round(210 * mm),
         std::round(10 * mm), std::round(15 * mm)},
        {"negative top margin", [](Json& p) { p["pageMargin"]["top"] = -5; }, 1.0, std::round(210 * mm),
         std::round(10 * mm), 0},
        {"negative stored size", [](Json& p) { p["pageSize"] = Json{{"x", -40}, {"y", -10}}; }, 1.0,
         std::round(50 * mm), 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh score for each case keeps one setup from leaking into the next; the setup has to
        // run before relayout, which reads it.
        auto score = wholeNotes(2);
        c.setup(pageSetup(*score));
        auto page = pageFor(score);
        page->relayout(false, -1);
        EXPECT_DOUBLE_EQ(page->metrics().pageScale, c.pageScale) << c.name;
        ASSERT_FALSE(page->pageRects().empty());
        EXPECT_DOUBLE_EQ(page->pageRects()[0].width(), c.pageWidth) << c.name;
        EXPECT_DOUBLE_EQ(page->metrics().marginLeft, c.marginLeft) << c.name;
        EXPECT_DOUBLE_EQ(page->metrics().systemLeft, page->metrics().marginLeft) << c.name;
        EXPECT_DOUBLE_EQ(page->metrics().marginTop, c.marginTop) << c.name;
        // The right margin has no exact expectation here; it only must not turn negative, even on
        // the narrowest paper.
        EXPECT_GE(page->metrics().marginRight, 0) << c.name;
    }
}

TEST(PageGeometry, FooterLiftsTheBottomMargin)
{
    auto score = wholeNotes(1);
    Json& song = songOf(*score);
    song["copyright"] = "Someone";
    pageSetup(*score)["copyright"] = "%copyright%\nline two\nline three\nline four";
    pageSetup(*score)["pageNumber"] = "";
    pageSetup(*score)["pageMargin"]["bottom"] = 0;
    auto page = pageFor(score);
    page->relayout(false, -1);
    // The expected block is built with the wrapping width the page should use, the content width
    // less 12 but at least 80. Width decides how many lines the text takes, so another width could
    // give another height.
    const double contentWidth = page->pageRects()[0].width() - page->metrics().marginLeft - page->metrics().marginRight;
    const HeaderItem block = layoutTextBlock(7, headerFooterText(song, 7, 1, 1),
                                             scoreFont(CopyrightTextRole, false, false, 10.204724311828613), 4, 0, 0,
                                             std::max(80.0, contentWidth - 12), 0);
    // Makes sure the block really is several lines tall before the margin is compared with it.
    EXPECT_GE(block.rect.height(), 40);
    EXPECT_DOUBLE_EQ(page->metrics().marginBottom, block.rect.height() + 10);
}

// A page without a score and a page whose score has no tracks both fall back to one fixed size.
// They are also laid out with kept caches, where there is nothing to reuse, and must neither fail
// nor produce rows.
TEST(PageGeometry, ViewModesAndEmptyPages)
{
    {
        auto page = pageFor(nullptr);
        page->relayout(false, -1);
        EXPECT_EQ(page->size(), QSize(818, 189));
        page->relayout(true, 0);
        EXPECT_EQ(page->size(), QSize(818, 189));
        EXPECT_TRUE(page->systemRows().empty());
        EXPECT_TRUE(page->barRowIndex().empty());
    }
    {
        auto page = pageFor(documentScore({}));
        page->relayout(false, -1);
        EXPECT_EQ(page->size(), QSize(818, 189));
        page->setMultitrack(true);
        page->relayout(true, 0);
        EXPECT_EQ(page->size(), QSize(818, 189));
    }
    {
        // In multitrack view the expected left margin is a plain 54 units, not a multiple of the
        // stored 5 mm, and the systems start exactly there.
        auto score = wholeNotes(2, 2);
        pageSetup(*score)["pageMargin"]["left"] = 5;
        auto page = pageFor(score);
        page->setMultitrack(true);
        page->relayout(false, -1);
        EXPECT_EQ(page->metrics().marginLeft, 54);
        EXPECT_EQ(page->metrics().systemLeft, 54);
    }
    for (bool horizontal : {false, true}) {
        auto page = pageFor(wholeNotes(1));
        // setLayoutModes takes all three modes at once, so each call changes one and passes the
        // current values of the other two back in.
        page->setLayoutModes(false, page->layoutMode().verticalMode, page->layoutMode().horizontalMode);
        page->setLayoutModes(page->layoutMode().pageMode, !horizontal, page->layoutMode().horizontalMode);
        page->setLayoutModes(page->layoutMode().pageMode, page->layoutMode().verticalMode, horizontal);
        // The viewport of 100 is narrower than the smallest page width, so the vertical view shows
        // its floor of 180.
        page->setViewportSize(100, page->viewportSize().height());
        page->setViewportSize(page->viewportSize().width(), 650);
        page->relayout(false, -1);
        // The horizontal view takes its width from the music instead of the viewport: the natural
        // width with 12 on both sides, at least 180, and then 12 more.
        const double natural = std::max(180.0, 12 + page->naturalLayoutWidth() + 12);
        EXPECT_DOUBLE_EQ(page->pageRects()[0].width(), horizontal ? natural + 12 : 180.0);
        EXPECT_DOUBLE_EQ(page->pageRects()[0].height(), 650) << "a short score fills the viewport";
    }
}

// With both staves switched off the layout turns notation back on, so a track never ends up
// without a staff. If notation is also hidden by the probe, tablature is shown in its place.
TEST(PageGeometry, TrackWithEveryStaffOffStillShowsOne)
{
    auto score = wholeNotes(1);
    Json& settings = songOf(*score)["tracks"][0]["settings"];
    settings["notation"] = false;
    settings["tablature"] = false;
    auto page = pageFor(score);
    page->relayout(false, -1);
    EXPECT_TRUE(page->staffFlags().showNotation);
    EXPECT_FALSE(page->staffFlags().showTablature);
    // The probe is a reference to a flag held by the page; the staff flags follow it only after
    // another relayout.
    page->testProbes().hideStandardNotation() = true;
    page->relayout(false, -1);
    EXPECT_FALSE(page->staffFlags().showNotation);
    EXPECT_TRUE(page->staffFlags().showTablature);
}

// A margin that is a number instead of an object makes relayout throw the JSON library's
// type_error to the caller. The same page must lay out normally once the value is an object again,
// so the failed attempt may not leave it unusable.
TEST(PageGeometry, BadPageMarginRaisesTheJsonError)
{
    auto score = wholeNotes(1);
    pageSetup(*score)["pageMargin"] = 5;
    auto page = pageFor(score);
    EXPECT_THROW(page->relayout(false, -1), nlohmann::json::type_error);
    pageSetup(*score)["pageMargin"] = gp::defaultObject("Padding");
    page->relayout(false, -1);
    EXPECT_EQ(page->barRowIndex().size(), 1u);
}

// Fixes the bare vertical gaps of a row with both staves and nothing above them; the lane tests
// below add to these numbers.
TEST(Rows, WholeNotesInsideTheStaff)
{
    auto page = pageFor(wholeNotes(2));
    page->relayout(false, -1);
    ASSERT_EQ(page->systemRows().size(), 1u);
    const SystemRow& row = page->systemRows()[0];
    const double ss = page->metrics().staffSpace, tab = page->metrics().tabLineSpacing;
    // From top to bottom: 5 units, a notation staff of four spaces, 22 units, a six-string
    // tablature of five spacings, then 24 units.
    EXPECT_DOUBLE_EQ(row.notationTop - row.top, 5);
    EXPECT_DOUBLE_EQ(row.tabTop, row.notationTop + 4 * ss + 22);
    EXPECT_DOUBLE_EQ(row.bottom, row.tabTop + 5 * tab + 24);
    EXPECT_EQ(row.pageIndex, 0u);
    // The index holds one entry per bar, the number of the row it landed in; both bars fit in row
    // 0.
    EXPECT_EQ(page->barRowIndex(), (std::vector<int>{0, 0}));
}

// Both tracks carry the marker, yet only the top row of the system makes room for it, so the text
// is not repeated down the page.
TEST(Rows, MarkerLaneOnlyInTheFirstRowOfASystem)
{
    auto score = wholeNotes(2, 2);
    for (Track& t : score->tracks)
        t.bars[0].marker = "Verse";
    auto page = pageFor(score);
    page->setMultitrack(true);
    page->relayout(false, -1);
    ASSERT_EQ(page->systemRows().size(), 2u);
    // The marker lane, then the room of the bar numbers, clef and key signature.
    EXPECT_DOUBLE_EQ(page->systemRows()[0].notationTop - page->systemRows()[0].top,
                     14.888189125061036 + 3 + page->staffFurnitureHeight());
    // The second row has no marker lane, only 2 units on top of the usual 5.
    EXPECT_DOUBLE_EQ(page->systemRows()[1].notationTop - page->systemRows()[1].top, 2 + 5);
    // Rows of the same system lie just 1 unit apart.
    EXPECT_DOUBLE_EQ(page->systemRows()[1].top, page->systemRows()[0].bottom + 1);
    EXPECT_EQ(page->rowTrackIndex(), (std::vector<int>{0, 1}));
    // Both rows hold the same bar layout data, not equal copies, so bars line up across the tracks
    // of a system.
    EXPECT_TRUE(page->rowBarLayouts()[0].isSharedWith(page->rowBarLayouts()[1]));
}

// tempoChangeEnds gives one tick per change, and rowMixMarks combines these ticks with the changes
// to tell how tall a row's tempo lane is and whether it shows a mix mark. The changes are listed
// in tick order.
TEST(Rows, MixMarksOfARow)
{
    // Only the track and tick matter here, so the position fields between them stay 0.
    auto change = [](int track, int tick, Json c) { return MixTableChangeRef{track, 0, 0, 0, tick, std::move(c)}; };
    const std::vector<MixTableChangeRef> changes = {
        change(0, 1000, Json{{"tempo", Json{{"value", 90}, {"duration", 2}}}}),
        change(1, 5000, Json{{"volume", Json{{"value", 9}}}}),
        change(1, 6000, Json{{"volume", Json{{"value", 9}, {"allTracks", true}}}}),
        change(0, 9000, Json{{"tempo", Json{{"value", 100}}}}),
    };
    // Each entry is the latest ramp end up to that change. The first ramp lasts 2 quarters of 960
    // ticks, so it ends at 1000 + 1920 = 2920; later changes without a tempo duration carry 2920
    // on.
    const std::vector<long> ends = tempoChangeEnds(changes);
    EXPECT_EQ(ends, (std::vector<long>{1000 + 1920, 2920, 2920, 2920}));
    struct Case {
        int track, first, end;
        long height;
        bool mix;
    } cases[] = {
        {0, 0, 2000, 29, true},     // the ramp starts here
        {0, 2000, 4000, 29, false},  // and runs into this row
        {0, 3000, 5500, 0, false},   // another track's volume does not show
        {0, 5500, 7000, 0, true},    // unless it is for all tracks
        {1, 4000, 5500, 0, true},
        {0, 8000, 10000, 16, true},  // a plain tempo change
        {0, 10000, 12000, 0, false},
    };
    for (const Case& c : cases) {
        // Two results are packed in one number: the lane height above bit 32 and the mix mark in
        // bit 0. A row with a ramp start therefore gives 29 in the upper part and 1 in the lowest
        // bit.
        const long marks = rowMixMarks(ends, changes, c.track, c.first, c.end);
        EXPECT_EQ(marks >> 32, c.height) << c.first;
        EXPECT_EQ((marks & 1) != 0, c.mix) << c.first;
    }
    EXPECT_EQ(rowMixMarks({}, {}, 0, 0, 100), 0);
}

// A ramp that crosses a row break needs the tempo lane in the row where it starts and in the row
// it runs into, but not in the row after that.
TEST(Rows, GradualTempoGivesBothRowsATempoLane)
{
    auto score = wholeNotes(8);
    // Eight quarters are two 4/4 bars, so the ramp covers bars 3 and 4 and is over when bar 5
    // begins.
    score->tracks[0].bars[3].beats[0].mixTableChange = Json{{"tempo", Json{{"value", 90}, {"duration", 8}}}};
    // The breaks put bar 4 at the start of the next row and end that row at bar 5 at the latest,
    // so the row after it lies past the ramp.
    score->tracks[0].bars[3].lineBreak = 1;
    score->tracks[0].bars[5].lineBreak = 1;
    auto page = pageFor(score);
    page->setLayoutModes(false, page->layoutMode().verticalMode, page->layoutMode().horizontalMode);
    page->setLayoutModes(page->layoutMode().pageMode, true, page->layoutMode().horizontalMode);
    page->setViewportSize(420, page->viewportSize().height());
    page->relayout(false, -1);
    ASSERT_GE(page->systemRows().size(), 3u);
    const int row = page->barRowIndex()[3];
    ASSERT_GE(row, 0);
    // The rest of the test depends on this: if bar 4 were in the same row, the ramp would end
    // there and the next row would have no lane.
    ASSERT_EQ(page->rowBarLayouts()[row].back().bar, 3) << "the ramp runs past the row's end";
    // Measures the space above the notation staff; rows below the first include 12 more units,
    // which are taken off to make them comparable.
    auto lane = [&](int r) { return page->systemRows()[r].notationTop - page->systemRows()[r].top - (r == 0 ? 0 : 12); };
    // 29 is the height rowMixMarks gives for a ramp.
    const double tempoLane = 29 + (15.3 - 15.118110656738281);
    EXPECT_DOUBLE_EQ(lane(row), 5 + tempoLane);
    EXPECT_DOUBLE_EQ(lane(row + 1), 5 + tempoLane);
    EXPECT_DOUBLE_EQ(lane(row + 2), 5) << "the ramp has ended";
}

// Runs at two scales, because the gap between pages and the widget size depend on the scale while
// the row positions are in layout units.
TEST(Pagination, RowsMoveToNewPages)
{
    for (double proportion : {1.0, 1.5}) {
        auto score = wholeNotes(300);
        pageSetup(*score)["scoreSizeProportion"] = proportion;
        auto page = pageFor(score);
        page->relayout(false, -1);
        ASSERT_GT(page->pageRects().size(), 2u) << proportion;
        for (std::size_t k = 1; k < page->pageRects().size(); ++k) {
            // The gap is 10 units after scaling, so it is divided by the scale here: 10 at scale
            // 1, about 6.67 at 1.5.
            EXPECT_NEAR(page->pageRects()[k].y(), page->pageRects()[k - 1].bottom() + 10 / page->metrics().pageScale, 1e-9);
            EXPECT_EQ(page->pageRects()[k].width(), page->pageRects()[0].width());
        }
        std::size_t previousPage = 0;
        for (std::size_t r = 0; r < page->systemRows().size(); ++r) {
            const SystemRow& row = page->systemRows()[r];
            const QRectF& p = page->pageRects()[row.pageIndex];
            // The small tolerance absorbs rounding from adding up many row heights.
            EXPECT_LE(row.bottom, p.bottom() - page->metrics().marginBottom + 1e-9) << r;
            // Row 0 is left out because the header stands above it. A later row that opens a page
            // must be on the very next page and start right at the top margin.
            if (r > 0 && row.pageIndex != previousPage) {
                EXPECT_EQ(row.pageIndex, previousPage + 1);
                EXPECT_DOUBLE_EQ(row.top, p.y() + page->metrics().marginTop) << "no gap above the first row of a page";
            }
            previousPage = row.pageIndex;
        }
        // The last page is the one that holds the last row, so no empty page trails behind.
        EXPECT_EQ(page->pageRects().back().bottom(), page->pageRects()[page->systemRows().back().pageIndex].bottom());
        const QSize size = page->size();
        EXPECT_EQ(size.height(), static_cast<int>(std::lround(page->pageRects().back().bottom() * page->metrics().pageScale + 24)));
    }
}

// Paper 50 mm high is too short for even one row. Each row is moved to a new page once and then
// stays there although it still does not fit; moving it until it fits would never end.
TEST(Pagination, RowsTallerThanAPageAreNotMovedAgain)
{
    auto score = wholeNotes(30);
    pageSetup(*score)["pageSize"]["y"] = 50;
    auto page = pageFor(score);
    page->relayout(false, -1);
    ASSERT_FALSE(page->systemRows().empty());
    // Confirms the premise, that a row is taller than the space between the margins.
    EXPECT_GT(page->systemRows()[0].bottom - page->systemRows()[0].top, page->pageRects()[0].height() - page->metrics().marginTop - page->metrics().marginBottom);
    EXPECT_EQ(page->systemRows()[0].pageIndex, 1u) << "the header occupies the first page's top";
    // Page 0 keeps only the header and each row has a page of its own, which makes one page more
    // than rows.
    EXPECT_EQ(page->pageRects().size(), page->systemRows().size() + 1);
    for (std::size_t r = 0; r < page->systemRows().size(); ++r)
        EXPECT_EQ(page->systemRows()[r].pageIndex, r + 1);
}

// A system of three tracks is three consecutive rows, and a page break may fall only between
// systems.
TEST(Pagination, MultitrackSystemsMoveWhole)
{
    auto score = wholeNotes(60, 3);
    auto page = pageFor(score);
    page->setMultitrack(true);
    page->relayout(false, -1);
    ASSERT_EQ(page->systemRows().size(), page->rowBarLayouts().size());
    ASSERT_EQ(page->systemRows().size() % 3, 0u);
    ASSERT_GT(page->pageRects().size(), 1u);
    // Steps from system to system. Comparing the first and last row is enough, since the middle
    // one lies between them, and the last row's bottom stands for the whole system.
    for (std::size_t r = 0; r < page->systemRows().size(); r += 3) {
        EXPECT_EQ(page->systemRows()[r].pageIndex, page->systemRows()[r + 2].pageIndex) << r;
        EXPECT_LE(page->systemRows()[r + 2].bottom, page->pageRects()[page->systemRows()[r].pageIndex].bottom() - page->metrics().marginBottom + 1e-9);
    }
}

// With caches kept, a relayout must give the same rows without computing any bar spacing again.
TEST(Relayout, KeptCachesReuseEverySystem)
{
    auto score = wholeNotes(40, 2);
    auto page = pageFor(score);
    page->setMultitrack(true);
    page->relayout(false, -1);
    // The copy shares its data with the page's layouts, which lets isSharedWith tell reused
    // layouts from recomputed ones with equal contents.
    const auto before = page->rowBarLayouts();
    const auto rows = page->systemRows();
    // The count is compared with this earlier reading, not with a fixed number, because previous
    // layouts have already raised it.
    const long long spaced = barSpacingCount();
    page->relayout(true, 0);
    EXPECT_EQ(barSpacingCount(), spaced);
    ASSERT_EQ(page->rowBarLayouts().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(page->rowBarLayouts()[i].isSharedWith(before[i])) << i;
    ASSERT_EQ(page->systemRows().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_DOUBLE_EQ(page->systemRows()[i].tabTop, rows[i].tabTop) << i;

    // Also proves that the counter moves at all, without which the equality above would mean
    // nothing.
    page->relayout(false, -1);
    EXPECT_GT(barSpacingCount(), spaced) << "a full relayout spaces again";
}

// Chord names take a lane of 14 units whose place depends on the settings: above the staves,
// between notation and tablature, or under the tablature when notation is off. Only the gap that
// holds the lane grows.
TEST(Rows, ChordLaneAboveOrBelowTheStaves)
{
    struct Case {
        const char* name;
        bool notation, diagramsInScore, diagramsAreBelow;
    } cases[] = {
        {"names above the staves", true, true, false},
        {"names below the notation", true, false, true},
        {"names below the tablature", false, false, true},
    };
    for (const Case& c : cases) {
        auto score = wholeNotes(1);
        score->tracks[0].bars[0].beats[0].chordName = "Am";
        Json& settings = songOf(*score)["tracks"][0]["settings"];
        settings["notation"] = c.notation;
        settings["diagramsInScore"] = c.diagramsInScore;
        settings["diagramsAreBelow"] = c.diagramsAreBelow;
        auto page = pageFor(score);
        page->relayout(false, -1);
        ASSERT_EQ(page->systemRows().size(), 1u) << c.name;
        const SystemRow& row = page->systemRows()[0];
        const double ss = page->metrics().staffSpace, tab = 5 * page->metrics().tabLineSpacing;
        const double chord = 14;  // a name without a diagram at the default size
        if (!c.diagramsAreBelow) {
            // The lane and 3 units replace the usual gap of 5, so the staff starts 17 below the
            // row's top.
            EXPECT_DOUBLE_EQ(row.notationTop - row.top, chord + 3) << c.name;
            EXPECT_DOUBLE_EQ(row.chordY, row.top) << c.name;
            EXPECT_DOUBLE_EQ(row.tabTop, row.notationTop + 4 * ss + 22) << c.name;
        } else if (c.notation) {
            // No text or marker above: the staff keeps its wider gap of 5.
            EXPECT_DOUBLE_EQ(row.notationTop - row.top, 5) << c.name;
            // Names start 10 below the notation staff and push the tablature down by their height,
            // from 22 to 36 units.
            EXPECT_DOUBLE_EQ(row.chordY, row.notationTop + 4 * ss + 10) << c.name;
            EXPECT_DOUBLE_EQ(row.tabTop, row.notationTop + 4 * ss + 22 + chord) << c.name;
            EXPECT_DOUBLE_EQ(row.belowNotationY, row.notationTop + 4 * ss + 20 + chord) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(row.tabTop - row.top, 12) << c.name;
            // Without notation the names start 12 below the last string and the row ends 12 below
            // them: 12 + 14 + 12 = 38 instead of the usual 24.
            EXPECT_DOUBLE_EQ(row.chordY, row.tabTop + tab + 12) << c.name;
            EXPECT_DOUBLE_EQ(row.bottom, row.tabTop + tab + 12 + chord + 12) << c.name;
        }
    }
}
