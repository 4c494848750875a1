#include "gp/save.h"

#include "gp/barwriter.h"
#include "gp/checks.h"
#include "gp/gp.h"
#include "gp/savehook.h"
#include "gp/verify.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tavlo::gp {

namespace detail {

namespace {

constexpr qint64 kMaxScoreBytes = 134217728; // 128 MiB
constexpr qint64 kChunk = 65536;

struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const SaveTestHook> hook;
};

HookSlot& hookSlot()
{
    static HookSlot slot;
    return slot;
}

void runHook(SaveStage stage, qint64 bytesRead)
{
    std::shared_ptr<const SaveTestHook> hook;
    {
        HookSlot& slot = hookSlot();
        std::lock_guard lock(slot.mutex);
        hook = slot.hook;
    }
    if (hook && *hook)
        (*hook)(stage, bytesRead);
}

// checkNotePitches on a thread of its own (on the calling thread in the
// one-thread mode of detail::setBarWriterThreads or when no thread can be
// started). settle waits for it and, when it refused a note,
// puts its problem record in place and throws its refusal.
class PitchCheck {
public:
    explicit PitchCheck(const Json& document) : document(document)
    {
        try {
            if (barWorkerLimit(2) < 2)
                run();
            else
                worker = std::jthread([this] { run(); });
        } catch (const std::system_error&) {
            run();
        }
    }
    PitchCheck(const PitchCheck&) = delete;
    PitchCheck& operator=(const PitchCheck&) = delete;

