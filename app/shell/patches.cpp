/*
 * Builds the catalogue of sound sets from text files and copies new files into the user's folder.
 * Bytes come from readPatchBytes, which bounds them, and go to parsePatchFile, which decodes and
 * checks them; loadPatchFile puts a per-thread cache in front of both. patchCatalogue applies its
 * sources in order, and because insertPatch replaces in place, a later set of the same name
 * overrides the names but keeps the position. generalMidiPatchNames stands apart and reads its
 * file without cache or checks.
 */
#include "shell/patches.h"

#include "shell/assets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace tavlo {

namespace {

constexpr int programCount = 128;
constexpr qsizetype cacheCapacity = 256;

struct CachedPatchFile {
    QDateTime modified;
    qint64 size = 0;
    QStringList names;
    quint64 lastUse = 0;
};

// Per thread, so that no lock is needed; bounded by dropping the entry that
// was looked up least recently.
struct PatchFileCache {
    QHash<QString, CachedPatchFile> files;
    // A counter of uses, not a time: the entry with the smallest lastUse is the oldest.
    quint64 clock = 0;

    void store(const QString& key, CachedPatchFile entry)
    {
        // Stamped before the insertion, so the new entry has the highest value and is not the one
        // evicted below.
        entry.lastUse = ++clock;
        files.insert(key, std::move(entry));
        while (files.size() > cacheCapacity) {
            auto oldest = files.begin();
            for (auto it = files.begin(); it != files.end(); ++it)
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            files.erase(oldest);
        }
    }
};

PatchFileCache& patchFileCache()
{
    thread_local PatchFileCache cache;
    return cache;
}

// At most one byte more than a patch file may hold (so that a longer file is
// refused, not cut), and only from a plain file: a FIFO or a device is opened
// without blocking and refused before anything is read.
QByteArray readPatchBytes(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Could not read the patch file.");
    struct stat info {};
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Could not read the patch file.");
    }
    QFile in;
    // From here on the QFile closes the descriptor, also when an exception leaves the function;
    // the exits above and the failure branch here close it by hand.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error("Could not read the patch file.");
    }
    QByteArray bytes = in.read(maxPatchFileBytes + 1);
    // A failed read also yields few or no bytes, so only the error state tells it from a short
    // file.
    if (in.error() != QFileDevice::NoError)
        throw std::runtime_error("Could not read the patch file.");
    return bytes;
}

}  // namespace

const PatchEntry* PatchCatalogue::find(const QString& name) const
{
    // The returned pointer points into the list and is valid only until the list changes.
    for (const PatchEntry& entry : entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

QStringList parsePatchFile(const QByteArray& bytes)
{
    if (bytes.size() > maxPatchFileBytes)
        throw std::runtime_error("Patch file is too large.");

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // Text that is not valid UTF-8 is taken as Latin-1, which accepts any byte: a lone 0xE9
    // becomes "é".
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Pairs go first; replacing single carriage returns first would turn each "\r\n" into two line
    // breaks and add an empty line after each name.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // One final line break is allowed: 128 names with it split into 129 parts and the last is
    // dropped. A second one leaves 129 lines and the file is refused. Empty lines elsewhere must
    // stay, as the position is the program number.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != programCount)
        throw std::runtime_error(
            "A GP5 patch file must contain exactly 128 lines, one name per MIDI program.");

    for (qsizetype i = 0; i < lines.size(); ++i) {
        lines[i] = lines[i].trimmed();
        // Numbered from 1, so the empty line at index 0 becomes "Program 1".
        if (lines[i].isEmpty())
            lines[i] = QStringLiteral("Program %1").arg(i + 1);
    }
    return lines;
}

QStringList loadPatchFile(const QFileInfo& file)
{
    const QString key = file.absoluteFilePath();
    // A fresh QFileInfo, because the caller's may hold cached file details from an earlier look.
    QFileInfo current(key);
    // Time and size are taken before the read. If the file changes in between, the entry carries
    // the old stamp and the next look-up normally reads again.
    const QDateTime modified = current.lastModified();
    const qint64 size = current.size();

    PatchFileCache& cache = patchFileCache();
    auto hit = cache.files.find(key);
    if (hit != cache.files.end()) {
        hit->lastUse = ++cache.clock;
        // A missing file has no valid time, so it never counts as a hit and goes on to the read,
        // which throws.
        if (modified.isValid() && modified == hit->modified && size == hit->size)
            return hit->names;
    }

    // Throws before anything is stored, so a failure is not cached.
    QStringList names = parsePatchFile(readPatchBytes(key));

    CachedPatchFile entry;
    entry.modified = modified;
    entry.size = size;
    entry.names = names;
    cache.store(key, std::move(entry));
    return names;
}

void insertPatch(QList<PatchEntry>& entries, const QString& name, const QStringList& programNames)
{
    for (PatchEntry& entry : entries) {
        if (entry.name == name) {
            entry.programNames = programNames;
            return;
        }
    }
    entries.append(PatchEntry{name, programNames});
}

void addPatchFolder(PatchCatalogue& catalogue, const QString& folder)
{
    const QDir dir(folder);
    // A missing folder is no error: the user's folder is created only by the first import.
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.gpp")}, QDir::Files,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        try {
            insertPatch(catalogue.entries, file.completeBaseName(), loadPatchFile(file));
        } catch (const std::exception&) {
            // A damaged or unreadable set is left out of the catalogue.
        }
    }
}

