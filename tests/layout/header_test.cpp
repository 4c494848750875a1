/*
 * Checks the texts around the music: title and credit blocks, the page footer, the block of chord
 * diagrams and the tuning header. The first three are layout functions whose returned rectangles
 * and fonts are compared directly. The tuning header is only painted, so it is drawn on a device
 * that records texts and paths instead of producing pixels, and the tests read those lists in
 * drawing order.
 */
#include "layout_support.h"
#include "view/chordblock.h"
#include "view/glyphs.h"
#include "view/pageheader.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

// A paint device that records the texts and paths drawn on it.
class RecordingEngine : public QPaintEngine {
public:
    // Claiming all features makes QPainter hand its calls over instead of emulating what an engine
    // lacks.
    RecordingEngine() : QPaintEngine(AllFeatures) {}
    struct Text {
        QString text;
        QPointF position;
    };
    std::vector<Text> texts;
    std::vector<QPainterPath> paths;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // State changes are dropped, so the recorded items carry no pen, brush or transform.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath& path) override { paths.push_back(path); }
    void drawTextItem(const QPointF& p, const QTextItem& item) override { texts.push_back({item.text(), p}); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return User; }
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingEngine engine;
    // Qt asks for the engine through a const method but needs to draw on it. The cast is valid
    // because the devices here are not const objects themselves.
    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine); }

protected:
    // Fixed metrics of 96 dpi and 2000 units a side keep text sizes independent of the screen the
    // tests run on.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale factor, so the device reports a ratio of
            // exactly 1.
            return 1 * QPaintDevice::devicePixelRatioFScale();
        case PdmDepth:
            return 32;
        default:
            return 1;
        }
    }
};

std::vector<RecordingEngine::Text> tuningTexts(const Track& track, bool showTuning, std::vector<QPainterPath>* paths = nullptr)
{
    RecordingDevice device;
    ScorePage page;
    {
        // The inner block ends the painter before the recorded lists are read and before the
        // device goes away, since a paint device must outlive its painter.
        QPainter painter(&device);
        page.drawTuningHeader(painter, track, showTuning, musicFamily(), 100, 200, Qt::black);
    }
    if (paths)
        *paths = device.engine.paths;
    return device.engine.texts;
}

Json songWith(const char* words, const char* music)
{
    Json song = gp::defaultObject("Song");
    song["words"] = words;
    song["music"] = music;
    return song;
}

Json chord(const char* name, int firstFret, std::vector<int> strings)
{
    Json c = Json{{"newFormat", true}, {"name", name}, {"firstFret", firstFret}};
    // Set to an array first, so an empty list of strings still leaves an empty array under the
    // key.
    c["strings"] = Json::array();
    for (int s : strings)
        c["strings"].push_back(s);
    return c;
}

}  // namespace

TEST(PageHeader, OverwideTitleIsCompressedAndShrunk)
{
    const QFont font = scoreFont(TitleRole, false, false, 35.90550994873047);
    const QString title = QStringLiteral("A title that runs rather long");
    const double textWidth = QFontMetricsF(font).horizontalAdvance(title) + 2;
    // The box is half as wide as the text. Squeezing stops at 0.8, and the font size takes the
    // rest: 0.8 * 0.625 = 0.5.
    const HeaderItem item = layoutTextBlock(0, title, font, 4, 10, 20, textWidth / 2, 35.90550994873047);
    EXPECT_DOUBLE_EQ(item.scaleX, 0.8);
    // The font gets whole pixels, 22 here, while the line size keeps the exact 22.44 that the
    // height is computed from.
    EXPECT_EQ(item.font.pixelSize(), std::max(1, static_cast<int>(std::floor(35.90550994873047 * 0.625))));
    EXPECT_DOUBLE_EQ(item.lineSize, 35.90550994873047 * 0.625);
    EXPECT_DOUBLE_EQ(item.rect.height(), 1.1 * item.lineSize);
    ASSERT_TRUE(item.layout);
    EXPECT_EQ(item.layout->lineCount(), 1);

    // In a title a line break becomes a space. In the credits below, both "\r\n" and a lone "\r"
    // start a new line, which gives three lines.
    const HeaderItem fits = layoutTextBlock(0, QStringLiteral("T\nx"), font, 4, 0, 0, 2000, 0);
    EXPECT_EQ(fits.scaleX, 1.0);
    EXPECT_EQ(fits.text, QStringLiteral("T x"));
    const HeaderItem credits = layoutTextBlock(4, QStringLiteral("a\r\nb\rc"), font, 1, 0, 0, 2000, 10);
    EXPECT_EQ(credits.layout->lineCount(), 3);
    EXPECT_DOUBLE_EQ(credits.rect.height(), 3 * 1.1 * 10 * 1.06);
}

