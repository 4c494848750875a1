#pragma once

// Export of the laid-out pages to one PDF file or one PNG image per page:
// a modeless dialog that draws one page per timer step on a private copy of
// the score and of the score view taken when the export starts.

#include "model/score.h"
#include "shell/textstyles.h"

#include <QDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QLabel;
class QPdfWriter;
class QProgressBar;
class QThreadPool;
class QTemporaryDir;
class ScorePage;

namespace tavlo {

// A new score with the source's title, artist, tempo and bar count, no typed
// tracks, and {"song": {"tracks": [...]}} holding each track object of the
// source without its "measures".
Score copyScoreHeader(const Score& source);

// The page size a PDF or a printer uses for a song's page setup: "pageSize"
// in millimetres, held to 50..2000 mm like the layout holds it.
QSizeF exportPageSizeMm(const Json& song);

// The page indices [first, end) a printer's from/to pages select of `pages`.
std::pair<int, int> printPageRange(int fromPage, int toPage, int pages);

}  // namespace tavlo

class PageCanvases;

class PageExportDialog : public QDialog {
public:
    // Takes ownership of `pageView` (which shares the window's score) and
    // installs a private copy of that score in it; starts at once.
    PageExportDialog(bool png, const QString& path, std::unique_ptr<ScorePage> pageView, QWidget* parent);
    ~PageExportDialog() override;

    void nextPage();
    void start();
    void startPdf();
    void startPngPage();
    void onPngEncoded(QFutureWatcher<QString>* encoder);
    bool finishPng();
    void pageProgressText();
    QString pngFileName(int index) const;

    int pageCount() const;
    bool png = false;
    QFileInfo target;
    QString errorText;
    int pagesDone = 0;

private:
    void stop(const QString& error);
    // PNG pages of a page view that can be painted on several threads: one
    // pool task per page paints and encodes it; the progress counts the
    // pages done. Returns false when the view must be painted page by page.
    bool startPngPages();
    void onPngPagesDone();
    void endPngPages();
    // The threads of those tasks, a few pages at once.
    std::unique_ptr<QThreadPool> pngPagePool;
    std::unique_ptr<QFutureWatcher<QString>> pngPages;
    // The page images the pool tasks paint over, freed here when they end.
    std::shared_ptr<PageCanvases> canvases;
    // The process-wide text styles while pool threads paint with the snapshot.
    tavlo::ScoreTextStyles stylesOutsidePainting;
    bool snapshotInstalled = false;
    std::shared_ptr<QTemporaryDir> temporaryFolder;
    // PNG pages are painted one per timer step and encoded on the thread
    // pool, several at once; each encoder writes its page's own file.
    std::vector<std::unique_ptr<QFutureWatcher<QString>>> encoders;
    int pagesPainted = 0;
    std::unique_ptr<ScorePage> pageView;
    tavlo::ScoreTextStyles styleSnapshot;
    QSaveFile outputFile;
    std::unique_ptr<QPdfWriter> pdfWriter;
    QPainter painter;
    QTimer pageTimer;
    QLabel* progressLabel = nullptr;
    QProgressBar* progressBar = nullptr;
};
