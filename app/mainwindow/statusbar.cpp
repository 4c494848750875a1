// The information bar: page, bar, beats, bar state, time, chord, track and
// title of the cursor position; the playhead follower and the marker row of
// the track overview.

#include "mainwindow/statusbar.h"

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "panes/scorepanes.h"
#include "pianoroll/pianorollview.h"
#include "playback/playedbar.h"
#include "view/infopanel.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/playheadfollow.h"
#include "view/scorepage.h"
#include "view/songmarkers.h"
#include "view/statustext.h"

#include <QFontMetrics>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QScrollBar>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavlo {

void prepareStatusBar(QStatusBar& bar)
{
    bar.setSizeGripEnabled(false);
    bar.setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
}

namespace {

// Follows the status bar's message and the information bar's geometry.
// The information bar's right edge stays where the items after it put it;
// only its left edge moves, so one fit is a fixed point.
class MessageRoom : public QObject {
public:
    // Being a child of the status bar, the object is destroyed together with it and needs no other
    // owner.
    MessageRoom(QStatusBar& bar, QWidget& informationBar) : QObject(&bar), bar_(&bar), information_(&informationBar)
    {
        // Two triggers lead to fit(): the filter reports geometry changes of the information bar,
        // the connection reports a new or cleared message.
        informationBar.installEventFilter(this);
        connect(&bar, &QStatusBar::messageChanged, this, [this] { fit(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Fitting after a move or resize keeps the limit right when the window changes size under
        // a message. The event itself is not consumed.
        if (watched == information_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            fit();
        return false;
    }

private:
    void fit()
    {
        // Both pointers turn null when their widget is destroyed, so a late event or message
        // during teardown ends here.
        if (!bar_ || !information_)
            return;
        // The status bar writes a message from 6 pixels on; a gap follows.
        constexpr int messageStart = 6;
        constexpr int gap = 12;
        int limit = QWIDGETSIZE_MAX;
        const QString message = bar_->currentMessage();
        if (!message.isEmpty()) {
            const QRect at = information_->geometry();
            // With the information bar at x 0 and 1000 wide and a message 200 wide, room is 6 +
            // 200 + 12 = 218 and the limit 782. The bar then sits at x 218 with width 782; its
            // right edge is still 1000, so the next fit gives 782 again. The minimum size hint is
            // the floor for long messages.
            const int room = messageStart + bar_->fontMetrics().horizontalAdvance(message) + gap;
            limit = std::max(at.x() + at.width() - room, information_->minimumSizeHint().width());
        }
        // Setting the maximum can resize the bar and so call fit() again through the event filter;
        // skipping an equal value ends that loop. An empty message gets here with QWIDGETSIZE_MAX,
        // which lifts the limit.
        if (information_->maximumWidth() != limit)
            information_->setMaximumWidth(limit);
    }

    QPointer<QStatusBar> bar_;
    QPointer<QWidget> information_;
};

}  // namespace

void keepMessageRoom(QStatusBar& bar, QWidget& informationBar)
{
    // The status bar owns the object as its parent, so the pointer is not kept.
    new MessageRoom(bar, informationBar);
}

QLabel* addUndoMemoryLabel(QStatusBar& bar)
{
    auto* label = new QLabel(&bar);
    label->setObjectName(QStringLiteral("UndoCacheStatus"));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(8, 0, 8, 0);
    label->setMinimumWidth(145);
    label->setToolTip(QStringLiteral("Estimated memory used by undo and redo history."));
    bar.addPermanentWidget(label, 0);
    return label;
}

}  // namespace tavlo

using tavlo::Json;

namespace {

// Finds a label by object name. Empty slots are passed over and an unknown name gives nullptr, so
// callers test the result before using it.
InformationPanel* panel(const std::array<InformationPanel*, 8>& labels, const char* name)
{
    for (InformationPanel* label : labels)
        if (label && label->objectName() == QLatin1String(name))
            return label;
    return nullptr;
}

void setLiteralText(QLabel* label, const QString& text)
{
    // simplified() trims the text and turns line breaks and runs of spaces into single spaces,
    // which keeps the label on one line.
    label->setText(text.simplified());
    const QString shown = label->text();
    // A tooltip renders text that looks like HTML. Converting such text first makes a title like
    // "<b>A</b>" appear with its tags as typed.
    label->setToolTip(Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpacePre) : shown);
}

}  // namespace

void MainWindow::updateStatusBar()
{
    // The first slot stands for the whole label set: while it is null, nothing is refreshed.
    if (!session.score() || !statusLabels[0])
        return;
    const ScorePage& page = *scorePage;
    // Empty while playback is stopped, which is how statusTexts() learns that there is no playhead
    // to describe.
    const std::optional<long> playhead =
        transport.isPlaying() ? std::optional<long>(transport.playheadTick()) : std::nullopt;
    const std::optional<tavlo::StatusTexts> texts = tavlo::statusTexts(*session.score(), page, playhead);
    if (!texts)
        return;
    if (InformationPanel* label = panel(statusLabels, "StatusPage")) {
        label->setVisible(texts->pageShown);
        label->setText(texts->page);
    }
    if (InformationPanel* label = panel(statusLabels, "StatusPosition"))
        label->setText(texts->position);
    if (InformationPanel* label = panel(statusLabels, "StatusMeter"))
        label->setText(texts->meter);
    if (InformationPanel* label = panel(statusLabels, "StatusBarValidity")) {
        label->setText(texts->barState);
        // The indicator is a plain member, so a change needs both calls by hand: updateGeometry()
        // for the size and update() for the repaint.
        if (label->indicator != texts->barIndicator) {
            label->indicator = texts->barIndicator;
            label->updateGeometry();
            label->update();
        }
    }
    if (InformationPanel* label = panel(statusLabels, "StatusChord")) {
        label->show();
        // A delay left from an earlier cursor position is cancelled first. When stopped, the label
        // shows a dash and the delay starts anew, so quick cursor moves keep postponing it; while
        // playing, the chord is updated at once and the timer stays off.
        chordReadout.timer().stop();
        if (!transport.isPlaying()) {
            label->setText(QStringLiteral("\u2014"));
            chordReadout.forgetLabel();
            if (!page.isDragSelecting())
                chordReadout.timer().start(preferences.chordDelayMs);
        } else {
            updateLiveChord(transport.playbackTimeline().scoreTick(transport.playheadTick()));
        }
    }
    // The mixer and instrument views take a score tick. The playhead runs in playback time and has
    // to be mapped through the timeline, while the cursor already gives a score tick.
    const long tick =
        transport.isPlaying() ? transport.playbackTimeline().scoreTick(transport.playheadTick()) : page.cursorTick();
    refreshMixerInstruments(tick);
    if (InformationPanel* label = panel(statusLabels, "StatusTitle"))
        setLiteralText(label, texts->title);
    // Must follow the title update above, because setInformationText() reads the title label's
    // text to decide on the separators.
    setInformationText(texts->track);
    refreshInstrumentViews(tick, false);
    if (InformationPanel* label = panel(statusLabels, "StatusTime"))
        label->setText(texts->time);
    tavlo::followScorePage(*trackOverview, page);
}

// Sets the track text and works out which labels need a separator. With a title but no track text,
// the track label is hidden and the chord label's separator is on; with neither, both separators
// are off.
void MainWindow::setInformationText(const QString& text)
{
    InformationPanel* trackLabel = panel(statusLabels, "StatusTrack");
    InformationPanel* title = panel(statusLabels, "StatusTitle");
    InformationPanel* chord = panel(statusLabels, "StatusChord");
    if (!trackLabel)
        return;
    setLiteralText(trackLabel, text);
    trackLabel->setVisible(!trackLabel->text().isEmpty());
    const bool titleText = title && !title->text().isEmpty();
    trackLabel->separator = titleText;
    if (chord)
        chord->separator = titleText || !trackLabel->text().isEmpty();
}

void MainWindow::refreshChordReadout()
{
    // Repeats the conditions under which updateStatusBar() starts the delay, so a call arriving
    // once playback or a drag selection has begun leaves the label alone.
    if (!session.score() || transport.isPlaying() || scorePage->isDragSelecting())
        return;
    updateChordLabel(recognizeChordAtCursor());
}

void MainWindow::updatePlayhead()
{
    // The first track's bars are read below to find the played bar, so a score without tracks must
    // stop here.
    if (!session.score() || session.score()->tracks.empty())
        return;
    const long scoreTick = transport.playbackTimeline().scoreTick(transport.playheadTick());
    // The cursor is noted before setPlaybackTick(), which can move it; the comparisons below rely
    // on these old values.
    const int bar = scorePage->editCursor().bar;
    const int beat = scorePage->editCursor().beat;
    const int voice = scorePage->editCursor().voice;
    const int playBar = tavlo::playedBarAt(transport.playbackTimeline(), session.score()->tracks.front().bars,
                                           transport.playheadTick());
    scorePage->setPlaybackTick(scoreTick, playBar);
    if (pianoRoll)
        pianoRoll->setPlaybackTick(scoreTick, preferences.followPlayback);
    if (scorePage->editCursor().bar != bar)
        scorePage->update();
    updateStartingTempoButton();
    // With the cursor on the same beat, only the mixer, chord and instrument views are refreshed.
    // A new bar, beat or voice needs the full status bar update, which covers those three as well.
    if (scorePage->editCursor().bar == bar && scorePage->editCursor().beat == beat && scorePage->editCursor().voice == voice) {
        refreshMixerInstruments(scoreTick);
        updateLiveChord(scoreTick);
        refreshInstrumentViews(scoreTick, true);
    } else {
        updateStatusBar();
    }
    // Scrolling happens once per played bar, not on each tick. The bar is recorded even when
    // following is switched off, and the track overview scrolls in either case.
    if (playBar != transport.followedBar()) {
        if (preferences.followPlayback)
            scoreArea->navigator().followPlayhead(playBar, preferences.screenScroll);
        transport.setFollowedBar(playBar);
        // For 3 rows and a cursor track of 5 the row is 2. Without rows the inner max() keeps the
        // upper bound at 0, since std::clamp needs it not below the lower one.
        trackOverview->scrollAheadTo(std::clamp(scorePage->editCursor().track, 0, std::max(0, trackOverview->rowCount() - 1)),
                                     playBar);
    }
    // The overview holds its own copy of the bar, compared separately so that its viewport is
    // repainted only when the marked bar changes.
    if (trackOverview->playheadBar != playBar) {
        trackOverview->playheadBar = playBar;
        trackOverview->viewport()->update();
    }
}

void MainWindow::updateTrackOverviewMarkers()
{
    if (!trackOverview->markerHeader)
        return;
    // The value returned for the marker row becomes the height of the gap widget, which keeps the
    // two in step.
    const int markerRow = tavlo::showSongMarkers(*trackOverview, session.score().get());
    if (QWidget* gap = findChild<QWidget*>(QStringLiteral("TrackMarkerGap")))
        gap->setFixedHeight(markerRow);
}
