/*
 * Checks what surrounds the music on a page: the prompt without a score, the page frame and
 * footer, the fallback staff, pixel snapping and the grouping of systems. Small guitar scores are
 * laid out and then painted into a recording device or a real image. Modes set through the test
 * probes have to be in place before relayout, since the layout is what the later painting uses.
 * Painters are closed before an image is read.
 */
#include "paint_support.h"

#include "view/scorepage.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;
using namespace tavlo::painttest;

namespace {

std::shared_ptr<Score> smallScore(int bars = 4)
{
    Track t = guitar(bars);
    fillBars(t, 4, 4);
    return documentScore({t});
}

// Rectangle outlines drawn with a black pen and no brush: the page frame.
int frameCalls(const RecordingDevice& device)
{
    int n = 0;
    // A cosmetic pen keeps its width in device pixels whatever the zoom, which together with the
    // black colour and missing brush tells the frame from other rectangles.
    for (const DrawCall* c : device.ofKind(DrawCall::Rect))
        if (c->brush.style() == Qt::NoBrush && c->pen.color() == QColor(Qt::black) && c->pen.isCosmetic())
            ++n;
    return n;
}

// The y values of the horizontal staff-colour lines drawn for a page.
std::set<double> staffLineYs(const RecordingDevice& device, const ScorePage& page)
{
    // The set merges pieces of one staff line drawn at the same height, so its size is the number
    // of lines. Strokes of 60 or less are too short to be counted as staff lines.
    std::set<double> ys;
    for (const DrawCall* c : device.ofKind(DrawCall::Line))
        if (c->pen.color() == page.colors().staffColor && c->line.dy() == 0 && c->line.length() > 60)
            ys.insert(c->line.y1());
    return ys;
}

}  // namespace

TEST(PageFrame, WithoutScoreShowsThePromptText)
{
    ScorePage page;
    page.testProbes().exportMode() = true;
    // There is no score to lay out, so the page rectangle is supplied by hand.
    page.testProbes().pages() = {QRectF(0, 0, 800, 1100)};
    QImage image(800, 1100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        page.render(&painter, QRectF(0, 0, 800, 1100));
    }
    // The sampled square covers y 80 to 99, directly above the baseline at 100 where the text
    // starts.
    EXPECT_GT(inkPixels(image, QRect(350, 80, 20, 20)), 0);
    RecordingDevice device;
    {
        QPainter painter(&device);
        page.render(&painter, QRectF(0, 0, 800, 1100));
    }
    ASSERT_EQ(device.texts(QStringLiteral("Open a Guitar Pro score")).size(), 1u);
    EXPECT_EQ(device.texts(QStringLiteral("Open a Guitar Pro score")).front()->position, QPointF(350, 100));
}

TEST(PageFrame, AreaOutsideEveryPageDrawsNothing)
{
    auto page = laidOutPage(smallScore(), true);
    ASSERT_FALSE(page->pageRects().empty());
    const QRectF& last = page->pageRects().back();
    // The area lies 500 beyond the last page's lower right corner, far enough that no page margin
    // reaches it.
    auto device = record(*page, QRectF(last.right() + 500, last.bottom() + 500, 50, 50));
    EXPECT_TRUE(device->calls.empty());

    // The screen route leaves the background untouched there too.
    page->testProbes().exportMode() = false;
    page->relayout(false, -1);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    {
        QPainter painter(&image);
        // Moves the area's corner to the image's origin; without it the painting would fall
        // outside the image and the check would prove nothing.
        painter.translate(-(last.right() + 500), -(last.bottom() + 500));
        page->render(&painter, QRectF(last.right() + 500, last.bottom() + 500, 200, 200));
    }
    // The third argument is the background: pixels that differ from the grey filled in above count
    // as ink, so zero means nothing was touched.
    EXPECT_EQ(inkPixels(image, image.rect(), QColor(128, 128, 128)), 0);
}

TEST(PageFrame, FrameOnlyInTheScreenPageView)
{
    struct Case {
        bool exportMode;
        bool vertical;
        bool horizontal;
        bool frame;
    };
    // The first row is the page view on screen, the only one with a frame. The others are export,
    // the vertical view and the horizontal view.
    for (const Case c : {Case{false, false, false, true}, Case{true, false, false, false},
                         Case{false, true, false, false}, Case{false, false, true, false}}) {
        auto page = layouttest::pageFor(smallScore());
        page->testProbes().exportMode() = c.exportMode;
        page->setLayoutModes(page->layoutMode().pageMode, c.vertical, page->layoutMode().horizontalMode);
        page->setLayoutModes(page->layoutMode().pageMode, page->layoutMode().verticalMode, c.horizontal);
        page->relayout(false, -1);
        auto device = record(*page, QRectF(-100, -100, 3000, 3000));
        EXPECT_EQ(frameCalls(*device) > 0, c.frame) << c.exportMode << c.vertical << c.horizontal;
        int footers = 0;
        for (const DrawCall* t : device->ofKind(DrawCall::Text))
            footers += t->text.startsWith(QStringLiteral("Page ")) ? 1 : 0;
        // Footers follow a different rule from the frame: they appear in both page views, export
        // included, and in neither continuous view.
        EXPECT_EQ(footers > 0, !c.vertical && !c.horizontal) << c.exportMode << c.vertical << c.horizontal;
    }

    // On screen the frame is a black pixel line at the 12 x zoom margin.
    auto page = laidOutPage(smallScore(), false);
    // A zoom of 1.0 puts the frame exactly at x = 12. The three samples then fall on the line, in
    // the grey margin at 6 and on the paper at 30.
    page->setSpacing(1.0, page->spacing().noteSpacingPercent, page->spacing().progressiveScalingPercent);
    const QImage image = paintScreen(*page, QSize(900, 400));
    EXPECT_EQ(image.pixelColor(12, 300), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(6, 300), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(30, 300), page->colors().paperColor);
}

