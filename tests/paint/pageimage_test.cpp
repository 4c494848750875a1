/*
 * Checks the route from a laid-out score page to PNG bytes, one stage at a time. A page is painted
 * by renderPageImage, pngPageImage picks the pixel format it is stored in, and writePng,
 * writePngPage or writePngRuns puts it on a device. Most tests then read those bytes back with
 * Qt's own PNG reader and compare pixels, format and resolution with what went in. The helpers
 * build a small score, decode files, measure colour differences and inflate raw pixel data. Later
 * tests cover the size and refusals of the painted image, the settings an export view takes over,
 * and the files a separate program writes.
 */
#include "corpus.h"
#include "paint_support.h"

#include "gp/gp.h"

#include "view/pageimage.h"
#include "view/pngencoder.h"
#include "view/scorepage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace tavlo;
using namespace tavlo::layouttest;
using namespace tavlo::painttest;

namespace {

std::shared_ptr<Score> smallScore()
{
    Track t = guitar(8);
    fillBars(t, 8, 8);
    return documentScore({t});
}

// The export page of smallScore(), laid out.
std::unique_ptr<ScorePage> smallExportPage()
{
    ScorePage view;
    view.setScore(smallScore());
    view.setMusicFontFamily(musicFamily());
    // The view is destroyed when this function returns and the page lives on, so the callers work
    // with the page alone. They read its rectangles straight away, which is why it is laid out
    // here.
    auto page = exportPageView(view, false);
    page->relayout(false, -1);
    return page;
}

// The pixels as straight ARGB, whatever the format, for comparing decoded files.
QImage straight(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Gives a null image when the bytes cannot be read as PNG, so callers check isNull() before
// trusting the pixels. The format is asked for before read(), so it describes the file and not a
// later conversion.
QImage decoded(const QByteArray& bytes, QImage::Format* fileFormat = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    if (fileFormat)
        *fileFormat = reader.imageFormat();
    return reader.read();
}

}  // namespace

TEST(PngWriter, DecodesToTheSamePixelsInTheFormatTheImageNeeds)
{
    // Noise that deflate cannot shrink spans several data chunks.
    std::mt19937 random(7);
    // 401 by 333 pixels at three bytes each come to 400,599 bytes before compression, and random
    // bytes stay about that large. The fixed seed keeps a failure repeatable.
    QImage noise(401, 333, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    QImage greys(256, 3, QImage::Format_Grayscale8);
    // Rows 0 and 2 rise and row 1 falls: column 10 holds 10, 245 and 10. Each level from 0 to 255
    // occurs in each row, and neighbouring rows differ, so a swapped or repeated row would show.
    for (int y = 0; y < greys.height(); ++y)
        for (int x = 0; x < greys.width(); ++x)
            greys.scanLine(y)[x] = static_cast<uchar>(y == 1 ? 255 - x : x);
    QImage translucent(5, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 200, 30, 255));
    // The translucent pixels sit at the two ends of the image, after an opaque fill. A scan for
    // alpha that stopped early or skipped the first pixel would miss one of them.
    translucent.setPixel(4, 3, qRgba(1, 2, 3, 128));
    translucent.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QImage opaqueArgb(7, 2, QImage::Format_ARGB32);
    opaqueArgb.fill(qRgba(90, 20, 250, 255));
    // Premultiplying rounds the colours of translucent pixels. The loop below compares the decoded
    // file with this converted image, not with the one it came from, so that rounding does not
    // count as a difference.
    QImage premultiplied = translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rgb888(3, 3, QImage::Format_RGB888);
    rgb888.fill(QColor(12, 34, 56));
    QImage single(1, 1, QImage::Format_RGB32);
    single.fill(qRgb(255, 0, 0));
    // Three of its five entries used, one of them half transparent.
    QImage palette(6, 2, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(250, 0, 0), qRgba(0, 0, 255, 128), qRgb(9, 9, 9), qRgb(1, 2, 3), qRgb(4, 5, 6)});
    palette.fill(0);
    palette.setPixel(5, 1, 2);
    palette.setPixel(2, 0, 1);

