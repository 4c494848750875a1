#pragma once

// The tracks-by-bars overview in the lower pane: one cell per track and bar,
// tinted where the bar holds notes, with the current track, the cursor or
// playhead bar and the selection marked.

#include <QColor>
#include <QList>
#include <QTableWidget>

#include <functional>
#include <vector>

class MarkerHeader;
class QWidget;
class ScorePage;

namespace tavlo {
struct Score;
}

class TrackOverview : public QTableWidget {
    Q_OBJECT

public:
    using ColourOf = std::function<QColor(int track)>;

    explicit TrackOverview(QWidget* parent = nullptr);

    // Rebuilds the content flags and colours from the score (null allowed).
    void setScore(const tavlo::Score* score, const ColourOf& colourOf);
    // After bar `bar` was inserted into (true) or removed from (false) every
    // track; falls back to the full rebuild when the rows do not fit.
    void updateBarAt(int bar, bool inserted, const ColourOf& colourOf);
    // Recomputes one flag after an edit of one bar and repaints its cell.
    void refreshCell(int track, int bar);
    // The bar holds a beat of status 1 with at least one note.
    bool barHasNotes(int track, int bar) const;
    // Scrolls the cell of (track, bar) into view and further on, so that half
    // of max(a fifth of the viewport, 5 cells) stays visible right of it;
    // nothing for a cell outside the table.
    void scrollAheadTo(int track, int bar);

    const tavlo::Score* score = nullptr;
    std::vector<std::vector<bool>> hasNotes;
    QList<QColor> trackColors;
    int rowHeight = 24;
    std::function<void(int track, int bar)> cellClicked;
    MarkerHeader* markerHeader = nullptr;
    int playheadBar = -1;
    int currentTrackRow = 0;
    int cursorBar = 0;
    int selectionTrack = -1;
    int selectionFirstBar = -1;
    int selectionLastBar = -1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
};

namespace tavlo {

// The overview's tool tip for a cell as plain text: track name, bar number,
// content and, for a bar whose durations were wrong in the file, a warning.
QString overviewCellText(const Score& score, int track, int bar);

// Copies the score view's current track, cursor bar and selection (none
// when the view has none) into the overview; repaints when one changed.
void followScorePage(TrackOverview& overview, const ScorePage& page);

// Lines the overview's rows up with the track table beside it: the bar-number
// band as high as the table's header, the marker strip (only while there are
// markers) matched by the spacer above the table, rows equally high.
void alignTrackOverview(const QTableWidget& table, TrackOverview& overview, QWidget* markerGap);

}  // namespace tavlo
