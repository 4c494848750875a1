/*
 * Checks two widget styles by asking them for rectangles, hit tests and pixels and comparing these
 * with fixed values or with the base style's answer. The scroll bar tests fill in the style option
 * by hand, so range and position come from the test and not from the bar. The geometry and hit
 * tests first size the bar so that its groove has a known width, which makes the expected offsets
 * plain arithmetic. Painting goes into a prefilled image, where an untouched pixel keeps the fill
 * colour.
 */
#include "shelltest.h"

#include "shell/proxystyles.h"
#include "shell/theme.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <optional>

using namespace tavlo;

namespace {

constexpr int grooveWidth = 150;

// The bar supplies the rectangle, the orientation and, through initFrom, the palette and state.
// Resize or recolour the bar before calling this, since later changes don't reach the option.
QStyleOptionSlider sliderOption(const QScrollBar& bar, int minimum, int maximum, int position, bool upsideDown)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = minimum;
    option.maximum = maximum;
    option.sliderPosition = position;
    option.sliderValue = position;
    option.pageStep = 10;
    option.singleStep = 1;
    option.upsideDown = upsideDown;
    option.subControls = QStyle::SC_All;
    option.rect = bar.rect();
    return option;
}

// Goes past the override to the style underneath, which gives the reference for the groove and for
// the slider's vertical extent.
QRect baseRect(const ScoreScrollStyle& style, const QStyleOptionSlider& option, QStyle::SubControl sc,
               const QScrollBar& bar)
{
    return style.baseStyle()->subControlRect(QStyle::CC_ScrollBar, &option, sc, &bar);
}

// A horizontal bar whose base-style groove is exactly 150 pixels wide.
void sizeForGroove(QScrollBar& bar, const ScoreScrollStyle& style)
{
    // Measures at a trial width of 300, then corrects by the difference. This relies on everything
    // outside the groove keeping its width: with a groove of 260 the bar becomes 190 wide, and the
    // groove 150.
    bar.resize(300, 16);
    const QStyleOptionSlider option = sliderOption(bar, 0, 100, 0, false);
    const int groove = baseRect(style, option, QStyle::SC_ScrollBarGroove, bar).width();
    bar.resize(300 + grooveWidth - groove, 16);
}

}  // namespace

