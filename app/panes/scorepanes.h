#pragma once

// The vertical splitter between the score and the track panel, its grab bar,
// the score's scroll area (Control + wheel zooms) and the track panel sizing.

#include "view/pagenavigation.h"

#include <QRect>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>

#include <functional>
#include <utility>

class QTableView;
class QTableWidget;
class TrackOverview;

namespace tavlo {
struct Score;
}

class ScorePaneSplitter : public QSplitter {
    Q_OBJECT

public:
    explicit ScorePaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
    explicit ScorePaneSplitter(QWidget* parent = nullptr);

    std::function<void()> fitRequested;

protected:
    QSplitterHandle* createHandle() override;
};

class ScorePaneHandle : public QSplitterHandle {
    Q_OBJECT

public:
    ScorePaneHandle(Qt::Orientation orientation, QSplitter* parent);

    // The band that can be grabbed: at most 348 pixels wide, centred, 2 pixels
    // in from the top and bottom.
    static QRect gripRect(int width, int height);
    QRect grip() const { return gripRect(width(), height()); }

    bool hovered = false;
    bool dragging = false;
    std::function<void()> fitRequested;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateHover(const QPointF& position);
    bool inGrip(const QPointF& position) const;
};

class ScoreScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit ScoreScrollArea(QWidget* parent = nullptr);

    int wheelRemainder = 0;
    std::function<void()> resized;
    std::function<void(int steps)> zoomSteps;

    // Scrolls this area after the score page it shows.
    tavlo::ScoreNavigator& navigator() { return navigator_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    tavlo::ScoreNavigator navigator_{*this};
};

namespace tavlo {

// The most of the splitter's height that fitting gives the lower pane, in
// tenths: the score keeps the larger part however many tracks there are.
inline constexpr int lowerPaneShareTenths = 4;

// Sizes (score pane, lower pane) for a splitter of `splitterHeight` with a
// handle of `handleWidth` when the lower pane wants `wanted` pixels: the
// score keeps at least 180 pixels while there is room for it, and the lower
// pane gets at most four tenths of the height (at least 1 pixel unless it
// wants none). Dragging the handle can still make it larger.
std::pair<int, int> fitPaneSizes(int splitterHeight, int handleWidth, int wanted);

// Fits the lower pane to the track table: finds the splitter named
// "ScorePaneSplitter" below `window` and sets its sizes. Does nothing without
// the splitter, without a score or when the splitter has no height. Returns
// whether the sizes were set.
bool fitScorePanes(QWidget* window, bool scoreLoaded, const QTableView* trackTable, const TrackOverview* overview);

// The widgets the track panel size reaches (any may be null).
struct TrackPanelWidgets {
    QTableWidget* trackTable = nullptr;
    TrackOverview* overview = nullptr;
    // Sets the piano roll's label column to the given width (the piano roll
    // lies above this folder, so the caller hands over the call).
    std::function<void(int width)> setLabelColumnWidth;
    QWidget* markerGap = nullptr;  // the spacer "TrackMarkerGap" above the table
};

struct TrackPanelSize {
    int rowHeight = 24;
    int labelColumnWidth = 150;
};

// Row height and piano-roll label column of a "View/TimelineSize" value
// (clamped to 0..2).
TrackPanelSize trackPanelSize(int timelineSize);

// n scaled by rowHeight / 24, rounded half away from zero.
int scaledPanelValue(int n, int rowHeight);

// Applies "View/TimelineSize" to the track panel: fonts, column widths, row
// heights, header heights and the style properties "HandleWidth" and
// "ThumbPixels". When the row height differs from `previousRowHeight`, `fit`
// is posted with a zero-delay timer. Returns the new row height.
int applyTrackPanelSize(const TrackPanelWidgets& widgets, int timelineSize, const QFont& windowFont,
                        bool multitrackView, int previousRowHeight, const std::function<void()>& fit);

// The track table beside the overview, named "TrackMixer": "#", "Name",
// "S", "M", "Port", "Ch1", "Ch2", "Instrument", "Volume", "Pan"; solo and
// mute tool buttons in columns 2 and 3, volume and pan sliders in 8 and 9.
QTableWidget* createTrackMixer(const Score* score, QWidget* parent = nullptr);

}  // namespace tavlo
