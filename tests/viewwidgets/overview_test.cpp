/*
 * Checks the bar grid of TrackOverview and its MarkerHeader: the per-cell note flags, painting,
 * tooltips, scrolling and mouse input. The fixture builds a small score, hands the view a pointer
 * to it and counts how often the colour callback runs, which tells a full rebuild from an update
 * in place. Tests then change the score or the view's public fields directly and look at the
 * flags, at rendered pixels or at the callbacks. The view does not notice score edits by itself,
 * so its flags follow only after setScore, refreshCell or updateBarAt.
 */
#include "view/markerheader.h"
#include "view/overview.h"
#include "panes/scorepanes.h"

#include "widget_support.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// Two tracks of `bars` bars; track 0 has notes in every even bar, track 1 in bar 1 only.
std::shared_ptr<Score> gridScore(int bars)
{
    Track a = guitar(bars, "Lead");
    Track b = guitar(bars, "Bass");
    for (int i = 0; i < bars; i += 2)
        addBeat(a.bars[static_cast<std::size_t>(i)], 4, {{1, 3}});
    // Track 1 needs a second bar for its notes; with a single bar it stays empty.
    if (bars > 1) {
        addBeat(b.bars[1], 4, {}, 0, 2);  // a rest
        addBeat(b.bars[1], 4, {{2, 5}});
    }
    return scoreWith({a, b});
}

// The view is given a raw pointer to the score. The score is declared first, so it is destroyed
// after the view that points to it.
struct Overview {
    std::shared_ptr<Score> score;
    TrackOverview view;
    int colourCalls = 0;
    // Counts its calls, since a rebuild asks for the track colours and an update in place does
    // not. It captures this, so the fixture must not move.
    TrackOverview::ColourOf colours = [this](int t) {
        ++colourCalls;
        return t == 0 ? QColor(200, 0, 0) : QColor(0, 0, 200);
    };

    explicit Overview(int bars) : score(gridScore(bars))
    {
        view.setAlternatingRowColors(true);
        view.setShowGrid(false);
        view.setRowCount(2);
        view.setColumnCount(bars);
        view.resize(400, 120);
        // Comes last, when the rows and columns for the score already exist.
        view.setScore(score.get(), colours);
    }
    std::vector<bool> row(int t) const { return view.hasNotes[static_cast<std::size_t>(t)]; }
};

// Works out the expected flags from the score independently of the view: a bar counts as soon as
// one beat has status 1 and at least one note, so rests and empty beats do not.
std::vector<bool> flagsOf(const Score& score, int t)
{
    std::vector<bool> flags;
    for (const Bar& bar : score.tracks[static_cast<std::size_t>(t)].bars) {
        bool notes = false;
        for (const Beat& beat : bar.beats)
            notes = notes || (beat.status == 1 && !beat.notes.empty());
        flags.push_back(notes);
    }
    return flags;
}

