// Note entry from the instrument panes (piano keyboard, fretboard, drum
// pads), the context menu's fret entries and the MIDI cursor advance: each
// sets the entry overrides around one synthetic key of editSelection. A
// click on a note the cursor beat already sounds removes it instead.

#include "mainwindow/mainwindow.h"

#include "edit/editing.h"
#include "edit/noteedits.h"
#include "view/scorepage.h"

#include <QMessageBox>
#include <QStatusBar>

#include <exception>

using tavlo::Json;

namespace {

// Runs one entry with the overrides reset and the pending digit cleared
// afterwards, whatever happens; an edit the score cannot hold is shown in a
// "Note entry" box.
template <typename F>
void guardedEntry(MainWindow& window, F&& entry)
{
    // Declared outside the try block, so its destructor runs as guardedEntry ends: after a normal
    // entry, after an early return inside the lambda, and after the box of a failed one. An
    // override therefore cannot leak into the next key.
    struct Reset {
        MainWindow& window;
        ~Reset()
        {
            window.noteEntry.clearOverrides();
            window.noteEntry.clearDigit();
        }
    } reset{window};
    try {
        entry();
    } catch (const std::exception& error) {
        // Cleared here as well, because Reset acts after showMessage has returned and the digit
        // would otherwise stay pending while the box is up.
        window.noteEntry.clearDigit();
        window.showMessage(QMessageBox::Warning, QStringLiteral("Note entry"), QString::fromUtf8(error.what()));
    }
}

bool editingAllowed(const MainWindow& window)
{
    // The score pointer is tested first, since the track list is read through it. Of the playback
    // state just the blocked flag counts here; advanceMidiCursor adds its own test for running
    // playback.
    return window.session.score && !window.session.score->tracks.empty() && !window.session.loading && !window.session.saving
        && !window.playbackActive().blocked;
}

const tavlo::Track* cursorTrack(const MainWindow& window)
{
    // Call editingAllowed first, as the score is dereferenced here without a test. The result
    // points into the score's track list, so finish with it before an edit changes that list.
    const int t = window.scorePage->currentTrack;
    if (t < 0 || size_t(t) >= window.session.score->tracks.size())
        return nullptr;
    return &window.session.score->tracks[size_t(t)];
}

void leaveNotationEntry(ScorePage& page)
{
    if (page.selectionActive) {
        page.setSelectionActive(false);
        page.update();
    }
    page.setCursorOnNotation(false);
}

}  // namespace

void MainWindow::enterFretFromMenu(int fret)
{
    // An active selection refuses the menu entry, whereas the pane entries below drop the
    // selection and go on.
    if (!editingAllowed(*this) || scorePage->selectionActive)
        return;
    guardedEntry(*this, [&] {
        noteEntry.clearDigit();
        // Key_0 is just the carrier and the override holds the fret: fret 12 goes in as one key,
        // not as the digits 1 and 2.
        noteEntry.fretOverride = fret;
        editSelection(Qt::Key_0, Qt::NoModifier);
    });
}

void MainWindow::enterKeyboardPitch(int pitch)
{
    if (!editingAllowed(*this))
        return;
    leaveNotationEntry(*scorePage);
    guardedEntry(*this, [&] {
        // This return leaves the lambda, not the method, so the overrides are still reset and the
        // panes still refreshed after a removal.
        if (removeKeyboardNote(pitch, false))
            return;
        const tavlo::Track* track = cursorTrack(*this);
        if (!track)
            return;
        // On a pitched track the transposition is taken off before entry: with a transposition of
        // 12, pitch 60 is entered as 48. A percussion pitch goes in unchanged.
        noteEntry.pitchOverride = track->isPercussion ? pitch : pitch - scoreTransposition(scorePage->currentTrack);
        editSelection(Qt::Key_0, Qt::NoModifier);
    });
    refreshInstrumentViews(0, false);
}

