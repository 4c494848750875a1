// "File_Export_MIDI": the export dialog, the target file and the export task.

#include "files/scoresession.h"

#include "files/pageexport.h"
#include "files/scorefileshost.h"
#include "midifile/exportmididialog.h"
#include "midifile/midiexport.h"
#include "shell/calllog.h"

#include <QFutureWatcher>
#include <QMessageBox>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

// The text is shown as plain text, so that angle brackets in an error or a path appear as typed
// and are not taken for markup.
void showExportWarning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("MIDI export"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

namespace tavlo::files {

void ScoreSession::exportMidi()
{
    tavlo::recordCall(QStringLiteral("exportMidi"));
    if (!score_)
        return;
    // The registered watcher doubles as the running flag: it is set just before the task starts
    // and cleared by exportMidiFinished or by the error path below.
    if (midiExportWatcher()) {
        emit statusMessage(QStringLiteral("MIDI export already in progress"), 0);
        return;
    }
    // The dialog's rows describe this score; the job is built from it too,
    // whatever happens to the window's score while the dialogs are open.
    const std::shared_ptr<const tavlo::Score> source = score_;

    using namespace tavlo::midiExport;
    ExportMidiDialog dialog(*source, readExportOptions(*window.settingsFile), window.widget);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path =
        chooseExportFile(QStringLiteral("Export MIDI"), QStringLiteral("mid"), QStringLiteral("MIDI file (*.mid)"));
    if (path.isEmpty())
        return;

    try {
        const ExportOptions options = dialog.options();
        ExportJob job;
        // The header copy leaves out the typed tracks and drops each track's bars from the
        // document, so the tracks are assigned separately on the next line.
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

        auto* watcher = new QFutureWatcher<QString>(window.widget);
        watcher->setObjectName(QStringLiteral("MidiExportWatcher"));
        // Registered before the task starts, so that a throw from a later step still lets the
        // catch block find the watcher and delete it.
        setMidiExportWatcher(watcher);
        // Connected before setFuture, so that even a very short task cannot finish unnoticed. Path
        // and options are captured by value because the dialog is gone by then.
        connect(watcher, &QFutureWatcher<QString>::finished, this,
                [this, watcher, path, options] { exportMidiFinished(watcher, path, options); });
        emit statusMessage(QStringLiteral("Exporting MIDI\u2026"), 0);
        // The task owns its copy of the job and touches no widget.
        watcher->setFuture(QtConcurrent::run(&exportScore, std::move(job)));
    } catch (const std::exception& error) {
        if (QFutureWatcher<QString>* running = midiExportWatcher())
            running->deleteLater();
        setMidiExportWatcher(nullptr);
        showExportWarning(window.widget, QString::fromUtf8(error.what()));
    }
}

void ScoreSession::exportMidiFinished(QFutureWatcher<QString>* watcher, const QString& path,
                                    const tavlo::midiExport::ExportOptions& options)
{
    // Cleared first: the warning box below runs its own event loop, and a new export may be
    // started from there.
    setMidiExportWatcher(nullptr);
    // The deletion waits for the event loop, so the result can still be read on the next line.
    watcher->deleteLater();
    const QString error = watcher->result();
    // An empty string is the task's sign of success.
    if (!error.isEmpty()) {
        emit statusMessage(QStringLiteral("MIDI export failed"), 0);
        showExportWarning(window.widget, error);
        return;
    }
    // The dialog's choices are stored only once a file was written; a failed or abandoned export
    // leaves the earlier settings in place.
    tavlo::midiExport::writeExportOptions(*window.settingsFile, options);
    emit statusMessage(QStringLiteral("MIDI exported: ") + path, 0);
}

}  // namespace tavlo::files
