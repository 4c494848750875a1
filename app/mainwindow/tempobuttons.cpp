// The tempo-coefficient button, the starting-tempo buttons, the widths of
// the toolbars' text buttons and the keyboard scales dialog.

#include "mainwindow/mainwindow.h"

#include "score/timeline.h"
#include "dialogs/scalesdialog.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAction>
#include <QFontMetrics>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The action with exactly this id is skipped in the loop below; longer ids carry their percentage
// after it.
constexpr char coefficientPrefix[] = "Tempo_Coefficient";

}  // namespace

void MainWindow::updateTempoCoefficient()
{
    if (!actionRegistry.tempoCoefficientToggle)
        return;
    // The coefficient is kept in percent: 75 is shown as "x 0.75". The buttons are fitted
    // afterwards because the text's width may have changed.
    actionRegistry.tempoCoefficientToggle->setText(QStringLiteral("x %1").arg(tempoCoefficient / 100.0, 0, 'f', 2));
    fitToolbarTextButtons();
    const QString prefix = QLatin1String(coefficientPrefix);
    for (auto it = actionRegistry.actions.cbegin(); it != actionRegistry.actions.cend(); ++it) {
        const QString& id = it.key();
        if (!id.startsWith(prefix) || id == prefix)
            continue;
        bool ok = false;
        // "Tempo_Coefficient50" gives 50, and that action is checked only while the coefficient is
        // 50. A remainder that is not a number counts as 0.
        int percent = id.mid(prefix.size()).toInt(&ok, 10);
        if (!ok)
            percent = 0;
        it.value()->setChecked(percent == tempoCoefficient);
    }
    // Zero delay moves the work to the event loop, so several changes in a row restart one timer
    // instead of each resequencing at once.
    if (transport.playing)
        transport.resequenceTimer.start(0);
}

// The toggled state is ignored: text and check marks are derived again from tempoCoefficient.
void MainWindow::onTempoCoefficientToggled(bool)
{
    updateTempoCoefficient();
}

void MainWindow::updateStartingTempoButton()
{
    if (!session.score || !scorePage)
        return;
    // Shows the tempo at the playhead while playing and at the cursor otherwise, both as score
    // ticks.
    const long tick = transport.playing ? long(transport.playbackTimeline.scoreTick(transport.playbackTick)) : scorePage->cursorTick();
    const double value = scorePage->mixTimeline.tempo.valueAt(tick);
    // The finite test comes before rounding because NaN and infinity have no integer value; they
    // become 120. The clamp then turns 1500 into 1000 and 0 into 1.
    const int tempo = std::clamp(std::isfinite(value) ? tavlo::roundAway(value) : 120, 1, 1000);
    QAction* action = actionRegistry.actions.value(QStringLiteral("Tempo_StartingTempo"));
    if (!action)
        return;
    const QString text = QString::number(tempo);
    // updatePlayhead() calls this again and again during playback, so an unchanged number returns
    // before the buttons are touched and fitted.
    if (action->iconText() == text)
        return;
    action->setIconText(text);
    for (QToolButton* button : std::as_const(actionRegistry.tempoButtons))
        button->setText(text);
    fitToolbarTextButtons();
}

void MainWindow::fitToolbarTextButtons()
{
    for (QToolButton* button : std::as_const(actionRegistry.textButtons)) {
        const QFontMetrics metrics(button->font());
        QAction* action = button->defaultAction();
        if (button->objectName() == QLatin1String("TempoCoefficientButton")) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The fixed width follows the current text, which is why updateTempoCoefficient()
            // calls this after each change.
            button->setFixedWidth(metrics.horizontalAdvance(button->text()) + 22);
        } else if (action && action->objectName() == QLatin1String("Note_SoundDuration")) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setText(action->text());
            // The text is set first since the size hint depends on it. The larger of the two
            // widths wins, so neither the padding nor the style's own needs are cut.
            button->setFixedWidth(std::max(metrics.horizontalAdvance(action->text()) + 24, button->sizeHint().width()));
        } else if (action && action->objectName() == QLatin1String("Tempo_StartingTempo")) {
            // Sized for "1000", the largest tempo updateStartingTempoButton() shows, so the
            // toolbar does not shift when the tempo goes from 99 to 100.
            button->setFixedWidth(button->iconSize().width() + metrics.horizontalAdvance(QStringLiteral("1000")) + 12);
        }
    }
}

void MainWindow::showKeyboardScales()
{
    if (!session.score || session.loading || session.saving)
        return;
    const int t = scorePage->currentTrack;
    const tavlo::Json& tracks = tavlo::trackList(session.score->document);
    // The sign is tested before the cast, as -1 would become a huge index. A track out of range
    // gives the dialog an empty object.
    const tavlo::Json track = t >= 0 && size_t(t) < tracks.size() ? tracks[size_t(t)] : tavlo::Json::object();
    {
        tavlo::dialogs::Scales dialog(track, this);
        // The current scale is selected before onScaleChanged is assigned, so this first choice
        // cannot come back through setKeyboardScale().
        dialog.select(instrumentPanes.scaleRoot(), instrumentPanes.scaleType());
        tavlo::dialogs::Scales* scales = &dialog;
        dialog.onScaleChanged = [this, scales] { setKeyboardScale(scales->currentRoot(), scales->scaleIndex); };
        // The detection dialog runs inside this one's exec(), so the captured pointer to the local
        // dialog is still valid when a found scale is handed back.
        dialog.onDetect = [this, scales] {
            openIntelligentScaleDetection([scales](int root, int scale) { scales->select(root, scale); });
        };
        dialog.onPlayNotes = [this](const QList<int>& pitches) { auditionScale(pitches); };
        dialog.onStopNotes = [this] { stopPreview(); };
        dialog.exec();
        // The callbacks must not outlive the dialog's run.
        dialog.onStopNotes = nullptr;
    }
    // Ends a scale that is still sounding when the dialog closes.
    transport.previewPlayer.stop();
}

void MainWindow::stopPreview()
{
    transport.previewPlayer.stop();
}
