/*
 * Checks that a score too large for a Qt widget is drawn at a smaller scale instead of being
 * clamped by Qt, whose limit is 16777215 pixels per side. One test feeds sizes straight to
 * fittedScale, the other lays out 30000 bars in one horizontal row while a message handler counts
 * Qt's warnings.
 */
#include "layout_support.h"
#include "view/rowgeometry.h"
#include "view/scorepage.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

int warnings = 0;
QtMessageHandler previousHandler = nullptr;

// Messages still reach the earlier handler, so counting hides nothing from the test log.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        ++warnings;
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

TEST(WidgetSize, ScaleIsLoweredOnlyWhenTheLimitIsPassed)
{
    // At scale 3, a width of 6000000 would need 18000000 pixels, so the scale drops to 16777214 /
    // 6000000, about 2.796. The margin counts on both sides and isn't scaled: 36 takes 72 pixels
    // off the room.
    struct Case {
        double scale, width, height, margin, expected;
    } cases[] = {
        {1.0, 1000, 1000, 12, 1.0},
        {3.0, 6000000, 1000, 0, (16777215 - 1) / 6000000.0},
        {3.0, 1000, 7000000, 36, (16777215 - 1 - 72) / 7000000.0},
        {2.0, 8388000, 8388000, 0, 2.0},
        {2.0, 8389000, 100, 0, (16777215 - 1) / 8389000.0},
    };
    for (const Case& c : cases) {
        const double s = fittedScale(c.scale, c.width, c.height, c.margin, c.margin);
        EXPECT_DOUBLE_EQ(s, c.expected) << c.width << " x " << c.height;
        EXPECT_LE(roundedPixels(c.width * s + 2 * c.margin), 16777215);
        EXPECT_LE(roundedPixels(c.height * s + 2 * c.margin), 16777215);
    }
    EXPECT_EQ(roundedPixels(2.5), 3);
    EXPECT_EQ(roundedPixels(-2.5), -3);
}

TEST(WidgetSize, LongHorizontalScoreStaysInsideQtsLimit)
{
    auto score = documentScore({guitar(30000)});
    fillBars(score->tracks[0], 4, 4);
    auto page = pageFor(score);
    // Each setter call changes one value and passes the current others back, so the page ends up
    // with page mode off and horizontal mode on.
    page->setLayoutModes(false, page->layoutMode().verticalMode, page->layoutMode().horizontalMode);
    page->setLayoutModes(page->layoutMode().pageMode, page->layoutMode().verticalMode, true);
    page->setSpacing(3.0, page->spacing().noteSpacingPercent, page->spacing().progressiveScalingPercent);
    page->setSpacing(page->spacing().zoom, 200, page->spacing().progressiveScalingPercent);
    page->setViewportSize(1200, page->viewportSize().height());
    page->setViewportSize(page->viewportSize().width(), 700);

    // Reset right before the layout, so that warnings from the setup don't count.
    warnings = 0;
    previousHandler = qInstallMessageHandler(countWarnings);
    page->relayout(false, -1);
    qInstallMessageHandler(previousHandler);

    EXPECT_EQ(warnings, 0) << "Qt clamps an oversized widget with a warning";
    EXPECT_GT(page->naturalLayoutWidth() * 3.0, 16777215.0) << "the fixture must pass the limit at the chosen zoom";
    EXPECT_LE(page->width(), 16777215);
    // The lower bound catches a scale reduced further than the limit requires.
    EXPECT_GT(page->width(), 16000000) << "the largest scale that fits";
    EXPECT_DOUBLE_EQ(page->spacing().zoom, 3.0) << "the zoom setting stays";
    EXPECT_LT(page->scale(), 3.0);
    const auto last = page->barRect(29999);
    ASSERT_TRUE(last.has_value());
    EXPECT_GT(std::get<0>(*last), 0);
    EXPECT_LE(std::get<1>(*last), page->width());
    const QRectF widget = page->toWidgetRect(page->pageRects().back());
    EXPECT_LE(widget.right(), page->width() + 1);
}
