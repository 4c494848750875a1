// Action availability and the refresh chain: window title, document actions
// and the context actions of the cursor, the selection and the piano roll.

#include "edit/clipboard.h"
#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "panes/fretboard.h"
#include "panes/pianokeyboard.h"
#include "pianoroll/pianorollview.h"
#include "view/notation.h"
#include "view/scorepage.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace {

bool isPianoRoll(const Preferences& preferences)
{
    return preferences.layout == QLatin1String("PianoRoll");
}

bool oneOf(const QString& id, std::initializer_list<const char*> ids)
{
    for (const char* candidate : ids)
        if (id == QLatin1String(candidate))
            return true;
    return false;
}

// Beats of one voice of a typed bar (voice 0 first, then voice 1).
template <typename F>
void forVoiceBeats(const tavlo::Bar& bar, int voice, F&& f)
{
    // The index counts beats of the wanted voice only, which is how the edit cursor numbers them.
    // With voices 0, 1, 0 in the bar, the third beat is index 1 of voice 0.
    int index = 0;
    for (const tavlo::Beat& beat : bar.beats)
        if (beat.voice == voice)
            f(beat, index++);
}

// Notes of type 0 do not count, so a beat holding nothing else is treated as having no notes.
bool hasSoundingNote(const tavlo::Beat& beat)
{
    return std::any_of(beat.notes.begin(), beat.notes.end(), [](const tavlo::Note& n) { return n.type != 0; });
}

}  // namespace

// Collects the facts about cursor, selection and piano roll once per refresh, so that
// isActionAvailable can test many ids against the same snapshot. Facts about the cursor's track
// and beat are filled in only when the cursor points at an existing bar.
MainWindow::ActionContext MainWindow::actionContext() const
{
    ActionContext context;
    const ScorePage& page = *scorePage;
    const int track = page.editCursor().track;
    const int barIndex = page.editCursor().bar;
    // The tests run left to right, so the score and the track index are proven before they are
    // used. The bar must lie within both the score's bar count and this track's own bar list,
    // because the code below indexes the latter.
    context.cursorValid = session.score() && track >= 0 && track < int(session.score()->tracks.size()) && barIndex >= 0
                          && barIndex < session.score()->barCount && barIndex < int(session.score()->tracks[size_t(track)].bars.size());
    if (context.cursorValid) {
        context.editable = !session.isLoading() && !session.isSaving() && !playbackActive().blocked;
        const tavlo::Track& cursorTrack = session.score()->tracks[size_t(track)];
        context.percussion = cursorTrack.isPercussion;
        const tavlo::Bar& bar = cursorTrack.bars[size_t(barIndex)];
        forVoiceBeats(bar, page.editCursor().voice, [&](const tavlo::Beat& beat, int index) {
            // This return skips one beat only; the walk goes on. If no beat has the cursor's
            // index, as past the voice's last beat, the beat fields keep their defaults.
            if (index != page.editCursor().beat)
                return;
            context.beatExists = true;
            context.beatStatus = beat.status;
            for (const tavlo::Note& note : beat.notes) {
                if (note.type == 0)
                    continue;
                // A note on any string sets this, while the note type is taken only from the
                // cursor's own string. A chord can therefore have notes although the type under
                // the cursor is 0.
                context.beatHasNotes = true;
                if (note.string == page.editCursor().string)
                    context.noteType = note.type;
            }
        });
        if (page.selection().active) {
            // The selection may have been made backwards: an anchor in bar 7 and an end in bar 3
            // give first 3 and last 7. Clamping keeps both inside this track's bars, of which the
            // valid cursor guarantees at least one.
            const int first = std::clamp(std::min(page.selection().anchorBar, page.selection().endBar), 0,
                                         int(cursorTrack.bars.size()) - 1);
            const int last = std::clamp(std::max(page.selection().anchorBar, page.selection().endBar), 0,
                                        int(cursorTrack.bars.size()) - 1);
            for (int b = first; b <= last; ++b) {
                for (const tavlo::Beat& beat : cursorTrack.bars[size_t(b)].beats) {
                    // A partial selection covers the cursor's voice only, a whole-bar selection
                    // covers both.
                    if (!page.selection().wholeBars && beat.voice != page.editCursor().voice)
                        continue;
                    if (!page.selectionContains(b, beat.start))
                        continue;
                    // The count stays with the cursor's voice even for whole bars, since the link
                    // rules compare it with a number of beats. The note flag below accepts either
                    // voice.
                    if (beat.voice == page.editCursor().voice)
                        ++context.selectedBeats;
                    if (hasSoundingNote(beat))
                        context.selectionHasNotes = true;
                }
            }
        }
    }
    context.selection = page.selection().active;
    context.noSelection = !context.selection;
    // On the notation staff the cursor can stand where no note is, although its string holds one.
    // The type is cleared here, before the flags below are derived from it.
    if (page.staffCursor().cursorOnNotation && !page.staffCursor().cursorOnNote)
        context.noteType = 0;
    context.normalNote = context.noteType == 1;
    context.tiedNote = context.noteType == 2;
    context.deadNote = context.noteType == 3;
    // Dead notes (type 3) are left out, and so is everything on a percussion track.
    context.frettedNote = (context.noteType == 1 || context.noteType == 2) && !context.percussion;
    if (context.editable && isPianoRoll(preferences) && pianoRoll && pianoRoll->canvas)
        context.pianoSelection = pianoRoll->canvas->moveEditsForSelection();
    // Must follow the assignment above, because the types are read from the piano roll selection
    // just stored.
    context.noteTypes = selectionNoteTypes(context.pianoSelection);
    return context;
}

