// Mouse, keyboard, context-menu and tool-tip input of the score page: the
// hit test that places the edit cursor, drag and whole-bar selection, and
// the hand-over of keys and menus to the owner through signals.

#include "view/scorepage.h"

#include "view/spelling.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavlo;

namespace {

// Null when the page shows no score or the index lies outside its tracks, so callers test the
// pointer instead of repeating the range check.
const Track* trackAt(const ScorePage& page, int track)
{
    if (!page.shownScore() || track < 0 || track >= static_cast<int>(page.shownScore()->tracks.size()))
        return nullptr;
    return &page.shownScore()->tracks[static_cast<std::size_t>(track)];
}

// A row without an entry in the track index counts as belonging to the edit cursor's track.
int rowTrack(const ScorePage& page, std::size_t row)
{
    return row < page.rowTrackIndex().size() ? page.rowTrackIndex()[row] : page.editCursor().track;
}

// The key of `beatX` whose x is nearest to `x` (earliest of equally near ones),
// or `fallback` when the map is empty.
long nearestTick(const std::map<int, double>& beatX, double x, long fallback)
{
    long tick = fallback;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [key, position] : beatX) {
        const double d = std::abs(position - x);
        // With key 0 at x 10 and key 480 at x 50, x = 30 is 20 away from both, and the strict
        // comparison keeps 0.
        if (d < best) {
            best = d;
            tick = key;
        }
    }
    return tick;
}

}  // namespace

