// The music font as built into the build tree: coverage, names, sizes and
// origins at the role sizes, and a sheet of every glyph for the eye.

#include "shell/assets.h"
#include "shell/musicfont.h"
#include "view/glyphs.h"
#include "view/scorepage.h"
#include "view_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

using namespace tavlo;

namespace {

// The list drives the coverage test and the glyph sheet, so a code that is painted but not added
// here is tested by neither. The ranges leave gaps on purpose: 46, 71, 91 and others are not
// expected in the font. String signs 1 to 7 come in with the range 110..120, and only 8 to 16 need
// the loop. That makes 88 codes.
std::vector<char16_t> paintedCodes()
{
    std::vector<char16_t> codes;
    auto range = [&](int a, int b) {
        // The counter is an int and is narrowed only when stored, so the comparison with b is done
        // in plain int arithmetic.
        for (int c = a; c <= b; ++c)
            codes.push_back(static_cast<char16_t>(c));
    };
    range(33, 45);
    range(47, 70);
    range(72, 90);
    codes.push_back(92);
    codes.push_back(94);
    codes.push_back(96);
    codes.push_back(97);
    range(99, 104);
    range(110, 120);
    codes.push_back(124);
    codes.push_back(127);
    for (int s = 8; s <= 16; ++s)
        codes.push_back(stringNumberGlyph(s).unicode());
    return codes;
}

// The em size at which a code is drawn.
double roleSize(char16_t code)
{
    // The branches do not overlap, so their order is free. A code without a branch falls through
    // to the head size without a warning, so a new code with another role needs its own branch or
    // its size checks run at the wrong scale.
    if (code >= 33 && code <= 45)
        return glyph::fretSize;
    if (code == 47)
        return glyph::wahSize;
    if (code >= 48 && code <= 57)
        return glyph::timeDigitSize;
    if (code == 58 || code == 59)
        return glyph::clefSize;
    if (code == 60 || code == 124)
        return glyph::pickStrokeSize;
    if (code == 62 || code == 127)
        return glyph::accentSize;
    if (code == 63 || code == 64)
        return glyph::arrowSize;
    if (code >= 68 && code <= 70)
        return glyph::keyAccidentalSize;
    if (code >= 72 && code <= 79)
        return glyph::flagSize;
    if (code >= 80 && code <= 84)
        return glyph::restSize;
    if (code >= 87 && code <= 89)
        return glyph::tremoloSize;
    if (code == 90)
        return glyph::waveSize;
    if (code == 92)
        return glyph::trillSize;
    // This size is written out because the size test below states its limits, 34 to 43 units tall,
    // for the tablature clef at 15 px.
    if (code == 99)
        return 15.0;
    if (code >= 100 && code <= 103)
        return glyph::tripletFeelSize;
    if (code == 104)
        return glyph::tempoNoteSize;
    if ((code >= 110 && code <= 116) || code >= 0xE100)
        return glyph::stringSignSize;
    if (code >= 117 && code <= 120)
        return glyph::ottavaSize;
    return glyph::headSize;  // heads 61, 65-67, 85, 86, 94, 96, 97
}

// The rectangle is relative to the glyph origin with y growing downwards. A negative top therefore
// means ink above the baseline, and a bottom near 0 means that the glyph stands on it.
QRectF boundsOf(char16_t code)
{
    return glyphPath(test::musicFamily(), QChar(code), roleSize(code)).boundingRect();
}

// The alpha test comes first because a fully transparent pixel can read as 0, 0, 0 and would pass
// for black. The limit of 200 ignores the faintest antialiased edges on white but still accepts
// coloured ink, since one dark channel is enough.
bool inked(QRgb pixel)
{
    return qAlpha(pixel) > 0 && (qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200);
}

}  // namespace