// The rules are tried from top to bottom and the first that matches the id decides. Exact ids and
// longer prefixes therefore have to stand above the general prefix that would also match them:
// "NoteEffect_Staccato" must be met before the "NoteEffect_" rule. The caller checks whether
// editing is possible at all; this method does not.
bool MainWindow::isActionAvailable(const ActionContext& c, const QString& id) const
{
    const bool pianoRollLayout = isPianoRoll(preferences);
    auto starts = [&id](const char* prefix) { return id.startsWith(QLatin1String(prefix)); };
    const ScorePage& page = *scorePage;
    // With a selection, what counts is whether it holds a sounding note; without one, the given
    // condition at the cursor decides.
    auto selectionOr = [&c](bool otherwise) { return c.selection ? c.selectionHasNotes : otherwise; };

    if (pianoRollLayout
        && (starts("WahWah_")
            || oneOf(id, {"Beat_Text", "Beat_ChordDiagram", "Beat_MixTable", "Note_AutoLink", "Note_ForceLink",
                          "Note_BreakLink", "Note_BreakSecondaryBeam"})))
        return false;
    // In the piano roll the effects depend on the types of the selected notes, not on the cursor.
    // Returning here leaves the effect rules further down to the other layouts.
    if (pianoRollLayout && (starts("NoteEffect_") || id == QLatin1String("Note_SoundDuration") || starts("BeatEffect_")))
        return tavlo::pianoRollEffectAvailable(id, c.noteTypes);
    if (id == QLatin1String("Voice_MoveNoteToActive")) {
        if (!c.noSelection || !c.cursorValid)
            return false;
        const tavlo::Bar& bar = session.score()->tracks[size_t(page.editCursor().track)].bars[size_t(page.editCursor().bar)];
        const long tick = page.cursorTick();
        bool found = false;
        // 1 - voice is the other voice: 0 gives 1 and 1 gives 0. Beats are matched by start tick,
        // because the same index in two voices can lie at different times. The move is offered
        // only if that beat has a note on the cursor's string.
        forVoiceBeats(bar, 1 - page.editCursor().voice, [&](const tavlo::Beat& beat, int) {
            if (beat.start == tick)
                for (const tavlo::Note& note : beat.notes)
                    found = found || note.string == page.editCursor().string;
        });
        return found;
    }
    if (id == QLatin1String("Note_ChangeAccidental"))
        return c.noSelection && c.normalNote && !c.percussion;
    if (oneOf(id, {"Note_AutoDirection", "Note_InvertDirection"}))
        return !pianoRollLayout && selectionOr(c.beatHasNotes && c.beatStatus == 1);
    // "Dynamic_ApplyToChord" is kept out because it needs no note; it reaches the final return and
    // is available.
    if (starts("Dynamic_") && id != QLatin1String("Dynamic_ApplyToChord"))
        return selectionOr(c.normalNote || c.deadNote);
    // Without a selection a note under the cursor is not required, unlike for the effects below.
    if (id == QLatin1String("NoteEffect_DeadNote"))
        return !c.percussion && (c.noSelection || c.selectionHasNotes);
    if (oneOf(id, {"NoteEffect_GhostNote", "NoteEffect_Accent", "NoteEffect_HeavyAccent"}))
        return selectionOr(c.normalNote || c.deadNote);
    if (id == QLatin1String("NoteEffect_LetRing"))
        return !c.percussion && selectionOr(c.normalNote);
    if (id == QLatin1String("NoteEffect_PalmMute"))
        return !c.percussion && selectionOr(c.normalNote || c.tiedNote);
    if (id == QLatin1String("NoteEffect_Staccato"))
        return selectionOr(c.normalNote);
    // Stands above the general "NoteEffect_" rule, which would refuse these ids whenever there is
    // a selection.
    if (starts("NoteEffect_TremoloPicking_"))
        return selectionOr(c.normalNote || c.tiedNote);
    if (oneOf(id, {"NoteEffect_Vibrato", "BeatEffect_WideVibrato"}) || starts("BeatEffect_PickStroke_"))
        return selectionOr(c.beatHasNotes && c.beatStatus == 1);
    if (starts("NoteEffect_SlideInto") || starts("NoteEffect_SlideOut"))
        return c.noSelection && !c.percussion && c.noteType != 0;
    if (id == QLatin1String("NoteEffect_GraceNote"))
        return c.noSelection && !c.percussion && c.beatStatus == 1 && c.noteType != 0 && !c.tiedNote;
    if (starts("NoteEffect_Harmonic_"))
        return c.noSelection && !c.percussion && c.normalNote;
    // Catches the note effects not named above: they need a single normal or tied note on a track
    // that is not percussion.
    if (starts("NoteEffect_"))
        return c.noSelection && c.frettedNote;
    // On a percussion track only the two strokes remain of the beat effects that get this far.
    if (starts("BeatEffect_"))
        return c.noSelection && c.beatStatus == 1 && c.beatHasNotes
               && (!c.percussion || oneOf(id, {"BeatEffect_Upstroke", "BeatEffect_Downstroke"}));
    if (id == QLatin1String("Note_SoundDuration"))
        return c.noSelection && (c.normalNote || c.tiedNote);
    // No note is required at the cursor; only a selection rules the tie out.
    if (id == QLatin1String("Note_Tie"))
        return c.noSelection;
    if (id == QLatin1String("Beat_Link"))
        return c.noSelection && c.beatHasNotes;
    // A beat text and a wah belong to a beat: past the voice's last beat
    // there is none to take them.
    if (id == QLatin1String("Beat_Text"))
        return c.noSelection && page.editCursor().voice == 0 && c.beatExists;
    if (id == QLatin1String("Beat_MixTable"))
        return c.noSelection && page.editCursor().voice == 0;
    if (starts("WahWah_"))
        return c.noSelection && page.editCursor().voice == 0 && !c.percussion && c.beatExists;
    if (id == QLatin1String("Beat_ChordDiagram"))
        return c.noSelection && page.editCursor().voice == 0 && !c.percussion;
    if (oneOf(id, {"Beat_Insert", "Beat_CopyBeatToTheEnd"}))
        return c.noSelection && c.beatStatus != 0;
    if (id == QLatin1String("Beat_Delete"))
        return c.selection || c.beatStatus != 0;
    if (id == QLatin1String("Note_ForceTupletBracket")) {
        if (!c.cursorValid)
            return false;
        const tavlo::Bar& bar = session.score()->tracks[size_t(page.editCursor().track)].bars[size_t(page.editCursor().bar)];
        const long tick = page.cursorTick();
        // Only the cursor's bar is searched, even if the selection spans several. Without a
        // selection the beat at the cursor's tick must itself belong to a beam group.
        for (const tavlo::BeatGroup& group : tavlo::beamGroups(bar))
            for (const tavlo::Beat* beat : group) {
                if (c.selection) {
                    if ((page.selection().wholeBars || beat->voice == page.editCursor().voice)
                        && page.selectionContains(page.editCursor().bar, beat->start))
                        return true;
                } else if (beat->voice == page.editCursor().voice && beat->start == tick) {
                    return true;
                }
            }
        return false;
    }
    // Linking needs two neighbours at least, counted in the cursor's voice.
    if (oneOf(id, {"Note_AutoLink", "Note_ForceLink", "Note_BreakLink"}))
        return c.selection && c.selectedBeats > 1;
    // Exactly two beats name one place to break; three would leave it open which gap is meant.
    if (id == QLatin1String("Note_BreakSecondaryBeam"))
        return c.selection && !page.selection().wholeBars && c.selectedBeats == 2;
    if (oneOf(id, {"Note_8va", "Note_8vb", "Note_15ma", "Note_15mb"}))
        return !c.percussion && selectionOr(c.beatHasNotes);
    if (oneOf(id, {"Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp", "Note_MoveDown"})) {
        if (pianoRollLayout)
            return !c.pianoSelection.isEmpty();
        if (c.percussion)
            return false;
        // At the cursor the answer comes from working out the shift itself, so the action is off
        // when that shift is not possible.
        return c.selection ? c.selectionHasNotes : shiftCursorNote(id).ok;
    }
    if (starts("Fingering_"))
        return c.noSelection && !c.percussion && (c.normalNote || c.deadNote);
    // The index is the number of steps in effect. With 5 steps and index 3, both undo and redo are
    // available; index 0 leaves nothing to undo and index 5 nothing to redo.
    if (id == QLatin1String("Edit_Undo"))
        return session.undoStack().index() > 0;
    if (id == QLatin1String("Edit_Redo"))
        return session.undoStack().index() < session.undoStack().count();
    if (id == QLatin1String("Edit_Paste")) {
        // The piano roll and the score page accept different clipboard kinds, so notes copied in
        // one layout do not enable pasting in the other.
        if (pianoRollLayout)
            return pianoRoll && pianoRoll->canvas && tavlo::clipboardHas("piano");
        return tavlo::clipboardHas("notes") || tavlo::clipboardHas("bars");
    }
    // The last remaining bar cannot be deleted, and the same holds for the last track below.
    if (id == QLatin1String("Bar_Delete"))
        return c.cursorValid && session.score()->barCount > 1;
    if (id == QLatin1String("Track_Insert"))
        return !session.isDrumPatternFile();
    if (id == QLatin1String("Track_Remove"))
        return c.cursorValid && session.score()->tracks.size() > 1;
    if (id == QLatin1String("Track_MoveUp"))
        return c.cursorValid && page.editCursor().track > 0;
    // Track indices start at 0: in a score of 4 tracks, the cursor on track 3 gives 3 + 1 < 4,
    // which is false, so the bottom track cannot move down.
    if (id == QLatin1String("Track_MoveDown"))
        return c.cursorValid && page.editCursor().track + 1 < int(session.score()->tracks.size());
    // An id without a rule is available whenever editing is.
    return true;
}

