/*
 * Exports the score as a PDF or as one PNG image per page, in short steps driven by a single-shot
 * timer. exportPages gives the dialog a view of its own, and nextPage then lays it out, handles
 * the pages and finishes, choosing the step from the progress bar's maximum and the number of
 * pages done. PDF pages are painted one after another, while PNG pages are written by pool threads
 * into a temporary folder and moved to their final names at the end. Painting needs the dialog's
 * snapshot of the text styles in the process-wide table, so each exchange first waits for threads
 * still reading that table.
 */
#include "files/pageexport.h"

#include "files/filedialogs.h"
#include "files/scorefileshost.h"
#include "files/scoresession.h"
#include "shell/application.h"
#include "view/pageimage.h"
#include "view/scorepage.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

using tavlo::Json;

namespace tavlo {

// The typed tracks are not copied; a caller that needs them assigns them afterwards. The new
// document always has a song with a track array, which is empty if the source has none.
Score copyScoreHeader(const Score& source)
{
    Score copy;
    copy.title = source.title;
    copy.artist = source.artist;
    copy.tempo = source.tempo;
    copy.barCount = source.barCount;
    Json tracks = Json::array();
    if (source.document.is_object())
        if (auto song = source.document.find("song"); song != source.document.end() && song->is_object())
            if (auto list = song->find("tracks"); list != song->end() && list->is_array())
                for (const Json& track : *list) {
                    // An entry that is not an object is kept as it is, so that the others keep
                    // their positions in the list.
                    if (!track.is_object()) {
                        tracks.push_back(track);
                        continue;
                    }
                    // Member by member: copying the bars only to drop them costs more than the rest.
                    Json t = Json::object();
                    auto& members = t.get_ref<Json::object_t&>();
                    for (const auto& [key, value] : track.get_ref<const Json::object_t&>())
                        if (key.view() != "measures")
                            members.emplace(key, value);
                    tracks.push_back(std::move(t));
                }
    copy.document = Json{{"song", Json{{"tracks", std::move(tracks)}}}};
    return copy;
}

// Missing values fall back to 210 by 297 mm, and each side is held between 50 and 2000. A stored x
// of 20 without a y gives 50 by 297.
QSizeF exportPageSizeMm(const Json& song)
{
    double x = 210, y = 297;
    if (song.is_object())
        if (auto setup = song.find("pageSetup"); setup != song.end() && setup->is_object())
            if (auto size = setup->find("pageSize"); size != setup->end() && size->is_object()) {
                x = size->value("x", 210.0);
                y = size->value("y", 297.0);
            }
    return {std::clamp(x, 50.0, 2000.0), std::clamp(y, 50.0, 2000.0)};
}

// Turns a 1-based range that includes its last page into a 0-based one that excludes its end.
// Pages 2 to 3 of 10 give {1, 3}; 0 and 0 give the whole {0, 10}; a reversed 5 to 2 gives the
// empty {4, 4}.
std::pair<int, int> printPageRange(int fromPage, int toPage, int pages)
{
    const int first = fromPage < 1 ? 0 : std::min(fromPage, pages) - 1;
    const int end = toPage > 0 ? std::min(toPage, pages) : pages;
    return {std::max(first, 0), std::max(end, std::max(first, 0))};
}

}  // namespace tavlo

// The page images of an export's pool tasks, painted over and over: a new
// image of a page's size costs the kernel as much again to hand out.
class PageCanvases {
public:
    // Returns a null image when none is free, as on the first pages; the page is then painted
    // without a canvas to reuse.
    QImage take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (free.empty())
            return {};
        // Moved out rather than copied: a second reference to the pixels would make QImage
        // duplicate them at the first stroke.
        QImage image = std::move(free.back());
        free.pop_back();
        return image;
    }
    void give(QImage image)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        free.push_back(std::move(image));
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        free.clear();
    }

private:
    // Guards the list, which several pool tasks use at once.
    std::mutex mutex;
    std::vector<QImage> free;
};

