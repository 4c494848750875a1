// The page follows the playhead: score area scroll in every view mode with
// "Playback/Follow" on and off, the "Playback/ScreenScroll" rule, the status
// bar and the track overview while playing; the cursor's whole system after
// Page Down and Ctrl+End.

#include "commandtest.h"

#include "panes/scorepanes.h"
#include "view/infopanel.h"
#include "view/overview.h"
#include "view/playheadfollow.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QScrollBar>

using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// A shown window with a long two-track score, playing.
struct PlayingWindow {
    // The window is shown and given its layout before the scroll bars are set to 0, because their
    // ranges depend on the laid-out page. Playing starts last, so the tests begin from a settled
    // view at the top left.
    explicit PlayingWindow(const char* layout, bool multitrack, int bars = 80)
    {
        w.install(makeDocument(2, bars));
        MainWindow& window = *w.window;
        window.resize(1100, 760);
        window.show();
        QApplication::processEvents();
        window.preferences.layout = QLatin1String(layout);
        window.applyViewMode();
        if (multitrack)
            window.setMultitrack(true, true);
        QApplication::processEvents();
        scroll(0, 0);
        window.transport.setPlaying(true);
    }
    // This body runs before the member w is destroyed, so playing ends while the window still
    // exists.
    ~PlayingWindow() { w.window->transport.setPlaying(false); }

    MainWindow& window() { return *w.window; }
    ScorePage& page() { return *w.window->scorePage; }
    QScrollBar& horizontal() { return *w.window->scoreArea->horizontalScrollBar(); }
    QScrollBar& vertical() { return *w.window->scoreArea->verticalScrollBar(); }
    void scroll(int h, int v)
    {
        horizontal().setValue(h);
        vertical().setValue(v);
    }
    // The player reports a position inside `bar` (no repeats: score tick
    // and performance tick are the same).
    void playTo(int bar, int offset = 10)
    {
        // The bar is a zero-based index that must exist in track 0. The tick is the bar's start
        // plus the offset, so playTo(15, 960) reports a position 960 ticks into the sixteenth bar.
        window().transport.setPlayheadTick(long(window().session.score()->tracks[0].bars[size_t(bar)].start) + offset);
        // Called directly, so a test can check the scroll bars at once without running the event
        // loop.
        window().updatePlayhead();
    }
    QRect viewport() const
    {
        // The scroll bar values give the top left corner of the visible part, which puts this
        // rectangle in the same pixels as playhead().
        const auto* area = w.window->scoreArea;
        return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value(), area->viewport()->width(),
                area->viewport()->height()};
    }
    // The playback cursor's centre in widget pixels.
    QPoint playhead() const
    {
        const ScorePage& p = *w.window->scorePage;
        return p.toWidgetRect(p.playbackCursorRect()).center().toPoint();
    }

    CommandWindow w;
};

}  // namespace

// Seven layouts run with following on and off, each in a fresh window, so no scroll position
// carries over from one case to the next.
TEST(PlayheadFollow, EveryViewModeTurnsToThePlayheadOnlyWithFollow)
{
    struct Case {
        const char* layout;
        bool multitrack;
    };
    const Case cases[] = {{"Page", false},       {"Parchment", false}, {"Vertical", false}, {"Horizontal", false},
                          {"Page", true},        {"Vertical", true},   {"Horizontal", true}};
    for (const Case& c : cases) {
        for (const bool follow : {true, false}) {
            SCOPED_TRACE(std::string(c.layout) + (c.multitrack ? " multitrack" : "") + (follow ? " follow" : " still"));
            PlayingWindow p(c.layout, c.multitrack);
            p.window().preferences.followPlayback = follow;
            p.playTo(0);
            // The first update may itself move the view, so the scroll bars go back to 0 before
            // the jump to bar index 60 that is measured.
            p.scroll(0, 0);
            p.playTo(60);
            // An empty rectangle still has a centre, so without this check the containment tests
            // below could pass without a drawn cursor.
            ASSERT_FALSE(p.page().playbackCursorRect().isEmpty());
            if (follow) {
                EXPECT_TRUE(p.viewport().contains(p.playhead())) << "viewport " << p.viewport().x() << ","
                                                                 << p.viewport().y() << " playhead " << p.playhead().x()
                                                                 << "," << p.playhead().y();
            } else {
                EXPECT_EQ(p.horizontal().value(), 0);
                EXPECT_EQ(p.vertical().value(), 0);
                // This also shows that bar index 60 lies outside the first view, so the case with
                // following on cannot pass without scrolling.
                EXPECT_FALSE(p.viewport().contains(p.playhead())) << "the playhead plays out of sight";
            }
        }
    }
}

TEST(PlayheadFollow, ScreenScrollTurnsOnlyWhenThePlayheadLeavesTheView)
{
    for (const bool screenScroll : {true, false}) {
        SCOPED_TRACE(screenScroll ? "screen scroll" : "playhead at the top");
        PlayingWindow p("Page", false);
        p.window().preferences.screenScroll = screenScroll;
        p.playTo(40);
        const int turned = p.vertical().value();
        // A value of 0 would mean that bar index 40 was in view from the start, and the steps
        // below would prove nothing.
        ASSERT_GT(turned, 0);
        const QRectF cursor = p.page().toWidgetRect(p.page().playbackCursorRect());
        if (!screenScroll)
            EXPECT_NEAR(turned, cursor.top() - p.page().scale() * 29.29133892059326, 1.5)
                << "a staff margin above the playhead";
        // The user scrolls a little; the next bar of the same system plays.
        p.vertical().setValue(turned - 20);
        // Both bars must share a system. If the next bar began a new one, the view could rightly
        // turn under either setting.
        ASSERT_EQ(p.page().barRowIndex()[40], p.page().barRowIndex()[41]);
        p.playTo(41);
        // With screen scroll the playhead is still in sight after the 20 pixel shift, so the
        // user's position stays. Without it the view is aligned to the system again and returns to
        // the earlier value.
        EXPECT_EQ(p.vertical().value(), screenScroll ? turned - 20 : turned);
    }
    // Horizontal view: a bar that is wholly visible keeps the view where it is.
    PlayingWindow p("Horizontal", false);
    p.playTo(1);
    EXPECT_EQ(p.horizontal().value(), 0);
    p.window().preferences.screenScroll = false;
    p.playTo(2);
    // The bar must have a rectangle here, as the result is dereferenced unchecked. The target is
    // held at 0 because a bar close to the start can have a left edge smaller than the margin.
    const auto [left, right, margin] = *p.page().barRect(2);
    EXPECT_EQ(p.horizontal().value(), std::max(0, left - margin)) << "the bar goes to the left edge";
}

