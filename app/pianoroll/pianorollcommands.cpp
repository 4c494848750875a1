// The main window's side of the piano roll: the wiring of the view's
// callbacks, the score cursor following the piano-roll cursor, and the note
// note commands and edits on its selection: thin wrappers that guard, commit,
// select and audition around the edit functions of pianorolledits.h.

#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "view/overview.h"
#include "model/score.h"
#include "mainwindow/commandframe.h"
#include "shell/calllog.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorolledits.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QMessageBox>

namespace {

tavlo::pianoRoll::Cursor cursorOf(const MainWindow::Selection& s)
{
    return {s.track, s.bar, s.voice, s.beat, s.string};
}

MainWindow::Selection selectionOf(const tavlo::pianoRoll::Cursor& c)
{
    return {c.track, c.bar, c.voice, c.beat, c.string};
}

}  // namespace

bool MainWindow::pianoRollEditsAllowed() const
{
    const PlaybackActivity activity = playbackActive();
    return session.score && !session.loading && !session.saving && !activity.blocked && !activity.playing && !transport.playing;
}

void MainWindow::finishPianoRollEdit(tavlo::pianoRoll::EditOutcome outcome)
{
    using Kind = tavlo::pianoRoll::EditOutcome::Kind;
    if (outcome.kind == Kind::Beep)
        tavlo::beep();
    if (outcome.kind != Kind::Commit)
        return;
    std::optional<tavlo::Json> extended;
    if (outcome.extended)
        extended = std::move(outcome.extended->document);
    commitPianoRollMeasures(outcome.text, std::move(outcome.measures), outcome.track, std::move(extended),
                            selectionOf(outcome.after));
    if (!pianoRoll || !session.score)
        return;
    if (outcome.placed)
        pianoRoll->canvas->setSelectionKeys(outcome.track, outcome.voice, *outcome.placed);
    if (!outcome.added || !pianoRoll->isVisible())
        return;
    pianoRoll->canvas->selectNoteAt(outcome.addedTick, outcome.addedPitch + scoreTransposition(outcome.track),
                                    outcome.addedString);
    if (outcome.track != scorePage->currentTrack || scorePage->cursorBar != outcome.addedBar)
        return;
    const tavlo::Json& measures = session.score->document.at("song").at("tracks").at(size_t(outcome.track)).at("measures");
    if (size_t(outcome.addedBar) >= measures.size())
        return;
    // The edit tests read which bar was auditioned from where.
    tavlo::recordCall(QStringLiteral("previewEditedBar"),
                      {QString::number(outcome.addedBar), QString::number(outcome.addedTick)});
    previewEditedBar(measures[size_t(outcome.addedBar)], outcome.addedTick);
}

bool MainWindow::pianoRollNoteCommand(const QString& id)
{
    if (preferences.layout != QLatin1String("PianoRoll") || !pianoRoll || !session.score
        || !tavlo::isPianoRollNoteCommand(id))
        return false;
    if (!pianoRollEditsAllowed())
        return true;
    const QList<PianoRollEdit> edits = pianoRoll->canvas->moveEditsForSelection();
    try {
        finishPianoRollEdit(tavlo::pianoRoll::noteCommand(*session.score, id, tavlo::commands::actionText(*this, id), edits,
                                                          cursorOf(cursorSelection())));
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Piano Roll"), QString::fromUtf8(error.what()));
    }
    return true;
}

void MainWindow::applyPianoRollEdit(const PianoRollEdit& edit)
{
    if (!pianoRollEditsAllowed())
        return;
    finishPianoRollEdit(tavlo::pianoRoll::applySingleEdit(*session.score, edit, cursorOf(cursorSelection()), instrumentPanes.percussionPads));
}

