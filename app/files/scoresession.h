#pragma once

// The open score's document side: its background load and save tasks, the
// busy flags and the parked continuation of a save, the MIDI export that
// runs, and the worker that frees replaced scores. Widgets, message boxes
// and dialogs stay with the window, which listens to the signals.

#include "edit/scoredocument.h"
#include "edit/undostack.h"
#include "files/scorerelease.h"
#include "gp/gp.h"
#include "model/json.h"
#include "model/score.h"

#include <QException>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The failure of a background score task (load or save), carried across the
// QFuture to the GUI thread. `detail` locates a save problem; null for loads.
class ScoreTaskError : public QException {
public:
    explicit ScoreTaskError(std::string message, tavlo::Json detail = nullptr);
    ScoreTaskError(const ScoreTaskError& other);
    ~ScoreTaskError() override;

    const char* what() const noexcept override;
    void raise() const override;
    ScoreTaskError* clone() const override;

    std::string message;
    tavlo::Json detail;
};

namespace tavlo::files {

class ScoreSession : public QObject {
    Q_OBJECT

public:
    explicit ScoreSession(QObject* parent = nullptr);
    ~ScoreSession() override;

    // --- Loading ------------------------------------------------------------------
    // Marks a load as running (or over) and reports a change of busy().
    void setLoading(bool on);
    // A reader that tells how far it has come; false from the progress
    // function stops it (it throws tavlo::gp::ReadCancelled).
    using ProgressReader = std::function<tavlo::Score(const QString&, const tavlo::gp::ReadProgress&)>;
    // Starts reading `absolutePath` on the pool with `reader` when set, else
    // with `progressReader`, else with tavlo::gp::readScore; a drum-pattern
    // file's patterns are checked there too. loadProgress() tells how far the
    // read has come (at most once per percent, never more than one report
    // waiting on the event loop); loadFinished() follows.
    void startLoad(const QString& absolutePath, bool drumPatterns,
                   std::function<tavlo::Score(const QString&)> reader, ProgressReader progressReader = {});
    // Asks the running load to stop at the reader's next report; its result
    // is then a cancel, whatever the reader returns.
    void cancelLoad();
    bool loadCancelRequested() const;
    // The bars read and the bar count last reported by the running load;
    // (0, 0) before the first report.
    int loadBarsRead() const { return shownBarsRead; }
    int loadBarCount() const { return shownBarCount; }
    // The finished load's score; throws the task's failure (a ScoreTaskError),
    // a cancelled load's failure is one that isLoadCancel() names.
    std::shared_ptr<tavlo::Score> loadResult();
    static bool isLoadCancel(const std::exception& error);
    // The file of the running load, empty when none runs.
    const QString& loadingPath() const { return loadPath; }
    void clearLoadingPath() { loadPath.clear(); }

    // --- Saving -------------------------------------------------------------------
    // Where the save task writes and what it keeps of the file it replaces.
    struct SaveJob {
        QString source;  // the opened file the target must still match; empty: no check
        bool backup = false;
        int versions = 1;
        bool subfolder = false;
        // After a good save the task remembers the file in these settings
        // (rememberScoreFile); `lastFile` stands in for a recent list never written.
        bool remember = false;
        QString settingsFile;
        QString lastFile;
    };
    // Marks a save to the absolute form of `path` as running.
    void beginSave(const QString& path);
    void setSaving(bool on);
    // Starts the save task of `score` to the running save's target: the
    // task reads the score's document where it is, without a copy, since the
    // window refuses every change of the score while a save runs, and keeps
    // the score alive until it ends. saveProgress() tells how far it has
    // come; saveFinished() follows. Nothing happens when no save runs.
    void startSaveTask(std::shared_ptr<const tavlo::Score> score, SaveJob job);
    // The finished save task's record (sha256, version); throws its failure.
    tavlo::Json saveResult() const;
    // The file of the running save, empty when none runs.
    const QString& saveTarget() const { return target; }
    // The save is over (written, failed or cancelled): the target and the flag go.
    void endSave();
    // Asks the running save to stop at its next report (while its bytes are
    // written or verified); once its file is being written it goes on. A
    // stopped save ends with saveFailed() of a detail that isSaveCancel()
    // names, the target untouched.
    void cancelSave();
    bool saveCancelRequested() const;
    static bool isSaveCancel(const tavlo::Json& detail);
    // The steps done and the steps of the running save last reported, two
    // per bar: written, verified; (0, 0) before the first report.
    int saveStepsDone() const { return shownSaveDone; }
    int saveStepCount() const { return shownSaveTotal; }

