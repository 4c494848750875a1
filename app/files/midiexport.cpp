// "File_Export_MIDI": the export dialog, the target file and the export task.

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"

#include "midifile/exportmididialog.h"
#include "midifile/midiexport.h"
#include "mainwindow/pageexport.h"

#include <QFutureWatcher>
#include <QMessageBox>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

void showExportWarning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("MIDI export"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void MainWindow::exportMidi()
{
    tavlo::recordCall(QStringLiteral("exportMidi"));
    if (!session.score)
        return;
    if (session.midiExportWatcher()) {
        statusBar()->showMessage(QStringLiteral("MIDI export already in progress"));
        return;
    }
    // The dialog's rows describe this score; the job is built from it too,
    // whatever happens to the window's score while the dialogs are open.
    const std::shared_ptr<const tavlo::Score> source = session.score;

    using namespace tavlo::midiExport;
    ExportMidiDialog dialog(*source, readExportOptions(settingsFile), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path =
        chooseExportFile(QStringLiteral("Export MIDI"), QStringLiteral("mid"), QStringLiteral("MIDI file (*.mid)"));
    if (path.isEmpty())
        return;

    try {
        const ExportOptions options = dialog.options();
        ExportJob job;
        job.score = tavlo::copyScoreHeader(*source);
        job.score.tracks = source->tracks;
        job.trackOptions = dialog.trackOptions();
        job.exportFlags = dialog.exportFlags();
        job.drumMapName = options.drumMap;
        job.splitUnmapped = options.splitUnmapped;
        job.alwaysClean = options.alwaysClean;
        job.alwaysShreddage = options.alwaysShreddage;
        job.alwaysSplit = options.alwaysSplit;
        job.includeMarkers = options.includeMarkers;
        job.drumMap = dialog.selectedDrumMap();
        job.path = path;

        auto* watcher = new QFutureWatcher<QString>(this);
        watcher->setObjectName(QStringLiteral("MidiExportWatcher"));
        session.setMidiExportWatcher(watcher);
        connect(watcher, &QFutureWatcher<QString>::finished, this,
                [this, watcher, path, options] { exportMidiFinished(watcher, path, options); });
        statusBar()->showMessage(QStringLiteral("Exporting MIDI\u2026"));
        // The task owns its copy of the job and touches no widget.
        watcher->setFuture(QtConcurrent::run(&exportScore, std::move(job)));
    } catch (const std::exception& error) {
        if (QFutureWatcher<QString>* running = session.midiExportWatcher())
            running->deleteLater();
        session.setMidiExportWatcher(nullptr);
        showExportWarning(this, QString::fromUtf8(error.what()));
    }
}

void MainWindow::exportMidiFinished(QFutureWatcher<QString>* watcher, const QString& path,
                                    const tavlo::midiExport::ExportOptions& options)
{
    session.setMidiExportWatcher(nullptr);
    watcher->deleteLater();
    const QString error = watcher->result();
    if (!error.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("MIDI export failed"));
        showExportWarning(this, error);
        return;
    }
    tavlo::midiExport::writeExportOptions(settingsFile, options);
    statusBar()->showMessage(QStringLiteral("MIDI exported: ") + path);
}