TEST(ScoreScrollStyle, TimelineSliderGeometry)
{
    test::application();
    ScoreScrollStyle style;
    QScrollBar bar(Qt::Horizontal);
    bar.setObjectName(QStringLiteral("TimelineScrollBar"));
    sizeForGroove(bar, style);

    struct Case {
        const char* why;
        // Empty means the property isn't set at all, which differs from a value that can't be read
        // as a number; both give 12 here.
        std::optional<QVariant> thumb;
        int minimum, maximum, position;
        bool upsideDown;
        int left;  // relative to the groove's left edge
        int width;
    };
    // With a thumb of 40 the slider can travel 150 - 40 = 110 pixels, so position 50 of 0 to 100
    // lands at 55. A thumb of 41 leaves 109, and halfway is 54.5, expected as 55. A thumb of 200
    // is cut to the groove's 150 and has no travel left. With minimum equal to maximum there is no
    // span to divide by, and offset 0 is expected.
    const Case cases[] = {
        {"unset thumb is 12 wide, at the left at the minimum", std::nullopt, 0, 100, 0, false, 0, 12},
        {"a text that is no number reads as 0", QVariant(QStringLiteral("wide")), 0, 100, 0, false, 0, 12},
        {"ends at the right edge at the maximum", QVariant(40), 0, 100, 100, false, 110, 40},
        {"halfway", QVariant(40), 0, 100, 50, false, 55, 40},
        {"rounds half away from zero", QVariant(41), 0, 2, 1, false, 55, 41},
        {"negative range", QVariant(40), -50, 50, -50, false, 0, 40},
        {"wider than the groove: the groove at the minimum", QVariant(200), 0, 100, 0, false, 0, grooveWidth},
        {"wider than the groove: the groove at the maximum", QVariant(200), 0, 100, 100, false, 0, grooveWidth},
        {"upside down mirrors the minimum", QVariant(40), 0, 100, 0, true, 110, 40},
        {"upside down mirrors the maximum", QVariant(40), 0, 100, 100, true, 0, 40},
        {"an empty range stays at the left", QVariant(40), 5, 5, 5, false, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // An invalid QVariant removes a dynamic property in Qt, so a row without a thumb can't
        // inherit the value of the row before it.
        bar.setProperty("ThumbPixels", c.thumb ? *c.thumb : QVariant());
        const QStyleOptionSlider option = sliderOption(bar, c.minimum, c.maximum, c.position, c.upsideDown);
        const QRect groove = baseRect(style, option, QStyle::SC_ScrollBarGroove, bar);
        ASSERT_EQ(groove.width(), grooveWidth);
        const QRect baseSlider = baseRect(style, option, QStyle::SC_ScrollBarSlider, bar);
        const QRect slider = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        EXPECT_EQ(slider.left() - groove.left(), c.left);
        EXPECT_EQ(slider.width(), c.width);
        // The thumb width changes only the horizontal extent; top and bottom must stay as the base
        // style has them.
        EXPECT_EQ(slider.top(), baseSlider.top());
        EXPECT_EQ(slider.bottom(), baseSlider.bottom());
    }
}

TEST(ScoreScrollStyle, TimelineHitTestAndOtherBars)
{
    test::application();
    ScoreScrollStyle style;
    QScrollBar bar(Qt::Horizontal);
    bar.setObjectName(QStringLiteral("TimelineScrollBar"));
    sizeForGroove(bar, style);
    bar.setProperty("ThumbPixels", 40);
    const QStyleOptionSlider option = sliderOption(bar, 0, 100, 50, false);
    const QRect groove = baseRect(style, option, QStyle::SC_ScrollBarGroove, bar);
    const int y = groove.center().y();
    // Travel of 110 at half the range gives 55, so the 40 pixel slider covers sliderLeft to
    // sliderLeft + 39.
    const int sliderLeft = groove.left() + 55;
    // Both sides of each slider edge are probed, as an error of one pixel would show there first.
    // The two groove ends check that the page areas reach all the way out.
    const std::pair<int, QStyle::SubControl> hits[] = {
        {sliderLeft, QStyle::SC_ScrollBarSlider},
        {sliderLeft + 39, QStyle::SC_ScrollBarSlider},
        {sliderLeft - 1, QStyle::SC_ScrollBarSubPage},
        {groove.left(), QStyle::SC_ScrollBarSubPage},
        {sliderLeft + 40, QStyle::SC_ScrollBarAddPage},
        {groove.right(), QStyle::SC_ScrollBarAddPage},
    };
    for (const auto& [x, expected] : hits)
        EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(x, y), &bar), expected) << x;

    // A name that differs only in case is left to the base style entirely.
    QScrollBar other(Qt::Horizontal);
    other.setObjectName(QStringLiteral("timelinescrollbar"));
    other.resize(bar.size());
    other.setProperty("ThumbPixels", 40);
    const QStyleOptionSlider otherOption = sliderOption(other, 0, 100, 50, false);
    EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &otherOption, QStyle::SC_ScrollBarSlider, &other),
              baseRect(style, otherOption, QStyle::SC_ScrollBarSlider, other));
    for (const auto& [x, expected] : hits) {
        (void)expected;
        EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &otherOption, QPoint(x, y), &other),
                  style.baseStyle()->hitTestComplexControl(QStyle::CC_ScrollBar, &otherOption, QPoint(x, y), &other));
    }
    // Each call fails for a different reason: the name's case, no widget, and the wrong control
    // for a bar whose name does match.
    EXPECT_FALSE(ScoreScrollStyle::isScoreScrollBar(QStyle::CC_ScrollBar, &other));
    EXPECT_FALSE(ScoreScrollStyle::isScoreScrollBar(QStyle::CC_ScrollBar, nullptr));
    EXPECT_FALSE(ScoreScrollStyle::isScoreScrollBar(QStyle::CC_Slider, &bar));
    for (const char* name : {"ScoreVerticalScrollBar", "ScoreHorizontalScrollBar", "TimelineScrollBar",
                             "PianoRollVerticalScrollBar", "PianoRollHorizontalScrollBar"}) {
        other.setObjectName(QString::fromLatin1(name));
        EXPECT_TRUE(ScoreScrollStyle::isScoreScrollBar(QStyle::CC_ScrollBar, &other)) << name;
    }
}

