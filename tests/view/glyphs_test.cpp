/*
 * Checks the glyph paths and painters in two ways: by comparing outlines with paths put together
 * here, and by painting on a small image and looking at which pixel columns received ink. composed
 * and centredText build their outlines from glyphPath itself, so they prove placement and choice
 * of codes, not the shape of a glyph. The path cache belongs to a thread and may already hold
 * entries from other tests, so its count is compared with one taken at the start. NoteHeadCache,
 * by contrast, is an object that the caller owns and passes in.
 */
#include "view/glyphs.h"
#include "view_support.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavlo;

namespace {

const double staffSpace = 5.858267784118652;

// The position moves in steps of 0.5, from a line to the next space. 0 is the top line, 4 the
// bottom line, and a negative value lies above the staff.
struct Placed {
    char16_t code;
    int column;
    double position;  // staff spaces below the top line
};

// Paths are compared element by element, so the glyphs must be listed in the order in which the
// tested code adds them, naturals first.
QPainterPath composed(std::initializer_list<Placed> glyphs)
{
    QPainterPath path;
    for (const Placed& g : glyphs)
        path.addPath(glyphPath(test::musicFamily(), QChar(g.code), glyph::keyAccidentalSize)
                         .translated(g.column * keySignatureColumn, g.position * staffSpace));
    return path;
}

// Centres on the inked rectangle, not on the advance or the baseline: with left 2 and width 6 the
// path moves by -5. The text is laid out as a whole first, so the distances between its glyphs are
// kept.
QPainterPath centredText(const QString& codes, double size)
{
    QPainterPath p = glyphPath(test::musicFamily(), codes, size);
    const QRectF r = p.boundingRect();
    return p.translated(-(r.left() + r.width() / 2), -(r.top() + r.height() / 2));
}

QString codes(std::initializer_list<char16_t> list)
{
    QString s;
    for (char16_t c : list)
        s += QChar(c);
    return s;
}

// Horizontal extent (in pixels) of everything inked on an image.
std::pair<int, int> inkedColumns(const QImage& image)
{
    // On a blank image the start values survive, giving last = -1 below first. The callers test
    // for that before they use the numbers.
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
                break;
            }
    return {first, last};
}

}  // namespace

TEST(GlyphCache, KeysPrintSeventeenDigits)
{
    const QString family = test::musicFamily();
    const int before = glyphPathCacheCount();
    const QPainterPath a = glyphPath(family, QChar(glyph::blackHead), 24);
    // This is the next double after 24. Printed with 15 digits both sizes would read 24 and share
    // an entry; 17 significant digits tell any two doubles apart. The count rises by 2 only if
    // neither size was cached on this thread before.
    const QPainterPath b = glyphPath(family, QChar(glyph::blackHead), 24.000000000000004);
    EXPECT_EQ(glyphPathCacheCount(), before + 2);
    glyphPath(family, QChar(glyph::blackHead), 24);  // a hit adds nothing
    EXPECT_EQ(glyphPathCacheCount(), before + 2);
    EXPECT_FALSE(a.isEmpty());
}

TEST(GlyphCache, OtherThreadsBuildTheSamePaths)
{
    const QString family = test::musicFamily();
    const QPainterPath gui = glyphPath(family, QStringLiteral("BA"), 17.5);
    QPainterPath worker;
    // Starts at -1 so that a worker that never ran cannot be mistaken for one that found an empty
    // cache.
    int workerCountBefore = -1;
    QThread* thread = QThread::create([&] {
        workerCountBefore = glyphPathCacheCount();
        worker = glyphPath(family, QStringLiteral("BA"), 17.5);
    });
    thread->start();
    // The worker writes to local variables by reference, so the thread must have ended before they
    // are read or go out of scope. The thread object belongs to the caller and is deleted only
    // after that.
    thread->wait();
    delete thread;
    EXPECT_EQ(workerCountBefore, 0) << "each thread has its own cache";
    EXPECT_EQ(worker, gui);
}

