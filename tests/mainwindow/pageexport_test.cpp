// PDF and PNG page export, printing, ASCII tablature and the format dialog,
// run through the window's commands.

#include "commandtest.h"
#include "corpus.h"

#include "dialogs/asciiexport.h"
#include "dialogs/formatdialog.h"
#include "files/pageexport.h"
#include "gp/gp.h"
#include "view/pageimage.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"
#include "model/access.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <filesystem>

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Both tools must be on the search path, because pdfInfo runs one and comparePdfWithPngRoute the
// other. Tests that need pdftotext ask for it separately. Where a test can still check something
// without the tools, such as the "%PDF-" prefix in the printing test, this guards just the poppler
// part.
bool popplerPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// A file that cannot be opened reads as an empty array, so a missing file fails a comparison with
// expected bytes instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included on purpose: a leftover temporary folder with a leading
// dot, or a dangling link, then shows up in the list. Sorting by name lets callers compare with
// literal lists written in name order.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A document of `bars` one-note bars whose page setup is `width` x `height` mm.
Json pagedDocument(int bars, int width = 210, int height = 297)
{
    // The size goes into the JSON as given, with no range check here, so the clamp test can pass
    // 9000 x 20 mm through and see what the layout makes of it.
    Json document = makeDocument(1, bars);
    document["song"]["pageSetup"]["pageSize"]["x"] = width;
    document["song"]["pageSetup"]["pageSize"]["y"] = height;
    return document;
}

int pagesOf(CommandWindow& w)
{
    // The pages are counted on a view made by exportPageView, the same call the comparisons below
    // use, so the expected page counts and the reference images rest on the same kind of layout.
    // The rectangles are read after the relayout.
    auto view = exportPageView(*w.window->scorePage, false);
    view->relayout(false, -1);
    return static_cast<int>(view->pageRects().size());
}

// The fewest bars of pagedDocument that fill `pages` pages.
int barsForPages(int pages)
{
    CommandWindow w;
    // The count grows in steps of four from 4 to 396, so the result is a multiple of four. One
    // window serves the whole search, with a new document installed at each step.
    for (int bars = 4; bars < 400; bars += 4) {
        w.install(pagedDocument(bars));
        const int n = pagesOf(w);
        if (n == pages)
            return bars;
        // A step can jump over the wanted number, for example from two pages to four when three
        // are asked for. The search then stops, as it relies on more bars not giving fewer pages.
        if (n > pages)
            break;
    }
    // ASSERT macros need a void function, so the failure is recorded without leaving the test. The
    // returned 1 still gives the caller a document it can build.
    ADD_FAILURE() << "no bar count gives " << pages << " pages";
    return 1;
}

// Runs "File_Export_PDF" or "File_Export_PNG" onto `path` and waits until
// the export dialog finishes; `closer` answers the file dialog.
void runExport(CommandWindow& w, BoxCloser& closer, bool png, const QString& path)
{
    // The name is queued before the command runs, because the file dialog opens while trigger is
    // still working and the closer answers it from this list.
    closer.fileNames << path;
    w.trigger(png ? "File_Export_PNG" : "File_Export_PDF");
    // QPointer turns null once the dialog is destroyed, which the last wait below watches for. A
    // plain pointer would dangle there.
    QPointer<PageExportDialog> dialog = w.window->session.runningExport(png);
    ASSERT_TRUE(dialog) << "no export dialog";
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    // The spy's wait runs the event loop for up to 60 seconds. Refused and cancelled exports come
    // through here too, so a finished dialog says nothing about success; callers look at the
    // files, the message boxes or the status bar for that.
    ASSERT_TRUE(finished.wait(60000));
    // Waiting until the dialog is gone matters for a caller that exports again from the same
    // window: a running export that still exists would be raised instead of a new one being
    // started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 20000)) << "the dialog deletes itself";
}

QString pdfInfo(const QString& path, const char* field)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    info.waitForFinished(30000);
    // pdfinfo prints lines of the form "Pages:   3", from which the field "Pages" yields "3". The
    // colon is part of the match, so "Page" would not pick up "Page size:". The value is cut at
    // the first colon, so later colons stay in it.
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String(field) + QLatin1Char(':')))
            return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
    // No such field, no output or a tool that did not run all give an empty string, which toInt
    // turns into 0, so a page count check fails plainly.
    return {};
}