    struct Case {
        const char* name;
        QImage image;
        QImage::Format file;  // as the reader reports the file
    };
    const Case cases[] = {
        {"noise, many chunks", noise, QImage::Format_RGB32},
        {"every grey level", greys, QImage::Format_Grayscale8},
        {"translucent pixels keep their alpha", translucent, QImage::Format_ARGB32},
        {"opaque ARGB is written as RGB", opaqueArgb, QImage::Format_RGB32},
        {"premultiplied pixels are written straight", premultiplied, QImage::Format_ARGB32},
        {"other formats are converted", rgb888, QImage::Format_RGB32},
        {"one pixel", single, QImage::Format_RGB32},
        {"indexed colours with a translucent entry", palette, QImage::Format_Indexed8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = c.image;
        // The two resolutions differ on purpose of the check: if the axes were swapped in the
        // file, or one value used for both, the expectations at the end of the loop would fail.
        image.setDotsPerMeterX(7559);
        image.setDotsPerMeterY(3780);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Comparing the error text with an empty string, and not just testing for emptiness, makes
        // a failure print the writer's message.
        EXPECT_EQ(writePng(image, buffer).toStdString(), "");
        QImage::Format format = QImage::Format_Invalid;
        const QImage back = decoded(buffer.data(), &format);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(format, c.file);
        EXPECT_EQ(back.size(), image.size());
        // Both sides go through straight(), because the file may come back in another format than
        // the image had, such as RGB32 for RGB888, and equality of images needs one common format.
        EXPECT_TRUE(straight(back) == straight(image));
        EXPECT_EQ(back.dotsPerMeterX(), 7559);
        EXPECT_EQ(back.dotsPerMeterY(), 3780);
    }
}

// A device that is not open and one open for reading alone must both give an error, whatever its
// wording. A null image has a fixed message and must be refused before the first byte, so the open
// buffer stays empty.
TEST(PngWriter, ReportsDevicesThatRefuseTheBytes)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QBuffer closed;
    EXPECT_FALSE(writePng(image, closed).isEmpty());
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writePng(image, readOnly).isEmpty());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(writePng(QImage(), buffer).toStdString(), "There is no image to write.");
    EXPECT_TRUE(buffer.data().isEmpty());
}

// The largest difference of one channel between two images of one size.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    // Converting both sides lets an indexed or grey image be compared with a 32-bit one by colour;
    // opaque formats get alpha 255. The loops take their bounds from the first image and read the
    // second at the same places, so callers check that the sizes match first.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            // The result is the largest single difference, not a sum: (200, 10, 10) against (196,
            // 13, 10) gives 4. Alpha counts like a colour channel.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Colours are counted as full ARGB values, so one shade at two alphas counts twice. For an indexed
