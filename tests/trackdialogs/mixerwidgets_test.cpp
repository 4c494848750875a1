// The mixer slider's geometry and painting, and the toggle's colours.

#include "windowtest.h"

#include "panes/mixerwidgets.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One slider setup with a pointer position x in widget pixels and the value expected there.
struct PositionCase {
    int minimum;
    int maximum;
    bool inverted;
    double x;
    int expected;
};

// At width 100 with the default 24 pixel handle, the handle's centre travels from 13 to 87: one
// pixel of inset and half a handle at each end. That leaves 74 pixels for 16 steps, 4.625 each,
// rounded to the nearest step.
TEST(MixerSlider, ValueAtPositionPutsTheHandleCentreUnderThePointer)
{
    tavlo::test::application();
    // 15.3125 is exactly half a step past 13 and must round up to 1. 20 gives 7 / 4.625 = 1.51,
    // hence 2, or 16 - 2 = 14 when inverted. The range 5 to 5 has no step to divide by and must
    // still give 5.
    const PositionCase cases[] = {
        {0, 16, false, 5, 0},   {0, 16, false, 13, 0},  {0, 16, false, 15.3125, 1}, {0, 16, false, 20, 2},
        {0, 16, false, 50, 8},  {0, 16, false, 87, 16}, {0, 16, true, 20, 14},      {-8, 8, false, 50, 0},
        {5, 5, false, 90, 5},
    };
    for (const PositionCase& c : cases) {
        MixerSlider slider;
        slider.resize(100, 22);
        slider.setRange(c.minimum, c.maximum);
        slider.setInvertedAppearance(c.inverted);
        EXPECT_EQ(slider.valueAtPosition(c.x), c.expected) << c.x << (c.inverted ? " inverted" : "");
    }
}

TEST(MixerSlider, HandleWidthIsHeldInsideTheWidget)
{
    tavlo::test::application();
    MixerSlider slider;
    slider.resize(100, 22);
    EXPECT_EQ(slider.handleWidth(), 24);
    // The property is held between 1 and the width less one pixel at each side: 0 and -3 give 1,
    // 500 gives 100 - 2 = 98, and 30 fits as it is.
    for (const auto& [property, expected] : {std::pair{0, 1}, {-3, 1}, {500, 98}, {30, 30}}) {
        slider.setProperty("HandleWidth", property);
        EXPECT_EQ(slider.handleWidth(), expected) << property;
    }
    // Narrower than its handle: no travel, the minimum left of the centre and
    // the maximum right of it.
    MixerSlider narrow;
    // The handle shrinks to 10 - 2 = 8 and its centre stays at 5, so 4 falls left of it and 7
    // right.
    narrow.resize(10, 22);
    narrow.setRange(0, 16);
    EXPECT_EQ(narrow.handleWidth(), 8);
    EXPECT_EQ(narrow.valueAtPosition(4), 0);
    EXPECT_EQ(narrow.valueAtPosition(7), 16);
}