// Reads one byte per pixel, so the image must already be in an 8-bit greyscale format; the callers
// convert to Format_Grayscale8 first.
QRect inkBox(const QImage& grey)
{
    // A null rectangle united with a pixel gives that pixel, so no special first case is needed.
    // Ink at (3, 5) and (10, 2) gives left 3, top 2, right 10 and bottom 5, with inclusive edges.
    // A blank page leaves the rectangle null.
    QRect box;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        // Values below 128 are darker than middle grey. Faint antialiased fringes stay above that
        // and do not widen the box.
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 128)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Pages of the PDF (1-based; all when empty) rasterised at 192 dpi against
// the PNG route's pages.
void comparePdfWithPngRoute(CommandWindow& w, const QString& pdf, QList<int> pages = {})
{
    // One view serves the whole comparison: it gives the page count for the default list and
    // paints the reference image of each page in turn.
    auto view = exportPageView(*w.window->scorePage, false);
    view->relayout(false, -1);
    const int count = static_cast<int>(view->pageRects().size());
    if (pages.isEmpty())
        for (int i = 1; i <= count; ++i)
            pages << i;
    for (const int page : std::as_const(pages)) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        QTemporaryDir raster;
        QProcess toppm;
        // First and last page are the same, so one image is written. The digits in its name depend
        // on the tool's own padding, hence the wildcard below and the check that exactly one file
        // matches.
        toppm.start(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("192"), QStringLiteral("-f"), QString::number(page),
                     QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"), pdf,
                     raster.filePath(QStringLiteral("page"))});
        ASSERT_TRUE(toppm.waitForFinished(120000));
        const QStringList images = QDir(raster.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files);
        ASSERT_EQ(images.size(), 1);
        const QImage fromPdf = QImage(raster.filePath(images[0])).convertToFormat(QImage::Format_Grayscale8);
        // The tool counts pages from 1 and renderPageImage from 0, so page 1 here is index 0.
        const PageImage fromPng = renderPageImage(*view, static_cast<std::size_t>(page - 1));
        ASSERT_FALSE(fromPng.image.isNull());
        const QImage png = fromPng.image.convertToFormat(QImage::Format_Grayscale8);
        // A4 is 1587.4 pixels wide at 192 dpi, while the PNG route works from whole layout units
        // and gives 1588. The two routes may therefore round differently by one pixel.
        EXPECT_LE(std::abs(fromPdf.width() - png.width()), 1);
        EXPECT_LE(std::abs(fromPdf.height() - png.height()), 1);
        // Averaging down to a quarter of the size evens out the different antialiasing of the two
        // renderers. Both images are scaled to the same size whatever their aspect ratio, so a
        // one-pixel difference disappears and the loops below stay inside both.
        const QSize small = png.size() / 4;
        const QImage a = fromPdf.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b = png.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
        // This is the mean difference per pixel on a scale of 0 to 255, so 8 allows about three
        // percent. An average hardly notices a small shift or a missing mark at the edge, which is
        // why the ink boxes are compared as well.
        EXPECT_LT(sum / (small.width() * small.height()), 8.0);
        // Ink is found at full size (the PNG draws hairlines one pixel wide,
        // the PDF at their print width) and compared in reduced pixels.
        const QRect inkA = inkBox(fromPdf), inkB = inkBox(png);
        // The division works on whole numbers: edges 11 pixels apart give 2 and pass, edges 12
        // apart give 3 and fail.
        EXPECT_LE(std::abs(inkA.left() - inkB.left()) / 4, 2);
        EXPECT_LE(std::abs(inkA.top() - inkB.top()) / 4, 2);
        EXPECT_LE(std::abs(inkA.right() - inkB.right()) / 4, 2);
        EXPECT_LE(std::abs(inkA.bottom() - inkB.bottom()) / 4, 2);
    }
}

}  // namespace

