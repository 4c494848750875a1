/*
 * Checks how several tracks are laid out in common systems. The bars of each listed track are
 * spaced in that track's cache, merged into one grid of shared columns, broken into systems and
 * fitted to the width. Multi owns the caches and the grid, so repeated runs on one object show
 * what is reused, while a new object starts from nothing. The spacing counter and the sharing of
 * list data tell reuse from an equal result computed again. Parallel layout is a global switch, so
 * a test that turns it off must turn it on again.
 */
#include "layout_support.h"
#include "view/barspacing.h"
#include "view/glyphs.h"
#include "view/multitracklayout.h"
#include "view/tracklayout.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

struct Multi {
    // Keyed by track index. Both the caches and the grid outlive a run, which is what lets the
    // next one reuse them.
    std::map<int, LayoutSpacingCache> caches;
    MergedGridCache grid;
    // Placeholder beat and its bar; null and -1 mean none. The beat is not owned and must live as
    // long as the runs that use it.
    const Beat* tail = nullptr;
    int tailBar = -1;

    LayoutResult run(const Score& s, const std::vector<int>& tracks, int width, bool singleLine = false,
                     bool keep = true)
    {
        const std::vector<bool> tab(s.tracks.size(), true);
        // The first listed track counts as the current one, or track 0 when the list is empty.
        // With keep off, null is passed for both caches and the call has to manage with local
        // ones.
        return layoutTracks(s, tracks, width, tracks.empty() ? 0 : tracks.front(), tail, tailBar, singleLine, nullptr,
                            keep ? &caches : nullptr, musicFamily(), 100, keep ? &grid : nullptr, 0, tab);
    }
};

// Two tracks whose beats fall on different ticks.
Score twoTracks(int bars)
{
    Track a = guitar(bars);
    fillBars(a, 8, 8);
    Track b = guitar(bars);
    // These values fill the bar, 240 + 480 + 240 + 1920 + 960 = 3840, with beats at 0, 240, 720,
    // 960 and 2880. The other track's eighths fall on multiples of 480, so 240 and 720 are new and
    // the merged bar has 8 + 2 = 10 columns.
    for (Bar& bar : b.bars) {
        addBeat(bar, 16, {{1, 1}});
        addBeat(bar, 8, {{1, 2}});
        addBeat(bar, 16, {{1, 3}});
        addBeat(bar, 2, {{1, 4}});
        addBeat(bar, 4, {{1, 5}});
    }
    return scoreOf({a, b});
}

// Compares by value, so two layouts computed separately can be equal; sharing is tested apart with
// isSharedWith.
bool sameSystems(const LayoutResult& a, const LayoutResult& b)
{
    if (a.width != b.width || a.systems.size() != b.systems.size())
        return false;
    for (std::size_t i = 0; i < a.systems.size(); ++i)
        if (a.systems[i] != b.systems[i])
            return false;
    return true;
}

}  // namespace

TEST(MultiTrackLayout, EmptyScores)
{
    Multi m;
    const Score none = scoreOf({guitar(0), guitar(0)});
    EXPECT_TRUE(m.run(none, {0, 1}, 50).systems.empty());
    // A requested width below 80 is raised to 80, while 500 is kept. A single line takes the width
    // of its bars, which is 0 when there are none.
    EXPECT_EQ(m.run(none, {0, 1}, 50).width, 80);
    EXPECT_EQ(m.run(none, {0, 1}, 500).width, 500);
    EXPECT_EQ(m.run(none, {0, 1}, 500, true).width, 0);

    // No listed track: every bar is a bare closing part.
    const Score bars = scoreOf({guitar(2)});
    const LayoutResult r = m.run(bars, {}, 500);
    ASSERT_EQ(r.systems.size(), 1u);
    EXPECT_EQ(r.systems[0][0].width, 18);
    EXPECT_TRUE(r.systems[0][0].beatX.empty());
}

