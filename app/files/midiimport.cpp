// "File_Import_MIDI": read a Standard MIDI File in the background, let the
// user map its tracks in the import dialog, and install the built score as
// one undoable edit.

#include "mainwindow/mainwindow.h"

#include "dialogs/midiimportdialog.h"
#include "dialogs/miditask.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "midifile/midiimport.h"
#include "midifile/midireader.h"
#include "shell/patches.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

void MainWindow::importMidi()
{
    QFileDialog chooser(this, QStringLiteral("Import MIDI"), importFolder(),
                        QStringLiteral("MIDI files (*.mid *.midi);;All files (*)"));
    chooser.setObjectName(QStringLiteral("MidiImportFileDialog"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().first();
    rememberImportFolder(path);

    // A read failure leaves through the command's own error box.
    std::optional<tavlo::midiImport::File> file = tavlo::dialogs::runMidiTask(
        this, QStringLiteral("Reading MIDI file\u2026"), [path] {
            tavlo::midiImport::File read = tavlo::midiImport::readFile(path);
            tavlo::midiImport::requireImportableTrackCount(read);
            return read;
        });
    if (!file)
        return;

    tavlo::Json templateDocument = tavlo::editing::newScoreDocument();
    templateDocument["song"]["title"] = QFileInfo(path).completeBaseName().toStdString();
    std::array<QStringList, 4> programNames;
    for (size_t port = 0; port < programNames.size(); ++port) {
        const tavlo::PatchEntry* entry =
            patchCatalogue ? patchCatalogue->find(preferences.playbackPatches[port]) : nullptr;
        if (!entry && patchCatalogue && !patchCatalogue->entries.isEmpty())
            entry = &patchCatalogue->entries.first();
        if (entry)
            programNames[port] = entry->programNames;
    }
    tavlo::dialogs::MidiImport dialog(std::move(*file), std::move(templateDocument), std::move(programNames),
                                      QString(settingsFile), this);
    dialog.audition = [this](const std::vector<int>& pitches, int port, int channel, int program, int bank,
                             bool twelveString) {
        auditionPitches(QList<int>(pitches.begin(), pitches.end()), port, channel, program, bank, twelveString);
    };
    if (dialog.exec() != QDialog::Accepted || !dialog.score)
        return;

    const std::size_t current = session.score ? tavlo::editing::jsonByteSize(session.score->document) : 0;
    session.undoStack.push(wholeScoreCommand(QStringLiteral("Import MIDI"), dialog.score, QString(),
                                     std::max<std::uint64_t>(current, dialog.scoreBytes) + 128));
    focusEditor();
}
