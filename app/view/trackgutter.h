#pragma once

// The column left of the score that names each row of the horizontal
// multitrack view, and the include/exclude buttons of the track table.

#include <QFont>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <set>

class QTableWidget;
class ScorePage;
class QScrollArea;

namespace tavlo {
struct Score;
}

class TrackLabelGutter : public QWidget {
    Q_OBJECT

public:
    explicit TrackLabelGutter(QWidget* parent = nullptr);

    // Track of the row at gutter height y, or -1.
    int trackAt(double y) const;
    QFont labelFont() const;
    void updateWidth();

    ScorePage* page = nullptr;
    QScrollArea* scrollArea = nullptr;
    std::function<void(int track)> trackClicked;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Layout y to gutter pixels.
    double mapY(double y) const;
};

// Checked: the track takes part in the multitrack view.
class TrackVisibilityButton : public QToolButton {
    Q_OBJECT

public:
    explicit TrackVisibilityButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace tavlo {

// The colour that marks a track: its document record's "color" (r, g, b held
// to 0..255, defaults 80, 130, 190), else a hue stepped by 67 degrees per track.
QColor trackHighlightColour(const Score* score, int track);

// Rebuilds column 0 of the track table: visibility buttons in the multitrack
// view (named "MultitrackTrack_<row>"), row numbers outside it.
void updateMultitrackColumn(QTableWidget& trackTable, int overviewRowHeight, bool multitrackView,
                            const std::set<int>& hiddenTracks);

}  // namespace tavlo