// Narrows the pointer down from row to bar, staff, tick and note. Up to the track check a miss
// returns false with the cursor unchanged; past it the click counts as a hit even where the bar is
// empty. Telling the owner through cursorMoved is left to the callers.
bool ScorePage::placeCursorAt(double widgetX, double widgetY)
{
    if (!score || score->tracks.empty())
        return false;
    const double s = scale();
    const double m = viewMargin();
    // Margin first, then scale: with a margin of 20 and a scale of 2, widget x 120 becomes page x
    // 50.
    const double x = (widgetX - m) / s;
    const double y = (widgetY - m) / s;

    // 1. The row: the first whose (clipped) bottom reaches y.
    auto rowIt = std::partition_point(rows.begin(), rows.end(),
                                      [this, y](const SystemRow& row) { return rowBottom(row) < y; });
    if (rowIt == rows.end())
        return false;
    const std::size_t rowIndex = static_cast<std::size_t>(rowIt - rows.begin());
    if (rowIndex >= rowBars.size())
        return false;
    const SystemRow row = *rowIt;
    // The search looks at row bottoms alone, so a y in the gap above a row lands on that row and
    // has to be rejected here.
    if (y < row.top || y > rowBottom(row))
        return false;

    // 2. The bar: the first whose right edge reaches x.
    const QList<BarLayout>& bars = rowBars[rowIndex];
    // The binary search relies on the bars of a row being stored from left to right.
    auto barIt = std::partition_point(bars.cbegin(), bars.cend(), [this, x](const BarLayout& b) {
        return systemLeft + b.x + b.width < x;
    });
    if (barIt == bars.cend() || x < systemLeft + barIt->x)
        return false;
    const BarLayout layout = *barIt;

    // 3. The row's track and its display options.
    const int track = rowTrack(*this, rowIndex);
    const Track* t = trackAt(*this, track);
    if (!t || layout.bar < 0 || layout.bar >= static_cast<int>(t->bars.size()))
        return false;
    applyTrackDisplayOptions(trackDisplayOptions(track));
    // The track's options may leave both staves off, but the choice below needs at least one.
    // Notation is the fallback unless standard notation is hidden.
    if (!showNotation && !showTablature) {
        if (hideStandardNotation)
            showTablature = true;
        else
            showNotation = true;
    }

    // 4. The staff: the tablature from the midpoint between the staves down.
    const bool onTab =
        !showNotation || (showTablature && y >= (row.notationTop + 4 * staffSpace + row.tabTop) * 0.5);

    // 5. Switching tracks.
    if (track != currentTrack) {
        currentTrack = track;
        rebuildBarToRow();
    }
    cursorBar = layout.bar;
    const Bar& bar = t->bars[static_cast<std::size_t>(layout.bar)];

    // 6. The string.
    const int strings = std::max(t->stringCount, 1);
    if (onTab)
        cursorString = std::clamp(roundAway((y - row.tabTop) / tabLineSpacing) + 1, 1, strings);
    else
        cursorString = std::clamp(cursorString, 1, strings);

    // 7. The tick nearest to the pointer.
    const long tick = nearestTick(layout.beatX, x - systemLeft - layout.x, bar.start);

    // 8. Notation data and the note threshold.
    cursorOnNote = false;
    cursorOnNotation = !onTab;
    if (!onTab) {
        // The top line is step 38 and each half staff space down is one step less, so the bottom
        // line, four spaces down, is 30. Subtracting the clef's shift turns the drawn position
        // into the staff step that spellNote produces.
        const int step = roundAway(38 - 2 * (y - row.notationTop) / staffSpace) - t->clefTranspose;
        cursorStaffStep = step;
        // The double modulo keeps the letter in 0..6 for negative steps too: -1 gives 6, where a
        // plain remainder would give -1.
        cursorAccidental = keyAccidental(((step % 7) + 7) % 7, writtenKey(bar.key, notationTransposition(*t)));
    }
    // On the tablature the distance stays 0, so any positive limit works. In notation the limit is
    // a little more than one step, which is half a staff space.
    const double threshold = onTab ? 1.0 : 0.65 * staffSpace;

    // 9. The note under the pointer among the beats starting at the tick.
    bool inVoice = false;
    bool inOther = false;
    const Note* taken = nullptr;
    int takenVoice = cursorVoice;
    double best = threshold;
    for (const Beat& beat : bar.beats) {
        if (beat.status == 0 || beat.start != tick)
            continue;
        (beat.voice == cursorVoice ? inVoice : inOther) = true;
        for (const Note& note : beat.notes) {
            double distance = 0;
            bool candidate = false;
            if (onTab) {
                candidate = note.string == cursorString;
            } else {
                const NoteSpelling spelling = spellNote(*t, note, writtenKey(bar.key, notationTransposition(*t)), notationTransposition(*t));
                // Inverse of the step formula above: written step 38 lies at 0 and step 30 at four
                // staff spaces.
                distance = std::abs((y - row.notationTop)
                                    - (19 - (spelling.staffStep + t->clefTranspose) * 0.5) * staffSpace);
                candidate = true;
            }
            if (!candidate)
                continue;
            // On the tablature the first note on the string is taken; in notation the closest one
            // within the threshold is.
            const bool nearer = onTab ? !taken : distance < best;
            // At equal distance a note of the cursor's own voice replaces one of the other voice,
            // whatever order the beats are stored in.
            const bool tieWins = taken && distance == best && beat.voice == cursorVoice && takenVoice != cursorVoice;
            if (nearer || tieWins) {
                taken = &note;
                takenVoice = beat.voice;
                best = distance;
            }
        }
    }

    // 10. The cursor.
    if (taken || inVoice) {
        // A beat of the cursor's voice at this tick keeps the cursor in that voice, unless the
        // note that was hit belongs to the other one.
        setVoiceAtTick(taken ? takenVoice : cursorVoice, tick);
        if (taken) {
            cursorString = taken->string;
            if (!onTab) {
                // The clicked step may be slightly off the note head, so step and accidental are
                // replaced by those of the note itself.
                const NoteSpelling spelling = spellNote(*t, *taken, writtenKey(bar.key, notationTransposition(*t)), notationTransposition(*t));
                cursorStaffStep = spelling.staffStep;
                cursorAccidental = spelling.alteration;
                cursorOnNote = true;
            }
        }
    } else if (inOther) {
        // Only the other voice has a beat here, so the cursor changes over; the subtraction relies
        // on voices being 0 and 1.
        setVoiceAtTick(1 - cursorVoice, tick);
    } else {
        setVoiceAtTick(cursorVoice, tick);
    }

    setFocus(Qt::OtherFocusReason);
    update();
    return true;
}