TEST(ScoreScrollStyle, FlatGrooveAndSliderInTheScrollBarPalette)
{
    test::application();
    ScoreScrollStyle style;
    QScrollBar bar(Qt::Horizontal);
    bar.setObjectName(QStringLiteral("ScoreHorizontalScrollBar"));
    bar.resize(200, 16);
    struct Case {
        bool dark;
        QRgb slider, outline, groove;
    };
    const Case cases[] = {{false, 0xbec6d0, 0x808b98, 0xf0f1f3}, {true, 0x70747c, 0x52565c, 0x242629}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dark ? "dark" : "light");
        // Has to come before sliderOption, which copies the bar's palette into the option.
        bar.setPalette(theme::scrollBarPalette(theme::buildPalette(c.dark)));
        for (bool emptyRange : {false, true}) {
            SCOPED_TRACE(emptyRange ? "empty range" : "range");
            const QStyleOptionSlider option = sliderOption(bar, 0, emptyRange ? 0 : 100, 0, false);
            QImage image(bar.size(), QImage::Format_ARGB32);
            image.fill(Qt::magenta);
            QPainter painter(&image);
            style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
            painter.end();
            const QRect groove = baseRect(style, option, QStyle::SC_ScrollBarGroove, bar);
            const QRect slider = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
            ASSERT_GT(slider.width(), 4);
            const int y = groove.center().y();
            // The slider sits at the minimum, on the left, which leaves the right end as bare
            // groove. The mask drops the alpha byte, as the table holds only red, green and blue.
            EXPECT_EQ(image.pixel(groove.right() - 1, y) & 0xffffff, c.groove);
            // With nothing to scroll the slider still has a rectangle, but its centre and left
            // edge must show the groove colour.
            if (emptyRange) {
                EXPECT_EQ(image.pixel(slider.center()) & 0xffffff, c.groove);
                EXPECT_EQ(image.pixel(slider.left(), y) & 0xffffff, c.groove);
            } else {
                EXPECT_EQ(image.pixel(slider.center()) & 0xffffff, c.slider);
                EXPECT_EQ(image.pixel(slider.left(), y) & 0xffffff, c.outline);
                EXPECT_EQ(image.pixel(slider.right(), y) & 0xffffff, c.outline);
                EXPECT_EQ(image.pixel(slider.center().x(), slider.top()) & 0xffffff, c.outline);
                EXPECT_EQ(image.pixel(slider.center().x(), slider.bottom()) & 0xffffff, c.outline);
            }
        }
    }
}

TEST(InstrumentTreeStyle, BranchLinesAndBoxes)
{
    test::application();
    InstrumentTreeStyle style;
    QPalette palette;
    palette.setColor(QPalette::Text, QColor(200, 0, 0));
    palette.setColor(QPalette::Base, QColor(250, 250, 200));
    palette.setColor(QPalette::Mid, QColor(0, 0, 200));
    // Opaque, like the values from QColor::rgb(), so whole pixels can be compared without a mask.
    const QRgb background = 0xff00ff00;
    auto draw = [&](QStyle::State state) {
        QStyleOption option;
        option.rect = QRect(0, 0, 21, 21);
        option.palette = palette;
        option.state = state;
        QImage image(21, 21, QImage::Format_ARGB32);
        image.fill(background);
        QPainter painter(&image);
        style.drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, nullptr);
        return image;
    };
    const QRgb text = palette.color(QPalette::Text).rgb();
    const QRgb base = palette.color(QPalette::Base).rgb();
    const QRgb mid = palette.color(QPalette::Mid).rgb();

    // Centre (10, 10): the box spans 6..14 on both axes.
    const QImage closed = draw(QStyle::State_Children | QStyle::State_Item);
    for (const QPoint p : {QPoint(6, 6), QPoint(14, 6), QPoint(6, 14), QPoint(14, 14), QPoint(10, 6)})
        EXPECT_EQ(closed.pixel(p), mid) << p.x() << "," << p.y();
    EXPECT_EQ(closed.pixel(7, 7), base);
    EXPECT_EQ(closed.pixel(13, 13), base);
    // A closed branch shows a plus: both strokes cover 8 to 12 and cross at 10.
    for (int i = 8; i <= 12; ++i) {
        EXPECT_EQ(closed.pixel(i, 10), text) << i;
        EXPECT_EQ(closed.pixel(10, i), text) << i;
    }
    EXPECT_EQ(closed.pixel(5, 5), background);
    EXPECT_EQ(closed.pixel(10, 2), mid);   // the item line from the top
    EXPECT_EQ(closed.pixel(18, 10), mid);  // and to the right
    // Without State_Sibling no line goes on below the box.
    EXPECT_EQ(closed.pixel(10, 18), background);

    const QImage open = draw(QStyle::State_Children | QStyle::State_Item | QStyle::State_Open);
    EXPECT_EQ(open.pixel(8, 10), text);
    EXPECT_EQ(open.pixel(12, 10), text);
    // Open keeps the horizontal stroke and drops the vertical one, so the plus becomes a minus.
    EXPECT_EQ(open.pixel(10, 8), base);
    EXPECT_EQ(open.pixel(10, 12), base);

    // A sibling alone gives just the vertical line over the full height, with no box and no arm to
    // the right.
    const QImage sibling = draw(QStyle::State_Sibling);
    for (int y : {0, 10, 20})
        EXPECT_EQ(sibling.pixel(10, y), mid) << y;
    EXPECT_EQ(sibling.pixel(9, 0), background);
    EXPECT_EQ(sibling.pixel(15, 10), background);
}