TEST(PageHeader, CreditBlocks)
{
    const double width = 600;
    struct Case {
        const char* words;
        const char* music;
        // Element 4 is the words, 5 the music and 6 both in one block. Two different names share
        // the width less a gap of 18, so each gets 291 of 600. "Ann" and "ann " count as the same
        // name, as case and outer spaces are ignored.
        std::vector<std::pair<int, double>> blocks;  // element, width
    } cases[] = {
        {"Ann", "", {{4, width}}},
        {"Ann", "Bob", {{4, 0.5 * (width - 18)}, {5, 0.5 * (width - 18)}}},
        {"", "Bob", {{5, width}}},
        {"Ann", "ann ", {{6, width}}},
    };
    for (const Case& c : cases) {
        const PageHeader header = layoutPageHeader(songWith(c.words, c.music), 50, 60, width);
        std::vector<std::pair<int, double>> credits;
        for (const HeaderItem& item : header.items)
            if (item.element >= 4)
                credits.emplace_back(item.element, item.rect.width());
        EXPECT_EQ(credits, c.blocks) << c.words << "/" << c.music;
        for (const HeaderItem& item : header.items) {
            if (item.element == 4) {
                EXPECT_EQ(item.alignment, 1);
            }
            if (item.element == 5) {
                EXPECT_EQ(item.alignment, 2);
                // The music block ends flush with the right edge of the header, at 50 + 600 = 650.
                EXPECT_DOUBLE_EQ(item.rect.right(), 50 + width);
            }
        }
        EXPECT_GT(header.bottom, 60);
    }
}

TEST(PageHeader, FooterWithoutPageNumbers)
{
    Json song = gp::defaultObject("Song");
    song["copyright"] = "Me";
    const QRectF first(0, 0, 800, 1100), second(0, 1110, 800, 1100);
    EXPECT_EQ(layoutPageFooter(song, 1, 2, second, 40, 40, 45).size(), 1);
    song["pageSetup"]["pageNumber"] = "";
    EXPECT_TRUE(layoutPageFooter(song, 1, 2, second, 40, 40, 45).isEmpty());
    const QList<HeaderItem> footer = layoutPageFooter(song, 0, 2, first, 40, 40, 45);
    ASSERT_EQ(footer.size(), 1);
    EXPECT_EQ(footer[0].element, 7);
    // The last argument is the distance of the footer from the bottom of the page, so it starts at
    // 1055.
    EXPECT_DOUBLE_EQ(footer[0].rect.y(), 1100 - 45);
}

TEST(ChordBlock, DistinctDiagramsInRows)
{
    Track t = guitar(20);
    for (Bar& b : t.bars)
        addBeat(b, 1, {{1, 0}}).chord = chord("C", 1, {0, 1, 0, 2, 3, -1});
    // The same name and strings at another first fret make a second diagram. The chord with -1 on
    // all strings and the one not in the new format are left out, so two remain, in order of
    // appearance.
    addBeat(t.bars[3], 1, {{1, 0}}).chord = chord("C", 8, {0, 1, 0, 2, 3, -1});
    addBeat(t.bars[4], 1, {{1, 0}}).chord = chord("N.C.", 1, {-1, -1, -1, -1, -1, -1});
    Json old = chord("G", 1, {3, 0, 0, 0, 2, 3});
    old["newFormat"] = false;
    addBeat(t.bars[5], 1, {{1, 0}}).chord = old;
    const std::vector<Json> chords = distinctChordDiagrams(t);
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[1]["firstFret"], 8);

    // Placing does not remove duplicates, so ten copies of one chord are enough to fill a row and
    // start the next.
    std::vector<Json> many(10, chords[0]);
    const ChordBlock block = placeChordDiagrams(many, 6, 680.3, 40, 100);
    const double diagramWidth = 5 * 5.669291338582677 + 16;
    // Six strings make five gaps, so a diagram is about 44.35 wide and a cell about 74.58. Nine
    // cells take 671.2 of the 680.3 available.
    const double cell = diagramWidth + 30.236220472440948;
    ASSERT_EQ(block.placements.size(), 10u);
    const double rowHeight = 13.039370078740157 + 4.535433070866142 + 28.346456692913385 + 20;
    EXPECT_DOUBLE_EQ(block.placements[8].y, 108);
    EXPECT_DOUBLE_EQ(block.placements[9].y, 108 + rowHeight) << "nine per row";
    EXPECT_DOUBLE_EQ(block.placements[9].x, 680.3 * 0.5 + 40 - diagramWidth * 0.5) << "a lone chord is centred";
    EXPECT_DOUBLE_EQ(block.placements[1].x - block.placements[0].x, cell);
    // The 8 units above the first row count once, not per row. With no chords the block has no
    // height at all, not even those 8.
    EXPECT_DOUBLE_EQ(block.height, 2 * rowHeight + 8);
    EXPECT_EQ(placeChordDiagrams({}, 6, 680.3, 40, 100).height, 0);
}

