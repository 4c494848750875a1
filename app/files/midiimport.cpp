// "File_Import_MIDI": read a Standard MIDI File in the background, let the
// user map its tracks in the import dialog, and install the built score as
// one undoable edit.

#include "files/scoresession.h"

#include "dialogs/midiimportdialog.h"
#include "dialogs/miditask.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "files/scorefileshost.h"
#include "midifile/midiimport.h"
#include "midifile/midireader.h"
#include "shell/patches.h"
#include "shell/preferences.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace tavlo::files {

void ScoreSession::importMidi()
{
    QFileDialog chooser(window.widget, QStringLiteral("Import MIDI"), importFolder(),
                        QStringLiteral("MIDI files (*.mid *.midi);;All files (*)"));
    chooser.setObjectName(QStringLiteral("MidiImportFileDialog"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().first();
    // The folder is noted before the file is read, so a file that turns out unreadable does not
    // lose the place the user browsed to.
    rememberImportFolder(path);

    // A read failure leaves through the command's own error box.
    std::optional<tavlo::midiImport::File> file = tavlo::dialogs::runMidiTask(
        window.widget, QStringLiteral("Reading MIDI file\u2026"), [path] {
            tavlo::midiImport::File read = tavlo::midiImport::readFile(path);
            // The track count is checked inside the task, so that it is settled before the import
            // dialog is built from the file.
            tavlo::midiImport::requireImportableTrackCount(read);
            return read;
        });
    if (!file)
        return;

    tavlo::Json templateDocument = tavlo::editing::newScoreDocument();
    // The title starts as the file name up to its last dot: "my.song.mid" gives "my.song".
    templateDocument["song"]["title"] = QFileInfo(path).completeBaseName().toStdString();
    std::array<QStringList, 4> programNames;
    const tavlo::PatchCatalogue* patchCatalogue = host->patchList();
    const Preferences& preferences = *window.preferences;
    // Each port gets the program names of its preferred patch, or of the catalogue's first entry
    // when that patch is not found. Without a catalogue, or with an empty one, the list stays
    // empty.
    for (size_t port = 0; port < programNames.size(); ++port) {
        const tavlo::PatchEntry* entry =
            patchCatalogue ? patchCatalogue->find(preferences.playbackPatches[port]) : nullptr;
        if (!entry && patchCatalogue && !patchCatalogue->entries.isEmpty())
            entry = &patchCatalogue->entries.first();
        if (entry)
            programNames[port] = entry->programNames;
    }
    // The file, the template and the names are moved into the dialog and must not be used here
    // afterwards.
    tavlo::dialogs::MidiImport dialog(std::move(*file), std::move(templateDocument), std::move(programNames),
                                      QString(*window.settingsFile), window.widget);
    dialog.audition = [this](const std::vector<int>& pitches, int port, int channel, int program, int bank,
                             bool twelveString) {
        host->auditionPitches(QList<int>(pitches.begin(), pitches.end()), port, channel, program, bank, twelveString);
    };
    // An accepted dialog that built no score changes nothing either.
    if (dialog.exec() != QDialog::Accepted || !dialog.score)
        return;

    // The edit is handed over with a size: the larger of the old and new documents plus 128. With
    // 5000 bytes open and 8000 imported that is 8128; without an open score the old size counts as
    // 0.
    const std::size_t current = score_ ? tavlo::editing::jsonByteSize(score_->document) : 0;
    host->importScore(QStringLiteral("Import MIDI"), dialog.score,
                      std::max<std::uint64_t>(current, dialog.scoreBytes) + 128);
    host->focusEditor();
}

}  // namespace tavlo::files
