#pragma once

// Keyboard movement of a score page's edit cursor and selection: extending
// the selection by beat or bar, jumps to the ends of a bar or the score, and
// paging between systems. Scrolling stays with the page's owner.

#include <optional>
#include <utility>

class ScorePage;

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

}  // namespace tavlo
