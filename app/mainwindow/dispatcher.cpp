// The command dispatcher: every action of the interface description reaches
// `MainWindow::dispatchCommand`, which runs the handler of the first row of
// the command table (`tavlo::commandTable`) that takes the id and then
// refreshes the action states.

#include "edit/noteedits.h"
#include "shell/calllog.h"
#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/statusbar.h"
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

#include <algorithm>
#include <exception>

namespace tavlo {

// Runs the handler and returns whether it finished. A std::exception becomes a warning box and
// false; an exception of another type passes through to the caller.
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

// A disabled action is refused here as well, which covers calls that do not come from a click. An
// id without a registered action is let through to the table.
void MainWindow::dispatchCommand(const QString& id, const QString& text)
{
    QAction* action = actionRegistry.action(id);
    if (action && !action->isEnabled())
        return;
    if (id == QLatin1String("Tempo_StartingTempo") && playbackActive().blocked)
        return;
    // The lambda captures by reference, which holds because runMenuCommand calls it before
    // returning. The result is not needed: the action states are refreshed after a failure too,
    // since the handler may have changed something before it threw.
    tavlo::runMenuCommand(*this, [&] { runCommand(id, text); });
    updateActions();
}

std::array<int, 4> MainWindow::runningOutputIds() const
{
    return transport.runningOutputIds();
}

bool MainWindow::isActionChecked(const QString& id) const
{
    return actionRegistry.isChecked(id);
}

// Picks the row for the current layout and falls back to the not-implemented notice when no row
// matches or the handler declines by returning false.
void MainWindow::runCommand(const QString& id, const QString& text)
{
    const tavlo::CommandTable& table = tavlo::commandTable();
    const tavlo::CommandCall call{id, text};
    const tavlo::CommandRow* row = table.match(id, isPianoRollLayout(preferences));
    // Such a row gets the first try. If it declines, the id is matched once more as if a score
    // layout were active, and that row, which may be null, goes through the common path below.
    if (row && row->declinedGoesToScoreLayouts) {
        if (row->handler(*this, call))
            return;
        row = table.match(id, false);
    }
    if (row && row->takes(id) && row->handler(*this, call))
        return;
    tavlo::showNotImplemented(this, text);
}

// Serves the metronome and the countdown; an id other than "Transport_Metronome" is treated as the
// countdown. The action already carries its new check mark, which is the value to apply and store.
void MainWindow::metronomeCommand(const QString& id)
{
    const bool checked = isActionChecked(id);
    const bool metronome = id == QLatin1String("Transport_Metronome");
    if (metronome)
        transport.setMetronomeEnabled(checked);
    else
        transport.setCountdownEnabled(checked);
    {
        // The block ends the QSettings object before the playback work below begins.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(metronome ? QStringLiteral("Playback/Metronome") : QStringLiteral("Playback/Countdown"),
                          checked);
    }
    // Only the metronome affects playback that is already running. A changed countdown is stored
    // and nothing is resequenced.
    if (metronome && transport.isPlaying()) {
        const OutputResolution resolution = resolveOutputDevices(transport.trackPorts(), audibleTracks(), false, false);
        // If the ports now resolve to other devices than the running ones, or do not resolve at
        // all, the playback is sequenced anew. Otherwise the click is switched in place.
        if (!resolution.ok || resolution.ids != runningOutputIds()) {
            resequencePlayback(false);
        } else {
            transport.switchMetronome(checked);
            // The preference counts ports from 1 and the id array from 0: a stored 9 is clamped to
            // 4 and reads index 3. A negative id there means that the port has no running output,
            // so switching the click on needs a new sequence.
            const int port = std::clamp(preferences.metronomePort, 1, 4);
            if (checked && runningOutputIds()[size_t(port - 1)] < 0)
                resequencePlayback(false);
        }
    }
    updateTransportActions();
}

void MainWindow::selectCurrentTrackBars()
{
    // The empty check must come before the clamp below, whose upper bound would otherwise be -1,
    // under its lower bound.
    if (!session.score() || session.score()->tracks.empty())
        return;
    const int trackIndex = std::clamp(scorePage->editCursor().track, 0, int(session.score()->tracks.size()) - 1);
    const tavlo::Track& track = session.score()->tracks[size_t(trackIndex)];
    if (track.bars.empty())
        return;
    const tavlo::Bar& last = track.bars.back();
    // The end tick is inclusive: a bar at 3840 with length 3840 ends at 7679.
    long endTick = long(last.start) + last.length - 1;
    for (const tavlo::Beat& beat : last.beats)
        endTick = std::max(endTick, long(beat.start) + std::max(beat.ticks, 1) - 1);
    ScorePage& page = *scorePage;
    page.setSelection({0, track.bars.front().start, int(track.bars.size()) - 1, endTick, true, true});
    page.endDragSelection();
    cursorChanged(true);
    page.update();
    focusEditor();
}

void MainWindow::switchEditedVoice(int voice)
{
    ScorePage& page = *scorePage;
    // Voices divide the bar differently, so the position is carried over as a tick and not as a
    // beat index. It is read before the selection and the voice change.
    const long tick = page.cursorTick();
    page.clearSelection();
    page.update();
    page.setVoiceAtTick(voice, tick);
    page.setCursorOnNote(false);
    page.relayout(false, -1);
    cursorChanged(true);
}

// Goes to the nearest marker strictly after or before the current bar. Both searches rely on the
// marker list being in ascending bar order.
void MainWindow::markerJump(bool next)
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    int from = scorePage->editCursor().bar;
    // During playback the jump starts from the bar being heard, not from the edit cursor.
    if (transport.isPlaying())
        from = tavlo::playedBarAt(transport.playbackTimeline(), session.score()->tracks.front().bars, transport.playheadTick());
    const QList<MarkerFlag>& markers = trackOverview->markerHeader->markers;
    int target = -1;
    if (next) {
        // The first marker past the bar is the nearest one, so the loop stops there. With markers
        // at bars 2, 6 and 9 and from at 6, the target is 9.
        for (const MarkerFlag& marker : markers)
            if (marker.bar > from) {
                target = marker.bar;
                break;
            }
    } else {
        // No break here: later matches overwrite earlier ones, so the last marker before the bar
        // wins. In the same example the target is 2.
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
    if (!session.score())
        return;
    const Cursor cursor = cursorSelection();
    // The edit works on a copy, so the early returns below leave the score unchanged.
    tavlo::Json doc = localMeasuresDocument();
    tavlo::Json* beats = nullptr;
    try {
        beats = &doc.at("song").at("tracks").at(size_t(cursor.track)).at("measures").at(size_t(cursor.bar))
                     .at("voices").at(size_t(cursor.voice)).at("beats");
    } catch (const tavlo::Json::exception&) {
        // at() throws when the cursor's track, bar or voice is not in the document; then there is
        // nothing to change and no message appears.
        return;
    }
    // The cursor may stand one past the last beat, where no beat exists to carry the effect.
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
    // beats points into doc and must not be used once doc has been moved.
    commitDocument(QStringLiteral("Wah"), std::move(doc), cursor, -1);
    syncCursorActions(true);
}
