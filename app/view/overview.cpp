/*
 * Shows a score as a grid of tracks by bars. setScore caches one content flag per cell, and
 * updateBarAt and refreshCell keep those flags in step with edits, so paintEvent draws from the
 * cache without reading the score. followScorePage copies cursor and selection into public fields
 * that the same paint pass reads. The score is held as a plain pointer and read again by refreshes
 * and tool tips, so it has to outlive its use here or be replaced through setScore.
 */
#include "view/overview.h"

#include "model/score.h"
#include "view/markerheader.h"
#include "view/scorepage.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

using tavlo::Score;

namespace {

// Rests do not count: a beat needs status 1 and at least one note. A null score or an index
// outside the score yields false, so callers may pass table positions unchecked.
bool computeHasNotes(const Score* score, int track, int bar)
{
    if (!score || track < 0 || track >= static_cast<int>(score->tracks.size()))
        return false;
    const auto& bars = score->tracks[static_cast<std::size_t>(track)].bars;
    if (bar < 0 || bar >= static_cast<int>(bars.size()))
        return false;
    for (const tavlo::Beat& beat : bars[static_cast<std::size_t>(bar)].beats)
        if (beat.status == 1 && !beat.notes.empty())
            return true;
    return false;
}

}  // namespace

namespace tavlo {

// Indexes the score without range checks, so the caller must have validated both numbers, as
// viewportEvent does.
QString overviewCellText(const Score& score, int track, int bar)
{
    const Track& t = score.tracks[static_cast<std::size_t>(track)];
    const Bar& b = t.bars[static_cast<std::size_t>(bar)];
    // The arg call binds to the literal alone, so a percent sign in the track name is not taken
    // for a placeholder. Bars count from 0 internally and from 1 in the text, so bar 0 reads "Bar
    // 1".
    QString text = QString::fromStdString(t.name) + QStringLiteral(" - Bar %1 - ").arg(bar + 1)
                   + (computeHasNotes(&score, track, bar) ? QStringLiteral("Notes") : QStringLiteral("Empty / rests"));
    // The warning disappears once editedBadDuration is set, even if badDuration stays set.
    if (b.badDuration && !b.editedBadDuration)
        text += QStringLiteral(" - Illegal bar duration");
    return text;
}

void followScorePage(TrackOverview& overview, const ScorePage& page)
{
    // With no active selection all three values stay -1, which equals the overview's initial state
    // and makes paintEvent skip the selection.
    int track = -1;
    int first = -1;
    int last = -1;
    if (page.selection().active) {
        track = page.editCursor().track;
        // The anchor may lie after the end: anchor 7 and end 3 give the range 3 to 7, which the
        // paint loop needs in ascending order.
        first = std::min(page.selection().anchorBar, page.selection().endBar);
        last = std::max(page.selection().anchorBar, page.selection().endBar);
    }
    // Compares all five values before storing them, so a call that changes nothing causes no
    // repaint.
    if (overview.currentTrackRow == page.editCursor().track && overview.cursorBar == page.editCursor().bar
        && overview.selectionTrack == track && overview.selectionFirstBar == first
        && overview.selectionLastBar == last)
        return;
    overview.currentTrackRow = page.editCursor().track;
    overview.cursorBar = page.editCursor().bar;
    overview.selectionTrack = track;
    overview.selectionFirstBar = first;
    overview.selectionLastBar = last;
    overview.viewport()->update();
}

void alignTrackOverview(const QTableWidget& table, TrackOverview& overview, QWidget* markerGap)
{
    MarkerHeader* header = overview.markerHeader;
    const int band = table.horizontalHeader()->height();
    // The header's total height is the band plus the strip: a band of 30 gives 49 with markers and
    // 30 without. The gap widget below gets the same strip height, which keeps the two tables
    // level.
    if (header) {
        header->markerStripHeight = header->markers.isEmpty() ? 0 : 19;
        header->barNumberHeight = band;
        header->setFixedHeight(band + header->markerStripHeight);
    }
    if (markerGap)
        markerGap->setFixedHeight(header ? header->markerStripHeight : 0);
    const int rowHeight = table.verticalHeader()->defaultSectionSize();
    overview.rowHeight = rowHeight;
    overview.verticalHeader()->setDefaultSectionSize(rowHeight);
    // Rows that the track table does not have fall back to its default section size.
    for (int r = 0; r < overview.rowCount(); ++r)
        overview.setRowHeight(r, r < table.rowCount() ? table.rowHeight(r) : rowHeight);
}

}  // namespace tavlo

