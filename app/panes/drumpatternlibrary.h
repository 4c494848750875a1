#pragma once

#include "model/json.h"
#include "panes/drumpatterns.h"
#include "score/cursor.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>

#include <map>

class QWidget;
class ScorePage;

namespace tavlo {

class InstrumentPanes;
struct Score;

// What the drum pattern library needs of the window that holds it.
class DrumPatternHost {
public:
    // The settings file; the library file lies beside it.
    virtual QString patternSettingsFile() const = 0;
    // Starts `program` with `arguments` on its own; false when it did not start.
    virtual bool launchPatternEditor(const QString& program, const QStringList& arguments) = 0;
    // Counts the attempts to read the library file (for the tests).
    virtual int& patternReadCount() = 0;
    // The open score; null without one.
    virtual const Score* patternScore() const = 0;
    // A load, a save or a running playback keeps the score from being edited.
    virtual bool patternPasteBlocked() const = 0;
    // The score view (cursor and selection); may be null.
    virtual ScorePage* patternPage() const = 0;
    // Drops a typed digit and applies `measures` as the undo step `text`,
    // the cursor then at `after`.
    virtual void pastePatternMeasures(const QString& text, std::map<int, Json> measures, Cursor after) = 0;
    // Boxes go to the error stream (tests, batch runs).
    virtual bool patternBoxesToStderr() const = 0;
    // Reports a warning box `title`/`text` the window's way.
    virtual void showPatternWarning(const QString& title, const QString& text) = 0;
    // The parent of a box when no modal dialog is open.
    virtual QWidget* patternParent() = 0;

protected:
    ~DrumPatternHost() = default;
};

// The pattern list of the user's drum pattern library file, read once and
// kept until the file's time or size changes, another file is asked for, or
// the watcher reports the file changed.
class DrumPatternLibrary {
public:
    // The window's parts the library works with; both outlive it. Call once
    // before the first request.
    void attach(DrumPatternHost& host, InstrumentPanes& panes)
    {
        host_ = &host;
        panes_ = &panes;
    }

    // The drum pads' pattern requests: `reset` (or a missing file) installs
    // the factory library first; `openEditor` opens the file in a second
    // instance of the program; otherwise the pads get the pattern names and
    // `pattern` >= 0 is pasted over the cursor bar or the selected bars of
    // the current drum track as one undo step. Errors show a box.
    void request(int pattern, bool openEditor, bool reset);
    // The program became active: the pads showing patterns read them again.
    void applicationActivated(Qt::ApplicationState state);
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
    DrumPatternHost* host_ = nullptr;
    InstrumentPanes* panes_ = nullptr;
    DrumPatternList cache_;
    bool valid_ = false;
    QString path_;
    qint64 size_ = -1;
    QDateTime modified_;
    QFileSystemWatcher watcher_;
};

}  // namespace tavlo