TEST(MusicFont, IsBuiltWithItsLicenceAndFamily)
{
    ASSERT_TRUE(QFile::exists(test::musicFontFile())) << test::musicFontFile().toStdString();
    EXPECT_TRUE(QFile::exists(QFileInfo(test::musicFontFile()).dir().filePath(QStringLiteral("Tavlo-LICENSE.txt"))));
    const QString family = test::musicFamily();
    EXPECT_TRUE(family.contains(QStringLiteral("Tavlo"))) << family.toStdString();
    EXPECT_FALSE(family.contains(QStringLiteral("Emmentaler"), Qt::CaseInsensitive));
    EXPECT_FALSE(family.contains(QStringLiteral("Feta"), Qt::CaseInsensitive));

    // The reserved names of the source font appear nowhere in the file, in
    // ASCII or in the UTF-16 of the name table; the copyrights do.
    QFile file(test::musicFontFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Writes each ASCII character as a zero byte followed by the character, the big-endian order
    // used in the name table: "Feta" becomes 00 46 00 65 00 74 00 61. It returns a QByteArray,
    // which carries its length, because a plain C string would end at the first zero. It works for
    // ASCII text only.
    auto utf16 = [](const char* text) {
        QByteArray out;
        for (const char* c = text; *c; ++c) {
            out.append('\0');
            out.append(*c);
        }
        return out;
    };
    // Byte searches are case-sensitive, so both the capitalised and the lower-case spelling are
    // listed.
    for (const char* reserved : {"Emmentaler", "emmentaler", "Feta", "feta"}) {
        EXPECT_FALSE(bytes.contains(reserved)) << reserved;
        EXPECT_FALSE(bytes.contains(utf16(reserved))) << reserved;
    }
    EXPECT_TRUE(bytes.contains(utf16("The LilyPond authors")));
    EXPECT_TRUE(bytes.contains(utf16("Bitstream, Inc.")));
    // A font file starts with a 12-byte header followed by 16-byte table records, each beginning
    // with a four-letter tag. Looking only at the first 12 + 16 * 20 = 332 bytes, room for 20
    // records, keeps the search away from outline data that could contain the same letters by
    // chance.
    for (const char* table : {"glyf", "cmap", "name", "hmtx"})
        EXPECT_TRUE(bytes.left(12 + 16 * 20).contains(table)) << table;
    // Tags are padded to four bytes, hence the space in "CFF ". Together with the glyf check
    // above, its absence means TrueType outlines; without the other three there is no
    // substitution, positioning or kerning data to change a glyph or its advance.
    for (const char* table : {"GSUB", "GPOS", "kern", "CFF "})
        EXPECT_FALSE(bytes.left(12 + 16 * 20).contains(table)) << table;
}

TEST(MusicFont, CoversEveryPaintedCode)
{
    // The raw font is read straight from the file, so its answers concern this file alone, while
    // glyphPath goes through the registered family. The loop asks both, and the family name
    // comparison below ties them together.
    const QRawFont raw(test::musicFontFile(), 64);
    ASSERT_TRUE(raw.isValid());
    const QString family = test::musicFamily();
    for (char16_t code : paintedCodes()) {
        EXPECT_TRUE(raw.supportsCharacter(QChar(code))) << "code " << int(code);
        EXPECT_FALSE(glyphPath(family, QChar(code), roleSize(code)).isEmpty()) << "code " << int(code);
    }
    EXPECT_EQ(raw.familyName(), family);
    // Ascent and descent cover every outline; no code falls back to another font.
    for (char16_t code : paintedCodes()) {
        // value(0) also yields 0 when no index comes back, so a failed lookup and a missing glyph
        // both end in the assertion below.
        const quint32 index = raw.glyphIndexesForString(QString(QChar(code))).value(0);
        ASSERT_NE(index, 0u) << "code " << int(code) << " maps to .notdef";
        const QRectF r = raw.pathForGlyph(index).boundingRect();
        // Ascent is a positive number but y grows downwards, so the upper limit is its negative.
        // The margin of 0.01 absorbs rounding of the scaled outlines at 64 px.
        EXPECT_GE(r.top(), -raw.ascent() - 0.01) << "code " << int(code);
        EXPECT_LE(r.bottom(), raw.descent() + 0.01) << "code " << int(code);
    }
    // The control character 127 (the heavy accent) is drawn like any other.
    EXPECT_GT(boundsOf(127).height(), 1.0);
}

TEST(MusicFont, StringSignsHaveCodesOfTheirOwn)
{
    // A set drops duplicates, so the size stays 16 only if no two strings share a sign.
    std::set<char16_t> signs;
    for (int s = 1; s <= 16; ++s)
        signs.insert(stringNumberGlyph(s).unicode());
    EXPECT_EQ(signs.size(), 16u);
    // No sign may take a code of another role.
    std::set<char16_t> others;
    for (char16_t c : paintedCodes())
        if (!signs.count(c))
            others.insert(c);
    for (char16_t c : signs)
        EXPECT_FALSE(others.count(c)) << "string sign code " << int(c);
    // The values fix both halves of the mapping: strings 1 to 7 use 109 + s, and from string 8 on
    // the code is 0xE100 + s, so 16 gives 0xE110. The two neighbours 7 and 8 pin the switch.
    EXPECT_EQ(stringNumberGlyph(1).unicode(), 110);
    EXPECT_EQ(stringNumberGlyph(7).unicode(), 116);
    EXPECT_EQ(stringNumberGlyph(8).unicode(), 0xE108);
    EXPECT_EQ(stringNumberGlyph(16).unicode(), 0xE110);
}

TEST(MusicFont, SizesAndOriginsAtRoleSizes)
{
    const double ss = 5.858267784118652;
    // The conditions are worked out while the table is filled and reported at the end, so one run
    // names each size that is off instead of stopping at the first. The text is only a pointer and
    // must be a string literal or otherwise outlive the table.
    struct Case {
        const char* what;
        bool ok;
    };
    const QRectF head = boundsOf(66);
    const QRectF four = boundsOf(52);
    // Fret digits start at code 33 for 0, so code 41 is fret 8.
    const QRectF fret8 = boundsOf(41);
    const QRectF sharp = boundsOf(68);
    const QRectF trill = boundsOf(92);
    const QRectF tab = boundsOf(99);
    const QRectF tempo = boundsOf(104);
    // The clef's origin lies on the staff line it names, so the limits below count from that line:
    // the top must be above -3 * 5.858 = -17.57 and the bottom below 5.858.
    const QRectF treble = boundsOf(58);
    const QRectF wah = boundsOf(47);
    std::vector<Case> cases = {
        {"black head 6.37 tall", std::abs(head.height() - 6.37) <= 0.2},
        {"time digit 4 11.7 tall", std::abs(four.height() - 11.7) <= 0.3},
        {"fret 8 under the tab line distance", fret8.height() < 9.07},
        {"sharp narrower than a key-signature column", sharp.width() < 6.614},
        {"sharp centred on its line", std::abs(sharp.center().y()) <= 0.5},
        {"sharp starts at x 0", std::abs(sharp.left()) <= 0.5},
        {"trill at most 13 tall", trill.height() <= 13.0},
        {"tablature clef 34..43 tall at 15 px", tab.height() >= 34 && tab.height() <= 43},
        {"tempo note left edge at 0", std::abs(tempo.left()) <= 0.5},
        {"tempo note bottom on the baseline", std::abs(tempo.bottom()) <= 0.5},
        {"treble clef rises over 3 spaces", treble.top() < -3 * ss},
        {"treble clef hangs over 1 space", treble.bottom() > ss},
        {"wah slash at most 9 tall", wah.height() <= 9.0},
        {"wah slash stands on the baseline from 0", std::abs(wah.bottom()) <= 0.5 && std::abs(wah.left()) <= 0.5},
    };
    // Flags are placed with their origin at the stem end. An up flag must therefore begin at y 0
    // and reach down, and a down flag must end at y 0; an offset would show as a gap or an overlap
    // at the stem.
    for (int code = 72; code <= 75; ++code)
        cases.push_back({"up flag hangs from the stem end", std::abs(boundsOf(code).top()) <= 0.5});
    for (int code = 76; code <= 79; ++code)
        cases.push_back({"down flag rises from the stem end", std::abs(boundsOf(code).bottom()) <= 0.5});
    for (int s = 1; s <= 16; ++s) {
        const QRectF r = boundsOf(stringNumberGlyph(s).unicode());
        cases.push_back({"string sign at most 12 across", r.width() <= 12 && r.height() <= 12});
    }
    for (char16_t code : {char16_t(60), char16_t(124)})
        cases.push_back({"pick stroke at most 10 tall", boundsOf(code).height() <= 10});
    for (int code = 100; code <= 103; ++code)
        cases.push_back({"triplet feel figure at most 22 tall", boundsOf(code).height() <= 22});
    for (int code = 117; code <= 120; ++code)
        cases.push_back({"ottava sign about 11 tall", std::abs(boundsOf(code).height() - 11) <= 1.5});
    for (int code = 87; code <= 89; ++code)
        cases.push_back({"tremolo bars about 8 wide", std::abs(boundsOf(code).width() - 8) <= 1});
    for (const Case& c : cases)
        EXPECT_TRUE(c.ok) << c.what;
}

TEST(MusicFont, WaveLineInksEveryColumn)
{
    // The test paints a line from 10 to 110 and then works out on its own where the last copy
    // ends, so that it knows up to which column ink is due.
    const QString family = test::musicFamily();
    const double ppu = 4;  // pixels per unit
    QImage image(int(130 * ppu), int(40 * ppu), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ppu, ppu);
        p.setPen(Qt::black);
        drawWaveLine(p, family, false, 10, 110, 20);
    }
    const QRectF r = glyphPath(family, QChar(glyph::wave), glyph::waveSize).boundingRect();
    // Copies advance by nine tenths of their width and so overlap by a tenth, which closes the
    // joints.
    const double step = 0.9 * r.width();
    // Only whole copies that end by 110 count. With a width of 10 the step is 9, n is
    // floor(90.0001 / 9) + 1 = 11 and the end is 10 + 90 + 10 = 110. The added 0.0001 keeps such
    // an exact fit from losing a copy to rounding.
    const int n = int(std::floor((100 - r.width() + 0.0001) / step)) + 1;
    const double end = 10 + (n - 1) * step + r.width();
    // Guards the loop below: if the computed end were too small, few columns would be looked at
    // and the test would prove little.
    EXPECT_GT(end, 100.0);
    for (int x = int(std::ceil(10 * ppu)); x < int(std::floor(end * ppu)); ++x) {
        bool any = false;
        for (int y = 0; y < image.height() && !any; ++y)
            any = inked(image.pixel(x, y));
        ASSERT_TRUE(any) << "gap at pixel column " << x;
    }
}

