/*
 * Builds small scores in memory, lays them out on a ScorePage, paints the page into a
 * RecordingDevice and asserts on the recorded draw calls. No pixels are compared: a mark is
 * recognised by its pen colour, pen width, brush, opacity, text or music-font glyph, so a change
 * of those values in the painter has to be matched here. Settings that shape the layout go into
 * the score or page before it is laid out. Markers, loop ends, tempo marks and syllables are then
 * injected through testProbes(), and recording comes last because a recording shows only the state
 * at that moment. Coordinates grow downwards, so "above" is a smaller y throughout.
 */
#include "paint_support.h"

#include "view/glyphs.h"
#include "view/painter.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>

#include <QPainter>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;
using namespace tavlo::painttest;

namespace {

// The edit runs after the bars are filled and before the track is handed to documentScore, so it
// can both change existing beats and add new ones. The default is an empty std::function, which
// would throw if called, hence the test before the call.
std::shared_ptr<Score> fourBars(const std::function<void(Track&)>& edit = {})
{
    Track t = guitar(4);
    fillBars(t, 4, 4);
    if (edit)
        edit(t);
    return documentScore({t});
}

// Three eighth-note triplets on string 3 filling the bar's first quarter notes.
void addTriplet(Bar& bar)
{
    // Timing is written by hand to agree with enters and times: an eighth of 480 ticks played 3 in
    // the time of 2 lasts 480 * 2 / 3 = 320. The beats start 0, 320 and 640 ticks into the bar and
    // together fill 960 ticks, one quarter.
    for (int i = 0; i < 3; ++i) {
        Beat& beat = addBeat(bar, 8, {{3, 0}});
        beat.enters = 3;
        beat.times = 2;
        beat.ticks = 320;
        beat.start = bar.start + 320 * i;
    }
}

// Matches the pen colour exactly, alpha included. Callers only ask whether the count is above
// zero, so the number of strokes a mark is made of may change without breaking them.
int linesOfColour(const RecordingDevice& device, QColor colour)
{
    int n = 0;
    for (const DrawCall* c : device.ofKind(DrawCall::Line))
        if (c->pen.color() == colour)
            ++n;
    return n;
}

}  // namespace

TEST(ScreenAndExport, ScreenOnlyMarksStayOffTheExport)
{
    // Each edit sets up one screen-only mark in a bar of its own: a bar with a wrong duration for
    // the (210, 40, 40) lines, a forced line break for the third pixmap, and a beat in the second
    // voice for the dimmed head.
    auto score = fourBars([](Track& t) {
        t.bars[0].badDuration = true;
        t.bars[1].lineBreak = 1;
        addBeat(t.bars[2], 4, {{1, 3}}, 1);
    });
    for (bool exportMode : {false, true}) {
        auto page = layouttest::pageFor(score);
        // The mode is set before relayout so that layout and painting both run in the same mode.
        page->testProbes().exportMode() = exportMode;
        page->relayout(false, -1);
        // The two markers are placed by hand after the layout, so their boxes are known exactly.
        // The left edges 300 and 340 let the opacity check below tell them apart, and giving the
        // hover to one and the grey state to the other keeps the two effects separate.
        page->testProbes().mixTableMarkers().assign(2, MixTableMarker());
        page->testProbes().mixTableMarkers()[0].box = QRectF(300, 60, 14, 14);
        page->testProbes().mixTableMarkers()[1].box = QRectF(340, 60, 14, 14);
        page->testProbes().mixTableMarkers()[1].greyed = true;
        page->testProbes().hoveredMixTableMarker() = 0;
        page->setSelectionActive(true);
        { ScorePage::Selection range = page->selection(); range.anchorBar = 0; range.endBar = 1; page->setSelection(range); }
        { ScorePage::Selection range = page->selection(); range.endTick = page->shownScore()->tracks[0].bars[1].start; page->setSelection(range); }
        // The loop spans two bars of four quarters, 2 * 3840 ticks, so it runs from 960 to 8640.
        page->testProbes().loopStartTick() = 960;
        page->testProbes().loopEndTick() = 960 + 2 * 3840;
        auto device = record(*page);
        SCOPED_TRACE(exportMode ? "export" : "screen");
        // Both sides are booleans, so one comparison demands that the mark is present on screen
        // and absent from the export. The checks below use the same form.
        EXPECT_EQ(linesOfColour(*device, QColor(210, 40, 40)) > 0, !exportMode);
        int hover = 0;
        // The hover background is a filled path, recognised by its light grey brush.
        for (const DrawCall* c : device->ofKind(DrawCall::Path))
            if (c->brush.color() == QColor(225, 225, 225))
                ++hover;
        EXPECT_EQ(hover > 0, !exportMode);
        // Pixmaps: two markers, and the line-break icon on screen.
        const auto pixmaps = device->ofKind(DrawCall::Pixmap);
        // The mix table markers themselves belong to both outputs; only the line-break icon drops
        // out, which takes the count from 3 to 2.
        EXPECT_EQ(pixmaps.size(), exportMode ? 2u : 3u);
        // Only the greyed marker, at left edge 340, is drawn at 0.55. The other marker and the
        // line-break icon must stay fully opaque.
        for (const DrawCall* p : pixmaps)
            EXPECT_DOUBLE_EQ(p->opacity, p->rect.left() == 340 ? 0.55 : 1.0);
        // The other voice's head at 0.35 on screen only.
        bool dimmed = false;
        for (const DrawCall* c : device->ofKind(DrawCall::Path))
            dimmed = dimmed || std::abs(c->opacity - 0.35) < 1e-9;
        EXPECT_EQ(dimmed, !exportMode);
        // Cursor box and loop brackets.
        int selection = 0;
        for (const DrawCall* c : device->ofKind(DrawCall::Rect))
            if (c->pen.color() == QColor(130, 200, 255))
                ++selection;
        EXPECT_EQ(selection > 0, !exportMode);
        EXPECT_EQ(linesOfColour(*device, Qt::red) > 0, !exportMode);
    }
}

