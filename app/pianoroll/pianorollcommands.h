#pragma once

// The piano roll's side of editing: it wires the view's requests, guards and
// commits the edits of pianorolledits.h, selects and auditions what they
// placed, moves the score cursor after the roll's cursor, and keeps which
// bars the roll must rebuild after a commit. It reaches the rest of the
// program through its PianoRollHost.

#include "pianoroll/pianorolledits.h"

#include <QList>
#include <QString>

#include <set>
#include <utility>

class PianoRollView;
struct PianoRollEdit;

namespace tavlo::pianoRoll {

class PianoRollHost;

class PianoRollCommands {
public:
    explicit PianoRollCommands(PianoRollView& view);

    // Sets the view's callbacks to this object and its host.
    void connect(PianoRollHost& host);

    // A note command on the selected notes; false when the roll does not
    // take it (another layout, no score). Blocked edits take it silently.
    bool noteCommand(const QString& id);
    // A note or beat effect command on the selected notes: simple effects
    // toggle on every selected note of the first note's voice (or on its
    // beat), effects with a dialog ask once, for the first note, and copy the
    // result to the others. False when the roll does not take it (another
    // layout, no score, edits blocked, not an effect id).
    bool effectCommand(const QString& id);
    // The score cursor to the beat of a voice at a tick, and running
    // playback there too.
    void followCursor(int track, int voice, int bar, int tick);

    void applyEdit(const PianoRollEdit& edit);
    void applyEdits(const QList<PianoRollEdit>& edits);
    void applyBatch(const QList<PianoRollEdit>& edits);
    void applyDrumEdits(const QList<PianoRollEdit>& edits);
    bool editsAllowed() const;

    // Refresh bookkeeping: a committed bar, the view just given the whole
    // score, a structural change that needs the whole score again.
    void barChanged(int track, int bar);
    void markSynchronised();
    void dropPendingBars();
    void requestFullRefresh();
    // After a change of the notes: rebuilds the changed bars, or gives the
    // view `shown` unless it already has it; then forgets what was pending.
    void refreshAfterEdit(const Score* shown);

private:
    void finish(EditOutcome outcome);

    PianoRollView& view;
    PianoRollHost* host = nullptr;
    // (track, bar) pairs waiting for a refresh.
    std::set<std::pair<int, int>> pendingBars;
    bool synchronised = false;
    bool fullRefresh = false;
};

}  // namespace tavlo::pianoRoll
