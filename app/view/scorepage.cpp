/*
 * Keeps the score page's cursor, playback position, selection and display settings, and finds
 * where they lie on the laid out page. Most lookups go from a bar through barToRow to its row and
 * BarLayout, and give layout units, which scale() and viewMargin() turn into widget pixels.
 * setCursor and setPlaybackTick compare the boxes before and after a move to repaint as little as
 * they can. On a painting thread, a ConcurrentPaintScope supplies private copies of flags, head
 * shapes, text layouts and bar notations. The plain setters towards the end store values without
 * laying out or repainting.
 */
#include "view/scorepage.h"

#include <utility>

#include "view/painter.h"
#include "view/spelling.h"
#include "shell/textstyles.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavlo;

namespace tavlo {

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast
// because casting a double outside the int range is undefined.
int roundAway(double value)
{
    const double r = std::round(value);
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Decides what to repaint when the playback cursor goes from r0 to r1, both in layout units.
// Starting or stopping repaints everything, an unmoved cursor nothing, and any other move the old
// and new boxes, leaving out an empty one.
PlaybackRepaint playbackRepaint(const QRectF& r0, const QRectF& r1, bool wasPlaying, bool isPlaying, double s,
                                double m)
{
    PlaybackRepaint result;
    if (wasPlaying != isPlaying) {
        result.whole = true;
        return result;
    }
    if (qFuzzyCompare(r0.x(), r1.x()) && qFuzzyCompare(r0.y(), r1.y()) && qFuzzyCompare(r0.width(), r1.width())
        && qFuzzyCompare(r0.height(), r1.height()))
        return result;
    for (const QRectF& r : {r0, r1}) {
        if (r.width() > 0 && r.height() > 0) {
            // The 4 pixels on each side are added after scaling: with s = 2 and m = 12, a box at x
            // = 100 of width 8 becomes x = 208, width 24.
            const QRectF grown(r.x() * s + m - 4, r.y() * s + m - 4, r.width() * s + 8, r.height() * s + 8);
            result.rects.push_back(grown.toAlignedRect());
        }
    }
    return result;
}

}  // namespace tavlo

namespace {

// The maximum is applied last, so a range whose maximum is below its minimum gives the maximum;
// std::clamp would be undefined there.
int clampScroll(int value, tavlo::ScrollRange range)
{
    return std::min(std::max(value, range.minimum), range.maximum);
}

}  // namespace

namespace tavlo {

// Scroll value that brings the middle of the cursor's row to the middle of the viewport, or
// nothing outside multitrack or when the cursor's bar has no layout. It is not limited to the
// scroll range; centreOnCursor does that.
std::optional<int> centreOnCursorRow(const ScorePage& page, int viewportHeight)
{
    if (!page.layoutMode().multitrack || page.systemRows().empty())
        return std::nullopt;
    const ScorePage::CursorBarLayout cbl = page.cursorBarLayout();
    if (!cbl.layout)
        return std::nullopt;
    const SystemRow& row = page.systemRows()[static_cast<std::size_t>(cbl.row)];
    const double c = (row.top + page.rowBottom(row)) * 0.5;
    return roundAway(c * page.metrics().pageScale * page.spacing().zoom + page.viewMargin() - viewportHeight * 0.5);
}

// Centres the playback cursor while playing, else the edit cursor. In the multitrack vertical and
// horizontal views the whole row is centred vertically instead of the cursor's box, and the
// vertical result keeps its default when that row is not found.
CursorCentring centreOnCursor(const ScorePage& page, int viewportWidth, int viewportHeight, ScrollRange horizontal,
                              ScrollRange vertical)
{
    CursorCentring result;
    if (!page.shownScore() || page.shownScore()->tracks.empty())
        return result;
    QRectF box;
    if (page.playbackPosition().playbackTick >= 0)
        box = page.playbackCursorRect();
    // The box is still empty when nothing plays or the played bar has no layout.
    if (!(box.width() > 0 && box.height() > 0))
        box = page.cursorRect();
    const double s = page.scale();
    const double m = page.viewMargin();
    result.horizontal
        = clampScroll(roundAway(s * box.x() + m + s * box.width() * 0.5 - viewportWidth * 0.5), horizontal);
    if (page.layoutMode().multitrack && !page.layoutMode().exportMode && (page.layoutMode().verticalMode || page.layoutMode().horizontalMode)) {
        if (const std::optional<int> v = centreOnCursorRow(page, viewportHeight))
            result.vertical = clampScroll(*v, vertical);
        return result;
    }
    result.vertical
        = clampScroll(roundAway(s * box.height() * 0.5 + s * box.y() + m - viewportHeight * 0.5), vertical);
    return result;
}

}  // namespace tavlo

namespace {

// Index of the last bar whose start is <= tick (0 when the tick is before all).
int barAtTick(const std::vector<Bar>& bars, long tick)
{
    // Needs bars sorted by start. With starts 960, 4800 and 8640, tick 5000 finds the bar at 8640,
    // and the one before it, index 1, holds the tick.
    auto it = std::upper_bound(bars.begin(), bars.end(), tick,
                               [](long t, const Bar& b) { return t < static_cast<long>(b.start); });
    if (it == bars.begin())
        return 0;
    return static_cast<int>(std::distance(bars.begin(), it) - 1);
}

// The bar to show a position in: `bar` when it is one of the bars and does
// not start after the tick, else the bar holding the tick.
int positionBar(const std::vector<Bar>& bars, long tick, int bar)
{
    if (bar >= 0 && bar < static_cast<int>(bars.size()) && bars[static_cast<std::size_t>(bar)].start <= tick)
        return bar;
    return barAtTick(bars, tick);
}

// The index-th beat of a voice in a bar, or null.
const Beat* voiceBeat(const Bar& bar, int voice, int index)
{
    // Counts only beats of this voice, as cursorBeat does, so the index is not a position in
    // bar.beats. A negative or too large index gives null.
    int count = 0;
    for (const Beat& b : bar.beats) {
        if (b.voice != voice)
            continue;
        if (count == index)
            return &b;
        ++count;
    }
    return nullptr;
}

// The last note of a beat on a string, or null.
const Note* noteOnString(const Beat& beat, int string)
{
    const Note* found = nullptr;
    for (const Note& n : beat.notes)
        if (n.string == string)
            found = &n;
    return found;
}

}  // namespace

ScorePage::ScorePage()
    : QWidget(nullptr)
{
    probes_.page_ = this;
    // Tracking delivers mouse moves with no button held, and the strong focus policy lets the page
    // take the keyboard by click or Tab.
    setAttribute(Qt::WA_MouseTracking);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

ScorePage::~ScorePage() = default;

// Pixels per layout unit. A scaleLimit of zero or less means no limit.
double ScorePage::scale() const
{
    const double s = zoom * pageScale;
    return scaleLimit > 0 && scaleLimit < s ? scaleLimit : s;
}

// Already in widget pixels: add it after multiplying by scale(), as toWidgetRect does, and do not
// scale it again.
double ScorePage::viewMargin() const
{
    return (exportMode || verticalMode || horizontalMode) ? 0.0 : 12.0 * zoom;
}

// With pageMode set, export counts as paged even while the vertical or horizontal view is on.
bool ScorePage::pageLayoutActive() const
{
    return pageMode && (exportMode || (!verticalMode && !horizontalMode));
}

const Track* ScorePage::currentTrackPtr() const
{
    if (!score || currentTrack < 0 || currentTrack >= static_cast<int>(score->tracks.size()))
        return nullptr;
    return &score->tracks[static_cast<std::size_t>(currentTrack)];
}

int ScorePage::notationTransposition(int track) const
{
    // The list may be shorter than the list of tracks; a track without an entry gets 0.
    if (track < 0 || track >= static_cast<int>(notationTranspositions.size()))
        return 0;
    return notationTranspositions[static_cast<std::size_t>(track)];
}

// Finds the track by its address, so it needs a reference into score->tracks. A copy of a track
// matches none and gets 0.
int ScorePage::notationTransposition(const Track& track) const
{
    if (!score)
        return 0;
    for (std::size_t i = 0; i < score->tracks.size(); ++i)
        if (&score->tracks[i] == &track)
            return notationTransposition(static_cast<int>(i));
    return 0;
}

std::vector<int> ScorePage::visibleTracks() const
{
    std::vector<int> result;
    if (!score || score->tracks.empty())
        return result;
    for (int t = 0; t < static_cast<int>(score->tracks.size()); ++t)
        if (!hiddenTracks.count(t))
            result.push_back(t);
    // With all tracks hidden the current one still shows, so a score with tracks gives at least
    // one entry.
    if (result.empty())
        result.push_back(currentTrack);
    return result;
}

// Maps each bar of the current track to the row holding it, or -1 when no row does. The map fits
// only the currentTrack it was built for, so it has to be rebuilt after the track or the rows
// change.
void ScorePage::rebuildBarToRow()
{
    const int bars = score ? score->barCount : 0;
    barToRow.assign(static_cast<std::size_t>(std::max(bars, 0)), -1);
    for (std::size_t i = 0; i < rowBars.size(); ++i) {
        // In multitrack the same bar stands on one row per track; only the current track's rows
        // count. A row without an entry in rowTracks is taken as the current track's.
        if (i < rowTracks.size() && rowTracks[i] != currentTrack)
            continue;
        for (const BarLayout& layout : std::as_const(rowBars[i]))
            if (layout.bar >= 0 && layout.bar < static_cast<int>(barToRow.size()))
                barToRow[static_cast<std::size_t>(layout.bar)] = static_cast<int>(i);
    }
}

// In page layout a row may reach below its page; its bottom is then cut at the page's edge, so the
// playback cursor does not run past it.
double ScorePage::rowBottom(const SystemRow& row) const
{
    if (pageLayoutActive() && row.pageIndex < pages.size()) {
        const QRectF& page = pages[static_cast<std::size_t>(row.pageIndex)];
        return std::min(row.bottom, page.y() + page.height());
    }
    return row.bottom;
}

QRectF ScorePage::toWidgetRect(const QRectF& rect) const
{
    const double s = scale();
    const double m = viewMargin();
    return {rect.x() * s + m, rect.y() * s + m, rect.width() * s, rect.height() * s};
}

// Goes through barToRow to the row, then searches the row's layouts, which must be sorted by bar.
// Null means the bar has no layout. The pointer leads into rowBars, so it must not be kept once
// that changes.
const BarLayout* ScorePage::barLayoutOf(int bar) const
{
    if (bar < 0 || bar >= static_cast<int>(barToRow.size()))
        return nullptr;
    const int row = barToRow[static_cast<std::size_t>(bar)];
    if (row < 0 || row >= static_cast<int>(rows.size()) || row >= static_cast<int>(rowBars.size()))
        return nullptr;
    const QList<BarLayout>& layouts = rowBars[static_cast<std::size_t>(row)];
    auto it = std::lower_bound(layouts.cbegin(), layouts.cend(), bar,
                               [](const BarLayout& l, int b) { return l.bar < b; });
    if (it == layouts.cend() || it->bar != bar)
        return nullptr;
    return &*it;
}

// Rows come in groups of one per visible track. With 3 tracks, row 7 gives first = 7 - 7 % 3 = 6
// and last = 8; if there are only 8 rows, last is cut to 7.
std::pair<int, int> ScorePage::systemRowRange(int row, int visibleTrackCount) const
{
    const int n = std::max(visibleTrackCount, 1);
    const int first = row - row % n;
    const int last = std::min(first + n - 1, static_cast<int>(rows.size()) - 1);
    return {first, std::max(last, row)};
}

// Stores the cursor, then repaints either everything or just the recorded and the new cursor
// boxes. A change of track or voice, playback, or an overlay state unlike the recorded one needs
// the full repaint. The recorded boxes and state are only read here, so after several moves in a
// row the comparison is still with the same record.
void ScorePage::setCursor(const tavlo::Cursor& cursor)
{
    // Has to be taken before the fields are overwritten below.
    const bool sameTrackAndVoice = cursor.track == currentTrack && cursor.voice == cursorVoice;
    currentTrack = cursor.track;
    cursorBar = cursor.bar;
    cursorVoice = cursor.voice;
    cursorBeat = cursor.beat;
    cursorString = cursor.string;
    // Drops a tick kept by setVoiceAtTick. With bar and voice unchanged, cursorTick would go on
    // returning it and ignore the new beat.
    cachedCursorTick = -1;
    const OverlayState state = overlayState();
    // While playing, the repeat count texts follow the cursor's bar.
    probes_.lastCursorRepaintsAll = !sameTrackAndVoice || state.playing || !state.hasScore || !shownOverlayState
                            || *shownOverlayState != state;
    if (probes_.lastCursorRepaintsAll) {
        probes_.lastCursorRepaint = rect();
        update();
        return;
    }
    probes_.lastCursorRepaint = (shownCursorBoxes | cursorBoxes()) & rect();
    if (!probes_.lastCursorRepaint.isEmpty())
        update(probes_.lastCursorRepaint);
}

ScorePage::OverlayState ScorePage::overlayState() const
{
    OverlayState state;
    state.hasScore = score != nullptr;
    state.playing = playbackTick >= 0;
    state.selectionActive = selectionActive;
    // The ends are copied only while a selection is active, so leftovers of a dropped one cannot
    // make two states differ and force a full repaint.
    if (selectionActive) {
        state.wholeBarSelection = wholeBarSelection;
        state.selectionAnchorBar = selectionAnchorBar;
        state.selectionAnchorTick = selectionAnchorTick;
        state.selectionEndBar = selectionEndBar;
        state.selectionEndTick = selectionEndTick;
    }
    state.cursorOnNotation = cursorOnNotation;
    state.cursorOnNote = cursorOnNote;
    state.showTablature = showTablature;
    state.showNotation = showNotation;
    state.scale = scale();
    return state;
}

// Widget pixels taken up by cursorRect and notationCaretRect, each grown for its outline: at scale
// 1.5 that is 2 + 2 = 4 pixels a side. A cursor that is not shown has an empty box and adds
// nothing.
QRegion ScorePage::cursorBoxes() const
{
    // The boxes are outlined with a pen of one layout unit, antialiased.
    const int grow = static_cast<int>(std::ceil(scale())) + 2;
    QRegion boxes;
    for (const QRectF& box : {cursorRect(), notationCaretRect()})
        if (box.width() > 0 && box.height() > 0)
            boxes += toWidgetRect(box).toAlignedRect().adjusted(-grow, -grow, grow, grow);
    return boxes;
}

// Tick of the edit cursor. A tick kept by setVoiceAtTick comes first, as long as bar and voice
// match its key. Next is the start of the voice's beat at cursorBeat, then the end of its last
// beat when the index lies past it, and the bar's start when the voice has no beats. Without a
// track or a valid bar it is 0.
long ScorePage::cursorTick() const
{
    const Track* track = currentTrackPtr();
    if (!track)
        return 0;
    if (cachedCursorTick >= 0 && cachedCursorKey == std::make_pair(cursorBar, cursorVoice))
        return cachedCursorTick;
    if (cursorBar < 0 || cursorBar >= static_cast<int>(track->bars.size()))
        return 0;
    const Bar& bar = track->bars[static_cast<std::size_t>(cursorBar)];
    const Beat* last = nullptr;
    int index = 0;
    for (const Beat& b : bar.beats) {
        if (b.voice != cursorVoice)
            continue;
        if (index == cursorBeat)
            return b.start;
        last = &b;
        ++index;
    }
    if (!last)
        return bar.start;
    // A last beat of status 0 adds no length, so the cursor stays on it: start 960 with 480 ticks
    // gives 1440, but 960 when the status is 0.
    return static_cast<long>(last->start) + (last->status != 0 ? last->ticks : 0);
}

// Both ends belong to the selection. Anchor and end may come in either order, as after selecting
// backwards; they are sorted by bar, then by tick. Ticks matter only in the first and last bar,
// and not at all when whole bars are selected.
bool ScorePage::selectionContains(int bar, long tick) const
{
    if (!selectionActive)
        return false;
    std::pair<int, long> a{selectionAnchorBar, selectionAnchorTick};
    std::pair<int, long> b{selectionEndBar, selectionEndTick};
    if (b < a)
        std::swap(a, b);
    if (bar < a.first || bar > b.first)
        return false;
    if (wholeBarSelection)
        return true;
    if (bar == a.first && tick < a.second)
        return false;
    if (bar == b.first && tick > b.second)
        return false;
    return true;
}

// Box of the edit cursor in layout units, 16 by 14 around the beat's x and the height of the
// string or note. It is empty when the cursor's bar has no layout.
QRectF ScorePage::cursorRect() const
{
    const Track* track = currentTrackPtr();
    if (!track || cursorBar < 0 || cursorBar >= static_cast<int>(track->bars.size()))
        return {};
    const BarLayout* layout = barLayoutOf(cursorBar);
    if (!layout)
        return {};
    // barLayoutOf found a layout, so the bar's row index is known to be in range.
    const SystemRow& row = rows[static_cast<std::size_t>(barToRow[static_cast<std::size_t>(cursorBar)])];
    const long t = cursorTick();
    double bx = layout->contentStart;
    if (!layout->beatX.empty()) {
        // beatX has int keys, so the tick is clamped before the search. A tick beyond the last
        // beat goes to the end of the bar's content, where a next beat would be entered.
        auto it = layout->beatX.find(static_cast<int>(std::clamp<long>(t, INT32_MIN, INT32_MAX)));
        if (it != layout->beatX.end())
            bx = it->second;
        else if (t > layout->beatX.rbegin()->first)
            bx = layout->contentEnd;
        else
            bx = layout->beatX.rbegin()->second;
    }
    double y = 0;
    if (showTablature) {
        // Strings count from 1: string 1 lies at tabTop, string 3 two line spacings below it.
        y = (cursorString - 1) * tabLineSpacing + row.tabTop;
    } else {
        // Height used when the beat has no note on the cursor's string.
        y = 2 * staffSpace + row.notationTop;
        const Bar& bar = track->bars[static_cast<std::size_t>(cursorBar)];
        if (const Beat* beat = voiceBeat(bar, cursorVoice, cursorBeat))
            if (const Note* note = noteOnString(*beat, cursorString)) {
                const int step = spellNote(*track, *note, writtenKey(bar.key, notationTransposition(*track)), notationTransposition(*track)).staffStep;
                // One staff step is half a staff space, and higher steps lie higher. With
                // clefTranspose 0, step 34 gives 19 - 17 = 2 spaces below notationTop, the same
                // height as without a note.
                y = (19 - (step + track->clefTranspose) * 0.5) * staffSpace + row.notationTop;
            }
    }
    return {systemLeft + layout->x + bx - 8, y - 7, 16, 14};
}

// Box of the playback cursor in layout units, 8 wide at the latest beat begun by playbackTick and
// as tall as the row, or as the system's rows in multitrack. It is empty when nothing plays or the
// bar has no layout, and callers take that as no cursor to show.
QRectF ScorePage::playbackCursorRect() const
{
    if (playbackTick < 0)
        return {};
    const Track* track = currentTrackPtr();
    if (!track || track->bars.empty())
        return {};
    const int barIndex = positionBar(track->bars, playbackTick, playbackBar);
    const Bar& bar = track->bars[static_cast<std::size_t>(barIndex)];
    // A bar being played may run past its time signature's end.
    if (playbackTick < bar.start
        || (barIndex != playbackBar && playbackTick >= static_cast<long>(bar.start) + bar.length))
        return {};
    const BarLayout* layout = barLayoutOf(barIndex);
    if (!layout)
        return {};
    double bx = layout->contentStart;
    // Starts one below the bar's start, so beats from the start on qualify. From there it only
    // rises, so the latest beat wins even when the voices' beats are stored out of tick order. A
    // beat without an x is passed over.
    long candidate = static_cast<long>(bar.start) - 1;
    for (const Beat& b : bar.beats) {
        if (b.status == 0)
            continue;
        const long u = b.start;
        if (candidate <= u && u <= playbackTick) {
            auto it = layout->beatX.find(b.start);
            if (it != layout->beatX.end()) {
                candidate = u;
                bx = it->second;
            }
        }
    }
    const int row = barToRow[static_cast<std::size_t>(barIndex)];
    int firstRow = row;
    int lastRow = row;
    if (multitrack) {
        // The system's rows on the page of this one.
        const auto [first, last] = systemGroup(static_cast<std::size_t>(row), visibleTracks().size());
        firstRow = static_cast<int>(first);
        lastRow = static_cast<int>(last);
    }
    const double top = rows[static_cast<std::size_t>(firstRow)].top;
    const double bottom = rowBottom(rows[static_cast<std::size_t>(lastRow)]);
    return {systemLeft + layout->x + bx - 4, top, 8, bottom - top};
}

// Centres a line in the playback cursor's box. The thickness is in pixels, at least 1, and is
// divided by the scale to look the same at any zoom: 3 pixels at scale 1.5 are 2 layout units.
QRectF ScorePage::playheadRect() const
{
    const QRectF r = playbackCursorRect();
    if (r.isEmpty())
        return {};
    const double s = scale();
    const double width = s > 0 ? std::max(1, playheadThickness) / s : 0.0;
    return {r.x() + r.width() / 2 - width / 2, r.y(), width, r.height()};
}

// Moves playback to a tick, or stops it when the tick is negative. While playing, the edit cursor
// is moved along; after stopping it stays where playback left it.
void ScorePage::setPlaybackTick(long tick, int bar)
{
    // The old box must be measured before the fields change, or the cursor's former place would
    // not be repainted.
    const QRectF r0 = playbackCursorRect();
    const long old = playbackTick;
    playbackTick = tick;
    playbackBar = tick >= 0 ? bar : -1;
    if (tick >= 0)
        moveCursorToTick(tick, bar);
    const QRectF r1 = playbackCursorRect();
    const PlaybackRepaint repaint = playbackRepaint(r0, r1, old >= 0, tick >= 0, scale(), viewMargin());
    if (repaint.whole) {
        update();
        return;
    }
    for (const QRect& r : repaint.rects)
        update(r);
}

// Puts the edit cursor on the latest beat that starts by the tick and takes over its voice; when
// beats start together, the cursor's own voice is preferred. The string is kept if the beat has a
// note on it, else the first note's string is taken. Nothing is repainted here.
void ScorePage::moveCursorToTick(long tick, int barHint)
{
    const Track* track = currentTrackPtr();
    if (!track || track->bars.empty())
        return;
    const int barIndex = positionBar(track->bars, tick, barHint);
    const Bar& bar = track->bars[static_cast<std::size_t>(barIndex)];
    cursorBar = barIndex;
    cursorBeat = 0;
    const long first = bar.start;
    // The bar asked for keeps a tick past its time signature's end (an
    // overfull bar's late beats).
    const long last = barIndex == barHint ? std::numeric_limits<long>::max()
                                          : std::max(first, first + static_cast<long>(bar.length) - 1);
    // In a bar starting at 3840 with length 3840, tick 9000 becomes 7679, the bar's last tick,
    // unless this is the bar asked for.
    tick = std::clamp(tick, first, last);

    const Beat* taken = nullptr;
    int takenIndex = 0;
    int counts[2] = {0, 0};
    for (const Beat& b : bar.beats) {
        const int voice = b.voice == 1 ? 1 : 0;
        // Counted before the tests below, and per voice, because cursorBeat is an index among one
        // voice's beats and voiceBeat counts beats of status 0 too.
        const int index = counts[voice]++;
        if (b.status == 0 || b.start > tick)
            continue;
        if (!taken || b.start > taken->start || (b.start == taken->start && b.voice == cursorVoice)) {
            taken = &b;
            takenIndex = index;
        }
    }
    // No beat has begun by the tick: cursorBeat stays 0, and voice and string are left as they
    // were.
    if (!taken) {
        cursorOnNote = false;
        return;
    }
    cursorBeat = takenIndex;
    cursorVoice = taken->voice;
    if (taken->notes.empty()) {
        cursorOnNote = false;
        return;
    }
    const Note* note = noteOnString(*taken, cursorString);
    if (!note)
        note = &taken->notes.front();
    cursorString = note->string;
    if (cursorOnNotation) {
        // On the staff, step and accidental must follow the note, since settleStaffCursor later
        // looks for a note by them.
        const NoteSpelling s = spellNote(*track, *note, writtenKey(bar.key, notationTransposition(*track)), notationTransposition(*track));
        cursorStaffStep = s.staffStep;
        cursorAccidental = s.alteration;
        cursorOnNote = true;
    }
}

// Sets staff step and accidental from the note on the cursor's string, the opposite way to
// settleStaffCursor, which finds the string from the step. It returns false and changes nothing
// when the cursor is not on the notation, or when no beat of its voice starting exactly at its
// tick has a note on that string.
bool ScorePage::followNoteOnStaff()
{
    const Track* track = currentTrackPtr();
    if (!cursorOnNotation || !track || cursorBar < 0 || cursorBar >= static_cast<int>(track->bars.size()))
        return false;
    const Bar& bar = track->bars[static_cast<std::size_t>(cursorBar)];
    const long tick = cursorTick();
    for (const Beat& beat : bar.beats) {
        if (beat.voice != cursorVoice || beat.start != tick)
            continue;
        if (const Note* note = noteOnString(beat, cursorString)) {
            const int transposition = notationTransposition(*track);
            const NoteSpelling s = spellNote(*track, *note, writtenKey(bar.key, transposition), transposition);
            cursorStaffStep = s.staffStep;
            cursorAccidental = s.alteration;
            cursorOnNote = true;
            return true;
        }
    }
    return false;
}

// Looks in the cursor's beat for a note on the cursor's staff step, and moves string and
// accidental to it. When there is none, cursorOnNote ends up false while string and accidental
// keep their values.
void ScorePage::settleStaffCursor()
{
    if (!cursorOnNotation)
        return;
    const Track* track = currentTrackPtr();
    const Beat* beat = track && cursorBar >= 0 && cursorBar < static_cast<int>(track->bars.size())
                           ? voiceBeat(track->bars[static_cast<std::size_t>(cursorBar)], cursorVoice, cursorBeat)
                           : nullptr;
    cursorOnNote = false;
    if (!beat || beat->status == 0)
        return;
    // A beat was found, so track is not null from here on.
    const int transposition = notationTransposition(*track);
    const int key = writtenKey(track->bars[static_cast<std::size_t>(cursorBar)].key, transposition);
    const Note* found = nullptr;
    int foundAlteration = 0;
    int rank = 0;
    for (const Note& note : beat->notes) {
        const NoteSpelling s = spellNote(*track, note, key, transposition);
        if (s.staffStep != cursorStaffStep)
            continue;
        // A note on the cursor's string ranks above one with the cursor's accidental, and that
        // above any other on the step. Among equals the first one stays, except on the cursor's
        // string, where the last wins as in noteOnString.
        const int r = note.string == cursorString ? 3 : s.alteration == cursorAccidental ? 2 : 1;
        if (r > rank || (r == 3 && rank == 3)) {
            found = &note;
            foundAlteration = s.alteration;
            rank = r;
        }
    }
    if (!found)
        return;
    cursorString = found->string;
    cursorAccidental = foundAlteration;
    cursorOnNote = true;
}

// Switches the voice while holding the cursor's place in time. A beat that covers the tick, from
// its start up to but not including its end, becomes the cursor's beat.
void ScorePage::setVoiceAtTick(int voice, long tick)
{
    cursorVoice = voice;
    cachedCursorTick = -1;
    cursorBeat = 0;
    const Track* track = currentTrackPtr();
    if (!track || cursorBar < 0 || cursorBar >= static_cast<int>(track->bars.size()))
        return;
    const Bar& bar = track->bars[static_cast<std::size_t>(cursorBar)];
    int index = 0;
    for (const Beat& b : bar.beats) {
        if (b.voice != voice)
            continue;
        if (b.status != 0 && b.start <= tick && tick < static_cast<long>(b.start) + b.ticks) {
            cursorBeat = index;
            return;
        }
        ++index;
    }
    // No beat covers the tick, so the index is set past the voice's last beat. cursorTick would
    // then report that beat's end or the bar's start, so the wanted tick is kept with its bar and
    // voice as key, raised to the bar's start if it lies before it.
    cursorBeat = index;
    cachedCursorKey = {cursorBar, voice};
    cachedCursorTick = std::max(static_cast<long>(bar.start), tick);
}

// Left and right edge of a bar in widget pixels, and the width of the bar before it in the same
// row. The first bar of a row gives its own width instead.
std::optional<std::tuple<int, int, int>> ScorePage::barRect(int bar) const
{
    if (!currentTrackPtr() || bar < 0)
        return std::nullopt;
    const BarLayout* layout = barLayoutOf(bar);
    if (!layout)
        return std::nullopt;
    const double d = scale();
    const double m = viewMargin();
    const double left = m + (systemLeft + layout->x) * d;
    const double right = left + layout->width * d;
    const QList<BarLayout>& layouts = rowBars[static_cast<std::size_t>(barToRow[static_cast<std::size_t>(bar)])];
    const BarLayout* previous = layout;
    // layout points into this same list, so the element before it exists unless it is the first.
    if (layout != &layouts.front())
        previous = layout - 1;
    return std::make_tuple(roundAway(left), roundAway(right), roundAway(previous->width * d));
}

namespace {

// The innermost paint scope alive on this thread, or null when the thread works on the shared
// state.
thread_local ConcurrentPaintScope* threadPaintScope = nullptr;

}  // namespace

namespace tavlo {

// Scopes nest: the constructor remembers the scope it covers and the destructor puts that one
// back. They must therefore end on the thread that made them, in reverse order.
ConcurrentPaintScope::ConcurrentPaintScope() : outer(threadPaintScope)
{
    threadPaintScope = this;
}

ConcurrentPaintScope::~ConcurrentPaintScope()
{
    threadPaintScope = outer;
}

ConcurrentPaintScope* ConcurrentPaintScope::current()
{
    return threadPaintScope;
}

// Gives the scope its own copy of a layout, made at first use with the same text, font, options,
// line widths and positions. The copy is found by the shared layout's address and is not
// refreshed, so the shared one must stay unchanged while the scope lives.
const QTextLayout& ConcurrentPaintScope::textLayout(const QTextLayout& shared)
{
    std::unique_ptr<QTextLayout>& copy = textLayouts[&shared];
    if (copy)
        return *copy;
    copy = std::make_unique<QTextLayout>(shared.text(), shared.font());
    copy->setTextOption(shared.textOption());
    copy->beginLayout();
    for (int i = 0; i < shared.lineCount(); ++i) {
        const QTextLine from = shared.lineAt(i);
        QTextLine line = copy->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(from.width());
        line.setPosition(from.position());
    }
    copy->endLayout();
    return *copy;
}

// The scope's own copy of this flag, started from the shared value at first use. Later changes to
// the shared value do not reach it.
bool& PaintFlag::slot(ConcurrentPaintScope& scope) const
{
    for (auto& [flag, copy] : scope.flags)
        if (flag == this)
            return copy;
    return scope.flags.emplace_back(this, value).second;
}

PaintFlag::operator bool() const
{
    ConcurrentPaintScope* scope = threadPaintScope;
    return scope ? slot(*scope) : value;
}

// Inside a paint scope only the scope's copy changes, so other threads do not see the switch and
// it is gone when the scope ends.
PaintFlag& PaintFlag::operator=(bool v)
{
    if (ConcurrentPaintScope* scope = threadPaintScope)
        slot(*scope) = v;
    else
        value = v;
    return *this;
}

}  // namespace tavlo

// Painting code has to get its head cache here, so that a thread with a paint scope fills its own
// and not the page's.
NoteHeadCache& ScorePage::paintHeadCache()
{
    ConcurrentPaintScope* scope = threadPaintScope;
    return scope ? scope->heads : noteHeadCache;
}

// Has to run before the painting threads start. The results of the calls are dropped: they are
// made for what they leave ready for each track on a row and each page. False means there is no
// score to paint.
bool ScorePage::prepareConcurrentPainting()
{
    if (!score)
        return false;
    // A multitrack page's rows switch the display flags (PaintFlag): each
    // painting thread switches its own copies.
    std::set<int> tracks(rowTracks.begin(), rowTracks.end());
    for (int track : tracks)
        if (track >= 0 && track < static_cast<int>(score->tracks.size()))
            trackPaintCache(track);
    for (std::size_t page = 0; page < pages.size(); ++page)
        footerItems(static_cast<int>(page));
    mixTableIcons(printQuality);
    return true;
}

// Notation of a bar, computed once and then found by the bar's address. The x positions,
// staffSpace, forceHorizontal and the transposition are not part of the key, so the cache must be
// emptied when one of them or the bar changes.
std::shared_ptr<const BarNotation> ScorePage::barNotation(const Track& track, const Bar& bar,
                                                          const std::map<int, double>& xByTick, double barX)
{
    if (ConcurrentPaintScope* scope = threadPaintScope) {
        // The scope's key also names the page, which keeps bars painted for different pages apart.
        std::shared_ptr<const BarNotation>& slot = scope->notations[{this, &bar}];
        if (!slot)
            slot = std::make_shared<const BarNotation>(computeBarNotation(track, bar, xByTick, barX, forceHorizontal,
                                                                          staffSpace, notationTransposition(track)));
        return slot;
    }
    auto it = barNotationCache.find(&bar);
    if (it != barNotationCache.end())
        return it->second;
    auto record = std::make_shared<const BarNotation>(
        computeBarNotation(track, bar, xByTick, barX, forceHorizontal, staffSpace, notationTransposition(track)));
    // Bounds the memory by starting afresh at 2048 bars. Records handed out earlier live on
    // through their shared_ptr.
    if (barNotationCache.size() >= 2048)
        barNotationCache.clear();
    barNotationCache.emplace(&bar, record);
    return record;
}

// Bounds of a note's head relative to its origin, with a plain black head standing in for a
// missing note. It uses the caret's own cache, apart from the ones used for painting.
QRectF ScorePage::headRect(const Track& track, const Bar& bar, const Beat& beat, const Note* note) const
{
    if (!note)
        return noteHeadShape(caretHeadCache_, musicFontFamily, QChar(glyph::blackHead), false, 4).bounds;
    const QChar g(noteHeadGlyph(track, bar, beat, *note, notationTransposition(track)));
    return noteHeadShape(caretHeadCache_, musicFontFamily, g, note->harmonicType != 0, beat.value).bounds;
}

// X of a beat's stem: the head's right edge for a stem up, the left for one down, moved 0.45 units
// inwards so that stem and head overlap. Percussion measures the head that noteHeadLayout names as
// stem note, other tracks the first note, and a beat without notes a plain black head.
double ScorePage::stemX(const QPainter& painter, const Track& track, const Bar& bar, const Beat& beat, bool up,
                        double barX, const std::map<int, double>& beatX)
{
    auto it = beatX.find(beat.start);
    const double x0 = barX + (it != beatX.end() ? it->second : 0.0);
    const Note* reference = nullptr;
    if (!beat.notes.empty()) {
        if (track.isPercussion)
            reference = noteHeadLayout(track, bar, beat, up, staffSpace, notationTransposition(track)).stemNote;
        if (!reference)
            reference = &beat.notes.front();
    }
    QRectF r;
    if (!reference) {
        r = noteHeadShape(paintHeadCache(), musicFontFamily, QChar(glyph::blackHead), false, 4).bounds;
    } else {
        const QChar g(noteHeadGlyph(track, bar, beat, *reference, notationTransposition(track)));
        r = noteHeadShape(paintHeadCache(), musicFontFamily, g, reference->harmonicType != 0, beat.value).bounds;
    }
    double x = up ? x0 + r.right() - 0.45 : x0 + r.left() + 0.45;
    // On screen, at up to 1.5 times size and without rotation, the stem is moved onto whole pixels
    // to look sharp. Export keeps the exact x.
    if (!exportMode) {
        const QTransform t = painter.deviceTransform();
        const bool pureScale = t.m11() > 0 && t.m22() > 0 && std::abs(t.m12()) < 1e-6 && std::abs(t.m21()) < 1e-6
                               && t.m11() <= 1.5 && t.m22() <= 1.5;
        if (pureScale) {
            // w is half the stem's width in whole pixels, and its left edge X - w is rounded. At
            // scale 1, w is 0.5; X = 10.3 has its edge at 9.8, which becomes 10, so x grows by
            // 0.2. Dividing by m11 turns pixels back into layout units.
            const double w = std::max(roundAway(0.85 * t.m11()), 1) / 2.0;
            const double X = t.map(QPointF(x, 0)).x();
            x += (w + std::round(X - w) - X) / t.m11();
        }
    }
    return x;
}

// X of any tick in a bar: exact on a known beat, else interpolated between its neighbours, with
// the bar's content start and end standing in for a missing one. With beats at tick 960, x 10 and
// tick 1920, x 50, tick 1200 gives 10 + 0.25 * 40 = 20, plus the bar's own x.
double ScorePage::tickX(const BarLayout& layout, int tick) const
{
    const Track* track = currentTrackPtr();
    long barStart = 0;
    long barEnd = 0;
    if (track && layout.bar >= 0 && layout.bar < static_cast<int>(track->bars.size())) {
        const Bar& tb = track->bars[static_cast<std::size_t>(layout.bar)];
        barStart = tb.start;
        barEnd = static_cast<long>(tb.start) + tb.length;
    }
    const double base = systemLeft + layout.x;
    auto it = layout.beatX.lower_bound(tick);
    if (it != layout.beatX.end() && it->first == tick)
        return base + it->second;
    long rightTick = barEnd;
    double rightX = layout.contentEnd;
    if (it != layout.beatX.end()) {
        rightTick = it->first;
        rightX = it->second;
    }
    long leftTick = barStart;
    double leftX = layout.contentStart;
    if (it != layout.beatX.begin()) {
        auto before = std::prev(it);
        leftTick = before->first;
        leftX = before->second;
    }
    // The divisor is at least 1 in case both ends share a tick, and the clamp holds ticks outside
    // the bar at the edges of its content.
    const double f = std::clamp(static_cast<double>(tick - leftTick) / static_cast<double>(std::max(rightTick - leftTick, 1L)),
                                0.0, 1.0);
    return base + leftX + f * (rightX - leftX);
}

// Does the work of barLayoutOf for the cursor's bar but returns the row as well. The row can be
// set while layout is null, so callers must test layout first.
ScorePage::CursorBarLayout ScorePage::cursorBarLayout() const
{
    if (cursorBar < 0 || cursorBar >= static_cast<int>(barToRow.size()))
        return {};
    const int row = barToRow[static_cast<std::size_t>(cursorBar)];
    if (row < 0 || row >= static_cast<int>(rows.size()) || row >= static_cast<int>(rowBars.size()))
        return {};
    const QList<BarLayout>& layouts = rowBars[static_cast<std::size_t>(row)];
    auto it = std::lower_bound(layouts.cbegin(), layouts.cend(), cursorBar,
                               [](const BarLayout& l, int b) { return l.bar < b; });
    if (it != layouts.cend() && it->bar == cursorBar)
        return {row, &*it};
    return {row, nullptr};
}

// Box of the caret on the standard notation. With the cursor on the notation but on no note, it is
// 14 by 12 at the cursor's staff step; otherwise it frames the head of the note on the cursor's
// string with 3 units around it. It is empty during a selection, when the notation is hidden, or
// when there is no such note.
QRectF ScorePage::notationCaretRect() const
{
    if (selectionActive || !showNotation)
        return {};
    const Track* track = currentTrackPtr();
    if (!track || cursorBar < 0 || cursorBar >= static_cast<int>(track->bars.size()))
        return {};
    const CursorBarLayout cbl = cursorBarLayout();
    if (!cbl.layout)
        return {};
    const BarLayout& layout = *cbl.layout;
    const SystemRow& row = rows[static_cast<std::size_t>(cbl.row)];
    const Bar& bar = track->bars[static_cast<std::size_t>(cursorBar)];
    const double base = systemLeft + layout.x;

    if (cursorOnNotation && !cursorOnNote) {
        const long t = cursorTick();
        auto it = layout.beatX.lower_bound(static_cast<int>(std::clamp<long>(t, INT32_MIN, INT32_MAX)));
        const double x = base + (it != layout.beatX.end() ? it->second : layout.contentEnd);
        const double y = (19 - (track->clefTranspose + cursorStaffStep) / 2.0) * staffSpace + row.notationTop;
        return {x - 7, y - 6, 14, 12};
    }

    const Beat* beat = voiceBeat(bar, cursorVoice, cursorBeat);
    if (!beat)
        return {};
    const Note* note = noteOnString(*beat, cursorString);
    if (!note)
        return {};
    const QRectF r = headRect(*track, bar, *beat, note);

    bool up = stemGeometry(*track, bar, *beat, 0, staffSpace, notationTransposition(*track)).up;
    NoteHeadLayout heads;
    // A percussion beat in a beam shares the group's stem direction, which can differ from the one
    // it would have alone and decides on which side displaced heads go.
    if (track->isPercussion) {
        for (const BeatGroup& group : beamGroups(bar)) {
            if (group.size() >= 2 && std::find(group.begin(), group.end(), beat) != group.end()) {
                up = stemsUp(*track, bar, group, staffSpace, notationTransposition(*track));
                break;
            }
        }
    }
    heads = noteHeadLayout(*track, bar, *beat, up, staffSpace, notationTransposition(*track));
    bool displaced = false;
    // Stays in use if the layout lists no head for this note.
    double y = noteHeadY(*track, bar, *note, staffSpace, notationTransposition(*track));
    for (const NoteHead& h : heads.heads)
        if (h.note == note) {
            displaced = h.displaced;
            y = h.y;
        }
    // Shift from the beat's x to where the head is drawn. Percussion heads differ in width and
    // meet at the stem, so the shift is the stem's x less this head's touching edge; a displaced
    // head touches with its opposite edge. On other tracks a displaced head moves by its own
    // width.
    double dx = 0;
    if (track->isPercussion) {
        const QRectF h = headRect(*track, bar, *beat, heads.stemNote);
        const double stem = up ? h.right() - 0.45 : h.left() + 0.45;
        double edge = 0;
        if (up)
            edge = displaced ? r.left() + 0.45 : r.right() - 0.45;
        else
            edge = displaced ? r.right() - 0.45 : r.left() + 0.45;
        dx = stem - edge;
    } else if (displaced) {
        dx = up ? r.width() : -r.width();
    }
    auto it = layout.beatX.lower_bound(beat->start);
    if (it == layout.beatX.end())
        return {};
    return {base + it->second + dx + r.left() - 3, y + row.notationTop + r.top() - 3, r.width() + 6, r.height() + 6};
}

void ScorePage::drawGlyph(QPainter& painter, QChar glyph, double x, double y, double size) const
{
    const QPainterPath path = glyphPath(musicFontFamily, glyph, size).translated(x, y);
    fillGlyphs(painter, path, musicFontFamily, QString(glyph), size, QPointF(x, y), textColor);
}

// Draws the key signature and, to its right, the time signature, with the numbers centred 1 and 3
// staff spaces below y. A layout whose bar is not in the track can still show a key but no time,
// since the numbers come from the bar.
void ScorePage::drawKeyAndTimeSignature(QPainter& painter, const Track& track, const BarLayout& layout,
                                        const KeyTimeChange& change, double x, double y) const
{
    const double lead = layout.bar == 0 ? 21.921259842519685 : 0.0;
    const Bar* bar = (layout.bar >= 0 && layout.bar < static_cast<int>(track.bars.size()))
                         ? &track.bars[static_cast<std::size_t>(layout.bar)]
                         : nullptr;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(textColor);
    if (change.showKey) {
        const double repeat = (bar && bar->isRepeatOpen && layout.bar != 0) ? 15.118110236220474 : 0.0;
        const QPainterPath key
            = keySignaturePath(musicFontFamily, change.previousKey, change.key, track.clefTranspose != 0);
        fillKeySignature(painter, key.translated(x + 3 + lead + repeat, y), musicFontFamily, change.previousKey,
                         change.key, track.clefTranspose != 0, QPointF(x + 3 + lead + repeat, y), textColor);
    }
    if (change.showTime && bar) {
        // Centres a number on its drawn outline instead of its text metrics, so numerator and
        // denominator share one axis even with different digit counts.
        auto centred = [this](int value) {
            GlyphShape shape;
            shape.text = QString::number(value);
            shape.size = glyph::timeDigitSize;
            const QPainterPath p = glyphPath(musicFontFamily, shape.text, shape.size);
            const QRectF r = p.boundingRect();
            shape.origin = QPointF(-(r.left() + r.width() / 2), -(r.top() + r.height() / 2));
            shape.path = p.translated(shape.origin);
            return shape;
        };
        const GlyphShape numeratorShape = centred(bar->numerator);
        const GlyphShape denominatorShape = centred(bar->denominator);
        const QPainterPath& numerator = numeratorShape.path;
        const QPainterPath& denominator = denominatorShape.path;
        const double w = std::max(numerator.boundingRect().width(), denominator.boundingRect().width());
        double keyWidth = 0;
        if (change.showKey) {
            const int pk = std::clamp(change.previousKey, -7, 7);
            const int k = std::clamp(change.key, -7, 7);
            // Number of columns the key signature takes: the new key's count when it grows or
            // changes sign, else the old key's. From 3 to 1 gives 3, from 1 to 3 gives 3, from -2
            // to 1 gives 1.
            const int n = (pk * k < 0 || std::abs(pk) < std::abs(k)) ? std::abs(k) : std::abs(pk);
            keyWidth = keySignatureColumn * n;
        }
        const double cx = x + 7 + lead + keyWidth + w / 2;
        fillGlyphShape(painter, musicFontFamily, numeratorShape, QPointF(cx, y + staffSpace), textColor);
        fillGlyphShape(painter, musicFontFamily, denominatorShape, QPointF(cx, y + 3 * staffSpace), textColor);
    }
    painter.restore();
}

// Kinds 1, 2 and 3 are 8va, 15ma and 8vb; any other value draws 15mb. The sign begins 3 units left
// of startX and is centred on y, followed by a dashed line and a solid hook.
void ScorePage::drawOttavaBracket(QPainter& painter, int kind, double y, double startX, double endX) const
{
    char16_t code = glyph::ottava15mb;
    switch (kind) {
    case 1: code = glyph::ottava8va; break;
    case 2: code = glyph::ottava15ma; break;
    case 3: code = glyph::ottava8vb; break;
    default: break;
    }
    const QPainterPath sign = glyphPath(musicFontFamily, QChar(code), glyph::ottavaSize);
    const QRectF r = sign.boundingRect();
    const QPainterPath placed = sign.translated(startX - 3 - r.left(), y - (r.top() + r.height() / 2));
    painter.save();
    painter.fillPath(placed, textColor);
    QPen dashed(textColor, 0.7, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(dashed);
    const double s = placed.boundingRect().right() + 4;
    // Keeps the dashed line at least 7 units long when the passage ends under the sign itself.
    const double e = std::max(endX, s + 7);
    painter.drawLine(QPointF(s, y), QPointF(e, y));
    QPen solid(textColor, 0.7, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(solid);
    // Y grows downwards, so the hook of 8va and 15ma points down and that of the two lower signs
    // up.
    const double hook = (kind == 1 || kind == 2) ? 5.0 : -5.0;
    painter.drawLine(QPointF(e, y), QPointF(e, y + hook));
    painter.restore();
}

void ScorePage::drawScoreText(QPainter& painter, const QString& text, int pixelSize, bool bold, bool italic,
                              double x, double y, int role) const
{
    QFont font(scoreFontFamily(role));
    // Qt does not accept a pixel size of 0 or less. The y passed in is the text's baseline.
    font.setPixelSize(std::max(pixelSize, 1));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    painter.save();
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(QPointF(x, y), text);
    painter.restore();
}



// --- Settings ------------------------------------------------------------------------

void ScorePage::setScore(std::shared_ptr<Score> newScore)
{
    // Only the score and the lyrics flag change here; rows and barToRow go on describing the
    // former score until they are rebuilt.
    score = std::move(newScore);
    lyricsDirty = true;
}

PageDisplayOptions ScorePage::displayOptions() const
{
    PageDisplayOptions o;
    o.fixedTransposition = fixedTransposition;
    o.fixedTranspositionSemitones = fixedTranspositionSemitones;
    o.capoRelativeNotation = capoRelativeNotation;
    o.showDynamics = showDynamics;
    o.hideStandardNotation = hideStandardNotation;
    o.hideTablature = hideTablature;
    o.dimOtherVoices = dimOtherVoices;
    return o;
}

void ScorePage::setDisplayOptions(const PageDisplayOptions& o)
{
    fixedTransposition = o.fixedTransposition;
    fixedTranspositionSemitones = o.fixedTranspositionSemitones;
    capoRelativeNotation = o.capoRelativeNotation;
    showDynamics = o.showDynamics;
    hideStandardNotation = o.hideStandardNotation;
    // Notation and tablature cannot both be hidden: when both are asked for, the tablature stays,
    // and displayOptions() then returns other values than were passed in.
    hideTablature = o.hideTablature && !o.hideStandardNotation;
    dimOtherVoices = o.dimOtherVoices;
    // The cursor may not stay on a staff that is no longer shown.
    if (hideStandardNotation)
        cursorOnNotation = false;
}

void ScorePage::setCursorColors(const QColor& selection, const QColor& activeCursor, const QColor& secondaryCursor)
{
    selectionColor = selection;
    activeCursorColor = activeCursor;
    secondaryCursorColor = secondaryCursor;
}

// The thickness is in screen pixels, not layout units; playheadRect raises values below 1 to 1.
void ScorePage::setPlayheadStyle(const QColor& color, int thickness)
{
    playheadColor = color;
    playheadThickness = thickness;
}

void ScorePage::setPaperColors(const QColor& paper, const QColor& text, const QColor& staff)
{
    paperColor = paper;
    textColor = text;
    staffColor = staff;
}

void ScorePage::setDarkTheme(bool dark)
{
    darkTheme = dark;
}

void ScorePage::setMusicFontFamily(const QString& family)
{
    musicFontFamily = family;
}

void ScorePage::setSongOverride(Json song)
{
    songOverride = std::move(song);
}

void ScorePage::setLayoutModes(bool page, bool vertical, bool horizontal)
{
    pageMode = page;
    verticalMode = vertical;
    horizontalMode = horizontal;
}

void ScorePage::setLayoutDeferred(bool deferred)
{
    layoutDeferred = deferred;
}

void ScorePage::setMultitrack(bool on)
{
    multitrack = on;
}

// The index is not checked: visibleTracks simply ignores hidden entries that match no track.
void ScorePage::setTrackHidden(int track, bool hidden)
{
    if (hidden)
        hiddenTracks.insert(track);
    else
        hiddenTracks.erase(track);
}

void ScorePage::setHiddenTracks(std::set<int> tracks)
{
    hiddenTracks = std::move(tracks);
}

// scale() and viewMargin() use the new zoom at once, while the rows stay as they were laid out.
void ScorePage::setSpacing(double newZoom, int noteSpacing, int progressiveScaling)
{
    zoom = newZoom;
    noteSpacingPercent = noteSpacing;
    progressiveScalingPercent = progressiveScaling;
}

void ScorePage::setViewportSize(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
}

// Fits the vertical and horizontal views to a new viewport. A new width, or a new height in
// multitrack, lays out again and returns true. A new height with one track only stretches the last
// page and returns false, though layoutChanged is still emitted.
bool ScorePage::followViewportSize(int width, int height)
{
    if (exportMode || (!verticalMode && !horizontalMode))
        return false;
    if (width != viewportWidth) {
        setViewportSize(width, height);
        relayout(false, -1);
        return true;
    }
    if (height == viewportHeight)
        return false;
    viewportHeight = height;
    if (multitrack) {
        relayout(false, -1);
        return true;
    }
    const double s = zoom * pageScale;
    // Without pages there is nothing to stretch, and the height is divided by s below.
    if (pages.empty() || s <= 0)
        return false;
    // One track: stretch the last page instead of laying out again.
    QRectF& last = pages.back();
    // The page ends at the viewport's or the content's bottom, whichever is lower: a height of 600
    // at scale 1.5 is 400 units, so content of 700 units keeps 700.
    const double bottom = std::max(height / s, contentHeight);
    last.setHeight(std::max(0.0, bottom - last.y()));
    setFixedHeight(tavlo::roundAway(2 * viewMargin() + s * bottom));
    update();
    emit layoutChanged();
    return false;
}

// The end is exclusive and loopLastTick is the last tick inside: 3840 to 7680 gives 7679. A
// negative start sets all three ticks to -1, whatever the end.
void ScorePage::setLoopMarks(long start, long end, bool wholeBars)
{
    loopWholeBars = wholeBars;
    loopStartTick = start >= 0 ? start : -1;
    loopEndTick = start >= 0 ? end : -1;
    loopLastTick = start >= 0 ? end - 1 : -1;
}

void ScorePage::setMixCurveStart(int track, std::size_t curve, double value)
{
    if (track < 0 || std::size_t(track) >= mixTimeline.tracks.size() || curve >= mixTimeline.tracks[0].size())
        return;
    AutomationCurve& shown = mixTimeline.tracks[std::size_t(track)][curve];
    shown.initial = value;
    // The segments have to be rebuilt after the initial value changes, or they would keep the old
    // start.
    shown.rebuildSegments();
}

// Forgets the position without a repaint, unlike setPlaybackTick with a negative tick, which
// repaints the widget when playback stops.
void ScorePage::clearPlaybackPosition()
{
    playbackTick = -1;
    playbackBar = -1;
}

void ScorePage::setInputTicks(int ticks)
{
    inputTicks = ticks;
}

void ScorePage::setCursorOnNotation(bool onNotation)
{
    cursorOnNotation = onNotation;
}

void ScorePage::setCursorOnNote(bool onNote)
{
    cursorOnNote = onNote;
}

// Stores the step alone; cursorString and cursorOnNote fit it only after settleStaffCursor has
// looked for a note there.
void ScorePage::setStaffStep(int step)
{
    cursorStaffStep = step;
}

void ScorePage::setStaffAccidental(int accidental)
{
    cursorAccidental = accidental;
}

void ScorePage::setLastEntryInNotation(bool inNotation)
{
    lastEntryInNotation = inNotation;
}

// --- Selection -----------------------------------------------------------------------

ScorePage::Selection ScorePage::selection() const
{
    return {selectionAnchorBar, selectionAnchorTick, selectionEndBar, selectionEndTick, selectionActive,
            wholeBarSelection};
}

// Takes back what selection() returned. A drag or key selection under way is not part of it and
// goes on.
void ScorePage::setSelection(const Selection& s)
{
    selectionAnchorBar = s.anchorBar;
    selectionAnchorTick = s.anchorTick;
    selectionEndBar = s.endBar;
    selectionEndTick = s.endTick;
    selectionActive = s.active;
    wholeBarSelection = s.wholeBars;
}

// Also ends a drag or key selection under way. Anchor and end keep their values, which
// selectionContains ignores while the selection is inactive.
void ScorePage::clearSelection()
{
    selectionActive = false;
    dragSelecting = false;
    wholeBarSelection = false;
    keySelecting = false;
}

// Unlike clearSelection, leaves dragSelecting and keySelecting alone.
void ScorePage::dropSelection()
{
    selectionActive = false;
    wholeBarSelection = false;
}

// Switching on brings back whatever anchor and end were last stored.
void ScorePage::setSelectionActive(bool active)
{
    selectionActive = active;
}

// Ends the drag only; what was selected stays selected.
void ScorePage::endDragSelection()
{
    dragSelecting = false;
}
