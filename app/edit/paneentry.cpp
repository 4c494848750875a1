// Note entry from the instrument panes (piano keyboard, fretboard, drum
// pads), the context menu's fret entries and the MIDI cursor advance: each
// sets the entry overrides around one synthetic key of editSelection. A
// click on a note the cursor beat already sounds removes it instead.

#include "edit/noteentry.h"
#include "model/access.h"

#include "edit/editing.h"
#include "edit/noteedits.h"
#include "edit/noteentryhost.h"
#include "model/score.h"
#include "view/scorepage.h"

#include <algorithm>
#include <exception>

using tavlo::Json;

namespace {

// The cursor flag is cleared even when no selection was active; the repaint is requested only when
// one was dropped.
void leaveNotationEntry(ScorePage& page)
{
    if (page.selection().active) {
        page.setSelectionActive(false);
        page.update();
    }
    page.setCursorOnNotation(false);
}

}  // namespace

namespace tavlo::editing {

// Overrides set inside the callback last for that one call. The guard clears them on a normal end,
// on an early return from the callback and on an exception, so the next typed key cannot pick up a
// stale fret or pitch.
template <typename F>
void NoteEntry::guardedEntry(F&& entry)
{
    struct Reset {
        NoteEntry& entry;
        ~Reset()
        {
            entry.clearOverrides();
            entry.clearDigit();
        }
    } reset{*this};
    try {
        entry();
    } catch (const std::exception& error) {
        // The guard stands outside the try block, so its destructor runs only after this handler.
        // The digit is therefore cleared here, before the warning is shown.
        clearDigit();
        host->showEntryWarning(QStringLiteral("Note entry"), QString::fromUtf8(error.what()));
    }
}

bool NoteEntry::editingAllowed() const
{
    const tavlo::Score* open = host->entryScore();
    return open && !open->tracks.empty() && !host->entryBlocked();
}

// Null for a cursor track outside the score. The pointer aims into the score's own track list, so
// fetch it again after an edit instead of keeping it.
const tavlo::Track* NoteEntry::cursorTrack() const
{
    const int t = scorePage->editCursor().track;
    if (t < 0 || size_t(t) >= score().tracks.size())
        return nullptr;
    return &score().tracks[size_t(t)];
}

// Unlike the pane clicks, this leaves an active selection alone and does nothing. The key is Key_0
// for every fret; the fret itself travels in paneFret.
void NoteEntry::enterFretFromMenu(int fret)
{
    if (!editingAllowed() || scorePage->selection().active)
        return;
    guardedEntry([&] {
        clearDigit();
        paneFret = fret;
        editSelection(Qt::Key_0, Qt::NoModifier);
    });
}

void NoteEntry::enterKeyboardPitch(int pitch)
{
    if (!editingAllowed())
        return;
    leaveNotationEntry(*scorePage);
    guardedEntry([&] {
        // This return leaves only the lambda, so the instrument views below are refreshed after a
        // removal too.
        if (removeKeyboardNote(pitch, false))
            return;
        const tavlo::Track* track = cursorTrack();
        if (!track)
            return;
        // Pitched tracks store the pitch without the track's transposition: with a transposition
        // of 12, key 60 is entered as 48. Percussion numbers pass unchanged.
        panePitch = track->isPercussion ? pitch : pitch - host->entryScoreTransposition(scorePage->editCursor().track);
        editSelection(Qt::Key_0, Qt::NoModifier);
    });
    host->refreshEntryInstrumentViews();
}

void NoteEntry::enterFretboardNote(int string, int fret)
{
    if (!editingAllowed())
        return;
    const tavlo::Track* track = cursorTrack();
    if (!track || track->isPercussion)
        return;
    leaveNotationEntry(*scorePage);
    // Only the string changes. The move comes before the entry because the lambda reads the cursor
    // again.
    scorePage->setCursor({scorePage->editCursor().track, scorePage->editCursor().bar, scorePage->editCursor().voice,
                          scorePage->editCursor().beat, string});
    clearDigit();
    guardedEntry([&] {
        const tavlo::Cursor c = cursor();
        tavlo::editing::requireBar(score(), c.track, c.bar);
        const Json& beats = tavlo::measureRecord(score().document, c.track, c.bar)
                                .at("voices").at(size_t(std::clamp(c.voice, 0, 1))).at("beats");
        int key = Qt::Key_0;
        // A cursor past the last beat has no notes to compare and keeps Key_0. Otherwise both
        // string and fret must match to delete: with fret 5 on the string, clicking 5 sends
        // Key_Delete, while clicking 7 sends Key_0 with paneFret 7.
        if (c.beat >= 0 && size_t(c.beat) < beats.size())
            for (const Json& note : beats[size_t(c.beat)].at("notes"))
                if (note.at("string").get<int>() == string && note.at("value").get<int>() == fret)
                    key = Qt::Key_Delete;
        paneFret = fret;
        editSelection(key, Qt::NoModifier);
    });
    host->focusEntryEditor();
    host->refreshEntryInstrumentViews();
}

void NoteEntry::enterPercussionNote(int note, int string)
{
    if (!editingAllowed())
        return;
    const tavlo::Track* track = cursorTrack();
    if (!track || !track->isPercussion)
        return;
    leaveNotationEntry(*scorePage);
    clearDigit();
    guardedEntry([&] {
        if (removeKeyboardNote(note, true))
            return;
        panePitch = note;
        paneString = string;
        editSelection(Qt::Key_0, Qt::NoModifier);
    });
    host->focusEntryEditor();
    host->refreshEntryInstrumentViews();
}

// Returns false with the score untouched when nothing matches, which tells the caller to enter the
// note instead. On a match the rewritten bar is committed as one edit that keeps the cursor.
bool NoteEntry::removeKeyboardNote(int pitch, bool drums)
{
    const tavlo::Cursor c = cursor();
    tavlo::editing::requireBar(score(), c.track, c.bar);
    const Json& measure = tavlo::measureRecord(score().document, c.track, c.bar);
    std::optional<Json> result =
        tavlo::editing::removeSoundingPitch(score().tracks[size_t(c.track)], measure, drums ? -1 : c.voice,
                                            scorePage->cursorTick(), pitch, host->entryScoreTransposition(c.track));
    if (!result)
        return false;
    editCommands.commitTrackMeasures(drums ? QStringLiteral("Delete drum notes") : QStringLiteral("Delete piano note"),
                        {{c.bar, std::move(*result)}}, c);
    return true;
}

void NoteEntry::advanceMidiCursor(int track, int bar, int voice, int beat)
{
    if (!editingAllowed() || host->entryPlaybackRunning())
        return;
    const ScorePage& page = *scorePage;
    // The arguments name the beat the advance was meant for. If the cursor has moved elsewhere
    // meanwhile, the advance is dropped.
    if (page.editCursor().track != track || page.editCursor().bar != bar || page.editCursor().voice != voice || page.editCursor().beat != beat)
        return;
    try {
        editSelection(Qt::Key_Right, Qt::NoModifier);
    } catch (const std::exception& error) {
        host->showEntryStatus(QStringLiteral("MIDI cursor advance skipped: ") + QString::fromUtf8(error.what()),
                                 5000);
    }
}

}  // namespace tavlo::editing
