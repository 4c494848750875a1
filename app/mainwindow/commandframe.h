#pragma once

// The window's side of the command frame: the guard and the scope of the
// window's cursor and selection, and the texts of the command table.

#include "edit/commandframe.h"
#include "mainwindow/mainwindow.h"

namespace tavlo::commands {

// Score loaded, no load or save running and, with `playbackTest`, no
// playback that blocks edits.
bool editAllowed(const MainWindow& window, bool playbackTest);

Scope scopeOf(const MainWindow& window);

// The undo text of a command named after its action: the action's text, or
// the id when the table has no such action.
QString actionText(const MainWindow& window, const QString& id);

// The name of an effect for its undo step from the text of the action `id`;
// `fallback` when the table has no such action.
QString effectStepName(const MainWindow& window, const QString& id, const QString& fallback);

}  // namespace tavlo::commands