// image the count is of colours that occur in pixels, not of table entries.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST(PngWriter, GreyPagesBecomeGreyscaleAndColouredOnesIndexed)
{
    auto page = smallExportPage();
    ASSERT_FALSE(page->pageRects().empty());
    const PageImage painted = renderPageImage(*page, 0, 0.5);
    ASSERT_FALSE(painted.image.isNull()) << painted.error.toStdString();
    // Make the painted page grey (the bar numbers are red) for the grey case.
    QImage grey = painted.image;
    // Copying the blue channel into all three turns pure red (255, 0, 0) into black and leaves
    // white and greys as they are. The marks thus remain as dark ink. scanLine() detaches the
    // copy, so painted.image keeps its colours for the cases below.
    for (int y = 0; y < grey.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            row[x] = qRgb(qBlue(row[x]), qBlue(row[x]), qBlue(row[x]));
    }
    // Without this a blank page would pass the grey case while testing nothing.
    ASSERT_GT(inkPixels(grey, grey.rect()), 100);
    // Works on a copy of the grey page. The cases tint the very first and the very last pixel, by
    // as little as one step in one channel, so the search for colour has to cover the whole image
    // and allow no tolerance.
    const auto tinted = [&](int x, int y, QRgb colour) {
        QImage image = grey;
        image.setPixel(x, y, colour);
        return image;
    };
    // The painted page in a few shades (each channel on steps of 32): its
    // red marks and grey ink, in far fewer than 256 colours.
    QImage few = painted.image;
    for (int y = 0; y < few.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(few.scanLine(y));
        for (int x = 0; x < few.width(); ++x) {
            // 255 is kept apart so that white paper stays white. Other values drop to a multiple
            // of 32: 254 becomes 224, 100 becomes 96 and 31 becomes 0. A channel can thus take
            // nine values at most.
            const auto snap = [](int v) { return v == 255 ? 255 : v / 32 * 32; };
            row[x] = qRgb(snap(qRed(row[x])), snap(qGreen(row[x])), snap(qBlue(row[x])));
        }
    }
    // That page with `total` colours: new shades (none of them a blend of
    // its ink and paper) in its white bottom rows.
    const auto banded = [&](int total) {
        QImage image = few;
        // Fills from the left of the bottom row and moves up a row when one is full. Shade i = 300
        // is (8, 44, 200). Blue 200 is neither 255 nor a multiple of 32, so no new shade can
        // already be in the snapped page.
        const int wanted = total - distinctColours(image);
        for (int i = 0; i < wanted; ++i)
            image.setPixel(i % image.width(), image.height() - 1 - i / image.width(), qRgb(7 + i / 256, i % 256, 200));
        // Checks the count again, because painting over the last pixel of an existing shade would
        // remove that shade and leave the case short of its total.
        EXPECT_EQ(distinctColours(image), total);
        return image;
    };
    // These three conditions give the cases their meaning. The painted page must exceed a
    // 256-entry palette, the snapped page must leave room for added shades, and a row wider than
    // 256 pixels lets the bands for 256 and 257 colours fit in the bottom row and the one for 900
    // in four.
    ASSERT_GT(distinctColours(painted.image), 256);  // the grey levels of the edges and the shades of red
    ASSERT_LT(distinctColours(few), 100);
    ASSERT_GT(few.width(), 256);
    std::mt19937 random(3);
    // Twenty rows of more than 256 random pixels give over 5,000 samples, far more colours than a
    // palette within the tolerance could stand for.
    QImage noisy = painted.image;
    for (int x = 0; x < noisy.width(); ++x)
        for (int y = noisy.height() - 20; y < noisy.height(); ++y)
            noisy.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    // The pixel is white with alpha 254, one step from opaque, so nothing but its alpha can rule
    // out the grey or indexed form.
    QImage translucent = grey.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(3, 3, qRgba(255, 255, 255, 254));
    QImage opaqueArgb = painted.image.convertToFormat(QImage::Format_ARGB32);
    struct Case {
        const char* name;
        QImage image;
        QImage::Format written;
        int tolerance;  // the largest channel difference allowed in the decoded pixels
    };
    const Case cases[] = {
        {"grey page", grey, QImage::Format_Grayscale8, 0},
        {"one coloured pixel, first", tinted(0, 0, qRgb(255, 254, 255)), QImage::Format_Indexed8, 0},
        {"one coloured pixel, last", tinted(grey.width() - 1, grey.height() - 1, qRgb(0, 0, 1)), QImage::Format_Indexed8, 0},
        {"a page of few colours", few, QImage::Format_Indexed8, 0},
        {"an opaque ARGB page", few.convertToFormat(QImage::Format_ARGB32), QImage::Format_Indexed8, 0},
        {"the painted page with its red bar numbers", painted.image, QImage::Format_Indexed8, 8},
        {"the painted page as opaque ARGB", opaqueArgb, QImage::Format_Indexed8, 8},
        {"256 colours", banded(256), QImage::Format_Indexed8, 0},
        {"257 colours: rare shades on a grid", banded(257), QImage::Format_Indexed8, 8},
        {"900 colours", banded(900), QImage::Format_Indexed8, 8},
        {"noise of more colours than any palette", noisy, QImage::Format_RGB32, 0},
        {"one translucent pixel", translucent, QImage::Format_ARGB32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage chosen = pngPageImage(c.image);
        // For pages that end up as RGB or ARGB files, pngPageImage is expected to hand back the
        // image in the format it came in. For the others the chosen format is already that of the
        // file.
        EXPECT_EQ(chosen.format(), c.written == QImage::Format_RGB32 || c.written == QImage::Format_ARGB32
                                       ? c.image.format()
                                       : c.written);
        EXPECT_EQ(chosen.dotsPerMeterX(), c.image.dotsPerMeterX());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_EQ(writePng(chosen, buffer).toStdString(), "");
        QImage::Format format = QImage::Format_Invalid;
        const QImage back = decoded(buffer.data(), &format);
        EXPECT_EQ(format, c.written);
        // Stops here on a size mismatch, since the channel comparison below reads both images at
        // the same coordinates.
        ASSERT_EQ(back.size(), c.image.size());
        if (c.tolerance == 0) {
            EXPECT_TRUE(straight(back) == straight(c.image)) << "decoded pixels differ";
        }
        EXPECT_LE(largestChannelDifference(back, c.image), c.tolerance);
        // The paper stays exact.
        EXPECT_EQ(back.pixel(0, 0), c.image.pixel(0, 0));
        EXPECT_EQ(back.dotsPerMeterX(), c.image.dotsPerMeterX());
    }
}

// The export's pages of a real multitrack score (hundreds of colours: the
// grey levels of the ink's edges and the shades of coloured marks) as the
// export writes them, against the page as painted.
TEST(PngWriter, CorpusPagesLookAsPainted)
{
    TAVLO_REQUIRE_CORPUS();
    ScorePage view;
    view.setScore(std::make_shared<Score>(gp::readScore(QString::fromStdString((test::corpusDir() / "gp5/canon.gp5").string()))));
    view.setMusicFontFamily(musicFamily());
    view.setMultitrack(true);
    auto page = exportPageView(view, false);
    page->relayout(false, -1);
    // With at least three pages the indices below are three different ones: 0, 1 and 2 for three
    // pages, 0, 2 and 3 for four.
    ASSERT_GE(page->pageRects().size(), 3u);
    for (std::size_t i : {std::size_t(0), page->pageRects().size() / 2, page->pageRects().size() - 1}) {
        SCOPED_TRACE(i);
        const PageImage painted = renderPageImage(*page, i);
        ASSERT_FALSE(painted.image.isNull());
        const QImage chosen = pngPageImage(painted.image);
        EXPECT_EQ(chosen.format(), QImage::Format_Indexed8);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_EQ(writePng(chosen, buffer).toStdString(), "");
        const QImage back = decoded(buffer.data());
        ASSERT_EQ(back.size(), painted.image.size());
        EXPECT_LE(largestChannelDifference(back, painted.image), 8);
        // Shades move, never the paper or the ink: at most one pixel in fifty differs at all.
        int moved = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                moved += back.pixel(x, y) != painted.image.pixel(x, y);
        // The tolerance of 8 alone would let the whole page shift slightly; this bounds how many
        // pixels may change. A page of 1000 by 1400 pixels must have fewer than 28,000 that
        // differ.
        EXPECT_LT(moved, back.width() * back.height() / 50);
    }
}

// The pixel data of a PNG file: its IDAT chunks joined and inflated by zlib,
// which checks the stream's own checksum; empty when it does not inflate to
// `expected` bytes.
QByteArray inflatedPixels(const QByteArray& png, qsizetype expected)
{
    QByteArray stream;
    // PNG stores numbers with the high byte first: the bytes 0, 0, 1, 2 give 258. The cast to
    // uchar keeps bytes above 127 from turning negative before they are shifted.
    const auto u32 = [&](qsizetype at) {
        return quint32(uchar(png[at])) << 24 | quint32(uchar(png[at + 1])) << 16 | quint32(uchar(png[at + 2])) << 8
               | quint32(uchar(png[at + 3]));
    };
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, hence the 12: the header chunk at 8 holds 13 bytes, so the next begins at
    // 33. The chunk checksums are stepped over, not verified.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = u32(at);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    // qUncompress takes the expected size first, big-endian.
    QByteArray framed(4, '\0');
    for (int i = 0; i < 4; ++i)
        framed[i] = char(quint32(expected) >> (24 - 8 * i));
    // qUncompress gives an empty array for a damaged stream. A stream that inflates to some other
    // length is turned into an empty array as well, so the caller needs a single check.
    const QByteArray pixels = qUncompress(framed + stream);
    return pixels.size() == expected ? pixels : QByteArray();
}

// The export writes each page straight from its colour runs: the same file as
// writing the page's PNG form, for every kind of page the form chooses.
TEST(PngWriter, PagesWrittenFromTheirRunsMatchTheirPngForm)
{
    auto page = smallExportPage();
    const PageImage painted = renderPageImage(*page, 0, 0.5);
    ASSERT_FALSE(painted.image.isNull()) << painted.error.toStdString();
    QImage grey = painted.image;
    for (int y = 0; y < grey.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            row[x] = qRgb(qBlue(row[x]), qBlue(row[x]), qBlue(row[x]));
    }
    // Rows longer than 65,521 bytes of one value and runs longer than a copy.
    QImage wide(70000, 3, QImage::Format_RGB32);
    // Row 0 is one run of 70,000 pixels, and row 1 splits into 30,000 white, 600 red and 39,400
    // white. A deflate copy covers at most 258 bytes, so even the red run needs several.
    wide.fill(Qt::white);
    for (int x = 30000; x < 30600; ++x)
        wide.setPixel(x, 1, qRgb(200, 10, 10));
    // Over 256 colours, where neighbouring rare shades share a palette entry:
    // their runs join into one.
    QImage shades(600, 4, QImage::Format_RGB32);
    shades.fill(Qt::white);
    // The remainder is taken before the halving, so each shade covers two pixels: x = 6 and x = 7
    // both give (3, 40, 252). The right half repeats the ramp with green 41, which makes 300
    // shades, or 301 colours with the white.
    for (int x = 0; x < 600; ++x)
        shades.setPixel(x, 2, qRgb(x % 300 / 2, 40 + x / 300, 255 - x % 300 / 2));
    // Over a mebibyte of short runs.
    QImage dotted(1200, 1000, QImage::Format_RGB32);
    // 1,200 pixels and a filter byte for each of 1,000 rows make 1,201,000 bytes, above the
    // 1,048,576 of a mebibyte. Black is tested first: (3, 4) is black as 3 + 4 divides by 7, (5,
    // 1) is red as 5 divides by 5, and (1, 1) is white.
    for (int y = 0; y < dotted.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(dotted.scanLine(y));
        for (int x = 0; x < dotted.width(); ++x)
            row[x] = (x + y) % 7 == 0 ? qRgb(0, 0, 0) : (x * y) % 5 == 0 ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
    }
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(qRgb(0, 0, 1));
    std::mt19937 random(5);
    QImage noise(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    QImage translucent = grey.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(1, 1, qRgba(0, 0, 0, 100));
    struct Case {
        const char* name;
        QImage image;
        QImage::Format form;
    };
    const Case cases[] = {
        {"grey page", grey, QImage::Format_Grayscale8},
        {"painted page", painted.image, QImage::Format_Indexed8},
        {"as opaque ARGB", painted.image.convertToFormat(QImage::Format_ARGB32), QImage::Format_Indexed8},
        {"long rows and runs", wide, QImage::Format_Indexed8},
        {"shades sharing entries", shades, QImage::Format_Indexed8},
        {"one pixel", one, QImage::Format_Indexed8},
        {"a mebibyte of short runs", dotted, QImage::Format_Indexed8},
        {"too many colours", noise, QImage::Format_RGB32},
        {"translucent", translucent, QImage::Format_ARGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = c.image;
        // Set before the form is made, so that both routes start from the same resolution; the
        // files are compared byte for byte, their headers included.
        image.setDotsPerMeterX(7559);
        image.setDotsPerMeterY(7559);
        const QImage form = pngPageImage(image);
        ASSERT_EQ(form.format(), c.form);
        QBuffer direct;
        direct.open(QIODevice::WriteOnly);
        ASSERT_EQ(writePngPage(image, direct).toStdString(), "");
        QBuffer viaForm;
        viaForm.open(QIODevice::WriteOnly);
        ASSERT_EQ(writePng(form, viaForm).toStdString(), "");
        EXPECT_TRUE(direct.data() == viaForm.data()) << "the files differ";
        if (c.form == QImage::Format_Grayscale8 || c.form == QImage::Format_Indexed8) {
            // Unfiltered rows of the form's bytes, the checksum right.
            const QByteArray pixels = inflatedPixels(direct.data(), qsizetype(image.height()) * (image.width() + 1));
            ASSERT_FALSE(pixels.isEmpty());
            for (int y = 0; y < image.height(); ++y) {
                const char* row = pixels.constData() + qsizetype(y) * (image.width() + 1);
                // Filter type 0 means the row is stored as it is, which is what allows the plain
                // comparison on the next line.
                ASSERT_EQ(row[0], 0) << y;
                // Compares the width and not bytesPerLine(), because QImage pads its rows to four
                // bytes: the one-pixel image has three padding bytes that are not in the file.
                ASSERT_EQ(std::memcmp(row + 1, form.constScanLine(y), std::size_t(image.width())), 0) << y;
            }
        }
        // The reference is the form and not the image, since choosing a palette may already have
        // moved some shades.
        EXPECT_TRUE(straight(decoded(direct.data())) == straight(form));
    }
}

TEST(PngWriter, RunsThatDoNotFitTheImageAreRefused)
{
    const QList<QRgb> two = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    struct Case {
        const char* name;
        std::vector<PngRun> runs;
        QList<QRgb> palette;
        bool written;
    };
    // A run is a length and a value, which is a palette index, or a grey level when the palette is
    // empty. Runs must end exactly at each row's end: {3, 1}, {5, 0} has the right total of eight
    // pixels but crosses from the first row into the second, so it is refused.
    const Case cases[] = {
        {"two rows of four", {{4, 1}, {1, 0}, {3, 1}}, two, true},
        {"grey levels", {{2, 7}, {2, 255}, {4, 0}}, {}, true},
        {"a row too short", {{4, 1}, {3, 0}}, two, false},
        {"a run across rows", {{3, 1}, {5, 0}}, two, false},
        {"runs left over", {{4, 1}, {4, 0}, {1, 0}}, two, false},
        {"an empty run", {{4, 1}, {0, 1}, {4, 0}}, two, false},
        {"a value beyond the palette", {{4, 2}, {4, 0}}, two, false},
        {"a grey level beyond a byte", {{4, 256}, {4, 0}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const QString error = writePngRuns(QSize(4, 2), c.runs, c.palette, 0, 0, buffer);
        EXPECT_EQ(error.isEmpty(), c.written) << error.toStdString();
        if (!c.written) {
            // A refusal has to come before anything is written, so a bad run in the last row must
            // not leave half a file behind.
            EXPECT_TRUE(buffer.data().isEmpty());
            continue;
        }
        const QImage back = decoded(buffer.data());
        ASSERT_EQ(back.size(), QSize(4, 2));
        // Counts pixels through the whole image, not within a row: pixel 5 is column 1 of row 1.
        int x = 0;
        for (const PngRun& run : c.runs)
            for (quint32 i = 0; i < run.length; ++i, ++x) {
                const QRgb want = c.palette.isEmpty() ? qRgb(int(run.value), int(run.value), int(run.value))
                                                      : c.palette[qsizetype(run.value)];
                EXPECT_EQ(back.pixel(x % 4, x / 4), want) << x;
            }
    }
    // The run fits its image here, so the error can come from nothing but the device.
    QBuffer closed;
    EXPECT_FALSE(writePngRuns(QSize(4, 1), {{4, 0}}, {}, 0, 0, closed).isEmpty());
}

TEST(PageImage, SizeFollowsTheFactor)
{
    auto page = smallExportPage();
    ASSERT_FALSE(page->pageRects().empty());
    const QRectF rect = page->pageRects().front();
    for (double factor : {0.0, 1.0, 0.37}) {
        const PageImage image = renderPageImage(*page, 0, factor);
        ASSERT_FALSE(image.image.isNull()) << image.error.toStdString();
        // A factor of 0 asks for the default scale, twice the page's zoom times its page scale.
        // The expectation works it out from the page, so it follows changes to either.
        const double f = factor > 0 ? factor : 2 * page->spacing().zoom * page->metrics().pageScale;
        EXPECT_EQ(image.image.width(), roundAway(rect.width() * f)) << factor;
        EXPECT_EQ(image.image.height(), roundAway(rect.height() * f)) << factor;
        EXPECT_EQ(image.image.format(), QImage::Format_RGB32);
        EXPECT_GT(inkPixels(image.image, image.image.rect()), 100);
        // Paper stays white at the corners.
        EXPECT_EQ(image.image.pixelColor(1, 1), QColor(Qt::white));
    }
}

// A page painted over white, its paper opaque or not, into a new image or
// over an earlier page's pixels: the same pixels at every factor, the edges
// the paper covers in part included.
TEST(PageImage, PaperAndEdgesAsOverWhite)
{
    auto page = smallExportPage();
    const QRectF rect = page->pageRects().front();
    std::mt19937 random(11);
    for (const QColor& paper : {QColor(Qt::white), QColor(250, 240, 200), QColor(0, 0, 255, 90)})
        for (double factor : {0.37, 0.5, 1.0, 1.2345, 2.0})
            for (const bool reused : {false, true}) {
                SCOPED_TRACE(factor);
                SCOPED_TRACE(reused ? "over old pixels" : "new image");
                page->setPaperColors(paper, page->colors().textColor, page->colors().staffColor);
                QImage canvas;
                if (reused) {
                    // Painting the same page at the same factor yields a canvas of the size and
                    // format the second call needs in order to reuse it. It is then filled with
                    // noise, so that any pixel not painted over shows in the comparison.
                    canvas = renderPageImage(*page, 0, factor).image;
                    for (int y = 0; y < canvas.height(); ++y)
                        for (int x = 0; x < canvas.width(); ++x)
                            canvas.setPixel(x, y, qRgb(int(random() % 256), 0, int(random() % 256)));
                }
                // Taken before the canvas is moved away, and through constBits(), which does not
                // detach. The address is compared and never read through; without reuse the canvas
                // is null and the address goes unused.
                const uchar* bits = canvas.constBits();
                const PageImage image = renderPageImage(*page, 0, factor, std::move(canvas));
                ASSERT_FALSE(image.image.isNull());
                if (reused)
                    EXPECT_EQ(image.image.constBits(), bits) << "the canvas was not painted over";
                QImage overWhite(image.image.size(), QImage::Format_RGB32);
                overWhite.fill(Qt::white);
                {
                    // The inner block ends the painter before the image is compared. A layout
                    // point has the page's corner subtracted and is then scaled: with the corner
                    // at 100 and factor 0.5, x = 300 lands on pixel 100.
                    QPainter painter(&overWhite);
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.scale(factor, factor);
                    painter.translate(-rect.topLeft());
                    page->render(&painter, rect);
                }
                EXPECT_TRUE(image.image == overWhite) << paper.name(QColor::HexArgb).toStdString();
            }
}

TEST(PageImage, RefusesPagesItCannotPaint)
{
    auto page = smallExportPage();
    struct Case {
        std::size_t index;
        double factor;
        const char* error;
    };
    // One factor makes the image far too big, the other shrinks it to nothing, and the last index
    // is one past the final page. All three share one message and give a null image.
    for (const Case c : {Case{0, 1000.0, "This page is too large to export."},
                         Case{0, 1e-9, "This page is too large to export."},
                         Case{page->pageRects().size(), 1.0, "This page is too large to export."}}) {
        const PageImage image = renderPageImage(*page, c.index, c.factor);
        EXPECT_TRUE(image.image.isNull());
        EXPECT_EQ(image.error.toStdString(), c.error) << c.factor;
    }
    // Gives the first page a width of zero. This comes last because the cases above need that page
    // intact.
    page->testProbes().pages()[0] = QRectF(0, 0, 0, 100);
    EXPECT_EQ(renderPageImage(*page, 0, 1.0).error.toStdString(), "This page is too large to export.");
}

TEST(PageImage, ExportViewTakesTheViewsChoices)
{
    ScorePage view;
    view.setScore(smallScore());
    { tavlo::Cursor moved = view.editCursor(); moved.track = 0; view.setCursor(moved); }
    view.testProbes().hideTablature() = true;
    view.setPaperColors(QColor(250, 240, 200), view.colors().textColor, view.colors().staffColor);
    view.testProbes().showDynamics() = true;
    view.setSpacing(1.7, view.spacing().noteSpacingPercent, view.spacing().progressiveScalingPercent);
    view.setLayoutModes(view.layoutMode().pageMode, view.layoutMode().verticalMode, true);
    // The view is set up with choices that an export must either keep or replace. Hidden tablature
    // carries over to both kinds, while zoom 1.7 and the horizontal mode carry over to neither.
    // Dynamics and the tinted paper survive for PDF, and an image export drops both, with white
    // paper instead.
    for (bool pdf : {false, true}) {
        auto page = exportPageView(view, pdf);
        EXPECT_TRUE(page->layoutMode().exportMode);
        EXPECT_TRUE(page->layoutMode().pageMode);
        EXPECT_FALSE(page->layoutMode().horizontalMode);
        EXPECT_EQ(page->spacing().zoom, 1.0);
        EXPECT_TRUE(page->displayOptions().hideTablature);
        EXPECT_EQ(page->isPrintQuality(), pdf);
        EXPECT_EQ(page->displayOptions().showDynamics, pdf);
        EXPECT_EQ(page->colors().paperColor, pdf ? view.colors().paperColor : QColor(Qt::white));
    }
}

TEST(PageWriter, WritesReadablePagesOfTheExportSize)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    for (const char* name : {"gp5/canon.gp5", "gp5/effects.gp5", "gp5/bends.gp5", "gp3/tuplets.gp3",
                             "gp5/repeat-close-alternate-endings.gp5", "gp5/ottavia.gp5", "gp5/pg-Directions.gp5"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString((test::corpusDir() / name).string());
        QProcess process;
        process.start(QStringLiteral(TAVLO_TEST_PROGRAM_DIR "/render_pages"), {path, out.path()});
        // Waits up to five minutes. It also returns false when the program could not be started,
        // so a missing program fails here and not at the exit code.
        ASSERT_TRUE(process.waitForFinished(300000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

        ScorePage view;
        view.setScore(std::make_shared<Score>(gp::readScore(path)));
        view.setMusicFontFamily(musicFamily());
        // Lays the same score out again in this process, to learn how many pages the program
        // should have written and how large each one is.
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        const double f = 2 * page->spacing().zoom * page->metrics().pageScale;
        const QString base = QFileInfo(path).completeBaseName();
        for (std::size_t i = 0; i < page->pageRects().size(); ++i) {
            // File numbers start at 1 while page indices start at 0, so page 0 of canon.gp5 is
            // canon-1.png. The scores share one folder and stay apart because their base names
            // differ.
            QImageReader reader(QDir(out.path()).filePath(base + QStringLiteral("-%1.png").arg(i + 1)));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(image.width(), roundAway(page->pageRects()[i].width() * f));
            EXPECT_EQ(image.height(), roundAway(page->pageRects()[i].height() * f));
        }
        // The loop proves that no page is missing; this proves that there is none directly after
        // the last.
        EXPECT_FALSE(QFileInfo::exists(
            QDir(out.path()).filePath(base + QStringLiteral("-%1.png").arg(page->pageRects().size() + 1))));
    }
}