TEST(PageExport, PdfMatchesTheLayoutAndThePngRoute)
{
    if (!popplerPresent())
        GTEST_SKIP() << "pdfinfo/pdftoppm not installed (poppler-utils)";
    struct Case {
        const char* name;
        bool corpus;
        bool multitrack;
        const char* title;
    };
    for (const Case& c : {Case{"one-page fixture", false, false, "Song"},
                          Case{"canon.gp5 track 0", true, false, "Canon Rock"},
                          Case{"canon.gp5 multitrack", true, true, "Canon Rock"}}) {
        SCOPED_TRACE(c.name);
        // A missing corpus passes over this case alone. GTEST_SKIP would end the whole test and
        // lose the fixture case with it.
        if (c.corpus && !corpusPresent()) {
            std::printf("corpus not found: %s skipped\n", c.name);
            continue;
        }
        CommandWindow w;
        if (c.corpus)
            w.window->installScore(std::make_shared<Score>(gp::readScore(canonScore())), true, 0);
        else
            w.install(pagedDocument(2));
        // The mode is set on the window's own page before the export starts, as the exported view
        // and the page counts below are made from that page.
        w.window->scorePage->setMultitrack(c.multitrack);
        w.window->scorePage->relayout(false, -1);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("score.pdf"));
        BoxCloser closer;
        runExport(w, closer, false, path);
        EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("Export complete: ") + path);
        EXPECT_TRUE(readAll(path).startsWith("%PDF-"));
        EXPECT_EQ(pdfInfo(path, "Pages").toInt(), pagesOf(w));
        // 210 x 297 mm at 72 points per inch is 595.3 x 841.9, which pdfinfo shows as 595 x 842
        // and recognises as A4.
        EXPECT_EQ(pdfInfo(path, "Page size"), QStringLiteral("595 x 842 pts (A4)"));
        EXPECT_EQ(pdfInfo(path, "Title"), QString::fromLatin1(c.title));
        EXPECT_EQ(pdfInfo(path, "Creator"), QStringLiteral("Tavlo Guitar 1.5.12"));
        EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("score.pdf")});
        // The corpus score: its first, a middle and its last page.
        const int n = pagesOf(w);
        // With n = 5 the corpus cases compare pages 1, 3 and 5; with n = 6 the middle rounds down
        // to 3. The fixture passes an empty list, which means its whole page range.
        comparePdfWithPngRoute(w, path, c.corpus ? QList<int>{1, (n + 1) / 2, n} : QList<int>{});
    }
}

TEST(PageExport, PdfTextHoldsTheTitleAndTheTabDigits)
{
    if (!popplerPresent() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext not installed (poppler-utils)";
    // Frets no bar number, time signature or tempo shows.
    const std::vector<int> frets{12, 9, 17, 0};
    // One bar per fret: the loop below rewrites the first note of the first beat in each bar.
    Json document = pagedDocument(int(frets.size()));
    document["song"]["title"] = "Moonlit Etude";
    for (std::size_t bar = 0; bar < frets.size(); ++bar)
        tavlo::beatRecord(document, 0, bar, 0, 0)["notes"][0]["value"] = frets[bar];
    CommandWindow w;
    w.install(document);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("score.pdf"));
    BoxCloser closer;
    runExport(w, closer, false, path);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString found = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(found.contains(QStringLiteral("Moonlit Etude"))) << found.toStdString();
    // Whole words are compared, not substrings, so the 9 is not found inside a 19 nor the 0 inside
    // a 10. Each fret must come out of the PDF as a word of its own.
    const QStringList words = found.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int fret : frets)
        EXPECT_TRUE(words.contains(QString::number(fret))) << fret << " in " << found.toStdString();
}

TEST(PageExport, PdfPageSizesFollowTheLayoutClamp)
{
    if (!popplerPresent())
        GTEST_SKIP() << "pdfinfo not installed (poppler-utils)";
    struct Case {
        int width, height;
        const char* size;
    };
    // 100 x 150 mm lies within the limits and gives 283 x 425 points unchanged. 9000 x 20 mm is
    // clamped on both sides: 5669 points are 2000 mm and 142 points are 50 mm.
    for (const Case& c : {Case{100, 150, "283 x 425 pts"}, Case{9000, 20, "5669 x 142 pts"}}) {
        SCOPED_TRACE(c.size);
        CommandWindow w;
        w.install(pagedDocument(1, c.width, c.height));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("size.pdf"));
        BoxCloser closer;
        runExport(w, closer, false, path);
        EXPECT_TRUE(pdfInfo(path, "Page size").startsWith(QLatin1String(c.size))) << pdfInfo(path, "Page size").toStdString();
    }
}

