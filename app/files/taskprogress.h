#pragma once

// The status-bar strip of a running load or save: a progress bar (the share
// of bars read, or of bars written and verified; busy before the task's first
// report) and a Cancel button. Escape cancels a load too, never a save.
// Hidden while the session is idle.

#include <QWidget>

class QProgressBar;
class QPushButton;
class QShortcut;

namespace tavlo::files {

class ScoreSession;

class ScoreTaskProgress : public QWidget {
    Q_OBJECT

public:
    ScoreTaskProgress(ScoreSession& session, QWidget* parent = nullptr);

private:
    void refresh();
    void showProgress(int barsRead, int barCount);
    void cancel();

    ScoreSession& session;
    QProgressBar* bar = nullptr;
    QPushButton* cancelButton = nullptr;
    QShortcut* escape = nullptr;
};

}  // namespace tavlo::files
