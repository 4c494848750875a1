/*
 * Answers, from the window's session, playback and action registry, what a command asks before it
 * edits the score or names its undo step.
 */
#include "mainwindow/commandframe.h"

#include <QAction>

namespace tavlo::commands {

bool editAllowed(const MainWindow& window, bool playbackTest)
{
    if (!window.session.score() || window.session.isLoading() || window.session.isSaving())
        return false;
    // Playback is consulted only when `playbackTest` is set, so a caller passing false is allowed
    // even during playback that blocks edits.
    return !playbackTest || !window.playbackActive().blocked;
}

Scope scopeOf(const MainWindow& window)
{
    return scopeOf(*window.scorePage, window.cursorSelection());
}

QString actionText(const MainWindow& window, const QString& id)
{
    const QAction* action = window.actionRegistry.action(id);
    if (!action)
        return id;
    return action->text();
}

QString effectStepName(const MainWindow& window, const QString& id, const QString& fallback)
{
    const QAction* action = window.actionRegistry.action(id);
    return effectStepName(action ? action->text() : QString(), fallback);
}

}  // namespace tavlo::commands
