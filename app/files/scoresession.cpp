/*
 * Runs the reading and writing of a score on pool threads and brings progress, results and
 * failures back to the GUI thread. Each task shares a TaskControl with the session: its report
 * function stores counts there and reads the stop request, and a queued call then emits the counts
 * as a signal. When a watcher signals the end, loadResult() or saveResult() returns the value or
 * throws the task's ScoreTaskError. A save needs beginSave() before startSaveTask() and endSave()
 * once it is over. Teardown silences the session first, then waits for the tasks.
 */
#include "files/scoresession.h"

#include "files/pageexport.h"
#include "files/recentscores.h"

#include "gp/gp.h"
#include "gp/save.h"
#include "panes/drumpatterns.h"

#include <QFileInfo>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <utility>

using tavlo::Json;

// --- ScoreTaskError ---------------------------------------------------------------

ScoreTaskError::ScoreTaskError(std::string text, Json where)
    : message(std::move(text))
    , detail(std::move(where))
{
}

// raise() and clone() both copy through here, so a member left out would be missing from the error
// that reaches the GUI thread.
ScoreTaskError::ScoreTaskError(const ScoreTaskError& other)
    : QException(other)
    , message(other.message)
    , detail(other.detail)
{
}

ScoreTaskError::~ScoreTaskError() = default;

const char* ScoreTaskError::what() const noexcept
{
    return message.c_str();
}

void ScoreTaskError::raise() const
{
    // The inherited raise() would throw a plain QException, without `message` and `detail`, and
    // isLoadCancel() could not recognise it.
    throw ScoreTaskError(*this);
}

ScoreTaskError* ScoreTaskError::clone() const
{
    return new ScoreTaskError(*this);
}