TEST(PageExport, PdfCancelRaiseAndPrivateCopy)
{
    // Three pages leave work to cancel after the first one is done.
    const int bars = barsForPages(3);
    CommandWindow w;
    w.install(pagedDocument(bars));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("old.pdf"));
    writeFile(path, "old bytes");
    BoxCloser closer;
    closer.answerYes = true;  // the file dialog's replace question
    closer.fileNames << path;
    w.trigger("File_Export_PDF");
    QPointer<PageExportDialog> dialog = w.window->session.runningExport(false);
    ASSERT_TRUE(dialog);
    // A second command raises the running export and asks for no file; a
    // PNG export may start meanwhile.
    w.trigger("File_Export_PDF");
    EXPECT_EQ(w.window->session.runningExport(false), dialog);
    // One title in the list after two commands shows that the second one opened no file dialog.
    EXPECT_EQ(closer.fileDialogTitles, QStringList{QStringLiteral("Export PDF")});
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    // qWait runs the event loop so that the export can advance. The loop also ends if the dialog
    // disappears, and the assertion after it then reports that.
    while (dialog && dialog->pagesDone < 1)
        QTest::qWait(5);
    ASSERT_TRUE(dialog);
    dialog->reject();
    // Also until the cancelled dialog has deleted itself: while it lives, the
    // next command would raise it instead of starting a new export.
    QTest::qWaitFor(
        [&] {
            return !dialog && folderEntries(folder.path()) == QStringList{QStringLiteral("old.pdf")} &&
                   w.window->statusBar()->currentMessage() == QStringLiteral("PDF export cancelled");
        },
        20000);
    EXPECT_EQ(finished.size(), 1);
    // The old file must survive the cancel byte for byte, with no partial file beside it.
    EXPECT_EQ(readAll(path), QByteArray("old bytes"));
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("old.pdf")});
    EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("PDF export cancelled"));

    // Edits and other text styles after the start do not reach the export.
    if (!popplerPresent())
        return;
    const QString copy = folder.filePath(QStringLiteral("copy.pdf"));
    closer.fileNames << copy;
    w.trigger("File_Export_PDF");
    dialog = w.window->session.runningExport(false);
    ASSERT_TRUE(dialog);
    QSignalSpy done(dialog.data(), &QDialog::finished);
    const ScoreTextStyles styles = scoreTextStyles;
    // While the export runs, the window gets a document three times as long. The three pages
    // expected at the end can only come from the score as it stood when the command was given.
    Json document = pagedDocument(bars * 3);
    w.install(document);
    scoreTextStyles[TitleRole].pointSize = 70;
    ASSERT_TRUE(done.wait(60000));
    // The text styles are global to the process, so the saved copy goes back before the next
    // check; otherwise later tests would draw with a 70-point title.
    scoreTextStyles = styles;
    EXPECT_EQ(pdfInfo(copy, "Pages").toInt(), 3);
}

