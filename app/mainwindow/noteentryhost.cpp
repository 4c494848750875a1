// The window's side of note entry: what entry asks of the window, each one
// forward, and the window's names for entry's keys.

#include "mainwindow/mainwindow.h"

#include "edit/commandframe.h"

#include "edit/editing.h"
#include "edit/noteedits.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"

#include <QAction>
#include <QStatusBar>

// The one-line methods here are plain forwards: they add no checks of their own, so conditions on
// a command belong in noteEntry. noteEntry in turn reaches the window through the methods with
// "entry" in their names further down. A change to a signature has to be made on both sides.
void MainWindow::forwardScoreKey(int key, Qt::KeyboardModifiers modifiers) { noteEntry.scoreKey(key, modifiers); }
void MainWindow::editSelection(int key, Qt::KeyboardModifiers modifiers) { noteEntry.editSelection(key, modifiers); }
void MainWindow::enterFretFromMenu(int fret) { noteEntry.enterFretFromMenu(fret); }
void MainWindow::enterKeyboardPitch(int pitch) { noteEntry.enterKeyboardPitch(pitch); }
void MainWindow::enterFretboardNote(int string, int fret) { noteEntry.enterFretboardNote(string, fret); }
void MainWindow::enterPercussionNote(int note, int string) { noteEntry.enterPercussionNote(note, string); }
void MainWindow::rhythmCommand(const QString& id) { noteEntry.rhythmCommand(id); }
void MainWindow::applyCurrentTuplet() { noteEntry.applyCurrentTuplet(); }
void MainWindow::stepEntryDuration(bool shorter) { noteEntry.stepEntryDuration(shorter); }

// The toggle button takes the new icon and tooltip only for a valid tuplet number and when the
// button exists. The number is passed to note entry in either case.
void MainWindow::selectTuplet(int n, const QIcon& icon)
{
    if (tavlo::editing::isTupletNumber(n) && actionRegistry.tupletToggle()) {
        actionRegistry.tupletToggle()->setIcon(icon);
        actionRegistry.tupletToggle()->setToolTip(QStringLiteral("Toggle %1-tuplet").arg(n));
    }
    noteEntry.selectTuplet(n);
}

void MainWindow::tieCommand(const QString& id) { noteEntry.tieCommand(id); }
void MainWindow::copyBeatToEndCommand() { noteEntry.copyBeatToEndCommand(); }
void MainWindow::moveVoiceNote() { noteEntry.moveVoiceNote(); }
void MainWindow::advanceMidiCursor(int track, int bar, int voice, int beat) { noteEntry.advanceMidiCursor(track, bar, voice, beat); }
void MainWindow::beamCommand(const QString& id) { noteEntry.beamCommand(id); }
void MainWindow::notationCommand(const QString& id) { noteEntry.notationCommand(id); }
void MainWindow::notePositionCommand(const QString& id) { noteEntry.notePositionCommand(id); }
void MainWindow::accentCommand(const QString& id) { noteEntry.accentCommand(id); }
MainWindow::NoteShift MainWindow::shiftCursorNote(const QString& id) const { return noteEntry.shiftCursorNote(id); }
void MainWindow::noteEffectCommand(const QString& id) { noteEntry.noteEffectCommand(id); }
void MainWindow::slideCommand(int kind, int second) { noteEntry.slideCommand(kind, second); }
void MainWindow::tremoloPickingCommand(int duration) { noteEntry.tremoloPickingCommand(duration); }
void MainWindow::octaveCommand(int kind) { noteEntry.octaveCommand(kind); }
void MainWindow::notationMarkCommand(const QString& id) { noteEntry.notationMarkCommand(id); }
void MainWindow::forceTupletBracket() { noteEntry.forceTupletBracket(); }
void MainWindow::dynamicCommand(const QString& id) { noteEntry.dynamicCommand(id); }

// In the piano-roll layout the canvas deletes its own selection; without a canvas nothing is
// deleted. Elsewhere the command acts as a typed Delete key, so menu and keyboard share one path.
// The actions are refreshed on both branches.
void MainWindow::deleteSelectedNotes()
{
    if (preferences.layout == QLatin1String("PianoRoll") && pianoRoll) {
        if (pianoRoll->canvas)
            pianoRoll->canvas->deleteSelectedNotes();
    } else {
        forwardScoreKey(Qt::Key_Delete, Qt::NoModifier);
    }
    updateActions();
}

