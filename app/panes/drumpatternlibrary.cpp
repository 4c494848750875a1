/*
 * Serves pattern lists from a one-entry cache keyed by path, modification time and size, which the
 * watcher's report can empty sooner.
 */
#include "panes/drumpatternlibrary.h"

#include <QFileInfo>

namespace tavlo {

void DrumPatternLibrary::drop()
{
    valid_ = false;
    cache_ = DrumPatternList{};
}

const DrumPatternList& DrumPatternLibrary::patterns(const QString& path, int& reads, bool& fresh)
{
    const QFileInfo info(path);
    // Stamped before the read, so a write during it makes the next call read again.
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    fresh = !(valid_ && path_ == path && modified_ == modified && size_ == size);
    if (!fresh)
        return cache_;
    if (!path_.isEmpty() && path_ != path)
        watcher_.removePath(path_);
    // If the read below throws, the cache is already invalid and the next call retries.
    drop();
    ++reads;
    cache_ = listDrumPatterns(path);
    valid_ = true;
    path_ = path;
    modified_ = modified;
    size_ = size;
    // A rename-based save drops the file from the watcher: list it again.
    if (!watcher_.files().contains(path))
        watcher_.addPath(path);
    return cache_;
}

void DrumPatternLibrary::fileChanged(const QString& path)
{
    if (path == path_ && valid_)
        drop();
}

}  // namespace tavlo
