// Ties to the previous note on a string and copies of a beat at the end of
// its voice, on the cursor beat.

#include "edit/noteentry.h"
#include "model/access.h"

#include "edit/editing.h"
#include "edit/noteedits.h"
#include "edit/noteentryhost.h"
#include "model/score.h"
#include "view/scorepage.h"

#include <algorithm>

using tavlo::Json;

namespace tavlo::editing {

// The tie is made in a copy of the bar's record, and only a successful one hands that copy to the
// host; after a refused tie the copy is simply dropped.
void NoteEntry::tieCommand(const QString& id)
{
    if (!host->entryScore() || host->entryBlocked())
        return;
    const tavlo::Cursor c = cursor();
    tavlo::editing::requireBar(score(), c.track, c.bar);
    // A cursor voice outside 0..1 is taken as the nearer of the two, so 2 becomes 1.
    const int voice = std::clamp(c.voice, 0, 1);
    Json measure = tavlo::measureRecord(score().document, c.track, c.bar);
    // Holds the cursor by value and ignores its flag, so the cursor returns to where the command
    // found it whichever way the step runs.
    const auto restore = [this, c](bool) {
        scorePage->setCursor(c);
    };
    if (id == QLatin1String("Note_Tie")) {
        if (tavlo::editing::tieNoteToPrevious(score().document, measure, c.track, c.bar, voice, c.beat, c.string,
                                              entryDuration))
            // A tie only joins two notes already heard: nothing is played.
            host->pushEntryMeasureEdit(QStringLiteral("Tie note"), c.track, c.bar, std::move(measure), restore, true, false);
        else
            host->showEntryStatus(QStringLiteral("There is no note before this one on its string to tie it to."), 0);
    } else if (id == QLatin1String("Beat_Link")) {
        // The track index is used unchecked here, so requireBar has to come first. Unlike a
        // refused note tie, a refused beat tie shows no message.
        if (tavlo::editing::tieBeatToPrevious(score().document, measure, c.track, c.bar, voice, c.beat,
                                              score().tracks[size_t(c.track)].stringCount, entryDuration))
            host->pushEntryMeasureEdit(QStringLiteral("Tie beat"), c.track, c.bar, std::move(measure), restore, true, true);
    }
    // Also reached after a refused tie or an id that matches neither name.
    host->syncEntryCursorActions(true);
}

void NoteEntry::copyBeatToEndCommand()
{
    if (!host->entryScore() || host->entryBlocked())
        return;
    const tavlo::Cursor c = cursor();
    tavlo::editing::requireBar(score(), c.track, c.bar);
    Json measure = tavlo::measureRecord(score().document, c.track, c.bar);
    // Any result other than 1 drops the edited copy without pushing a step.
    if (tavlo::editing::copyBeatToEnd(measure, std::clamp(c.voice, 0, 1), c.beat) == 1)
        host->pushEntryMeasureEdit(
            QStringLiteral("Copy beat to end"), c.track, c.bar, std::move(measure),
            [this, c](bool) {
                scorePage->setCursor(c);
            },
            true, true);
    host->syncEntryCursorActions(true);
}

}  // namespace tavlo::editing
