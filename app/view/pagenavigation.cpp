#include "view/pagenavigation.h"

#include "view/scorepage.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavlo {

namespace {

// Index (within its voice) and typed beat of every beat of one voice.
std::vector<std::pair<int, const Beat*>> voiceBeats(const Bar& bar, int voice)
{
    std::vector<std::pair<int, const Beat*>> beats;
    int index = 0;
    for (const Beat& beat : bar.beats)
        if (beat.voice == voice)
            beats.emplace_back(index++, &beat);
    return beats;
}

long barEndTick(const Bar& bar)
{
    return long(bar.start) + bar.length - 1;
}

// The bars of the cursor's track (held to the score's tracks), or null.
const std::vector<Bar>* cursorTrackBars(const ScorePage& page)
{
    if (!page.shownScore() || page.shownScore()->tracks.empty())
        return nullptr;
    const int track = std::clamp(page.editCursor().track, 0, int(page.shownScore()->tracks.size()) - 1);
    const std::vector<Bar>& bars = page.shownScore()->tracks[size_t(track)].bars;
    return bars.empty() ? nullptr : &bars;
}

}  // namespace

bool extendSelection(ScorePage& page, int key, bool wholeBars)
{
    const std::vector<Bar>* trackBars = cursorTrackBars(page);
    if (!trackBars)
        return false;
    const std::vector<Bar>& bars = *trackBars;
    const int dir = key == Qt::Key_Left ? -1 : 1;
    const int barCount = int(bars.size());
    if (!page.isKeySelecting() || !page.selection().active || page.selection().wholeBars != wholeBars) {
        const long t = page.cursorTick();
        const int cursorBar = std::clamp(page.editCursor().bar, 0, barCount - 1);
        page.keyAnchorBar = cursorBar;
        page.keyAnchorTick = t;
        ScorePage::Selection selection{cursorBar, t, cursorBar, t, true, wholeBars};
        if (wholeBars) {
            const Bar& bar = bars[size_t(cursorBar)];
            selection.anchorTick = bar.start;
            selection.endTick = long(bar.start) + std::max(bar.length, 1) - 1;
        }
        page.setSelection(selection);
        page.keySelecting = true;
        page.setCursor(page.editCursor());
        return true;
    }
    if (wholeBars) {
        const int target = std::clamp(page.editCursor().bar + dir, 0, barCount - 1);
        if (target == page.editCursor().bar)
            return false;
        page.setCursor({page.editCursor().track, target, page.editCursor().voice, 0, page.editCursor().string});
        const int a = std::clamp(page.keyAnchorBar, 0, barCount - 1);
        ScorePage::Selection selection{a, 0, target, 0, true, page.selection().wholeBars};
        if (target < a) {
            selection.anchorTick = barEndTick(bars[size_t(a)]);
            selection.endTick = bars[size_t(target)].start;
        } else {
            selection.anchorTick = bars[size_t(a)].start;
            selection.endTick = barEndTick(bars[size_t(target)]);
        }
        page.setSelection(selection);
        return true;
    }
    int foundBar = -1;
    int foundBeat = -1;
    for (int b = page.editCursor().bar; b >= 0 && b < barCount && foundBar < 0; b += dir) {
        const auto beats = voiceBeats(bars[size_t(b)], page.editCursor().voice);
        if (dir > 0) {
            for (const auto& [index, beat] : beats)
                if ((b != page.editCursor().bar || index > page.editCursor().beat) && beat->status != 0) {
                    foundBar = b;
                    foundBeat = index;
                    break;
                }
        } else {
            for (auto it = beats.rbegin(); it != beats.rend(); ++it)
                if ((b != page.editCursor().bar || it->first < page.editCursor().beat) && it->second->status != 0) {
                    foundBar = b;
                    foundBeat = it->first;
                    break;
                }
        }
    }
    if (foundBar < 0)
        return false;
    page.setCursor({page.editCursor().track, foundBar, page.editCursor().voice, foundBeat, page.editCursor().string});
    page.setSelection({page.keyAnchorBar, page.keyAnchorTick, foundBar, page.cursorTick(), true,
                       page.selection().wholeBars});
    return true;
}