// Paints the widget into an image measured in device pixels. The ratio is set before painting, so
// the widget keeps drawing in logical coordinates and logical x lands in column x * dpr. The fill
// is needed because a new QImage has undefined contents.
QImage render(QWidget& widget, double dpr)
{
    QImage image(QSize(int(widget.width() * dpr), int(widget.height() * dpr)), QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// Device row through the groove's middle.
int grooveRow(const QImage& image)
{
    return image.height() / 2;
}

// The level's hue runs from 120 at the minimum through 60 half way to 0 at the maximum. The probed
// columns keep clear of the handle, which at value 8 covers about 38 to 62.
TEST(MixerSlider, LevelColourAndFillFollowTheValueAtBothPixelRatios)
{
    tavlo::test::application();
    for (double dpr : {1.0, 2.0}) {
        MixerSlider slider;
        slider.resize(100, 22);
        slider.setRange(0, 16);
        QPalette palette = slider.palette();
        palette.setColor(QPalette::Base, QColor(10, 10, 10));
        palette.setColor(QPalette::Button, QColor(200, 200, 200));
        palette.setColor(QPalette::Mid, QColor(1, 2, 3));
        slider.setPalette(palette);

        // Half way: the level ends at the handle centre; a one-device-pixel
        // outline of Mid around the groove.
        slider.setValue(8);
        QImage image = render(slider, dpr);
        const int y = grooveRow(image);
        const QColor green = QColor::fromHsv(120, 190, 220);
        const QColor middle = QColor::fromHsv(60, 190, 220);
        EXPECT_EQ(image.pixel(int(30 * dpr), y), middle.rgb()) << dpr;
        EXPECT_EQ(image.pixel(int(70 * dpr), y), QColor(10, 10, 10).rgb()) << dpr;
        EXPECT_EQ(image.pixel(int(1 * dpr), y), QColor(1, 2, 3).rgb()) << dpr;
        EXPECT_EQ(image.pixel(int(1 * dpr) + 1, y), middle.rgb()) << dpr;

        // Maximum: red.
        slider.setValue(16);
        image = render(slider, dpr);
        EXPECT_EQ(image.pixel(int(40 * dpr), y), QColor::fromHsv(0, 190, 220).rgb()) << dpr;

        // Both sides filled (the pan strips): green at the minimum everywhere.
        slider.setProperty("FillBothSides", true);
        slider.setValue(0);
        image = render(slider, dpr);
        EXPECT_EQ(image.pixel(int(60 * dpr), y), green.rgb()) << dpr;
        EXPECT_EQ(image.pixel(int(97 * dpr), y), green.rgb()) << dpr;

        // A range of one value stays green.
        slider.setRange(3, 3);
        image = render(slider, dpr);
        EXPECT_EQ(image.pixel(int(60 * dpr), y), green.rgb()) << dpr;
    }
}

TEST(MixerSlider, ClickAndDragFollowThePointerAndReleaseOnce)
{
    tavlo::test::application();
    MixerSlider slider;
    slider.resize(100, 22);
    slider.setRange(0, 16);
    int released = 0;
    QObject::connect(&slider, &QSlider::sliderReleased, [&] { ++released; });
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 8);
    // Built by hand so that buttons() reports the held left button while button() is NoButton, as
    // in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(87, 10), slider.mapToGlobal(QPointF(87, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    EXPECT_EQ(slider.value(), 16);
    // The release applies its own position: 20 gives 2, although the last move left 16.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 2);
    EXPECT_EQ(released, 1);
}

TEST(MixerToggle, CheckedColoursPressedDarkerAndWhiteText)
{
    tavlo::test::application();
    struct Case {
        bool solo;
        bool checked;
        bool down;
        QColor fill;
    };
    const Case cases[] = {
        {true, true, false, QColor(55, 120, 225)},
        {false, true, false, QColor(220, 65, 65)},
        {true, true, true, QColor(55, 120, 225).darker(110)},
        {false, false, false, QColor(90, 91, 92)},
    };
    for (const Case& c : cases) {
        MixerToggle toggle(c.solo);
        toggle.resize(18, 18);
        // Must precede setChecked, which QAbstractButton ignores while the button is not
        // checkable.
        toggle.setCheckable(true);
        toggle.setChecked(c.checked);
        toggle.setDown(c.down);
        toggle.setText(QStringLiteral("M"));
        QPalette palette = toggle.palette();
        palette.setColor(QPalette::Button, QColor(90, 91, 92));
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 0));
        toggle.setPalette(palette);
        const QImage image = render(toggle, 1);
        EXPECT_EQ(image.pixel(3, 3), c.fill.rgb()) << c.solo << c.checked << c.down;
        // Some pixel of the letter is white exactly when checked.
        bool white = false;
        // ButtonText is black, so a white pixel can only come from the checked state's own text
        // colour. The comparison is exact; blended edge pixels do not count.
        for (int y = 0; y < 18; ++y)
            for (int x = 2; x < 16; ++x)
                white = white || image.pixelColor(x, y) == QColor(Qt::white);
        EXPECT_EQ(white, c.checked);
    }
}

}  // namespace
