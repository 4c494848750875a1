#include "files/scoresession.h"

#include "files/recentscores.h"

#include "gp/gp.h"
#include "gp/save.h"
#include "panes/drumpatterns.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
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
    throw ScoreTaskError(*this);
}

ScoreTaskError* ScoreTaskError::clone() const
{
    return new ScoreTaskError(*this);
}

namespace tavlo::files {

namespace {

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
    int lastPercent = -1;  // the task thread's own
};

ScoreSession::ScoreSession(QObject* parent)
    : QObject(parent)
{
    connect(&loadWatcher, &QFutureWatcherBase::finished, this, &ScoreSession::loadFinished);
    connect(&saveWatcher, &QFutureWatcherBase::finished, this, &ScoreSession::saveFinished);
}

ScoreSession::~ScoreSession()
{
    silence();
    waitForTasks();
}

void ScoreSession::silence()
{
    saveWatcher.disconnect(this);
    loadWatcher.disconnect(this);
    // Nobody takes the load's score any more: the read stops early and its
    // waiting reports are dropped.
    if (loadControl)
        loadControl->cancelled = true;
    loadControl.reset();
}

void ScoreSession::waitForTasks()
{
    if (loadControl)
        loadControl->cancelled = true;
    try {
        saveWatcher.waitForFinished();
    } catch (...) {
    }
    try {
        loadWatcher.waitForFinished();
    } catch (...) {
    }
}

void ScoreSession::reportBusy(bool wasBusy)
{
    if (busy() != wasBusy)
        emit busyChanged(busy());
}

void ScoreSession::setLoading(bool on)
{
    const bool wasBusy = busy();
    loading = on;
    reportBusy(wasBusy);
}

void ScoreSession::setSaving(bool on)
{
    const bool wasBusy = busy();
    saving = on;
    reportBusy(wasBusy);
}

// --- Loading ------------------------------------------------------------------------

void ScoreSession::startLoad(const QString& absolutePath, bool drumPatterns,
                             std::function<tavlo::Score(const QString&)> reader, ProgressReader progressReader)
{
    loadPath = absolutePath;
    if (!reader && !progressReader)
        progressReader = [](const QString& file, const tavlo::gp::ReadProgress& progress) {
            return tavlo::gp::readScore(file, progress);
        };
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
                    throw;
                } catch (const std::exception& error) {
                    // The reader's failure: the box puts it in words.
                    throw ScoreTaskError(error.what(), tavlo::Json{{"read", true}});
                }
                if (control->cancelled)
                    throw loadCancelError();
                if (drumPatterns)
                    (void)tavlo::drumPatternMeasures(loaded->document);
                return loaded;
            } catch (const ScoreTaskError&) {
                throw;
            } catch (const std::exception& error) {
                throw ScoreTaskError(error.what(), tavlo::Json::object());
            }
        });
    loadWatcher.setFuture(future);
}

