/*
 * Loads, caches and writes the user's tuning library, kept as JSON text inside an INI settings
 * file. Readers go through one cached copy guarded by a mutex, which is parsed again when the path
 * or the file's stamp differs. A successful write replaces that copy directly, so the next read
 * need not parse the file.
 */
#include "score/tuninglibrary.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <mutex>

namespace tavlo {

namespace {

bool validEntry(const Json& entry)
{
    if (!entry.is_object())
        return false;
    const auto name = entry.find("name");
    const auto values = entry.find("values");
    if (name == entry.end() || !name->is_string() || values == entry.end() || !values->is_array() ||
        values->empty() || values->size() > 16)
        return false;
    for (const Json& value : *values) {
        if (!value.is_number_integer())
            return false;
        if (value.is_number_unsigned() ? value.get<std::uint64_t>() > 127
                                       : value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 127)
            return false;
    }
    return true;
}

std::atomic<int> parses{0};

// The one parsed library of the process, with the identity of the file it
// was read from.
struct LibraryCache {
    std::mutex mutex;
    QString path;
    qint64 size = -1;
    qint64 modified = -1;
    std::shared_ptr<const Json> library;
};

LibraryCache& cache()
{
    static LibraryCache instance;
    return instance;
}

// A file that does not exist has the stamp -1, -1, so its empty library is cached too and read
// again once the file appears.
std::pair<qint64, qint64> fileStamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {-1, -1};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

}  // namespace

int tuningLibraryParses()
{
    return parses.load();
}

std::shared_ptr<const Json> cachedTuningLibrary(const QString& settingsFilePath)
{
    LibraryCache& c = cache();
    // The stamp is taken before the file is read. If the file changes in between, the older stamp
    // is stored with the newer content, and the next call sees a difference and reads again.
    const auto [size, modified] = fileStamp(settingsFilePath);
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.library || c.path != settingsFilePath || c.size != size || c.modified != modified) {
        c.library = std::make_shared<const Json>(loadTuningLibrary(settingsFilePath));
        c.path = settingsFilePath;
        c.size = size;
        c.modified = modified;
    }
    // Callers share ownership, so a library they hold stays valid after the cache moves on to
    // another one.
    return c.library;
}

bool writeTuningLibrary(const QString& settingsFilePath, const Json& library)
{
    if (settingsFilePath.isEmpty())
        return false;
    QSettings settings(settingsFilePath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Tunings/Library"), QString::fromStdString(library.dump()));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    LibraryCache& c = cache();
    // Taken after sync(), so that the stamp describes the file as just written.
    const auto [size, modified] = fileStamp(settingsFilePath);
    std::lock_guard<std::mutex> lock(c.mutex);
    c.library = std::make_shared<const Json>(library);
    c.path = settingsFilePath;
    c.size = size;
    c.modified = modified;
    return true;
}

Json loadTuningLibrary(const QString& settingsFilePath)
{
    Json kept = Json::array();
    if (settingsFilePath.isEmpty())
        return kept;
    ++parses;
    const QSettings settings(settingsFilePath, QSettings::IniFormat);
    const QByteArray text = settings.value(QStringLiteral("Tunings/Library"), QStringLiteral("[]")).toString().toUtf8();
    // With exceptions switched off, broken text yields a discarded value, which is not an array
    // and so ends as an empty library.
    const Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!parsed.is_array())
        return kept;
    for (const Json& entry : parsed)
        if (validEntry(entry))
            kept.push_back(entry);
    return kept;
}

}  // namespace tavlo
