/*
 * Checks the splitter handle between the score and the pane below it, zooming with the wheel, and
 * the sizes of the track panel. Small fixtures build real widgets, send them Qt events and collect
 * their callbacks in counters or lists, which the tests compare with worked pixel values. Panel
 * sizing and pane fitting belong together: applyTrackPanelSize() sets row and header heights, and
 * fitScorePanes() then derives the lower pane's height from them. A fixture is built anew for each
 * test or table row that uses one, so no state passes between them.
 */
#include "pianoroll/pianorollview.h"
#include "pianoroll/pianorollwidgets.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "panes/scorepanes.h"

#include "widget_support.h"

#include <QHeaderView>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// The grip is centred with its left edge rounded down and keeps two pixels free above and below.
// For width 1000 it starts at (1000 - 348) / 2 = 326 and ends at 673; for 349 the odd pixel stays
// on the right.
TEST(ScorePaneHandle, GripIsACentredBandOfAtMost348Pixels)
{
    struct Case {
        int w, h;
        int left, right, top, bottom;
    };
    for (Case c : {Case{1000, 8, 326, 673, 2, 5}, {200, 8, 0, 199, 2, 5}, {348, 10, 0, 347, 2, 7},
                   {349, 8, 0, 347, 2, 5}, {350, 8, 1, 348, 2, 5}}) {
        SCOPED_TRACE(c.w);
        const QRect grip = ScorePaneHandle::gripRect(c.w, c.h);
        // Built from two corner points, a QRect includes both, so 326 to 673 is 348 pixels wide.
        EXPECT_EQ(grip, QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)));
    }
    // A height of 3 leaves nothing once the two margins of two pixels are taken off.
    EXPECT_TRUE(ScorePaneHandle::gripRect(500, 3).isEmpty());
}

// A window with a splitter of two plain panes, 400 + 8 + 192 = 600 pixels high. The window is the
// splitter's parent and deletes it with the panes and the handle.
struct Splitter {
    QWidget window;
    ScorePaneSplitter* splitter = new ScorePaneSplitter(Qt::Vertical, &window);
    ScorePaneHandle* handle = nullptr;
    int fits = 0;

    Splitter()
    {
        splitter->setObjectName(QStringLiteral("ScorePaneSplitter"));
        splitter->setHandleWidth(8);
        splitter->setChildrenCollapsible(false);
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        splitter->fitRequested = [this] { ++fits; };
        splitter->setGeometry(0, 0, 1000, 600);
        // The sizes come after both panes and the geometry exist, because QSplitter distributes
        // the space it has among the widgets it has.
        splitter->setSizes({400, 192});
        window.resize(1000, 600);
        window.show();
        // QSplitter hides handle 0, so the one between the two panes has index 1. The cast gives
        // null if the splitter made another kind of handle.
        handle = qobject_cast<ScorePaneHandle*>(splitter->handle(1));
    }

    // `at` in the window; the handle gets it in its own coordinates.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // Positions are kept in window coordinates because the handle moves during a drag; mapping
        // anew for each event keeps the pointer's path steady.
        QMouseEvent event(type, QPointF(handle->mapFrom(&window, at)), QPointF(window.mapToGlobal(at)), button,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    }
    void sendLocal(QEvent::Type type, QPoint at)
    {
        send(type, handle->mapTo(&window, at), Qt::NoButton, Qt::NoButton);
    }
    // Press at x on the handle, drag 60 pixels down, release.
    void drag(int x)
    {
        const QPoint start = handle->mapTo(&window, QPoint(x, 4));
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Both moves are measured from the press point, so the drag totals 60 pixels and not 30 +
        // 60.
        send(QEvent::MouseMove, start + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(0, 60), Qt::NoButton, Qt::LeftButton);
        // As Qt reports it, the released button is named while the set of held buttons is already
        // empty.
        send(QEvent::MouseButtonRelease, start + QPoint(0, 60), Qt::LeftButton, Qt::NoButton);
    }
};