TEST(MultiTrackLayout, SecondCallReusesEverySystem)
{
    const Score s = twoTracks(12);
    Multi m;
    const LayoutResult first = m.run(s, {0, 1}, 700);
    // At least two systems are needed, or the check that the untouched ones are kept would be
    // empty.
    ASSERT_GT(first.systems.size(), 1u);
    const long long spaced = barSpacingCount();
    const LayoutResult second = m.run(s, {0, 1}, 700);
    EXPECT_EQ(barSpacingCount(), spaced);
    ASSERT_EQ(second.systems.size(), first.systems.size());
    // QList copies share their data until one is changed, so shared data means the system was
    // handed out again and not merely rebuilt with equal values.
    for (std::size_t i = 0; i < first.systems.size(); ++i)
        EXPECT_TRUE(second.systems[i].isSharedWith(first.systems[i])) << i;

    // A width change keeps the grid and rebuilds the systems.
    const std::vector<BarLayout> grid = m.grid.grid;
    const LayoutResult wider = m.run(s, {0, 1}, 900);
    EXPECT_EQ(m.grid.grid, grid);
    EXPECT_EQ(barSpacingCount(), spaced);
    EXPECT_FALSE(wider.systems[0].isSharedWith(first.systems[0]));

    // One invalid bar re-spaces that bar and rebuilds its system only.
    const LayoutResult before = m.run(s, {0, 1}, 700);
    // Only track 1's entry for the last bar is dropped. Track 0 keeps its spacing for that bar,
    // hence exactly one more spacing; as the score is unchanged, the new system is equal in value
    // but no longer shared.
    m.caches[1].valid[s.barCount - 1] = 0;
    const LayoutResult edited = m.run(s, {0, 1}, 700);
    EXPECT_EQ(barSpacingCount(), spaced + 1);
    EXPECT_TRUE(sameSystems(edited, first));
    for (std::size_t i = 0; i + 1 < before.systems.size(); ++i)
        EXPECT_TRUE(edited.systems[i].isSharedWith(before.systems[i])) << i;
    EXPECT_FALSE(edited.systems.back().isSharedWith(before.systems.back()));
}

TEST(MultiTrackLayout, MergedGridHonoursEveryTrack)
{
    const Score s = twoTracks(6);
    Multi m;
    const LayoutResult r = m.run(s, {0, 1}, 800);
    ASSERT_GT(r.systems.size(), 1u);
    for (const BarLayout& merged : m.grid.grid) {
        std::set<int> ticks;
        for (int t : {0, 1})
            for (const auto& [tick, x] : m.caches[t].bars[merged.bar].beatX)
                ticks.insert(tick);
        std::set<int> columns;
        for (const auto& [tick, x] : merged.beatX)
            columns.insert(tick);
        // The merged bar has exactly the union of the tracks' ticks: none is lost and none is made
        // up.
        EXPECT_EQ(columns, ticks) << "bar " << merged.bar;
        // Even columns that come from different tracks keep at least 12 units between them; the
        // small tolerance absorbs rounding.
        for (auto it = std::next(merged.beatX.begin()); it != merged.beatX.end(); ++it)
            EXPECT_GE(it->second - std::prev(it)->second, 12 - 1e-9);
        EXPECT_GE(merged.contentStart, m.caches[0].bars[merged.bar].contentStart);
    }
    // Later systems start 22 units further into their first bar.
    for (std::size_t i = 1; i < r.systems.size(); ++i) {
        const BarLayout& first = r.systems[i].front();
        EXPECT_DOUBLE_EQ(first.contentStart, m.grid.grid[first.bar].contentStart + 22) << i;
    }
    // Every system but the last fills the width; the last is not stretched.
    for (std::size_t i = 0; i + 1 < r.systems.size(); ++i)
        EXPECT_NEAR(r.systems[i].back().x + r.systems[i].back().width, 800, 1e-6) << i;
    const QList<BarLayout>& last = r.systems.back();
    double natural = 0;
    for (const BarLayout& b : last)
        natural += m.grid.grid[b.bar].width + (&b == &last.front() ? 22 : 0);
    // The last system may be squeezed but not widened, so its natural width, with the 22 units of
    // its first bar, is an upper limit.
    EXPECT_LE(last.back().x + last.back().width, natural + 1e-6);
}

