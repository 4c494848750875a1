// Ties to the previous note on a string and copies of a beat at the end of
// its voice, on the cursor beat.

#include "mainwindow/mainwindow.h"

#include "edit/editing.h"
#include "edit/noteedits.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QStatusBar>

using tavlo::Json;

void MainWindow::tieCommand(const QString& id)
{
    if (!session.score || session.loading || session.saving || playbackActive().blocked)
        return;
    // The lambda below captures this selection by value, so the cursor returns to the tied beat
    // even if it has moved in the meantime.
    const Selection c = cursorSelection();
    tavlo::editing::requireBar(*session.score, c.track, c.bar);
    // Limits the index to the two voices used here; 3 becomes 1.
    const int voice = std::clamp(c.voice, 0, 1);
    // The tie is written into this local record. It is handed to pushMeasureEdit() on success and
    // simply dropped otherwise, so a refused tie makes no undo step.
    Json measure = tavlo::measureRecord(session.score->document, c.track, c.bar);
    const auto restore = [this, c](bool) {
        scorePage->setCursor(c);
    };
    if (id == QLatin1String("Note_Tie")) {
        if (tavlo::editing::tieNoteToPrevious(session.score->document, measure, c.track, c.bar, voice, c.beat, c.string,
                                              noteEntry.duration))
            // A tie only joins two notes already heard: nothing is played.
            pushMeasureEdit(QStringLiteral("Tie note"), c.track, c.bar, std::move(measure), restore, true, false);
        else
            statusBar()->showMessage(QStringLiteral("There is no note before this one on its string to tie it to."));
    } else if (id == QLatin1String("Beat_Link")) {
        // Ties the beat as a whole, hence the string count in place of one string. If nothing
        // could be tied, no edit is pushed and no message appears.
        if (tavlo::editing::tieBeatToPrevious(session.score->document, measure, c.track, c.bar, voice, c.beat,
                                              session.score->tracks[size_t(c.track)].stringCount, noteEntry.duration))
            pushMeasureEdit(QStringLiteral("Tie beat"), c.track, c.bar, std::move(measure), restore, true);
    }
    // Reached after a refused tie and for an unknown id as well, so the actions are brought in
    // line with the cursor in each case.
    syncCursorActions(true);
}

void MainWindow::copyBeatToEndCommand()
{
    if (!session.score || session.loading || session.saving || playbackActive().blocked)
        return;
    const Selection c = cursorSelection();
    tavlo::editing::requireBar(*session.score, c.track, c.bar);
    Json measure = tavlo::measureRecord(session.score->document, c.track, c.bar);
    // Only a result of exactly 1 is pushed as an edit; with any other result the local record is
    // discarded.
    if (tavlo::editing::copyBeatToEnd(measure, std::clamp(c.voice, 0, 1), c.beat) == 1)
        pushMeasureEdit(
            QStringLiteral("Copy beat to end"), c.track, c.bar, std::move(measure),
            [this, c](bool) {
                // The cursor goes back to the beat that was copied, not to the copy at the end.
                scorePage->setCursor(c);
            },
            true);
    syncCursorActions(true);
}