TEST(ScorePaneHandle, OnlyTheGripMovesOrFits)
{
    Splitter s;
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(s.handle->objectName(), QStringLiteral("LowerPaneGrabBar"));
    EXPECT_TRUE(s.handle->testAttribute(Qt::WA_MouseTracking));
    const QList<int> before = s.splitter->sizes();

    s.drag(100);  // outside the grip (326..673)
    EXPECT_EQ(s.splitter->sizes(), before);
    EXPECT_FALSE(s.handle->dragging);

    s.drag(500);
    EXPECT_EQ(s.splitter->sizes()[0], before[0] + 60);
    EXPECT_FALSE(s.handle->dragging);

    // Height 4 lies within the grip's rows 2 to 5, so the two double-clicks differ in x alone.
    QTest::mouseDClick(s.handle, Qt::LeftButton, {}, QPoint(100, 4));
    EXPECT_EQ(s.fits, 0);
    QTest::mouseDClick(s.handle, Qt::LeftButton, {}, QPoint(500, 4));
    EXPECT_EQ(s.fits, 1);
}

TEST(ScorePaneHandle, HoverShowsGripCursorAndToolTip)
{
    Splitter s;
    s.sendLocal(QEvent::MouseMove, {500, 4});
    EXPECT_TRUE(s.handle->hovered);
    EXPECT_EQ(s.handle->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(s.handle->toolTip(), QStringLiteral("Drag to resize tracks; double-click to fit"));
    const QImage hovered = render(*s.handle);

    s.sendLocal(QEvent::MouseMove, {50, 4});
    EXPECT_FALSE(s.handle->hovered);
    EXPECT_EQ(s.handle->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(s.handle->toolTip().isEmpty());
    const QImage plain = render(*s.handle);
    // The grip is highlighted only while hovered; the edges are the Button colour.
    EXPECT_NE(hovered.pixelColor(400, 1 + 2), plain.pixelColor(400, 3));
    EXPECT_EQ(plain.pixelColor(10, 1), s.handle->palette().color(QPalette::Button));

    // Hovers again first, so that the leave event has a state to clear.
    s.sendLocal(QEvent::MouseMove, {500, 4});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s.handle, &leave);
    EXPECT_FALSE(s.handle->hovered);
}

struct Wheel {
    ScoreScrollArea area;
    std::vector<int> steps;
    Wheel()
    {
        area.zoomSteps = [this](int n) { steps.push_back(n); };
    }
    void send(QPoint angle, QPoint pixels, Qt::KeyboardModifiers modifiers)
    {
        // QWheelEvent takes the pixel delta before the angle delta, the reverse of this helper's
        // own parameters.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // Sent to the viewport, which is where a scroll area receives its wheel events.
        QCoreApplication::sendEvent(area.viewport(), &event);
    }
};

TEST(ScoreScrollArea, ControlWheelCountsWholeNotches)
{
    struct Event {
        int angle;
        int pixels;
        bool control;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<int> steps;
    };
    // A notch is 120 angle units or 40 touchpad pixels, and what is left over carries on. In the
    // last row -60 and -90 make -150: one step back with -30 remaining, which the final 30
    // cancels. Three notches in one event arrive as a single call with 3.
    const std::vector<Case> cases = {
        {"two half notches", {{60, 0, true}, {60, 0, true}}, {1}},
        {"one notch back", {{-120, 0, true}}, {-1}},
        {"touchpad pixels", {{0, 40, true}}, {1}},
        {"three notches at once", {{360, 0, true}}, {3}},
        {"plain wheel resets", {{60, 0, true}, {60, 0, false}, {60, 0, true}}, {}},
        {"remainder keeps its sign", {{-60, 0, true}, {-90, 0, true}, {30, 0, true}}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wheel w;
        for (const Event& e : c.events)
            w.send(QPoint(0, e.angle), QPoint(0, e.pixels), e.control ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(w.steps, c.steps);
    }
}

TEST(ScoreScrollArea, PlainWheelScrollsAndResizeIsReported)
{
    Wheel w;
    auto* content = new QWidget;
    content->resize(100, 3000);
    w.area.setWidget(content);
    int resizes = 0;
    w.area.resized = [&] { ++resizes; };
    w.area.resize(300, 200);
    w.area.show();
    QCoreApplication::processEvents();
    // Showing the area may report more than one resize, so the later check counts from here.
    const int afterShow = resizes;
    EXPECT_GE(afterShow, 1);
    w.area.resize(320, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(resizes, afterShow + 1);

    w.send(QPoint(0, -120), QPoint(), Qt::NoModifier);
    EXPECT_GT(w.area.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(w.steps.empty());
}

TEST(FitScorePanes, SizesFromTheWantedHeight)
{
    struct Case {
        int height, handle, wanted;
        int upper, lower;
    };
    // The lower pane gets the wanted height, at most four tenths of the space without the handle,
    // and the score keeps at least 180 while it can. For 300 that leaves 300 - 8 - 180 = 112; for
    // 150 the lower pane shrinks to 1.
    for (Case c : {Case{300, 8, 400, 180, 112}, {1000, 8, 100, 892, 100}, {150, 8, 400, 141, 1},
                   {189, 8, 400, 180, 1}, {190, 8, 0, 182, 0},
                   // 32 tracks of 24 pixels: four tenths, the score keeps the rest.
                   {800, 8, 32 * 24 + 30, 476, 316}, {1000, 8, 400, 596, 396}, {1000, 8, 396, 596, 396}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(fitPaneSizes(c.height, c.handle, c.wanted), std::make_pair(c.upper, c.lower));
    }
}

struct Panel {
    // Declared first so that it exists when the mixer is created from it and outlives the widgets
    // holding its raw pointer.
    std::shared_ptr<Score> score = scoreWith({guitar(8, "A"), guitar(8, "B"), guitar(8, "C")});
    QWidget window;
    ScorePaneSplitter* splitter = new ScorePaneSplitter(Qt::Vertical, &window);
    QTableWidget* table = createTrackMixer(score.get());
    TrackOverview* overview = new TrackOverview;
    QWidget* gap = new QWidget;
    PianoRollView* roll = new PianoRollView;

    Panel()
    {
        splitter->setObjectName(QStringLiteral("ScorePaneSplitter"));
        splitter->setHandleWidth(8);
        auto* lower = new QWidget;
        // An explicit minimum overrides the one the layout would ask for, so the splitter can make
        // this pane as low as the fit demands.
        lower->setMinimumSize(1, 1);
        auto* column = new QVBoxLayout;
        // The gap stands above the table to match the marker strip of the overview, which keeps
        // the rows of both side by side.
        column->addWidget(gap);
        column->addWidget(table);
        auto* row = new QHBoxLayout(lower);
        row->addLayout(column);
        row->addWidget(overview, 1);
        splitter->addWidget(roll);
        splitter->addWidget(lower);
        overview->setRowCount(3);
        overview->setColumnCount(8);
        overview->setScore(score.get(), [](int) { return QColor(Qt::red); });
        splitter->setGeometry(0, 0, 1400, 700);
        window.resize(1400, 700);
    }
    TrackPanelWidgets widgets()
    {
        // The lambda copies the roll pointer, so it does not refer to the fixture itself.
        return {table, overview, [r = roll](int width) { r->setLabelColumnWidth(width); }, gap};
    }
};

TEST(TrackPanelSize, SettingScalesTheTrackPanel)
{
    struct Case {
        int setting;
        int rowHeight;
        int labelWidth;
        int nameColumn;
    };
    // Row heights are 20, 24 and 30, and other widths scale with them from 24: 150 * 30 / 24 =
    // 187.5 becomes 188. Settings outside 0 to 2 are clamped, as -4 and 9 show.
    for (Case c : {Case{0, 20, 125, 125}, {1, 24, 150, 150}, {2, 30, 188, 188}, {-4, 20, 125, 125},
                   {9, 30, 188, 188}}) {
        SCOPED_TRACE(c.setting);
        Panel p;
        p.overview->markerHeader->markers = {{2, QStringLiteral("Verse"), Qt::red}};
        int fits = 0;
        const int rh = applyTrackPanelSize(p.widgets(), c.setting, p.window.font(), false, 24, [&] { ++fits; });
        EXPECT_EQ(rh, c.rowHeight);
        EXPECT_EQ(p.table->columnWidth(1), c.nameColumn);
        EXPECT_EQ(p.table->rowHeight(0), c.rowHeight);
        EXPECT_EQ(p.overview->rowHeight, c.rowHeight);
        EXPECT_EQ(p.overview->columnWidth(5), c.rowHeight);
        EXPECT_EQ(p.overview->verticalHeader()->sectionSize(2), c.rowHeight);
        EXPECT_EQ(p.roll->keyboardColumn->maximumWidth(), c.labelWidth);
        EXPECT_EQ(p.roll->gutter->minimumWidth(), c.labelWidth);
        EXPECT_EQ(p.roll->rulerCorner->maximumSize(), QSize(c.labelWidth, 24));
        MarkerHeader* header = p.overview->markerHeader;
        EXPECT_EQ(header->markerStripHeight, scaledPanelValue(19, c.rowHeight));
        EXPECT_EQ(header->sectionSize, c.rowHeight);
        EXPECT_EQ(header->height(), header->barNumberHeight + header->markerStripHeight);
        EXPECT_EQ(p.table->horizontalHeader()->height(), header->barNumberHeight);
        // Gap plus table header equal the overview's header in height, so the first rows start at
        // the same level.
        EXPECT_EQ(p.gap->height(), header->markerStripHeight);
        EXPECT_EQ(p.overview->horizontalScrollBar()->property("ThumbPixels").toInt(), scaledPanelValue(48, rh));
        auto* volume = p.table->cellWidget(0, 8)->findChild<QSlider*>();
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->property("HandleWidth").toInt(), scaledPanelValue(24, rh));
        EXPECT_EQ(volume->minimumWidth(), scaledPanelValue(45, rh));
        EXPECT_EQ(p.table->cellWidget(0, 9)->layout()->contentsMargins(),
                  QMargins(scaledPanelValue(17, rh), 1, scaledPanelValue(9, rh), 1));
        EXPECT_EQ(p.table->cellWidget(1, 2)->findChild<QToolButton*>()->size(),
                  QSize(scaledPanelValue(18, rh), scaledPanelValue(18, rh)));
        EXPECT_TRUE(p.table->item(0, 1)->font().bold());
        EXPECT_EQ(p.table->width(), p.table->horizontalHeader()->length() + 2 * p.table->frameWidth() + 4);
        // Lets a fit posted to the event loop run before the count. One is expected where the row
        // height differs from 24, none where it stays.
        QCoreApplication::processEvents();
        EXPECT_EQ(fits, rh != 24 ? 1 : 0);
    }
}

TEST(FitScorePanes, FitsTheLowerPaneToTheTrackTable)
{
    Panel p;
    applyTrackPanelSize(p.widgets(), 1, p.window.font(), false, 24, {});
    p.window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fitScorePanes(&p.window, false, p.table, p.overview));  // no score
    QWidget empty;
    EXPECT_FALSE(fitScorePanes(&empty, true, p.table, p.overview));  // no splitter

    ASSERT_TRUE(fitScorePanes(&p.window, true, p.table, p.overview));
    const int rows = 3 * 24;
    // A horizontal scroll bar adds height only when the columns are wider than the viewport.
    auto barHeight = [](const QAbstractScrollArea* area, const QHeaderView* header) {
        return header->length() > area->viewport()->width() ? area->horizontalScrollBar()->sizeHint().height() : 0;
    };
    const int overviewHeight = rows + p.overview->horizontalHeader()->height() + 2 * p.overview->frameWidth()
                               + barHeight(p.overview, p.overview->horizontalHeader());
    const int tableHeight = rows + p.table->horizontalHeader()->height() + 2 * p.table->frameWidth()
                            + barHeight(p.table, p.table->horizontalHeader());
    // Both sides share the lower pane, so the taller one decides; the table's side includes the
    // gap above it.
    const int wanted = std::max(p.overview->markerHeader->markerStripHeight + tableHeight, overviewHeight);
    EXPECT_EQ(p.splitter->sizes(), (QList<int>{700 - 8 - wanted, wanted}));

    // With no height to divide, the fit is refused.
    p.splitter->resize(1400, 0);
    EXPECT_FALSE(fitScorePanes(&p.window, true, p.table, p.overview));
}

}  // namespace