namespace {

// Puts the dialog's text styles in place for one step and the process-wide
// table back afterwards, also when the step throws.
class StyleOverride {
public:
    // The current table is saved before it is overwritten, and the overwrite waits until no pool
    // task is reading it.
    explicit StyleOverride(const tavlo::ScoreTextStyles& snapshot) : saved(tavlo::scoreTextStyles)
    {
        tavlo::waitForScoreTextStylesReaders();
        tavlo::scoreTextStyles = snapshot;
    }
    ~StyleOverride()
    {
        tavlo::waitForScoreTextStylesReaders();
        tavlo::scoreTextStyles = saved;
    }
    // A copy would put the saved styles back a second time.
    StyleOverride(const StyleOverride&) = delete;
    StyleOverride& operator=(const StyleOverride&) = delete;

private:
    tavlo::ScoreTextStyles saved;
};

// Thrown by a step that stops the export with a message.
struct ExportStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The message travels as UTF-8 in the exception and is turned back by the catch in nextPage, so
// this belongs only in steps called from there.
[[noreturn]] void stopWith(const QString& message)
{
    throw ExportStop(message.toStdString());
}

// Runs on pool threads and reports failure as text; an empty string means success. The file is
// named by the bare page index, which is where finishPng looks for it.
QString writePngPage(const QImage& image, const QTemporaryDir& folder, int index)
{
    QFile file(folder.filePath(QString::number(index)));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (const QString error = tavlo::writePngPage(image, file); !error.isEmpty())
        return error;
    // Flushed explicitly, because an error met while the destructor closes the file would go
    // unseen.
    if (!file.flush())
        return file.errorString();
    return {};
}

}  // namespace

