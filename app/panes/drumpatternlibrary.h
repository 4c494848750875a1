#pragma once

#include "panes/drumpatterns.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QString>

namespace tavlo {

// The pattern list of the user's drum pattern library file, read once and
// kept until the file's time or size changes, another file is asked for, or
// the watcher reports the file changed.
class DrumPatternLibrary {
public:
    // The patterns of `path`, read again when the cache does not hold them
    // (then `fresh` is set and `reads` counts the attempt). Throws what
    // listDrumPatterns throws, the cache left empty.
    const DrumPatternList& patterns(const QString& path, int& reads, bool& fresh);
    // Forgets the cached list.
    void drop();
    // The watcher's report: a change of the cached file drops the cache.
    void fileChanged(const QString& path);
    bool valid() const { return valid_; }
    const DrumPatternList& cached() const { return cache_; }
    // Watches the cached file (the window connects its fileChanged).
    QFileSystemWatcher& watcher() { return watcher_; }

private:
    DrumPatternList cache_;
    bool valid_ = false;
    QString path_;
    qint64 size_ = -1;
    QDateTime modified_;
    QFileSystemWatcher watcher_;
};

}  // namespace tavlo