void MainWindow::applyPianoRollEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || !pianoRollEditsAllowed())
        return;
    try {
        if (edits.front().kind == 3) {
            auto outcome = tavlo::pianoRoll::applyDeleteList(*session.score, edits, cursorOf(cursorSelection()));
            if (outcome.kind != tavlo::pianoRoll::EditOutcome::Kind::Commit)
                return;
            finishPianoRollEdit(std::move(outcome));
        } else {
            applyPianoRollBatch(edits);
        }
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Piano Roll"), QString::fromUtf8(error.what()));
    }
    updateActions();
}

void MainWindow::applyPianoRollBatch(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || !pianoRollEditsAllowed())
        return;
    finishPianoRollEdit(tavlo::pianoRoll::applyBatch(*session.score, edits, cursorOf(cursorSelection()), instrumentPanes.percussionPads));
}

void MainWindow::applyDrumRollEdits(const QList<PianoRollEdit>& edits)
{
    if (edits.isEmpty() || !pianoRollEditsAllowed())
        return;
    finishPianoRollEdit(tavlo::pianoRoll::applyDrumEdits(*session.score, edits, cursorOf(cursorSelection()), instrumentPanes.percussionPads));
}

void MainWindow::followPianoRollCursor(int track, int voice, int bar, int tick)
{
    if (!session.score || !scorePage || track != scorePage->currentTrack || track < 0
        || size_t(track) >= session.score->tracks.size())
        return;
    const tavlo::Track& t = session.score->tracks[size_t(track)];
    if (bar < 0 || size_t(bar) >= t.bars.size())
        return;
    ScorePage& page = *scorePage;
    int beat = 0;
    int index = 0;
    for (const tavlo::Beat& b : t.bars[size_t(bar)].beats) {
        if (b.voice != voice)
            continue;
        if (b.start <= tick)
            beat = index;
        ++index;
    }
    page.setCursor({page.currentTrack, bar, voice, beat, page.cursorString});
    if (transport.playing) {
        const long p = transport.playbackTimeline.timelineTick(tick, transport.playbackTick);
        if (seekPlayback(p)) {
            transport.playbackTick = std::max(p, 0L);
            page.setPlaybackTick(tick);
            trackOverview->playheadBar = bar;
            trackOverview->viewport()->update();
            transport.setFollowedBar(-1);
            pianoRoll->setPlaybackTick(tick, false);
        }
    }
    page.update();
    cursorChanged(false);
}

void MainWindow::connectPianoRoll()
{
    PianoRollView& view = *pianoRoll;
    view.editRequested = [this](const PianoRollEdit& edit) {
        try {
            applyPianoRollEdit(edit);
        } catch (const std::exception& error) {
            QMessageBox::warning(this, QStringLiteral("Piano Roll"), QString::fromUtf8(error.what()));
        }
    };
    view.editsRequested = [this](const QList<PianoRollEdit>& edits) { applyPianoRollEdits(edits); };
    view.notesCopied = [this] { onUndoStackChanged(); };
    view.zoomChanged = [this](int horizontal, int vertical) {
        preferences.pianoRollHorizontalZoom = horizontal;
        preferences.pianoRollVerticalZoom = vertical;
        savePreferences(preferences, settingsFile);
    };
    view.cursorMoved = [this](int track, int voice, int bar, int tick) { followPianoRollCursor(track, voice, bar, tick); };
    view.appendBarRequested = [this] { return appendBarFromPianoRoll(); };
    view.entryDurationStep = [this](bool shorter) { stepEntryDuration(shorter); };
    // Which commands apply follows the selected notes.
    view.selectionChanged = [this] { updateActions(); };
    view.actionIcon = [this](const QString& id) {
        if (!id.startsWith(QLatin1String("NoteEffect_")) && !id.startsWith(QLatin1String("BeatEffect_")))
            return QIcon();
        const auto it = actionRegistry.actions.find(id);
        return it != actionRegistry.actions.end() && *it ? (*it)->icon() : QIcon();
    };
    view.canvas->trackTransposition = [this](int track) { return scoreTransposition(track); };
}