void MainWindow::holdActionsWhileBusy()
{
    actionRegistry.holdWhileBusy(session.isLoading() || session.isSaving());
}

// Recomputes the enabled state of everything that depends on cursor, selection, playback or a
// running task. The selection actions come first, since split buttons, menus and popup buttons
// then read the states just set. The piano roll exclusions and the busy hold come later, because
// they override earlier results.
void MainWindow::updateActions()
{
    if (!scorePage)
        return;
    // The hold is released before anything is computed. Released afterwards, it would enable
    // remembered actions that this pass has just found unavailable.
    if (!session.isLoading() && !session.isSaving())
        holdActionsWhileBusy();
    const ActionContext context = actionContext();
    const bool blocked = playbackActive().blocked;
    // A position of 0 or more still shown on the page counts as playback, even when the transport
    // is not running.
    const bool showingPlayback = transport.isPlaying() || scorePage->playbackPosition().playbackTick >= 0;
    for (auto it = actionRegistry.selectionActions().constBegin(); it != actionRegistry.selectionActions().constEnd(); ++it) {
        const QString& id = it.key();
        QAction* action = it.value();
        // The starting tempo depends on the cursor and the running task only, so it stays
        // available while playback blocks editing.
        const bool enabled = id == QLatin1String("Tempo_StartingTempo")
                                 ? context.cursorValid && !session.isLoading() && !session.isSaving()
                                 : context.editable && isActionAvailable(context, id);
        action->setEnabled(enabled);
        // An unavailable dynamic loses its check mark in every case, other actions only while
        // playback blocks editing. The two excepted ids keep theirs, whatever happens.
        if (!enabled && id != QLatin1String("Dynamic_ApplyToChord") && id != QLatin1String("Voice_GrayInactive")
            && (blocked || id.startsWith(QLatin1String("Dynamic_"))))
            action->setChecked(false);
    }
    if (actionRegistry.startingTempoMenuItem())
        actionRegistry.startingTempoMenuItem()->setEnabled(context.editable);
    updateTransportActions();
    // During playback the tempo buttons ignore the mouse but stay enabled, so they are not greyed
    // out while showing the tempo.
    for (QToolButton* button : std::as_const(actionRegistry.tempoButtons()))
        button->setAttribute(Qt::WA_TransparentForMouseEvents, showingPlayback);
    if (actionRegistry.tupletToggle()) {
        actionRegistry.tupletToggle()->setEnabled(context.editable);
        if (!context.editable)
            actionRegistry.tupletToggle()->setChecked(false);
        if (actionRegistry.tupletButton())
            actionRegistry.tupletButton()->setEnabled(context.editable);
        for (QAction* choice : std::as_const(actionRegistry.tupletChoices()))
            choice->setEnabled(context.editable);
    }
    for (const ToolChoiceGroup& group : actionRegistry.toolChoiceGroups()) {
        if (group.toggle) {
            const QAction* current = actionRegistry.action(group.current);
            // The main part of a split button follows its remembered choice, and is off when that
            // id has no action.
            group.toggle->setEnabled(current && current->isEnabled());
            if (showingPlayback)
                group.toggle->setChecked(false);
        }
        if (auto* menu = qobject_cast<QMenu*>(group.menu))
            for (QAction* entry : menu->actions()) {
                // Each menu entry carries the id of its target action as data and copies that
                // action's state. An entry without a known target is disabled.
                const QAction* target = actionRegistry.action(entry->data().toString());
                entry->setEnabled(target && target->isEnabled());
            }
    }
    for (QToolButton* button : std::as_const(actionRegistry.editingPopupButtons())) {
        // A popup button is usable if at least one real entry is. Separators are ignored, and a
        // button without a menu ends up disabled.
        bool any = false;
        if (const QMenu* menu = button->menu())
            for (const QAction* entry : menu->actions())
                any = any || (!entry->isSeparator() && entry->isEnabled());
        button->setEnabled(any);
    }
    if (QAction* multitrack = actionRegistry.action(QStringLiteral("View_Multitrack")))
        multitrack->setEnabled(true);
    // "Track_GoTo<n>" goes to track n (from 1): only tracks the score has.
    const int tracks = session.score() ? int(session.score()->tracks.size()) : 0;
    // The walk ends at the first number without an action, so the ids must run without gaps. With
    // 3 tracks and 8 such actions, 1 to 3 are enabled and 4 to 8 disabled; without a score all are
    // disabled.
    for (int n = 1;; ++n) {
        QAction* goTo = actionRegistry.action(QStringLiteral("Track_GoTo%1").arg(n));
        if (!goTo)
            break;
        goTo->setEnabled(n <= tracks);
    }
    // Has to come after the selection actions, where some of these ids may have been enabled by
    // the cursor's rules.
    if (isPianoRoll(preferences))
        for (const char* id : {"Rhythm_Rest", "Note_Tie", "Beat_Link", "Note_8va", "Note_8vb", "Note_15ma", "Note_15mb"})
            if (QAction* action = actionRegistry.action(QLatin1String(id)))
                action->setEnabled(false);
    // The instruments play and enter notes only into a score that is not
    // being read or written.
    const bool instrumentsEnabled = session.score() && !session.isLoading() && !session.isSaving();
    if (instrumentPanes.fretboard)
        instrumentPanes.fretboard->setEnabled(instrumentsEnabled);
    if (instrumentPanes.pianoKeyboard)
        instrumentPanes.pianoKeyboard->setEnabled(instrumentsEnabled);
    if (deleteNotesShortcut)
        deleteNotesShortcut->setEnabled(context.editable
                                        && (scorePage->selection().active || isPianoRoll(preferences)));
    // The hold is applied last because the steps above enable some actions regardless of the task,
    // such as "View_Multitrack". A repeated pass catches these again.
    if (session.isLoading() || session.isSaving())
        holdActionsWhileBusy();
}

