/*
 * Checks the marks that stand around the notes: bar lines, repeat and jump texts, bar numbers,
 * clefs, staff ends, track labels, octave lines and chord diagrams. A score is built from filled
 * guitar bars, altered by a small edit function and laid out for print or export. Recorded drawing
 * calls are then picked out by their pen, size or font and compared with positions taken from the
 * same layout. Where overlap or visibility matters, rendered pixels are counted instead.
 */
#include "paint_support.h"

#include "view/glyphs.h"
#include "view/notation.h"
#include "view/pageimage.h"
#include "view/painter.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;
using namespace tavlo::painttest;

namespace {

// The edit runs after the bars are filled, so it can change beats and notes as well as bar
// properties, and before the track is put into the document.
std::shared_ptr<Score> scoreWith(int bars, const std::function<void(Track&)>& edit = {})
{
    Track t = guitar(bars);
    fillBars(t, 4, 4);
    if (edit)
        edit(t);
    return documentScore({t});
}

std::unique_ptr<ScorePage> printPage(std::shared_ptr<Score> score)
{
    auto page = layouttest::pageFor(std::move(score));
    // Both switches are set before relayout so that the layout and the later recording work in the
    // same mode.
    page->testProbes().exportMode() = true;
    page->testProbes().printQuality() = true;
    page->relayout(false, -1);
    return page;
}

// Widths of the vertical bar lines drawn at x (within 1e-6), in order.
std::vector<double> lineWidthsAt(const RecordingDevice& device, double x)
{
    // Widths stay in drawing order and repeats are kept, since the tests compare the whole list.
    std::vector<double> widths;
    for (const DrawCall* c : device.ofKind(DrawCall::Line))
        if (c->line.dx() == 0 && std::abs(c->line.x1() - x) < 1e-6 && c->pen.color() == QColor(Qt::black))
            widths.push_back(c->pen.widthF());
    return widths;
}

}  // namespace

TEST(BarLines, ClosingLinesFollowTheBarAndItsSuccessor)
{
    auto page = printPage(scoreWith(4, [](Track& t) {
        t.bars[1].marker = "Verse";  // bar 0 ends with a double line
        t.bars[3].key = 2;           // so does bar 2
    }));
    auto device = record(*page);
    // The distance from the right-hand stroke of a closing line to the stroke on its left.
    const double w = 3.2;
    struct Case {
        int bar;
        std::vector<double> atEnd;
        std::vector<double> before;
    };
    // Bars 0 and 2 have a second thin stroke 3.2 to the left, bar 1 has none, and the last bar
    // ends the piece with a 2.4 wide stroke after a thin one. Each non-empty list expects two
    // strokes at the same x.
    for (const Case& c : {Case{0, {1.0, 1.0}, {1.0, 1.0}}, Case{1, {1.0, 1.0}, {}}, Case{2, {1.0, 1.0}, {1.0, 1.0}},
                          Case{3, {2.4, 2.4}, {1.0, 1.0}}}) {
        const double x = barRightOf(*page, c.bar);
        EXPECT_EQ(lineWidthsAt(*device, x), c.atEnd) << "bar " << c.bar;
        EXPECT_EQ(lineWidthsAt(*device, x - w), c.before) << "bar " << c.bar;
    }
}

