// Moving the edit cursor repaints only the cursor boxes it leaves and enters,
// and that repaint alone gives the pixels of a whole repaint.

#include "view/scorepage.h"

#include "widget_support.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>

#include <functional>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

std::shared_ptr<Score> cursorScore()
{
    Track track = guitar(24);
    for (std::size_t i = 0; i < track.bars.size(); ++i) {
        Bar& bar = track.bars[i];
        // String and fret shift with the bar, so neighbouring bars look different. Bar 7 runs from
        // string 2, fret 7 to string 5, fret 10.
        for (int k = 0; k < 4; ++k)
            addBeat(bar, 4, {{1 + (k + static_cast<int>(i)) % 6, static_cast<int>(i + k) % 12}});
        // Voice 1 needs beats of its own, or the case that switches voice would have nothing to
        // move to.
        addBeat(bar, 2, {{3, 5}}, 1);
        addBeat(bar, 2, {{4, 7}}, 1);
    }
    return scoreWith({track});
}

// Records the region of every paint event of the watched widget.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    int events = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Regions are united, so the result covers everything painted over several events.
            painted += static_cast<QPaintEvent*>(event)->region();
            ++events;
        }
        // The base class returns false, which passes the event on; the widget still paints while
        // it is being recorded.
        return QObject::eventFilter(watched, event);
    }
};

QImage painted(ScorePage& page)
{
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and two renderings could then differ where nothing was
    // drawn.
    image.fill(Qt::transparent);
    page.QWidget::render(&image);
    return image;
}

TEST(CursorRepaint, MovingTheCursorRepaintsItsOldAndNewBoxes)
{
    enum class Expect { Boxes, Whole };
    struct Case {
        const char* name;
        std::function<void(ScorePage&)> before;  // state changed before the move (not painted)
        // Given as track, bar, voice, beat and string. The moves start from {0, 0, 0, 0, 1}.
        Cursor to;
        Expect expect;
    };
    const Case cases[] = {
        {"next beat", {}, {0, 0, 0, 1, 1}, Expect::Boxes},
        {"another string", {}, {0, 0, 0, 0, 4}, Expect::Boxes},
        {"a bar on a later row", {}, {0, 17, 0, 2, 3}, Expect::Boxes},
        {"on the notation staff", [](ScorePage& p) { p.setCursorOnNotation(true); }, {0, 3, 0, 1, 1}, Expect::Whole},
        {"other voice (its beats are no longer dimmed)", {}, {0, 0, 1, 0, 1}, Expect::Whole},
        {"selection dropped before the move",
         [](ScorePage& p) { p.setSelectionActive(false); }, {0, 5, 0, 0, 1}, Expect::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScorePage page;
        page.setScore(cursorScore());
        page.setMusicFontFamily(musicFamily());
        page.relayout(false, -1);
        // The case's name decides this: just the one containing "selection" starts with an active
        // selection, so renaming it changes what it tests.
        page.setSelectionActive(std::string(c.name).find("selection") != std::string::npos);
        { ScorePage::Selection range = page.selection(); range.anchorBar = 1; range.endBar = 2; page.setSelection(range); }
        { ScorePage::Selection range = page.selection(); range.endTick = page.shownScore()->tracks[0].bars[2].start + 960; page.setSelection(range); }
        // Must be taken before `before` and the move, because the partial repaint is later drawn
        // over these older pixels.
        QImage shown = painted(page);  // paints the overlays as they stand
        if (c.before)
            c.before(page);
        page.setCursor(c.to);
        // With a whole repaint there are no boxes to measure, so the flag is the entire check.
        if (c.expect == Expect::Whole) {
            EXPECT_TRUE(page.testProbes().lastCursorRepaintsAll);
            continue;
        }
        ASSERT_FALSE(page.testProbes().lastCursorRepaintsAll);
        const QRegion& repaint = page.testProbes().lastCursorRepaint;
        ASSERT_FALSE(repaint.isEmpty());
        // The rectangles of a QRegion do not overlap, so their summed areas give the exact number
        // of pixels, which must stay under 28800.
        long long area = 0;
        for (const QRect& r : repaint)
            area += static_cast<long long>(r.width()) * r.height();
        EXPECT_LT(area, 4 * 60 * 120) << "more than two cursor boxes";
        // The old box is repainted too: the region reaches both places.
        Cursor from{0, 0, 0, 0, 1};
        // A second page with the same score and layout, its cursor left at the starting position,
        // tells where the old box was.
        ScorePage old;
        old.setScore(page.shownScore());
        old.setMusicFontFamily(musicFamily());
        old.relayout(false, -1);
        old.setCursor(from);
        EXPECT_TRUE(repaint.intersects(old.cursorBoxes().boundingRect()));
        EXPECT_TRUE(repaint.intersects(page.cursorBoxes().boundingRect()));
        // render puts the region's top left corner at the offset given. Passing that same corner
        // keeps the pixels in place; the default offset would shift them to the image's origin.
        page.QWidget::render(&shown, repaint.boundingRect().topLeft(), repaint);
        EXPECT_TRUE(shown == painted(page)) << "the repainted boxes differ from a whole repaint";
    }
}

// The real update request: a shown widget gets paint events for the two boxes only.
TEST(CursorRepaint, ShownPageGetsPaintEventsForTheBoxesOnly)
{
    ScorePage page;
    page.setScore(cursorScore());
    page.setMusicFontFamily(musicFamily());
    page.relayout(false, -1);
    page.show();
    // Lets the paint events caused by showing the page arrive before the recorder is installed;
    // otherwise the first full paint would count as the cursor's.
    QApplication::processEvents();
    QApplication::processEvents();
    PaintRecorder recorder;
    page.installEventFilter(&recorder);
    page.setCursor({0, 2, 0, 1, 2});
    // Update requests are delivered through the event loop, so nothing is recorded until it runs.
    QApplication::processEvents();
    ASSERT_GT(recorder.events, 0);
    // An empty difference means no pixel outside the named region was painted.
    EXPECT_TRUE((recorder.painted - page.testProbes().lastCursorRepaint).isEmpty());
    // A spot near the bottom of the page, away from the cursor's bar 2, shows that the page was
    // not painted whole.
    EXPECT_FALSE(recorder.painted.contains(QRect(page.width() / 2, page.height() - 40, 4, 4)));
    EXPECT_TRUE(recorder.painted.intersects(page.cursorBoxes()));
}

}  // namespace