TEST(PageFrame, TrackWithBothStavesOffShowsOne)
{
    // With both staves switched off in the track's settings the notation is shown, with its five
    // lines. If the page also hides standard notation, the tablature takes over with six.
    for (bool hideNotation : {false, true}) {
        auto score = smallScore(1);
        Json& settings = songOf(*score)["tracks"][0]["settings"];
        settings["notation"] = false;
        settings["tablature"] = false;
        auto page = layouttest::pageFor(score);
        page->testProbes().exportMode() = true;
        page->testProbes().hideStandardNotation() = hideNotation;
        page->relayout(false, -1);
        auto device = record(*page);
        EXPECT_EQ(staffLineYs(*device, *page).size(), hideNotation ? 6u : 5u) << hideNotation;
        EXPECT_EQ(page->staffFlags().showTablature, hideNotation);
        EXPECT_EQ(page->staffFlags().showNotation, !hideNotation);
    }
}

TEST(PageFrame, RenderLeavesThePainterAsItFoundIt)
{
    auto page = laidOutPage(smallScore(), false);
    MessageCapture messages;
    QImage image(400, 400, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        // An offset and an opacity other than the defaults are set first, so a painter that was
        // reset instead of restored is caught too.
        painter.translate(3, 4);
        painter.setOpacity(0.8);
        const QTransform before = painter.worldTransform();
        page->render(&painter, QRectF(0, 0, 400, 400));
        EXPECT_EQ(painter.worldTransform(), before);
        EXPECT_DOUBLE_EQ(painter.opacity(), 0.8);
        EXPECT_FALSE(painter.hasClipping());
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

TEST(PixelSnapping, GlyphsAndStemsLandOnDevicePixelsOnScreenOnly)
{
    auto score = smallScore(1);
    auto page = laidOutPage(score, false);
    // Edges and position are fractional on purpose, so a correct result cannot come about without
    // snapping.
    const QRectF bounds(-3.37, -2.41, 6.9, 4.83);
    const Track& track = score->tracks[0];
    const Bar& bar = track.bars[0];
    const Beat& beat = bar.beats[0];
    const BarLayout* layout = page->barLayoutOf(0);
    ASSERT_NE(layout, nullptr);
    const double barX = page->metrics().systemLeft + layout->x;
    for (double scale : {1.0, 1.25, 2.0}) {
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.scale(scale, scale);
        const QPointF r = page->snapToDevicePixels(&painter, bounds, 10.3, 20.7);
        if (scale <= 1.5) {
            // At 1.25 the width 6.9 becomes 8.625 and rounds to 9 pixels. The left edge is then
            // measured 4.5 pixels from the scaled centre and must fall on a whole pixel.
            const double w = std::round(bounds.width() * scale);
            const double left = (r.x() + bounds.center().x()) * scale - w / 2;
            EXPECT_NEAR(left, std::round(left), 1e-9) << scale;
            const double stem = page->stemX(painter, track, bar, beat, true, barX, layout->beatX) * scale;
            // A stem is centred on a half pixel: a one pixel stroke there fills a single column,
            // while on a whole number it would blur over two.
            EXPECT_NEAR(stem - 0.5, std::round(stem - 0.5), 1e-9) << scale;
        } else {
            // Above a scale of 1.5 the position comes back unchanged.
            EXPECT_EQ(r, QPointF(10.3, 20.7));
        }
    }
    // Repeated at 1.25, a scale that snaps on screen, so that the unchanged result can only come
    // from export mode.
    page->testProbes().exportMode() = true;
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.scale(1.25, 1.25);
    EXPECT_EQ(page->snapToDevicePixels(&painter, bounds, 10.3, 20.7), QPointF(10.3, 20.7));
}

TEST(SystemGroup, KeepsToThePageOfTheSystem)
{
    ScorePage page;
    page.testProbes().rows().resize(6);
    const std::uint64_t pageOf[] = {0, 0, 0, 0, 1, 1};  // the second group straddles a page break
    for (int i = 0; i < 6; ++i)
        page.testProbes().rows()[static_cast<std::size_t>(i)].pageIndex = pageOf[i];
    // Results are the first and last row of the group, both included. Row 1 in groups of three
    // gives 0 to 2. Rows 3 to 5 are split by the page break into 3 alone and 4 to 5, and a group
    // size of 0 gives the row itself.
    EXPECT_EQ(page.systemGroup(1, 3), std::make_pair(std::size_t(0), std::size_t(2)));
    EXPECT_EQ(page.systemGroup(3, 3), std::make_pair(std::size_t(3), std::size_t(3)));
    EXPECT_EQ(page.systemGroup(5, 3), std::make_pair(std::size_t(4), std::size_t(5)));
    EXPECT_EQ(page.systemGroup(2, 0), std::make_pair(std::size_t(2), std::size_t(2)));
}