// The weights 11, 16 and 5 add up to 32, so the integer division keeps the result within 0 to 255.
// The first pixel gives 4000 / 32 = 125; the second gives 4560 / 32 = 142.5, which truncates to
// 142. The half-transparent pixel also shows that alpha is passed through unchanged and does not
// darken the grey.
TEST(ScreenAndExport, GreyIconUsesLumaWeights)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 40, 255));
    image.setPixel(1, 0, qRgba(10, 250, 90, 128));
    const QImage grey = greyImage(image);
    const int g0 = (11 * 200 + 16 * 100 + 5 * 40) / 32;
    const int g1 = (11 * 10 + 16 * 250 + 5 * 90) / 32;
    EXPECT_EQ(grey.pixel(0, 0), qRgba(g0, g0, g0, 255));
    EXPECT_EQ(grey.pixel(1, 0), qRgba(g1, g1, g1, 128));
}

TEST(Overlays, SelectionRectangles)
{
    auto page = laidOutPage(fourBars(), false);
    const Bar& bar = page->shownScore()->tracks[0].bars[1];
    const int t0 = bar.beats[1].start;
    const int t1 = bar.beats[2].start;
    // The same two beats are given in both orders, since a selection can be dragged either way;
    // the rectangles must be identical. The box reaches 9 units beyond the x of the first and last
    // beat.
    const auto forward = page->rangeRects(1, t0, 1, t1, false, false, nullptr);
    const auto backward = page->rangeRects(1, t1, 1, t0, false, false, nullptr);
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward, backward);
    EXPECT_NEAR(forward[0].left(), beatXOf(*page, 1, t0) - 9, 1e-9);
    EXPECT_NEAR(forward[0].right(), beatXOf(*page, 1, t1) + 9, 1e-9);

    // The vertical inset is 15 % of the row height, capped at 5. A height of 10 gives 1.5, while
    // 40 would give 6 and 100 would give 15, so both of those end at 5.
    struct Case {
        double height;
        double inset;
    };
    for (const Case c : {Case{10, 1.5}, Case{40, 5}, Case{100, 5}}) {
        ScorePage p;
        p.setScore(page->shownScore());
        // A single row is assembled by hand so that its height can be chosen freely. It borrows a
        // real bar layout from the page above, and barToRow needs an entry for each of the score's
        // four bars, all pointing to row 0.
        p.testProbes().rows().resize(1);
        p.testProbes().rows()[0].top = 100;
        p.testProbes().rows()[0].bottom = 100 + c.height;
        p.testProbes().rows()[0].notationTop = 100;
        p.testProbes().rows()[0].tabTop = 100;
        p.testProbes().rowBars() = {page->rowBarLayouts().front()};
        p.testProbes().barToRow() = std::vector<int>(4, 0);
        p.testProbes().showNotation() = false;
        p.testProbes().showTablature() = false;
        // The height is read back through rowBottom, which may differ from the height put in. The
        // formula is therefore checked against h, and the tabled inset only when h equals the
        // tabled height.
        const double h = p.rowBottom(p.systemRows()[0]) - p.systemRows()[0].top;
        // Start and end are the same tick, and such a range must still produce one rectangle.
        const auto r = p.rangeRects(0, 960, 0, 960, true, false, nullptr);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].top() - 100, std::min(0.15 * h, 5.0), 1e-9) << c.height;
        if (std::abs(h - c.height) < 1e-9) {
            EXPECT_NEAR(r[0].top() - 100, c.inset, 1e-9);
        }
    }
}