// Index of the first marker under the pointer, or -1. The box is widened by 2 page units on each
// side, which makes a small marker easier to hit.
int ScorePage::mixTableMarkerAt(double widgetX, double widgetY) const
{
    const double s = scale();
    const double m = viewMargin();
    const QPointF p((widgetX - m) / s, (widgetY - m) / s);
    const bool paged = pageLayoutActive();
    for (std::size_t i = 0; i < mixTableMarkers.size(); ++i) {
        const MixTableMarker& marker = mixTableMarkers[i];
        if (!marker.box.adjusted(-2, -2, 2, 2).contains(p))
            continue;
        // In page layout a marker counts only inside the rectangle of its own page.
        if (paged && (marker.pageIndex >= pages.size() || !pages[static_cast<std::size_t>(marker.pageIndex)].contains(p)))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

// The forgiving counterpart of placeCursorAt, for dragging: a pointer outside the rows still
// yields the nearest bar and tick of the current track, and the cursor does not move. Empty only
// when that track has no usable row or bar.
std::optional<std::pair<int, long>> ScorePage::positionAt(double widgetX, double widgetY) const
{
    const Track* t = trackAt(*this, currentTrack);
    if (!t)
        return std::nullopt;
    const double s = scale();
    const double m = viewMargin();
    double x = (widgetX - m) / s;
    const double y = (widgetY - m) / s;

    std::size_t chosen = rows.size();
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t n = 0; n < rows.size() && n < rowBars.size(); ++n) {
        if (rowTrack(*this, n) != currentTrack || rowBars[n].isEmpty())
            continue;
        // Zero inside the row, otherwise the vertical gap: for a row from 100 to 180, y = 190
        // gives 10.
        const double distance = std::max({0.0, rows[n].top - y, y - rowBottom(rows[n])});
        if (distance < best) {
            best = distance;
            chosen = n;
        }
    }
    if (chosen == rows.size())
        return std::nullopt;
    const QList<BarLayout>& bars = rowBars[chosen];
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    x = std::clamp(x, systemLeft + bars.front().x, std::max(systemLeft + bars.front().x,
                                                             systemLeft + bars.back().x + bars.back().width));
    auto it = std::find_if(bars.cbegin(), bars.cend(),
                           [this, x](const BarLayout& b) { return systemLeft + b.x + b.width >= x; });
    const BarLayout& layout = it == bars.cend() ? bars.back() : *it;
    if (layout.bar < 0 || layout.bar >= static_cast<int>(t->bars.size()))
        return std::nullopt;
    const long start = t->bars[static_cast<std::size_t>(layout.bar)].start;
    return std::make_pair(layout.bar, nearestTick(layout.beatX, x - systemLeft - layout.x, start));
}

void ScorePage::dragSelectTo(double widgetX, double widgetY)
{
    if (!dragSelecting || playbackTick >= 0)
        return;
    // The threshold applies only until a selection exists, so a drag can later return close to the
    // press point. With a drag distance of 10, moving 6 across and 3 down is still a click.
    if (!selectionActive) {
        const double moved = std::abs(widgetX - pressPosition.x()) + std::abs(widgetY - pressPosition.y());
        if (moved < QApplication::startDragDistance())
            return;
    }
    auto position = positionAt(widgetX, widgetY);
    if (!position)
        return;
    auto [bar, tick] = *position;
    if (wholeBarSelection) {
        const Bar& b = score->tracks[static_cast<std::size_t>(currentTrack)].bars[static_cast<std::size_t>(bar)];
        // In whole-bar mode the end snaps to the bar's last tick: start 960 and length 3840 give
        // 4799.
        tick = static_cast<long>(b.start) + b.length - 1;
    }
    // Mouse moves that stay on the same tick cause no repaint and no signal.
    if (!selectionActive || bar != selectionEndBar || tick != selectionEndTick) {
        selectionEndBar = bar;
        selectionEndTick = tick;
        selectionActive = true;
        update();
        emit selectionDragged();
    }
}

// A press on a mix table marker is swallowed, so cursor and selection survive until a double click
// opens it. Elsewhere the selection is dropped, and during playback the cursor still moves but no
// drag begins.
void ScorePage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (mixTableMarkerAt(pos.x(), pos.y()) >= 0) {
        event->accept();
        return;
    }
    clearSelection();
    update();
    const bool playing = playbackTick >= 0;
    if (!placeCursorAt(pos.x(), pos.y())) {
        if (!playing)
            emit cursorMoved();
        event->accept();
        return;
    }
    pressPosition = pos;
    // Anchor and end start out equal at the cursor, so this must follow placeCursorAt.
    // selectionActive is left for dragSelectTo to set.
    selectionAnchorBar = selectionEndBar = cursorBar;
    selectionAnchorTick = selectionEndTick = cursorTick();
    dragSelecting = !playing;
    emit cursorMoved();
    if (dragSelecting)
        emit dragStarted();
    event->accept();
}

