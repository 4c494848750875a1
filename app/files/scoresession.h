#pragma once

// The open score's document side: its background load and save tasks, the
// busy flags and the parked continuation of a save, the MIDI export that
// runs, and the worker that frees replaced scores; and the file commands
// (open, new, save, the recent list, page export, printing, MIDI export and
// import) that reach the window only through their ScoreFilesHost.

#include "dialogs/scoredialogs.h"
#include "edit/scoredocument.h"
#include "edit/undostack.h"
#include "files/scorerelease.h"
#include "gp/gp.h"
#include "model/json.h"
#include "model/score.h"

#include <QException>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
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

class PageExportDialog;
class PianoRollView;
class QAction;
class QPrinter;
class QScrollArea;
class QTableWidget;
class QWidget;
class ScorePage;
class TrackOverview;
struct Preferences;

namespace tavlo {
class InstrumentPanes;
}

namespace tavlo::editing {
class NoteEntry;
}

namespace tavlo::midi {
class Transport;
}

namespace tavlo::midiExport {
struct ExportOptions;
}

namespace tavlo::files {

class ScoreFilesHost;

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
    bool busy() const { return loading_ || saving_; }
    // Frees a replaced score off the GUI thread.
    void release(std::shared_ptr<const void> previous) { releaser.release(std::move(previous)); }
    // The program is about to exit: the open score is left for the exit to
    // free (see ScoreReleaser::keepUntilExit); the session goes on as before.
    void keepScoreUntilExit() { ScoreReleaser::keepUntilExit(score_); }

    // The running MIDI export (a child of the window), null when idle.
    QFutureWatcher<QString>* midiExportWatcher() const { return midiExport; }
    void setMidiExportWatcher(QFutureWatcher<QString>* watcher) { midiExport = watcher; }

    // Reports a change of the score's notes in (track, bar).
    void noteBarChanged(int track, int bar) { emit barsChanged(track, bar); }

    // --- The file commands ------------------------------------------------------
    // What the commands read of the window; all of it outlives the session's
    // use of it (the window's teardown silences the session first).
    struct WindowParts {
        QWidget* widget = nullptr;  // the parent of the file dialogs and boxes
        ScorePage* page = nullptr;
        QScrollArea* scroller = nullptr;  // the score view's scroll area
        const QString* settingsFile = nullptr;
        Preferences* preferences = nullptr;
        const QHash<QString, QAction*>* actions = nullptr;
        // The readers of a load, read as each load starts: the first set
        // wins, else tavlo::gp::readScore.
        const std::function<tavlo::Score(const QString&)>* reader = nullptr;
        const ProgressReader* progressReader = nullptr;
        // The views and components a new score reaches (installScore).
        QTableWidget* trackTable = nullptr;
        TrackOverview* overview = nullptr;
        tavlo::midi::Transport* transport = nullptr;
        tavlo::editing::NoteEntry* noteEntry = nullptr;
        tavlo::InstrumentPanes* instrumentPanes = nullptr;
    };
    // The commands run only once the window has given itself and its parts.
    void attachWindow(ScoreFilesHost* host, WindowParts parts);
    // The dialog commands (dialogs()) work on the open score, the window's
    // parts given to attachWindow (called first) and this session's document.
    void attachDialogs(tavlo::dialogs::ScoreDialogsHost& host);

    // Opens the score file at `path` in the background (after the
    // unsaved-changes guard); finishLoad() installs or reports the result.
    void load(QString path, bool rememberFolder);
    void finishLoad();
    // The unsaved-changes guard: true when the caller may go on now; a Yes
    // that starts a save parks `continuation` in `afterSave`.
    bool maybeSave(std::function<void()> continuation);
    // Whether the window may close now: not while a save runs; a running
    // load is cancelled first and closes the window once it stops.
    bool mayCloseWindow();
    void newScore();
    void openRecentScore(QString path);
    // The start-up reopen of the last score, unless one is open or loading.
    void reopenLastScore();

    // "File_Save" (false) and "File_SaveAs" (true).
    void saveScore(bool saveAs);
    // `replacingOpened`: the user chose the opened file itself in Save As, so
    // the changed-on-disk check of the source is skipped.
    void startSave(const QString& path, bool replacingOpened = false);
    void finishSave();
    void showSaveError(const QString& reason, const tavlo::Json& detail);

    // "File_ScoreInformation" (false) and "File_PageSetup" (true).
    void scoreInformation(bool pageSetupTab);

    // Folders, dialogs and the recent-score list (settings "Files/...").
    void rememberLastFolder(const QString& path);
    void rememberImportFolder(const QString& path);
    QString importFolder() const;
    QString chooseScoreFile(bool save, const QString& proposed);
    QString suggestedExportPath(const QString& suffix) const;
    QString chooseExportFile(const QString& caption, const QString& suffix, const QString& filter);
    QStringList recentScores() const;
    void addRecentScore();
    void rebuildRecentMenu();

    // "File_Export_PDF" (false) and "File_Export_PNG" (true): one modeless
    // export of each kind; asking again shows the running one.
    void exportPages(bool png);
    // The running export dialog of the kind, null when none runs.
    PageExportDialog* runningExport(bool png) const;
    // Paints the printer's page range of the laid-out score; throws
    // std::runtime_error when the printer fails.
    void printScore(QPrinter* printer, int track);
    // printScore with its failure shown in a box.
    void onPrintRequested(QPrinter* printer, int track);
    // "File_PrintSetup", "File_Print" and "File_PrintPreview".
    void printCommand(const QString& id);
    // The printer of the print commands, null until the first of them.
    QPrinter* printer() const { return pagePrinter.get(); }
    // "File_Export_ASCII", and the format dialog of the other import and
    // export ids that no reader or writer takes, proposing a file with
    // `suffix` in the export folder.
    void asciiExportCommand();
    void formatDialogCommand(const QString& id, const QString& suffix);