TEST(PageExport, PngNamesSizesAndFormat)
{
    struct Case {
        const char* name;
        int bars;
        int width, height;
        QStringList files;
        QSize size;
        QColor barNumbers;     // invalid: the default red on white paper
        QImage::Format format;  // of the written files
    };
    // Worked out before a style is changed, and shared by the numbered cases and the dotted file
    // name at the end.
    const int three = barsForPages(3);
    const Case cases[] = {
        // Two pixels per layout unit; the layout rounds the page to whole
        // units (A4: 794 x 1123, A5: 559 x 794).
        // Pages with colour are written in indexed colour.
        {"one page writes the chosen name", 1, 210, 297, {"a.png"}, QSize(1588, 2246), {}, QImage::Format_Indexed8},
        {"three pages are numbered", three, 210, 297, {"a-1.png", "a-2.png", "a-3.png"}, QSize(1588, 2246), {},
         QImage::Format_Indexed8},
        {"A5", 1, 148, 210, {"a.png"}, QSize(1118, 1588), {}, QImage::Format_Indexed8},
        // Pages with no colour on them are written as 8-bit greyscale.
        {"black bar numbers: grey pages", three, 210, 297, {"a-1.png", "a-2.png", "a-3.png"}, QSize(1588, 2246),
         QColor(Qt::black), QImage::Format_Grayscale8},
        {"grey A5 page", 1, 148, 210, {"a.png"}, QSize(1118, 1588), QColor(Qt::black), QImage::Format_Grayscale8},
    };
    // The destructor puts the global styles back however the test ends, including an ASSERT that
    // returns early from the loop below.
    struct KeepStyles {
        ScoreTextStyles saved = scoreTextStyles;
        ~KeepStyles() { scoreTextStyles = saved; }
    } keep;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandWindow w;
        scoreTextStyles[BarNumbersRole].color = c.barNumbers;  // after the window has read its settings
        w.install(pagedDocument(c.bars, c.width, c.height));
        QTemporaryDir folder;
        BoxCloser closer;
        runExport(w, closer, true, folder.filePath(QStringLiteral("a.png")));
        EXPECT_EQ(folderEntries(folder.path()), c.files) << "no .tavlo-png- folder remains";
        // The files hold the pages painted alone, as the export writes a
        // page (grey pages exactly, coloured ones within their shades).
        auto view = exportPageView(*w.window->scorePage, false);
        view->relayout(false, -1);
        // The loop below uses the file's position as the page index, so a different number of
        // pages has to stop the test here.
        ASSERT_EQ(view->pageRects().size(), static_cast<std::size_t>(c.files.size()));
        for (int i = 0; i < c.files.size(); ++i) {
            const QString& file = c.files[i];
            QImageReader reader(folder.filePath(file));
            // The reader takes size and pixel format from the file's header before decoding. The
            // format is therefore the stored one, not one chosen on loading.
            EXPECT_EQ(reader.size(), c.size);
            EXPECT_EQ(reader.imageFormat(), c.format) << file.toStdString();
            // The file declares the resolution it was drawn at: 192 dpi.
            const QImage image = reader.read();
            // PNG stores whole dots per metre: 192 dpi is 7559.06, stored as 7559, which comes
            // back as 191.999. The tolerance covers this.
            EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 192.0, 0.5) << file.toStdString();
            EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, 192.0, 0.5) << file.toStdString();
            const PageImage serial = renderPageImage(*view, static_cast<std::size_t>(i));
            // QImage treats images of different formats as unequal, so both sides are brought to
            // RGB32 before they are compared.
            EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32)
                        == pngPageImage(serial.image).convertToFormat(QImage::Format_RGB32))
                << file.toStdString();
            // Greyscale loses nothing of a page without colour, so the file must also equal the
            // raw paint. Coloured pages go through a palette and are compared with pngPageImage's
            // result alone.
            if (c.format == QImage::Format_Grayscale8) {
                EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32) == serial.image) << file.toStdString();
            }
        }
        if (c.files.size() > 1)
            EXPECT_EQ(w.window->statusBar()->currentMessage(),
                      QStringLiteral("Exported 3 PNG files to ") + QFileInfo(folder.path()).absoluteFilePath());
    }
    // Dots in the chosen name stay in the base name.
    CommandWindow w;
    w.install(pagedDocument(three));
    QTemporaryDir folder;
    BoxCloser closer;
    // The page number goes before the last suffix: "my.score.png" becomes "my.score-1.png", not
    // "my-1.score.png".
    runExport(w, closer, true, folder.filePath(QStringLiteral("my.score.png")));
    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{"my.score-1.png", "my.score-2.png", "my.score-3.png"}));
}

// Exports the window's score to PNG (its pages painted on pool threads) and
// compares every written page with the page painted alone on this thread.
void expectPngPagesEqualSerialPaint(CommandWindow& w, int minimumPages)
{
    QTemporaryDir folder;
    BoxCloser closer;
    runExport(w, closer, true, folder.filePath(QStringLiteral("a.png")));
    auto view = exportPageView(*w.window->scorePage, false);
    view->relayout(false, -1);
    const int pages = static_cast<int>(view->pageRects().size());
    // The minimum makes sure there are several pages to paint side by side. With a single page the
    // comparison would pass without testing that.
    ASSERT_GE(pages, minimumPages);
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        const PageImage serial = renderPageImage(*view, static_cast<std::size_t>(i));
        ASSERT_FALSE(serial.image.isNull()) << serial.error.toStdString();
        // A single page keeps the chosen name. Otherwise numbering starts at 1, so index 0 is read
        // from "a-1.png".
        const QString name = pages == 1 ? QStringLiteral("a.png") : QStringLiteral("a-%1.png").arg(i + 1);
        const QImage written(folder.filePath(name));
        ASSERT_FALSE(written.isNull()) << name.toStdString();
        // The file holds what the export makes of a page (its palette form).
        EXPECT_TRUE(written.convertToFormat(QImage::Format_RGB32)
                    == pngPageImage(serial.image).convertToFormat(QImage::Format_RGB32))
            << "page " << i + 1 << " differs from its serial paint";
    }
}

TEST(PageExport, ParallelPngPagesEqualSerialOnes)
{
    CommandWindow w;
    // The bar count is found without lyrics. Lyrics that take more room can only be harmless here,
    // because the check asks for at least four pages rather than exactly four.
    Json document = pagedDocument(barsForPages(4));
    // Lyrics under the bars from bar 2 on.
    document["song"]["lyrics"] = Json{{"trackChoice", 1},
                                      {"lines", Json::array({Json{{"lyrics", "la li lo lu"}, {"startingMeasure", 2}}})}};
    w.install(document);
    expectPngPagesEqualSerialPaint(w, 4);
}