TEST(Overlays, HighlightBordersLoopAndPlayhead)
{
    ScorePage page;
    struct Case {
        QColor colour;
        QColor border;
    };
    // The last two arguments of fillHighlightRect are a fill colour and the border that replaces
    // it. The second case has that fill colour and gets the substitute border; the other two are
    // outlined in their own colour.
    for (const Case c : {Case{QColor(130, 200, 255), QColor(130, 200, 255)},
                         Case{QColor(115, 185, 240), QColor(130, 200, 255)}, Case{QColor(1, 2, 3), QColor(1, 2, 3)}}) {
        RecordingDevice device;
        {
            // The inner scope destroys the painter, and so ends painting, before the device is
            // examined.
            QPainter painter(&device);
            page.fillHighlightRect(&painter, QRectF(0, 0, 10, 10), c.colour, 45, QColor(115, 185, 240),
                                   QColor(130, 200, 255));
            // A rectangle of zero width must draw nothing, which is why exactly one rectangle is
            // expected after two calls.
            page.fillHighlightRect(&painter, QRectF(0, 0, 0, 10), c.colour, 45, QColor(115, 185, 240),
                                   QColor(130, 200, 255));
        }
        ASSERT_EQ(device.ofKind(DrawCall::Rect).size(), 1u);
        // The colour comparison includes alpha, so the border has to be fully opaque while the
        // fill carries the alpha of 45.
        EXPECT_EQ(device.ofKind(DrawCall::Rect).front()->pen.color(), c.border);
        EXPECT_EQ(device.ofKind(DrawCall::Rect).front()->brush.color().alpha(), 45);
    }

    // A loop over several rows: an opening bracket on the first, a closing one on the last.
    Track t = guitar(30);
    fillBars(t, 4, 4);
    auto p = laidOutPage(documentScore({t}), false);
    // With more than two rows there is at least one row between the brackets, which must get no
    // bracket of its own.
    ASSERT_GT(p->systemRows().size(), 2u);
    p->testProbes().loopStartTick() = 960;
    p->testProbes().loopEndTick() = p->shownScore()->tracks[0].bars.back().start;
    // The area is far larger than the default view needs, so that rows further down are recorded
    // too.
    auto device = record(*p, QRectF(-50, -50, 3000, 6000));
    std::vector<const DrawCall*> loop;
    for (const DrawCall* c : device->ofKind(DrawCall::Line))
        if (c->pen.color() == QColor(Qt::red) && std::abs(c->pen.widthF() - 1.5) < 1e-9)
            loop.push_back(c);
    // Six strokes are two brackets of three lines each. The pen width of 1.5 is part of the match,
    // so other red lines are not counted.
    ASSERT_EQ(loop.size(), 6u);
    // The loop end is exclusive: it is the start of the last bar, so one tick less is the last
    // tick inside the loop. Without the subtraction the range would reach into the last bar.
    const auto rects = p->tickRangeRects(p->loopMarks().loopStartTick, p->loopMarks().loopEndTick - 1, false);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NE(rects.front().top(), rects.back().top());

    // While playing only the loop and the playhead; the playhead is cosmetic.
    p->testProbes().playbackTick() = 960;
    p->setPlaybackTick(960);
    p->setPlayheadStyle(p->colors().playheadColor, 3);
    // The selection is switched on deliberately, so that the missing highlight below is due to
    // playback and not to an inactive selection.
    p->setSelectionActive(true);
    device = record(*p, QRectF(-50, -50, 3000, 6000));
    int playhead = 0;
    for (const DrawCall* c : device->ofKind(DrawCall::Line))
        if (c->pen.color() == p->colors().playheadColor) {
            ++playhead;
            // A cosmetic pen keeps its width whatever the painter's scale, so the playhead stays 3
            // wide at any zoom.
            EXPECT_TRUE(c->pen.isCosmetic());
            EXPECT_EQ(c->pen.widthF(), 3.0);
        }
    EXPECT_EQ(playhead, 1);
    // An alpha of 45 is what identifies a highlight fill here, as in the first part of this test;
    // other rectangles are allowed.
    const auto boxes = device->ofKind(DrawCall::Rect);
    EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(),
                             [](const DrawCall* c) { return c->brush.color().alpha() == 45; }));
}

