// The tempo-coefficient button and its entries, and the starting-tempo
// button's text.

#include "playback/transport.h"

#include "score/timeline.h"
#include "view/scorepage.h"

#include <QAction>

#include <algorithm>
#include <cmath>

namespace tavlo::midi {

namespace {

// Action ids are this prefix followed by the percent, as in Tempo_Coefficient75; the bare prefix
// is no entry.
constexpr char coefficientPrefix[] = "Tempo_Coefficient";

}  // namespace

void Transport::updateTempoCoefficient()
{
    QAction* toggle = host->tempoCoefficientToggle();
    if (!toggle)
        return;
    toggle->setText(QStringLiteral("x %1").arg(coefficientPercent / 100.0, 0, 'f', 2));
    host->fitTextButtons();
    const QString prefix = QLatin1String(coefficientPrefix);
    const QHash<QString, QAction*>& actions = host->playbackActions();
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        const QString& id = it.key();
        if (!id.startsWith(prefix) || id == prefix)
            continue;
        bool ok = false;
        int percent = id.mid(prefix.size()).toInt(&ok, 10);
        // A suffix that is no number counts as 0 percent, so it is checked only if the coefficient
        // is 0 too.
        if (!ok)
            percent = 0;
        it.value()->setChecked(percent == coefficientPercent);
    }
    // During playback the new coefficient also needs a resequence, which is left to the timer
    // instead of being run inside this call.
    if (playing)
        delayedResequenceTimer.start(0);
}

void Transport::updateStartingTempoButton()
{
    const ScorePage* scorePage = host->playedPage();
    if (!host->playedScore() || !scorePage)
        return;
    // The tempo curve runs on score ticks, so a playback tick is mapped back first; when stopped,
    // the cursor decides.
    const long tick = playing ? long(runTimeline.scoreTick(playbackTick)) : scorePage->cursorTick();
    const double value = scorePage->mixChangeTimeline().tempo.valueAt(tick);
    // A value that is not finite can't be rounded to an int and falls back to 120.
    const int tempo = std::clamp(std::isfinite(value) ? roundAway(value) : 120, 1, 1000);
    QAction* action = host->playbackActions().value(QStringLiteral("Tempo_StartingTempo"));
    if (!action)
        return;
    const QString text = QString::number(tempo);
    // An unchanged tempo stops here, so repeated calls don't refresh the display.
    if (action->iconText() == text)
        return;
    action->setIconText(text);
    host->showStartingTempo(text);
}

}  // namespace tavlo::midi