namespace tavlo::files {

namespace {

// A cancel is told by the `cancelled` key, not by its text. The reading task and loadResult() both
// throw this form.
ScoreTaskError loadCancelError()
{
    return ScoreTaskError("Loading cancelled", tavlo::Json{{"cancelled", true}});
}

}  // namespace

// A running load's or save's progress and stop request. The task's thread
// writes the counts and posts a report only when the percentage moved and no
// earlier report still waits; the GUI thread clears `reportPending` before it
// reads the counts, so the last counts are always shown.
struct ScoreSession::TaskControl {
    bool saving = false;
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> reportPending{false};
    // Starts outside 0 to 100, so the first report is posted even at 0 percent.
    int lastPercent = -1;  // the task thread's own
};

ScoreSession::ScoreSession(QObject* parent)
    : QObject(parent)
{
    connect(&loadWatcher_, &QFutureWatcherBase::finished, this, &ScoreSession::loadFinished);
    connect(&saveWatcher_, &QFutureWatcherBase::finished, this, &ScoreSession::saveFinished);
}

ScoreSession::~ScoreSession()
{
    // Both steps come before the members go, since a running task's report function holds a plain
    // pointer to this session.
    silence();
    waitForTasks();
}

void ScoreSession::attachWindow(ScoreFilesHost* windowHost, WindowParts parts)
{
    host = windowHost;
    window = std::move(parts);
}

void ScoreSession::attachDialogs(tavlo::dialogs::ScoreDialogsHost& dialogsHost)
{
    // The parts are read from `window` now, so attachWindow() comes first. The score is passed as
    // the address of `score_`, which stays the same when another score is set.
    dialogs_.attach(dialogsHost, {window.widget, window.page, window.actions, &score_, [this] { return busy(); },
                                  &document_, window.transport});
}

void ScoreSession::silence()
{
    saveWatcher_.disconnect(this);
    loadWatcher_.disconnect(this);
    for (QObject* running : {static_cast<QObject*>(pdfExport.data()), static_cast<QObject*>(pngExport.data())})
        if (running)
            running->disconnect(this);
    // Nobody takes the load's score any more: the read stops early and its
    // waiting reports are dropped.
    if (loadControl)
        loadControl->cancelled = true;
    // Reports already queued no longer match `loadControl`, so takeProgress() drops them. The task
    // holds its own reference to the control and can still read the stop request.
    loadControl.reset();
}

void ScoreSession::waitForTasks()
{
    // Only a load is told to stop here; a running save is waited for without a new stop request.
    if (loadControl)
        loadControl->cancelled = true;
    // Waiting rethrows a task's failure, which has no receiver left. Each wait has its own try
    // block, so a failed save does not skip the wait for the load.
    try {
        saveWatcher_.waitForFinished();
    } catch (...) {
    }
    try {
        loadWatcher_.waitForFinished();
    } catch (...) {
    }
}

void ScoreSession::reportBusy(bool wasBusy)
{
    // Callers take `wasBusy` before they change a flag. If a load ends while a save still runs,
    // busy() stays true and no signal goes out.
    if (busy() != wasBusy)
        emit busyChanged(busy());
}

void ScoreSession::setLoading(bool on)
{
    const bool wasBusy = busy();
    loading_ = on;
    reportBusy(wasBusy);
}

void ScoreSession::setSaving(bool on)
{
    const bool wasBusy = busy();
    if (on && !saving_)
        editsWaitNoticeGiven = false;
    saving_ = on;
    reportBusy(wasBusy);
}

bool ScoreSession::takeEditsWaitNotice()
{
    if (!saving_) {
        editsWaitNoticeGiven = false;
        return false;
    }
    // The exchange returns the old value: the first call in a save finds false and returns true,
    // the next finds true and returns false.
    return !std::exchange(editsWaitNoticeGiven, true);
}

// --- Loading ------------------------------------------------------------------------

void ScoreSession::startLoad(const QString& absolutePath, bool drumPatterns,
                             std::function<tavlo::Score(const QString&)> reader, ProgressReader progressReader)
{
    loadPath = absolutePath;
    // `reader` wins when both are set. It gets no report function, so its load shows no counts and
    // a stop is noticed only after it returns.
    if (!reader && !progressReader)
        progressReader = [](const QString& file, const tavlo::gp::ReadProgress& progress) {
            return tavlo::gp::readScore(file, progress);
        };
    // A new control for each load starts with a clear stop request, and late reports of an earlier
    // load do not match it.
    auto control = std::make_shared<TaskControl>();
    loadControl = control;
    shownBarsRead = 0;
    shownBarCount = 0;
    emit loadProgress(0, 0);
    const tavlo::gp::ReadProgress report = progressReport(control);
    const QFuture<std::shared_ptr<tavlo::Score>> future = QtConcurrent::run(
        [absolute = absolutePath, drumPatterns, reader, progressReader, report, control]() -> std::shared_ptr<tavlo::Score> {
            try {
                std::shared_ptr<tavlo::Score> loaded;
                try {
                    loaded = std::make_shared<tavlo::Score>(reader ? reader(absolute) : progressReader(absolute, report));
                } catch (const tavlo::gp::ReadCancelled&) {
                    throw loadCancelError();
                } catch (const ScoreTaskError&) {
                    // A reader's own ScoreTaskError keeps its detail; the handler below would
                    // replace that with the `read` mark.
                    throw;
                } catch (const std::exception& error) {
                    // The reader's failure: the box puts it in words.
                    throw ScoreTaskError(error.what(), tavlo::Json{{"read", true}});
                }
                // Catches a stop that came after the last report, or during a `reader` that makes
                // none.
                if (control->cancelled)
                    throw loadCancelError();
                // The returned measures are not used; an exception from this call fails the load,
                // with an empty detail instead of the `read` mark.
                if (drumPatterns)
                    (void)tavlo::drumPatternMeasures(loaded->document);
                return loaded;
            } catch (const ScoreTaskError&) {
                throw;
            } catch (const std::exception& error) {
                throw ScoreTaskError(error.what(), tavlo::Json::object());
            }
        });
    // The finished signal was connected in the constructor, so even a task that has ended by now
    // is still reported.
    loadWatcher_.setFuture(future);
}

std::function<bool(int, int)> ScoreSession::progressReport(const std::shared_ptr<TaskControl>& control)
{
    // The session outlives its tasks (its teardown waits for them), so the
    // reports may be posted to it.
    return [this, control](int done, int total) {
        control->done = done;
        control->total = total;
        // Multiplied in 64 bits, because 30,000,000 * 100 would overflow an int. Rounded down:
        // with 20,000 bars, 200 to 399 all give 1, so a new report is due only every 200 bars. An
        // unknown total gives 0.
        const int percent = total > 0 ? int(qint64(std::clamp(done, 0, total)) * 100 / total) : 0;
        if (percent != control->lastPercent) {
            control->lastPercent = percent;
            if (!control->reportPending.exchange(true))
                QMetaObject::invokeMethod(this, [this, control] { takeProgress(control); }, Qt::QueuedConnection);
        }
        // False asks the reader or writer to stop.
        return !control->cancelled;
    };
}

void ScoreSession::takeProgress(const std::shared_ptr<TaskControl>& control)
{
    if (control != (control->saving ? saveControl : loadControl))
        return;  // a report of a task that is over or silenced
    control->reportPending = false;
    if (control->saving) {
        shownSaveDone = control->done;
        shownSaveTotal = control->total;
        emit saveProgress(shownSaveDone, shownSaveTotal);
        return;
    }
    shownBarsRead = control->done;
    shownBarCount = control->total;
    emit loadProgress(shownBarsRead, shownBarCount);
}

void ScoreSession::cancelLoad()
{
    if (loadControl)
        loadControl->cancelled = true;
}

bool ScoreSession::loadCancelRequested() const
{
    // Stays true after a cancelled task has ended, until the next startLoad() or silence();
    // loadResult() relies on that.
    return loadControl && loadControl->cancelled;
}

std::shared_ptr<tavlo::Score> ScoreSession::loadResult()
{
    // Rethrows the task's failure, so the check below is reached only when the read succeeded.
    // Called before the task has ended, it would block.
    std::shared_ptr<tavlo::Score> loaded = loadWatcher_.result();
    if (loadCancelRequested()) {
        // Cancelled after the read was done: the score goes unused.
        release(std::move(loaded));
        throw loadCancelError();
    }
    return loaded;
}

bool ScoreSession::isLoadCancel(const std::exception& error)
{
    const auto* task = dynamic_cast<const ScoreTaskError*>(&error);
    // `detail` may be null, so it is tested for being an object before the key is looked up.
    return task && task->detail.is_object() && task->detail.value("cancelled", false);
}

// --- Saving -------------------------------------------------------------------------

namespace {

const char* const kSaveCancelled = "Saving cancelled";

}  // namespace

void ScoreSession::beginSave(const QString& path)
{
    target = QFileInfo(path).absoluteFilePath();
    saveControl = std::make_shared<TaskControl>();
    saveControl->saving = true;
    shownSaveDone = 0;
    shownSaveTotal = 0;
    editsWaitNoticeGiven = false;
    // The save task reads the score where it is.
    undoStack_.setHeld(true);
    // Comes last because busyChanged goes out from here, and its listeners read the counts and the
    // stop request, which must already be those of the new save.
    setSaving(true);
}

void ScoreSession::endSave()
{
    // The task works on its own copy of the path, taken when it started.
    target.clear();
    saveControl.reset();
    undoStack_.setHeld(false);
    setSaving(false);
}

void ScoreSession::cancelSave()
{
    if (saving_ && saveControl)
        saveControl->cancelled = true;
}

bool ScoreSession::saveCancelRequested() const
{
    return saving_ && saveControl && saveControl->cancelled;
}

bool ScoreSession::isSaveCancel(const tavlo::Json& detail)
{
    return detail.is_object() && detail.value("cancelled", false);
}

void ScoreSession::startSaveTask(std::shared_ptr<const tavlo::Score> score, SaveJob job)
{
    if (!saving_ || !score)
        return;
    // Stays empty when there is no control, as after setSaving(true) without beginSave().
    tavlo::gp::SaveProgress report;
    if (saveControl)
        report = progressReport(saveControl);
    const QFuture<tavlo::Json> future = QtConcurrent::run([score = std::move(score), path = target,
                                                           job = std::move(job), report,
                                                           started = saveTaskStarted_]() {
        if (started)
            started();
        // Declared outside the try block so that what saveFile() puts in it is still there for the
        // handler, which sends it along as the error's detail.
        tavlo::Json problem = tavlo::Json::object();
        tavlo::Json result;
        try {
            result = tavlo::gp::saveFile(score->document, path, job.source, &problem, job.backup, job.versions,
                                         job.subfolder, report);
        } catch (const tavlo::gp::SaveCancelled&) {
            throw ScoreTaskError(kSaveCancelled, tavlo::Json{{"cancelled", true}});
        } catch (const std::exception& error) {
            throw ScoreTaskError(error.what(), problem);
        }
        // Reached only when saveFile() has returned, so a failed or cancelled save is not
        // remembered.
        if (job.remember)
            rememberScoreFile(job.settingsFile, path, job.lastFile);
        return result;
    });
    saveWatcher_.setFuture(future);
}

tavlo::Json ScoreSession::saveResult() const
{
    // Rethrows the task's failure, and blocks if asked before the task has ended.
    return saveWatcher_.result();
}

}  // namespace tavlo::files
