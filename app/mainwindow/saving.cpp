// Saving the score as verified GP5: the snapshot copied in slices on the GUI
// thread, the save task on the pool, the result and the failure box.

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"

#include "files/failuremessages.h"
#include "gp/save.h"
#include "mainwindow/drumpatternfile.h"
#include "panes/drumpatterns.h"
#include "view/scorepage.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

bool hasGp5Suffix(const QString& path)
{
    return path.endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive);
}

}  // namespace

void MainWindow::saveScore(bool saveAs)
{
    tavlo::recordCall(QStringLiteral("saveScore"), {saveAs ? QStringLiteral("true") : QStringLiteral("false")});
    if (!score || loading || saving)
        return;
    if (!saveAs && hasGp5Suffix(currentPath)) {
        startSave(currentPath);
        return;
    }
    const QString base = !currentPath.isEmpty() ? QFileInfo(currentPath).completeBaseName()
                                                : QString::fromStdString(score->title);
    QString proposed = tavlo::safeFileBaseName(base) + QStringLiteral(".gp5");
    if (!currentPath.isEmpty())
        proposed = QFileInfo(currentPath).dir().filePath(proposed);
    QString chosen = chooseScoreFile(true, proposed);
    if (chosen.isEmpty())
        return;
    if (!hasGp5Suffix(chosen))
        chosen += QStringLiteral(".gp5");
    rememberLastFolder(chosen);
    // Replacing the opened file itself was confirmed in the dialog: its
    // changed-on-disk check would only refuse what the user asked for.
    const bool replacingOpened =
        !currentPath.isEmpty() && QFileInfo(chosen).absoluteFilePath() == QFileInfo(currentPath).absoluteFilePath();
    startSave(chosen, replacingOpened);
}