// Sets undo, redo and the file actions, then passes on to updateActions for the rest. The page is
// disabled during a load only; during a save it can still be used for looking around.
void MainWindow::updateDocumentActions()
{
    scorePage->setEnabled(!session.isLoading());
    const bool busy = session.isLoading() || session.isSaving();
    // updateActions releases the hold as well, but only after the states below are set, and would
    // then enable an undo that has no steps left.
    if (!busy)
        holdActionsWhileBusy();
    if (QAction* undo = actionRegistry.action(QStringLiteral("Edit_Undo"))) {
        undo->setEnabled(!busy && session.undoStack().index() > 0);
        undo->setText(session.undoStack().actionText(false));
    }
    if (QAction* redo = actionRegistry.action(QStringLiteral("Edit_Redo"))) {
        redo->setEnabled(!busy && session.undoStack().index() < session.undoStack().count());
        redo->setText(session.undoStack().actionText(true));
    }
    for (const char* id : {"File_Save", "File_SaveAs", "File_New", "File_Open"}) {
        QAction* action = actionRegistry.action(QLatin1String(id));
        if (!action)
            continue;
        if (busy) {
            // An action switched off here is no longer enabled when the hold runs, so the hold
            // does not remember it. The next idle pass through this method sets its state again.
            action->setEnabled(false);
        } else if (qstrcmp(id, "File_Save") == 0) {
            const bool unsaved = session.undoStack().index() != session.undoStack().cleanIndex();
            // A score opened from another format can be saved without any edit: an unchanged
            // "song.gp4" enables saving, an unchanged "song.GP5" does not. A score with no path
            // yet needs an unsaved step.
            const bool notGp5 = !session.currentPath().isEmpty() && !session.currentPath().endsWith(QLatin1String(".gp5"), Qt::CaseInsensitive);
            action->setEnabled(session.score() && (unsaved || notGp5));
        } else {
            action->setEnabled(true);
        }
    }
    updateActions();
}