TEST(TuningHeader, StringsInTwoColumns)
{
    // The shipped presets beside the test programs label standard tuning first.
    const auto texts = tuningTexts(guitar(), true);
    std::vector<QString> shown;
    for (const auto& t : texts)
        shown.push_back(t.text);
    EXPECT_EQ(shown, (std::vector<QString>{"Standard", "= E", "= B", "= G", "= D", "= A", "= E"}));
    ASSERT_EQ(texts.size(), 7u);
    // Text 0 is the label. Strings run down the left column first, texts 1 to 3, and then down the
    // right one, 4 to 6.
    EXPECT_LT(texts[1].position.x(), texts[4].position.x());
    EXPECT_NEAR(texts[4].position.x() - texts[1].position.x(), 56, 0.02);
    EXPECT_NEAR(texts[2].position.y() - texts[1].position.y(), 12.925984067916868, 0.02);
    EXPECT_NEAR(texts[4].position.y(), texts[1].position.y(), 0.02);

    Track seven = guitar();
    seven.tuning.push_back(35);
    // The string count is kept in step with the tuning list, which has just grown by one low
    // string.
    seven.stringCount = 7;
    const auto rows = tuningTexts(seven, true);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].text, "Standard");
    // An odd number puts the extra string in the left column, so texts 1 to 4 stand there and text
    // 5 opens the right one.
    EXPECT_NEAR(rows[4].position.y() - rows[1].position.y(), 3 * 12.925984067916868, 0.02) << "four rows";
    EXPECT_NEAR(rows[5].position.x() - rows[1].position.x(), 56, 0.02);

    // Drop D is named by its preset label; a tuning of no preset has no label row.
    Track dropD = guitar();
    dropD.tuning.back() = 38;
    const auto dropped = tuningTexts(dropD, true);
    ASSERT_EQ(dropped.size(), 7u);
    EXPECT_EQ(dropped[0].text, "Drop D");
    Track odd = guitar();
    // One semitone below drop D matches no preset, so just the six string texts are left.
    odd.tuning.back() = 37;
    EXPECT_EQ(tuningTexts(odd, true).size(), 6u);
}

TEST(TuningHeader, StringSignsAndCapo)
{
    Track eight = guitar();
    eight.tuning = {64, 59, 55, 50, 45, 40, 35, 30};
    eight.stringCount = 8;
    std::vector<QPainterPath> paths;
    tuningTexts(eight, true, &paths);
    // One path per string sign. The eighth must be the numbered sign for 8 and not the
    // similar-looking ottava mark, which the size comparison tells apart.
    ASSERT_EQ(paths.size(), 8u);
    const QPainterPath ottava = glyphPath(musicFamily(), QChar(glyph::ottava8va), glyph::stringSignSize);
    const QPainterPath sign8 = glyphPath(musicFamily(), stringNumberGlyph(8), glyph::stringSignSize);
    EXPECT_NEAR(paths[7].boundingRect().width(), sign8.boundingRect().width(), 1e-6);
    EXPECT_NE(paths[7].boundingRect().size(), ottava.boundingRect().size());

    Track capo = guitar();
    capo.offset = 2;
    // The capo line is drawn even with the tuning switched off. Without a capo the header then
    // draws no text at all.
    const auto texts = tuningTexts(capo, false);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Capo. 2");
    EXPECT_TRUE(tuningTexts(guitar(), false).empty());
}