TEST(PageExport, ParallelMultitrackPngPagesEqualSerialOnes)
{
    // Each track shows other staves, so every row switches the page's
    // display flags while pages are painted side by side.
    CommandWindow w;
    Json document = makeDocument(3, 48);
    tavlo::trackRecord(document, 0)["settings"]["notation"] = false;
    tavlo::trackRecord(document, 1)["settings"]["tablature"] = false;
    tavlo::trackRecord(document, 2)["settings"]["showRhythm"] = true;
    tavlo::trackRecord(document, 2)["settings"]["extendRhythmic"] = true;
    tavlo::trackRecord(document, 2)["settings"]["forceHorizontal"] = true;
    w.install(document);
    w.window->scorePage->setMultitrack(true);
    w.window->scorePage->relayout(false, -1);
    expectPngPagesEqualSerialPaint(w, 3);
}

TEST(PageExport, PngProgressFollowsPoolPagesAndCancelLeavesNothing)
{
    for (bool multitrack : {false, true}) {
        SCOPED_TRACE(multitrack ? "multitrack" : "one track");
        CommandWindow w;
        // Three tracks of 400 bars make an export long enough that work remains after the first
        // page is reported, which the cancel needs.
        w.install(makeDocument(3, 400));
        w.window->scorePage->setMultitrack(multitrack);
        w.window->scorePage->relayout(false, -1);
        QTemporaryDir folder;
        BoxCloser closer;
        closer.fileNames << folder.filePath(QStringLiteral("a.png"));
        w.trigger("File_Export_PNG");
        QPointer<PageExportDialog> dialog = w.window->session.runningExport(true);
        ASSERT_TRUE(dialog);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        // The loop ends on a reported page, on the end of the export or on the dialog's
        // destruction. The two assertions after it tell these apart.
        while (dialog && dialog->pagesDone < 1 && finished.isEmpty())
            QTest::qWait(1);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(finished.isEmpty()) << "the export ended before a page was reported";
        const int pages = dialog->pageCount();
        ASSERT_GE(pages, 6);
        auto* bar = dialog->findChild<QProgressBar*>();
        auto* label = dialog->findChild<QLabel*>();
        ASSERT_TRUE(bar && label);
        EXPECT_EQ(bar->maximum(), pages);
        EXPECT_EQ(bar->value(), dialog->pagesDone);
        EXPECT_LT(dialog->pagesDone, pages) << "cancel comes too late to test";
        // The label names the page after those done: with 1 of 12 reported it reads "Exporting
        // page 2 of 12".
        EXPECT_EQ(label->text(),
                  QStringLiteral("Exporting page %1 of %2\u2026").arg(dialog->pagesDone + 1).arg(pages));
        dialog->reject();
        // The pool's pages end on their own threads: wait for the clean-up, not a fixed time.
        QTest::qWaitFor(
            [&] {
                return folderEntries(folder.path()).isEmpty() &&
                       w.window->statusBar()->currentMessage() == QStringLiteral("PNG export cancelled");
            },
            20000);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(folderEntries(folder.path()), QStringList{}) << "no page file and no temporary folder remain";
        EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("PNG export cancelled"));
    }
}

TEST(PageExport, ParallelPngPagesOfACorpusScoreEqualSerialOnes)
{
    TAVLO_REQUIRE_CORPUS();
    const auto path = corpusDir() / "gp5" / "canon.gp5";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "gp5/canon.gp5 not in the corpus";
    for (bool multitrack : {false, true}) {
        SCOPED_TRACE(multitrack ? "multitrack" : "one track");
        CommandWindow w;
        w.window->installScore(std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string()))), true, 0);
        w.window->scorePage->setMultitrack(multitrack);
        w.window->scorePage->relayout(false, -1);
        // Multitrack shows the staves of the whole band and so needs far more pages than one
        // track, hence the two minimums.
        expectPngPagesEqualSerialPaint(w, multitrack ? 20 : 2);
    }
}