TEST(BeatMarks, WahPickStrokesSlapsAndLyrics)
{
    // Lays out a one-bar score with a single beat changed by the edit. The page comes back in a
    // pair with an unused null so that callers can unpack it with a structured binding.
    auto marks = [](const std::function<void(Beat&)>& edit, bool tab = true) {
        Track t = guitar(1);
        edit(addBeat(t.bars[0], 4, {{3, 5}}));
        auto score = documentScore({t});
        // The tablature setting has to be in the song before laidOutPage runs, because the layout
        // depends on it.
        if (!tab)
            songOf(*score)["tracks"][0]["settings"]["tablature"] = false;
        auto page = laidOutPage(score, true);
        return std::make_pair(std::move(page), nullptr);
    };
    {
        auto [page, _] = marks([](Beat& b) { b.wah = -2; });
        auto device = record(*page);
        EXPECT_EQ(device->texts(QStringLiteral("Wah-wah off")).size(), 1u);
    }
    // The two values are drawn differently: 50 as a circle 5 wide, 51 as a slash glyph. Each pass
    // also checks that the other value's sign is absent.
    for (int wah : {50, 51}) {
        auto [page, _] = marks([&](Beat& b) { b.wah = wah; });
        auto device = record(*page);
        int circles = 0;
        for (const DrawCall* c : device->ofKind(DrawCall::Ellipse))
            if (std::abs(c->rect.width() - 5) < 1e-9)
                ++circles;
        EXPECT_EQ(circles, wah == 50 ? 1 : 0);
        EXPECT_EQ(glyphCalls(*device, page->musicFont(), QChar(glyph::wahSlash), glyph::wahSize).size(),
                  wah == 51 ? 1u : 0u);
    }
    for (int stroke : {1, 2}) {
        auto [page, _] = marks([&](Beat& b) { b.pickStroke = stroke; });
        auto device = record(*page);
        const QChar g(stroke == 1 ? glyph::pickStrokeUp : glyph::pickStrokeDown);
        EXPECT_EQ(glyphCalls(*device, page->musicFont(), g, glyph::pickStrokeSize).size(), 1u) << stroke;
    }
    // onNotationOnly tells whether the letter is still drawn when tablature is switched off. "T"
    // then disappears, while "S" and "P" stay.
    struct Slap {
        int effect;
        const char* letter;
        bool onNotationOnly;
    };
    for (const Slap s : {Slap{1, "T", false}, Slap{2, "S", true}, Slap{3, "P", true}}) {
        for (bool tab : {true, false}) {
            auto [page, _] = marks([&](Beat& b) { b.slapEffect = s.effect; }, tab);
            auto device = record(*page);
            // The condition groups as (tab || onNotationOnly) ? 1 : 0. With both staves shown the
            // letter must still appear once, not once per staff.
            EXPECT_EQ(device->texts(QString::fromLatin1(s.letter)).size(), tab || s.onNotationOnly ? 1u : 0u)
                << s.letter << tab;
        }
    }

    // Three lyric lines: baselines 14 apart from lyricsY + 11.
    Track t = guitar(1);
    addBeat(t.bars[0], 4, {{3, 5}});
    auto page = laidOutPage(documentScore({t}), true);
    // The syllables are injected after the layout, under the start tick of the bar, which is also
    // where its only beat begins. Their baselines come out at lyricsY + 11, + 25 and + 39.
    page->testProbes().lyricSyllables()[0][page->shownScore()->tracks[0].bars[0].start] = {QStringLiteral("one"), QStringLiteral("two"),
                                                                      QStringLiteral("three")};
    auto device = record(*page);
    const double y = page->systemRows().front().lyricsY;
    int k = 0;
    for (const char* word : {"one", "two", "three"}) {
        const auto texts = device->texts(QString::fromLatin1(word));
        ASSERT_EQ(texts.size(), 1u) << word;
        EXPECT_NEAR(texts.front()->position.y(), y + 11 + 14 * k, 1e-9) << word;
        ++k;
    }
}

