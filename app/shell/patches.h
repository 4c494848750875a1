#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavlo {

// One sound set: its name and the 128 program names, index = MIDI program.
struct PatchEntry {
    QString name;
    QStringList programNames;
};

// The instrument patch sets known to the program, "General MIDI" first.
// Names are unique (exact comparison).
struct PatchCatalogue {
    QList<PatchEntry> entries;
    QString userFolder;  // folder of the settings file + "/gpp"

    // The entry of exactly this name, or null.
    const PatchEntry* find(const QString& name) const;
};

// Largest patch file accepted, in bytes.
inline constexpr qint64 maxPatchFileBytes = 262144;

// Parses the text of a ".gpp" patch file: exactly 128 lines, one program name
// per line (an empty line names "Program <n>"). Throws std::runtime_error.
QStringList parsePatchFile(const QByteArray& bytes);

// The 128 names of a patch file, through a per-thread cache keyed by path,
// modification time and size. Throws std::runtime_error.
QStringList loadPatchFile(const QFileInfo& file);

// Inserts a set, or replaces the names of the set of that name in place.
void insertPatch(QList<PatchEntry>& entries, const QString& name, const QStringList& programNames);

// Adds every readable "*.gpp" file of a folder (name order, case ignored)
// under its complete base name; unreadable files are skipped.
void addPatchFolder(PatchCatalogue& catalogue, const QString& folder);

// The catalogue: "General MIDI" from assetsDir + "gpp/General MIDI.gpp", then
// the other shipped sets, then the user's sets beside the settings file.
// Throws std::runtime_error when the General MIDI file cannot be read.
PatchCatalogue patchCatalogue(const QString& assetsDir, const QString& settingsFile);

// The same on the heap, owned by the caller.
PatchCatalogue* newPatchCatalogue(const QString& assetsDir, const QString& settingsFile);

// What an import added: the catalogue name, and the file it wrote (empty when
// the same 128 names were in the catalogue already and nothing was written).
struct PatchImport {
    QString name;
    QString createdFile;
};

// Copies a patch file into the catalogue's user folder under a unique name
// ("Rock", "Rock (2)", ...; "Custom" for a file without a base name) and adds
// it to the catalogue. The name is always one plain path component. Throws
// std::runtime_error with the reader's or the parser's text, "Could not create
// the patch folder." or "Could not save the patch file.".
PatchImport importPatchFile(PatchCatalogue& catalogue, const QString& file);

// The lines of the shipped General MIDI file (assetsDir + "gpp/General
// MIDI.gpp"), read whole without the cache and trimmed, with no count check:
// a final line break gives an empty last entry. Empty when the file cannot
// be opened. The first form reads the program's own assets folder.
QStringList generalMidiPatchNames();
QStringList generalMidiPatchNames(const QString& assetsDir);

}  // namespace tavlo
