// The command dispatcher: every action of the interface description reaches
// `MainWindow::dispatchCommand`, which runs the one handler of the id's step
// in the routing chain (`tavlo::commandRoute`) and then refreshes the action
// states.

#include "browser/songsterrbrowser.h"
#include "edit/noteedits.h"
#include "shell/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/statusbar.h"
#include "panes/instrumenttoolbar.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "model/defaults.h"
#include "shell/preferences.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <exception>

namespace tavlo {

bool runMenuCommand(MainWindow& window, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        window.showMessage(QMessageBox::Warning, QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
    }
    return false;
}

}  // namespace tavlo

namespace {

bool isPianoRollLayout(const Preferences& preferences)
{
    return preferences.layout == QLatin1String("PianoRoll");
}

}  // namespace

void MainWindow::dispatchCommand(const QString& id, const QString& text)
{
    QAction* action = actions.value(id);
    if (action && !action->isEnabled())
        return;
    if (id == QLatin1String("Tempo_StartingTempo") && playbackActive().blocked)
        return;
    tavlo::runMenuCommand(*this, [&] { runCommand(id, text); });
    updateActions();
}

std::array<int, 4> MainWindow::runningOutputIds() const
{
    std::array<int, 4> ids = outputs.ids;
    const int released = playbackPlayer.releasedSlot.load();
    if (released >= 0 && released < int(ids.size()))
        ids[size_t(released)] = -1;
    return ids;
}

bool MainWindow::isActionChecked(const QString& id) const
{
    const QAction* action = actions.value(id);
    return action && action->isChecked();
}