TEST(MultiTrackLayout, PlaceholderColumnIsMerged)
{
    Score s = twoTracks(2);
    Bar& bar = s.tracks[0].bars[1];
    // Three eighths remain, at 0, 480 and 960, and the placeholder goes to 1440. The other track
    // has no beat there, so a column on that tick can come only from the placeholder.
    bar.beats.resize(3);
    Beat tail = bar.beats.back();
    tail.start += 480;
    tail.notes.clear();
    Multi m;
    m.tail = &tail;
    m.tailBar = 1;
    m.run(s, {0, 1}, 1000);
    EXPECT_TRUE(m.grid.grid[1].beatX.count(tail.start));
    EXPECT_TRUE(m.caches[0].bars[1].beatX.count(tail.start));
    EXPECT_FALSE(m.caches[1].bars[1].beatX.count(tail.start)) << "only the current track gets the placeholder";
}

TEST(MultiTrackLayout, ParallelJobsGiveTheSerialResult)
{
    const Score s = twoTracks(512);
    Multi parallel, serial;
    const LayoutResult a = parallel.run(s, {0, 1}, 900);
    // The flag describes the latest run, so it has to be read before the serial one starts.
    EXPECT_TRUE(lastTrackLayoutRanParallel());
    setParallelTrackLayout(false);
    const LayoutResult b = serial.run(s, {0, 1}, 900);
    EXPECT_FALSE(lastTrackLayoutRanParallel());
    // Switched back before the comparisons, so that the tests after this one run with parallel
    // layout again.
    setParallelTrackLayout(true);
    EXPECT_TRUE(sameSystems(a, b));
    EXPECT_EQ(parallel.grid.grid, serial.grid.grid);
    for (int t : {0, 1}) {
        // The caches must match as well as the systems, since later runs build on them.
        EXPECT_EQ(parallel.caches[t].bars, serial.caches[t].bars);
        EXPECT_EQ(parallel.caches[t].valid, serial.caches[t].valid);
    }
}

TEST(MultiTrackLayout, SmallOrUnorderedWorkRunsSerially)
{
    // Two tracks of 512 bars, 1024 track-bars, run in parallel. Each case breaks one condition: a
    // single track stays serial even at 1024 bars, 2 * 511 = 1022 is too little work, and the list
    // has to be strictly increasing. A track listed twice would otherwise give two jobs the same
    // cache entry.
    struct Case {
        const char* name;
        int bars;
        std::vector<int> tracks;
    } cases[] = {
        {"one track", 1024, {0}},
        {"1022 track-bars", 511, {0, 1}},
        {"decreasing list", 512, {1, 0}},
        {"repeated track", 512, {0, 0}},
    };
    for (const Case& c : cases) {
        const Score s = twoTracks(c.bars);
        Multi m;
        m.run(s, c.tracks, 900);
        EXPECT_FALSE(lastTrackLayoutRanParallel()) << c.name;
    }
    const Score s = twoTracks(512);
    Multi local;
    local.run(s, {0, 1}, 900, false, false);
    EXPECT_TRUE(lastTrackLayoutRanParallel()) << "a call-local cache map is filled before the jobs start";
}

TEST(MultiTrackLayout, GlyphPathsMatchAcrossThreads)
{
    const QString family = musicFamily();
    const QPainterPath gui = glyphPath(family, QChar(glyph::sharp), glyph::noteAccidentalSize);
    // result() waits for the pool thread, so the family captured by reference is still alive while
    // the lambda runs.
    const QPainterPath pool =
        QtConcurrent::run([&] { return glyphPath(family, QChar(glyph::sharp), glyph::noteAccidentalSize); }).result();
    // Two empty paths would compare equal too, so the glyph must have been found.
    EXPECT_FALSE(gui.isEmpty());
    EXPECT_EQ(pool, gui);
}