// A borrowed pointer, null without a score. The session keeps ownership, so callers should fetch
// it again instead of storing it.
tavlo::Score* MainWindow::entryScore() { return session.score().get(); }
bool MainWindow::entryLoadingOrSaving() { return session.isLoading() || session.isSaving(); }
// Stricter than entryLoadingOrSaving: a playback that reports itself blocked counts too.
bool MainWindow::entryBlocked() { return session.isLoading() || session.isSaving() || playbackActive().blocked; }
bool MainWindow::takeEditsWaitNotice() { return session.takeEditsWaitNotice(); }

// True only for an action that exists and is disabled. An unknown id or a null entry gives false,
// so a missing action does not count as disabled.
bool MainWindow::actionDisabled(const QString& id)
{
    const auto it = actionRegistry.actions().constFind(id);
    return it != actionRegistry.actions().constEnd() && *it && !(*it)->isEnabled();
}

// Falls back to the id itself, so the caller has something to show; entryActionText below returns
// an empty string for the same case.
QString MainWindow::actionTextOr(const QString& id)
{
    const QAction* action = actionRegistry.action(id);
    return action ? action->text() : id;
}

QString MainWindow::entryActionText(const QString& id)
{
    const QAction* action = actionRegistry.action(id);
    return action ? action->text() : QString();
}

// The document arrives by value and is moved on, which spares a second copy of the whole JSON
// tree. The two methods below do the same with their measures and callbacks.
void MainWindow::commitEntryDocument(const QString& text, tavlo::Json document, tavlo::Cursor after, int editBar)
{
    commitDocument(text, std::move(document), after, editBar);
}

void MainWindow::commitEntryInsertBar(const QString& text, int index, int source, tavlo::Cursor after,
                                      std::optional<std::tuple<int, int, tavlo::Json>> replacement)
{
    commitInsertBar(text, index, source, after, std::move(replacement));
}

void MainWindow::pushEntryMeasureEdit(const QString& text, int track, int bar, tavlo::Json measure,
                                      std::function<void(bool redo)> restoreCursor, bool relayout, bool audition)
{
    pushMeasureEdit(text, track, bar, std::move(measure), std::move(restoreCursor), relayout, audition);
}

tavlo::editing::ScoreDocument& MainWindow::entryDocument() { return session.document(); }
void MainWindow::extendEntrySelection(int key, bool wholeBars) { extendSelection(key, wholeBars); }
void MainWindow::pageEntryCursor(int direction) { pageCursor(direction); }
void MainWindow::entryCursorChanged(bool scroll) { cursorChanged(scroll); }
void MainWindow::syncEntryCursorActions(bool adoptChoices) { syncCursorActions(adoptChoices); }
void MainWindow::updateEntryStatusBar() { updateStatusBar(); }
void MainWindow::showEntryStatus(const QString& text, int timeoutMs) { statusBar()->showMessage(text, timeoutMs); }
void MainWindow::showEntryWarning(const QString& title, const QString& text) { showMessage(QMessageBox::Warning, title, text); }
void MainWindow::showEntryInformation(const QString& title, const QString& text) { showMessage(QMessageBox::Information, title, text); }

void MainWindow::showEntryLengthInPianoRoll(int ticks)
{
    // Settings are applied again only when the length really changes. The view need not be visible
    // for this, unlike in cursorChanged.
    if (pianoRoll && pianoRoll->defaultLength != ticks) {
        pianoRoll->defaultLength = ticks;
        pianoRoll->applySettings();
    }
}

void MainWindow::focusEntryEditor() { focusEditor(); }
void MainWindow::refreshEntryInstrumentViews() { refreshInstrumentViews(0, false); }
int MainWindow::entryScoreTransposition(int track) { return scoreTransposition(track); }
bool MainWindow::entryPlaybackRunning() { return transport.isPlaying(); }

// An "EffectChoice_" entry of a tool group: adopts the choice and triggers it.
void MainWindow::selectToolChoice(int group, const QString& id, bool slide)
{
    // The negative test must come first: cast to size_t, -1 would turn into a huge number, and the
    // index below relies on both tests.
    if (group < 0 || size_t(group) >= actionRegistry.toolChoiceGroups().size())
        return;
    const ToolChoiceGroup& choices = actionRegistry.toolChoiceGroups()[size_t(group)];
    // The slide choices are not exclusive: choosing one always acts.
    if (!slide && id == choices.current && choices.toggle && choices.toggle->isChecked()) {
        // The chosen entry is already current and switched on. Its action is not triggered; the
        // actions are only synced with the cursor again.
        syncCursorActions(false);
        return;
    }
    // The choice is recorded before the trigger, so whatever the action starts already finds the
    // new one in place.
    actionRegistry.setToolChoice(group, id);
    if (QAction* action = actionRegistry.action(id))
        action->trigger();
}