void MainWindow::runCommand(const QString& id, const QString& text)
{
    const bool pianoRollLayout = isPianoRollLayout(preferences);
    tavlo::CommandRoute route = tavlo::commandRoute(id, pianoRollLayout);
    // Steps 13 and 14 fall through when their handler declines the id.
    if (route.step == 13 && !pianoRollNoteCommand(id))
        route = tavlo::commandRoute(id, false);
    else if (route.step == 14 && !pianoRollEffectCommand(id))
        route = tavlo::commandRoute(id, false);
    else if (route.step == 13 || route.step == 14)
        return;
    if (route.step == 15 && dialogCommand(id, nullptr))
        return;

    QAction* action = actions.value(id);
    const bool checked = action && action->isChecked();
    PianoRollCanvas* canvas = pianoRoll ? pianoRoll->canvas : nullptr;
    const int trackCount = score ? int(score->tracks.size()) : 0;

    switch (route.step) {
    case 1:
        metronomeCommand(id);
        return;
    case 2:
        tempoCoefficient = id.mid(int(qstrlen("Tempo_Coefficient"))).toInt();
        if (tempoCoefficientToggle)
            tempoCoefficientToggle->setChecked(true);
        updateTempoCoefficient();
        return;
    case 3:
        newScore();
        return;
    case 4: {
        if (!tabBrowser)
            tabBrowser = tabBrowserFactory ? tabBrowserFactory(this) : new SongsterrBrowser(this);
        const int result = tabBrowser->exec();
        if (result == QDialog::Accepted && tabBrowser && !tabBrowser->downloadedPath.isEmpty())
            load(tabBrowser->downloadedPath, false);
        return;
    }
    case 5: {
        const QString path = chooseScoreFile(false, QString());
        if (!path.isEmpty()) {
            rememberLastFolder(path);
            load(path, true);
        }
        return;
    }
    case 6:
        trackCommand(id);
        return;
    case 7:
        trackProperties(id == QLatin1String("Track_Instrument"));
        return;
    case 8:
        if (canvas)
            canvas->copySelection();
        return;
    case 9:
        if (canvas && canvas->copySelection())
            canvas->deleteSelectedNotes();
        return;
    case 10:
        if (canvas)
            canvas->pasteNotes();
        return;
    case 11:
        if (canvas)
            canvas->selectAll();
        return;
    case 12:
        selectCurrentTrackBars();
        return;
    case 16:
        scoreInformation(false);
        return;
    case 17:
        scoreInformation(true);
        return;
    case 18:
        showPreferences(false);
        return;
    case 19:
        resetToolbars();
        return;
    case 20:
        forceTupletBracket();
        return;
    case 21:
        beamCommand(id);
        return;
    case 22:
        notationCommand(id);
        return;
    case 23:
        setMultitrack(checked, true);
        return;
    case 24:
        barCommand(id);
        return;
    case 25:
        timeSignatureCommand();
        return;
    case 26: {
        QString target = QStringLiteral("Page");
        if (id == QLatin1String("View_ContinuousPageMode"))
            target = QStringLiteral("Parchment");
        else if (id == QLatin1String("View_VerticalScreenMode"))
            target = QStringLiteral("Vertical");
        else if (id == QLatin1String("View_HorizontalScreenMode"))
            target = QStringLiteral("Horizontal");
        else if (id == QLatin1String("View_PianoRoll"))
            target = QStringLiteral("PianoRoll");
        const bool toPianoRoll = target == QLatin1String("PianoRoll");
        preferences.layout = target;
        if (preferences.autoMultitrack && !toPianoRoll)
            setMultitrack(target == QLatin1String("Vertical") || target == QLatin1String("Horizontal"), false);
        applyViewMode();
        if (!playing && !toPianoRoll)
            centerOnCursor();
        savePreferences(preferences, settingsFile);
        cursorChanged(!playing && !toPianoRoll);
        return;
    }
    case 27:
        notePositionCommand(id);
        return;
    case 28: {
        dynamicsToChord = checked;
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Editor/DynamicsToChord"), checked);
        syncCursorActions(true);
        return;
    }
    case 29:
        dynamicCommand(id);
        return;
    case 30:
        notationMarkCommand(id);
        return;
    case 31:
        noteEffectCommand(id);
        return;
    case 32:
        wahCommand(id);
        return;
    case 36:
        if (id == QLatin1String("Beat_CopyBeatToTheEnd"))
            copyBeatToEndCommand();
        else
            tieCommand(id);
        return;
    case 37:
        tieCommand(id);
        return;
    case 33:
        slideCommand(2, 0);
        return;
    case 34:
        slideCommand(1, 0);
        return;
    case 35:
        accentCommand(id);
        return;
    case 38:
        editSelection('X', Qt::NoModifier);
        return;
    case 39: {
        int kind = 1;
        if (id == QLatin1String("Note_15ma"))
            kind = 2;
        else if (id == QLatin1String("Note_8vb"))
            kind = 3;
        else if (id == QLatin1String("Note_15mb"))
            kind = 4;
        octaveCommand(kind);
        return;
    }
    case 40:
        editSelection('O', Qt::NoModifier);
        return;
    case 41:
        slideCommand(-1, 0);
        return;
    case 42:
        slideCommand(-2, 0);
        return;
    case 43:
        slideCommand(3, 0);
        return;
    case 44:
        slideCommand(4, 0);
        return;
    case 45: {
        bool ok = false;
        int n = id.right(1).toInt(&ok, 10);
        if (!ok)
            n = 0;
        tremoloPickingCommand(1 << (n + 2));
        return;
    }
    case 46:
        rhythmCommand(id);
        return;
    case 47:
        close();
        return;
    case 48:
        saveScore(false);
        return;
    case 49:
        saveScore(true);
        return;
    case 50:
        switchEditedVoice(id.endsWith(QLatin1Char('1')) ? 0 : 1);
        return;
    case 51:
        grayInactiveCommand();
        return;
    case 52:
        moveVoiceNote();
        return;
    case 53:
        completeBarsWithRests();
        return;
    case 54:
        notationVisibilityCommand(id);
        return;
    case 55:
        pendingDigit = -1;
        session.undoStack.undo();
        return;
    case 56:
        pendingDigit = -1;
        session.undoStack.redo();
        return;
    case 57:
        exportMidi();
        return;
    case 58:
        if (playing)
            stopPlayback();
        else
            playFromCursor(false);
        return;
    case 59:
        if (playing)
            stopPlayback();
        playFromCursor(true);
        return;
    case 60:
        stopPlayback();
        return;
    case 61:
        showAbout();
        return;
    case 62:
        navigateCommand(id);
        return;
    case 63:
        goToBar(0, true);
        return;
    case 64:
        if (score)
            goToBar(score->barCount - 1, false);
        return;
    case 65:
        moveCursorToBar(scorePage->cursorBar - 1);
        return;
    case 66:
        moveCursorToBar(scorePage->cursorBar + 1);
        return;
    case 67:
        editMarker(scorePage->cursorBar);
        return;
    case 68:
        markerJump(id == QLatin1String("Marker_Next"));
        return;
    case 69:
        showMarkersList();
        return;
    case 70:
        selectTrack(std::max(scorePage->currentTrack - 1, 0));
        return;
    case 71:
        selectTrack(std::min(scorePage->currentTrack + 1, trackCount - 1));
        return;
    case 72:
        selectTrack(0);
        return;
    case 73:
        selectTrack(trackCount - 1);
        return;
    case 74: {
        bool ok = false;
        const int n = id.mid(10).toInt(&ok, 10);
        if (ok)
            selectTrack(n - 1);
        else
            tavlo::showNotImplemented(this, text);
        return;
    }
    case 75:
        preferences.appearance = id.mid(int(qstrlen("Settings_Appearance")));
        applyViewMode();
        savePreferences(preferences, settingsFile);
        return;
    case 76:
        preferences.iconSize = id.endsWith(QLatin1String("100")) ? 16 : id.endsWith(QLatin1String("150")) ? 20 : 25;
        applyViewMode();
        savePreferences(preferences, settingsFile);
        return;
    case 77: {
        QToolBar* toolbar = toolbars.value(tavlo::toolbarForSwitchSuffix(id.mid(13)));
        if (!toolbar && !tavlo::toolbarForSwitchSuffix(id.mid(13)).isEmpty())
            toolbar = findChild<QToolBar*>(tavlo::toolbarForSwitchSuffix(id.mid(13)));
        if (toolbar)
            toolbar->setVisible(isActionChecked(id));
        else
            tavlo::showNotImplemented(this, text);
        return;
    }
    case 78:
    case 79: {
        QWidget* toolbar = route.step == 78 ? static_cast<QWidget*>(fretboardToolbar)
                                            : static_cast<QWidget*>(keyboardToolbar);
        if (!toolbar)
            return;
        toolbar->setVisible(isActionChecked(id));
        if (toolbar->isVisible())
            toolbar->raise();
        return;
    }
    case 80: {
        const bool show = id.endsWith(QLatin1String("All"));
        for (QToolBar* toolbar : std::as_const(toolbars))
            toolbar->setVisible(show);
        return;
    }
    default:
        tavlo::showNotImplemented(this, text);
        return;
    }
}