TEST(VibratoEdits, FirstVibratoOfATrackIsPaintedAfterTheBarSwap)
{
    for (bool currentFirst : {true, false}) {
        Track t = guitar(2);
        fillBars(t, 4, 4);
        auto score = documentScore({t});
        auto page = laidOutPage(score, true);
        // Records the page afresh on every call, so each count reflects the score and layout at
        // that moment.
        auto waves = [&] {
            auto device = record(*page);
            return glyphCalls(*device, page->musicFont(), QChar(glyph::wave), glyph::waveSize).size();
        };
        ASSERT_EQ(waves(), 0u);

        // Swap in bar 1 with a vibrato note, then invalidate with either argument order.
        Bar edited = score->tracks[0].bars[1];
        edited.beats[0].notes[0].vibrato = true;
        // std::exchange installs the edited bar and returns the previous one, so both versions
        // exist for invalidateBar to compare. The page works on this same score object, which is
        // why the swap reaches it without another setScore.
        Bar old = std::exchange(score->tracks[0].bars[1], edited);
        if (currentFirst)
            page->invalidateBar(0, score->tracks[0].bars[1], old);
        else
            page->invalidateBar(0, old, score->tracks[0].bars[1]);
        page->relayout(true, -1);
        EXPECT_GT(waves(), 0u) << currentFirst;
        const BarLayout* layout = page->barLayoutOf(1);
        ASSERT_NE(layout, nullptr);
        // Asks for the metrics through the page's own cache for the track. A height left over from
        // before the swap, when no note had vibrato, would show up here.
        const auto& metrics = page->barMetrics(score->tracks[0], score->tracks[0].bars[1], *layout, true,
                                               page->trackPaintCache(0));
        EXPECT_DOUBLE_EQ(metrics.vibratoHeight, 12);

        // Taking it out again removes the wave.
        Bar plain = score->tracks[0].bars[1];
        // The reverse edit goes through the same steps: swap, invalidate, relayout, then count
        // again.
        plain.beats[0].notes[0].vibrato = false;
        Bar withVibrato = std::exchange(score->tracks[0].bars[1], plain);
        page->invalidateBar(0, score->tracks[0].bars[1], withVibrato);
        page->relayout(true, -1);
        EXPECT_EQ(waves(), 0u) << currentFirst;
    }
}

