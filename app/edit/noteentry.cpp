/*
 * Keeps the values that the next entered beat or note takes, and the rules by which they change.
 * The constructor sets duration and velocity, so these can be read at once, but score() and
 * cursor() follow pointers that attach() sets and must not run before it. score() also needs an
 * open score.
 */
#include "edit/noteentry.h"

#include "edit/noteentryhost.h"
#include "model/defaults.h"
#include "view/scorepage.h"

#include <algorithm>
#include <utility>

namespace tavlo::editing {

NoteEntry::NoteEntry()
{
    resetDurationAndVelocity();
}

void NoteEntry::attach(NoteEntryHost& windowHost, ScorePage& page, MemoryUndoStack& history,
                       const Preferences& settings)
{
    host = &windowHost;
    scorePage = &page;
    undoStack = &history;
    preferences = &settings;
    editCommands.attach(windowHost, page, *this);
}

tavlo::Score& NoteEntry::score() const
{
    return *host->entryScore();
}

tavlo::Cursor NoteEntry::cursor() const
{
    return {scorePage->editCursor().track, scorePage->editCursor().bar, scorePage->editCursor().voice, scorePage->editCursor().beat,
            scorePage->editCursor().string};
}

void NoteEntry::resetDurationAndVelocity()
{
    entryDuration = tavlo::gp::parsedModelDefaults().at("Duration");
    entryVelocity = 95;
}

// The value is the note's denominator, so shorter means doubling: 4 becomes 8. At the ends the
// clamp gives the old value back, 64 to 128 to 64, and the result is false.
bool NoteEntry::stepDuration(bool shorter)
{
    const int value = entryDuration.value("value", 4);
    const int n = std::clamp(shorter ? value * 2 : value / 2, 1, 64);
    if (n == value)
        return false;
    entryDuration["value"] = n;
    return true;
}

void NoteEntry::clearOverrides()
{
    paneFret = -1;
    panePitch = -1;
    paneString = -1;
}

int NoteEntry::typeDigit(int digit, int limit, int timeoutMs)
{
    // With a limit of 24, 1 then 2 gives 12 and leaves no digit waiting; 3 then 0 would be 30, so
    // 0 is entered and waits itself.
    const bool joins = paneFret < 0 && waitingDigit >= 0 && digitTimer.isValid()
                       && digitTimer.elapsed() < timeoutMs && waitingDigit * 10 + digit <= limit;
    int fret = digit;
    if (joins) {
        fret = waitingDigit * 10 + digit;
        waitingDigit = -1;
    } else {
        waitingDigit = digit;
    }
    digitTimer.restart();
    return fret;
}

void NoteEntry::keepClipboardNotes(tavlo::Json payload)
{
    notesClipboard = std::move(payload);
    barsClipboard = tavlo::Json();
}

void NoteEntry::keepClipboardBars(tavlo::Json payload)
{
    barsClipboard = std::move(payload);
    notesClipboard = tavlo::Json();
}

void NoteEntry::clearClipboard()
{
    notesClipboard = tavlo::Json();
    barsClipboard = tavlo::Json();
}

}  // namespace tavlo::editing