TEST(MultiTrackLayout, LineBreaksFollowTheCurrentTrack)
{
    // Bar widths of the merged grid at natural size, to pick a width that
    // holds one bar (with the room later systems open with) but never two.
    const Score plain = twoTracks(4);
    Multi probe;
    probe.run(plain, {0, 1}, 100000000);
    double widest = 0;
    for (const BarLayout& b : probe.grid.grid)
        widest = std::max(widest, b.width);
    // The cast drops the fraction, less than one unit; adding 2 makes sure that the widest bar
    // still fits together with the 22 units of opening room.
    const int oneBar = static_cast<int>(widest + 22) + 2;

    // Line break 1 ends the system after the bar and 2 forbids a break there. In the third case
    // bars 0 and 1 stay together although only one fits, and bars 2 and 3 follow alone. Track 0 is
    // the current one throughout, so the same settings on track 1 change nothing.
    struct Case {
        const char* name;
        int track, bar, lineBreak, width;
        std::vector<int> systems;
    } cases[] = {
        {"break after bar 1", 0, 1, 1, 100000000, {2, 2}},
        {"another track's break is ignored", 1, 1, 1, 100000000, {4}},
        {"no break after bar 0 keeps bar 1 on the overfull line", 0, 0, 2, oneBar, {2, 1, 1}},
        {"another track's no-break is ignored", 1, 0, 2, oneBar, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Score s = twoTracks(4);
        s.tracks[static_cast<std::size_t>(c.track)].bars[static_cast<std::size_t>(c.bar)].lineBreak = c.lineBreak;
        Multi m;
        const LayoutResult r = m.run(s, {0, 1}, c.width);
        std::vector<int> sizes;
        for (const auto& system : r.systems)
            sizes.push_back(static_cast<int>(system.size()));
        EXPECT_EQ(sizes, c.systems) << c.name;
    }
}

TEST(MultiTrackLayout, OversizedBarsAndSingleLine)
{
    const Score s = twoTracks(3);
    Multi m;
    // A bar wider than the width has a system of its own, squeezed at most to 1 %.
    const LayoutResult narrow = m.run(s, {0, 1}, 10);
    EXPECT_EQ(narrow.width, 80);
    ASSERT_EQ(narrow.systems.size(), 3u);
    for (std::size_t i = 0; i < narrow.systems.size(); ++i) {
        const BarLayout& placed = narrow.systems[i].front();
        const BarLayout& grid = m.grid.grid[static_cast<std::size_t>(placed.bar)];
        const double room = i > 0 ? 22 : 0;
        // Everything outside the content keeps its size: the part before the first column, the
        // closing part and the room of later systems.
        const double fixed = grid.contentStart + grid.width - grid.contentEnd + room;
        // Only the content shrinks. With 50 fixed units and 120 of content the factor is (80 - 50)
        // / 120 = 0.25; with 90 fixed units it would be negative, and 0.01 applies instead.
        const double factor = std::max(0.01, (80 - fixed) / (grid.width + room - fixed));
        EXPECT_NEAR(placed.contentEnd - placed.contentStart, (grid.contentEnd - grid.contentStart) * factor, 1e-9)
            << i;
    }

    // Single line: one system at natural spacing, as wide as its bars.
    const LayoutResult line = m.run(s, {0, 1}, 300, true);
    ASSERT_EQ(line.systems.size(), 1u);
    double natural = 0;
    for (const BarLayout& b : m.grid.grid)
        natural += b.width;
    // The requested 300 is ignored here: the line is neither squeezed nor stretched, and no
    // opening room is added because no second system follows.
    EXPECT_NEAR(line.width, natural, 1e-9);
    for (const BarLayout& b : line.systems[0])
        EXPECT_EQ(b.beatX, m.grid.grid[static_cast<std::size_t>(b.bar)].beatX);
}
