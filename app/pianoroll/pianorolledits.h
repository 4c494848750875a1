#pragma once

// Applying piano-roll edits to the score: single adds, moves, lengths and
// deletes, delete lists, batches of moves or pastes, drum edits and the four
// note commands. Each function reads the current typed score and works on
// copies of the touched bars (or of the whole document when bars must be
// appended); it returns what one undo step must commit, or a refusal. The
// main window guards, commits, selects and auditions.

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollrhythm.h"

#include "model/score.h"
#include "score/cursor.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <tuple>
#include <utility>

class PercussionPads;

namespace tavlo::pianoRoll {

using Cursor = tavlo::Cursor;

struct EditOutcome {
    enum class Kind {
        Nothing,  // refused silently, or nothing changed
        Beep,     // refused with a beep
        Commit,   // commit `measures` as one step named `text`
    };
    Kind kind = Kind::Nothing;
    int track = 0;
    int voice = 0;
    WorkingBars measures;
    // The whole document when bars were appended at the end.
    std::optional<Score> extended;
    QString text;
    Cursor after;
    // A placed list: the notes the canvas selects afterwards.
    std::optional<std::set<quint64>> placed;
    // A single add: where the new note went (written pitch).
    bool added = false;
    int addedBar = 0;
    int addedTick = 0;
    int addedPitch = 0;
    int addedString = 1;
};

// (bar, beat, note) triples of one voice.
using RemovalSet = std::set<std::tuple<int, int, int>>;

// The string and fret for `pitch` on a track whose frets end at `maxFret`,
// near the preferred string; none when no string holds it.
std::optional<std::pair<int, int>> chooseString(const Track& track, int pitch, int preferred, int maxFret);

// Re-notates a note alone in its beat to `length` ticks inside its bar,
// taking up the plain rests after it; leaves the notation as it is when it
// cannot.
void notateNoteInBar(const Json& measures, WorkingBars& working, const Track& track, int bar, int voice, int beat,
                     int note, int length);

// Removes the listed notes from the working copies; emptied beats become
// rests of unchanged duration.
void removeNotes(const Json& measures, WorkingBars& working, int voice, const RemovalSet& notes);

// One edit from the canvas. Percussion tracks go through applyDrumEdits.
// Throws the time line's errors ("Score timeline exceeds its supported
// length.", "Score bar limit reached.") and JSON type errors of malformed
// records.
EditOutcome applySingleEdit(const Score& score, const PianoRollEdit& edit, const Cursor& cursor,
                            const PercussionPads* pads);

// A list whose first edit is a delete.
EditOutcome applyDeleteList(const Score& score, const QList<PianoRollEdit>& edits, const Cursor& cursor);

// A list of moves or of adds on one track and voice (percussion: drum edits).
EditOutcome applyBatch(const Score& score, const QList<PianoRollEdit>& edits, const Cursor& cursor,
                       const PercussionPads* pads);

// Any list of edits of one percussion track and voice.
EditOutcome applyDrumEdits(const Score& score, const QList<PianoRollEdit>& edits, const Cursor& cursor,
                           const PercussionPads* pads);

// A note command ("Note_TransposeUpSemitone" ...) on the move edits of the
// selected notes; `text` names the step.
EditOutcome noteCommand(const Score& score, const QString& id, const QString& text,
                        const QList<PianoRollEdit>& edits, const Cursor& cursor);

}  // namespace tavlo::pianoRoll