// Every column is fixed at 24 pixels by equal minimum, maximum and default sizes. The height of 35
// holds until alignTrackOverview sets one from the neighbouring table.
TrackOverview::TrackOverview(QWidget* parent) : QTableWidget(parent)
{
    markerHeader = new MarkerHeader(this);
    markerHeader->setFixedHeight(35);
    markerHeader->setHighlightSections(false);
    QFont headerFont = font();
    headerFont.setWeight(QFont::Normal);
    markerHeader->setFont(headerFont);
    markerHeader->setSectionsClickable(true);
    markerHeader->setSectionResizeMode(QHeaderView::Fixed);
    markerHeader->setMinimumSectionSize(24);
    markerHeader->setMaximumSectionSize(24);
    markerHeader->setDefaultSectionSize(24);
    markerHeader->setSectionsMovable(false);
    setHorizontalHeader(markerHeader);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(24);
    verticalHeader()->setMaximumSectionSize(24);
    verticalHeader()->setDefaultSectionSize(24);
}

bool TrackOverview::barHasNotes(int track, int bar) const
{
    return computeHasNotes(score, track, bar);
}

// A null score leaves flags and colours empty, so cells are then painted without a tint. An empty
// colourOf stores an invalid colour per track, keeping trackColors as long as hasNotes.
void TrackOverview::setScore(const Score* newScore, const ColourOf& colourOf)
{
    score = newScore;
    for (auto& row : hasNotes)
        row.clear();
    hasNotes.clear();
    trackColors.clear();
    if (score) {
        const int tracks = static_cast<int>(score->tracks.size());
        hasNotes.resize(static_cast<std::size_t>(tracks));
        for (int t = 0; t < tracks; ++t) {
            trackColors.append(colourOf ? colourOf(t) : QColor());
            auto& row = hasNotes[static_cast<std::size_t>(t)];
            const int bars = static_cast<int>(score->tracks[static_cast<std::size_t>(t)].bars.size());
            row.resize(static_cast<std::size_t>(bars));
            for (int b = 0; b < bars; ++b)
                row[static_cast<std::size_t>(b)] = computeHasNotes(score, t, b);
        }
    }
    viewport()->update();
}

// Expects the score to be changed already, because it checks against the new bar count and reads
// the inserted bar from the score. Colours are only refreshed when it falls back to setScore.
void TrackOverview::updateBarAt(int bar, bool inserted, const ColourOf& colourOf)
{
    if (!score || hasNotes.size() != score->tracks.size() || bar < 0) {
        setScore(score, colourOf);
        return;
    }
    if (hasNotes.empty()) {
        viewport()->update();
        return;
    }
    const std::size_t b = static_cast<std::size_t>(bar);
    const long long count = score->barCount;
    for (const auto& row : hasNotes) {
        const long long length = static_cast<long long>(row.size());
        // With barCount 10 after an insertion, each row must still hold 9 flags; after a removal,
        // 11. Insertion allows bar to equal the row length, which appends, while removal needs an
        // existing flag.
        const bool fits = inserted ? (length >= bar && length == count - 1) : (length > bar && length == count + 1);
        if (!fits) {
            setScore(score, colourOf);
            return;
        }
    }
    // Runs only after all rows passed the check, so a mismatch cannot leave some rows shifted and
    // others not.
    for (std::size_t t = 0; t < hasNotes.size(); ++t) {
        auto& row = hasNotes[t];
        if (inserted)
            row.insert(row.begin() + static_cast<std::ptrdiff_t>(b), computeHasNotes(score, static_cast<int>(t), bar));
        else
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(b));
    }
    viewport()->update();
}