// The styles are copied when the dialog is created, so that a change in the preferences during the
// export does not give the pages different looks.
PageExportDialog::PageExportDialog(bool png, const QString& path, std::unique_ptr<ScorePage> view, QWidget* parent)
    : QDialog(parent), png(png), target(path), pageView(std::move(view)), styleSnapshot(tavlo::scoreTextStyles),
      outputFile(path)
{
    // The private score: typed tracks copied, the document reduced to the
    // song without its bar headers and the tracks without their bars.
    const tavlo::Score& source = *pageView->shownScore();
    // Even with the bars dropped from the document, the typed tracks still carry the content for
    // painting.
    auto copy = std::make_shared<tavlo::Score>(tavlo::copyScoreHeader(source));
    copy->tracks = source.tracks;
    if (source.document.is_object())
        if (auto song = source.document.find("song"); song != source.document.end() && song->is_object())
            for (auto it = song->begin(); it != song->end(); ++it)
                if (it.key().view() != "measureHeaders" && it.key().view() != "tracks")
                    copy->document["song"][it.key()] = it.value();
    // The source reference points into the score shown so far, so it must not be used once this
    // line has replaced that score.
    pageView->setScore(std::move(copy));

    setObjectName(png ? QStringLiteral("PngExportDialog") : QStringLiteral("PdfExportDialog"));
    setWindowTitle(png ? QStringLiteral("Export PNG") : QStringLiteral("Export PDF"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    progressLabel = new QLabel(QStringLiteral("Preparing score\u2026"));
    progressLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(progressLabel);
    progressBar = new QProgressBar;
    // The range 0 to 0 shows a busy bar and also tells nextPage that start has not run yet.
    progressBar->setRange(0, 0);
    layout->addWidget(progressBar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    pageTimer.setSingleShot(true);
    connect(&pageTimer, &QTimer::timeout, this, &PageExportDialog::nextPage);
    // Runs for every ending, before the dialog is deleted. Encoders are cut off first, so that a
    // late result cannot touch a dialog that is already finished.
    connect(this, &QDialog::finished, this, [this](int result) {
        pageTimer.stop();
        endPngPages();
        for (const auto& encoder : encoders)
            encoder->disconnect(this);
        if (result != QDialog::Accepted) {
            // Nothing of an unfinished export stays behind.
            if (painter.isActive())
                painter.end();
            // The order matters: the painter draws on the writer, and the writer writes to the
            // file, so each is ended before the one beneath it.
            pdfWriter.reset();
            outputFile.cancelWriting();
            // Encoding tasks from startPngPage hold the folder too, so it is removed only when the
            // last of them has ended.
            temporaryFolder.reset();
        }
    });
    // The timer lets the constructor return and the dialog appear before the layout work begins.
    pageTimer.start(1);
}

// Covers a dialog destroyed without finishing, for example together with its parent. After a
// committed PDF the file is closed, and cancelWriting has no effect.
PageExportDialog::~PageExportDialog()
{
    pageTimer.stop();
    endPngPages();
    if (painter.isActive())
        painter.end();
    pdfWriter.reset();
    outputFile.cancelWriting();
}

int PageExportDialog::pageCount() const
{
    return static_cast<int>(pageView->pageRects().size());
}

// The text is set before reject, because the finished signal makes ScoreSession read it at once to
// tell an error from a cancel.
void PageExportDialog::stop(const QString& error)
{
    errorText = error;
    if (painter.isActive())
        painter.end();
    pdfWriter.reset();
    outputFile.cancelWriting();
    reject();
}

// One step per timer tick: start, finish, or a page. A step that leaves more to do restarts the
// timer; errors thrown anywhere below end in stop.
void PageExportDialog::nextPage()
{
    try {
        if (progressBar->maximum() == 0) {
            StyleOverride styles(styleSnapshot);
            start();
        } else if (pagesDone >= progressBar->maximum()) {
            if (!png) {
                // Ending the painter completes the document; the writer is then released, and only
                // after that does commit put the file in place of the target.
                if (!painter.end())
                    stopWith(QStringLiteral("Could not finish the PDF."));
                pdfWriter.reset();
                if (!outputFile.commit())
                    stopWith(outputFile.errorString());
                accept();
            } else if (finishPng()) {
                accept();
            } else if (errorText.isEmpty()) {
                // No error text means that the user declined to replace files, which counts as a
                // cancel.
                reject();
            } else {
                stop(errorText);
            }
            return;
        } else if (!png) {
            StyleOverride styles(styleSnapshot);
            // The writer opens the first page by itself, so only later pages need newPage.
            if (pagesDone > 0 && !pdfWriter->newPage())
                stopWith(QStringLiteral("Could not start the next PDF page."));
            const QRectF page = pageView->pageRects()[static_cast<std::size_t>(pagesDone)];
            const double W = pdfWriter->width(), H = pdfWriter->height();
            // One scale for both directions keeps the proportions. A 900 by 1200 page on a 10000
            // by 12000 sheet gets min(11.1, 10) = 10; it is then 9000 wide and is shifted right by
            // 500, while its top stays at the sheet's edge.
            const double s = std::min(W / page.width(), H / page.height());
            painter.save();
            painter.translate((W - page.width() * s) * 0.5, 0);
            painter.scale(s, s);
            // Transformations apply to coordinates in reverse order: the page's corner moves to
            // the origin first, then come scaling and centring.
            painter.translate(-page.topLeft());
            painter.setClipRect(page, Qt::ReplaceClip);
            pageView->render(&painter, page);
            painter.restore();
            ++pagesDone;
        } else {
            if (pngPages)
                return;  // the pool tasks report their pages
            // Concurrent painting is tried only before the first page. If the view declines, pages
            // are painted here one by one and only their encoding goes to the pool.
            if (pagesPainted == 0 && startPngPages())
                return;
            StyleOverride styles(styleSnapshot);
            startPngPage();
            return;
        }
        // Checked after each step, so that a write error such as a full disk ends the export now
        // and not after the last page.
        if (!png && outputFile.error() != QFileDevice::NoError)
            stopWith(outputFile.errorString());
        pageProgressText();
    } catch (const std::exception& error) {
        stop(QString::fromUtf8(error.what()));
    }
}

// Runs with the snapshot styles in place, so the layout matches the fonts that the pages are later
// painted with.
void PageExportDialog::start()
{
    pageView->relayout(false, -1);
    if (pageView->pageRects().empty())
        stopWith(QStringLiteral("There are no pages to export."));
    if (png) {
        // The folder is created beside the target, so that the final renames normally stay within
        // one file system.
        temporaryFolder = std::make_shared<QTemporaryDir>(target.absoluteDir().filePath(QStringLiteral(".tavlo-png-XXXXXX")));
        if (!temporaryFolder->isValid())
            stopWith(temporaryFolder->errorString());
    } else {
        startPdf();
    }
    // A maximum above zero is what moves nextPage on from this step, so an empty score has to be
    // rejected before this line.
    progressBar->setRange(0, pageCount());
    progressBar->setValue(0);
}

void PageExportDialog::startPdf()
{
    if (!outputFile.open(QIODevice::WriteOnly))
        stopWith(outputFile.errorString());
    pdfWriter = std::make_unique<QPdfWriter>(&outputFile);
    // The resolution sets the unit of the writer's width and height, from which nextPage derives
    // its scale; the paper size does not depend on it.
    pdfWriter->setResolution(1200);
    pdfWriter->setTitle(QString::fromStdString(pageView->shownScore()->title));
    pdfWriter->setCreator(tavlo::programNameAndVersion());
    const QSizeF size = tavlo::exportPageSizeMm(pageView->shownScore()->document.value("song", Json::object()));
    // Size and margins are set before the painter begins, because they must already hold for the
    // first page.
    pdfWriter->setPageSize(QPageSize(size, QPageSize::Millimeter));
    pdfWriter->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!painter.begin(pdfWriter.get()))
        stopWith(QStringLiteral("Could not start PDF export."));
}

void PageExportDialog::startPngPage()
{
    // Each page is encoded on a pool thread while the next is painted: up to
    // one page per pool thread at once (bounded, each holds its image).
    const int inFlight = pagesPainted - pagesDone;
    // With 5 pages painted and 2 encoded, 3 are in flight; a limit of 4 allows one more, a limit
    // of 3 does not.
    const int limit = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 8);
    if (pagesPainted >= pageCount() || inFlight >= limit)
        return;  // an encoder's end paints the next page
    tavlo::PageImage page = tavlo::renderPageImage(*pageView, static_cast<std::size_t>(pagesPainted));
    if (page.image.isNull())
        stopWith(page.error);
    auto encoder = std::make_unique<QFutureWatcher<QString>>();
    QFutureWatcher<QString>* raw = encoder.get();
    connect(raw, &QFutureWatcher<QString>::finished, this, [this, raw] { onPngEncoded(raw); });
    // The task holds the folder by shared pointer, so the folder outlives a dialog that is closed
    // during the encoding.
    raw->setFuture(QtConcurrent::run(
        [folder = temporaryFolder](const QImage& image, int index) { return writePngPage(image, *folder, index); },
        std::move(page.image), pagesPainted));
    encoders.push_back(std::move(encoder));
    ++pagesPainted;
    // Going through the timer lets the dialog handle events, Cancel among them, between two pages.
    pageTimer.start(1);
}

// Hands all pages to a small pool that paints and encodes them. False means that nothing was
// started and the caller must paint page by page.
bool PageExportDialog::startPngPages()
{
    if (!pageView->prepareConcurrentPainting())
        return false;
    // The pool threads read the process-wide styles: the snapshot stays in
    // place until the last page is painted.
    tavlo::waitForScoreTextStylesReaders();
    stylesOutsidePainting = tavlo::scoreTextStyles;
    tavlo::scoreTextStyles = styleSnapshot;
    snapshotInstalled = true;
    QList<int> indices;
    for (int i = 0; i < pageCount(); ++i)
        indices.push_back(i);
    // A bare pointer is enough for the view and the canvases as well, since endPngPages waits for
    // the tasks before the dialog lets go of them.
    ScorePage* view = pageView.get();
    // The tasks are waited for before the folder goes (endPngPages).
    const QTemporaryDir* folder = temporaryFolder.get();
    canvases = std::make_shared<PageCanvases>();
    PageCanvases* pool = canvases.get();
    pngPages = std::make_unique<QFutureWatcher<QString>>();
    // Progress signals may be merged, so the reported count is taken over and not counted up. The
    // label after the last page is left to onPngPagesDone.
    connect(pngPages.get(), &QFutureWatcher<QString>::progressValueChanged, this, [this](int done) {
        pagesDone = done;
        progressBar->setValue(pagesDone);
        if (pagesDone < pageCount())
            progressLabel->setText(
                QStringLiteral("Exporting page %1 of %2\u2026").arg(pagesDone + 1).arg(pageCount()));
    });
    connect(pngPages.get(), &QFutureWatcher<QString>::finished, this, &PageExportDialog::onPngPagesDone);
    // A few pages at once: each is megabytes of pixels that go through
    // memory as they are painted and again as their colours are counted;
    // more pages at once contend for the memory, each costing more CPU
    // (and holding its image), while the export gains little time.
    pngPagePool = std::make_unique<QThreadPool>();
    pngPagePool->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 3));
    // The results keep the order of the indices whichever page ends first; onPngPagesDone depends
    // on that.
    pngPages->setFuture(QtConcurrent::mapped(pngPagePool.get(), indices, [view, folder, pool](int index) -> QString {
        tavlo::ConcurrentPaintScope scope;
        tavlo::PageImage page = tavlo::renderPageImage(*view, static_cast<std::size_t>(index), 0.0, pool->take());
        if (page.image.isNull())
            return page.error;
        QString error = writePngPage(page.image, *folder, index);
        // Given back only after the file is written, because the next task to take the image
        // paints over it.
        pool->give(std::move(page.image));
        return error;
    }));
    // Gives the style table a means of waiting for these tasks, so that nobody exchanges the
    // styles while a page is being painted.
    tavlo::setScoreTextStylesReaders([future = pngPages->future()]() mutable { future.waitForFinished(); });
    pagesPainted = pageCount();
    return true;
}

