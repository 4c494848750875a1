// The bend curve editor (clicks snapped into points, the grid and the
// curve it paints) and the preset buttons.

#include "dialogs/bendpreview.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using tavlo::Json;

namespace {

// The four colours lie far enough apart for near() to tell them from each other: the closest pair,
// text and highlight, differ by 220 in its sum of channels, against a default tolerance of 40.
const QColor base(255, 255, 255);
const QColor mid(128, 128, 128);
const QColor text(0, 0, 0);
const QColor highlight(220, 0, 0);

// Which colour group a widget paints with depends on the state of its window, and the editors here
// are never shown. All three groups get the same colours, so the pixel checks hold in each state.
void setColours(QWidget& widget)
{
    QPalette colours = widget.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, base);
        colours.setColor(group, QPalette::Mid, mid);
        colours.setColor(group, QPalette::Text, text);
        colours.setColor(group, QPalette::Highlight, highlight);
    }
    widget.setPalette(colours);
}

// Renders without showing the widget. One image pixel stands for one widget coordinate, so tests
// can read pixels at positions worked out from plotArea().
QImage paint(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Runs of rows above y1 that hold any pixel other than the background
// between x0 and x1.
int inkRuns(const QImage& image, int x0, int x1, int y1, QColor background)
{
    // A run is counted where ink begins after an empty row. Ink in rows 5 to 9 and 20 to 24 gives
    // 2, however many pixels each row holds. Labels that touch vertically would merge into one
    // run.
    int runs = 0;
    bool inside = false;
    for (int y = 0; y < y1; ++y) {
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x)
            ink = image.pixelColor(x, y) != background;
        if (ink && !inside)
            ++runs;
        inside = ink;
    }
    return runs;
}

// Adds up the differences of the three channels and ignores alpha. The tolerance lets slightly
// blended, antialiased pixels still count as the colour.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

struct Click {
    int position;
    int value;
    bool right;
};

// Returns what the editor reported for one press, or nullopt when the handler was not called, as
// for a press in the margins. The handler writes into a local of this call, so each call installs
// its own before it sends the press.
std::optional<Click> click(BendCurvePreview& editor, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    std::optional<Click> heard;
    editor.onPointClick = [&](int position, int value, bool right) { heard = Click{position, value, right}; };
    QMouseEvent press(QEvent::MouseButtonPress, at, editor.mapToGlobal(at), button, button, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so `heard` is already filled in on the next
    // line.
    QApplication::sendEvent(&editor, &press);
    return heard;
}

}  // namespace

TEST(BendCurvePreview, ClicksSnapToPositionsAndSteps)
{
    BendCurvePreview editor;
    EXPECT_EQ(editor.objectName(), "BendPreview");
    EXPECT_EQ(editor.minimumSize(), QSize(380, 150));
    EXPECT_TRUE(editor.curvePoints.is_null());
    editor.resize(438, 208);
    // The margins take 58 pixels from each dimension: 438 - 58 = 380 and 208 - 58 = 150. The plot
    // then spans x 42 to 422 and y 12 to 162, which the click positions below rely on.
    EXPECT_EQ(editor.plotArea(), QRectF(42, 12, 380, 150));

    // Positions run from 0 to 12 across the plot. Values run from 0 to 12 upwards for a bend and
    // from -24 to 24 for a tremolo bar. At y 78 the press is 66/150 = 0.44 down the plot: a bend
    // gives 12 - 5.28 = 6.72, so 7, while a tremolo bar gives 24 - 21.12 = 2.88, so 3, which then
    // snaps to an even 4.
    const struct {
        const char* name;
        bool tremoloBar;
        QPointF at;
        Qt::MouseButton button;
        std::optional<std::tuple<int, int, bool>> expected;
    } cases[] = {
        {"middle of a bend", false, {232, 87}, Qt::LeftButton, std::tuple{6, 6, false}},
        {"middle of a tremolo bar", true, {232, 87}, Qt::LeftButton, std::tuple{6, 0, false}},
        {"bottom-right corner", false, {422, 162}, Qt::LeftButton, std::tuple{12, 0, false}},
        {"bottom-right corner, tremolo bar", true, {422, 162}, Qt::LeftButton, std::tuple{12, -24, false}},
        {"top-left corner", true, {42, 12}, Qt::LeftButton, std::tuple{0, 24, false}},
        {"tremolo raw 3 snaps to 4", true, {232, 78}, Qt::LeftButton, std::tuple{6, 4, false}},
        {"tremolo raw -3 snaps to -4", true, {232, 97}, Qt::LeftButton, std::tuple{6, -4, false}},
        {"bends snap to quarter tones", false, {232, 78}, Qt::LeftButton, std::tuple{6, 7, false}},
        {"right button", false, {232, 87}, Qt::RightButton, std::tuple{6, 6, true}},
        {"left margin", false, {20, 87}, Qt::LeftButton, std::nullopt},
        {"below the plot", false, {232, 180}, Qt::LeftButton, std::nullopt},
        {"right margin", false, {430, 87}, Qt::LeftButton, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.isTremoloBar = c.tremoloBar;
        const std::optional<Click> heard = click(editor, c.at, c.button);
        // Stops the test on a mismatch, so that c.expected surely holds a value when it is
        // dereferenced below.
        ASSERT_EQ(heard.has_value(), c.expected.has_value());
        if (heard) {
            const auto [position, value, right] = *c.expected;
            EXPECT_EQ(heard->position, position);
            EXPECT_EQ(heard->value, value);
            EXPECT_EQ(heard->right, right);
        }
    }

    // Also drops the handler left behind by the last click(), which refers to a local of that
    // call.
    editor.onPointClick = nullptr;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(232, 87), QPointF(232, 87), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&editor, &press);  // no handler: nothing happens
}

