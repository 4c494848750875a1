#pragma once

// The theory commands of the score: the chord diagram of the cursor beat,
// Transpose, Modal Shift and the scale detection. Each reads the open score
// and the score view, asks its dialog through the host and turns an accepted
// result into one undo step.

#include "model/json.h"
#include "score/cursor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class ScorePage;
struct Preferences;

namespace tavlo {

struct Score;

// The score view's selection, ordered, as the range tools take it.
struct ToolSelection {
    int firstBar = 0;
    int lastBar = 0;
    int voice = 0;
    std::int64_t startTick = 0;
    std::int64_t endTick = 0;
    bool wholeBars = false;
};

// What the theory commands need of the window that holds the score: the
// score and its view, the dialogs, the commit of a working document and the
// messages. The window implements each by one forward.
class TheoryHost {
public:
    virtual ~TheoryHost() = default;

    // The open score; null while none is open.
    virtual const Score* theoryScore() = 0;
    virtual bool theoryLoadingOrSaving() = 0;
    virtual Cursor theoryCursor() = 0;
    virtual const ScorePage& theoryPage() = 0;
    virtual const Preferences& theoryPreferences() = 0;

    // The dialogs on the "song" record `song` at `cursor`; `selection` set
    // when the score view has one. Each gives nothing when it is cancelled.
    virtual std::optional<Json> transposedSong(const Json& song, const Cursor& cursor,
                                               const std::optional<ToolSelection>& selection) = 0;
    // `transpositions`: the written-pitch transposition of each track.
    virtual std::optional<Json> modalShiftedSong(const Json& song, const Cursor& cursor,
                                                 std::vector<int> transpositions,
                                                 const std::optional<ToolSelection>& selection) = 0;
    // Runs the scale detection; `apply` gets each scale the user applies.
    virtual void detectScale(const Json& song, const Cursor& cursor, std::vector<int> transpositions,
                             const std::optional<ToolSelection>& selection,
                             std::function<void(int root, int scale)> apply) = 0;
    // The chord diagram dialog on `chord` (null: none yet) for `track` of the
    // open score, whose Track record is `trackRecord`: the accepted chord
    // (null: the chord removed), nothing when it is cancelled.
    virtual std::optional<Json> editedChord(const Json& chord, int track, const Json& trackRecord,
                                            const Json& usedChords, int fretCount, int shapeShift) = 0;

    // The working document of the cursor track's measures.
    virtual Json theoryMeasuresDocument() = 0;
    // A new rest beat of the entry duration.
    virtual Json theoryNewBeat() = 0;
    // One undo step "text" that installs `document`.
    virtual void commitTheoryDocument(const QString& text, Json document, const Cursor& after) = 0;
    // The menu text of the action `id`, empty when there is none.
    virtual QString theoryActionText(const QString& id) = 0;
    virtual void showTheoryWarning(const QString& title, const QString& text) = 0;
    virtual void syncTheoryCursorActions() = 0;
    // The instrument panes and keyboard show the scale `scale` on `root`.
    virtual void setTheoryScale(int root, int scale) = 0;
};

// The commands, each on the host's current score; made for one call.
class TheoryCommands {
public:
    explicit TheoryCommands(TheoryHost& host) : host_(host) {}

    // "Beat_ChordDiagram": the chord dialog on the cursor beat (a new beat
    // past the last one), a chord recognised at the cursor proposed when
    // the beat has none. With `target` the accepted beat goes there and no
    // step is made. Errors are shown as a warning "Menu command".
    void chordDiagram(Json* target);
    void transpose();
    void modalShift();
    // `chosen` also gets each scale applied.
    void scaleDetection(std::function<void(int root, int scale)> chosen);

private:
    std::optional<ToolSelection> selection(const Cursor& cursor) const;

    TheoryHost& host_;
};

// Every non-null "effect" "chord" of the Track record's beats, in score order.
Json usedChordsOf(const Json& track);

}  // namespace tavlo
