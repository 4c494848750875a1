#pragma once

// The commands whose work is a modal dialog on one element of the score:
// the starting tempo, repeats and endings, the key signature, the let-ring,
// palm-mute and dynamics setups, fingering and bar arrangement, the loop,
// bar clearing, and the section markers with their list. Each runs its
// dialog on a copy of the element and turns an accepted result into one
// step of the score's document.

#include "model/json.h"
#include "score/cursor.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QWidget;
class ScorePage;
struct MarkerFlag;

namespace tavlo {
struct Score;
}

namespace tavlo::editing {
class ScoreDocument;
}

namespace tavlo::midi {
class Transport;
}

namespace tavlo::dialogs {

// What the dialog commands need of the window around them, named as the
// window names them.
class ScoreDialogsHost {
public:
    // One undo step `text` to the whole `document`, the cursor at `after`
    // (`editBar` -1: no bar is the edited one).
    virtual void commitDocument(QString text, Json document, Cursor after, int editBar) = 0;
    // The cursor was put somewhere else: panes, actions and (with `scroll`)
    // the view follow.
    virtual void cursorChanged(bool scroll) = 0;
    // The cursor goes to the start of `bar` of its track.
    virtual void moveCursorToBar(int bar) = 0;
    // Keys go back to the score view (or the piano roll).
    virtual void focusEditor() = 0;
    // The section markers the track overview shows, in bar order.
    virtual QList<MarkerFlag> dialogMarkers() const = 0;

protected:
    ~ScoreDialogsHost() = default;
};

class ScoreDialogs {
public:
    // What the commands work with; all of it outlives this object.
    struct Parts {
        QWidget* parent = nullptr;  // of the dialogs
        ScorePage* page = nullptr;  // the cursor, the selection, the music font
        const QHash<QString, QAction*>* actions = nullptr;
        const std::shared_ptr<Score>* score = nullptr;  // the open score (null without one)
        std::function<bool()> locked;  // a load or a save runs: the commands that check it do nothing
        editing::ScoreDocument* document = nullptr;
        midi::Transport* transport = nullptr;
    };
    // Call once before the first command.
    void attach(ScoreDialogsHost& host, Parts parts)
    {
        host_ = &host;
        parts_ = std::move(parts);
    }

    // "Tempo_StartingTempo": the starting tempo as one step; the dialog's mix
    // table button opens the mix table at the cursor once it closed.
    void startingTempo();
    // The mix table of the cursor beat (voice 1 when the cursor is in voice 2).
    void openMixTableAtCursor();
    // "BarNotation_RepeatClose" (true) and "BarNotation_AlternateEndings" on
    // the cursor bar; a repeat close that is set is taken off without a dialog.
    void repeat(bool repeatClose);
    // "BarNotation_KeySignature": the cursor bar's key, and the bars the
    // dialog applies it to; on bar 1 also the song's key.
    void keySignature();
    // "Tools_LetRingSetup", "Tools_PalmMuteSetup", "Tools_DynamicsSetup"
    // (`key` "letRing", "palmMute", "velocity"), on the selection when one is.
    void selector(const QString& key);
    // "Tools_AutomaticFingerPositioning" ("fingers") and "Tools_ArrangeBars"
    // ("bars"); nothing is committed when the song does not change.
    void toolOptions(const QString& kind);
    // "Transport_Loop": switches a running loop off, else asks for its range
    // and speed trainer and switches it on.
    void loop();
    // "Bar_Clear": empties the voices of a bar range of one or all tracks.
    void clearBars();

    // "Marker_Insert": inserts, edits or moves the marker of `bar`.
    void editMarker(int bar);
    // "Marker_List": the markers with Add, Edit, Delete and Go.
    void showMarkersList();

    // The loop dialog's range kind (LoopRangeKind) proposed when there is no
    // selection: the one last chosen.
    int loopRangeKind() const { return loopRangeKind_; }

private:
    const Score* openScore() const { return parts_.score->get(); }
    QAction* action(const char* id) const;

    ScoreDialogsHost* host_ = nullptr;
    Parts parts_;
    int loopRangeKind_ = 0;
};

}  // namespace tavlo::dialogs
