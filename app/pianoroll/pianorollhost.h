#pragma once

// What the piano roll's commands ask of the window that holds them: the open
// score and whether it may change now, the score cursor and page, the commit
// of an edit as one undo step, the transport, the preferences and the
// window's actions. The main window implements it by one-line forwards.

#include "model/json.h"
#include "score/cursor.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class PercussionPads;
struct PianoRollEdit;
class ScorePage;
namespace tavlo {
struct Score;
}

namespace tavlo::pianoRoll {

class PianoRollHost {
public:
    virtual ~PianoRollHost() = default;

    // The open score; null without one.
    virtual Score* rollScore() = 0;
    // Loading, saving, a running task or playback keep the score as it is.
    virtual bool rollEditsBlocked() = 0;
    // Whether the window shows the piano-roll layout.
    virtual bool rollLayoutShown() = 0;
    // A score is open, no load or save runs and no playback blocks edits.
    virtual bool rollEffectsAllowed() = 0;
    // Whether the effect command applies to the selected notes' types.
    virtual bool rollEffectAvailable(const QString& id, const QList<PianoRollEdit>& selection) = 0;
    // Runs the dialog command `id` on the score cursor; `target` gets the
    // accepted beat and stays null when the dialog is cancelled. False when
    // `id` is no dialog command.
    virtual bool dialogCommand(const QString& id, Json* target) = 0;
    // The name of an effect's undo step from the text of its action;
    // `fallback` when there is no such action.
    virtual QString rollEffectStepName(const QString& id, const QString& fallback) = 0;
    virtual ScorePage& rollScorePage() = 0;
    virtual Cursor cursorSelection() const = 0;
    // Semitones the track's notes sound away from their written pitch.
    virtual int scoreTransposition(int track) const = 0;
    virtual const PercussionPads* rollPercussionPads() = 0;
    virtual QString rollActionText(const QString& id) = 0;
    // The icon of a registered action; null when there is none.
    virtual QIcon rollActionIcon(const QString& id) = 0;
    // Changed bars of one track as one undo step (nothing when every record
    // equals the current one); `extended`: the whole document copy an
    // extension of the time line produced.
    virtual void commitPianoRollMeasures(QString text, std::map<int, Json> measures, int track,
                                         std::optional<Json> extended, Cursor after) = 0;
    // A working document as one undo step (`editBar` -1: no bar of its own
    // to scroll to).
    virtual void commitDocument(QString text, Json document, Cursor after, int editBar) = 0;
    // The score cursor's actions follow the edited score (false: the tool
    // choices stay as they are).
    virtual void syncCursorActions(bool adoptChoices) = 0;
    // Plays the edited bar from a tick, as typing a note does.
    virtual void previewEditedBar(const Json& measure, std::int64_t tick) = 0;
    virtual bool rollPlaybackRunning() = 0;
    // Moves running playback to a tick of a bar; false when the player
    // refused the jump.
    virtual bool seekRollPlayback(int bar, int tick) = 0;
    virtual void cursorChanged(bool scroll) = 0;
    // The clipboard or the undo history changed what Paste and Undo offer.
    virtual void onUndoStackChanged() = 0;
    virtual void updateActions() = 0;
    virtual void saveRollZoom(int horizontalPercent, int verticalPercent) = 0;
    virtual bool appendBarFromPianoRoll() = 0;
    virtual void stepEntryDuration(bool longer) = 0;
    virtual void showRollWarning(const QString& text) = 0;
};

}  // namespace tavlo::pianoRoll
