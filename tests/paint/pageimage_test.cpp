#include "corpus.h"
#include "paint_support.h"

#include "gp/gp.h"

#include "view/pageimage.h"
#include "view/scorepage.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

}  // namespace

TEST(PageImage, SizeFollowsTheFactor)
{
    ScorePage view;
    view.score = smallScore();
    view.musicFontFamily = musicFamily();
    auto page = exportPageView(view, false);
    page->relayout(false, -1);
    ASSERT_FALSE(page->pages.empty());
    const QRectF rect = page->pages.front();
    for (double factor : {0.0, 1.0, 0.37}) {
        const PageImage image = renderPageImage(*page, 0, factor);
        ASSERT_FALSE(image.image.isNull()) << image.error.toStdString();
        const double f = factor > 0 ? factor : 2 * page->zoom * page->pageScale;
        EXPECT_EQ(image.image.width(), roundAway(rect.width() * f)) << factor;
        EXPECT_EQ(image.image.height(), roundAway(rect.height() * f)) << factor;
        EXPECT_EQ(image.image.format(), QImage::Format_RGB32);
        EXPECT_GT(inkPixels(image.image, image.image.rect()), 100);
        // Paper stays white at the corners.
        EXPECT_EQ(image.image.pixelColor(1, 1), QColor(Qt::white));
    }
}

TEST(PageImage, RefusesPagesItCannotPaint)
{
    ScorePage view;
    view.score = smallScore();
    view.musicFontFamily = musicFamily();
    auto page = exportPageView(view, false);
    page->relayout(false, -1);
    struct Case {
        std::size_t index;
        double factor;
        const char* error;
    };
    for (const Case c : {Case{0, 1000.0, "This page is too large to export."},
                         Case{0, 1e-9, "This page is too large to export."},
                         Case{page->pages.size(), 1.0, "This page is too large to export."}}) {
        const PageImage image = renderPageImage(*page, c.index, c.factor);
        EXPECT_TRUE(image.image.isNull());
        EXPECT_EQ(image.error.toStdString(), c.error) << c.factor;
    }
    page->pages[0] = QRectF(0, 0, 0, 100);
    EXPECT_EQ(renderPageImage(*page, 0, 1.0).error.toStdString(), "This page is too large to export.");
}

TEST(PageImage, ExportViewTakesTheViewsChoices)
{
    ScorePage view;
    view.score = smallScore();
    view.currentTrack = 0;
    view.hideTablature = true;
    view.paperColor = QColor(250, 240, 200);
    view.showDynamics = true;
    view.zoom = 1.7;
    view.horizontalMode = true;
    for (bool pdf : {false, true}) {
        auto page = exportPageView(view, pdf);
        EXPECT_TRUE(page->exportMode);
        EXPECT_TRUE(page->pageMode);
        EXPECT_FALSE(page->horizontalMode);
        EXPECT_EQ(page->zoom, 1.0);
        EXPECT_TRUE(page->hideTablature);
        EXPECT_EQ(page->printQuality, pdf);
        EXPECT_EQ(page->showDynamics, pdf);
        EXPECT_EQ(page->paperColor, pdf ? view.paperColor : QColor(Qt::white));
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
        ASSERT_TRUE(process.waitForFinished(300000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

        ScorePage view;
        view.score = std::make_shared<Score>(gp::readScore(path));
        view.musicFontFamily = musicFamily();
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        const double f = 2 * page->zoom * page->pageScale;
        const QString base = QFileInfo(path).completeBaseName();
        for (std::size_t i = 0; i < page->pages.size(); ++i) {
            QImageReader reader(QDir(out.path()).filePath(base + QStringLiteral("-%1.png").arg(i + 1)));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(image.width(), roundAway(page->pages[i].width() * f));
            EXPECT_EQ(image.height(), roundAway(page->pages[i].height() * f));
        }
        EXPECT_FALSE(QFileInfo::exists(
            QDir(out.path()).filePath(base + QStringLiteral("-%1.png").arg(page->pages.size() + 1))));
    }
}
