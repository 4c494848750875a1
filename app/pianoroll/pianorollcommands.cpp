// The piano roll's side of editing: the wiring of the view's callbacks, the
// score cursor following the piano-roll cursor, and the note commands and
// edits on its selection: thin wrappers that guard, commit, select and
// audition around the edit functions of pianorolledits.h.

#include "pianoroll/pianorollcommands.h"

#include "model/score.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollhost.h"
#include "pianoroll/pianorollview.h"
#include "shell/calllog.h"
#include "view/scorepage.h"

namespace tavlo::pianoRoll {

PianoRollCommands::PianoRollCommands(PianoRollView& view) : view(view) {}

// The apply functions and noteCommand call this before finish, which uses host without a test of
// its own.
bool PianoRollCommands::editsAllowed() const
{
    return host && host->rollScore() && !host->rollEditsBlocked();
}

// Carries out an outcome: a refusal beeps or stays silent, a commit goes to the host, and after it
// the placed notes are selected and an added note is auditioned. The selection must follow the
// commit, because its keys are positions in the committed bars.
void PianoRollCommands::finish(EditOutcome outcome)
{
    using Kind = EditOutcome::Kind;
    if (outcome.kind == Kind::Beep)
        beep();
    if (outcome.kind != Kind::Commit)
        return;
    std::optional<Json> extended;
    if (outcome.extended)
        extended = std::move(outcome.extended->document);
    host->commitPianoRollMeasures(outcome.text, std::move(outcome.measures), outcome.track, std::move(extended),
                             outcome.after);
    // Asked for again after the commit, so that the audition reads the bars as they are now.
    const Score* score = host->rollScore();
    if (!score)
        return;
    // Batches and drum edits report their notes as a set of keys; a single add on a pitched track
    // uses the added fields instead.
    if (outcome.placed)
        view.canvas->setSelectionKeys(outcome.track, outcome.voice, *outcome.placed);
    if (!outcome.added || !view.isVisible())
        return;
    // addedPitch is a written pitch, while the canvas is searched by the transposed one: written
    // 60 on a track transposed by -12 is looked up as 48.
    view.canvas->selectNoteAt(outcome.addedTick, outcome.addedPitch + host->scoreTransposition(outcome.track),
                              outcome.addedString);
    const ScorePage& page = host->rollScorePage();
    // The audition is left out unless the score cursor stands in the bar that received the note.
    if (outcome.track != page.editCursor().track || page.editCursor().bar != outcome.addedBar)
        return;
    const Json& measures = score->document.at("song").at("tracks").at(size_t(outcome.track)).at("measures");
    if (size_t(outcome.addedBar) >= measures.size())
        return;
    // The edit tests read which bar was auditioned from where.
    recordCall(QStringLiteral("previewEditedBar"),
               {QString::number(outcome.addedBar), QString::number(outcome.addedTick)});
    host->previewEditedBar(measures[size_t(outcome.addedBar)], outcome.addedTick);
}

bool PianoRollCommands::noteCommand(const QString& id)
{
    if (!host || !host->rollLayoutShown() || !host->rollScore())
        return false;
    if (!editsAllowed())
        return true;
    // Serves here as the list of selected notes; the command reads their track, voice, bar, beat
    // and note and ignores the targets.
    const QList<PianoRollEdit> edits = view.canvas->moveEditsForSelection();
    try {
        // The qualified name reaches the free function, which the member of the same name hides.
        // If it throws, nothing has been committed yet.
        finish(pianoRoll::noteCommand(*host->rollScore(), id, host->rollActionText(id), edits, host->cursorSelection()));
    } catch (const std::exception& error) {
        host->showRollWarning(QString::fromUtf8(error.what()));
    }
    return true;
}

// Lets exceptions through; the editRequested callback set in connect turns them into a warning.
void PianoRollCommands::applyEdit(const PianoRollEdit& edit)
{
    if (!editsAllowed())
        return;
    finish(applySingleEdit(*host->rollScore(), edit, host->cursorSelection(), host->rollPercussionPads()));
}

// The kind of the first edit picks the path for the whole list: 3 goes to the delete list,
// anything else to the batch, which refuses mixed kinds itself.
void PianoRollCommands::applyEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || !editsAllowed())
        return;
    try {
        if (edits.front().kind == 3) {
            auto outcome = applyDeleteList(*host->rollScore(), edits, host->cursorSelection());
            // Nothing was deleted, so the actions need no update either.
            if (outcome.kind != EditOutcome::Kind::Commit)
                return;
            finish(std::move(outcome));
        } else {
            applyBatch(edits);
        }
    } catch (const std::exception& error) {
        host->showRollWarning(QString::fromUtf8(error.what()));
    }
    host->updateActions();
}