// Also checks that setting a null score empties both the flags and the colours instead of leaving
// old ones behind.
TEST(TrackOverview, RebuildReadsFlagsAndColours)
{
    Overview o(4);
    EXPECT_EQ(o.row(0), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(o.row(1), (std::vector<bool>{false, true, false, false}));  // the rest does not count
    EXPECT_EQ(o.view.trackColors, (QList<QColor>{QColor(200, 0, 0), QColor(0, 0, 200)}));
    o.view.setScore(nullptr, o.colours);
    EXPECT_TRUE(o.view.hasNotes.empty());
    EXPECT_TRUE(o.view.trackColors.isEmpty());
}

// An update in place is only possible while the stored rows match the score's former length. If
// one row does not, the view must rebuild, and in either case the flags must equal those read from
// the score.
TEST(TrackOverview, BarInsertedOrRemovedUpdatesInPlaceOrRebuilds)
{
    struct Case {
        const char* name;
        bool inserted;
        bool otherLength;  // one row is made shorter first
        bool inPlace;
    };
    const Case cases[] = {
        {"insert", true, false, true},
        {"insert, mismatched row", true, true, false},
        {"remove", false, false, true},
        {"remove, mismatched row", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases end with ten bars: 9 + 1 after the insertion, 11 - 1 after the removal.
        Overview o(c.inserted ? 9 : 11);
        // The edit happens to the score behind the overview's back.
        for (Track& t : o.score->tracks) {
            if (c.inserted) {
                Bar extra;
                t.bars.insert(t.bars.begin() + 4, extra);
            } else {
                t.bars.erase(t.bars.begin() + 4);
            }
        }
        // Only track 1 gets a note in the new bar, so the two rows expect different values at
        // position 4: false for track 0, true for track 1.
        if (c.inserted)
            addBeat(o.score->tracks[1].bars[4], 4, {{3, 3}});  // the new bar holds a note
        o.score->barCount = 10;
        // Copied before a row is shortened and before the update, to serve as the base for the
        // rows expected from shifting.
        std::vector<bool> before0 = o.row(0);
        std::vector<bool> before1 = o.row(1);
        if (c.otherLength)
            o.view.hasNotes[1].pop_back();
        const int callsBefore = o.colourCalls;
        o.view.updateBarAt(4, c.inserted, o.colours);

        // More colour calls than before mean that the view was rebuilt.
        EXPECT_EQ(o.colourCalls > callsBefore, !c.inPlace);
        EXPECT_EQ(o.row(1), flagsOf(*o.score, 1));
        EXPECT_EQ(o.row(0), flagsOf(*o.score, 0));
        if (c.inPlace) {
            // Only position 4 changed; the rest moved with it.
            if (c.inserted) {
                before0.insert(before0.begin() + 4, false);
                before1.insert(before1.begin() + 4, true);
            } else {
                before0.erase(before0.begin() + 4);
                before1.erase(before1.begin() + 4);
            }
            EXPECT_EQ(o.row(0), before0);
            EXPECT_EQ(o.row(1), before1);
        }
    }
}

TEST(TrackOverview, BadInputIsIgnoredOrRebuilt)
{
    Overview o(3);
    const auto before = o.view.hasNotes;
    // The grid has rows 0 to 1 and columns 0 to 2, so each pair lies just outside one edge.
    for (auto [t, b] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 3}})
        o.view.refreshCell(t, b);
    EXPECT_EQ(o.view.hasNotes, before);

    // Bar 1 of track 0 starts without notes, so its flag can only become true because refreshCell
    // reads the score again.
    o.score->tracks[0].bars[1].beats.clear();
    addBeat(o.score->tracks[0].bars[1], 4, {{1, 1}});
    o.view.refreshCell(0, 1);
    EXPECT_TRUE(o.row(0)[1]);

    const int calls = o.colourCalls;
    // A negative position cannot be shifted in place, so the view falls back to a rebuild.
    o.view.updateBarAt(-1, true, o.colours);
    EXPECT_GT(o.colourCalls, calls);  // rebuilt
    o.view.setScore(nullptr, o.colours);
    o.view.updateBarAt(1, true, o.colours);  // no score: rebuild to nothing
    EXPECT_TRUE(o.view.hasNotes.empty());
}

QColor pixel(const QImage& image, QPoint p)
{
    return image.pixelColor(p);
}

