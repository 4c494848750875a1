/*
 * Checks how layOutTrack breaks a track into systems, sizes the bars and reuses cached bar
 * spacing. Most tests first lay the track out at a huge width without justification, which fills
 * the spacing cache, then read the fixed and content widths back from it. From those sums they
 * derive a page width just on one side of a break or compression limit and run the layout again.
 * The cache lives as long as the Layout helper, so the order of runs matters: a sum is meaningful
 * once a run has filled the bars.
 */
#include "layout_support.h"
#include "view/barspacing.h"
#include "view/tracklayout.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

// Far wider than the few bars laid out here, so with wrapping off and no justification the bars
// keep their natural widths.
constexpr int natural = 100000000;

// Holds what a test varies between runs, plus the cache those runs share. Changing a field affects
// the next run() while the bars already spaced stay in the cache.
struct Layout {
    LayoutSpacingCache cache;
    const Beat* tail = nullptr;
    int tailBar = -1;
    int noteSpacing = 100;
    int progressive = 0;

    LayoutResult run(const Track& t, int width, bool wrap, bool noJustify = false, bool cacheOnly = false)
    {
        return layOutTrack(t, width, true, true, tail, tailBar, true, noJustify, wrap, nullptr, &cache, musicFamily(),
                           noteSpacing, progressive, cacheOnly, true);
    }
    // Sums bars from up to but not including to, so fixedSum(0, 3) covers bars 0, 1 and 2. The
    // bars must already be in the cache.
    double fixedSum(int from, int to) const
    {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += cache.bars[i].fixedWidth;
        return s;
    }
    double contentSum(int from, int to) const
    {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += cache.bars[i].contentWidth;
        return s;
    }
};

// The right edge of the last bar; the system must not be empty, since back() needs an element.
double systemWidth(const QList<BarLayout>& system)
{
    return system.back().x + system.back().width;
}

std::vector<int> systemSizes(const LayoutResult& r)
{
    std::vector<int> out;
    for (const auto& s : r.systems)
        out.push_back(static_cast<int>(s.size()));
    return out;
}

}  // namespace

TEST(TrackLayout, NaturalLayoutIsOneSystemOfNaturalWidths)
{
    Track t = guitar(5);
    fillBars(t, 8, 8);
    Layout l;
    const LayoutResult r = l.run(t, natural, false, true);
    ASSERT_EQ(r.systems.size(), 1u);
    ASSERT_EQ(r.systems[0].size(), 5);
    EXPECT_NEAR(r.width, l.fixedSum(0, 5) + l.contentSum(0, 5), 1e-6);
    double x = 0;
    for (const BarLayout& b : r.systems[0]) {
        EXPECT_NEAR(b.x, x, 1e-9);
        EXPECT_NEAR(b.width, l.cache.bars[b.bar].fixedWidth + l.cache.bars[b.bar].contentWidth, 1e-9);
        EXPECT_EQ(b.endTick, t.bars[b.bar].start + t.bars[b.bar].length);
        x += b.width;
    }
}

TEST(TrackLayout, CompressesALineThatFitsTheEstimate)
{
    Track t = guitar(3);
    fillBars(t, 8, 8);
    Layout l;
    l.run(t, natural, false, true);
    const double f = l.fixedSum(0, 3), x = l.contentSum(0, 3);
    // At 0.92 of the content width the bars are too wide uncompressed but still pass the 0.88
    // estimate, so all three stay on one line and get squeezed.
    const int width = static_cast<int>(f + 0.92 * x);  // over at natural size, under 0.88
    const LayoutResult r = l.run(t, width, true);
    ASSERT_EQ(systemSizes(r), std::vector<int>{3});
    // Compression takes from the content alone: the fixed part f keeps its size, and the rest of
    // the width is shared out over x.
    const double factor = (width - f) / x;
    EXPECT_LT(factor, 1);
    EXPECT_NEAR(systemWidth(r.systems[0]), f + factor * x, 1e-6);
    EXPECT_EQ(r.width, width);

    // Room to spare: the last system is not stretched.
    const LayoutResult wide = l.run(t, static_cast<int>(f + 2 * x), true);
    ASSERT_EQ(systemSizes(wide), std::vector<int>{3});
    EXPECT_NEAR(systemWidth(wide.systems[0]), f + x, 1e-6);
}

TEST(TrackLayout, DenseNeighboursUseTheTighterEstimate)
{
    // Two bars of sixteen sixteenths are dense (more than 11 columns); the
    // placeholder's own column does not make a bar dense.
    struct Case {
        const char* name;
        bool placeholderColumn;
        std::vector<int> systems;
    } cases[] = {{"two dense bars", false, {2}}, {"placeholder column", true, {1, 1}}};
    for (const Case& c : cases) {
        Track t = guitar(2);
        fillBars(t, 16, 16);
        Layout l;
        Beat tail;
        if (c.placeholderColumn) {
            // Bar 1 holds eleven sixteenths and the placeholder on the twelfth.
            t.bars[1].beats.resize(11);
            tail = t.bars[1].beats.back();
            // One sixteenth is 240 ticks, so the placeholder lands right after the eleventh beat
            // and makes a twelfth column.
            tail.start += 240;
            tail.notes.clear();
            l.tail = &tail;
            l.tailBar = 1;
        } else {
            // Twelve real beats give the same column count as the other case, so the two differ
            // only in whether the last column is a placeholder.
            t.bars[1].beats.resize(12);
        }
        l.run(t, natural, false, true);
        ASSERT_EQ(l.cache.bars[1].beatX.size(), 12u) << c.name;
        const double f = l.fixedSum(0, 2), x = l.contentSum(0, 2);
        // 0.83 lies below the 0.88 of ordinary bars, so both bars share a line only if the tighter
        // estimate applies.
        const LayoutResult r = l.run(t, static_cast<int>(f + 0.83 * x), true);
        EXPECT_EQ(systemSizes(r), c.systems) << c.name;
    }
}