    void settle(Json* problem)
    {
        if (worker.joinable())
            worker.join();
        if (!failure)
            return;
        if (problem)
            *problem = std::move(place);
        std::rethrow_exception(std::exchange(failure, nullptr));
    }

private:
    void run()
    {
        try {
            checkNotePitches(document, &place);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    const Json& document;
    Json place = Json::object();
    std::exception_ptr failure;
    std::jthread worker;
};

[[noreturn]] void failWith(const char* message)
{
    throw std::runtime_error(message);
}

// What a path names, without following a link at the path itself.
enum class Kind { Missing, File, Folder, Link, Other };

Kind kindOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::Other;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The hash the document was opened with; the JSON library's type error when
// it is not a string.
QString expectedHash(const Json& hash)
{
    return QString::fromStdString(hash.get<std::string>());
}

bool sameFile(const QString& source, const QString& target)
{
    if (source.isEmpty())
        return false;
    const QString a = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QString b = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    if (a == b)
        return true;
    struct stat sa, sb;
    if (::stat(QFile::encodeName(source).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(target).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool hasGp5Header(const QByteArray& bytes)
{
    static const QByteArray header("FICHIER GUITAR PRO v5");
    return bytes.size() >= 1 + header.size() && bytes.mid(1, header.size()) == header;
}

// The source's bytes for a Save As, when it is a readable GP5 file of at most
// 128 MiB; nothing otherwise.
std::optional<QByteArray> readSource(const QString& source)
{
    if (source.isEmpty() || !source.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive))
        return std::nullopt;
    const QFileInfo info(source);
    if (!info.isFile() || info.size() > kMaxScoreBytes)
        return std::nullopt;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than stated shows a file that grew meanwhile.
    QByteArray bytes = file.read(info.size() + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() != info.size())
        return std::nullopt;
    return bytes;
}

// The path of the newest backup of target; with inFolder, inside the
// "Backups" folder beside it, which is created when missing and must be a
// real folder (a link there could send the backups anywhere).
QString backupPathFor(const QString& target, bool inFolder)
{
    if (!inFolder)
        return target + QLatin1String(".bak");
    const QFileInfo info(target);
    const QString parent = info.absolutePath();
    const QString folder = parent + QLatin1String("/Backups");
    if (kindOf(folder) == Kind::Missing)
        QDir(parent).mkdir(QStringLiteral("Backups"));
    if (kindOf(folder) != Kind::Folder)
        failWith("Could not open the Backups folder beside the score.");
    return folder + QLatin1Char('/') + info.fileName() + QLatin1String(".bak");
}

QString slotPath(const QString& backupPath, int k)
{
    return k == 1 ? backupPath : backupPath + QLatin1Char('.') + QString::number(k);
}

// Copies an older backup one slot up (from slot k - 1 onto slot k).
void shiftBackup(const QString& from, const QString& to)
{
    const Kind source = kindOf(from);
    const Kind dest = kindOf(to);
    if (source != Kind::File || (dest != Kind::Missing && dest != Kind::File))
        failWith("Cannot rotate automatic backups through links or folders.");
    QFile in(from);
    QSaveFile out(to);
    out.setDirectWriteFallback(false);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        failWith("Could not open an older automatic backup.");
    const qint64 size = in.size();
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 n = in.read(chunk.data(), std::min(kChunk, size - done));
        if (n <= 0 || out.write(chunk.constData(), n) != n)
            failWith("Could not copy an older automatic backup.");
        done += n;
    }
    if (in.error() != QFileDevice::NoError || in.size() != size || !out.commit())
        failWith("Could not commit an older automatic backup.");
}

} // namespace

void setSaveTestHook(SaveTestHook hook)
{
    std::shared_ptr<const SaveTestHook> next;
    if (hook)
        next = std::make_shared<const SaveTestHook>(std::move(hook));
    HookSlot& slot = hookSlot();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::move(next);
}

Json saveFileWith(const SaveSteps& steps, const Json& document, const QString& target, const QString& source,
                  Json* problem, bool makeBackup, int backupCount, bool backupsInFolder, const SaveProgress& progress)
{
    // Progress in steps of bars: written (phase 0), then verified (phase 1).
    int phase = 0;
    int total = 0;
    const auto ask = [&](int done) {
        if (progress && !progress(std::clamp(done, 0, total), total))
            throw SaveCancelled();
    };
    const std::function<bool(int, int)> told = [&](int done, int barCount) {
        total = 2 * std::max(barCount, 0);
        ask(phase * barCount + std::clamp(done, 0, barCount));
        return true;
    };
    // The bytes on disk are verified only to be written again: that check
    // may stop at any bar, so it shows no share of its own.
    const std::function<bool(int, int)> quiet = [&](int, int barCount) {
        total = 2 * std::max(barCount, 0);
        ask(0);
        return true;
    };

    // 1. Pitches first: their refusal names the note to correct. They are
    // checked on a thread of their own while the bytes are made and
    // verified, and their refusal still comes before any other.
    if (problem)
        *problem = Json::object();
    PitchCheck pitches(document);

    bool same = false;
    const Json* hash = nullptr;
    bool sameButGone = false;
    std::optional<QByteArray> existing;
    std::optional<SaveVerification> verification;
    QByteArray bytes;
    bool reused = false;
    const char* method = "native-gp5-writer";
    try {
        // 2. Only GP5 files are written.
        if (!target.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive))
            failWith("Scores can only be saved as .gp5 files");

        same = sameFile(source, target);
        if (auto it = document.find("sourceSha256"); it != document.end() && !it->is_null())
            hash = &*it;

        // 3. The bytes already on disk that may be written again. A score saved
        // over its own file that was deleted or moved since has none.
        sameButGone = same && kindOf(target) == Kind::Missing;
        if (same && !sameButGone) {
            existing = steps.readWhole(target);
            if (hash && sha256Hex(*existing) != expectedHash(*hash))
                failWith("The opened score changed on disk. Reopen it or use Save As.");
        } else if (!same && hash) {
            existing = readSource(source);
            if (existing && sha256Hex(*existing) != expectedHash(*hash))
                existing.reset();
        }

        // 4. The bytes to write, verified either way.
        verification.emplace(document.at("song"), Json(), std::string(), problem);
        const Json& song = document.at("song");
        if (auto headers = song.find("measureHeaders"); headers != song.end() && headers->is_array())
            total = 2 * static_cast<int>(std::min<std::size_t>(headers->size(), 1 << 29));
        ask(0);
        if (existing && hasGp5Header(*existing)) {
            bool accepted = false;
            verification->progress = progress ? &quiet : nullptr;
            try {
                accepted = steps.verify(*verification, *existing, false);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const SaveCancelled&) {
                throw;
            } catch (const std::exception&) {
                // Bytes the decoder refuses are simply not reused.
            }
            if (accepted) {
                bytes = std::move(*existing);
                reused = true;
                method = "original-bytes";
            }
        }
        existing.reset();
        if (!reused) {
            bytes = steps.encode(document, problem, progress ? &told : nullptr);
            phase = 1;
            verification->progress = progress ? &told : nullptr;
            if (!steps.verify(*verification, bytes, true))
                failWith("Unable to save GP5 file. The saved data did not match the current score.");
        }
        // The last point at which the save can still be cancelled.
        ask(total);
    } catch (const SaveCancelled&) {
        throw; // whatever the pitch check finds
    } catch (...) {
        pitches.settle(problem);
        throw;
    }
    pitches.settle(problem);

    // 5. The new content, complete in a temporary file before anything else
    // is touched.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("Could not prepare GP5 save: " + out.errorString().toStdString());
    if (out.write(bytes) != bytes.size())
        failWith("Could not write complete GP5 score");
    runHook(SaveStage::NewBytesWritten, 0);

    // 6. What to do with the file being replaced.
    const int keep = std::clamp(backupCount, 1, 10);
    bool compare = false;
    bool backup = false;
    if (!makeBackup || (same && reused)) {
        compare = same && hash && !sameButGone;
    } else if (same && hash) {
        compare = backup = !sameButGone;
    } else {
        backup = !sameButGone && QFileInfo::exists(target);
    }

    // 7. Re-read (and copy) the target, checking that no other program
    // changed it meanwhile.
    if (compare || backup) {
        QFile in(target);
        if (!in.open(QIODevice::ReadOnly))
            failWith("Could not read the existing score before saving.");
        const qint64 size = in.size();

        QString backupPath;
        std::optional<QSaveFile> newest;
        if (backup) {
            backupPath = backupPathFor(target, backupsInFolder);
            if (kindOf(backupPath) == Kind::Link)
                failWith("Automatic backup path is a symbolic link.");
            newest.emplace(backupPath);
            newest->setDirectWriteFallback(false);
            if (!newest->open(QIODevice::WriteOnly))
                failWith("Could not prepare automatic backup.");
        }

        QCryptographicHash digest(QCryptographicHash::Sha256);
        QByteArray chunk(kChunk, Qt::Uninitialized);
        for (qint64 done = 0; done < size;) {
            const qint64 n = in.read(chunk.data(), std::min(kChunk, size - done));
            if (n <= 0)
                failWith("Could not read the complete existing score.");
            if (compare)
                digest.addData(QByteArrayView(chunk.constData(), n));
            if (newest && newest->write(chunk.constData(), n) != n)
                failWith("Could not write automatic backup.");
            done += n;
            runHook(SaveStage::ExistingChunkRead, done);
        }
        if (in.error() != QFileDevice::NoError || in.size() != size)
            failWith("The destination changed during saving. Reopen it or use Save As.");
        if (compare && QString::fromLatin1(digest.result().toHex()) != expectedHash(*hash))
            failWith("The destination changed on disk. Reopen it or use Save As.");

        if (backup) {
            if (keep >= 2) {
                int first = keep;
                for (int k = 1; k < keep; ++k) {
                    if (kindOf(slotPath(backupPath, k)) == Kind::Missing) {
                        first = k;
                        break;
                    }
                }
                for (int k = first; k >= 2; --k)
                    shiftBackup(slotPath(backupPath, k - 1), slotPath(backupPath, k));
            }
            if (!newest->commit())
                failWith("Could not commit automatic backup.");
        }
    }

    // 8. Replace the target.
    if (!out.commit())
        throw std::runtime_error("Could not commit GP5 save: " + out.errorString().toStdString());

    return Json{{"sha256", verification->sha256},
                {"version", verification->version},
                {"verified", true},
                {"method", method},
                {"bytes", static_cast<std::int64_t>(bytes.size())}};
}

} // namespace detail

SaveCancelled::SaveCancelled() : std::runtime_error("Saving cancelled") {}

Json saveFile(const Json& document, const QString& target, const QString& source, Json* problem, bool makeBackup,
              int backupCount, bool backupsInFolder)
{
    return saveFile(document, target, source, problem, makeBackup, backupCount, backupsInFolder, SaveProgress());
}

Json saveFile(const Json& document, const QString& target, const QString& source, Json* problem, bool makeBackup,
              int backupCount, bool backupsInFolder, const SaveProgress& progress)
{
    static const detail::SaveSteps steps{readWholeFile, encodeChecked, verifySavedBytes};
    return detail::saveFileWith(steps, document, target, source, problem, makeBackup, backupCount, backupsInFolder,
                                progress);
}

} // namespace tavlo::gp
