/*
 * Checks how fret numbers, slides, fingerings, palm mutes, bends and vibrato lines are painted.
 * The tests build a small track, lay it out as an export page and paint that into a
 * RecordingDevice, then find the calls they want by pen width, pen style, brush, text or position.
 * Where the final ink matters, the page is rendered to an image and its pixels are examined
 * instead. Expected positions are computed from the page's own metrics plus fixed offsets, so a
 * change to a painter's offsets or pen widths has to be matched here.
 */
#include "paint_support.h"

#include "view/glyphs.h"
#include "view/notation.h"
#include "view/pageimage.h"
#include "view/painter.h"
#include "view/scorepage.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;
using namespace tavlo::painttest;

namespace {

// Keeps the score, its page and the recording together, so the DrawCall pointers handed out by
// device stay valid as long as the TabBar lives.
struct TabBar {
    std::shared_ptr<Score> score;
    std::unique_ptr<ScorePage> page;
    std::unique_ptr<RecordingDevice> device;

    // The callback edits the bare track before it goes into the score, so its changes are in place
    // for layout and painting. The bars argument must cover the highest bar index the callback
    // touches.
    explicit TabBar(const std::function<void(Track&)>& fill, int bars = 1, bool exportMode = true)
    {
        Track t = guitar(bars);
        fill(t);
        score = documentScore({t});
        page = laidOutPage(score, exportMode);
        device = record(*page);
    }
    // Fret texts drawn on the tablature: filled paths equal to the text's path.
    int fretTexts(const QString& text) const
    {
        // Both sides are outlines from the same font, and the recorded path is compared before its
        // transform, so a match does not depend on where the number stands on the page.
        const QPainterPath want = fretNumberPath(page->musicFont(), text);
        int n = 0;
        for (const DrawCall* c : device->ofKind(DrawCall::Path))
            if (c->path == want && c->brush.style() != Qt::NoBrush)
                ++n;
        return n;
    }
};

// The beat must hold at least one note, as front() on an empty list is undefined.
Note& firstNote(Beat& b)
{
    return b.notes.front();
}

}  // namespace

TEST(FretNumbers, TextOfDeadGhostAndTiedNotes)
{
    struct Case {
        int type;
        bool ghost;
        const char* text;
    };
    // Type 3 reads "x" whatever the fret. Being tied (type 2) and being a ghost each add brackets,
    // but together they add just one pair.
    for (const Case c : {Case{3, false, "x"}, Case{3, true, "(x)"}, Case{1, true, "(5)"}, Case{2, true, "(5)"},
                         Case{2, false, "(5)"}, Case{1, false, "5"}}) {
        Note n;
        n.fret = 5;
        n.type = c.type;
        n.ghost = c.ghost;
        EXPECT_EQ(fretText(n).toStdString(), c.text) << c.type << c.ghost;
    }
}

TEST(FretNumbers, TiedNotesShowOnlyWhereTheyHelp)
{
    // Tied right after its note in the same bar: nothing.
    TabBar plain([](Track& t) {
        // Each pair is a string and a fret: {3, 5} is fret 5 on string 3.
        addBeat(t.bars[0], 4, {{3, 5}});
        firstNote(addBeat(t.bars[0], 4, {{3, 5}})).type = 2;
    });
    // Two notes were added at fret 5, so a count of one shows that the tied note is not printed as
    // a plain digit either.
    EXPECT_EQ(plain.fretTexts(QStringLiteral("5")), 1);
    EXPECT_EQ(plain.fretTexts(QStringLiteral("(5)")), 0);

    // With vibrato it always shows.
    TabBar vibrato([](Track& t) {
        addBeat(t.bars[0], 4, {{3, 5}});
        Note& n = firstNote(addBeat(t.bars[0], 4, {{3, 5}}));
        n.type = 2;
        n.vibrato = true;
    });
    EXPECT_EQ(vibrato.fretTexts(QStringLiteral("(5)")), 1);

    // At a bar start (its note in the previous bar).
    TabBar nextBar(
        [](Track& t) {
            // The whole note fills bar 0, which makes the tied note the first thing in bar 1.
            addBeat(t.bars[0], 1, {{3, 5}});
            firstNote(addBeat(t.bars[1], 1, {{3, 5}})).type = 2;
        },
        2);
    EXPECT_EQ(nextBar.fretTexts(QStringLiteral("(5)")), 1);

    // A tied ghost shows once.
    TabBar ghost(
        [](Track& t) {
            addBeat(t.bars[0], 1, {{3, 5}});
            Note& n = firstNote(addBeat(t.bars[1], 1, {{3, 5}}));
            n.type = 2;
            n.ghost = true;
        },
        2);
    EXPECT_EQ(ghost.fretTexts(QStringLiteral("(5)")), 1);
    EXPECT_EQ(ghost.fretTexts(QStringLiteral("((5))")), 0);
}

