#pragma once

// Keyboard movement of a score page's edit cursor and selection: extending
// the selection by beat or bar, jumps to the ends of a bar or the score, and
// paging between systems; the scroll area that follows the cursor, the
// zoom and the playhead.

#include "model/json.h"
#include "score/cursor.h"

#include <functional>
#include <optional>
#include <utility>

class QScrollArea;
class ScorePage;
struct Preferences;

namespace tavlo {

// Shift+Left/Right (by beat of the cursor voice, rests skipped) and its
// whole-bar form (by bar): the first press anchors a selection at the
// cursor, each further one moves the cursor and the selection's end. A
// plain cursor move or an edit that dropped the selection starts over.
// False when nothing changed.
bool extendSelection(ScorePage& page, int key, bool wholeBars);

// The cursor to the start or end of its bar (of the score when `wholeScore`),
// the selection extended from its keyboard anchor when `select`, else
// cleared. The bar and tick gone to; nothing without a bar.
std::optional<std::pair<int, long>> moveCursorToEdge(ScorePage& page, bool toStart, bool wholeScore, bool select);

// Page up (-1) or down (1): the cursor to the beat under the same x in the
// next system of its track, or one viewport width along in the horizontal
// view. The horizontal scroll to add (0 outside the horizontal view); nothing
// when the cursor stays.
std::optional<int> pageCursor(ScorePage& page, int direction, int viewportWidth);

// The score page's scroll area as the cursor, the zoom and the playhead move
// it. The page is the area's widget; without one every call does nothing.
// The caller decides whether the page is shown at all (the piano roll may
// stand in its place).
class ScoreNavigator {
public:
    explicit ScoreNavigator(QScrollArea& area) : area_(area) {}

    // After a cursor move: the cursor box and its whole system come into
    // view (centred in the multitrack layout); bar 0 brings back the start
    // of a horizontal score and, while the cursor's system fits below it, the
    // page top. Nothing during a drag selection.
    void revealCursor();
    // The horizontal scroll brings the cursor bar into view.
    void scrollCursorBarIntoView();
    // Multitrack layout: the cursor's system is centred vertically.
    void centreCursorSystem();
    // The cursor to the viewport's centre, as far as the scroll bars reach.
    void centreOnCursor();
    // The cursor to the start of `bar` (clamped to the score), the selection
    // dropped; the bar's system comes to the top of the area (centred in the
    // multitrack screen views) and, with `scrollHorizontally`, the bar into
    // horizontal view. The bar gone to; -1 without a score.
    int moveCursorToBar(int bar, bool scrollHorizontally);
    // Page up (-1) or down (1), the horizontal view scrolling one viewport
    // width along; false when the cursor stays.
    bool pageCursor(int direction);
    // A newly reached playing bar comes into view (followPlayhead).
    void followPlayhead(int playBar, bool screenScroll);
    // The screen views follow a resized viewport; a laid-out-again
    // multitrack page centres the cursor's system.
    void followViewportSize();

    // Where a horizontal score stands, to keep its relative place across a
    // change of scale.
    struct HorizontalPlace {
        bool keep = false;
        double scale = 0;
        int scroll = 0;
    };
    HorizontalPlace horizontalPlace() const;
    // The same relative place at the page's scale now (a horizontal score only).
    void restoreHorizontalPlace(const HorizontalPlace& place);
    // The page zoomed to `factor`: inside zoomAroundCursor the cursor comes
    // to the viewport's centre, otherwise a horizontal score keeps its
    // relative place.
    void setZoom(double factor);
    // Runs `change`, during which setZoom centres the cursor (the zoom steps
    // of the wheel and the zoom keys).
    void zoomAroundCursor(const std::function<void()>& change);

    // The page takes the preferences' display options, zoom, note spacing
    // and view mode ("Page", "Parchment", "Vertical", "Horizontal"; the
    // piano roll's "PianoRoll" keeps the page view, laid out once the page
    // shows again), for the next layOutForViewport.
    void takeViewPreferences(const Preferences& preferences);
    // The page laid out again for the viewport in the preferences' paper and
    // playhead colours, a horizontal score kept at `place`.
    void layOutForViewport(const Preferences& preferences, const HorizontalPlace& place);

    // What a cursor move leaves its owner to do (rememberCursor).
    struct CursorMove {
        // The bar left behind lost its being-edited mark (its duration
        // warning shows again); the page has been repainted.
        bool editedBarLeft = false;
        // The "duration" record of the typed beat the cursor moved onto,
        // for the entry duration to follow.
        std::optional<Json> duration;
    };
    // Called after each cursor move, compared with the cursor of the last
    // call. `followDuration` false (the piano roll shows) gives no duration.
    // Throws std::out_of_range when the cursor's track record has no
    // "measures".
    CursorMove rememberCursor(bool followDuration);

private:
    ScorePage* page() const;

    QScrollArea& area_;
    bool zoomAroundCursor_ = false;
    Cursor remembered_;
};

}  // namespace tavlo