TEST(BeatMarks, MarkersAndPulledInRows)
{
    // A marker in a bar with a tempo mark sits above the mark.
    Track t = guitar(2);
    fillBars(t, 4, 4);
    t.bars[1].marker = "Chorus";
    auto page = laidOutPage(documentScore({t}), true);
    const SystemRow& row = page->systemRows().front();
    // Assigning the list replaces whatever tempo marks the layout had made, so this one, at the
    // left edge of bar 1, is the only mark the marker has to avoid.
    TempoMark mark;
    mark.position = QPointF(barLeftOf(*page, 1), row.tempoY);
    mark.tick = page->shownScore()->tracks[0].bars[1].start;
    mark.bpm = 90;
    page->testProbes().tempoMarks() = {mark};
    auto device = record(*page);
    const auto markers = device->texts(QStringLiteral("Chorus"));
    ASSERT_EQ(markers.size(), 1u);
    // The font has to equal the one the marker is drawn with, since its ascent turns the recorded
    // baseline into the top of the text.
    QFont markerFont(scoreFontFamily(MarkersRole));
    markerFont.setPixelSize(12);
    markerFont.setWeight(QFont::Bold);
    const double blockTop = markers.front()->position.y() - QFontMetricsF(markerFont).ascent();
    // The top of the marker must lie at least 11.7165 * 1.1 + 12, about 24.9, above the position
    // of the tempo mark.
    EXPECT_LE(blockTop, mark.position.y() - 11.716535568237305 * 1.1 - 12 + 1e-6);

    // A beat text and a chord name: the chord row next to the notes, the text above it.
    Track c = guitar(1);
    Beat& b = addBeat(c.bars[0], 4, {{3, 2}});
    b.text = "solo";
    b.chordName = "Am";
    auto score = documentScore({c});
    // Names above the staff: chords in the score, drawn with their names.
    songOf(*score)["tracks"][0]["settings"]["diagramsInScore"] = true;
    songOf(*score)["tracks"][0]["settings"]["diagramsAreBelow"] = true;
    auto p = laidOutPage(score, true);
    auto d = record(*p);
    const auto text = d->texts(QStringLiteral("solo"));
    const auto chord = d->texts(QStringLiteral("Am"));
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(chord.size(), 1u);
    EXPECT_LT(text.front()->position.y(), chord.front()->position.y());
    EXPECT_LT(chord.front()->position.y(), p->systemRows().front().notationTop);
}