TEST(PageExport, ScoreHeaderCopyKeepsTrackMembersButTheirBars)
{
    Score source;
    source.title = "Title";
    source.barCount = 2;
    Json tracks = Json::array();
    tracks.push_back(Json{{"name", "Lead"}, {"measures", Json::array({1, 2})}, {"settings", Json{{"notation", false}}}});
    // An entry that is not an object has no members to strip and must pass through unchanged.
    tracks.push_back(Json("not a track object"));
    source.document = Json{{"song", Json{{"tracks", tracks}, {"lyrics", Json::object()}}}};
    const Score copy = copyScoreHeader(source);
    Json expected = Json::array();
    expected.push_back(Json{{"name", "Lead"}, {"settings", Json{{"notation", false}}}});
    expected.push_back(Json("not a track object"));
    // Two things go: "measures" from the track object and "lyrics" from the song. The track's name
    // and settings stay, and so do the title and the bar count, although the parsed track list is
    // empty.
    EXPECT_EQ(copy.document, (Json{{"song", Json{{"tracks", expected}}}}));
    EXPECT_EQ(copy.title, "Title");
    EXPECT_EQ(copy.barCount, 2);
    EXPECT_TRUE(copy.tracks.empty());
}

TEST(PageExport, PngOverwriteRules)
{
    const int three = barsForPages(3);
    const int seven = barsForPages(7);
    {
        // A link among the targets stops the export before anything moves.
        CommandWindow w;
        w.install(pagedDocument(three));
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("target")), "link target");
        writeFile(folder.filePath(QStringLiteral("a-1.png")), "old 1");
        // The link stands at the second target. The export must therefore look at the whole set of
        // names before it writes the first, or "a-1.png" would already be lost.
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("a-2.png"))));
        BoxCloser closer;
        runExport(w, closer, true, folder.filePath(QStringLiteral("a.png")));
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Export PNG")});
        EXPECT_EQ(closer.texts, QStringList{QStringLiteral("Cannot overwrite a-2.png")});
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("a-1.png"))), QByteArray("old 1"));
        EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("a-2.png"))).isSymLink());
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("target"))), QByteArray("link target"));
        EXPECT_EQ(folderEntries(folder.path()), (QStringList{"a-1.png", "a-2.png", "target"}));
    }
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes replaces" : "Cancel keeps");
        CommandWindow w;
        w.install(pagedDocument(three));
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("a-1.png")), "old 1");
        writeFile(folder.filePath(QStringLiteral("a-3.png")), "old 3");
        BoxCloser closer;
        closer.answerYes = yes;
        QString informative;
        // The closer keeps the main text of a box; the list of files is in the informative text,
        // so the hook fetches that.
        closer.onBox = [&informative](QMessageBox* box) { informative = box->informativeText(); };
        runExport(w, closer, true, folder.filePath(QStringLiteral("a.png")));
        // "a-2.png" does not exist yet, so the question counts two files, not the three that will
        // be written.
        EXPECT_EQ(closer.texts.value(0), QStringLiteral("Replace 2 existing PNG file(s)?"));
        EXPECT_EQ(informative, folder.filePath(QStringLiteral("a-1.png")) + QLatin1Char('\n') +
                                   folder.filePath(QStringLiteral("a-3.png")));
        // One comparison covers both answers: the old bytes must be there after Cancel and must be
        // gone after Yes.
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("a-1.png"))) == "old 1", !yes);
        EXPECT_EQ(w.window->statusBar()->currentMessage().startsWith(QLatin1String("PNG export cancelled")), !yes);
        const QStringList left = yes ? QStringList{"a-1.png", "a-2.png", "a-3.png"} : QStringList{"a-1.png", "a-3.png"};
        EXPECT_EQ(folderEntries(folder.path()), left);
    }
    {
        CommandWindow w;
        w.install(pagedDocument(seven));
        ASSERT_EQ(pagesOf(w), 7);
        QTemporaryDir folder;
        QStringList expected;
        for (int i = 1; i <= 7; ++i)
            writeFile(folder.filePath(QStringLiteral("a-%1.png").arg(i)), "old");
        // The question names five files and sums up the rest: seven old files give five paths and
        // "and 2 more".
        for (int i = 1; i <= 5; ++i)
            expected << folder.filePath(QStringLiteral("a-%1.png").arg(i));
        BoxCloser closer;
        QString informative;
        closer.onBox = [&informative](QMessageBox* box) { informative = box->informativeText(); };
        runExport(w, closer, true, folder.filePath(QStringLiteral("a.png")));
        EXPECT_EQ(informative, expected.join(QLatin1Char('\n')) + QStringLiteral("\n\u2026and 2 more"));
    }
    {
        // One page onto a link: the link is replaced, its target untouched.
        CommandWindow w;
        w.install(pagedDocument(1));
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("target")), "link target");
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("one.png"))));
        BoxCloser closer;
        closer.answerYes = true;  // the file dialog's replace question
        runExport(w, closer, true, folder.filePath(QStringLiteral("one.png")));
        const QFileInfo one(folder.filePath(QStringLiteral("one.png")));
        EXPECT_FALSE(one.isSymLink());
        EXPECT_TRUE(one.isFile());
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("target"))), QByteArray("link target"));
    }
}