void MainWindow::enterFretboardNote(int string, int fret)
{
    if (!editingAllowed(*this))
        return;
    const tavlo::Track* track = cursorTrack(*this);
    if (!track || track->isPercussion)
        return;
    leaveNotationEntry(*scorePage);
    // The clicked string becomes the cursor's before cursorSelection is read below; track, bar,
    // voice and beat stay where they were.
    scorePage->setCursor({scorePage->currentTrack, scorePage->cursorBar, scorePage->cursorVoice,
                          scorePage->cursorBeat, string});
    noteEntry.clearDigit();
    guardedEntry(*this, [&] {
        const Selection c = cursorSelection();
        tavlo::editing::requireBar(*session.score, c.track, c.bar);
        const Json& beats = session.score->document["song"]["tracks"][size_t(c.track)]["measures"][size_t(c.bar)]
                                .at("voices").at(size_t(std::clamp(c.voice, 0, 1))).at("beats");
        // The key decides between entry and removal. If the beat holds string 2 with value 5, a
        // click on fret 5 sends Delete, while a click on fret 7 sends Key_0 with the override 7. A
        // cursor beyond the last beat skips the search and enters.
        int key = Qt::Key_0;
        if (c.beat >= 0 && size_t(c.beat) < beats.size())
            for (const Json& note : beats[size_t(c.beat)].at("notes"))
                if (note.at("string").get<int>() == string && note.at("value").get<int>() == fret)
                    key = Qt::Key_Delete;
        noteEntry.fretOverride = fret;
        editSelection(key, Qt::NoModifier);
    });
    focusEditor();
    refreshInstrumentViews(0, false);
}

void MainWindow::enterPercussionNote(int note, int string)
{
    if (!editingAllowed(*this))
        return;
    const tavlo::Track* track = cursorTrack(*this);
    if (!track || !track->isPercussion)
        return;
    leaveNotationEntry(*scorePage);
    noteEntry.clearDigit();
    guardedEntry(*this, [&] {
        if (removeKeyboardNote(note, true))
            return;
        noteEntry.pitchOverride = note;
        noteEntry.preferredString = string;
        editSelection(Qt::Key_0, Qt::NoModifier);
    });
    focusEditor();
    refreshInstrumentViews(0, false);
}

bool MainWindow::removeKeyboardNote(int pitch, bool drums)
{
    const Selection c = cursorSelection();
    tavlo::editing::requireBar(*session.score, c.track, c.bar);
    const Json& measure = session.score->document["song"]["tracks"][size_t(c.track)]["measures"][size_t(c.bar)];
    // Drums pass voice -1 in place of the cursor's voice. An empty result means nothing was
    // removed, and the false returned then makes the caller enter the note.
    std::optional<Json> result =
        tavlo::editing::removeSoundingPitch(session.score->tracks[size_t(c.track)], measure, drums ? -1 : c.voice,
                                            scorePage->cursorTick(), pitch, scoreTransposition(c.track));
    if (!result)
        return false;
    commitTrackMeasures(drums ? QStringLiteral("Delete drum notes") : QStringLiteral("Delete piano note"),
                        {{c.bar, std::move(*result)}}, c);
    return true;
}

void MainWindow::advanceMidiCursor(int track, int bar, int voice, int beat)
{
    if (!editingAllowed(*this) || transport.playing)
        return;
    const ScorePage& page = *scorePage;
    // enterMidiChord defers this call through the event loop, so the cursor may have moved since.
    // Unless it still stands on the beat just entered, the advance is dropped.
    if (page.currentTrack != track || page.cursorBar != bar || page.cursorVoice != voice || page.cursorBeat != beat)
        return;
    try {
        editSelection(Qt::Key_Right, Qt::NoModifier);
    } catch (const std::exception& error) {
        statusBar()->showMessage(QStringLiteral("MIDI cursor advance skipped: ") + QString::fromUtf8(error.what()),
                                 5000);
    }
}
