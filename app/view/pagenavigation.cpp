/*
 * Moves the edit cursor, key-made selections and scroll bars of a score page. The free functions
 * work on the page alone: they read its layout and cursor, set a new cursor or selection, and
 * return what the caller still has to scroll or report. ScoreNavigator looks up the page in its
 * scroll area on each call, asks those functions or the scroll helpers for a target, and applies
 * it to the scroll bars. Zooming and relayout need the horizontal place taken beforehand, because
 * the scroll value means something only together with the scale it was read at.
 */
#include "view/pagenavigation.h"

#include "model/access.h"
#include "shell/preferences.h"
#include "view/playheadfollow.h"
#include "view/scorepage.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavlo {

namespace {

// Index (within its voice) and typed beat of every beat of one voice.
std::vector<std::pair<int, const Beat*>> voiceBeats(const Bar& bar, int voice)
{
    // Positions count the beats of this voice alone: beats of voices 0, 1, 0 give voice 0 the
    // pairs 0 (first beat) and 1 (third beat). The pointers lead into bar.beats, so the result
    // must not outlive a change to that list.
    std::vector<std::pair<int, const Beat*>> beats;
    int index = 0;
    for (const Beat& beat : bar.beats)
        if (beat.voice == voice)
            beats.emplace_back(index++, &beat);
    return beats;
}

// The last tick inside the bar, not the first of the next: a bar at 3840 of length 3840 ends at
// 7679. Selections built from it therefore do not touch the following bar.
long barEndTick(const Bar& bar)
{
    return long(bar.start) + bar.length - 1;
}

// The bars of the cursor's track (held to the score's tracks), or null.
const std::vector<Bar>* cursorTrackBars(const ScorePage& page)
{
    if (!page.shownScore() || page.shownScore()->tracks.empty())
        return nullptr;
    // A cursor track outside the score is held to the nearest track here, for reading only; the
    // cursor itself keeps its value.
    const int track = std::clamp(page.editCursor().track, 0, int(page.shownScore()->tracks.size()) - 1);
    const std::vector<Bar>& bars = page.shownScore()->tracks[size_t(track)].bars;
    return bars.empty() ? nullptr : &bars;
}

}  // namespace