TEST(BarLines, RepeatCountTextDuringPlayback)
{
    auto score = scoreWith(3, [](Track& t) {
        t.bars[0].isRepeatOpen = true;
        // The value counts the repetitions after the first pass, so 2 is shown as "3x".
        t.bars[1].repeatClose = 2;
    });
    auto page = laidOutPage(score, true);
    const Track& track = score->tracks[0];
    EXPECT_EQ(page->repeatCountText(track, 1).toStdString(), "3x");
    // Three passes of bars 0 and 1: bar 1 at 3840, 11520 and 19200.
    page->testProbes().performanceTimeline().segments.clear();
    for (int pass = 0; pass < 3; ++pass) {
        // A pass lasts 7680 ticks, two bars of 3840. The first value of a segment is its place in
        // the performance and the last is its bar.
        page->testProbes().performanceTimeline().segments.push_back({pass * 7680L, 960, 3840, 0});
        page->testProbes().performanceTimeline().segments.push_back({pass * 7680L + 3840, 4800, 3840, 1});
    }
    // A tick of zero or more makes the page count as playing; further down, -1 stops it and the
    // remaining count disappears.
    page->testProbes().playbackTick() = 1000;
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 1; page->setCursor(moved); }
    struct Case {
        long tick;
        const char* text;
    };
    // Tick 100 falls in the first pass, 8000 in the second, which starts at 7680, and 16000 in the
    // third, which starts at 15360. The last pass is worded differently instead of showing a count
    // of one.
    for (const Case c : {Case{100, "3x (3x remaining)"}, Case{8000, "3x (2x remaining)"},
                         Case{16000, "3x (final time)"}}) {
        page->testProbes().performanceTick() = c.tick;
        EXPECT_EQ(page->repeatCountText(track, 1).toStdString(), c.text);
    }
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 2; page->setCursor(moved); }  // outside the repeat
    EXPECT_EQ(page->repeatCountText(track, 1).toStdString(), "3x");
    page->testProbes().playbackTick() = -1;
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 1; page->setCursor(moved); }
    EXPECT_EQ(page->repeatCountText(track, 1).toStdString(), "3x");
}

TEST(BarLines, EndingsDirectionsAndJumps)
{
    auto page = printPage(scoreWith(4, [](Track& t) {
        // The value is a set of bits, one for each ending: 3 has the two lowest bits set and reads
        // "1., 2.".
        t.bars[0].repeatAlternative = 3;
        t.bars[1].direction = "Double Coda";
        t.bars[2].direction = "Fine";
        t.bars[2].fromDirection = "Da Capo";
        t.bars[3].fromDirection = "Da Capo";
    }));
    auto device = record(*page);
    EXPECT_EQ(device->texts(QStringLiteral("1., 2.")).size(), 1u);

    std::vector<double> circles;
    // The 11 unit width singles out the coda circles from other ellipses.
    for (const DrawCall* c : device->ofKind(DrawCall::Ellipse))
        if (std::abs(c->rect.width() - 11) < 1e-9)
            circles.push_back(c->rect.center().x());
    ASSERT_EQ(circles.size(), 2u);
    // A double coda is two circles 17 apart, the first centred 9 to the right of its bar's left
    // edge.
    EXPECT_NEAR(circles[1] - circles[0], 17, 1e-9);
    EXPECT_NEAR(circles[0], barLeftOf(*page, 1) + 9, 1e-9);

    ASSERT_EQ(device->texts(QStringLiteral("Fine")).size(), 1u);
    EXPECT_TRUE(device->texts(QStringLiteral("S")).empty());  // no segno with "Fine"
    const auto jumps = device->texts(QStringLiteral("D.C."));
    ASSERT_EQ(jumps.size(), 2u);
    // The first jump shares its bar with "Fine" and is expected 18 lower than the second, which
    // has its bar to itself.
    EXPECT_NEAR(jumps[0]->position.y() - jumps[1]->position.y(), 18, 1e-9);
}

TEST(BarNumbers, ColourFollowsPaperAndRole)
{
    struct Case {
        QColor paper;
        QColor role;
        QColor expected;
    };
    const QColor ink(10, 20, 30);
    // Without a role colour the numbers are red on white paper and take the text colour on dark
    // paper. A valid role colour wins over both.
    for (const Case& c : {Case{Qt::white, {}, Qt::red}, Case{QColor(40, 40, 40), {}, ink},
                          Case{Qt::white, QColor(0, 0, 200), QColor(0, 0, 200)}}) {
        scoreTextStyles[BarNumbersRole].color = c.role;
        auto page = layouttest::pageFor(scoreWith(3));
        page->testProbes().exportMode() = true;
        // Each call replaces one colour and passes back the current values of the others.
        page->setPaperColors(c.paper, page->colors().textColor, page->colors().staffColor);
        page->setPaperColors(page->colors().paperColor, ink, page->colors().staffColor);
        page->relayout(false, -1);
        auto device = record(*page);
        for (const char* n : {"1", "2", "3"}) {
            const auto texts = device->texts(QString::fromLatin1(n));
            ASSERT_FALSE(texts.empty()) << n;
            EXPECT_EQ(texts.front()->pen.color(), c.expected) << n;
        }
    }
    // The style table outlives this test, so the colour goes back to an invalid one; tests that
    // look for red numbers depend on that.
    scoreTextStyles[BarNumbersRole].color = QColor();
}