// Needs real pixels: the string line is sampled in one pixel row, first away from the digit and
// then right beside it.
TEST(FretNumbers, KnockOutLeavesPaperBesideTheDigits)
{
    Track t = guitar(1);
    addBeat(t.bars[0], 1, {{2, 7}});
    auto page = laidOutPage(documentScore({t}), true);
    const tavlo::PageImage image = [&] {
        // One pixel per layout unit, so the layout coordinates below also serve as pixel
        // positions.
        QImage img(static_cast<int>(page->pageRects()[0].width()), static_cast<int>(page->pageRects()[0].height()),
                   QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);  // aliased, so that edges do not blend
        page->render(&painter, page->pageRects()[0]);
        return tavlo::PageImage{img, {}};
    }();
    const double x = beatXOf(*page, 0, page->shownScore()->tracks[0].bars[0].start);
    // String 2 lies one line spacing below the top line of the tablature.
    const double y = page->systemRows().front().tabTop + page->metrics().tabLineSpacing;
    const QRectF box = fretNumberPath(page->musicFont(), QStringLiteral("7")).boundingRect().translated(x, y);
    // The row holding the string line, found away from the digit.
    const int far = static_cast<int>(box.right() + 8);
    int lineRow = -1;
    // Rounding can put the line one row off, so three rows are tried. For y = 100.4 these are 99,
    // 100 and 101.
    for (int r = static_cast<int>(std::floor(y)) - 1; r <= static_cast<int>(std::floor(y)) + 1; ++r)
        if (image.image.pixelColor(far, r) != QColor(Qt::white))
            lineRow = r;
    // Without a line here the white pixel expected below would prove nothing.
    ASSERT_GE(lineRow, 0);
    // Right beside the digit, inside the knock-out, the line gives way to paper.
    EXPECT_EQ(image.image.pixelColor(static_cast<int>(std::floor(box.right() + 0.55)), lineRow), QColor(Qt::white));
}

TEST(TabEffects, SlideLinesBetweenFrets)
{
    struct Case {
        int from, to;
        int slope;  // -1 rising (y falls), 0 flat, +1 falling
    };
    for (const Case c : {Case{5, 7, -1}, Case{7, 5, 1}, Case{5, 5, 0}}) {
        TabBar b([&](Track& t) {
            // Only the first note carries the slide; the second supplies the fret that decides its
            // direction.
            firstNote(addBeat(t.bars[0], 4, {{3, c.from}})).slides = {2};
            addBeat(t.bars[0], 4, {{3, c.to}});
        });
        const double y = b.page->systemRows().front().tabTop + 2 * b.page->metrics().tabLineSpacing;
        const DrawCall* slide = nullptr;
        // A slide is told from other lines by its 1.0 pen and by running rightwards around string
        // 3. The midpoint is compared because the ends of a sloping line lie on either side of the
        // string.
        for (const DrawCall* l : b.device->ofKind(DrawCall::Line))
            if (std::abs(l->pen.widthF() - 1.0) < 1e-9 && std::abs((l->line.y1() + l->line.y2()) / 2 - y) < 1.0
                && l->line.dx() > 0)
                slide = l;
        ASSERT_NE(slide, nullptr) << c.from << c.to;
        const double dy = slide->line.dy();
        // The small tolerance keeps rounding noise from counting as a slope.
        EXPECT_EQ(dy < -1e-9 ? -1 : dy > 1e-9 ? 1 : 0, c.slope) << c.from << c.to;
    }
}