// Grows or shrinks a selection from a fixed anchor (keyAnchorBar, keyAnchorTick) to the moving
// cursor. Qt::Key_Left goes back and any other key goes forward. Returns false when there are no
// bars or nowhere further to go, and the selection then stays as it was.
bool extendSelection(ScorePage& page, int key, bool wholeBars)
{
    const std::vector<Bar>* trackBars = cursorTrackBars(page);
    if (!trackBars)
        return false;
    const std::vector<Bar>& bars = *trackBars;
    const int dir = key == Qt::Key_Left ? -1 : 1;
    const int barCount = int(bars.size());
    // The first press, or a switch between beats and whole bars, starts afresh at the cursor
    // without moving it: the anchor is set here and later presses move the other end. For whole
    // bars this already covers the cursor's bar from its first to its last tick.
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
    // The bar steps by one and stops at the ends of the track, where an unchanged target returns
    // false. The cursor lands on beat 0 of the new bar, since its old beat index belonged to
    // another bar.
    if (wholeBars) {
        const int target = std::clamp(page.editCursor().bar + dir, 0, barCount - 1);
        if (target == page.editCursor().bar)
            return false;
        page.setCursor({page.editCursor().track, target, page.editCursor().voice, 0, page.editCursor().string});
        const int a = std::clamp(page.keyAnchorBar, 0, barCount - 1);
        ScorePage::Selection selection{a, 0, target, 0, true, page.selection().wholeBars};
        // The anchor flips to the far side of its bar when the target lies before it, so the
        // anchor bar stays fully selected in both directions. With bars of 3840 ticks and the
        // anchor in bar 2, going to bar 1 selects from 11519 back to 3840; going to bar 3 selects
        // from 7680 to 15359.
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
    // Searches outwards from the cursor's bar for the next beat of the cursor's voice whose status
    // is not 0. Only in the cursor's own bar must the beat lie beyond the cursor; in later bars
    // the first match in the direction of travel counts. Bars without such a beat are passed over.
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
            // Going back, each bar is read from its last beat, so the nearest earlier beat is met
            // first.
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
    // The cursor has to move before the selection is set, because cursorTick() is read for the
    // selection's new end.
    page.setCursor({page.editCursor().track, foundBar, page.editCursor().voice, foundBeat, page.editCursor().string});
    page.setSelection({page.keyAnchorBar, page.keyAnchorTick, foundBar, page.cursorTick(), true,
                       page.selection().wholeBars});
    return true;
}

// Goes to the first or last tick of the cursor's bar, or of the whole score, and returns that bar
// and tick. Without `select` the selection is dropped; with it, the selection is stretched to the
// edge. Returns nothing when the track has no bars.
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
    // The last beat of the voice that starts at or before the target tick. With beats at 0, 960,
    // 1920 and 2880 in a bar of 3840 ticks, the end (3839) gives beat 3 and the start (0) gives
    // beat 0. A voice without beats gives 0.
    int targetBeat = 0;
    for (const auto& [index, beat] : voiceBeats(bar, page.editCursor().voice))
        if (beat->start <= targetTick)
            targetBeat = index;
    if (!select) {
        page.clearSelection();
        page.update();
    } else {
        ScorePage::Selection selection = page.selection();
        // A selection already being made by keys keeps its anchor; otherwise the anchor is the
        // cursor's present place. This must be read before setCursor below moves the cursor away
        // from it.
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

// Moves the cursor one system up or down, or one viewport width sideways in horizontal mode.
// Returns the pixels the caller must still scroll sideways, which is 0 when changing systems, or
// nothing when the cursor did not move. The caller must therefore tell 0 from an empty result.
std::optional<int> pageCursor(ScorePage& page, int direction, int viewportWidth)
{
    const BarLayout* layout = page.barLayoutOf(page.editCursor().bar);
    const QRectF cursor = page.cursorRect();
    if (!page.shownScore() || !layout || cursor.isEmpty())
        return std::nullopt;
    const int row = page.barRowIndex()[size_t(page.editCursor().bar)];
    // Rows beyond the end of rowTrackIndex() count as belonging to the cursor's track.
    const auto rowTrack = [&page](int r) {
        return size_t(r) < page.rowTrackIndex().size() ? page.rowTrackIndex()[size_t(r)] : page.editCursor().track;
    };
    int targetRow = -1;
    double x = cursor.center().x();
    int scrollBy = 0;
    // Horizontal mode stays in the same row and shifts x instead. The scroll is in widget pixels
    // and x in layout units: 1200 pixels at scale 2 move x by 600. The lower limit on the scale
    // prevents a division by zero.
    if (page.layoutMode().horizontalMode) {
        targetRow = row;
        scrollBy = direction * viewportWidth;
        x += scrollBy / std::max(page.scale(), 1e-6);
    } else {
        // Rows of other tracks and empty rows are skipped, so the cursor stays on its own track.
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
    // The first bar whose right edge reaches x wins, which gives the first bar when x lies left of
    // the system. The last bar is the preset for an x beyond the right edge.
    const BarLayout* target = &bars.back();
    for (const BarLayout& b : bars)
        if (page.metrics().systemLeft + b.x + b.width >= x) {
            target = &b;
            break;
        }
    const std::vector<Bar>& trackBars = page.shownScore()->tracks[size_t(page.editCursor().track)].bars;
    // Landing in the same bar counts as no move, except after a sideways scroll: there one long
    // bar can fill more than the viewport and the beat may still change.
    if (target->bar < 0 || target->bar >= int(trackBars.size()) || (target->bar == page.editCursor().bar && !scrollBy))
        return std::nullopt;
    // The bar's start tick stands when the bar has no beat positions. Positions in beatX are
    // relative to the bar, so the system's left edge and the bar's x are added before comparing;
    // at equal distance the one met first stays.
    long tick = trackBars[size_t(target->bar)].start;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [key, position] : target->beatX)
        if (std::abs(page.metrics().systemLeft + target->x + position - x) < best) {
            best = std::abs(page.metrics().systemLeft + target->x + position - x);
            tick = key;
        }
    page.clearSelection();
    // The beat index passed here still comes from the old bar; setVoiceAtTick follows with the
    // tick found above.
    page.setCursor({page.editCursor().track, target->bar, page.editCursor().voice, page.editCursor().beat, page.editCursor().string});
    page.setVoiceAtTick(page.editCursor().voice, tick);
    return scrollBy;
}

ScorePage* ScoreNavigator::page() const
{
    // Null when the scroll area holds no widget or one of another type, which is why the callers
    // test it first.
    return qobject_cast<ScorePage*>(area_.widget());
}

// Scrolls in steps that build on each other: the cursor box, then its system, then centring for
// multitrack, and last the page top for the first bar. Later steps override earlier ones, so their
// order decides the result. Nothing scrolls during a drag selection.
void ScoreNavigator::revealCursor()
{
    ScorePage* shown = page();
    if (!shown || shown->isDragSelecting())
        return;
    ScorePage& page = *shown;
    QScrollBar* horizontal = area_.horizontalScrollBar();
    QScrollBar* vertical = area_.verticalScrollBar();
    const QWidget* viewport = area_.viewport();
    const int bar = page.editCursor().bar;
    const QRectF rect = page.toWidgetRect(page.cursorRect());
    const QPointF centre = rect.center();
    // Margins of 40 pixels sideways and 30 up and down are kept around the cursor's centre.
    area_.ensureVisible(int(std::lround(centre.x())), int(std::lround(centre.y())), 40, 30);
    if (page.layoutMode().horizontalMode && !page.layoutMode().exportMode && bar == 0)
        horizontal->setValue(0);
    // The cursor's whole system comes into view, not only its box.
    if (const std::optional<int> value = revealSystem(
            page, bar, {viewport->width(), viewport->height(), horizontal->value(), vertical->value()}, 30))
        vertical->setValue(*value);
    if (page.layoutMode().multitrack)
        centreCursorSystem();
    // In the first bar the page top (title, tempo, first staff) comes
    // back into view whenever the cursor's system still fits on screen there.
    const QRectF system = systemRectOfBar(page, bar);
    // With a viewport 800 pixels high, a system ending at 770 still brings the top back (770 + 30
    // = 800), while one ending at 771 does not.
    const double lowest = system.isEmpty() ? rect.bottom() : std::max(rect.bottom(), system.bottom());
    if (!page.layoutMode().horizontalMode && bar == 0 && rect.isValid() && lowest + 30 <= viewport->height())
        vertical->setValue(0);
}

void ScoreNavigator::scrollCursorBarIntoView()
{
    const ScorePage* shown = page();
    QScrollBar* horizontal = area_.horizontalScrollBar();
    // Equal limits mean the whole width is already visible, so there is nothing to scroll.
    if (!shown || !shown->shownScore() || horizontal->minimum() == horizontal->maximum())
        return;
    const ScrollView view{area_.viewport()->width(), area_.viewport()->height(), horizontal->value(),
                          area_.verticalScrollBar()->value()};
    if (const std::optional<int> value = horizontalValueForBar(*shown, shown->editCursor().bar, view))
        horizontal->setValue(*value);
}

void ScoreNavigator::centreCursorSystem()
{
    const ScorePage* shown = page();
    if (!shown || !shown->layoutMode().multitrack)
        return;
    if (const std::optional<int> value = centreOnSystem(*shown, shown->editCursor().bar, area_.viewport()->height()))
        area_.verticalScrollBar()->setValue(*value);
}

void ScoreNavigator::centreOnCursor()
{
    const ScorePage* shown = page();
    if (!shown)
        return;
    QScrollBar* horizontal = area_.horizontalScrollBar();
    QScrollBar* vertical = area_.verticalScrollBar();
    // The tavlo:: prefix is needed: inside this method the plain name finds the member and hides
    // the free function. Each axis comes back separately and may be empty, which leaves that
    // scroll bar alone.
    const CursorCentring centring =
        tavlo::centreOnCursor(*shown, area_.viewport()->width(), area_.viewport()->height(),
                              {horizontal->minimum(), horizontal->maximum()}, {vertical->minimum(), vertical->maximum()});
    if (centring.horizontal)
        horizontal->setValue(*centring.horizontal);
    if (centring.vertical)
        vertical->setValue(*centring.vertical);
}

// Returns the bar actually reached, or -1 without a score. The request is held to the score, so
// bar 40 of 32 bars ends at index 31; the caller should use the returned value.
int ScoreNavigator::moveCursorToBar(int bar, bool scrollHorizontally)
{
    ScorePage* shown = page();
    if (!shown || !shown->shownScore())
        return -1;
    ScorePage& page = *shown;
    page.clearSelection();
    page.update();
    // The inner maximum keeps the upper limit at 0 for a score without bars, since std::clamp
    // requires limits in order.
    bar = std::clamp(bar, 0, std::max(page.shownScore()->barCount - 1, 0));
    page.setCursor({page.editCursor().track, bar, page.editCursor().voice, 0, page.editCursor().string});
    // The bar's system comes to the top of the score area.
    const QRectF system = systemRectOfBar(page, bar);
    if (!system.isEmpty())
        area_.verticalScrollBar()->setValue(roundAway(system.top()));
    if (page.layoutMode().multitrack && !page.layoutMode().exportMode && (page.layoutMode().verticalMode || page.layoutMode().horizontalMode))
        centreCursorSystem();
    if (scrollHorizontally)
        scrollCursorBarIntoView();
    return bar;
}

bool ScoreNavigator::pageCursor(int direction)
{
    ScorePage* shown = page();
    if (!shown)
        return false;
    const std::optional<int> scrollBy = tavlo::pageCursor(*shown, direction, area_.viewport()->width());
    // An empty result means no move. A result of 0 is a move between systems that needs no
    // sideways scroll, so it still returns true.
    if (!scrollBy)
        return false;
    if (*scrollBy)
        area_.horizontalScrollBar()->setValue(area_.horizontalScrollBar()->value() + *scrollBy);
    return true;
}

void ScoreNavigator::followPlayhead(int playBar, bool screenScroll)
{
    const ScorePage* shown = page();
    if (!shown)
        return;
    QScrollBar* horizontal = area_.horizontalScrollBar();
    QScrollBar* vertical = area_.verticalScrollBar();
    const ScrollView view{area_.viewport()->width(), area_.viewport()->height(), horizontal->value(),
                          vertical->value()};
    const PlayheadScroll scroll = tavlo::followPlayhead(*shown, playBar, screenScroll, view);
    if (scroll.horizontal)
        horizontal->setValue(*scroll.horizontal);
    if (scroll.vertical) {
        // A scroll bar holds setValue to its maximum, so the range has to be raised first for a
        // target beyond it to be reached.
        if (scroll.raiseMaximum && vertical->maximum() < *scroll.vertical)
            vertical->setMaximum(*scroll.vertical);
        vertical->setValue(*scroll.vertical);
    }
}

void ScoreNavigator::followViewportSize()
{
    if (ScorePage* shown = page())
        if (shown->followViewportSize(area_.viewport()->width(), area_.viewport()->height()))
            centreCursorSystem();
}

// Pairs the scroll value with the scale it was read at, so that restoreHorizontalPlace can convert
// it after a zoom. It asks to be kept only in horizontal mode outside export.
ScoreNavigator::HorizontalPlace ScoreNavigator::horizontalPlace() const
{
    const ScorePage* shown = page();
    if (!shown)
        return {};
    return {shown->layoutMode().horizontalMode && !shown->layoutMode().exportMode, shown->spacing().zoom * shown->metrics().pageScale,
            area_.horizontalScrollBar()->value()};
}

void ScoreNavigator::restoreHorizontalPlace(const HorizontalPlace& place)
{
    const ScorePage* shown = page();
    if (!shown || !place.keep || !shown->layoutMode().horizontalMode || place.scale <= 0)
        return;
    // The same spot of the score at the new scale: a scroll of 300 taken at scale 1 becomes 450 at
    // scale 1.5. The test above keeps a scale of 0 out of the division.
    area_.horizontalScrollBar()->setValue(roundAway(shown->spacing().zoom * shown->metrics().pageScale * place.scroll / place.scale));
}

// Runs `change` with the flag set that makes setZoom centre on the cursor. The flag holds only
// during the call, so `change` has to reach setZoom before it returns.
void ScoreNavigator::zoomAroundCursor(const std::function<void()>& change)
{
    // Clearing the flag in a destructor covers the case where `change` throws; otherwise later
    // zooms would go on centring on the cursor.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{zoomAroundCursor_};
    zoomAroundCursor_ = true;
    change();
}

void ScoreNavigator::setZoom(double factor)
{
    ScorePage* shown = page();
    if (!shown)
        return;
    ScorePage& page = *shown;
    // Taken before the zoom changes, as it must hold the old scale.
    const HorizontalPlace place = horizontalPlace();
    page.setZoom(factor);
    if (!zoomAroundCursor_ || !page.shownScore() || page.shownScore()->tracks.empty()) {
        restoreHorizontalPlace(place);
        return;
    }
    // Read after setZoom, so that scale, cursor box and margin all belong to the new zoom.
    const double k = page.spacing().zoom * page.metrics().pageScale;
    const QRectF cursor = page.cursorRect();
    const double m = page.viewMargin();
    if (cursor.width() * k > 0 && cursor.height() * k > 0) {
        const QWidget* viewport = area_.viewport();
        // Puts the middle of the cursor box in the middle of the viewport. With x 600, width 10, k
        // 2 and margin 20 the middle is at 1230, and a viewport 800 wide scrolls to 830. The
        // scroll bar holds results outside its range to its limits.
        area_.horizontalScrollBar()->setValue(
            roundAway(cursor.x() * k + m + cursor.width() * k / 2 - viewport->width() / 2.0));
        area_.verticalScrollBar()->setValue(
            roundAway(cursor.y() * k + m + cursor.height() * k / 2 - viewport->height() / 2.0));
    }
}

void ScoreNavigator::takeViewPreferences(const Preferences& preferences)
{
    ScorePage* shown = page();
    if (!shown)
        return;
    ScorePage& page = *shown;
    // Starts from the page's current options, so those not set below keep their values.
    PageDisplayOptions display = page.displayOptions();
    display.hideStandardNotation = preferences.hideStandardNotation;
    display.hideTablature = preferences.hideTab;
    display.capoRelativeNotation = preferences.capoRelativeNotation;
    display.fixedTransposition = preferences.fixedTransposition;
    display.fixedTranspositionSemitones = preferences.transpositionSemitones;
    display.showDynamics = preferences.showDynamics;
    page.setDisplayOptions(display);
    // The preference is a percentage and the page takes a factor: 150 becomes 1.5.
    page.setSpacing(preferences.zoom / 100.0, preferences.noteSpacing, preferences.progressiveScaling);
    const QString& layout = preferences.layout;
    // The piano roll uses page mode with its layout deferred. A layout name that matches none of
    // the four turns all three modes off.
    const bool pianoRoll = layout == QStringLiteral("PianoRoll");
    page.setLayoutModes(layout == QStringLiteral("Page") || pianoRoll, layout == QStringLiteral("Vertical"),
                        layout == QStringLiteral("Horizontal"));
    page.setLayoutDeferred(pianoRoll);
}

void ScoreNavigator::layOutForViewport(const Preferences& preferences, const HorizontalPlace& place)
{
    ScorePage* shown = page();
    if (!shown)
        return;
    ScorePage& page = *shown;
    page.setViewportSize(area_.viewport()->width(), area_.viewport()->height());
    page.setPaperColors(preferences.paperColor, preferences.textColor, preferences.staffColor);
    page.setPlayheadStyle(preferences.playheadColor, preferences.playheadThickness);
    page.update();
    page.relayout(false, -1);
    // Comes after the relayout, so the scroll value is computed from the new scale and held to the
    // scroll bar's range at that point.
    restoreHorizontalPlace(place);
}

// Compares the cursor with the one remembered from the last call and then remembers the new one.
// Reports whether an edited bar was left and, if `followDuration` is set and the cursor moved, the
// duration stored for the beat it now stands on.
ScoreNavigator::CursorMove ScoreNavigator::rememberCursor(bool followDuration)
{
    ScorePage* shown = page();
    if (!shown || !shown->shownScore())
        return {};
    ScorePage& page = *shown;
    Score& score = *page.shownScore();
    CursorMove move;
    const int trackCount = int(score.tracks.size());
    // The remembered place can refer to a track the score no longer has, so it is checked before
    // it is used as an index. An unusable one counts as a move.
    const bool validRemembered = remembered_.track >= 0 && remembered_.track < trackCount && remembered_.bar >= 0;
    // A change of string alone is not a move, as the beat and its duration stay the same.
    const bool moved = !validRemembered || remembered_.track != page.editCursor().track || remembered_.bar != page.editCursor().bar
                       || remembered_.voice != page.editCursor().voice || remembered_.beat != page.editCursor().beat;
    // The mark is cleared only on leaving the bar or track; moving between beats or voices inside
    // the bar keeps it.
    if (validRemembered && (remembered_.track != page.editCursor().track || remembered_.bar != page.editCursor().bar)) {
        std::vector<Bar>& left = score.tracks[size_t(remembered_.track)].bars;
        if (size_t(remembered_.bar) < left.size() && left[size_t(remembered_.bar)].editedBadDuration) {
            left[size_t(remembered_.bar)].editedBadDuration = false;
            page.update();
            move.editedBarLeft = true;
        }
    }
    // Stored only after both comparisons above, which need the old place, and before the early
    // returns, so that it is updated in each of those cases too.
    remembered_ = {page.editCursor().track, page.editCursor().bar, page.editCursor().voice, page.editCursor().beat, page.editCursor().string};
    if (!moved || !followDuration)
        return move;
    if (page.editCursor().track < 0 || page.editCursor().track >= trackCount)
        return move;
    const Track& track = score.tracks[size_t(page.editCursor().track)];
    if (page.editCursor().bar < 0 || page.editCursor().bar >= int(track.bars.size()))
        return move;
    for (const auto& [index, beat] : voiceBeats(track.bars[size_t(page.editCursor().bar)], page.editCursor().voice)) {
        // Beats with status 0 report no duration.
        if (index != page.editCursor().beat || beat->status == 0)
            continue;
        // The duration is read from the score's document, found by the same track, bar, voice and
        // beat indices as in the model. Where an index runs past the end of the document's lists,
        // the move is returned without a duration.
        const Json& measures = trackRecord(score.document, page.editCursor().track).at("measures");
        if (!measures.is_array() || size_t(page.editCursor().bar) >= measures.size())
            return move;
        const Json& voices = measures[size_t(page.editCursor().bar)].value("voices", Json::array());
        if (!voices.is_array() || size_t(page.editCursor().voice) >= voices.size())
            return move;
        const Json& beats = voices[size_t(page.editCursor().voice)].value("beats", Json::array());
        if (beats.is_array() && size_t(index) < beats.size() && beats[size_t(index)].contains("duration"))
            move.duration = beats[size_t(index)]["duration"];
    }
    return move;
}

}  // namespace tavlo