// A beat text pulled towards the notes stays above what the bar draws over
// its heads and stems.
TEST(BeatMarks, PulledInTextClearsTupletNumbers)
{
    // Each case pairs a way to fill the bar with a function that finds the top of the mark the
    // text must clear, so further marks can be added as table entries.
    struct Case {
        const char* name;
        std::function<void(Bar&)> fill;
        std::function<double(const ScorePage&, const RecordingDevice&)> highest;  // top of the mark to clear
    };
    const Case cases[] = {
        {"triplet",
         [](Bar& bar) { addTriplet(bar); },
         [](const ScorePage&, const RecordingDevice& device) {
             // Starts far below any drawing, so that the minimum is the highest matching path; the
             // path is mapped through its transform first.
             double top = 1e9;  // the number: filled and outlined at 0.16
             for (const DrawCall* c : device.ofKind(DrawCall::Path))
                 if (std::abs(c->pen.widthF() - 0.16) < 1e-9 && c->brush.style() != Qt::NoBrush)
                     top = std::min(top, c->transform.map(c->path).boundingRect().top());
             return top;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = guitar(1);
        c.fill(t.bars[0]);
        t.bars[0].beats[0].text = "solo";
        auto page = laidOutPage(documentScore({t}), true);
        auto device = record(*page);
        const double highest = c.highest(*page, *device);
        // If no tuplet number was found, the value is still 1e9 and the comparison below would
        // hold for any text, so the test stops here.
        ASSERT_LT(highest, 1e9);
        const auto text = device->texts(QStringLiteral("solo"));
        ASSERT_EQ(text.size(), 1u);
        const QFontMetricsF metrics(text.front()->font);
        // Baseline minus ascent is the top of the text, and the line height of 10.2047 * 1.1,
        // about 11.23, is added to reach its bottom.
        const double bottom = text.front()->position.y() - metrics.ascent() + 10.204724311828613 * 1.1;
        EXPECT_LE(bottom, highest + 1e-6);
        EXPECT_LT(bottom, page->systemRows().front().notationTop);
    }
}

// On a staff without tablature, slapping and popping letters stand over a
// tuplet's number.
TEST(BeatMarks, SlapLettersClearTupletNumbers)
{
    for (int effect : {2, 3}) {
        SCOPED_TRACE(effect);
        Track t = guitar(1);
        Bar& bar = t.bars[0];
        addTriplet(bar);
        // The letter goes on the middle beat of the triplet.
        bar.beats[1].slapEffect = effect;
        auto score = documentScore({t});
        songOf(*score)["tracks"][0]["settings"]["tablature"] = false;
        auto page = laidOutPage(score, true);
        auto device = record(*page);
        double number = 1e9;
        for (const DrawCall* c : device->ofKind(DrawCall::Path))
            if (std::abs(c->pen.widthF() - 0.16) < 1e-9 && c->brush.style() != Qt::NoBrush)
                number = std::min(number, c->transform.map(c->path).boundingRect().top());
        ASSERT_LT(number, 1e9);
        const auto letters = device->texts(QString(QLatin1Char(effect == 2 ? 'S' : 'P')));
        ASSERT_EQ(letters.size(), 1u);
        // The letter's baseline must be at least 2 above the top of the number: with the number's
        // top at 50 it may be no lower than 48, give or take 0.01.
        EXPECT_LE(letters.front()->position.y(), number - 2 + 0.01);
    }
}

TEST(BeatMarks, ChordDiagramStringMarksStayBelowTheOpeningTempo)
{
    for (bool withName : {false, true}) {
        SCOPED_TRACE(withName ? "with its name" : "without a name");
        Track c = guitar(2);
        Beat& b = addBeat(c.bars[0], 4, {{3, 2}});
        b.chordName = "C";
        // In the strings array 0 is an open string and -1 a muted one; the remaining three strings
        // are fretted and get no mark above the grid.
        b.chord = Json{{"name", "C"}, {"firstFret", 1}, {"newFormat", true}, {"strings", Json::array({0, 1, 0, 2, 3, -1})}};
        auto score = documentScore({c});
        songOf(*score)["tracks"][0]["settings"]["diagramsInScore"] = true;
        songOf(*score)["tracks"][0]["settings"]["diagramsAreBelow"] = withName;
        auto page = laidOutPage(score, true);
        auto device = record(*page);
        const auto tempo = device->texts(QStringLiteral("= 120"));
        ASSERT_EQ(tempo.size(), 1u);
        // The tight bounds are relative to the text's origin, so they are moved to the drawing
        // position and then mapped to device coordinates, in which the string marks are measured
        // as well.
        const QRectF mark = tempo.front()->transform.mapRect(
            QFontMetricsF(tempo.front()->font).tightBoundingRect(tempo.front()->text).translated(tempo.front()->position));
        // The open and muted string marks above the grid (0.32 mm pen; the
        // muted mark's strokes are the only slanted lines).
        double marksTop = 1e9;
        int marks = 0;
        // Those of the diagram over the first beat (the page's chord list
        // above the tempo has its own).
        const SystemRow& row = page->systemRows().front();
        const double beatX = beatXOf(*page, 0, score->tracks[0].bars[0].beats[0].start);
        for (const DrawCall& call : device->calls) {
            // A line may run in any direction, so its rectangle is normalised; otherwise top()
            // could return the lower end.
            const QRectF r = call.kind == DrawCall::Line ? QRectF(call.deviceLine().p1(), call.deviceLine().p2()).normalized()
                                                         : call.deviceRect();
            // The pen width of 0.32 mm is about 0.907 points. Together with the limits of 15
            // around the beat and the top of the staff, it leaves only strokes of this diagram.
            if (std::abs(call.pen.widthF() - 0.32 * 72 / 25.4) > 1e-9 || r.top() > row.notationTop
                || std::abs(r.center().x() - beatX) > 15)
                continue;
            // Only unfilled circles count as open strings.
            if (call.kind == DrawCall::Ellipse && call.brush.style() == Qt::NoBrush) {
                marksTop = std::min(marksTop, call.deviceRect().top());
                ++marks;
            } else if (call.kind == DrawCall::Line && call.deviceLine().dx() != 0 && call.deviceLine().dy() != 0) {
                marksTop = std::min(marksTop, std::min(call.deviceLine().y1(), call.deviceLine().y2()));
                ++marks;
            }
        }
        EXPECT_EQ(marks, 2 + 2);  // two open strings, one muted string of two strokes
        EXPECT_GE(marksTop, row.chordY);
        // The bottom of the tempo text must lie strictly above the highest string mark, so the two
        // may not even touch.
        EXPECT_LT(mark.bottom(), marksTop);
    }
}