    // "File_Export_MIDI": the export dialog, the target file, then the export
    // of a copy of the score in the background (one at a time).
    void exportMidi();
    // "File_Import_MIDI": a MIDI file through the import dialog, one undo step.
    void importMidi();

    // --- Installing a score -----------------------------------------------------
    // Makes `score` the open score and fills every view that shows it: the
    // score view (cursor on `track`, clamped), the piano roll, the track
    // chooser, the track panel, the tempo button and the title. With `reset`
    // (load, new score) it also clears the history, the loop and the hidden
    // tracks and starts the views at the top left. Returns the score it
    // replaced, for the caller to free. A null `score` changes nothing.
    std::shared_ptr<tavlo::Score> installScore(std::shared_ptr<tavlo::Score> score, bool reset, int track);
    // Installs an edited score (undo, redo, whole-document edits) and puts
    // the cursor to `selection`, clamped to it. The bar under the cursor
    // keeps showing a mismatch of its durations as an edit; note entry keeps
    // its duration and velocity; a running playback goes on seamlessly.
    void replaceScore(std::shared_ptr<tavlo::Score> score, tavlo::Cursor selection);

    // The window's teardown: the tasks' reports are dropped, then the tasks
    // are waited for.
    void silence();
    void waitForTasks();

    // The open score (the players and views read it; it goes last), null
    // without one.
    const std::shared_ptr<tavlo::Score>& score() const { return score_; }
    void setScore(std::shared_ptr<tavlo::Score> score) { score_ = std::move(score); }
    // The open score's file, empty for a new score.
    const QString& currentPath() const { return currentPath_; }
    void setCurrentPath(const QString& path) { currentPath_ = path; }
    // The open score's edit history.
    MemoryUndoStack& undoStack() { return undoStack_; }
    const MemoryUndoStack& undoStack() const { return undoStack_; }
    // Applies the edits of the open score as undo steps and tells the views.
    tavlo::editing::ScoreDocument& document() { return document_; }
    // The dialog commands on the open score's elements and its markers.
    tavlo::dialogs::ScoreDialogs& dialogs() { return dialogs_; }
    const tavlo::dialogs::ScoreDialogs& dialogs() const { return dialogs_; }

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    // The open score is the user's "Drum Patterns.gp5".
    bool isDrumPatternFile() const { return drumPatternFile_; }
    void setDrumPatternFile(bool on) { drumPatternFile_ = on; }
    // What a save started by the unsaved-changes guard goes on with; empty
    // when nothing waits.
    bool hasAfterSave() const { return bool(afterSave_); }
    void setAfterSave(std::function<void()> continuation) { afterSave_ = std::move(continuation); }
    std::function<void()> takeAfterSave() { return std::exchange(afterSave_, {}); }
    // Called on the saving thread as each save task begins, before it
    // writes anything (the tests hold a task there).
    void setSaveTaskStarted(std::function<void()> hook) { saveTaskStarted_ = std::move(hook); }
    // What runs once the running load is over (closing the window).
    void setAfterLoad(std::function<void()> continuation) { afterLoad_ = std::move(continuation); }
    std::function<void()> takeAfterLoad() { return std::exchange(afterLoad_, {}); }
    // The tasks' watchers (their finished signals drive loadFinished and saveFinished).
    QFutureWatcher<std::shared_ptr<tavlo::Score>>& loadWatcher() { return loadWatcher_; }
    QFutureWatcher<tavlo::Json>& saveWatcher() { return saveWatcher_; }

signals:
    void loadFinished();
    void loadProgress(int barsRead, int barCount);
    void saveProgress(int done, int total);
    void saveFinished();
    void saveFailed(const QString& reason, const tavlo::Json& detail);
    void busyChanged(bool busy);
    // A status bar message of a file command; a timeout of 0 keeps it until
    // the next, an empty text clears it.
    void statusMessage(const QString& text, int timeoutMs);
    void barsChanged(int track, int bar);

private:
    void onPageExportFinished(int result, bool png);
    // The export watcher's finished slot: reports the result and, on success
    // only, remembers `options` in the settings file.
    void exportMidiFinished(QFutureWatcher<QString>* watcher, const QString& path,
                            const tavlo::midiExport::ExportOptions& options);

    struct TaskControl;
    void reportBusy(bool wasBusy);
    // The progress function of a task that posts the counts to takeProgress.
    std::function<bool(int, int)> progressReport(const std::shared_ptr<TaskControl>& control);
    void takeProgress(const std::shared_ptr<TaskControl>& control);

    std::shared_ptr<tavlo::Score> score_;
    QString currentPath_;
    MemoryUndoStack undoStack_;
    tavlo::editing::ScoreDocument document_{score_, undoStack_};
    tavlo::dialogs::ScoreDialogs dialogs_;
    bool loading_ = false;
    bool saving_ = false;
    bool drumPatternFile_ = false;
    std::function<void()> afterSave_;
    std::function<void()> saveTaskStarted_;
    std::function<void()> afterLoad_;
    QFutureWatcher<std::shared_ptr<tavlo::Score>> loadWatcher_;
    QFutureWatcher<tavlo::Json> saveWatcher_;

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

    ScoreFilesHost* host = nullptr;
    WindowParts window;
    QPointer<PageExportDialog> pdfExport;
    QPointer<PageExportDialog> pngExport;
    std::unique_ptr<QPrinter> pagePrinter;
};

}  // namespace tavlo::files