TEST(Staves, ClefsOnEverySystemLetRingOnTheFirstOnly)
{
    auto score = scoreWith(40);
    Json& settings = songOf(*score)["tracks"][0]["settings"];
    settings["autoLetRing"] = true;
    auto page = laidOutPage(score, true);
    ASSERT_GT(page->systemRows().size(), 2u);
    RecordingDevice device;
    {
        QPainter painter(&device);
        // All pages are painted into one device, so the counts below hold for the whole score and
        // can be compared with the number of systems.
        for (const QRectF& r : page->pageRects())
            page->render(&painter, r);
    }
    EXPECT_EQ(device.texts(QStringLiteral("let ring throughout")).size(), 1u);
    EXPECT_EQ(glyphCalls(device, page->musicFont(), QChar(glyph::trebleClef), glyph::clefSize).size(),
              page->systemRows().size());
}

namespace {

// Pixels darker than the grey staff lines: clefs, notes, bar lines, text.
int blackPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    // Clipping to the image keeps the pixel reads in range. A rectangle wholly outside becomes
    // empty and counts 0.
    const QRect r = rect.intersected(image.rect());
    // A grey value below 70 counts as black.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 70 ? 1 : 0;
    return n;
}

}  // namespace

TEST(Staves, LaterSystemsShowTheirClefsClearOfTheNotes)
{
    auto page = laidOutPage(scoreWith(40), true);
    // The loop below reads the first three systems, so fewer would index past the end.
    ASSERT_GT(page->systemRows().size(), 2u);
    const PageImage image = renderPageImage(*page, 0, 1.0);
    ASSERT_FALSE(image.image.isNull());
    for (std::size_t r = 0; r < 3; ++r) {
        const SystemRow& row = page->systemRows()[r];
        const QList<BarLayout>& bars = page->rowBarLayouts()[r];
        ASSERT_FALSE(bars.isEmpty());
        // The treble clef and the tablature clef in front of the first bar.
        const int left = static_cast<int>(page->metrics().marginLeft) + 4;
        // Five staff lines enclose four spaces; the box adds 8 above and below because a treble
        // clef extends beyond the staff.
        const QRect treble(left, static_cast<int>(row.notationTop - 8), 16, static_cast<int>(4 * page->metrics().staffSpace + 16));
        const QRect tab(left, static_cast<int>(row.tabTop), 12, static_cast<int>(5 * page->metrics().tabLineSpacing));
        EXPECT_GT(blackPixels(image.image, treble), 40) << "system " << r;
        EXPECT_GT(blackPixels(image.image, tab), 20) << "system " << r;
        // The first note stands right of the clefs.
        const Bar& first = page->shownScore()->tracks[0].bars[static_cast<std::size_t>(bars.front().bar)];
        // Clefs that are visible could still be struck through by the first note, so the note must
        // begin more than 30 past the margin.
        EXPECT_GT(beatXOf(*page, bars.front().bar, first.start), page->metrics().marginLeft + 30) << "system " << r;
    }
}