TEST(TabEffects, FingeringAndRuns)
{
    TabBar fingers([](Track& t) {
        Note& n = firstNote(addBeat(t.bars[0], 4, {{3, 5}}));
        // Finger 0 is a real finger, not a missing value, so both fields must produce a letter.
        n.leftFinger = 0;
        n.rightFinger = 4;
    });
    EXPECT_EQ(fingers.device->texts(QStringLiteral("T")).size(), 1u);
    EXPECT_EQ(fingers.device->texts(QStringLiteral("C")).size(), 1u);
    EXPECT_EQ(fingers.device->ofKind(DrawCall::Ellipse).size(), 1u);  // only the left hand is circled

    // A dashed line stands for a run of beats: a single marked beat must have none, a longer run
    // exactly one.
    auto dashes = [](const TabBar& b) {
        int n = 0;
        for (const DrawCall* c : b.device->ofKind(DrawCall::Line))
            if (c->pen.style() == Qt::DashLine)
                ++n;
        return n;
    };
    TabBar mute([](Track& t) { firstNote(addBeat(t.bars[0], 4, {{3, 5}})).palmMute = true; });
    EXPECT_EQ(mute.device->texts(QStringLiteral("P.M.")).size(), 1u);
    EXPECT_EQ(dashes(mute), 0);

    TabBar ring([](Track& t) { firstNote(addBeat(t.bars[0], 4, {{3, 5}})).letRing = true; });
    EXPECT_EQ(ring.device->texts(QStringLiteral("let ring")).size(), 1u);
    EXPECT_EQ(dashes(ring), 0);
    int hooks = 0;
    // The closing hook of "let ring" is a vertical 0.7-wide line going up by 4, hence a dy of -4.
    for (const DrawCall* c : ring.device->ofKind(DrawCall::Line))
        if (c->line.dx() == 0 && std::abs(c->line.dy() + 4) < 1e-9 && std::abs(c->pen.widthF() - 0.7) < 1e-9)
            ++hooks;
    EXPECT_EQ(hooks, 1);

    // Four neighbouring palm mutes must merge into one label and one dashed line rather than
    // repeat per beat.
    TabBar longMute([](Track& t) {
        for (int i = 0; i < 4; ++i)
            firstNote(addBeat(t.bars[0], 4, {{3, 5}})).palmMute = true;
    });
    EXPECT_EQ(longMute.device->texts(QStringLiteral("P.M.")).size(), 1u);
    EXPECT_EQ(dashes(longMute), 1);
}