// Compares three renderings that differ in one setting at a time. The cursor cell, bar 2 of track
// 1, has no notes, so a dark pixel there comes from the square and not from a tint.
TEST(TrackOverview, PaintsCellsSelectionAndMarker)
{
    Overview o(4);
    o.view.currentTrackRow = 1;
    o.view.cursorBar = 2;
    QRect cell00 = o.view.visualRect(o.view.model()->index(0, 0));
    QRect cell01 = o.view.visualRect(o.view.model()->index(0, 1));
    QRect cell12 = o.view.visualRect(o.view.model()->index(1, 2));
    ASSERT_EQ(cell00.size(), QSize(24, 24));
    // visualRect counts from the viewport, while the rendered image includes the headers, so each
    // sampled point has to be shifted by the viewport's position.
    const QPoint viewportOffset = o.view.viewport()->pos();

    QImage plain = render(o.view);
    // A cell with notes is tinted in the track colour (gloss changes it a little).
    const QColor tinted = pixel(plain, viewportOffset + cell00.center());
    EXPECT_GT(tinted.red(), 150);
    EXPECT_LT(tinted.green(), 40);
    // The cursor square: side max(24 / 2, 5) = 12, centred in the current row's cursor cell.
    const QPoint centre = viewportOffset + cell12.center();
    EXPECT_LT(pixel(plain, centre).lightness(), 10);
    // The 12 pixel square starts (24 - 12) / 2 = 6 pixels into the cell, so (6, 6) is its first
    // dark pixel and (4, 4) is still background.
    EXPECT_LT(pixel(plain, viewportOffset + cell12.topLeft() + QPoint(6, 6)).lightness(), 10);
    EXPECT_GT(pixel(plain, viewportOffset + cell12.topLeft() + QPoint(4, 4)).lightness(), 100);

    // The playhead takes the square while it is set.
    o.view.playheadBar = 3;
    QImage playing = render(o.view);
    EXPECT_GT(pixel(playing, centre).lightness(), 100);
    EXPECT_LT(pixel(playing, viewportOffset + o.view.visualRect(o.view.model()->index(1, 3)).center()).lightness(),
              10);
    // Puts the square back on the cursor bar, so that the next image differs from the plain one
    // only by the selection.
    o.view.playheadBar = -1;

    // Cursor of bars 0-1 of track 0: inverted (difference with white).
    o.view.selectionTrack = 0;
    o.view.selectionFirstBar = 0;
    o.view.selectionLastBar = 1;
    QImage selected = render(o.view);
    // One cell with a tint and one without, as the inversion must apply to both. A red value of
    // 200 would become 55.
    for (QPoint p : {cell00.center(), cell01.center()}) {
        const QColor before = pixel(plain, viewportOffset + p);
        const QColor after = pixel(selected, viewportOffset + p);
        EXPECT_EQ(after.red(), 255 - before.red());
        EXPECT_EQ(after.green(), 255 - before.green());
        EXPECT_EQ(after.blue(), 255 - before.blue());
    }
    // Outside the selection nothing changes.
    const QPoint other = viewportOffset + o.view.visualRect(o.view.model()->index(0, 2)).center();
    EXPECT_EQ(pixel(selected, other), pixel(plain, other));
}

// Tests both sides of the size limit: at 3 pixels a cell with notes shows only the row background,
// at 5 it shows the track colour.
TEST(TrackOverview, TinyCellsGetNoColourFill)
{
    for (int size : {3, 5}) {
        SCOPED_TRACE(size);
        Overview o(2);
        for (QHeaderView* header : {o.view.horizontalHeader(), o.view.verticalHeader()}) {
            // Has to come before the resizing, because a header does not make sections smaller
            // than its minimum.
            header->setMinimumSectionSize(1);
            header->setMaximumSectionSize(24);
            header->setDefaultSectionSize(size);
            for (int i = 0; i < header->count(); ++i)
                header->resizeSection(i, size);
        }
        // Keeps the cursor square out of cell (0, 0), whose centre is sampled.
        o.view.currentTrackRow = 1;
        o.view.cursorBar = -1;
        const QImage image = render(o.view);
        const QRect cell = o.view.visualRect(o.view.model()->index(0, 0));
        const QColor centre = image.pixelColor(o.view.viewport()->pos() + cell.center());
        // Red minus blue tells the tint from the background: it is small for a greyish row and
        // close to 200 for the track colour (200, 0, 0).
        if (size == 3)
            EXPECT_LT(centre.red() - centre.blue(), 40);  // row background only
        else
            EXPECT_GT(centre.red() - centre.blue(), 100);  // track colour
    }
}