void PageExportDialog::onPngPagesDone()
{
    // A cancelled batch has no complete set of results to judge.
    if (!pngPages || pngPages->isCanceled())
        return;
    QString error;
    try {
        // The first page's error in page order.
        for (const QString& result : pngPages->future().results())
            if (!result.isEmpty()) {
                error = result;
                break;
            }
    } catch (const std::exception& thrown) {
        error = QString::fromUtf8(thrown.what());
    } catch (...) {
        error = QStringLiteral("Could not encode the PNG image.");
    }
    // The styles are put back before the outcome is shown or any file is moved.
    endPngPages();
    if (!error.isEmpty()) {
        stop(error);
        return;
    }
    // Set outright, since the last progress signal need not have arrived. The timer restarted by
    // the next call then makes nextPage finish the export.
    pagesDone = pageCount();
    pageProgressText();
}

// May be called repeatedly: after the last page, when the dialog finishes and from the destructor.
// Later calls find nothing left to wait for or to restore.
void PageExportDialog::endPngPages()
{
    if (pngPages) {
        // Disconnected first, so that cancelling does not come back through onPngPagesDone. Pages
        // not yet begun are dropped, but those being painted run to their end and have to be
        // waited for.
        pngPages->disconnect(this);
        pngPages->cancel();
        pngPages->waitForFinished();
    }
    if (canvases)
        canvases->clear();
    if (snapshotInstalled) {
        tavlo::waitForScoreTextStylesReaders();
        // Styles applied meanwhile (the preferences) stay.
        const auto same = [](const tavlo::ScoreTextStyles& a, const tavlo::ScoreTextStyles& b) {
            return std::equal(a.begin(), a.end(), b.begin(), [](const tavlo::ScoreTextStyle& x, const tavlo::ScoreTextStyle& y) {
                return x.family == y.family && x.pointSize == y.pointSize && x.bold == y.bold && x.italic == y.italic
                       && x.color == y.color;
            });
        };
        if (same(tavlo::scoreTextStyles, styleSnapshot))
            tavlo::scoreTextStyles = stylesOutsidePainting;
        snapshotInstalled = false;
    }
}