void ScorePage::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const int marker = mixTableMarkerAt(pos.x(), pos.y());
    if (marker != hoveredMixTableMarker) {
        hoveredMixTableMarker = marker;
        setCursor(marker >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // A move event reports no button of its own, so the held buttons are tested.
    if (dragSelecting && (event->buttons() & Qt::LeftButton)) {
        dragSelectTo(pos.x(), pos.y());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ScorePage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (dragSelecting) {
        // The end is updated once more only for an existing selection; a plain click cannot turn
        // into one on release.
        if (selectionActive)
            dragSelectTo(event->position().x(), event->position().y());
        // Cleared before the signal, so receivers already see the drag as finished.
        dragSelecting = false;
        emit mouseReleased();
        event->accept();
        return;
    }
    emit mouseReleased();
    QWidget::mouseReleaseEvent(event);
}

// On a marker this opens the mix table; on a bar it selects the whole bar and keeps dragging
// active, so moving on with the button held extends the selection by whole bars. During playback
// it only places the cursor.
void ScorePage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF pos = event->position();
    const int marker = mixTableMarkerAt(pos.x(), pos.y());
    if (marker >= 0) {
        const MixTableMarker& m = mixTableMarkers[static_cast<std::size_t>(marker)];
        emit mixTableActivated(m.track, m.bar, m.voice, m.beat);
        event->accept();
        return;
    }
    if (!placeCursorAt(pos.x(), pos.y())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (playbackTick >= 0) {
        clearSelection();
        update();
        emit cursorMoved();
        event->accept();
        return;
    }
    const Bar& bar = score->tracks[static_cast<std::size_t>(currentTrack)].bars[static_cast<std::size_t>(cursorBar)];
    long end = static_cast<long>(bar.start) + bar.length - 1;
    // A beat may start past the nominal end of an overfull bar; the selection is stretched to
    // include its start.
    for (const Beat& beat : bar.beats)
        end = std::max(end, static_cast<long>(beat.start));
    selectionAnchorBar = selectionEndBar = cursorBar;
    selectionAnchorTick = bar.start;
    selectionEndTick = end;
    selectionActive = true;
    dragSelecting = true;
    wholeBarSelection = true;
    pressPosition = pos;
    update();
    emit cursorMoved();
    emit dragStarted();
    event->accept();
}

void ScorePage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (key == Qt::Key_Escape) {
        clearSelection();
        update();
        emit cursorMoved();
        event->accept();
        return;
    }
    // Shift with Left or Right is passed on even with Ctrl held, whereas other Ctrl or Alt
    // combinations go to the base class and so on to the parent widget.
    const bool shiftArrow = (modifiers & Qt::ShiftModifier) && !(modifiers & Qt::AltModifier)
                            && (key == Qt::Key_Left || key == Qt::Key_Right);
    if (!shiftArrow && (modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Without a listener the key is left to the base class instead of being accepted and lost.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ScorePage::keyPressed))) {
        QWidget::keyPressEvent(event);
        return;
    }
    emit keyPressed(key, modifiers);
    event->accept();
}

void ScorePage::contextMenuEvent(QContextMenuEvent* event)
{
    if (!score || score->tracks.empty() || !isSignalConnected(QMetaMethod::fromSignal(&ScorePage::contextMenuRequested))) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // An existing selection stays the target of the menu, and a menu opened from the keyboard
    // keeps the cursor where it is.
    if (!selectionActive && event->reason() == QContextMenuEvent::Mouse) {
        if (!placeCursorAt(event->pos().x(), event->pos().y())) {
            event->ignore();
            return;
        }
        // Sent before the menu request, so the owner knows the new cursor position when it builds
        // the menu.
        emit cursorMoved();
    }
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

bool ScorePage::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int marker = mixTableMarkerAt(help->pos().x(), help->pos().y());
        if (marker >= 0) {
            // The track name comes from the file: shown as plain text, never as markup.
            const QString text =
                QStringLiteral("Mix Table: ") + mixTableMarkers[static_cast<std::size_t>(marker)].text;
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), this);
            return true;
        }
        QToolTip::hideText();
    }
    return QWidget::event(event);
}

// No more mouse moves arrive once the pointer is outside, so the hover state has to be reset here.
void ScorePage::leaveEvent(QEvent* event)
{
    hoveredMixTableMarker = -1;
    setCursor(Qt::ArrowCursor);
    QToolTip::hideText();
    update();
    QWidget::leaveEvent(event);
}