// Bars are numbered from one in the text, so bar 2 reads "Bar 3". The duration warning disappears
// once editedBadDuration is set, and a track name that looks like markup must show up as typed.
TEST(TrackOverview, ToolTipNamesTrackBarAndContentLiterally)
{
    struct Case {
        std::string name;
        int track;
        int bar;
        bool bad;
        bool edited;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"Lead", 0, 2, false, false, "Lead - Bar 3 - Notes"},
        {"Lead", 0, 1, false, false, "Lead - Bar 2 - Empty / rests"},
        {"Lead", 0, 0, true, false, "Lead - Bar 1 - Notes - Illegal bar duration"},
        {"Lead", 0, 0, true, true, "Lead - Bar 1 - Notes"},
        {"<b>Lead</b>", 0, 0, false, false, "<b>Lead</b> - Bar 1 - Notes"},
        {"<img src=x>", 0, 0, false, false, "<img src=x> - Bar 1 - Notes"},
        {"Tom & Jerry", 0, 0, false, false, "Tom & Jerry - Bar 1 - Notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        Overview o(4);
        // Changed after setScore and without a refresh, so the tooltip has to read the score at
        // the moment it is requested.
        o.score->tracks[0].name = c.name;
        o.score->tracks[0].bars[static_cast<std::size_t>(c.bar)].badDuration = c.bad;
        o.score->tracks[0].bars[static_cast<std::size_t>(c.bar)].editedBadDuration = c.edited;
        o.view.show();
        const QRect cell = o.view.visualRect(o.view.model()->index(c.track, c.bar));
        const QString tip = toolTipAt(*o.view.viewport(), cell.center());
        ASSERT_FALSE(tip.isEmpty());
        EXPECT_EQ(richToPlain(tip), c.expected);
        // The raw tag must not occur in the tooltip source either; otherwise it would be treated
        // as formatting instead of shown.
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
        EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
    }
}

TEST(TrackOverview, ScrollRangeLeavesRoomAfterTheLastBar)
{
    Overview o(60);
    o.view.show();
    QCoreApplication::processEvents();
    const int length = o.view.horizontalHeader()->length();
    const int width = o.view.viewport()->width();
    // The formula below describes a grid wider than the viewport, so that is required first.
    ASSERT_GT(length, width);
    // The viewport is at most 400 wide, so width / 5 is at most 80 and 5 * 24 = 120 wins. The
    // range therefore ends 60 pixels, or two and a half cells, past the last bar.
    EXPECT_EQ(o.view.horizontalScrollBar()->maximum(), (length - width) + std::max(width / 5, 5 * 24) / 2);
}

TEST(TrackOverview, LeftClickReportsTheCell)
{
    Overview o(4);
    o.view.show();
    std::vector<std::pair<int, int>> clicks;
    o.view.cellClicked = [&](int t, int b) { clicks.emplace_back(t, b); };
    const QRect cell = o.view.visualRect(o.view.model()->index(1, 2));
    QTest::mouseClick(o.view.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseClick(o.view.viewport(), Qt::RightButton, {}, cell.center());
    QTest::mouseClick(o.view.viewport(), Qt::LeftButton, {}, QPoint(390, 110));  // no cell
    // Only the first click counts. The last one misses because four columns and two rows of 24
    // pixels cover just 96 by 48.
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST(MarkerHeader, SizeDoubleClickAndStrip)
{
    Overview o(6);
    MarkerHeader* header = o.view.markerHeader;
    ASSERT_EQ(o.view.horizontalHeader(), header);
    EXPECT_EQ(header->sizeHint().height(), 35);
    EXPECT_EQ(header->height(), 35);
    // Marker bars count from 0 like the header sections, so the marker at 4 belongs to section 4.
    header->markers = {{1, QStringLiteral("Intro"), QColor(0, 160, 0)}, {4, QStringLiteral("Solo"), Qt::blue}};
    o.view.show();

    std::vector<int> activated;
    header->markerActivated = [&](int bar) { activated.push_back(bar); };
    const int x = header->sectionViewportPosition(4) + 5;
    // The same x is used twice, so only the height decides: y = 5 hits the strip and y = 25 the
    // numbers below it.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 25));  // on the bar numbers
    EXPECT_EQ(activated, std::vector<int>{4});

    // The flag of bar 1 is painted in the marker's colour inside the strip.
    QImage strip = render(*header);
    const int flagX = header->sectionViewportPosition(1) + 3;
    EXPECT_EQ(strip.pixelColor(flagX, 19 / 2 + 1), QColor(0, 160, 0));

    // Without markers the panel sizing removes the strip and it is not painted.
    header->markers.clear();
    TrackPanelWidgets widgets;
    // Only the overview is filled in; the other members of widgets keep their defaults.
    widgets.overview = &o.view;
    applyTrackPanelSize(widgets, 1, o.view.font(), false, 24, {});
    EXPECT_EQ(header->markerStripHeight, 0);
    EXPECT_EQ(header->height(), header->barNumberHeight);
    // The size hint has to shrink along with the actual height, as the two are checked separately.
    EXPECT_EQ(header->sizeHint().height(), header->barNumberHeight);
}

}  // namespace