TEST(MusicFont, GlyphSheet)
{
    const QString family = test::musicFamily();
    const double ppu = 4;
    const double ss = 5.858267784118652;
    const double cell = 60;
    const std::vector<char16_t> codes = paintedCodes();
    const int columns = 10;
    // Division rounded up: 88 codes in 10 columns give (88 + 9) / 10 = 9 rows.
    const int glyphRows = int((codes.size() + columns - 1) / columns);
    // The rows below the glyph grid start 10 under it and move down by 45, 45, 25 and 30, so the
    // last one lies at 155. A new row must fit into the rest of the 260 or it is cut off.
    const double extraHeight = 260;
    QImage image(int(columns * cell * ppu), int((glyphRows * cell + extraHeight) * ppu), QImage::Format_ARGB32);
    image.fill(Qt::white);

    ScorePage page;
    page.setMusicFontFamily(family);
    Track track = test::guitar();
    track.bars.push_back(test::bar(960, 4, 4));
    track.bars.push_back(test::bar(4800, 12, 8));

    {
        // The painter lives in its own block so that it has finished before the image is saved and
        // its pixels are read.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ppu, ppu);
        QFont label(QStringLiteral("DejaVu Sans"));
        label.setPixelSize(5);
        p.setFont(label);
        // Leaves the painter with a thin grey pen. Code that draws with the pen afterwards has to
        // set its own, as the cell loop and the wave lines do.
        auto staff = [&](double x, double top, double width) {
            p.setPen(QPen(Qt::gray, 0.3));
            for (int i = 0; i < 5; ++i)
                p.drawLine(QPointF(x, top + i * ss), QPointF(x + width, top + i * ss));
        };
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const char16_t code = codes[i];
            // Cells fill row by row: index 23 lands in column 3 of row 2, at x 180 and y 120.
            const double x = double(i % columns) * cell;
            const double y = double(i / columns) * cell;
            p.setPen(Qt::darkBlue);
            p.drawText(QPointF(x + 2, y + 7), QString::number(code));
            const bool onStaff = code == 58 || code == 59 || code == 61 || (code >= 65 && code <= 67)
                                 || code == 85 || code == 86 || code == 94 || code == 96 || code == 97;
            const double originY = y + 35;
            if (onStaff) {
                staff(x + 5, y + 20, 45);
                // The treble clef sits on the fourth line from the top, the bass clef on the
                // second, and heads on the middle line.
                const double lineY = code == 58 ? y + 20 + 3 * ss : code == 59 ? y + 20 + ss : y + 20 + 2 * ss;
                p.fillPath(glyphPath(family, QChar(code), roleSize(code)).translated(x + 15, lineY), Qt::black);
            } else {
                p.fillPath(glyphPath(family, QChar(code), roleSize(code)).translated(x + 15, originY), Qt::black);
            }
        }
        // Key signatures, time signatures, fret texts, heads and lines.
        double y = glyphRows * cell + 10;
        struct Key {
            int key;
            bool bass;
        };
        double x = 5;
        for (const Key k : {Key{7, false}, Key{-7, false}, Key{7, true}, Key{-7, true}}) {
            staff(x, y, 60);
            const char16_t clef = k.bass ? glyph::bassClef : glyph::trebleClef;
            p.fillPath(glyphPath(family, QChar(clef), glyph::clefSize).translated(x + 2, y + (k.bass ? ss : 3 * ss)),
                       Qt::black);
            // The path is built relative to the top staff line, so it is moved to y itself, while
            // the clef above needs the offset of its own line.
            p.fillPath(keySignaturePath(family, 0, k.key, k.bass).translated(x + 14, y), Qt::black);
            x += 70;
        }
        y += 45;
        x = 5;
        for (int b = 0; b < 2; ++b) {
            staff(x, y, 40);
            const BarLayout layout{b, 0, 40, 10, {}, 30, 0, {}};
            page.drawKeyAndTimeSignature(p, track, layout, KeyTimeChange{true, false, 0, 0}, x, y);
            x += 50;
        }
        for (const char* text : {"0", "12", "(5)", "x"}) {
            p.fillPath(fretNumberPath(family, QString::fromLatin1(text)).translated(x + 10, y + 10), Qt::black);
            x += 20;
        }
        staff(x, y, 40);
        // Values 1 and 2 show the hollow diamond and 4 the filled one.
        for (int value : {1, 2, 4}) {
            p.fillPath(diamondHead(family, QChar(glyph::blackHead), value).path.translated(x + 8, y + 2 * ss),
                       Qt::black);
            x += 12;
        }
        y += 45;
        // The staff drawn above left the grey pen behind, so black is set again before the lines.
        p.setPen(Qt::black);
        drawWaveLine(p, family, false, 5, 105, y);
        drawWaveLine(p, family, true, 115, 215, y);
        drawTrill(p, family, 225, y - 6, 325);
        y += 25;
        x = 5;
        for (int kind = 1; kind <= 4; ++kind) {
            page.drawOttavaBracket(p, kind, y, x, x + 60);
            x += 80;
        }
        y += 30;
        x = 5;
        for (int s = 1; s <= 16; ++s) {
            p.fillPath(glyphPath(family, stringNumberGlyph(s), glyph::stringSignSize).translated(x, y), Qt::black);
            x += 14;
        }
    }
    const QString path = QStringLiteral(TAVLO_TEST_BUILD_DIR) + QStringLiteral("/glyph-sheet.png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::printf("glyph sheet: %s\n", qPrintable(path));
    int inkedPixels = 0;
    // Looks at every second pixel in both directions, a quarter of the image: 1200 * 1600 =
    // 1,920,000 samples. The limit of 10000 is about half a percent of that, enough to notice a
    // blank sheet but no check of single glyphs.
    for (int yy = 0; yy < image.height(); yy += 2)
        for (int xx = 0; xx < image.width(); xx += 2)
            inkedPixels += inked(image.pixel(xx, yy)) ? 1 : 0;
    EXPECT_GT(inkedPixels, 10000) << "the glyph sheet is blank";
}

TEST(MusicFont, MissingFileGivesAnEmptyFamily)
{
    // The test program's own folder has no assets: the registration fails,
    // and it is not retried.
    ASSERT_FALSE(QFile::exists(assetsDirectoryFor(QCoreApplication::applicationDirPath()) + QStringLiteral("Tavlo.ttf")));
    // The call is made twice on purpose: the second answer must stay empty like the first. The
    // assertion above is the precondition, since a font file in that folder would give a family
    // name and make both checks meaningless.
    EXPECT_TRUE(theme::musicFontFamily().isEmpty());
    EXPECT_TRUE(theme::musicFontFamily().isEmpty());
    EXPECT_TRUE(theme::registerMusicFontFile(QStringLiteral("/nonexistent/Tavlo.ttf")).isEmpty());
}