TEST(BendPainters, LabelsLevelsAndPreBends)
{
    ScorePage page;
    page.setMusicFontFamily(musicFamily());
    struct Case {
        bool whammy;
        std::vector<BendPoint> points;
        std::vector<QString> labels;
    };
    // Through the system painter of a one-bar score.
    for (const Case& c :
         {Case{false, {{0, 0}, {6, 4}}, {QStringLiteral("full")}}, Case{true, {{0, 0}, {6, 4}}, {QStringLiteral("1")}},
          Case{false, {{0, 0}, {12, 0}}, {}}}) {
        Track t = guitar(1);
        Beat& b = addBeat(t.bars[0], 4, {{3, 5}});
        if (c.whammy)
            b.tremoloBar = c.points;
        else
            b.notes[0].bend = c.points;
        auto p = laidOutPage(documentScore({t}), true);
        auto device = record(*p);
        std::vector<QString> labels;
        // The page holds other text as well, so only the known label wordings count, and a "1" in
        // red does not.
        for (const DrawCall* d : device->ofKind(DrawCall::Text))
            if (d->pen.color() != QColor(Qt::red)
                && (d->text == QLatin1String("full") || d->text == QLatin1String("1") || d->text == QLatin1String("1/2")))
                labels.push_back(d->text);
        EXPECT_EQ(labels, c.labels) << c.whammy;
        if (c.labels.empty()) {
            int solid = 0;
            for (const DrawCall* d : device->ofKind(DrawCall::Path))
                if (d->pen.style() == Qt::SolidLine && std::abs(d->pen.widthF() - 0.8) < 1e-9
                    && d->brush.style() == Qt::NoBrush)
                    ++solid;
            EXPECT_EQ(solid, 0);  // level: only dotted lines, no curve and no arrowhead
        }
    }

    // A level last whammy segment is not drawn; a pre-bend rises from the string.
    RecordingDevice device;
    {
        QPainter painter(&device);
        painter.setPen(QPen(Qt::black, 0.8));
        // The first segment drops from y 10 to 20, the second stays at 20. Only the first may be
        // recorded.
        drawBendPolyline(painter, QPolygonF{QPointF(0, 10), QPointF(10, 20), QPointF(20, 20)});
    }
    ASSERT_EQ(device.ofKind(DrawCall::Line).size(), 1u);
    EXPECT_EQ(device.ofKind(DrawCall::Line).front()->line, QLineF(0, 10, 10, 20));

    Track t = guitar(1);
    // The bend starts at 4 and stays there, so its height is reached before the note sounds.
    addBeat(t.bars[0], 4, {{3, 5}}).notes[0].bend = {{0, 4}, {12, 4}};
    auto p = laidOutPage(documentScore({t}), true);
    auto rec = record(*p);
    const double x = beatXOf(*p, 0, p->shownScore()->tracks[0].bars[0].start);
    const double stringLine = p->systemRows().front().tabTop + 2 * p->metrics().tabLineSpacing;
    bool found = false;
    // The first path element is the start of the curve. It must lie 7 to the right of the beat and
    // 2 above string 3, not up at the height of the bent pitch.
    for (const DrawCall* d : rec->ofKind(DrawCall::Path))
        if (d->brush.style() == Qt::NoBrush && d->path.elementCount() > 0
            && QPointF(d->path.elementAt(0)) == QPointF(x + 7, stringLine - 2))
            found = true;
    EXPECT_TRUE(found);
}

TEST(BendPainters, ASteadyBendIsOneStepWithOneArrow)
{
    struct Case {
        const char* name;
        std::vector<BendPoint> points;
        int arrows;
        std::vector<QString> labels;
    };
    // Points on one straight slope count as a single step: 0, 2, 4 at positions 0, 6, 12 rise by
    // 1/3 throughout. In "fast then slow" the slope falls from 1 to 1/9, which makes two steps
    // with two labels. A release has an arrow of its own, but coming back to 0 adds no label.
    const Case cases[] = {
        {"linear to full", {{0, 0}, {6, 2}, {12, 4}}, 1, {QStringLiteral("full")}},
        {"linear over four points", {{0, 0}, {4, 1}, {8, 2}, {12, 3}}, 1, {QStringLiteral("3/4")}},
        {"fast then slow", {{0, 0}, {3, 3}, {12, 4}}, 2, {QStringLiteral("3/4"), QStringLiteral("full")}},
        {"bend and release", {{0, 0}, {6, 4}, {12, 0}}, 2, {QStringLiteral("full")}},
    };
    for (const Case& c : cases) {
        Track t = guitar(1);
        addBeat(t.bars[0], 1, {{3, 5}}).notes[0].bend = c.points;
        auto p = laidOutPage(documentScore({t}), true);
        auto device = record(*p);
        int arrows = 0;
        // Arrowheads are recognised as filled paths 4 units high.
        for (const DrawCall* d : device->ofKind(DrawCall::Path))
            if (d->brush.style() == Qt::SolidPattern && std::abs(d->path.boundingRect().height() - 4) < 0.01)
                ++arrows;
        EXPECT_EQ(arrows, c.arrows) << c.name;
        std::vector<QString> labels;
        // Any fraction counts as a label, so page texts that contain a slash have to be left out.
        for (const DrawCall* d : device->ofKind(DrawCall::Text))
            if ((d->text.contains(QLatin1Char('/')) && !d->text.startsWith(QLatin1String("Page"))) || d->text == QLatin1String("full"))
                labels.push_back(d->text);
        EXPECT_EQ(labels, c.labels) << c.name;
    }

    // On the image: nothing is drawn at the linear bend's middle point,
    // where a two-step curve puts its first arrowhead.
    Track t = guitar(1);
    addBeat(t.bars[0], 1, {{3, 5}}).notes[0].bend = {{0, 0}, {6, 2}, {12, 4}};
    auto p = laidOutPage(documentScore({t}), true);
    // Factor 2 gives two pixels per layout unit, which is why positions are doubled in inkNear.
    const PageImage image = renderPageImage(*p, 0, 2.0);
    ASSERT_FALSE(image.image.isNull());
    const Bar& bar = p->shownScore()->tracks[0].bars[0];
    const double x = beatXOf(*p, 0, bar.start);
    // The curve runs from 7 after the beat to 8 before the bar's right edge, but is at least 14
    // wide. With x = 100 and an edge at 300 the width is 185; with an edge at 120 it would be 5
    // and becomes 14.
    const double width = std::max(barRightOf(*p, 0) - 8 - (x + 7), 14.0);
    const double stringLine = p->systemRows().front().tabTop + 2 * p->metrics().tabLineSpacing;
    // Each unit of bend value lifts the curve by 6 from its start 2 above the string, so value 2
    // lies 14 above the string and value 4 lies 26 above it.
    const QPointF middle(x + 7 + width / 2, stringLine - 2 - 2 * 6);
    const QPointF end(x + 7 + width, stringLine - 2 - 4 * 6);
    const auto inkNear = [&](QPointF at) {
        return inkPixels(image.image, QRect(int(at.x() * 2) - 6, int(at.y() * 2) - 6, 12, 12));
    };
    // Zero means that the curve itself misses the window too, not just an arrowhead.
    EXPECT_EQ(inkNear(middle), 0);
    EXPECT_GT(inkNear(end), 4);
}

