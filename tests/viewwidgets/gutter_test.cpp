/*
 * Checks the strip of track labels beside a multitrack page, the colours it uses and the mixer's
 * multitrack column. The gutter tests build a page whose rows are written in by hand, then ask the
 * gutter for a track, click it, or render it to an image and read pixels. The gutter reads rows,
 * cursor and zoom from the page it points to, so a test changes the page first and queries the
 * gutter afterwards. The column test drives one table through several updates in sequence, each
 * starting from the state the previous one left.
 */
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "view/trackgutter.h"

#include "widget_support.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// A horizontal multitrack page of two rows: track 0 at y 0..100 and track 1
// at y 110..210 (the spacing between them belongs to no row).
struct Gutter {
    // Declared before the gutter so that it is destroyed after it: members go in reverse order,
    // and the gutter points at this page.
    std::unique_ptr<ScorePage> page = std::make_unique<ScorePage>();
    TrackLabelGutter gutter;

    explicit Gutter(std::initializer_list<Track> tracks = {guitar(1, "Lead"), guitar(1, "Bass")})
    {
        page->setScore(scoreWith(tracks));
        page->setMultitrack(true);
        // Each call changes one of the three modes and hands the other two back as they stand.
        // This one turns horizontal mode on; the next turns page mode off and rereads the rest, so
        // it keeps what this one set.
        page->setLayoutModes(page->layoutMode().pageMode, page->layoutMode().verticalMode, true);
        page->setLayoutModes(false, page->layoutMode().verticalMode, page->layoutMode().horizontalMode);
        SystemRow a;
        a.top = 0;
        a.notationTop = 20;
        a.tabTop = 60;
        a.bottom = 100;
        SystemRow b = a;
        b.top += 110;
        b.notationTop += 110;
        b.tabTop += 110;
        b.bottom += 110;
        // The three lists run in parallel: entry i of each describes row i. They are filled after
        // the score and mode setters, so the tests work on these heights. The bar lists stay
        // empty, as the gutter tests need only row heights and tracks.
        page->testProbes().rows() = {a, b};
        page->testProbes().rowBars() = {{}, {}};
        page->testProbes().rowTracks() = {0, 1};
        gutter.page = page.get();
        gutter.resize(40, 240);
    }
};

TEST(TrackLabelGutter, TrackAtHeightAndPress)
{
    Gutter g;
    struct Case {
        double y;
        int track;
    };
    // A row includes its top and excludes its bottom: 99.5 is still track 0 but 100 is not, and
    // 110 is track 1 but 210 is not. The result -1 means no track.
    for (Case c : {Case{0, 0}, {99.5, 0}, {100, -1}, {105, -1}, {110, 1}, {209, 1}, {210, -1}, {-3, -1}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(g.gutter.trackAt(c.y), c.track);
    }
    // Rows beyond rowTracks belong to the current track.
    g.page->testProbes().rowTracks() = {0};
    { tavlo::Cursor moved = g.page->editCursor(); moved.track = 1; g.page->setCursor(moved); }
    // Height 150 is in the second row, which has lost its entry in rowTracks, so the answer comes
    // from the cursor's track.
    EXPECT_EQ(g.gutter.trackAt(150), 1);
    g.page->testProbes().rowTracks() = {0, 1};

    std::vector<int> clicked;
    g.gutter.trackClicked = [&](int t) { clicked.push_back(t); };
    QTest::mouseClick(&g.gutter, Qt::LeftButton, {}, QPoint(10, 105));  // on the spacing
    QTest::mouseClick(&g.gutter, Qt::LeftButton, {}, QPoint(10, 150));
    QTest::mouseClick(&g.gutter, Qt::RightButton, {}, QPoint(10, 50));
    // Only the left click at 150 is reported. The one at 105 hits no row, and the right button is
    // ignored even though 50 lies inside row 0.
    EXPECT_EQ(clicked, std::vector<int>{1});

    // Without a score or rows nothing is under the pointer.
    g.page->testProbes().rows().clear();
    // The score is still set here, so this covers the missing rows alone; the next step removes
    // the score as well.
    EXPECT_EQ(g.gutter.trackAt(50), -1);
    g.page->setScore(nullptr);
    EXPECT_EQ(g.gutter.trackAt(50), -1);
}

TEST(TrackLabelGutter, WidthFollowsTheLabelFont)
{
    Gutter g;
    for (double zoom : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        g.page->setSpacing(zoom, g.page->spacing().noteSpacingPercent, g.page->spacing().progressiveScalingPercent);
        g.gutter.updateWidth();
        const QFont font = g.gutter.labelFont();
        // The label font is 11 pixels at zoom 1 and 33 at zoom 3. At 0.5 it would round to 6, so
        // the minimum of 8 applies.
        EXPECT_EQ(font.pixelSize(), std::max(roundAway(11 * zoom), 8));
        EXPECT_TRUE(font.bold());
        // The minimum of 34 matters only when the font's line height is below 8 pixels, since 8 +
        // 26 = 34.
        EXPECT_EQ(g.gutter.width(), std::max(QFontMetrics(font).height() + 26, 34));
    }
}

TEST(TrackLabelGutter, HighlightColours)
{
    auto score = scoreWith({guitar(1), guitar(1), guitar(1), guitar(1), guitar(1)});
    // Successive tracks are 67 degrees of hue apart, wrapping at 360: 210, 277, 344, then 411 -
    // 360 = 51.
    const int hues[] = {210, 277, 344, 51};
    for (int t = 0; t < 4; ++t) {
        const QColor c = trackHighlightColour(score.get(), t);
        EXPECT_EQ(c.hsvHue(), hues[t]);
        EXPECT_EQ(c.hsvSaturation(), 160);
        EXPECT_EQ(c.value(), 190);
    }
    // A colour stored in the track's record replaces the generated one. Its channels are clamped
    // to 0..255, so 300 becomes 255 and -5 becomes 0, and the absent blue comes out as 190.
    trackRecord(*score, 4)["color"] = Json{{"r", 300}, {"g", -5}};
    EXPECT_EQ(trackHighlightColour(score.get(), 4), QColor(255, 0, 190));
}

// The pixel a colour of alpha 82 leaves on `under`.
QColor blend(QColor over, QColor under)
{
    // Weighted mean with weights 82 and 173, truncated to an integer: 190 over 240 gives 57100 /
    // 255 = 223.
    auto mix = [](int a, int b) { return (a * 82 + b * (255 - 82)) / 255; };
    return {mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue())};
}

