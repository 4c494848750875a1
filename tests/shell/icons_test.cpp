/*
 * Tests how toolbar icons get their tone and colour, and checks the drawn icons pixel by pixel.
 * The tone number comes from the file name through iconTone; flatIcon then keeps only the alpha of
 * a source icon and fills it with a colour chosen by tone, palette and mode. Most tests go through
 * render, which brings an icon to one pixel format so that single pixels can be compared. The
 * application palette is shared state, so the tests that depend on it hold a PaletteRestorer,
 * which sets the light palette before and after.
 */
#include "shelltest.h"

#include "shell/icons.h"
#include "shell/theme.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

using namespace tavlo;

namespace {

// A 32 x 32 disc with a soft (antialiased, half-transparent) edge in an
// arbitrary colour: only its alpha may survive the flat engine.
QIcon discIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-transparent pen draws the soft ring, while the opaque brush leaves a solid middle.
    // The tests need both kinds of pixel.
    painter.setPen(QPen(QColor(200, 120, 40, 128), 3));
    painter.setBrush(QColor(10, 200, 90));
    // The fractional edges fall between pixels, so antialiasing gives partly covered pixels as
    // well.
    painter.drawEllipse(QRectF(4.3, 4.3, 23.4, 23.4));
    // The painter has to let go of the image before the image is copied into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QImage render(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    // ARGB32 is not premultiplied, so a pixel read from the result carries its plain colour beside
    // its alpha.
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every opaque pixel has `colour`, and there is at least one.
void expectOpaquePixelsIn(const QImage& image, const QColor& colour)
{
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Partly transparent pixels are skipped, because their colour may be off by rounding.
            if (pixel.alpha() != 255)
                continue;
            ++opaque;
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_EQ(pixel.rgb(), colour.rgb()) << x << "," << y;
        }
    }
    // A blank image would pass the loop without one comparison, so the count is checked too.
    EXPECT_GT(opaque, 0);
}

// The application must exist before a palette can be set, hence the order in the constructor. The
// destructor also runs when a failed ASSERT leaves the test early.
struct PaletteRestorer {
    PaletteRestorer() { test::application(); QApplication::setPalette(theme::buildPalette(false)); }
    ~PaletteRestorer() { QApplication::setPalette(theme::buildPalette(false)); }
};

}  // namespace

TEST(IconTone, LastPathComponentWithoutRegardToCase)
{
    // SOUND_PLAYLOOPED begins like sound_play and still gets 0, so a name counts as a whole and
    // not by its beginning. A path that ends in a slash has an empty last component and gets 0 as
    // well.
    const std::pair<const char*, int> cases[] = {
        {"sound_play.png", 1},
        {"ok.png", 1},
        {"/assets/icons/Yes.png", 1},
        {"Sound_PlayFromStart.png", 1},
        {"SOUND_PLAYLOOPED.PNG", 0},
        {"Note_QuarterNote.png", 0},
        {"SOUND_STOP.png", 2},
        {"cancel.png", 2},
        {"No.png", 2},
        // Only the file name counts, not a folder of that name.
        {"/x/Sound_Stop/a.png", 0},
        {"/x/OK.png/", 0},
        {"", 0},
    };
    for (const auto& [path, tone] : cases)
        EXPECT_EQ(theme::iconTone(QString::fromLatin1(path)), tone) << path;
}

TEST(IconTone, NullAndMissingIconsStayNull)
{
    test::application();
    EXPECT_TRUE(theme::themedIcon(QStringLiteral("/work/assets/icons/")).isNull());
    EXPECT_TRUE(theme::themedIcon(QStringLiteral("/nonexistent/icons/OK.png")).isNull());
    // A null source must not be wrapped in an engine, or callers that test isNull would take it
    // for a usable icon.
    EXPECT_TRUE(theme::flatIcon(QIcon(), 1).isNull());

    // A broken file gives a null icon as well.
    QTemporaryDir dir;
    // This file exists but cannot be decoded, so a check for existence alone would not be enough.
    const QString broken = dir.filePath(QStringLiteral("Broken.png"));
    test::writeFile(broken, "not a picture");
    EXPECT_TRUE(theme::themedIcon(broken).isNull());
}

TEST(FlatIconEngine, TintsTheSilhouetteByToneThemeAndMode)
{
    PaletteRestorer restore;
    const QIcon source = discIcon();
    const QImage original = render(source, 32);

    const QIcon neutral = theme::flatIcon(source, 0);
    const QImage light = render(neutral, 32);
    expectOpaquePixelsIn(light, QColor(0x18, 0x37, 0x61));
    // Every pixel keeps the source's alpha, half-transparent edge included.
    int soft = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int alpha = qAlpha(original.pixel(x, y));
            // A difference of one step is allowed for rounding.
            ASSERT_NEAR(qAlpha(light.pixel(x, y)), alpha, 1) << x << "," << y;
            soft += alpha > 0 && alpha < 255;
        }
    }
    EXPECT_GT(soft, 0) << "the fixture has no soft edge";

    // The same QIcon follows a theme switch.
    QApplication::setPalette(theme::buildPalette(true));
    expectOpaquePixelsIn(render(neutral, 32), QColor(Qt::white));

    const std::pair<int, QColor> tones[] = {{1, QColor(0x20, 0xb5, 0x4b)}, {2, QColor(0xe0, 0x33, 0x37)}};
    for (const auto& [tone, colour] : tones) {
        SCOPED_TRACE(tone);
        expectOpaquePixelsIn(render(theme::flatIcon(source, tone), 32), colour);
    }
    // Disabled wins over the tone: all three give the same grey. The dark palette is still set
    // here.
    for (int tone : {0, 1, 2}) {
        SCOPED_TRACE(tone);
        expectOpaquePixelsIn(render(theme::flatIcon(source, tone), 32, QIcon::Disabled), QColor(0x91, 0x94, 0x99));
    }
    // Other sizes scale the source.
    EXPECT_EQ(render(theme::flatIcon(source, 1), 16).size(), QSize(16, 16));
}

