// The main window's side of the piano roll: the wiring of the view's
// callbacks, the score cursor following the piano-roll cursor, and the note
// commands and edits on its selection (not built yet: recorded and taken).

#include "mainwindow/calllog.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "model/score.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"

#include <QAction>
#include <QMessageBox>

bool MainWindow::pianoRollNoteCommand(const QString& id)
{
    if (preferences.layout != QLatin1String("PianoRoll") || !pianoRoll || !score
        || !tavlo::isPianoRollNoteCommand(id))
        return false;
    tavlo::recordCall(QStringLiteral("pianoRollNoteCommand"), {id});
    return true;
}

void MainWindow::applyPianoRollEdit(const PianoRollEdit& edit)
{
    tavlo::recordCall(QStringLiteral("applyPianoRollEdit"),
                      {QString::number(edit.kind), QString::number(edit.bar), QString::number(edit.tick),
                       QString::number(edit.pitch), QString::number(edit.targetTick),
                       QString::number(edit.targetPitch), QString::number(edit.length)});
}

void MainWindow::applyPianoRollEdits(const QList<PianoRollEdit>& edits)
{
    tavlo::recordCall(QStringLiteral("applyPianoRollEdits"), {QString::number(edits.size())});
}

void MainWindow::followPianoRollCursor(int track, int voice, int bar, int tick)
{
    if (!score || !scorePage || track != scorePage->currentTrack || track < 0
        || size_t(track) >= score->tracks.size())
        return;
    const tavlo::Track& t = score->tracks[size_t(track)];
    if (bar < 0 || size_t(bar) >= t.bars.size())
        return;
    ScorePage& page = *scorePage;
    page.cursorVoice = voice;
    page.cursorBar = bar;
    int beat = 0;
    int index = 0;
    for (const tavlo::Beat& b : t.bars[size_t(bar)].beats) {
        if (b.voice != voice)
            continue;
        if (b.start <= tick)
            beat = index;
        ++index;
    }
    page.cursorBeat = beat;
    page.cachedCursorTick = -1;
    if (playing && seekPlayback(playbackTimeline.timelineTick(tick, playbackTick)))
        pianoRoll->setPlaybackTick(tick, false);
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
    view.actionIcon = [this](const QString& id) {
        if (!id.startsWith(QLatin1String("NoteEffect_")) && !id.startsWith(QLatin1String("BeatEffect_")))
            return QIcon();
        const auto it = actions.find(id);
        return it != actions.end() && *it ? (*it)->icon() : QIcon();
    };
    view.canvas->trackTransposition = [this](int track) { return scoreTransposition(track); };
}
