// The window's side of note entry: what entry asks of the window, each one
// forward, and the window's names for entry's keys.

#include "mainwindow/mainwindow.h"

#include "edit/noteedits.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"

#include <QAction>
#include <QStatusBar>

void MainWindow::forwardScoreKey(int key, Qt::KeyboardModifiers modifiers) { noteEntry.scoreKey(key, modifiers); }
void MainWindow::editSelection(int key, Qt::KeyboardModifiers modifiers) { noteEntry.editSelection(key, modifiers); }
void MainWindow::enterFretFromMenu(int fret) { noteEntry.enterFretFromMenu(fret); }
void MainWindow::enterKeyboardPitch(int pitch) { noteEntry.enterKeyboardPitch(pitch); }
void MainWindow::enterFretboardNote(int string, int fret) { noteEntry.enterFretboardNote(string, fret); }
void MainWindow::enterPercussionNote(int note, int string) { noteEntry.enterPercussionNote(note, string); }
void MainWindow::rhythmCommand(const QString& id) { noteEntry.rhythmCommand(id); }
void MainWindow::applyCurrentTuplet() { noteEntry.applyCurrentTuplet(); }
void MainWindow::stepEntryDuration(bool shorter) { noteEntry.stepEntryDuration(shorter); }

void MainWindow::selectTuplet(int n, const QIcon& icon)
{
    if (tavlo::editing::isTupletNumber(n) && actionRegistry.tupletToggle) {
        actionRegistry.tupletToggle->setIcon(icon);
        actionRegistry.tupletToggle->setToolTip(QStringLiteral("Toggle %1-tuplet").arg(n));
    }
    noteEntry.selectTuplet(n);
}

void MainWindow::tieCommand(const QString& id) { noteEntry.tieCommand(id); }
void MainWindow::copyBeatToEndCommand() { noteEntry.copyBeatToEndCommand(); }
void MainWindow::moveVoiceNote() { noteEntry.moveVoiceNote(); }
void MainWindow::advanceMidiCursor(int track, int bar, int voice, int beat) { noteEntry.advanceMidiCursor(track, bar, voice, beat); }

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

tavlo::Score* MainWindow::entryScore() { return session.score.get(); }
bool MainWindow::entryLoadingOrSaving() { return session.loading || session.saving; }
bool MainWindow::entryBlocked() { return session.loading || session.saving || playbackActive().blocked; }
bool MainWindow::takeEditsWaitNotice() { return session.takeEditsWaitNotice(); }

bool MainWindow::actionDisabled(const QString& id)
{
    const auto it = actionRegistry.actions.constFind(id);
    return it != actionRegistry.actions.constEnd() && *it && !(*it)->isEnabled();
}

QString MainWindow::actionTextOr(const QString& id)
{
    const QAction* action = actionRegistry.actions.value(id);
    return action ? action->text() : id;
}

void MainWindow::commitEntryDocument(const QString& text, tavlo::Json document, tavlo::Cursor after, int editBar)
{
    commitDocument(text, std::move(document), after, editBar);
}

void MainWindow::commitEntrySingleMeasure(const QString& text, int track, int bar, tavlo::Json measure,
                                          tavlo::Cursor after, bool audition)
{
    commitSingleMeasure(text, track, bar, std::move(measure), after, audition);
}

void MainWindow::commitEntryTrackMeasures(const QString& text, std::map<int, tavlo::Json> measures, tavlo::Cursor after)
{
    commitTrackMeasures(text, std::move(measures), after);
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

tavlo::Json MainWindow::entryMeasuresDocument() { return localMeasuresDocument(); }
tavlo::editing::ScoreDocument& MainWindow::entryDocument() { return session.document; }
void MainWindow::runBarCommand(const QString& id) { barCommand(id); }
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
    if (group < 0 || size_t(group) >= actionRegistry.toolChoiceGroups.size())
        return;
    ToolChoiceGroup& choices = actionRegistry.toolChoiceGroups[size_t(group)];
    // The slide choices are not exclusive: choosing one always acts.
    if (!slide && id == choices.current && choices.toggle && choices.toggle->isChecked()) {
        syncCursorActions(false);
        return;
    }
    choices.current = id;
    if (QAction* action = actionRegistry.actions.value(id))
        action->trigger();
}