// The note types of a piano-roll selection and the commit of the bars one
// piano-roll edit changed.
using tavlo::Json;
using namespace tavlo::commands;

// Sums up which kinds of notes a piano-roll selection holds. The answer is all or nothing: an
// empty selection, or a single note that cannot be found or lies on a percussion track, returns
// the untouched types object, while result is returned only after the whole list has passed.
SelectionNoteTypes MainWindow::selectionNoteTypes(const QList<PianoRollEdit>& notes) const
{
    SelectionNoteTypes types;
    if (!session.score() || notes.isEmpty())
        return types;
    const Json& tracks = session.score()->document.at("song").at("tracks");
    SelectionNoteTypes result;
    result.valid = true;
    for (const PianoRollEdit& edit : notes) {
        // The index must fit both the JSON tracks and the parsed ones, since both are read with
        // it. Negative values are sorted out before the casts to an unsigned type.
        if (edit.track < 0 || size_t(edit.track) >= tracks.size() || size_t(edit.track) >= session.score()->tracks.size()
            || (edit.voice != 0 && edit.voice != 1) || session.score()->tracks[size_t(edit.track)].isPercussion)
            return types;
        const Json& measures = tracks[size_t(edit.track)].at("measures");
        if (edit.bar < 0 || size_t(edit.bar) >= measures.size())
            return types;
        // beatAt may return null, for which the whole selection is rejected; the same holds for a
        // beat without a notes array.
        const Json* beat = beatAt(measures[size_t(edit.bar)], edit.voice, edit.beat);
        if (!beat)
            return types;
        const Json* list = member(*beat, "notes");
        if (!list || !list->is_array() || edit.note < 0 || size_t(edit.note) >= list->size())
            return types;
        const int type = noteType((*list)[size_t(edit.note)]);
        // Each flag is combined with its former value, so one unfitting note clears it for good.
        // By these tests 1 is a normal note, 2 a tied and 3 a dead one. Types 1 and 3 together
        // clear allNormal and allNormalOrTied but leave allNormalTiedOrDead and allNormalOrDead
        // standing.
        result.beatsSounding = result.beatsSounding && beatStatus(*beat) == 1 && !list->empty();
        result.allNormal = result.allNormal && type == 1;
        result.allNormalOrTied = result.allNormalOrTied && (type == 1 || type == 2);
        result.allNormalTiedOrDead = result.allNormalTiedOrDead && type >= 1 && type <= 3;
        result.allNormalOrDead = result.allNormalOrDead && (type == 1 || type == 3);
    }
    return result;
}

// Commits the bars one piano-roll edit changed, keyed by bar index, in the smallest form that
// fits: into the extended document when there is one, as a single measure, or as a document
// holding just the changed bars.
void MainWindow::commitPianoRollMeasures(QString text, std::map<int, Json> measures, int track,
                                         std::optional<Json> extended, Cursor after)
{
    if (!session.score())
        return;
    const Json& tracks = session.score()->document.at("song").at("tracks");
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    const Json& current = tracks[size_t(track)].at("measures");
    // Drops bars equal to what the score already holds. A bar beyond the current end has nothing
    // to compare with and is kept. erase returns the next entry, so the iterator advances by hand
    // only when nothing was removed.
    for (auto it = measures.begin(); it != measures.end();) {
        if (it->first >= 0 && size_t(it->first) < current.size() && it->second == current[size_t(it->first)])
            it = measures.erase(it);
        else
            ++it;
    }
    // With no bar left nothing is committed, even if an extended document was passed.
    if (measures.empty())
        return;
    if (extended) {
        Json& carried = extended->at("song").at("tracks").at(size_t(track)).at("measures");
        // The remaining records are moved into the extended document, which must already contain
        // their bars, because at() throws for a missing index.
        for (auto& [bar, record] : measures)
            carried.at(size_t(bar)) = std::move(record);
        commitDocument(std::move(text), std::move(*extended), after, -1);
        return;
    }
    // Counted after the unchanged bars were dropped: an edit that delivers bars 4, 5 and 6 but
    // altered only 5 ends here.
    if (measures.size() == 1) {
        auto& [bar, record] = *measures.begin();
        commitSingleMeasure(std::move(text), track, bar, std::move(record), after, false);
        return;
    }
    commitDocument(std::move(text), tavlo::editing::sparseTrackDocument(track, measures), after, -1);
}
