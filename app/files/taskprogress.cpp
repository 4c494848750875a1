/*
 * Shows the session's running load or save as a progress bar with a Cancel button, and hides
 * itself when the session is idle. refresh() reads the flags, counts and stop request from the
 * session when its busy state changes or a cancel is asked for; between those, the progress
 * signals only move the bar. The button and Escape lead to the same cancel().
 */
#include "files/taskprogress.h"

#include "files/scoresession.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace tavlo::files {

namespace {

constexpr int kBarWidthPx = 160;

}  // namespace

ScoreTaskProgress::ScoreTaskProgress(ScoreSession& owner, QWidget* parent)
    : QWidget(parent)
    , session(owner)
{
    setObjectName(QStringLiteral("ScoreTaskProgress"));
    // The status bar would hand a message's room to the button.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("ScoreTaskProgressBar"));
    bar->setFixedWidth(kBarWidthPx);
    bar->setRange(0, 0);
    layout->addWidget(bar);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("ScoreTaskCancel"));
    // A click on Cancel leaves the keyboard focus where it was.
    cancelButton->setFocusPolicy(Qt::NoFocus);
    cancelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &ScoreTaskProgress::cancel);
    // Active only while a load runs: otherwise Escape goes to the page.
    escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &ScoreTaskProgress::cancel);

    connect(&session, &ScoreSession::busyChanged, this, &ScoreTaskProgress::refresh);
    connect(&session, &ScoreSession::loadProgress, this, &ScoreTaskProgress::showProgress);
    connect(&session, &ScoreSession::saveProgress, this, &ScoreTaskProgress::showProgress);
    // The session may already be busy when the widget is built, and no signal would tell of it.
    refresh();
}

void ScoreTaskProgress::refresh()
{
    // Takes back the text that an earlier cancel left on the bar.
    bar->setFormat(QStringLiteral("%p%"));
    escape->setEnabled(session.isLoading());
    if (session.isLoading()) {
        cancelButton->setVisible(true);
        cancelButton->setEnabled(!session.loadCancelRequested());
        showProgress(session.loadBarsRead(), session.loadBarCount());
        if (session.loadCancelRequested())
            bar->setFormat(QStringLiteral("Cancelling…"));
    } else if (session.isSaving()) {
        cancelButton->setVisible(true);
        cancelButton->setEnabled(!session.saveCancelRequested());
        showProgress(session.saveStepsDone(), session.saveStepCount());
        if (session.saveCancelRequested())
            bar->setFormat(QStringLiteral("Cancelling…"));
    } else {
        cancelButton->setVisible(false);
        bar->setRange(0, 0);
    }
    setVisible(session.busy());
}

// Serves saves too, whose counts are steps: a save of 100 bars runs to 200.
void ScoreTaskProgress::showProgress(int barsRead, int barCount)
{
    // A report may arrive once the task is over; the bar then stays as refresh() left it.
    if (!session.busy())
        return;
    if (barCount <= 0) {
        // An empty range makes QProgressBar show activity without a percentage, for a total not
        // yet known.
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, barCount);
    // QProgressBar ignores a value outside its range, so 210 of 200 is shown as 200 instead of
    // leaving the bar behind.
    bar->setValue(std::clamp(barsRead, 0, barCount));
}

void ScoreTaskProgress::cancel()
{
    // A second click or Escape does nothing while the first request is pending. The widget stays
    // visible until the session is no longer busy.
    if (session.isLoading() && !session.loadCancelRequested()) {
        session.cancelLoad();
        // What was read so far is freed before the load reports its end.
        refresh();
    } else if (session.isSaving() && !session.saveCancelRequested()) {
        session.cancelSave();
        refresh();
    }
}

}  // namespace tavlo::files