TEST(PlayheadFollow, TheStatusBarFollowsThePlayingBar)
{
    PlayingWindow p("Page", false);
    p.playTo(14);
    auto* position = p.window().findChild<InformationPanel*>(QStringLiteral("StatusPosition"));
    ASSERT_NE(position, nullptr);
    // The index passed to playTo counts from 0 and the text from 1, so index 14 reads as bar 15.
    // The total is the default length of PlayingWindow.
    EXPECT_EQ(position->text(), QStringLiteral("Bar 15 of 80"));
    p.playTo(15, 960);
    EXPECT_EQ(position->text(), QStringLiteral("Bar 16 of 80"));
}

TEST(PlayheadFollow, TheTrackOverviewScrollsAheadOfThePlayhead)
{
    PlayingWindow p("Page", false, 200);
    TrackOverview& overview = *p.window().trackOverview;
    const int w = overview.viewport()->width();
    ASSERT_GT(w, 100);
    // Half of the larger of two widths is kept free. With a viewport of 600 and a row height of
    // 20, the larger of 120 and 100 is 120, so the cell must end at or before 540.
    const int edge = w - std::max(w / 5, 5 * overview.rowHeight) / 2;
    for (const int bar : {30, 90, 150}) {
        p.playTo(bar);
        // visualRect answers in viewport coordinates, so a left edge of at least 0 means the cell
        // has not been scrolled out on the left.
        const QRect cell = overview.visualRect(overview.model()->index(0, bar));
        EXPECT_GE(cell.left(), 0) << bar;
        EXPECT_LE(cell.right(), edge) << bar << ": room is kept right of the playing bar";
    }
}

TEST(CursorScroll, PageDownAndEndShowTheCursorsWholeSystem)
{
    struct Case {
        const char* layout;
        bool multitrack;
    };
    for (const Case& c : {Case{"Page", false}, Case{"Vertical", false}, Case{"Vertical", true}}) {
        SCOPED_TRACE(std::string(c.layout) + (c.multitrack ? " multitrack" : ""));
        PlayingWindow p(c.layout, c.multitrack);
        // Stopped, so that the scrolling seen here comes from the edit cursor and not from the
        // playhead.
        p.window().transport.setPlaying(false);
        const auto systemShown = [&p] {
            const QRectF system = tavlo::systemRectOfBar(p.page(), p.page().editCursor().bar);
            const QRect view = p.viewport();
            // The lower edge is y plus height because QRect::bottom() is one pixel less. An empty
            // system rectangle counts as not shown.
            return !system.isEmpty() && system.top() >= view.top() && system.bottom() <= view.y() + view.height();
        };
        // A system taller than the viewport could never be wholly visible, and the checks below
        // would fail for that reason alone.
        ASSERT_LE(tavlo::systemRectOfBar(p.page(), 0).height(), p.viewport().height())
            << "the case needs a system that fits";
        for (int step = 0; step < 6; ++step) {
            const int bar = p.page().editCursor().bar;
            p.window().pageCursor(1);
            // The cursor must really change bars, otherwise the visibility check would pass again
            // on the system already shown.
            ASSERT_NE(p.page().editCursor().bar, bar);
            EXPECT_TRUE(systemShown()) << "after Page Down " << step + 1;
        }
        p.window().navigateCommand(QStringLiteral("Navigate_FileEnd"));
        EXPECT_EQ(p.page().editCursor().bar, 79);
        EXPECT_TRUE(systemShown()) << "after Ctrl+End";
        p.window().navigateCommand(QStringLiteral("Navigate_FileStart"));
        EXPECT_TRUE(systemShown()) << "after Ctrl+Home";
    }
}

TEST(CursorScroll, BarJumpsBringTheBarsSystemToTheTop)
{
    {
        PlayingWindow p("Page", false);
        p.window().transport.setPlaying(false);
        p.window().moveCursorToBar(40);
        EXPECT_EQ(p.page().editCursor().bar, 40);
        // The scroll value can equal the system's top only while enough score lies below it; bar
        // index 40 of 80 leaves that room.
        EXPECT_EQ(p.vertical().value(), tavlo::roundAway(tavlo::systemRectOfBar(p.page(), 40).top()));
    }
    {
        PlayingWindow p("Horizontal", false);
        p.window().transport.setPlaying(false);
        p.window().moveCursorToBar(50);
        const auto [left, right, margin] = *p.page().barRect(50);
        // In the horizontal view it is enough that both edges of the bar are visible; it need not
        // stand at the left edge.
        EXPECT_GE(left, p.horizontal().value());
        EXPECT_LE(right, p.horizontal().value() + p.viewport().width()) << "the bar is scrolled into view";
        p.window().moveCursorToBar(0);
        EXPECT_EQ(p.horizontal().value(), 0);
    }
}