void PianoRollCommands::applyBatch(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || !editsAllowed())
        return;
    finish(pianoRoll::applyBatch(*host->rollScore(), edits, host->cursorSelection(), host->rollPercussionPads()));
}

void PianoRollCommands::applyDrumEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || !editsAllowed())
        return;
    finish(pianoRoll::applyDrumEdits(*host->rollScore(), edits, host->cursorSelection(), host->rollPercussionPads()));
}

// Ignores the roll's cursor while the score page is on another track, so the page never changes
// track from here.
void PianoRollCommands::followCursor(int track, int voice, int bar, int tick)
{
    if (!host)
        return;
    const Score* score = host->rollScore();
    ScorePage& page = host->rollScorePage();
    if (!score || track != page.editCursor().track || track < 0 || size_t(track) >= score->tracks.size())
        return;
    const Track& t = score->tracks[size_t(track)];
    if (bar < 0 || size_t(bar) >= t.bars.size())
        return;
    // The index counts only the beats of this voice, and the last one starting at or before the
    // tick wins: with starts 960, 1920 and 2880, tick 2000 gives beat 1. A tick before the first
    // beat gives 0.
    int beat = 0;
    int index = 0;
    for (const Beat& b : t.bars[size_t(bar)].beats) {
        if (b.voice != voice)
            continue;
        if (b.start <= tick)
            beat = index;
        ++index;
    }
    page.setCursor({page.editCursor().track, bar, voice, beat, page.editCursor().string});
    // The playback mark moves only when the host accepts the seek.
    if (host->rollPlaybackRunning() && host->seekRollPlayback(bar, tick))
        view.setPlaybackTick(tick, false);
    page.update();
    host->cursorChanged(false);
}

// The callbacks capture this object and use the stored host pointer, so both must live as long as
// the view can call them.
void PianoRollCommands::connect(PianoRollHost& windowHost)
{
    host = &windowHost;
    view.editRequested = [this](const PianoRollEdit& edit) {
        try {
            applyEdit(edit);
        } catch (const std::exception& error) {
            host->showRollWarning(QString::fromUtf8(error.what()));
        }
    };
    view.editsRequested = [this](const QList<PianoRollEdit>& edits) { applyEdits(edits); };
    view.notesCopied = [this] { host->onUndoStackChanged(); };
    view.zoomChanged = [this](int horizontal, int vertical) { host->saveRollZoom(horizontal, vertical); };
    view.cursorMoved = [this](int track, int voice, int bar, int tick) { followCursor(track, voice, bar, tick); };
    view.appendBarRequested = [this] { return host->appendBarFromPianoRoll(); };
    view.entryDurationStep = [this](bool shorter) { host->stepEntryDuration(shorter); };
    // Which commands apply follows the selected notes.
    view.selectionChanged = [this] { host->updateActions(); };
    // Ids other than note and beat effects get an empty icon without asking the host.
    view.actionIcon = [this](const QString& id) {
        if (!id.startsWith(QLatin1String("NoteEffect_")) && !id.startsWith(QLatin1String("BeatEffect_")))
            return QIcon();
        return host->rollActionIcon(id);
    };
    view.canvas->trackTransposition = [this](int track) { return host->scoreTransposition(track); };
}

void PianoRollCommands::barChanged(int track, int bar)
{
    // A set, so a bar committed several times before the refresh is rebuilt once.
    pendingBars.insert({track, bar});
}

void PianoRollCommands::markSynchronised()
{
    synchronised = true;
}

void PianoRollCommands::dropPendingBars()
{
    pendingBars.clear();
}

void PianoRollCommands::requestFullRefresh()
{
    fullRefresh = true;
}

// Changed bars are rebuilt alone unless a full refresh was asked for. Without pending bars the
// whole score is set, except when markSynchronised said that the view already has it.
void PianoRollCommands::refreshAfterEdit(const Score* shown)
{
    if (view.isVisible()) {
        if (!pendingBars.empty() && !fullRefresh)
            view.refreshChangedBars(pendingBars);
        else if (!synchronised || fullRefresh)
            view.setScore(shown);
    }
    // Each mark holds for one refresh, so markSynchronised must be called again before the next
    // one.
    synchronised = false;
    fullRefresh = false;
    pendingBars.clear();
}

}  // namespace tavlo::pianoRoll
