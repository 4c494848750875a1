/*
 * Turns bars and cursor positions into scroll bar values for the score view. Nothing is scrolled
 * here: each function reads the page's layout and the current ScrollView and returns a target, and
 * an empty optional means that axis should stay where it is. Vertical targets build largely on the
 * system rectangle of a bar, while horizontal ones use the bar or the cursor. Results are in
 * widget pixels, after scale and view margin.
 */
#include "view/playheadfollow.h"

#include "view/scorepage.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

// A staff space and a half above the system: the margin a turned page
// leaves above the playback cursor, in layout units.
constexpr double followMarginUnits = 29.29133892059326;

}  // namespace

// Empty for a bar that is out of range or has no layout. In multitrack mode the rectangle spans
// from the top of the system's first row to the bottom of its last. The width is at least 1, so
// callers' isEmpty() tests depend on the height.
QRectF systemRectOfBar(const ScorePage& page, int bar)
{
    if (bar < 0 || size_t(bar) >= page.barRowIndex().size() || !page.barLayoutOf(bar))
        return {};
    const int row = page.barRowIndex()[size_t(bar)];
    if (row < 0 || size_t(row) >= page.systemRows().size())
        return {};
    int first = row;
    int last = row;
    if (page.layoutMode().multitrack)
        std::tie(first, last) = page.systemRowRange(row, int(page.visibleTracks().size()));
    const double top = page.systemRows()[size_t(first)].top;
    const double bottom = page.rowBottom(page.systemRows()[size_t(last)]);
    const double s = page.scale();
    const double m = page.viewMargin();
    return QRectF(0, top * s + m, std::max(1, page.width()), std::max(0.0, bottom - top) * s);
}

std::optional<int> centreOnSystem(const ScorePage& page, int bar, int viewportHeight)
{
    const QRectF system = systemRectOfBar(page, bar);
    if (system.isEmpty())
        return std::nullopt;
    return roundAway(system.center().y() - viewportHeight * 0.5);
}

std::optional<int> horizontalValueForBar(const ScorePage& page, int bar, const ScrollView& view)
{
    const auto rect = page.barRect(bar);
    if (!rect || view.width <= 0)
        return std::nullopt;
    const auto [left, right, margin] = *rect;
    const int v = view.horizontal;
    const int w = view.width;
    // The first bar shows the line's start with its clef and signatures.
    if (bar == 0 && page.layoutMode().horizontalMode && !page.layoutMode().exportMode)
        return v != 0 ? std::optional<int>(0) : std::nullopt;
    // The bar cannot fit, so the cursor is kept inside the view instead, at least r from either
    // side. With w = 600, v = 0 and the cursor at 580, the result is 20, which leaves it 40 from
    // the right edge. Views under 120 use a third of their width, so the two zones never meet.
    if (right - left > w) {
        const QRectF cursor = page.toWidgetRect(page.cursorRect());
        if (!(cursor.width() > 0 && cursor.height() > 0))
            return std::nullopt;
        const int cx = roundAway(cursor.center().x());
        const int r = w >= 120 ? 40 : w / 3;
        if (cx < v + r)
            return cx - r;
        if (cx > v + w - r)
            return cx - w + r;
        return std::nullopt;
    }
    // The bar fits the view from here on, so at most one of its edges can be outside and the order
    // of the two tests does not matter.
    if (v > left)
        return left;
    if (right > v + w)
        return right - w;
    return std::nullopt;
}

// Without screenScroll the view moves to the playing position on every call; with it, only once
// that position leaves the view. Multitrack centres the system vertically in either case. An empty
// playback cursor leaves both axes alone.
PlayheadScroll followPlayhead(const ScorePage& page, int playBar, bool screenScroll, const ScrollView& view)
{
    PlayheadScroll result;
    const QRectF playback = page.playbackCursorRect();
    if (!(playback.width() > 0 && playback.height() > 0))
        return result;
    if (page.layoutMode().horizontalMode && !page.layoutMode().exportMode) {
        if (const auto bar = page.barRect(playBar)) {
            const auto [left, right, margin] = *bar;
            const bool inside = left >= view.horizontal && right <= view.horizontal + view.width;
            if (!(screenScroll && inside))
                result.horizontal = playBar == 0 ? 0 : std::max(0, left - std::max(0, margin));
        }
        if (page.layoutMode().multitrack)
            result.vertical = centreOnSystem(page, playBar, view.height);
        return result;
    }
    const QRectF cursor = page.toWidgetRect(playback);
    QRectF target = cursor;
    if (page.layoutMode().multitrack) {
        const QRectF system = systemRectOfBar(page, playBar);
        if (!system.isEmpty())
            target = system;
    }
    if (page.layoutMode().multitrack) {
        result.vertical = roundAway(target.center().y() - view.height * 0.5);
    } else {
        const int margin = std::max(0, roundAway(page.scale() * followMarginUnits));
        const int top = roundAway(target.top());
        const int bottom = roundAway(target.bottom());
        const int above = std::max(0, top - margin);
        const int height = view.height;
        if (!screenScroll) {
            result.vertical = above;
            result.raiseMaximum = true;
        } else if (top < view.vertical || bottom > view.vertical + height || height <= 0) {
            // Drops the margin when it would push the bottom out of view. For height 200, top 500,
            // bottom 690 and margin 29, the margin would need 219, so the result is 690 - 200 =
            // 490 and the cursor stays fully visible.
            const bool fitsOnlyWithoutMargin = height > 0 && height >= bottom - top && height < bottom - above;
            result.vertical = fitsOnlyWithoutMargin ? std::max(0, bottom - height) : above;
        }
    }
    // Uses the cursor rather than target, because a system rectangle spans the full page width and
    // says nothing about the position within it.
    const int left = roundAway(cursor.left());
    const int right = roundAway(cursor.right());
    if (left < view.horizontal)
        result.horizontal = left;
    else if (right > view.horizontal + view.width)
        result.horizontal = right - view.width;
    return result;
}

std::optional<int> revealSystem(const ScorePage& page, int bar, const ScrollView& view, int margin)
{
    const QRectF system = systemRectOfBar(page, bar);
    if (system.isEmpty() || view.height <= 0)
        return std::nullopt;
    const int top = int(std::floor(system.top()));
    const int bottom = int(std::ceil(system.bottom()));
    if (bottom - top > view.height)
        return std::nullopt;
    // The height test above must come first, as std::clamp needs an upper bound not below the
    // lower one. A system of 260 in a view of 300 cuts a margin of 60 to 40, so that revealing one
    // edge does not hide the other.
    const int room = std::clamp(margin, 0, view.height - (bottom - top));
    if (top < view.vertical)
        return std::max(0, top - room);
    if (bottom > view.vertical + view.height)
        return bottom + room - view.height;
    return std::nullopt;
}

}  // namespace tavlo
