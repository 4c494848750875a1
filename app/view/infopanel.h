#pragma once

// One label of the status bar under the score, with room for a status
// indicator at its left and a thin separator at its right edge.

#include <QLabel>
#include <QList>

#include <functional>

class QStatusBar;

class InformationPanel : public QLabel {
    Q_OBJECT

public:
    explicit InformationPanel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    int indicator = 0;  // 0 none, 1 warning triangle, 2 green dot
    bool separator = true;
    std::function<void(QMouseEvent* event)> doubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

namespace tavlo {

// The eight panels of the status bar, in order: "StatusPage",
// "StatusPosition", "StatusBarValidity", "StatusMeter", "StatusTime",
// "StatusChord", "StatusTrack", "StatusTitle"; added to `statusBar` when given.
QList<InformationPanel*> createStatusPanels(QWidget* parent, QStatusBar* statusBar = nullptr);

}  // namespace tavlo