void MainWindow::metronomeCommand(const QString& id)
{
    const bool checked = isActionChecked(id);
    const bool metronome = id == QLatin1String("Transport_Metronome");
    (metronome ? metronomeEnabled : countdownEnabled) = checked;
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(metronome ? QStringLiteral("Playback/Metronome") : QStringLiteral("Playback/Countdown"),
                          checked);
    }
    if (metronome && playing) {
        const OutputResolution resolution = resolveOutputDevices(playbackTrackPorts, audibleTracks(), false, false);
        if (!resolution.ok || resolution.ids != runningOutputIds()) {
            resequencePlayback(false);
        } else {
            bool switched = false;
            {
                std::lock_guard<std::mutex> lock(playbackPlayer.mutex);
                if (playbackPlayer.running) {
                    playbackPlayer.metronome = checked;
                    playbackPlayer.metronomeChanged = true;
                    switched = true;
                }
            }
            if (switched)
                playbackPlayer.wakeAll();
            const int port = std::clamp(preferences.metronomePort, 1, 4);
            if (checked && runningOutputIds()[size_t(port - 1)] < 0)
                resequencePlayback(false);
        }
    }
    updateTransportActions();
}

void MainWindow::selectCurrentTrackBars()
{
    if (!score || score->tracks.empty())
        return;
    const int trackIndex = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const tavlo::Track& track = score->tracks[size_t(trackIndex)];
    if (track.bars.empty())
        return;
    const tavlo::Bar& last = track.bars.back();
    long endTick = long(last.start) + last.length - 1;
    for (const tavlo::Beat& beat : last.beats)
        endTick = std::max(endTick, long(beat.start) + std::max(beat.ticks, 1) - 1);
    ScorePage& page = *scorePage;
    page.selectionAnchorBar = 0;
    page.selectionAnchorTick = track.bars.front().start;
    page.selectionEndBar = int(track.bars.size()) - 1;
    page.selectionEndTick = endTick;
    page.selectionActive = true;
    page.wholeBarSelection = true;
    page.dragSelecting = false;
    cursorChanged(true);
    page.update();
    focusEditor();
}