// Compares channel by channel and ignores alpha. The slack of 2 absorbs rounding differences
// between the painter's blending and the truncating division in blend.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

TEST(TrackLabelGutter, PaintsBandNameAndBrace)
{
    Gutter g;
    { tavlo::Cursor moved = g.page->editCursor(); moved.track = 1; g.page->setCursor(moved); }
    const QImage image = render(g.gutter);
    const QColor window = g.gutter.palette().color(QPalette::Window);
    // Hue 277 is the generated colour of track 1, where the cursor was just put.
    const QColor band = blend(QColor::fromHsv(277, 160, 190), window);
    // The current track's row is tinted; the other row and the spacing are not.
    EXPECT_TRUE(near(image.pixelColor(2, 112), band));
    EXPECT_TRUE(near(image.pixelColor(2, 208), band));
    // Compared exactly, not with near: nothing may be blended over the background here.
    EXPECT_EQ(image.pixelColor(2, 50), window);
    EXPECT_EQ(image.pixelColor(2, 105), window);

    // Both rows carry a name and a brace: dark pixels left of and at the brace column.
    auto darkPixels = [&](int top, int bottom, int x0, int x1) {
        int n = 0;
        // Both ranges exclude their end, and each comparison adds 0 or 1 to the count.
        for (int y = top; y < bottom; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.pixelColor(x, y).lightness() < 100;
        return n;
    };
    // The brace is looked for in the columns from w - 16 up to w - 2, the name left of them. The
    // last two columns are left out of all three counts.
    const int w = g.gutter.width();
    EXPECT_GT(darkPixels(20, 100, 0, w - 16), 10);   // name of row 0
    EXPECT_GT(darkPixels(20, 100, w - 16, w - 2), 10);  // brace of row 0
    EXPECT_EQ(darkPixels(0, 18, 0, w - 2), 0);   // above the staves
}

TEST(TrackLabelGutter, LowBandKeepsHighlightWithoutName)
{
    // A two-string tablature-only row: the label band (one line gap) is lower than the font.
    Track bass = guitar(1, "Bass");
    // The string count and the tuning are changed together so that the tuning has one entry per
    // string.
    bass.stringCount = 2;
    bass.tuning = {40, 35};
    Gutter g({bass, guitar(1)});
    g.page->testProbes().hideStandardNotation() = true;
    { tavlo::Cursor moved = g.page->editCursor(); moved.track = 0; g.page->setCursor(moved); }
    const QImage image = render(g.gutter);
    const QColor band = blend(QColor::fromHsv(210, 160, 190), g.gutter.palette().color(QPalette::Window));
    // Every pixel inside the row must show the plain tint, so a single stroke of a name fails the
    // test. The outermost lines and the last column are skipped, and ASSERT stops at the first
    // mismatch instead of reporting thousands.
    for (int y = 1; y < 99; ++y)
        for (int x = 0; x < g.gutter.width() - 1; ++x)
            ASSERT_TRUE(near(image.pixelColor(x, y), band)) << x << "," << y;
}

TEST(TrackLabelGutter, ToolTipShowsTrackNamesLiterally)
{
    for (const char* name : {"Lead", "<b>Lead</b>", "<img src=x>", "Tom & Jerry"}) {
        SCOPED_TRACE(name);
        Gutter g({guitar(1, name), guitar(1, "Bass")});
        g.gutter.show();
        const QString tip = toolTipAt(g.gutter, QPoint(10, 50));
        // Reading the tip back as plain text must return the exact name, which proves that markup
        // characters and the ampersand were escaped rather than interpreted or dropped.
        EXPECT_EQ(richToPlain(tip), QString::fromUtf8(name));
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")) || tip.contains(QStringLiteral("<img")));
        EXPECT_TRUE(toolTipAt(g.gutter, QPoint(10, 105)).isEmpty());
    }
}

TEST(TrackLabelGutter, WheelScrollsTheScore)
{
    Gutter g;
    ScoreScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    content->resize(300, 2000);
    area.setWidget(content);
    // Set only once the tall content is in place, because a scroll bar clamps its value to its
    // range. Starting at 500 leaves room to move both ways.
    area.verticalScrollBar()->setValue(500);
    g.gutter.scrollArea = &area;
    const int single = area.verticalScrollBar()->singleStep();
    auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&g.gutter, &event);
    };
    wheel(QPoint(0, 30), QPoint(0, 120));
    // When both deltas are given the pixel delta wins: 500 - 30 = 470, whatever the angle says.
    EXPECT_EQ(area.verticalScrollBar()->value(), 470);
    wheel(QPoint(), QPoint(0, -120));
    // Without a pixel delta, one notch of 120 moves three single steps; a negative angle scrolls
    // down.
    EXPECT_EQ(area.verticalScrollBar()->value(), 470 + single * 3);
}

