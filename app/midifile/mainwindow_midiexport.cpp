/*
 * Asks for a target path, then renders and writes the open score as a MIDI file on a worker
 * thread. The job carries its own copy of the score, so edits made meanwhile do not reach the
 * file. A named watcher, a child of the window, brings the error text back and marks an export as
 * running.
 */
#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

#include "midifile/midiexport.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>

void MainWindow::exportMidi()
{
    tavlo::recordCall(QStringLiteral("exportMidi"));
    if (!score)
        return;
    // At most one export at a time.
    if (findChild<QFutureWatcher<QString>*>(QStringLiteral("MidiExportWatcher")))
        return;
    const QString path = QFileDialog::getSaveFileName(this, tr("Export MIDI"), QString(),
                                                      tr("MIDI files (*.mid *.midi)"));
    if (path.isEmpty())
        return;

    tavlo::midiExport::ExportJob job;
    job.score = *score;
    job.trackOptions.resize(job.score.tracks.size());
    job.exportFlags.assign(job.score.tracks.size(), true);
    job.path = path;

    auto* watcher = new QFutureWatcher<QString>(this);
    watcher->setObjectName(QStringLiteral("MidiExportWatcher"));
    // Connected before the future is set, so that the end of a very short export is not missed.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, path] {
        const QString error = watcher->result();
        watcher->deleteLater();
        // Deletion waits for the event loop, so clearing the name lets a new export start at once.
        watcher->setObjectName(QString());
        if (error.isEmpty()) {
            statusBar()->showMessage(QStringLiteral("MIDI exported: %1").arg(path));
            return;
        }
        statusBar()->clearMessage();
        QMessageBox box(QMessageBox::Warning, tr("Export MIDI"), error, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
    statusBar()->showMessage(QStringLiteral("Exporting MIDI\u2026"));
    watcher->setFuture(QtConcurrent::run([job] { return tavlo::midiExport::exportScore(job); }));
}