void TrackOverview::scrollAheadTo(int track, int bar)
{
    if (track < 0 || bar < 0 || track >= rowCount() || bar >= columnCount())
        return;
    const QModelIndex cell = model()->index(track, bar);
    // The cell has to be made visible first, because visualRect below depends on the scroll
    // position this call leaves.
    scrollTo(cell, QAbstractItemView::EnsureVisible);
    const int w = viewport()->width();
    // With a viewport of 800 and rowHeight 24 the margin is max(160, 120) / 2 = 80, so the edge is
    // 720. A cell whose right side is at 799 moves the scroll bar on by 79.
    const int edge = w - std::max(w / 5, 5 * rowHeight) / 2;
    const QRect rect = visualRect(cell);
    if (rect.isValid() && rect.right() > edge)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + rect.right() - edge);
}

// Touches only flags that exist already; a position outside the cached rows is ignored rather than
// added.
void TrackOverview::refreshCell(int track, int bar)
{
    if (track < 0 || track >= static_cast<int>(hasNotes.size()) || bar < 0)
        return;
    auto& row = hasNotes[static_cast<std::size_t>(track)];
    if (bar >= static_cast<int>(row.size()))
        return;
    row[static_cast<std::size_t>(bar)] = computeHasNotes(score, track, bar);
    viewport()->update(visualRect(model()->index(track, bar)));
}

void TrackOverview::mousePressEvent(QMouseEvent* event)
{
    // The base class handles the press first, so its own selection and current cell are updated
    // before the callback runs. This cellClicked is the std::function member, which hides the
    // signal of the same name and may be empty.
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !cellClicked)
        return;
    const QPointF p = event->position();
    const QModelIndex index = indexAt(QPoint(tavlo::roundAway(p.x()), tavlo::roundAway(p.y())));
    if (index.isValid() && index.row() >= 0 && index.column() >= 0)
        cellClicked(index.row(), index.column());
}

bool TrackOverview::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && score) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const int t = index.row();
        const int b = index.column();
        // Checks against the score as well as the table, since overviewCellText would otherwise
        // index past its vectors. Other positions fall through to the base class.
        if (index.isValid() && t >= 0 && t < static_cast<int>(score->tracks.size()) && b >= 0
            && b < static_cast<int>(score->tracks[static_cast<std::size_t>(t)].bars.size())) {
            // Track names come from the file: never let Qt read them as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tavlo::overviewCellText(*score, t, b)),
                               viewport());
            return true;
        }
    }
    return QTableWidget::viewportEvent(event);
}

// The base class sets the scroll range itself, so the extension must follow it. The extra margin
// is the same expression as in scrollAheadTo; if the two differed, the last bars could not be
// scrolled as far as that method asks. Width 800 and length 2400 give a maximum of 1600 + 80 =
// 1680.
void TrackOverview::updateGeometries()
{
    QTableWidget::updateGeometries();
    const int length = horizontalHeader()->length();
    const int width = viewport()->width();
    if (length > width)
        horizontalScrollBar()->setMaximum((length - width) + std::max(width / 5, 5 * rowHeight) / 2);
}