// A bend in the last bar of a system, held by a tie into the next system:
// the first system draws it to its right edge, the next one from its left
// edge to the end of the tied note, not on to the edge of that system.
TEST(BendPainters, ASpanOverASystemBreakEndsWithItsTie)
{
    // Bar `last` ends with a bent quarter, tied into the half note that opens
    // bar `last` + 1; the first system ends at `last`.
    auto build = [](int last) {
        Track t = guitar(12);
        fillBars(t, 16, 16);
        Bar& held = t.bars[std::size_t(last)];
        held.beats.clear();
        for (int i = 0; i < 4; ++i)
            addBeat(held, 4, {{3, 5}});
        held.beats.back().notes[0].bend = {{0, 0}, {12, 4}};
        Bar& next = t.bars[std::size_t(last + 1)];
        next.beats.clear();
        addBeat(next, 2, {{3, 5}}).notes[0].type = 2;
        addBeat(next, 2, {{3, 7}});
        return laidOutPage(documentScore({t}), true);
    };
    // Which bar ends the first system depends on the notes, and build() changes the notes. So the
    // guess is replaced by the bar the layout really ended on, and the score rebuilt, until both
    // agree. If the first layout ends on bar 3, the bend moves to bar 3 and the break is checked
    // again.
    int last = 1;
    std::unique_ptr<ScorePage> page = build(last);
    for (int tries = 0; tries < 4 && page->rowBarLayouts()[0].back().bar != last; ++tries) {
        last = page->rowBarLayouts()[0].back().bar;
        // build() also writes to bar last + 1, which must exist among the 12.
        ASSERT_LT(last + 1, 12);
        page = build(last);
    }
    ASSERT_GE(page->rowBarLayouts().size(), 2u);
    // The search gives up after four rebuilds, so agreement has to be confirmed here.
    ASSERT_EQ(page->rowBarLayouts()[0].back().bar, last);
    ASSERT_EQ(page->rowBarLayouts()[1].front().bar, last + 1);
    auto device = record(*page);

    const double clipRight = page->metrics().systemLeft + page->naturalLayoutWidth();
    // The tied half note lasts 1920 ticks, so this is where the next beat starts.
    const int tieEnd = page->shownScore()->tracks[0].bars[std::size_t(last + 1)].start + 1920;
    const double tieEndX = beatXOf(*page, last + 1, tieEnd);
    ASSERT_GT(tieEndX, 0);
    // With less room, a curve stopping at the tie could hardly be told from one that runs to the
    // system's edge.
    ASSERT_LT(tieEndX, clipRight - 40);
    // The bend curves: unfilled 0.8-wide paths; their ends by row.
    std::vector<QPointF> ends[2];
    for (const DrawCall* d : device->ofKind(DrawCall::Path)) {
        if (d->brush.style() != Qt::NoBrush || std::abs(d->pen.widthF() - 0.8) > 1e-9 || d->path.elementCount() < 2)
            continue;
        // The last element of a path is its end point, for curves as well as lines.
        const QPointF end = d->path.elementAt(d->path.elementCount() - 1);
        for (std::size_t r = 0; r < 2; ++r)
            if (end.y() > page->systemRows()[r].top && end.y() < page->systemRows()[r].bottom)
                ends[r].push_back(end);
    }
    ASSERT_EQ(ends[0].size(), 1u);
    EXPECT_GE(ends[0][0].x(), clipRight - 2);  // runs on under the clip
    ASSERT_EQ(ends[1].size(), 1u);
    EXPECT_NEAR(ends[1][0].x(), tieEndX - 7, 1e-6);  // stopping short of the next note
}