    // True the first time it is asked while a save runs, false after that
    // until another save starts: an edit refused for the save is told once.
    bool takeEditsWaitNotice();

    // --- The rest -----------------------------------------------------------------
    bool busy() const { return loading || saving; }
    // Frees a replaced score off the GUI thread.
    void release(std::shared_ptr<const void> previous) { releaser.release(std::move(previous)); }
    // The program is about to exit: the open score is left for the exit to
    // free (see ScoreReleaser::keepUntilExit); the session goes on as before.
    void keepScoreUntilExit() { ScoreReleaser::keepUntilExit(score); }

    // The running MIDI export (a child of the window), null when idle.
    QFutureWatcher<QString>* midiExportWatcher() const { return midiExport; }
    void setMidiExportWatcher(QFutureWatcher<QString>* watcher) { midiExport = watcher; }

    // Reports a change of the score's notes in (track, bar).
    void noteBarChanged(int track, int bar) { emit barsChanged(track, bar); }

    // The window's teardown: the tasks' reports are dropped, then the tasks
    // are waited for.
    void silence();
    void waitForTasks();

    // The open score (the players and views read it; it goes last), its file
    // (empty for a new score) and its edit history.
    std::shared_ptr<tavlo::Score> score;
    QString currentPath;
    MemoryUndoStack undoStack;
    tavlo::editing::ScoreDocument document{score, undoStack};

    // Set by the window's commands and the tests.
    bool loading = false;
    bool saving = false;
    bool drumPatternFile = false;  // the open score is the user's "Drum Patterns.gp5"
    // What a save started by the unsaved-changes guard goes on with.
    std::function<void()> afterSave;
    // Called on the saving thread as each save task begins, before it
    // writes anything (the tests hold a task there).
    std::function<void()> saveTaskStarted;
    // What runs once the running load is over (closing the window).
    std::function<void()> afterLoad;
    QFutureWatcher<std::shared_ptr<tavlo::Score>> loadWatcher;
    QFutureWatcher<tavlo::Json> saveWatcher;

signals:
    void loadFinished();
    void loadProgress(int barsRead, int barCount);
    void saveProgress(int done, int total);
    void saveFinished();
    void saveFailed(const QString& reason, const tavlo::Json& detail);
    void busyChanged(bool busy);
    void barsChanged(int track, int bar);

private:
    struct TaskControl;
    void reportBusy(bool wasBusy);
    // The progress function of a task that posts the counts to takeProgress.
    std::function<bool(int, int)> progressReport(const std::shared_ptr<TaskControl>& control);
    void takeProgress(const std::shared_ptr<TaskControl>& control);

    // Shared with the reading thread of the running load, and with the
    // saving thread of the running save; null when none runs.
    std::shared_ptr<TaskControl> loadControl;
    std::shared_ptr<TaskControl> saveControl;
    int shownBarsRead = 0;
    int shownBarCount = 0;
    int shownSaveDone = 0;
    int shownSaveTotal = 0;
    bool editsWaitNoticeGiven = false;

    QString loadPath;
    QString target;
    QPointer<QFutureWatcher<QString>> midiExport;
    ScoreReleaser releaser;
};

}  // namespace tavlo::files
