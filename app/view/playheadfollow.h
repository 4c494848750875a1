#pragma once

// Where the score area scrolls so that the page follows the playhead.

#include <QRectF>

#include <optional>

class ScorePage;

namespace tavlo {

// The score area as the follower sees it: the viewport's size in pixels and
// the current scroll values.
struct ScrollView {
    int width = 0;
    int height = 0;
    int horizontal = 0;
    int vertical = 0;
};

// New scroll values; an empty one leaves that scroll bar alone. With
// `raiseMaximum` the vertical value may lie beyond the scroll bar's maximum
// and the caller raises the maximum to it first, so that the playback cursor
// still comes to the top at the end of the score.
struct PlayheadScroll {
    std::optional<int> horizontal;
    std::optional<int> vertical;
    bool raiseMaximum = false;
};

// The laid-out system holding `bar` of the current track (all its rows in
// the multitrack layout) in widget pixels; empty when the bar is not laid out.
QRectF systemRectOfBar(const ScorePage& page, int bar);

// The vertical value that centres the system of `bar` in a viewport of
// `viewportHeight` pixels (the scroll bar clamps it); empty when the bar is
// not laid out.
std::optional<int> centreOnSystem(const ScorePage& page, int bar, int viewportHeight);

// The horizontal value that brings `bar` into view: a bar wider than the
// viewport keeps the cursor 40 pixels (a third of a narrow viewport) from
// either edge, a narrower one is shown whole, moving as little as possible;
// bar 0 of the horizontal screen view goes to 0 (the line's clef shows).
// Empty when nothing needs to move or the bar (or cursor) is not laid out.
std::optional<int> horizontalValueForBar(const ScorePage& page, int bar, const ScrollView& view);

// Scroll values that bring the playhead of `playBar` into view.
// - Horizontal screen view: the bar goes to the left edge, its preceding bar's
//   width (the left margin) kept in view; bar 0 goes to 0. With `screenScroll`
//   a bar already wholly visible stays where it is. The multitrack layout
//   centres the bar's system vertically.
// - The other views: the playback cursor (the whole system of the bar in the
//   multitrack layout) comes to the top, a staff margin above it; with
//   `screenScroll` only when it left the viewport (the page turns), and then
//   with its bottom at the viewport's bottom when it fits only without the
//   margin. The multitrack layout centres the system instead. Horizontally the
//   playback cursor is kept inside the viewport.
// Nothing scrolls while the page shows no playback cursor.
PlayheadScroll followPlayhead(const ScorePage& page, int playBar, bool screenScroll, const ScrollView& view);

// The vertical value that shows the whole system of `bar` (every track's
// row in the multitrack layout) with up to `margin` pixels around it,
// moving the view as little as possible; empty when the system is already
// wholly visible, is not laid out, or is higher than the viewport.
std::optional<int> revealSystem(const ScorePage& page, int bar, const ScrollView& view, int margin);

}  // namespace tavlo