PatchCatalogue patchCatalogue(const QString& assetsDir, const QString& settingsFile)
{
    PatchCatalogue catalogue;
    catalogue.userFolder = QFileInfo(settingsFile).absolutePath() + QStringLiteral("/gpp");
    const QString shipped = QDir(assetsDir).filePath(QStringLiteral("gpp"));
    // Loaded outside the tolerant folder scan, so a failure reaches the caller. The scan of the
    // shipped folder meets the same file again, normally from the cache, and replaces the entry in
    // place, which keeps it first.
    insertPatch(catalogue.entries, QStringLiteral("General MIDI"),
                loadPatchFile(QFileInfo(QDir(shipped).filePath(QStringLiteral("General MIDI.gpp")))));
    addPatchFolder(catalogue, shipped);
    addPatchFolder(catalogue, catalogue.userFolder);
    return catalogue;
}

PatchCatalogue* newPatchCatalogue(const QString& assetsDir, const QString& settingsFile)
{
    // The unique_ptr holds the object until the hand-over, and the caller must delete it.
    auto catalogue = std::make_unique<PatchCatalogue>(patchCatalogue(assetsDir, settingsFile));
    return catalogue.release();
}

namespace {

// The file's base name as one plain component of a path: no separators, no
// leading dot, never empty.
QString patchBaseName(const QString& file)
{
    QString base = QFileInfo(file).completeBaseName();
    base.remove(QLatin1Char('/'));
    base.remove(QLatin1Char('\\'));
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    base = base.trimmed();
    // A file called just ".gpp" has an empty base name and becomes "Custom".
    return base.isEmpty() ? QStringLiteral("Custom") : base;
}

}  // namespace

PatchImport importPatchFile(PatchCatalogue& catalogue, const QString& file)
{
    // Reading and parsing come before any change, so a bad file leaves both the disk and the
    // catalogue as they were.
    const QByteArray bytes = readPatchBytes(file);
    const QStringList names = parsePatchFile(bytes);

    const QString base = patchBaseName(file);
    QString candidate = base;
    // Tries "Rock", "Rock (2)", "Rock (3)" and so on until a name is free. Only the sets met on
    // the way are compared, so equal program names under an unrelated title do not stop the
    // import.
    for (int n = 2;; ++n) {
        const PatchEntry* existing = catalogue.find(candidate);
        if (!existing)
            break;
        if (existing->programNames == names)
            return {candidate, {}};
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    }

    if (!QDir().mkpath(catalogue.userFolder))
        throw std::runtime_error("Could not create the patch folder.");
    const QString target = QDir(catalogue.userFolder).filePath(candidate + QStringLiteral(".gpp"));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no half-written set. The original bytes are stored, not the parsed names.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("Could not save the patch file.");
    // Added only after the commit, so the catalogue does not list a set that was not saved.
    insertPatch(catalogue.entries, candidate, names);
    return {candidate, target};
}

QStringList generalMidiPatchNames(const QString& assetsDir)
{
    QFile in(QDir(assetsDir).filePath(QStringLiteral("gpp/General MIDI.gpp")));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    // Splits at "\n" only; the trimming below removes the "\r" of a Windows line end.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

QStringList generalMidiPatchNames()
{
    return generalMidiPatchNames(assetsDirectory());
}

}  // namespace tavlo