void TrackOverview::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    const QRect exposed = event->rect();
    QHeaderView* columns = horizontalHeader();
    QHeaderView* rowsHeader = verticalHeader();
    const int columnCount = this->columnCount();
    const int rowCount = this->rowCount();
    if (columnCount <= 0 || rowCount <= 0)
        return;
    // logicalIndexAt returns -1 beyond the last section. At the left or top edge that means no
    // cell is exposed; at the right or bottom edge the range simply ends at the last column or
    // row.
    const int firstColumn = columns->logicalIndexAt(exposed.left());
    if (firstColumn < 0)
        return;
    int lastColumn = columns->logicalIndexAt(exposed.right());
    if (lastColumn < 0)
        lastColumn = columnCount - 1;
    const int firstRow = rowsHeader->logicalIndexAt(exposed.top());
    if (firstRow < 0)
        return;
    int lastRow = rowsHeader->logicalIndexAt(exposed.bottom());
    if (lastRow < 0)
        lastRow = rowCount - 1;

    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    const QPalette& pal = palette();
    const bool light = pal.color(QPalette::Window).lightness() > 127;
    const QColor currentBackground = light ? QColor(216, 220, 224) : QColor(82, 85, 90);
    const QColor glossTop(255, 255, 255, light ? 20 : 22);
    const QColor glossBottom(0, 0, 0, light ? 30 : 36);

    auto cellRect = [&](int row, int column) {
        // The qualified call is needed because the rowHeight field hides the method of that name.
        return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column),
                     QTableView::rowHeight(row));
    };
    for (int r = firstRow; r <= lastRow; ++r) {
        QColor background = pal.color(QPalette::Base);
        // The current track's colour takes precedence over the alternating one.
        if (r == currentTrackRow)
            background = currentBackground;
        else if (alternatingRowColors() && r % 2 == 1)
            background = pal.color(QPalette::AlternateBase);
        const bool rowKnown = r < static_cast<int>(hasNotes.size());
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const QRect cell = cellRect(r, c);
            if (!cell.isValid() || !cell.intersects(exposed))
                continue;
            painter.fillRect(cell, background);
            // The table may have more rows or columns than there are cached flags; such cells get
            // background and gloss only.
            const bool notes = rowKnown && c < static_cast<int>(hasNotes[static_cast<std::size_t>(r)].size())
                               && hasNotes[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // right() is left() plus width minus 1, so this asks for at least 5 pixels each way.
            // The inset of 2 per side then leaves at least 1 pixel of colour.
            if (notes && cell.right() - cell.left() > 3 && cell.bottom() - cell.top() > 3) {
                const QColor colour = r < trackColors.size() ? trackColors[r] : QColor();
                painter.fillRect(cell.adjusted(2, 2, -2, -2), colour);
            }
            QLinearGradient gloss(cell.topLeft(), cell.bottomRight());
            gloss.setColorAt(0, glossTop);
            gloss.setColorAt(1, glossBottom);
            painter.fillRect(cell, gloss);
        }
        const QRect last = cellRect(r, columnCount - 1);
        const int restLeft = last.x() + last.width();
        if (restLeft < viewport()->width())
            painter.fillRect(QRect(restLeft, last.y(), viewport()->width() - restLeft, last.height()), background);
    }

    // Difference mode with white inverts what is already painted, a channel of 200 becoming 55, so
    // the cells must be drawn before. The range is cut to the exposed columns, and save and
    // restore keep the mode from reaching the marker below.
    if (selectionTrack >= 0 && selectionTrack < rowCount) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        const int from = std::max(firstColumn, selectionFirstBar);
        const int to = std::min(lastColumn, selectionLastBar);
        for (int c = from; c <= to; ++c)
            painter.fillRect(cellRect(selectionTrack, c).adjusted(1, 1, -1, -1), Qt::white);
        painter.restore();
    }

    // A playhead bar of 0 or more replaces the cursor bar. A cell of 24 by 24 gets a 12-pixel
    // square starting 6 pixels in; small cells get at least 5 pixels.
    const int markerColumn = playheadBar >= 0 ? playheadBar : cursorBar;
    if (currentTrackRow >= 0 && currentTrackRow < rowCount && markerColumn >= 0 && markerColumn < columnCount) {
        const QRect cell = cellRect(currentTrackRow, markerColumn);
        const int side = std::max(std::min(cell.width(), cell.height()) / 2, 5);
        const QPoint centre(cell.x() + cell.width() / 2, cell.y() + cell.height() / 2);
        painter.fillRect(QRect(centre.x() - side / 2, centre.y() - side / 2, side, side), Qt::black);
    }
}