// Encoders may end in any order, so pages are counted here and not identified. Each end also
// restarts the timer, which lets the next page be painted if startPngPage was at its limit.
void PageExportDialog::onPngEncoded(QFutureWatcher<QString>* encoder)
{
    QString error;
    try {
        error = encoder->result();
    } catch (...) {
        error = QStringLiteral("Could not encode the PNG image.");
    }
    if (!error.isEmpty()) {
        stop(error);
        return;
    }
    ++pagesDone;
    pageProgressText();
}

// Besides the display this drives the export, since the timer started at the end brings the next
// page or the finish. With 3 of 10 pages done the label names page 4.
void PageExportDialog::pageProgressText()
{
    progressBar->setValue(pagesDone);
    if (pagesDone < pageCount())
        progressLabel->setText(QStringLiteral("Exporting page %1 of %2\u2026").arg(pagesDone + 1).arg(pageCount()));
    else
        progressLabel->setText(png ? QStringLiteral("Finishing PNG export\u2026") : QStringLiteral("Finishing PDF\u2026"));
    pageTimer.start(1);
}

// The index counts from 0 and the names from 1. For "song.png" three pages give "song-1.png" to
// "song-3.png", while a single page keeps the chosen name.
QString PageExportDialog::pngFileName(int index) const
{
    if (pageCount() == 1)
        return target.filePath();
    return target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral("-%1.png").arg(index + 1));
}