std::function<bool(int, int)> ScoreSession::progressReport(const std::shared_ptr<TaskControl>& control)
{
    // The session outlives its tasks (its teardown waits for them), so the
    // reports may be posted to it.
    return [this, control](int done, int total) {
        control->done = done;
        control->total = total;
        const int percent = total > 0 ? int(qint64(std::clamp(done, 0, total)) * 100 / total) : 0;
        if (percent != control->lastPercent) {
            control->lastPercent = percent;
            if (!control->reportPending.exchange(true))
                QMetaObject::invokeMethod(this, [this, control] { takeProgress(control); }, Qt::QueuedConnection);
        }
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
    return loadControl && loadControl->cancelled;
}

std::shared_ptr<tavlo::Score> ScoreSession::loadResult()
{
    std::shared_ptr<tavlo::Score> loaded = loadWatcher.result();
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
    setSaving(true);
}

void ScoreSession::endSave()
{
    target.clear();
    saveControl.reset();
    setSaving(false);
}

void ScoreSession::cancelSave()
{
    if (saving && saveControl)
        saveControl->cancelled = true;
}

bool ScoreSession::saveCancelRequested() const
{
    return saving && saveControl && saveControl->cancelled;
}

bool ScoreSession::isSaveCancel(const tavlo::Json& detail)
{
    return detail.is_object() && detail.value("cancelled", false);
}

bool ScoreSession::copySnapshotSlice(const tavlo::Json& source, SaveSnapshot& snapshot)
{
    QElapsedTimer clock;
    clock.start();
    const auto overBudget = [&] { return clock.elapsed() > 3; };
    const tavlo::Json& sourceSong = source.at("song");
    const tavlo::Json& sourceHeaders = sourceSong.at("measureHeaders");
    const tavlo::Json& sourceTracks = sourceSong.at("tracks");
    if (snapshot.document.is_null()) {
        snapshot.document = tavlo::Json::object();
        for (auto it = source.begin(); it != source.end(); ++it)
            if (it.key().view() != "song")
                snapshot.document[it.key()] = it.value();
        tavlo::Json song = tavlo::Json::object();
        for (auto it = sourceSong.begin(); it != sourceSong.end(); ++it)
            if (it.key().view() != "tracks" && it.key().view() != "measureHeaders")
                song[it.key()] = it.value();
        tavlo::Json headers = tavlo::Json::array();
        headers.get_ref<tavlo::Json::array_t&>().reserve(sourceHeaders.size());
        tavlo::Json tracks = tavlo::Json::array();
        tracks.get_ref<tavlo::Json::array_t&>().reserve(sourceTracks.size());
        song["measureHeaders"] = std::move(headers);
        song["tracks"] = std::move(tracks);
        snapshot.document["song"] = std::move(song);
    }
    tavlo::Json& song = snapshot.document["song"];
    tavlo::Json& headers = song["measureHeaders"];
    while (snapshot.nextHeader < sourceHeaders.size()) {
        headers.push_back(sourceHeaders[snapshot.nextHeader]);
        ++snapshot.nextHeader;
        if (overBudget())
            return false;
    }
    tavlo::Json& tracks = song["tracks"];
    while (snapshot.nextTrack < sourceTracks.size()) {
        const tavlo::Json& sourceTrack = sourceTracks[snapshot.nextTrack];
        const tavlo::Json& sourceMeasures = sourceTrack.at("measures");
        if (tracks.size() <= snapshot.nextTrack) {
            tavlo::Json track = tavlo::Json::object();
            for (auto it = sourceTrack.begin(); it != sourceTrack.end(); ++it)
                if (it.key().view() != "measures")
                    track[it.key()] = it.value();
            tavlo::Json measures = tavlo::Json::array();
            measures.get_ref<tavlo::Json::array_t&>().reserve(sourceMeasures.size());
            track["measures"] = std::move(measures);
            tracks.push_back(std::move(track));
        }
        tavlo::Json& measures = tracks[snapshot.nextTrack]["measures"];
        while (snapshot.nextMeasure < sourceMeasures.size()) {
            measures.push_back(sourceMeasures[snapshot.nextMeasure]);
            ++snapshot.nextMeasure;
            if (overBudget())
                return false;
        }
        snapshot.nextMeasure = 0;
        ++snapshot.nextTrack;
    }
    return true;
}

void ScoreSession::continueSave(const std::shared_ptr<SaveSnapshot>& snapshot,
                                std::shared_ptr<const tavlo::Score> score, SaveJob job)
{
    if (!saving || !score)
        return;
    if (saveCancelRequested()) {
        // What was copied so far may be large: it is freed off this thread.
        release(std::make_shared<tavlo::Json>(std::move(snapshot->document)));
        emit saveFailed(QString::fromLatin1(kSaveCancelled), tavlo::Json{{"cancelled", true}});
        return;
    }
    try {
        QElapsedTimer clock;
        clock.start();
        const bool complete = copySnapshotSlice(score->document, *snapshot);
        const qint64 spent = clock.nsecsElapsed();
        if (sliceCopied)
            sliceCopied(spent);
        // A third of the save's progress is the copy, bar by bar of every
        // track; the task's writing and verifying are the rest.
        const tavlo::Json& song = score->document.at("song");
        const auto bars = static_cast<qint64>(song.at("measureHeaders").size());
        const auto tracks = std::max<qint64>(1, static_cast<qint64>(song.at("tracks").size()));
        const qint64 copied = complete ? bars
                                       : (static_cast<qint64>(snapshot->nextTrack) * bars +
                                          static_cast<qint64>(snapshot->nextMeasure)) / tracks;
        shownSaveDone = static_cast<int>(std::min<qint64>(copied, 1 << 29));
        shownSaveTotal = static_cast<int>(std::min<qint64>(3 * bars, 3 << 29));
        emit saveProgress(shownSaveDone, shownSaveTotal);
        if (!complete) {
            QTimer::singleShot(0, this, [this, snapshot, score = std::move(score), job = std::move(job)] {
                continueSave(snapshot, score, job);
            });
            return;
        }
        tavlo::Json document = std::move(snapshot->document);
        const QString path = target;
        const QString source = snapshot->replacingOpened ? QString() : job.source;
        const bool backup = job.backup;
        const int versions = job.versions;
        const bool subfolder = job.subfolder;
        tavlo::gp::SaveProgress report;
        if (saveControl)
            report = [told = progressReport(saveControl)](int done, int total) {
                return told(total / 2 + done, total / 2 + total);  // after the copy's third
            };
        const QFuture<tavlo::Json> future = QtConcurrent::run(
            [document = std::move(document), path, source, backup, versions, subfolder, job = std::move(job),
             report]() {
                tavlo::Json problem = tavlo::Json::object();
                tavlo::Json result;
                try {
                    result = tavlo::gp::saveFile(document, path, source, &problem, backup, versions, subfolder, report);
                } catch (const tavlo::gp::SaveCancelled&) {
                    throw ScoreTaskError(kSaveCancelled, tavlo::Json{{"cancelled", true}});
                } catch (const std::exception& error) {
                    throw ScoreTaskError(error.what(), problem);
                }
                if (job.remember)
                    rememberScoreFile(job.settingsFile, path, job.lastFile);
                return result;
            });
        saveWatcher.setFuture(future);
    } catch (const std::exception& error) {
        emit saveFailed(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
}

tavlo::Json ScoreSession::saveResult() const
{
    return saveWatcher.result();
}

}  // namespace tavlo::files
