// Printing, print preview and the file-format commands of the File menu.

#include "files/scoresession.h"

#include "dialogs/asciiexport.h"
#include "dialogs/formatdialog.h"
#include "files/pageexport.h"
#include "files/scorefileshost.h"
#include "shell/application.h"
#include "view/pageimage.h"
#include "view/scorepage.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <exception>
#include <stdexcept>

namespace {

// Exception texts and file names reach this box as they are, so plain text keeps characters such
// as < and & visible instead of having them read as markup.
void menuCommandWarning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Menu command"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

namespace tavlo::files {

// Draws the selected pages on `target`, one sheet per laid-out page. It reports failure by
// throwing, and onPrintRequested turns that into a warning box.
void ScoreSession::printScore(QPrinter* target, int track)
{
    std::unique_ptr<ScorePage> view = tavlo::exportPageView(*window.page, true);
    // Only the track comes from the caller; bar, voice, beat and string stay where the view has
    // them. The cursor is moved on this local view, so the window's own cursor does not jump while
    // printing.
    view->setCursor({track, view->editCursor().bar, view->editCursor().voice, view->editCursor().beat, view->editCursor().string});
    view->relayout(false, -1);
    QPainter painter;
    if (!painter.begin(target))
        throw std::runtime_error("Could not start printing.");
    const auto [first, end] =
        tavlo::printPageRange(target->fromPage(), target->toPage(), static_cast<int>(view->pageRects().size()));
    // The range is half-open: first 1 and end 3 draw indices 1 and 2, with one newPage between
    // them. QPainter::begin has already opened the first sheet, so asking for a new one at `first`
    // would leave a blank sheet in front.
    for (int i = first; i < end; ++i) {
        if (i > first && !target->newPage()) {
            painter.end();
            throw std::runtime_error("Could not start the next printed page.");
        }
        const QRectF area = target->pageRect(QPrinter::DevicePixel);
        const QRectF page = view->pageRects()[static_cast<std::size_t>(i)];
        // The smaller ratio keeps the whole page on the sheet without distorting it. An area of
        // 2400 x 3000 and a page of 1000 x 1500 give ratios 2.4 and 2, so s is 2; the page becomes
        // 2000 wide and gets 200 on its left, while vertically it stays at the top.
        const double s = std::min(area.width() / page.width(), area.height() / page.height());
        painter.save();
        painter.translate(area.x() + (area.width() - page.width() * s) * 0.5, area.y());
        painter.scale(s, s);
        // The transform set last acts first: the page's corner moves to the origin, is then scaled
        // and then placed on the sheet. The clip is given in the same score coordinates and keeps
        // neighbouring pages off this sheet. save and restore stop the transforms from adding up
        // over the pages.
        painter.translate(-page.topLeft());
        painter.setClipRect(page, Qt::ReplaceClip);
        view->render(&painter, page);
        painter.restore();
    }
    painter.end();
}

// Slot for the preview dialog, which may ask for the pages again whenever its settings change;
// each request lays out and draws afresh. Exceptions end here because they must not pass through
// Qt's signal delivery.
void ScoreSession::onPrintRequested(QPrinter* target, int track)
{
    try {
        printScore(target, track);
    } catch (const std::exception& error) {
        menuCommandWarning(window.widget, QString::fromUtf8(error.what()));
    }
}

// Serves three commands: File_PrintSetup, File_Print and, for any other id, the preview.
void ScoreSession::printCommand(const QString& id)
{
    // The printer outlives the command, so choices made in the setup dialog are still there for
    // the next print.
    if (!pagePrinter) {
        pagePrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        pagePrinter->setCreator(tavlo::programNameAndVersion());
    }
    QPrinter* const printer = pagePrinter.get();
    if (id == QLatin1String("File_PrintSetup")) {
        // The page setup dialog serves installed (CUPS) printers only; without
        // one the printer falls back to PDF output, which it refuses.
        if (printer->outputFormat() != QPrinter::NativeFormat) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Print Setup"),
                            QStringLiteral("No printer is installed, so there is no page setup to change."),
                            QMessageBox::Ok, window.widget);
            box.setObjectName(QStringLiteral("PrintSetupDialog"));
            box.setInformativeText(
                QStringLiteral("Print and Print Preview can still save the score as a PDF file; its pages take "
                               "the score's page size."));
            box.exec();
            return;
        }
        QPageSetupDialog dialog(printer, window.widget);
        dialog.setObjectName(QStringLiteral("PrintSetupDialog"));
        dialog.exec();
        return;
    }
    const tavlo::Json& song = score_->document.at("song");
    // Set again on each print or preview, so the score's page size replaces the one chosen in the
    // setup dialog. Zero margins let the page rectangle that printScore fits into span the sheet.
    printer->setPageSize(QPageSize(tavlo::exportPageSizeMm(song), QPageSize::Millimeter));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Read once and captured below, so repeated paint requests all print the same track.
    const int track = window.page->editCursor().track;
    const bool print = id == QLatin1String("File_Print");
    QPrintPreviewDialog dialog(printer, window.widget);
    dialog.setObjectName(print ? QStringLiteral("PrintDialog") : QStringLiteral("PrintPreviewDialog"));
    if (print)
        dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.resize(print ? QSize(1000, 750) : QSize(900, 700));
    // Must be connected before exec, since the preview gets its pages only through this signal.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, track](QPrinter* p) { onPrintRequested(p, track); });
    dialog.exec();
}

void ScoreSession::asciiExportCommand()
{
    // The dialog reads the score while it runs.
    const std::shared_ptr<tavlo::Score> held = score_;
    tavlo::dialogs::AsciiExport dialog(held->document.at("song"), window.page->editCursor().track,
                                       window.widget, suggestedExportPath(QStringLiteral("txt")));
    dialog.exec();
}

void ScoreSession::formatDialogCommand(const QString& id, const QString& suffix)
{
    // The extra reference keeps the document alive during the dialog's event loop, even if score_
    // is replaced meanwhile.
    const std::shared_ptr<tavlo::Score> held = score_;
    const QAction* action = window.actions->value(id);
    // An id without an action yields a null pointer here, and the id itself then serves as the
    // text.
    tavlo::dialogs::FormatDialog dialog(id, action ? action->text() : id, held->document.at("song"),
                                        window.page->editCursor().track, false, window.widget);
    dialog.path->setText(suggestedExportPath(suffix));
    dialog.exec();
}

}  // namespace tavlo::files