// Start of the refresh chain: title, then document actions, then all context actions. The file
// name is preferred, and the score's own title serves until there is a path.
void MainWindow::updateWindowTitle()
{
    const bool modified = session.undoStack().index() != session.undoStack().cleanIndex();
    if (modified != isWindowModified())
        setWindowModified(modified);
    QString name;
    if (!session.currentPath().isEmpty())
        name = QFileInfo(session.currentPath()).fileName();
    else if (session.score())
        name = QString::fromStdString(session.score()->title);
    // Qt replaces "[*]" with the modified mark, or with nothing, according to the window's
    // modified flag.
    const QString title = name + QStringLiteral("[*]");
    if (title != windowTitle())
        setWindowTitle(title);
    updateDocumentActions();
}

// Runs after each change of the undo stack. Cached playback data is dropped first, so that the
// refreshes that follow do not work from the score as it was before the step.
void MainWindow::onUndoStackChanged()
{
    invalidatePlaybackCaches();
    // What the instruments show during playback is computed afresh.
    instrumentPanes.closeView();
    // A mixer step leaves the notes alone.
    const bool notesChanged = !mixerPanel.takeMixerOnlyChange();
    if (session.score())
        updateWindowTitle();
    updateUndoMemoryLabel();
    // The title refresh sets these texts too, but it is skipped when there is no score.
    if (QAction* undo = actionRegistry.action(QStringLiteral("Edit_Undo")))
        undo->setText(session.undoStack().actionText(false));
    if (QAction* redo = actionRegistry.action(QStringLiteral("Edit_Redo")))
        redo->setText(session.undoStack().actionText(true));
    // The piano roll rebuilds the changed bars, or takes the whole score
    // unless a structural refresh already gave it the new one.
    if (!notesChanged)
        return;
    // Outside the piano roll layout null is passed in place of the score. The pointer is only
    // lent; the session keeps ownership.
    if (pianoRoll)
        pianoRoll->commands().refreshAfterEdit(preferences.layout == QLatin1String("PianoRoll") ? session.score().get() : nullptr);
}