TEST(GlyphCache, FretNumbersMapToFretCharacters)
{
    const QString family = test::musicFamily();
    struct Case {
        const char* text;
        QString codes;
    };
    // A digit d maps to 33 + d, so "12" becomes 34 and 35. The colon in "3:2" has no fret
    // character and vanishes, leaving 36 and 35 side by side.
    const Case cases[] = {
        {"(5)", codes({44, 38, 45})},
        {"3:2", codes({36, 35})},
        {"x", QString(QChar(43))},
        {"12", codes({34, 35})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fretNumberPath(family, QString::fromLatin1(c.text)), centredText(c.codes, glyph::fretSize)) << c.text;
    // Other digits of the Unicode category count too; everything else is dropped.
    EXPECT_EQ(fretNumberPath(family, QString::fromUtf8("\u0663")), centredText(QString(QChar(36)), glyph::fretSize));
    EXPECT_TRUE(fretNumberPath(family, QStringLiteral("?!")).isEmpty());
}

TEST(GlyphPainters, KeySignatureChanges)
{
    const QString family = test::musicFamily();
    struct Case {
        int previous;
        int key;
        bool bass;
        QPainterPath expected;
        const char* what;
    };
    // Positive keys are sharps, negative ones flats. Going from 3 sharps to 1 cancels only the two
    // that disappear, in columns 0 and 1, and the remaining sharp follows in column 2. In the bass
    // clef positions grow by 1; the seventh flat would reach 3.5 + 1 = 4.5, below the bottom line
    // at 4, and is raised by 3.5 to 1, while the fifth stays at exactly 4.
    const Case cases[] = {
        {3, 1, false, composed({{glyph::natural, 0, 1.5}, {glyph::natural, 1, -0.5}, {glyph::sharp, 2, 0}}),
         "3 sharps to 1: naturals on C and G, then F sharp"},
        {3, -2, false, composed({{glyph::flat, 0, 2}, {glyph::flat, 1, 0.5}}), "opposite signs: no naturals"},
        {-2, 0, false, composed({{glyph::natural, 0, 2}, {glyph::natural, 1, 0.5}}), "2 flats to C"},
        {0, 7, true,
         composed({{glyph::sharp, 0, 1}, {glyph::sharp, 1, 2.5}, {glyph::sharp, 2, 0.5}, {glyph::sharp, 3, 2},
                   {glyph::sharp, 4, 3.5}, {glyph::sharp, 5, 1.5}, {glyph::sharp, 6, 3}}),
         "7 sharps in the bass clef, one space lower"},
        {0, -7, true,
         composed({{glyph::flat, 0, 3}, {glyph::flat, 1, 1.5}, {glyph::flat, 2, 3.5}, {glyph::flat, 3, 2},
                   {glyph::flat, 4, 4}, {glyph::flat, 5, 2.5}, {glyph::flat, 6, 1}}),
         "7 flats in the bass clef: beyond the bottom line raised by 3.5"},
        {0, 9, false, composed({{glyph::sharp, 0, 0}, {glyph::sharp, 1, 1.5}, {glyph::sharp, 2, -0.5},
                                {glyph::sharp, 3, 1}, {glyph::sharp, 4, 2.5}, {glyph::sharp, 5, 0.5},
                                {glyph::sharp, 6, 2}}),
         "keys are clamped to 7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keySignaturePath(family, c.previous, c.key, c.bass), c.expected) << c.what;
}

TEST(GlyphPainters, DiamondHeads)
{
    const QString family = test::musicFamily();
    for (int value : {1, 2, 4, 8}) {
        const GlyphShape d = diamondHead(family, QChar(glyph::blackHead), value);
        const bool hollow = value <= 2;
        // Odd-even filling makes an inner outline cut a hole, so the centre of a hollow head lies
        // outside the path. The point 2.5 below the centre must be inked in both forms, which
        // limits how far the hole may reach.
        EXPECT_EQ(d.path.fillRule(), hollow ? Qt::OddEvenFill : Qt::WindingFill);
        EXPECT_EQ(d.path.contains(QPointF(0, 0)), !hollow) << "value " << value;
        EXPECT_TRUE(d.path.contains(QPointF(0, 2.5)));
        EXPECT_GE(d.bounds.width() / 2, 3.0);
        EXPECT_LE(d.bounds.width() / 2, 4.25);
    }
    // A wide head is held to 4.25.
    EXPECT_DOUBLE_EQ(diamondHead(family, QChar(glyph::wholeHead), 4).bounds.width(), 8.5);

    NoteHeadCache cache;
    // The references are still used after further shapes have been added, so the cache has to keep
    // its entries in place while it grows.
    const GlyphShape& filled = noteHeadShape(cache, family, QChar(glyph::blackHead), true, 4);
    const GlyphShape& hollow = noteHeadShape(cache, family, QChar(glyph::blackHead), true, 2);
    const GlyphShape& plain = noteHeadShape(cache, family, QChar(glyph::blackHead), false, 4);
    EXPECT_EQ(cache.shapes.size(), 3u);
    // Keys are the character code, plus 256 or 512 for the two diamond forms: 66, 322 and 578. One
    // code can thus hold three shapes side by side.
    EXPECT_TRUE(cache.shapes.count(66 + 256) && cache.shapes.count(66 + 512) && cache.shapes.count(66));
    EXPECT_TRUE(filled.path.contains(QPointF(0, 0)));
    EXPECT_FALSE(hollow.path.contains(QPointF(0, 0)));
    EXPECT_NEAR(plain.bounds.center().x(), 0, 1e-9);
    // This call empties the cache, so the three references above must not be used from here on.
    noteHeadShape(cache, QStringLiteral("Another Family"), QChar(glyph::blackHead), false, 4);
    EXPECT_EQ(cache.shapes.size(), 1u) << "a new family empties the cache";
}

TEST(GlyphPainters, RestsSitOnTheStaff)
{
    const QString family = test::musicFamily();
    // Values below a quarter use the quarter rest.
    const QPainterPath quarter = restPath(family, 4, staffSpace);
    for (int value : {0, 1, 2, -5})
        EXPECT_EQ(restPath(family, value, staffSpace), quarter) << "value " << value;
    struct Case {
        int value;
        char16_t code;
        double centre;  // in staff spaces below the top line
    };
    // Rests from 32 on are taller and move down by half a space per step to 2.5, 3 and 3.5. The
    // value 128 uses the same code as 64 and differs only in its centre.
    const Case cases[] = {{4, 80, 2}, {8, 81, 2}, {16, 82, 2}, {32, 83, 2.5}, {64, 84, 3}, {128, 84, 3.5}};
    for (const Case& c : cases) {
        const QPainterPath rest = restPath(family, c.value, staffSpace);
        const QRectF r = rest.boundingRect();
        EXPECT_NEAR(r.center().y(), c.centre * staffSpace, 1e-9) << c.value;
        EXPECT_NEAR(r.center().x(), 0, 1e-9);
        // The width does not depend on where the rest is placed, so it shows that the expected
        // glyph was chosen.
        EXPECT_NEAR(r.width(), glyphPath(family, QChar(c.code), glyph::restSize).boundingRect().width(), 1e-9);
    }
}

TEST(GlyphPainters, ShortWaveAndBackwardTrill)
{
    const QString family = test::musicFamily();
    const double ppu = 4;
    const QRectF wave = glyphPath(family, QChar(glyph::wave), glyph::waveSize).boundingRect();
    {
        QImage image(int(60 * ppu), int(30 * ppu), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(ppu, ppu);
        p.setPen(Qt::black);
        // The line is asked to run for 1 unit, less than one wave is wide, and must still show a
        // single whole wave.
        drawWaveLine(p, family, false, 10, 11, 15);
        p.end();
        const auto [first, last] = inkedColumns(image);
        ASSERT_GE(last, first) << "one copy is drawn";
        // Both columns are inclusive, hence the + 1. The margin of 0.6 units is 2.4 pixels, since
        // edges fall on whole pixels.
        EXPECT_NEAR((last - first + 1) / ppu, wave.width(), 0.6) << "and only one";
    }
    {
        QImage image(int(60 * ppu), int(40 * ppu), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(ppu, ppu);
        p.setPen(Qt::black);
        // The end, 5, lies left of the start, 20. The width is then held to 1 unit, so ink may
        // appear only in pixel columns 80 to 83.
        drawTrill(p, family, 20, 10, 5);
        p.end();
        const auto [first, last] = inkedColumns(image);
        ASSERT_GE(last, first) << "the sign is still drawn";
        EXPECT_GE(first, int(20 * ppu));
        EXPECT_LT(last, int(21 * ppu)) << "clipped to a 1-unit box";
    }
}