TEST(BendCurvePreview, PaintsTheGridOfItsRange)
{
    // Tall enough that the 13 tremolo bar labels stand apart.
    const struct {
        bool tremoloBar;
        int height;
        int lines;
    } cases[] = {{false, 208, 7}, {true, 358, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tremoloBar ? "tremolo bar" : "bend");
        BendCurvePreview editor;
        setColours(editor);
        editor.isTremoloBar = c.tremoloBar;
        editor.resize(438, c.height);
        const QImage image = paint(editor);
        // Above the position labels under the plot.
        EXPECT_EQ(inkRuns(image, 0, 36, c.height - 46 + 3, base), c.lines) << "one label per line";
        // Between two vertical lines only the horizontal ones cross.
        const int x = 42 + 380 * 1.5 / 12;
        // Counts the steps from background to ink down one column, so a line more than one pixel
        // thick still counts once.
        int lines = 0;
        for (int y = 0; y < image.height(); ++y)
            lines += image.pixelColor(x, y) != base && (y == 0 || image.pixelColor(x, y - 1) == base);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(BendCurvePreview, CurveAndMarkers)
{
    BendCurvePreview editor;
    setColours(editor);
    editor.resize(438, 208);
    // Counts the pixels in the highlight colour over the whole image. Zero for an editor without
    // points also shows that the grid and labels do not use that colour.
    const auto highlighted = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += near(image.pixelColor(x, y), highlight);
        return count;
    };
    for (const Json& nothing : {Json(), Json::array()}) {
        editor.curvePoints = nothing;
        EXPECT_EQ(highlighted(paint(editor)), 0) << nothing.dump();
    }

    // One marker alone, at (6, 6): its middle is (232, 87).
    for (bool vibrato : {true, false}) {
        // The vibrato flag decides whether the marker is filled. The outline, checked 4 pixels
        // above the middle, is there either way.
        editor.curvePoints = Json::array({{{"position", 6}, {"value", 6}, {"vibrato", vibrato}}});
        const QImage image = paint(editor);
        EXPECT_EQ(near(image.pixelColor(232, 87), highlight), vibrato);
        EXPECT_EQ(image.pixelColor(232, 87) == base, !vibrato);
        EXPECT_TRUE(near(image.pixelColor(232, 83), highlight)) << "the marker's outline";
    }

    // A path through the points, a stored point without integers at (0, 0).
    editor.curvePoints = Json::array({{{"position", "x"}, {"value", 1.5}}, {{"position", 12}, {"value", 12}}});
    // Both fields of the damaged point are read as 0, which puts it at the plot's bottom-left
    // corner, pixel (42, 162). The line to (422, 12) therefore has its middle at (232, 87).
    const QImage image = paint(editor);
    // One pixel of slack in each direction allows for rounding and antialiasing of the sloping
    // line.
    bool onLine = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            onLine = onLine || near(image.pixelColor(232 + dx, 87 + dy), highlight);
    EXPECT_TRUE(onLine) << "middle of the line from (0, 0) to (12, 12)";
    // The curve starts at this very pixel, so finding the background here means the marker is
    // painted over the line.
    EXPECT_EQ(image.pixelColor(42, 162), base) << "a marker without vibrato is hollow";
}

TEST(BendPresetButton, DisabledButtonDrawsInTheDisabledTextColour)
{
    // The two colours differ by 420 in near()'s sum, so even with the wider tolerance of 60 no
    // pixel can count as both.
    const QColor enabledText(0, 0, 230);
    const QColor disabledText(0, 190, 0);
    // Preset 99 has to draw a picture as well: the check on pictureLeft below applies to each
    // preset in the list.
    for (int preset : {1, 4, 6, 99}) {
        SCOPED_TRACE(preset);
        BendPresetButton button(preset);
        EXPECT_EQ(button.preset, preset);
        QPalette colours = button.palette();
        colours.setColor(QPalette::Active, QPalette::ButtonText, enabledText);
        colours.setColor(QPalette::Inactive, QPalette::ButtonText, enabledText);
        colours.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
        button.setPalette(colours);
        button.setText(QStringLiteral("Bend"));
        button.resize(180, 29);
        button.setEnabled(false);
        const QImage image = paint(button);
        // 1000 lies beyond the 180 pixel width. If no picture or no text is found the value stays
        // there and fails the upper bound.
        int pictureLeft = 1000, textLeft = 1000, enabledPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                enabledPixels += near(c, enabledText, 60);
                // Only pixels close to the full disabled colour move the left edges; x 40 divides
                // the picture from the text. Faint antialiased edges are skipped, which is why the
                // bounds below allow a few pixels.
                if (!near(c, disabledText, 60))
                    continue;
                (x < 40 ? pictureLeft : textLeft) = std::min(x < 40 ? pictureLeft : textLeft, x);
            }
        EXPECT_EQ(enabledPixels, 0);
        EXPECT_GE(pictureLeft, 7) << "the picture starts at x 9";
        EXPECT_LE(pictureLeft, 12);
        EXPECT_GE(textLeft, 44) << "the text starts at x 44";
        EXPECT_LE(textLeft, 47);
    }
}

TEST(BendPresetButton, AsksForRoomForItsWholeText)
{
    BendPresetButton button(3);
    button.setText(QStringLiteral("Bend, release and bend"));
    // 44 is where the text starts, after the picture, and 6 is the least room to its right. A
    // smaller hint would let a layout cut the text off.
    EXPECT_GE(button.sizeHint().width(), 44 + button.fontMetrics().horizontalAdvance(button.text()) + 6);
}