TEST(FlatIconEngine, EmptyRectangleDrawsNothing)
{
    PaletteRestorer restore;
    // The engine is used directly here and not handed to a QIcon, which would take ownership and
    // delete it.
    theme::FlatIconEngine engine(discIcon(), 1);
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The copy shares its pixels with image until something is painted on it; then image gets its
    // own, and before stays blank.
    const QImage before = image;
    QPainter painter(&image);
    engine.paint(&painter, QRect(), QIcon::Normal, QIcon::Off);
    // One empty side is enough: this rectangle is 4 high but has no width.
    engine.paint(&painter, QRect(5, 5, 0, 4), QIcon::Normal, QIcon::Off);
    painter.end();
    EXPECT_EQ(image, before);

    // A clone paints like the original.
    std::unique_ptr<QIconEngine> copy(engine.clone());
    EXPECT_EQ(copy->pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage(),
              engine.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage());
}

TEST(DrawnIcons, NoSignAtSixteenPixels)
{
    PaletteRestorer restore;
    const QImage sign = render(theme::noDialogIcon(), 16);
    ASSERT_EQ(sign.size(), QSize(16, 16));
    EXPECT_EQ(sign.pixelColor(7, 7), QColor(0xd7, 0x2d, 0x23));  // centre, on the bar
    EXPECT_EQ(sign.pixelColor(7, 1), QColor(0xd7, 0x2d, 0x23));  // top of the ring
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
        EXPECT_EQ(qAlpha(sign.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // Inside the ring, off the bar, stays clear.
    EXPECT_EQ(qAlpha(sign.pixel(10, 5)), 0);

    const QImage disabled = render(theme::noDialogIcon(), 16, QIcon::Disabled);
    // The disabled sign keeps its colour and drops to alpha 100 of 255.
    EXPECT_NEAR(disabled.pixelColor(7, 7).alpha(), 100, 1);
    // The colours get a wider margin because low alpha costs precision: 0x2d is 45, a
    // premultiplied pixel stores it as about 18, and dividing back gives about 46.
    EXPECT_NEAR(disabled.pixelColor(7, 7).red(), 0xd7, 2);
    EXPECT_NEAR(disabled.pixelColor(7, 7).green(), 0x2d, 2);
    EXPECT_NEAR(disabled.pixelColor(7, 7).blue(), 0x23, 2);

    const QIcon flat = theme::flatIcon(theme::noDialogIcon(), 2);
    expectOpaquePixelsIn(render(flat, 16), QColor(0xe0, 0x33, 0x37));
    // Opaque grey pixels are required here, although the sign's own disabled frame has only alpha
    // 100 on its bar. The silhouette must therefore come from the normal frame.
    expectOpaquePixelsIn(render(flat, 16, QIcon::Disabled), QColor(0x91, 0x94, 0x99));
}

TEST(DrawnIcons, SwatchAndQuestionMark)
{
    PaletteRestorer restore;
    const QColor text = QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
    // QIcon takes ownership of the engine.
    const QImage swatch = render(QIcon(new CustomColorIconEngine(QColor(200, 30, 60))), 16);
    // The frame runs from pixel 1 to pixel 15 on both axes, so row and column 0 stay clear and the
    // fill covers 2 to 14.
    EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 0);
    EXPECT_EQ(swatch.pixelColor(1, 1), text);
    EXPECT_EQ(swatch.pixelColor(15, 8), text);
    EXPECT_EQ(swatch.pixelColor(8, 15), text);
    for (const QPoint inner : {QPoint(2, 2), QPoint(8, 8), QPoint(14, 14)})
        EXPECT_EQ(swatch.pixelColor(inner), QColor(200, 30, 60)) << inner.x() << "," << inner.y();

    // An invalid colour: no fill, a "?" of pixel size max(8, height - 3).
    auto reference = [&](QSize size, int pixelSize) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QPen(text, 1));
        painter.drawRect(1, 1, size.width() - 2, size.height() - 2);
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("?"));
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    // The braces matter: with round brackets this line would declare a function.
    CustomColorIconEngine unknown{QColor()};
    const QImage mark16 = unknown.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(mark16, reference(QSize(16, 16), 13));
    EXPECT_EQ(qAlpha(mark16.pixel(3, 3)), 0) << "an invalid colour has no fill";
    const QImage mark8 = unknown.pixmap(QSize(8, 8), QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    // At height 8 the rule 8 - 3 gives 5, which is raised to 8. The next check makes sure that the
    // two sizes look different, so the minimum is really tested.
    EXPECT_EQ(mark8, reference(QSize(8, 8), 8));
    EXPECT_NE(mark8, reference(QSize(8, 8), 5));

    // Disabled frames use the disabled Text colour.
    const QImage disabled = render(QIcon(new CustomColorIconEngine(QColor(Qt::red))), 16, QIcon::Disabled);
    EXPECT_EQ(disabled.pixelColor(1, 1), QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
}