void MainWindow::switchEditedVoice(int voice)
{
    ScorePage& page = *scorePage;
    const long tick = page.cursorTick();
    page.selectionActive = false;
    page.dragSelecting = false;
    page.wholeBarSelection = false;
    page.keySelecting = false;
    page.update();
    page.setVoiceAtTick(voice, tick);
    page.cursorOnNote = false;
    page.relayout(false, -1);
    cursorChanged(true);
}

void MainWindow::markerJump(bool next)
{
    if (!score || score->tracks.empty())
        return;
    int from = scorePage->cursorBar;
    if (playing)
        from = tavlo::barAtScoreTick(score->tracks.front().bars, playbackTimeline.scoreTick(playbackTick));
    const QList<MarkerFlag>& markers = trackOverview->markerHeader->markers;
    int target = -1;
    if (next) {
        for (const MarkerFlag& marker : markers)
            if (marker.bar > from) {
                target = marker.bar;
                break;
            }
    } else {
        for (const MarkerFlag& marker : markers)
            if (marker.bar < from)
                target = marker.bar;
    }
    if (target >= 0)
        goToBar(target, false);
    else if (markers.isEmpty())
        statusBar()->showMessage(QStringLiteral("This score has no markers."));
    else
        statusBar()->showMessage(next ? QStringLiteral("There is no marker after this bar.")
                                      : QStringLiteral("There is no marker before this bar."));
}

void MainWindow::showAbout()
{
    const QString name = QStringLiteral("Tavlo Guitar");
    const QString message =
        QStringLiteral("<b>%1</b> v%2<br>%3%4<br><br>")
            .arg(name, QCoreApplication::applicationVersion(), QString(),
                 QStringLiteral("An editor for guitar tablature scores."))
        + QStringLiteral("<a href=\"https://tavlo.example/\">tavlo.example</a>");
    QMessageBox::about(this, QStringLiteral("About %1").arg(name), message);
}

void MainWindow::wahCommand(const QString& id)
{
    if (!score)
        return;
    const Selection cursor = cursorSelection();
    tavlo::Json doc = localMeasuresDocument();
    tavlo::Json* beats = nullptr;
    try {
        beats = &doc.at("song").at("tracks").at(size_t(cursor.track)).at("measures").at(size_t(cursor.bar))
                     .at("voices").at(size_t(cursor.voice)).at("beats");
    } catch (const tavlo::Json::exception&) {
        return;
    }
    if (!beats->is_array() || cursor.beat < 0 || size_t(cursor.beat) >= beats->size())
        return;
    int value = -1;
    if (id == QLatin1String("WahWah_Open"))
        value = 0;
    else if (id == QLatin1String("WahWah_Close"))
        value = 100;
    else if (id == QLatin1String("WahWah_Off"))
        value = -2;
    tavlo::editing::setWah((*beats)[size_t(cursor.beat)], value);
    commitDocument(QStringLiteral("Wah"), std::move(doc), cursor, -1);
    syncCursorActions(true);
}
