// The window's side of the piano roll: the commands the command table and
// the tests call, and what the roll's commands ask of the window, each a
// forward to the component that does it.

#include "mainwindow/commandclasses.h"
#include "edit/commandframe.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QMessageBox>

bool MainWindow::pianoRollEffectCommand(const QString& id)
{
    // False, also without a roll, means the command was declined; its row in the command table
    // then passes the id on to the score layouts.
    return pianoRoll && pianoRoll->commands().effectCommand(id);
}

bool MainWindow::pianoRollNoteCommand(const QString& id)
{
    // The id is tested here again although the table row has tested it, so direct callers get the
    // same refusal.
    return pianoRoll && tavlo::isPianoRollNoteCommand(id) && pianoRoll->commands().noteCommand(id);
}

void MainWindow::followPianoRollCursor(int track, int voice, int bar, int tick)
{
    // Needs an existing roll, unlike the two commands above.
    pianoRoll->commands().followCursor(track, voice, bar, tick);
}

tavlo::Score* MainWindow::rollScore()
{
    return session.score().get();
}

bool MainWindow::rollEditsBlocked()
{
    // Stricter than the note entry of the panes: running playback refuses roll edits even when it
    // is not blocking. The activity is read once, so both flags come from the same moment.
    const PlaybackActivity activity = playbackActive();
    return session.isLoading() || session.isSaving() || activity.blocked || activity.playing || transport.isPlaying();
}

bool MainWindow::rollLayoutShown()
{
    return preferences.layout == QLatin1String("PianoRoll");
}

bool MainWindow::rollEffectsAllowed()
{
    return session.score() && !entryBlocked();
}

bool MainWindow::rollEffectAvailable(const QString& id, const QList<PianoRollEdit>& selection)
{
    return tavlo::pianoRollEffectAvailable(id, selectionNoteTypes(selection));
}

QString MainWindow::rollEffectStepName(const QString& id, const QString& fallback)
{
    return tavlo::commands::effectStepName(entryActionText(id), fallback);
}

ScorePage& MainWindow::rollScorePage()
{
    return *scorePage;
}



const PercussionPads* MainWindow::rollPercussionPads()
{
    return instrumentPanes.percussionPads;
}

QString MainWindow::rollActionText(const QString& id)
{
    return actionTextOr(id);
}

QIcon MainWindow::rollActionIcon(const QString& id)
{
    const auto it = actionRegistry.actions().find(id);
    // An unknown id and an id registered with a null action both give an empty icon.
    return it != actionRegistry.actions().end() && *it ? (*it)->icon() : QIcon();
}



bool MainWindow::rollPlaybackRunning()
{
    return transport.isPlaying();
}

bool MainWindow::seekRollPlayback(int bar, int tick)
{
    // Two tick scales meet here: tick is a place in the score, p its place on the playback
    // timeline, worked out relative to the present playhead.
    const long p = transport.playbackTimeline().timelineTick(tick, transport.playheadTick());
    // A refused seek returns before any marker moves, so page, overview and playhead stay in
    // agreement.
    if (!seekPlayback(p))
        return false;
    // The transport stores the timeline tick, never below 0, while the page on the next line gets
    // the score tick. Swapping the two would misplace the marker wherever the scales differ.
    transport.setPlayheadTick(std::max(p, 0L));
    scorePage->setPlaybackTick(tick);
    trackOverview->playheadBar = bar;
    trackOverview->viewport()->update();
    transport.setFollowedBar(-1);
    return true;
}




void MainWindow::saveRollZoom(int horizontalPercent, int verticalPercent)
{
    preferences.pianoRollHorizontalZoom = horizontalPercent;
    preferences.pianoRollVerticalZoom = verticalPercent;
    // Writes the preferences at once, so the zoom is kept without waiting for the program to
    // close.
    savePreferences(preferences, settingsFile);
}



void MainWindow::showRollWarning(const QString& text)
{
    QMessageBox::warning(this, QStringLiteral("Piano Roll"), text);
}