void MainWindow::startSave(const QString& path, bool replacingOpened)
{
    if (!score || loading || saving)
        return;
    try {
        if (!hasGp5Suffix(path))
            throw std::runtime_error("Scores can only be saved as .gp5 files");
        if (tavlo::isDrumPatternsFile(path, settingsFile))
            (void)tavlo::drumPatternMeasures(score->document);
        saveTarget = QFileInfo(path).absoluteFilePath();
        saving = true;
        updateDocumentActions();
        statusBar()->showMessage(QStringLiteral("Saving GP5 score"));
        saveSlices = {};
        auto snapshot = std::make_shared<SaveSnapshot>();
        snapshot->replacingOpened = replacingOpened;
        continueSave(snapshot);
    } catch (const std::exception& error) {
        saving = true;
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
}

bool MainWindow::copySnapshotSlice(const tavlo::Json& source, SaveSnapshot& snapshot)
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

void MainWindow::continueSave(const std::shared_ptr<SaveSnapshot>& snapshot)
{
    if (!saving || !score)
        return;
    try {
        QElapsedTimer clock;
        clock.start();
        const bool complete = copySnapshotSlice(score->document, *snapshot);
        const qint64 spent = clock.nsecsElapsed();
        ++saveSlices.slices;
        saveSlices.longestNs = std::max(saveSlices.longestNs, spent);
        saveSlices.totalNs += spent;
        if (!complete) {
            QTimer::singleShot(0, this, [this, snapshot] { continueSave(snapshot); });
            return;
        }
        tavlo::Json document = std::move(snapshot->document);
        const QString target = saveTarget;
        const QString source = snapshot->replacingOpened ? QString() : currentPath;
        const bool backup = preferences.automaticBackup;
        const int versions = std::clamp(preferences.backupVersions, 1, 10);
        const bool subfolder = preferences.backupSubfolder;
        const QFuture<tavlo::Json> future =
            QtConcurrent::run([document = std::move(document), target, source, backup, versions, subfolder]() {
                tavlo::Json problem = tavlo::Json::object();
                try {
                    return tavlo::gp::saveFile(document, target, source, &problem, backup, versions, subfolder);
                } catch (const std::exception& error) {
                    throw ScoreTaskError(error.what(), problem);
                }
            });
        saveWatcher.setFuture(future);
    } catch (const std::exception& error) {
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
}

void MainWindow::finishSave()
{
    if (!saving)
        return;
    std::function<void()> next;
    try {
        const tavlo::Json result = saveWatcher.result();
        currentPath = saveTarget;
        drumPatternFile = tavlo::isDrumPatternsFile(currentPath, settingsFile);
        if (drumPatternFile)
            dropDrumPatternCache();
        rememberLastFolder(currentPath);
        score->document["sourceSha256"] = result.at("sha256");
        score->document["song"]["versionTuple"] = result.at("version");
        saveTarget.clear();
        saving = false;
        undoStack.setClean();
        updateWindowTitle();
        addRecentScore();
        statusBar()->showMessage(QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(currentPath));
        next = std::exchange(afterSave, nullptr);
    } catch (const ScoreTaskError& error) {
        showSaveError(QString::fromStdString(error.message), error.detail);
    } catch (const std::exception& error) {
        showSaveError(QString::fromUtf8(error.what()), tavlo::Json::object());
    }
    // The parked action runs outside the save's handlers, inside the menu
    // commands' guard, so that its own failure is reported rather than taken
    // for a failed save.
    if (next)
        tavlo::runMenuCommand(*this, next);
}

void MainWindow::showSaveError(const QString& reason, const tavlo::Json& detail)
{
    if (!saving)
        return;
    const QString message = tavlo::files::saveFailureMessage(saveTarget, reason);
    saving = false;
    afterSave = nullptr;
    saveTarget.clear();
    updateDocumentActions();
    statusBar()->showMessage(QStringLiteral("GP5 save failed"));

    const auto field = [&](const char* key) {
        if (!detail.is_object() || !detail.contains(key) || !detail.at(key).is_number_integer())
            return -1;
        return static_cast<int>(detail.at(key).get<std::int64_t>());
    };
    const int track = field("track");
    const int bar = field("bar");
    const int voice = field("voice");
    const int beat = field("beat");
    const int string = field("string");
    const int effectiveTrack = track >= 0 ? track : scorePage->currentTrack;
    bool showable = false;
    if (score && effectiveTrack >= 0 && effectiveTrack < static_cast<int>(score->tracks.size())) {
        const int bars = static_cast<int>(score->tracks[effectiveTrack].bars.size());
        if (bars > 0)
            showable = (bar >= 0 && bar < bars) || (bar == -1 && track >= 0);
    }

    if (reportToStderr) {
        showMessage(QMessageBox::Warning, QStringLiteral("Save failed"), message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save failed"), message, QMessageBox::Close, this);
    box.setTextFormat(Qt::PlainText);
    if (detail.is_object() && detail.contains("path")) {
        const tavlo::Json& path = detail.at("path");
        box.setDetailedText(QStringLiteral("Verification field: ") +
                            QString::fromStdString(path.is_string() ? path.get<std::string>() : path.dump()));
    }
    QPushButton* locate = showable ? box.addButton(QStringLiteral("Go to location"), QMessageBox::ActionRole) : nullptr;
    box.exec();
    if (!locate || box.clickedButton() != locate)
        return;

    if (preferences.layout == QStringLiteral("PianoRoll"))
        if (QAction* pageMode = actionRegistry.actions.value(QStringLiteral("View_PageMode")))
            pageMode->trigger();
    scorePage->selectionActive = false;
    scorePage->wholeBarSelection = false;
    scorePage->cursorOnNotation = false;
    const tavlo::Track& typed = score->tracks[effectiveTrack];
    const int bars = static_cast<int>(typed.bars.size());
    tavlo::Cursor cursor = scorePage->editCursor();
    cursor.bar = bar >= 0 ? bar : std::clamp(cursor.bar, 0, bars - 1);
    if (voice == 0 || voice == 1)
        cursor.voice = voice;
    scorePage->setCursor(cursor);
    selectTrack(effectiveTrack);
    if (bar >= 0) {
        cursor = scorePage->editCursor();
        const tavlo::Json& beats = score->document.at("song").at("tracks").at(effectiveTrack).at("measures").at(bar)
                                       .at("voices").at(cursor.voice).at("beats");
        const int beatCount = static_cast<int>(beats.size());
        cursor.beat = beat >= 0 && beat < beatCount ? beat : 0;
        if (string >= 1 && string <= typed.stringCount) {
            cursor.string = string;
        } else if (cursor.beat < beatCount) {
            const tavlo::Json& notes = beats.at(cursor.beat).value("notes", tavlo::Json::array());
            if (!notes.empty())
                cursor.string = std::clamp(notes.at(0).value("string", 1), 1, std::max(1, typed.stringCount));
        }
        scorePage->setCursor(cursor);
    }
    scorePage->update();
    cursorChanged(true);
    focusEditor();
}