TEST(Staves, TheStaffEndsAtTheFinalBarLine)
{
    // One bar of a new score, and the last, short system of a longer one.
    for (int bars : {1, 21}) {
        auto page = laidOutPage(scoreWith(bars), true);
        const std::size_t last = page->systemRows().size() - 1;
        const double end = barRightOf(*page, bars - 1);
        // The last system has to stop well short of the full width; otherwise there would be no
        // free stretch in which a staff running on could be seen.
        ASSERT_LT(end + 40, page->metrics().systemLeft + page->naturalLayoutWidth()) << bars << " bars: the last system is full";
        const PageImage image = renderPageImage(*page, static_cast<std::size_t>(page->systemRows()[last].pageIndex), 1.0);
        ASSERT_FALSE(image.image.isNull());
        const QRectF pageRect = page->pageRects()[static_cast<std::size_t>(page->systemRows()[last].pageIndex)];
        // The second tablature line is sampled. The image starts at the top of its own page, so
        // the page's offset is subtracted.
        const double y = page->systemRows()[last].tabTop + page->metrics().tabLineSpacing - pageRect.top();
        const auto lineInk = [&](double x0, double x1) {
            return inkPixels(image.image, QRect(QPoint(static_cast<int>(x0), static_cast<int>(y) - 1),
                                                QPoint(static_cast<int>(x1), static_cast<int>(y) + 1)));
        };
        // The 25 pixels before the bar line must nearly all carry ink, which shows that the line
        // reaches it. Beyond the end, 4 pixels are skipped to leave out the bar line's own stroke.
        EXPECT_GT(lineInk(end - 30, end - 5), 20) << bars;
        EXPECT_EQ(lineInk(end + 4, page->metrics().systemLeft + page->naturalLayoutWidth()), 0) << bars;
    }
}