TEST(PageExport, PngOfAHugePageIsRefused)
{
    CommandWindow w;
    // At 192 dpi a side of 2000 mm is about 15118 pixels, so the page would hold some 228 million
    // pixels.
    w.install(pagedDocument(1, 2000, 2000));
    QTemporaryDir folder;
    BoxCloser closer;
    runExport(w, closer, true, folder.filePath(QStringLiteral("huge.png")));
    EXPECT_EQ(closer.texts, QStringList{QStringLiteral("This page is too large to export.")});
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Export PNG")});
    EXPECT_TRUE(folderEntries(folder.path()).isEmpty());
}

TEST(Printing, PagesRangesAndFailures)
{
    const int five = barsForPages(5);
    CommandWindow w;
    w.install(pagedDocument(five));
    QTemporaryDir folder;
    struct Case {
        int from, to, pages;
    };
    // 0..0 means no range and prints all five pages. 2..3 counts both ends and prints two.
    for (const Case& c : {Case{0, 0, 5}, Case{2, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const QString path = folder.filePath(QStringLiteral("print-%1-%2.pdf").arg(c.from).arg(c.to));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
        // Without margins the printed page covers the same area as the PNG page, which the
        // comparison by pixels needs.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        if (c.from > 0)
            printer.setFromTo(c.from, c.to);
        w.window->session.printScore(&printer, 0);
        EXPECT_TRUE(readAll(path).startsWith("%PDF-"));
        if (popplerPresent()) {
            EXPECT_EQ(pdfInfo(path, "Pages").toInt(), c.pages);
            // Only the full print is compared. In the print of pages 2 to 3 the PDF's first page
            // is the score's second, so equal numbers would not mean equal pages.
            if (c.pages == 5)
                comparePdfWithPngRoute(w, path, {1, 3, 5});
        }
    }
    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot open its output file and painting cannot
    // begin.
    broken.setOutputFileName(folder.filePath(QStringLiteral("missing/folder/out.pdf")));
    BoxCloser closer;
    w.window->session.onPrintRequested(&broken, 0);
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Menu command")});
    EXPECT_EQ(closer.texts, QStringList{QStringLiteral("Could not start printing.")});
}

TEST(Printing, PreviewOpensAndCloses)
{
    CommandWindow w;
    w.install(pagedDocument(2));
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("PrintPreviewDialog"), nullptr);
    // Qt's handler is a plain function pointer, so the lambda captures nothing. It is
    // process-wide, and is therefore put back right after the command so that other code's
    // warnings are not counted here.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        // The offscreen platform's own note about size hints is no fault.
        if ((type == QtWarningMsg || type == QtCriticalMsg) && !m.contains(QLatin1String("propagateSizeHints")))
            ADD_FAILURE() << "Qt warning: " << m.toStdString();
    });
    w.trigger("File_PrintPreview");
    qInstallMessageHandler(previous);
    EXPECT_EQ(closer.closed, QStringList{QStringLiteral("PrintPreviewDialog")});
    // A PDF printed from the preview names the program as its creator.
    ASSERT_TRUE(w.window->session.printer());
    EXPECT_EQ(w.window->session.printer()->creator(), QStringLiteral("Tavlo Guitar 1.5.12"));
}

TEST(Printing, PrintSetupRunsWithoutAQtWarning)
{
    CommandWindow w;
    w.install(pagedDocument(1));
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("PrintSetupDialog"), nullptr);
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if ((type == QtWarningMsg || type == QtCriticalMsg) && !m.contains(QLatin1String("propagateSizeHints")))
            ADD_FAILURE() << "Qt warning: " << m.toStdString();
    });
    w.trigger("File_PrintSetup");
    qInstallMessageHandler(previous);
    ASSERT_TRUE(w.window->session.printer());
    // The result depends on the machine. With no printer installed Qt falls back to PDF output,
    // and a note is then expected in place of the setup dialog.
    if (w.window->session.printer()->outputFormat() == QPrinter::NativeFormat) {
        EXPECT_EQ(closer.closed, QStringList{QStringLiteral("PrintSetupDialog")});
    } else {
        // No installed printer: a note says why there is nothing to set up.
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Print Setup")});
        EXPECT_TRUE(closer.texts.value(0).contains(QLatin1String("No printer is installed"))) << closer.texts.value(0).toStdString();
    }
}
