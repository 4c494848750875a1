/*
 * Checks how the bars of one system are stretched or compressed and then set side by side. Each
 * test builds bar layouts with a fixed opening and closing part, lets justifySystem change the
 * list in place, and compares column offsets, content ends, widths and bar positions with
 * hand-worked numbers.
 */
#include "view/justify.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlo;

namespace {

// A bar with an opening of 10, columns at the given offsets, content ending
// at `contentEnd` and a closing part of 5.
BarLayout makeBar(int index, std::initializer_list<double> columns, double contentEnd)
{
    BarLayout b;
    b.bar = index;
    b.contentStart = 10;
    // The ticks serve as ordered keys for the columns: bar 0 uses 960, 1920 and so on, one quarter
    // apart.
    int tick = 960 + index * 3840;
    for (double x : columns) {
        b.beatX[tick] = x;
        tick += 960;
    }
    b.contentEnd = contentEnd;
    b.width = contentEnd + 5;
    return b;
}

std::vector<double> columns(const BarLayout& b)
{
    std::vector<double> xs;
    for (const auto& [t, x] : b.beatX)
        xs.push_back(x);
    return xs;
}

}  // namespace

TEST(Justify, FactorOnePlacesBarsSideBySide)
{
    // The widths are 55, 30 and 45, so the bars must land at 0, 55 and 85. The third bar has no
    // columns and still takes its space.
    QList<BarLayout> bars{makeBar(0, {10, 30}, 50), makeBar(1, {10}, 25), makeBar(2, {}, 40)};
    const QList<BarLayout> before = bars;
    justifySystem(bars, 1.0, 1.0);
    double x = 0;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        EXPECT_DOUBLE_EQ(bars[i].x, x);
        EXPECT_EQ(columns(bars[i]), columns(before[i]));
        EXPECT_DOUBLE_EQ(bars[i].contentEnd, before[i].contentEnd);
        EXPECT_DOUBLE_EQ(bars[i].width, before[i].width);
        x += bars[i].width;
    }
}

TEST(Justify, ProportionalScalingAroundContentStart)
{
    struct Case {
        double factor;
        double progressive;
    };
    // Compression is always proportional; so is a stretch without progressive scaling.
    for (const Case c : {Case{0.5, 0.0}, Case{0.5, 1.0}, Case{2.0, 0.0}}) {
        QList<BarLayout> bars{makeBar(0, {10, 30}, 50), makeBar(1, {14}, 30)};
        justifySystem(bars, c.factor, c.progressive);
        EXPECT_DOUBLE_EQ(bars[0].contentStart, 10);
        // The column at 30 lies 20 beyond the content start, so it moves to 50 at factor 2 and to
        // 20 at factor 0.5.
        EXPECT_EQ(columns(bars[0]), (std::vector<double>{10, 10 + 20 * c.factor}));
        EXPECT_DOUBLE_EQ(bars[0].contentEnd, 10 + 40 * c.factor);
        EXPECT_DOUBLE_EQ(bars[0].width, bars[0].contentEnd + 5) << "the closing part keeps its size";
        EXPECT_DOUBLE_EQ(columns(bars[1])[0], 10 + 4 * c.factor);
        EXPECT_DOUBLE_EQ(bars[1].x, bars[0].width);
    }
}

TEST(Justify, ProgressiveStretchFavoursShortGaps)
{
    // One bar: gaps 0 (opening to first column), 20, 5 and the last gap 10.
    QList<BarLayout> bars{makeBar(0, {10, 30, 35}, 45)};
    const double content = 35;
    justifySystem(bars, 2.0, 1.0);
    const std::vector<double> xs = columns(bars[0]);
    const double extra20 = (xs[1] - xs[0]) - 20;
    const double extra5 = (xs[2] - xs[1]) - 5;
    // The gap of 5 weighs sqrt(20 x 5) = 10 and the gap of 20 weighs 20, so the short gap gains
    // more in relation to its size.
    EXPECT_NEAR(extra20, 2 * extra5, 1e-9) << "weights sqrt(20 g): 20 vs 10";
    const double extraLast = (bars[0].contentEnd - xs[2]) - 10;
    // The last gap weighs sqrt(20 x 10), about 14.14, and is damped by 0.45 to about 6.36.
    EXPECT_NEAR(extraLast, 0.45 * std::sqrt(200.0) / 10.0 * extra5, 1e-9);
    // The extra adds up to (factor - 1) x content.
    EXPECT_NEAR(bars[0].contentEnd - 10, 2 * content, 1e-9);

    // Above 1 the progressive value acts as 1.
    QList<BarLayout> clamped{makeBar(0, {10, 30, 35}, 45)};
    justifySystem(clamped, 2.0, 3.0);
    EXPECT_EQ(columns(clamped[0]), xs);
    EXPECT_DOUBLE_EQ(clamped[0].contentEnd, bars[0].contentEnd);
}

TEST(Justify, SharedListIsDetachedBeforeItChanges)
{
    QList<BarLayout> original{makeBar(0, {10, 30}, 50), makeBar(1, {10}, 25)};
    QList<BarLayout> copy = original;  // shares the data
    // The function writes into the list's elements. Without a detach first, the new positions
    // would appear in the original too, whose content end must stay 50 while the copy's becomes 10
    // + 2 x 40 = 90.
    justifySystem(copy, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(original[0].contentEnd, 50);
    EXPECT_DOUBLE_EQ(original[1].x, 0);
    EXPECT_DOUBLE_EQ(copy[0].contentEnd, 90);
    EXPECT_DOUBLE_EQ(copy[1].x, copy[0].width);
}