std::optional<std::pair<int, long>> moveCursorToEdge(ScorePage& page, bool toStart, bool wholeScore, bool select)
{
    const std::vector<Bar>* trackBars = cursorTrackBars(page);
    if (!trackBars)
        return std::nullopt;
    const std::vector<Bar>& bars = *trackBars;
    const int targetBar = wholeScore ? (toStart ? 0 : int(bars.size()) - 1)
                                     : std::clamp(page.editCursor().bar, 0, int(bars.size()) - 1);
    const Bar& bar = bars[size_t(targetBar)];
    const long targetTick = toStart ? long(bar.start) : barEndTick(bar);
    int targetBeat = 0;
    for (const auto& [index, beat] : voiceBeats(bar, page.editCursor().voice))
        if (beat->start <= targetTick)
            targetBeat = index;
    if (!select) {
        page.clearSelection();
        page.update();
    } else {
        ScorePage::Selection selection = page.selection();
        if (!page.selection().active || !page.isKeySelecting()) {
            page.keyAnchorBar = selection.anchorBar = page.editCursor().bar;
            page.keyAnchorTick = selection.anchorTick = page.cursorTick();
        }
        selection.endBar = targetBar;
        selection.endTick = targetTick;
        selection.active = true;
        selection.wholeBars = false;
        page.setSelection(selection);
        page.keySelecting = true;
        page.dragSelecting = false;
    }
    page.setCursor({page.editCursor().track, targetBar, page.editCursor().voice, targetBeat, page.editCursor().string});
    return std::pair{targetBar, targetTick};
}

std::optional<int> pageCursor(ScorePage& page, int direction, int viewportWidth)
{
    const BarLayout* layout = page.barLayoutOf(page.editCursor().bar);
    const QRectF cursor = page.cursorRect();
    if (!page.shownScore() || !layout || cursor.isEmpty())
        return std::nullopt;
    const int row = page.barRowIndex()[size_t(page.editCursor().bar)];
    const auto rowTrack = [&page](int r) {
        return size_t(r) < page.rowTrackIndex().size() ? page.rowTrackIndex()[size_t(r)] : page.editCursor().track;
    };
    int targetRow = -1;
    double x = cursor.center().x();
    int scrollBy = 0;
    if (page.layoutMode().horizontalMode) {
        targetRow = row;
        scrollBy = direction * viewportWidth;
        x += scrollBy / std::max(page.scale(), 1e-6);
    } else {
        for (int r = row + direction; r >= 0 && r < int(page.rowBarLayouts().size()); r += direction)
            if (rowTrack(r) == page.editCursor().track && !page.rowBarLayouts()[size_t(r)].isEmpty()) {
                targetRow = r;
                break;
            }
    }
    if (targetRow < 0 || page.rowBarLayouts()[size_t(targetRow)].isEmpty())
        return std::nullopt;
    // The bar under the same x in the target system, held to its first and
    // last bar, and there the beat nearest to that x.
    const QList<BarLayout>& bars = page.rowBarLayouts()[size_t(targetRow)];
    const BarLayout* target = &bars.back();
    for (const BarLayout& b : bars)
        if (page.metrics().systemLeft + b.x + b.width >= x) {
            target = &b;
            break;
        }
    const std::vector<Bar>& trackBars = page.shownScore()->tracks[size_t(page.editCursor().track)].bars;
    if (target->bar < 0 || target->bar >= int(trackBars.size()) || (target->bar == page.editCursor().bar && !scrollBy))
        return std::nullopt;
    long tick = trackBars[size_t(target->bar)].start;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [key, position] : target->beatX)
        if (std::abs(page.metrics().systemLeft + target->x + position - x) < best) {
            best = std::abs(page.metrics().systemLeft + target->x + position - x);
            tick = key;
        }
    page.clearSelection();
    page.setCursor({page.editCursor().track, target->bar, page.editCursor().voice, page.editCursor().beat, page.editCursor().string});
    page.setVoiceAtTick(page.editCursor().voice, tick);
    return scrollBy;
}

}  // namespace tavlo