// Moves the pages from the temporary folder to their names. False with errorText set is a failure;
// false without it means the user said no.
bool PageExportDialog::finishPng()
{
    const int pages = pageCount();
    std::set<QString> replace;
    if (pages >= 2) {
        // All names are examined before any file is moved, so a refusal at this stage leaves the
        // folder as it was.
        for (int i = 0; i < pages; ++i) {
            const QFileInfo name(pngFileName(i));
            // exists() follows links and is false for one whose target is gone, so links are
            // tested separately.
            if (!name.exists() && !name.isSymLink())
                continue;
            if (name.isSymLink() || !name.isFile()) {
                errorText = QStringLiteral("Cannot overwrite ") + name.fileName();
                return false;
            }
            replace.insert(name.filePath());
        }
    }
    if (!replace.empty()) {
        QStringList listed;
        for (const QString& path : replace) {
            // At most five names are listed; with seven files the text ends in "and 2 more".
            if (listed.size() == 5)
                break;
            listed << path;
        }
        QString details = listed.join(QLatin1Char('\n'));
        if (replace.size() > 5)
            details += QStringLiteral("\n\u2026and %1 more").arg(replace.size() - 5);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Export PNG"),
                        QStringLiteral("Replace %1 existing PNG file(s)?").arg(replace.size()),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(details);
        // Cancel is the default, so that a hasty Enter does not overwrite files.
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Yes)
            return false;
    }
    for (int i = 0; i < pages; ++i) {
        const QString source = temporaryFolder->filePath(QString::number(i));
        const QString name = pngFileName(i);
        bool moved = false;
        if (pages == 1 || replace.count(name)) {
            // Replaces a link itself, never the file it points to.
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(name).toStdString(),
                                    error);
            moved = !error;
        } else {
            // QFile::rename refuses an existing name, so a file that appeared after the check
            // above is not overwritten without a question.
            moved = QFile::rename(source, name);
        }
        if (!moved) {
            // The index is also the number of pages already moved: a failure at i = 3 of 8 reports
            // 3 of 8.
            errorText = QStringLiteral("Could not save ") + QFileInfo(name).fileName() + QStringLiteral(". ") +
                        QString::number(i) + QStringLiteral(" of ") + QString::number(pages) +
                        QStringLiteral(" pages saved.");
            return false;
        }
    }
    return true;
}

// --- The export commands ---------------------------------------------------------

namespace tavlo::files {

void ScoreSession::exportPages(bool png)
{
    // One export of each kind may run, so a PNG and a PDF export can go side by side. The guarded
    // pointer becomes null when its dialog is deleted, which allows the next one.
    QPointer<PageExportDialog>& running = png ? pngExport : pdfExport;
    if (running) {
        running->showNormal();
        running->raise();
        running->activateWindow();
        return;
    }
    if (!score_)
        return;
    const QString kind = png ? QStringLiteral("PNG") : QStringLiteral("PDF");
    const QString filter = png ? QStringLiteral("PNG image (*.png)") : QStringLiteral("PDF document (*.pdf)");
    const QString path = chooseExportFile(QStringLiteral("Export ") + kind, kind.toLower(), filter);
    if (path.isEmpty())
        return;
    auto view = tavlo::exportPageView(*window.page, !png);
    auto* dialog = new PageExportDialog(png, path, std::move(view), window.widget);
    // Stored before the dialog is shown, because onPageExportFinished finds the dialog through
    // this pointer.
    running = dialog;
    connect(dialog, &QDialog::finished, this, [this, png](int result) { onPageExportFinished(result, png); });
    dialog->show();
}

PageExportDialog* ScoreSession::runningExport(bool png) const
{
    return png ? pngExport.data() : pdfExport.data();
}

void ScoreSession::onPageExportFinished(int result, bool png)
{
    const QString kind = png ? QStringLiteral("PNG") : QStringLiteral("PDF");
    // The guarded pointer still holds the dialog: it deletes itself after
    // its finished signal.
    PageExportDialog* dialog = runningExport(png);
    if (!dialog)
        return;
    // Several PNG files are reported by their count and folder, a single file by its full path.
    if (result == QDialog::Accepted) {
        if (dialog->png && dialog->pagesDone > 1)
            emit statusMessage(QStringLiteral("Exported %1 PNG files to %2")
                                 .arg(dialog->pagesDone)
                                 .arg(dialog->target.absolutePath()),
                             0);
        else
            emit statusMessage(QStringLiteral("Export complete: ") + dialog->target.filePath(), 0);
    } else if (!dialog->errorText.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Export ") + kind, dialog->errorText, QMessageBox::Ok,
                        window.widget);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } else {
        // Rejected without an error text, so the user ended the export; a brief status line is
        // enough.
        emit statusMessage(kind + QStringLiteral(" export cancelled"), 4000);
    }
}

}  // namespace tavlo::files