// A vibrato line stands over everything its beats hold: a bend's peak, and
// the highest point of a rising tremolo bar, on both staves.
TEST(TabEffects, VibratoLinesClearBendsAndTremoloBars)
{
    struct Case {
        const char* name;
        std::vector<BendPoint> bend;
        std::vector<BendPoint> bar;
        double tabLane;  // below the tablature top
    };
    const double line1 = 0;  // the note is on string 1
    // Every value unit raises a bend by 6 and the tremolo bar by 3, and the line keeps 18 above
    // that peak. A full bend gives -24 - 18 = -42, the bar -12 - 18 = -30. A falling bar adds no
    // height, so its lane equals the plain one.
    const Case cases[] = {
        {"plain", {}, {}, -16},
        {"bend to full", {{0, 0}, {6, 4}}, {}, line1 - 6 * 4 - 18},
        {"tremolo bar up", {}, {{0, 0}, {6, 4}, {12, 0}}, line1 - 3 * 4 - 18},
        {"tremolo bar down", {}, {{0, 0}, {6, -4}, {12, 0}}, -16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabBar b([&](Track& t) {
            Beat& beat = addBeat(t.bars[0], 4, {{1, 5}});
            beat.notes[0].vibrato = true;
            beat.notes[0].bend = c.bend;
            beat.tremoloBar = c.bar;
        });
        const SystemRow& row = b.page->systemRows().front();
        std::vector<double> lanes;
        for (const DrawCall* d : glyphCalls(*b.device, b.page->musicFont(), QChar(glyph::wave), glyph::waveSize))
            lanes.push_back(d->transform.map(d->path).boundingRect().center().y());
        // One vibrato line is a row of wave glyphs at the same height. unique() compares only
        // neighbours, so the heights are sorted first; afterwards lanes[0] is the upper, notation
        // lane and lanes[1] the tablature lane.
        std::sort(lanes.begin(), lanes.end());
        lanes.erase(std::unique(lanes.begin(), lanes.end(), [](double a, double x) { return std::abs(a - x) < 1e-6; }),
                    lanes.end());
        ASSERT_EQ(lanes.size(), 2u);  // one lane on each staff
        EXPECT_NEAR(lanes[1], row.tabTop + c.tabLane, 1e-6);
        const Beat& beat = b.page->shownScore()->tracks[0].bars[0].beats[0];
        const StemGeometry stem = stemGeometry(b.page->shownScore()->tracks[0], b.page->shownScore()->tracks[0].bars[0], beat, 0,
                                               b.page->metrics().staffSpace, 0);
        // On the notation staff the rising bar is measured from the higher end of the stem.
        // Smaller y is higher up, so this is an upper limit and the lane may lie further up.
        if (!c.bar.empty() && c.bar[1].value > 0)
            EXPECT_LE(lanes[0], row.notationTop + std::min(stem.from, stem.to) - 3 * 4 - 18 + 1e-6);
    }
}