TEST(Staves, PercussionClefAndOneStringTablature)
{
    auto drums = scoreWith(2, [](Track& t) {
        t.isPercussion = true;
        // A key of 3 would normally bring signs, so their absence shows that percussion suppresses
        // them.
        for (Bar& b : t.bars)
            b.key = 3;
    });
    auto page = printPage(drums);
    auto device = record(*page);
    int clefBars = 0;
    // The percussion clef is made of two upright bars, 3 wide and two staff spaces high, and is
    // recognised by that size alone.
    for (const DrawCall* c : device->ofKind(DrawCall::Rect))
        if (std::abs(c->rect.width() - 3) < 1e-9 && std::abs(c->rect.height() - 2 * page->metrics().staffSpace) < 1e-9)
            ++clefBars;
    EXPECT_EQ(clefBars, 2);
    EXPECT_TRUE(glyphCalls(*device, page->musicFont(), QChar(glyph::sharp), glyph::keyAccidentalSize).empty());

    MessageCapture messages;
    auto one = scoreWith(2, [](Track& t) {
        // String count, tuning and the string of each note are changed together so that no note
        // refers to a string the track does not have.
        t.stringCount = 1;
        t.tuning = {40};
        for (Bar& b : t.bars)
            for (Beat& beat : b.beats)
                for (Note& n : beat.notes)
                    n.string = 1;
    });
    auto single = printPage(one);
    // The recording itself is not used; painting is done to see whether a single string leads to
    // any message.
    record(*single);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

TEST(Staves, MultitrackLabelsAndBracesOnEverySystem)
{
    Track a = guitar(30, "Lead");
    fillBars(a, 4, 4);
    Track b = guitar(30, "Rhythm");
    fillBars(b, 4, 4);
    auto page = layouttest::pageFor(documentScore({a, b}));
    page->testProbes().exportMode() = true;
    page->setMultitrack(true);
    page->relayout(false, -1);
    ASSERT_GT(page->systemRows().size(), 4u);
    RecordingDevice device;
    {
        QPainter painter(&device);
        for (const QRectF& r : page->pageRects())
            page->render(&painter, r);
    }
    // In the multitrack view a row belongs to one track, so the rows of each track are counted and
    // each must carry that track's label once.
    int lead = 0;
    int rhythm = 0;
    for (std::size_t i = 0; i < page->systemRows().size(); ++i)
        (page->rowTrackIndex()[i] == 0 ? lead : rhythm)++;
    EXPECT_EQ(static_cast<int>(device.texts(QStringLiteral("Lead")).size()), lead);
    EXPECT_EQ(static_cast<int>(device.texts(QStringLiteral("Rhythm")).size()), rhythm);
    int braces = 0;
    // Braces are paths, told from others by their 1.5 wide pen with round caps.
    for (const DrawCall* c : device.ofKind(DrawCall::Path))
        if (std::abs(c->pen.widthF() - 1.5) < 1e-9 && c->pen.capStyle() == Qt::RoundCap)
            ++braces;
    EXPECT_EQ(braces, static_cast<int>(page->systemRows().size()));
    EXPECT_EQ(glyphCalls(device, page->musicFont(), QChar(glyph::trebleClef), glyph::clefSize).size(),
              page->systemRows().size());
}

TEST(Staves, OctaveLineClearsTheWholeSystem)
{
    Track t = guitar(2);
    addBeat(t.bars[0], 4, {{1, 22}});  // the highest head of the system, without a sign
    // Only the second bar is marked an octave up. The high note stands in the first, so a line
    // placed by its own bar alone would come out too low.
    for (int i = 0; i < 2; ++i)
        addBeat(t.bars[1], 4, {{3, 2}}).octave = 1;
    auto score = documentScore({t});
    auto page = printPage(score);
    // Both bars must share one system, or the high head would have no bearing on the line.
    ASSERT_EQ(page->rowBarLayouts().front().size(), 2);
    auto device = record(*page);
    const Track& track = score->tracks[0];
    const double top = page->systemRows().front().notationTop;
    const double highHead = top + noteHeadY(track, track.bars[0], track.bars[0].beats[0].notes[0], page->metrics().staffSpace,
                                            page->notationTransposition(0));
    std::vector<double> dashed;
    for (const DrawCall* c : device->ofKind(DrawCall::Line))
        if (c->pen.style() == Qt::DashLine && c->line.dy() == 0)
            dashed.push_back(c->line.y1());
    ASSERT_EQ(dashed.size(), 1u);
    // Smaller values are higher on the page, so the line must lie at least 18 above the highest
    // head. The tiny addition absorbs rounding.
    EXPECT_LE(dashed[0], highHead - 18 + 1e-9);
}

TEST(Staves, OctaveLinesStandOnlyOverNotes)
{
    struct Case {
        const char* name;
        std::vector<bool> notes;  // per quarter of the bar, all marked 15ma: a note or a rest
        int signs;
        int lastNote;  // the beat the line reaches (-1: none)
    };
    // A line starts at the first note and ends at the last: rests at the edges do not extend it, a
    // rest in between does not break it, and a bar of rests has no sign.
    const Case cases[] = {
        {"rests after the notes", {true, true, false, false}, 1, 1},
        {"rests before the notes", {false, false, true, true}, 1, 3},
        {"a rest inside the run", {true, false, true, false}, 1, 2},
        {"rests only", {false, false, false, false}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = guitar(1);
        for (bool note : c.notes) {
            Beat& b = note ? addBeat(t.bars[0], 4, {{3, 2}}) : addBeat(t.bars[0], 4, {}, 0, 2);
            b.octave = 2;
        }
        auto score = documentScore({t});
        auto page = printPage(score);
        auto device = record(*page);
        EXPECT_EQ(glyphCalls(*device, page->musicFont(), QChar(glyph::ottava15ma), glyph::ottavaSize).size(),
                  std::size_t(c.signs));
        if (c.lastNote < 0)
            continue;
        const Bar& bar = score->tracks[0].bars[0];
        const double lastX = beatXOf(*page, 0, bar.beats[static_cast<std::size_t>(c.lastNote)].start);
        const auto signs = glyphCalls(*device, page->musicFont(), QChar(glyph::ottava15ma), glyph::ottavaSize);
        ASSERT_EQ(signs.size(), 1u);
        const QRectF sign = signs[0]->transform.map(signs[0]->path).boundingRect();
        // In the rows that have notes the first one is beat 0 or, when the bar opens with rests,
        // beat 2.
        const double firstNote = beatXOf(*page, 0, bar.beats[c.notes[0] ? 0 : 2].start);
        EXPECT_NEAR(sign.left(), firstNote - 3, 0.5);
        // Dashes may be several calls, so the rightmost end is taken.
        double end = -1;
        for (const DrawCall* line : device->ofKind(DrawCall::Line))
            if (line->pen.style() == Qt::DashLine && line->line.dy() == 0)
                end = std::max(end, line->deviceLine().x2());
        // The line reaches the last note (a short run at least 7 past its sign).
        EXPECT_NEAR(end, std::max(lastX, sign.right() + 11), 0.01);
    }
}

TEST(ChordDiagrams, GridDotsAndMissingStrings)
{
    Json chord = Json::object();
    chord["name"] = "C";
    chord["firstFret"] = 1;
    // Values above zero are fretted and give the three filled dots, the two zeros give open
    // circles, and -1 gives neither.
    chord["strings"] = Json::array({0, 1, 0, 2, 3, -1});
    RecordingDevice device;
    {
        QPainter painter(&device);
        painter.setPen(Qt::black);
        drawChordDiagram(&painter, chord, true, 100, 50);
        chord.erase("strings");
        // Drawn at x = 300 so that any output would be recognisable: the calls below must all
        // start left of 200.
        drawChordDiagram(&painter, chord, true, 300, 50);  // nothing without strings
    }
    EXPECT_EQ(device.texts(QStringLiteral("C")).size(), 1u);
    int dots = 0;
    int open = 0;
    for (const DrawCall* c : device.ofKind(DrawCall::Ellipse))
        (c->brush.style() == Qt::NoBrush ? open : dots)++;
    EXPECT_EQ(dots, 3);
    EXPECT_EQ(open, 2);
    for (const DrawCall& c : device.calls)
        EXPECT_LT(c.deviceRect().left(), 200);
}

TEST(BarNumbers, StayClearOfTheMarksAtTheBarStart)
{
    struct Case {
        const char* name;
        std::function<void(Track&)> edit;
    };
    // Each row puts something at the start of the second bar that competes with its number for
    // room.
    const Case cases[] = {
        {"key change", [](Track& t) { t.bars[1].key = 5; }},
        {"high first note", [](Track& t) {
             for (Note& n : t.bars[1].beats[0].notes) {
                 n.string = 1;
                 n.fret = 18;  // A#5, ledger lines above the staff
             }
         }},
        {"opening alternate ending", [](Track& t) {
             t.bars[1].repeatAlternative = 1;
             t.bars[2].repeatAlternative = 2;
         }},
    };
    for (const Case& c : cases) {
        auto page = printPage(scoreWith(3, c.edit));
        // With all three bars in one system, the number 2 stands inside the row and not at its
        // left edge.
        ASSERT_EQ(page->rowBarLayouts().front().size(), 3u) << c.name;
        auto device = record(*page);
        const DrawCall* number = nullptr;
        // A fret number can read "2" as well, so the red pen decides.
        for (const DrawCall* d : device->texts(QStringLiteral("2")))
            if (d->pen.color() == QColor(Qt::red))
                number = d;
        ASSERT_NE(number, nullptr) << c.name;
        const QRectF box = QFontMetricsF(number->font).tightBoundingRect(number->text).translated(number->devicePosition());
        const PageImage image = renderPageImage(*page, 0, 2.0);
        ASSERT_FALSE(image.image.isNull());
        // Black ink of other marks inside the number's box (the number is red).
        int black = 0;
        // The image is rendered at twice the page size, so the box is doubled, rounded outwards
        // and widened by a pixel to include smoothed edges.
        const QRect r = QRectF(box.x() * 2, box.y() * 2, box.width() * 2, box.height() * 2).toAlignedRect().adjusted(-1, -1, 1, 1);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor px = image.image.pixelColor(x, y);
                // All three channels have to be dark. The number's own red ink keeps a high red
                // value and is not counted.
                if (px.red() < 110 && px.green() < 110 && px.blue() < 110)
                    ++black;
            }
        EXPECT_EQ(black, 0) << c.name;
    }
}