TEST(MultitrackColumn, ButtonsInMultitrackRowNumbersOutside)
{
    auto score = scoreWith({guitar(1, "A"), guitar(1, "B"), guitar(1, "C")});
    std::unique_ptr<QTableWidget> table(createTrackMixer(score.get()));
    table->resize(800, 200);
    table->show();
    // Holds zero-based track indexes, so the excluded track is the second row, labelled 2.
    std::set<int> hidden{1};
    updateMultitrackColumn(*table, 24, true, hidden);
    // The column is 4/3 of the size passed in: 24 gives 32 here, and 30 gives 40 further down.
    EXPECT_EQ(table->columnWidth(0), 32);
    EXPECT_EQ(table->width(), table->horizontalHeader()->length() + 2 * table->frameWidth() + 4);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* button = table->findChild<TrackVisibilityButton*>(QStringLiteral("MultitrackTrack_%1").arg(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(table->cellWidget(i, 0), button);
        EXPECT_TRUE(button->isCheckable());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(button->text(), QString::number(i + 1));
        const bool shown = i != 1;
        EXPECT_EQ(button->isChecked(), shown);
        EXPECT_EQ(button->toolTip(), shown ? QStringLiteral("Included in multitrack view")
                                           : QStringLiteral("Excluded from multitrack view"));
        // The item carries the state while its text stays empty, because the button covering the
        // cell already shows the number.
        EXPECT_EQ(table->item(i, 0)->data(Qt::UserRole + 1), QVariant(shown));
        EXPECT_TRUE(table->item(i, 0)->text().isEmpty());
        const QImage image = render(*button);
        EXPECT_EQ(image.pixelColor(4, image.height() / 2 + 1), shown ? QColor(35, 160, 65) : QColor(210, 50, 50));
    }

    // A click writes the new state into the row's column-0 item (the owner reacts to that change).
    QSignalSpy changes(table.get(), &QTableWidget::itemChanged);
    auto* first = table->findChild<TrackVisibilityButton*>(QStringLiteral("MultitrackTrack_0"));
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(table->item(0, 0)->data(Qt::UserRole + 1), QVariant(false));

    // A second update reuses the buttons.
    updateMultitrackColumn(*table, 30, true, {});
    EXPECT_EQ(table->findChild<TrackVisibilityButton*>(QStringLiteral("MultitrackTrack_0")), first);
    // The click above had switched this track off. The empty set passed to the update decides, not
    // the button's earlier state.
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(table->columnWidth(0), 40);

    updateMultitrackColumn(*table, 24, false, {});
    // Removed cell widgets are deleted later, through a posted event. No event loop runs here, so
    // the deletions are flushed by hand before looking for leftover buttons.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(table->findChildren<TrackVisibilityButton*>().isEmpty());
    EXPECT_EQ(table->columnWidth(0), 26);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->cellWidget(i, 0), nullptr);
        EXPECT_EQ(table->item(i, 0)->text(), QString::number(i + 1));
        // An invalid value, unlike false, means that the row holds no multitrack state at all.
        EXPECT_FALSE(table->item(i, 0)->data(Qt::UserRole + 1).isValid());
    }
}

}  // namespace