TEST(TrackLayout, LineBreakMarksAndOversizedBars)
{
    Track t = guitar(4);
    fillBars(t, 8, 8);
    Layout l;
    l.run(t, natural, false, true);
    // The cast cuts off the fraction; the 2 extra units make sure one bar still fits.
    const int oneBar = static_cast<int>(l.fixedSum(0, 1) + l.contentSum(0, 1)) + 2;

    // A mark of 1 ends the system after its bar, even with room left for all four.
    t.bars[1].lineBreak = 1;
    EXPECT_EQ(systemSizes(l.run(t, natural, true)), (std::vector<int>{2, 2}));
    t.bars[1].lineBreak = 0;
    // A mark of 2 keeps the next bar on the same system, although this width holds just one bar.
    t.bars[0].lineBreak = 2;
    EXPECT_EQ(systemSizes(l.run(t, oneBar, true)), (std::vector<int>{2, 1, 1}));
    t.bars[0].lineBreak = 0;

    // A width of 10 is raised to 80, and a bar too wide for that still gets a system to itself.
    const LayoutResult narrow = l.run(t, 10, true);
    EXPECT_EQ(narrow.width, 80);
    ASSERT_EQ(systemSizes(narrow), (std::vector<int>{1, 1, 1, 1}));
    for (const auto& system : narrow.systems) {
        const BarSpacing& s = l.cache.bars[system[0].bar];
        // Systems after the first open with 22 units of room for the clefs.
        const double clefRoom = system[0].bar > 0 ? 22.0 : 0.0;
        // The factor has a floor of 0.01, so content keeps a positive width even when fixed parts
        // and clef room use up all 80 units.
        const double factor = std::max(0.01, (80 - s.fixedWidth - clefRoom) / s.contentWidth);
        EXPECT_NEAR(system[0].contentEnd - system[0].contentStart, s.contentWidth * factor, 1e-9);
        EXPECT_NEAR(system[0].contentStart, s.contentStart + clefRoom, 1e-9);
    }
}

TEST(TrackLayout, EmptyTracksAndCacheOnlyCalls)
{
    const Track empty = guitar(0);
    Layout l;
    EXPECT_EQ(l.run(empty, 500, false).width, 0);
    EXPECT_EQ(l.run(empty, 500, true).width, 500);
    EXPECT_TRUE(l.run(empty, 500, true).systems.empty());

    Track t = guitar(3);
    fillBars(t, 4, 4);
    // A cache-only call spaces the three bars and stops before building systems, returning the
    // width it was given.
    const LayoutResult r = l.run(t, 500, false, true, true);
    EXPECT_TRUE(r.systems.empty());
    EXPECT_EQ(r.width, 500);
    EXPECT_EQ(l.cache.valid, std::vector<char>(3, 1));
}

TEST(TrackLayout, SpacingCacheSpacesOnlyWhatChanged)
{
    Track t = guitar(6);
    fillBars(t, 8, 8);
    Layout l;
    // Returns how many bars a call spaced, as the difference of a running counter, so earlier work
    // does not count.
    auto spaced = [&](auto&& call) {
        const long long before = barSpacingCount();
        call();
        return barSpacingCount() - before;
    };
    EXPECT_EQ(spaced([&] { l.run(t, 600, true); }), 6);
    EXPECT_EQ(spaced([&] { l.run(t, 600, true); }), 0);
    // The page width is not part of the cache key, whereas the note spacing changed next is.
    EXPECT_EQ(spaced([&] { l.run(t, 900, true); }), 0);
    l.noteSpacing = 150;
    EXPECT_EQ(spaced([&] { l.run(t, 600, true); }), 6);
    // Clearing one bar's flag respaces that bar alone.
    l.cache.valid[3] = 0;
    EXPECT_EQ(spaced([&] { l.run(t, 600, true); }), 1);
    EXPECT_EQ(spaced([&] { layOutTrack(t, 600, true, true, nullptr, -1, true, false, true, nullptr, &l.cache,
                                       musicFamily(), 150, 0, false, false); }),
              6)
        << "the tablature flag is part of the key";
    EXPECT_EQ(spaced([&] { layOutTrack(t, 600, true, true, nullptr, -1, true, false, true, nullptr, nullptr,
                                       musicFamily(), 150, 0, false, true); }),
              6)
        << "no cache spaces everything";
}
