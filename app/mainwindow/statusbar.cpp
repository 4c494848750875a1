// The information bar: page, bar, beats, bar state, time, chord, track and
// title of the cursor position; the playhead follower and the marker row of
// the track overview.

#include "mainwindow/statusbar.h"

#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "panes/scorepanes.h"
#include "pianoroll/pianorollview.h"
#include "view/infopanel.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/playheadfollow.h"
#include "view/scorepage.h"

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

QString formatBeats(long unit, long ticks)
{
    unit = std::max(unit, 1L);
    const long whole = ticks / unit;
    const long rest = ticks % unit;
    if (rest == 0)
        return QString::number(whole);
    const long g = std::gcd(std::labs(rest), std::labs(unit));
    QString text;
    if (whole != 0)
        text = QString::number(whole) + QLatin1Char(' ');
    return text + QString::number(rest / g) + QLatin1Char('/') + QString::number(unit / g);
}

QString statusTitleText(const QString& artist, const QString& title, const QString& subtitle)
{
    QStringList parts;
    for (const QString& part : {artist.simplified(), title.simplified()})
        if (!part.isEmpty())
            parts << part;
    const QString joined = parts.join(QStringLiteral(" - "));
    const QString sub = subtitle.simplified();
    if (joined.isEmpty())
        return sub;
    return sub.isEmpty() ? joined : joined + QStringLiteral(" (") + sub + QLatin1Char(')');
}

QString formatClock(double milliseconds)
{
    const long seconds = std::isfinite(milliseconds) ? std::max(0L, long(milliseconds / 1000.0)) : 0L;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QList<MarkerFlag> songMarkers(const Json& song, int barCount)
{
    QList<MarkerFlag> markers;
    if (!song.is_object())
        return markers;
    const auto headers = song.find("measureHeaders");
    if (headers == song.end() || !headers->is_array())
        return markers;
    const int count = std::min(barCount, int(headers->size()));
    for (int index = 0; index < count; ++index) {
        const Json& header = (*headers)[size_t(index)];
        if (!header.is_object())
            continue;
        const auto marker = header.find("marker");
        if (marker == header.end() || !marker->is_object())
            continue;
        MarkerFlag flag;
        flag.bar = index;
        if (const auto title = marker->find("title"); title != marker->end() && title->is_string())
            flag.title = QString::fromStdString(title->get<std::string>());
        int rgb[3] = {55, 125, 195};
        bool valid = true;
        if (const auto color = marker->find("color"); color != marker->end() && color->is_object()) {
            const char* keys[3] = {"r", "g", "b"};
            for (int i = 0; i < 3; ++i) {
                const auto part = color->find(keys[i]);
                if (part == color->end() || !part->is_number_integer())
                    continue;
                const long long value = part->get<long long>();
                if (value < 0 || value > 255)
                    valid = false;
                else
                    rgb[i] = int(value);
            }
        }
        flag.colour = valid ? QColor(rgb[0], rgb[1], rgb[2]) : QColor();
        markers.append(flag);
    }
    return markers;
}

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
    MessageRoom(QStatusBar& bar, QWidget& informationBar) : QObject(&bar), bar_(&bar), information_(&informationBar)
    {
        informationBar.installEventFilter(this);
        connect(&bar, &QStatusBar::messageChanged, this, [this] { fit(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == information_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            fit();
        return false;
    }

private:
    void fit()
    {
        if (!bar_ || !information_)
            return;
        // The status bar writes a message from 6 pixels on; a gap follows.
        constexpr int messageStart = 6;
        constexpr int gap = 12;
        int limit = QWIDGETSIZE_MAX;
        const QString message = bar_->currentMessage();
        if (!message.isEmpty()) {
            const QRect at = information_->geometry();
            const int room = messageStart + bar_->fontMetrics().horizontalAdvance(message) + gap;
            limit = std::max(at.x() + at.width() - room, information_->minimumSizeHint().width());
        }
        if (information_->maximumWidth() != limit)
            information_->setMaximumWidth(limit);
    }

    QPointer<QStatusBar> bar_;
    QPointer<QWidget> information_;
};

}  // namespace

void keepMessageRoom(QStatusBar& bar, QWidget& informationBar)
{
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

InformationPanel* panel(const std::array<InformationPanel*, 8>& labels, const char* name)
{
    for (InformationPanel* label : labels)
        if (label && label->objectName() == QLatin1String(name))
            return label;
    return nullptr;
}

void setLiteralText(QLabel* label, const QString& text)
{
    label->setText(text.simplified());
    const QString shown = label->text();
    label->setToolTip(Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpacePre) : shown);
}

QString songText(const Json& song, const char* key)
{
    const auto it = song.find(key);
    return it != song.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

double millisecondsAt(const tavlo::midi::Timeline& timeline, long tick)
{
    const auto& map = timeline.tempoMap;
    if (map.empty())
        return double(tick) * 60000.0 / (120.0 * 960.0);
    auto it = std::upper_bound(map.begin(), map.end(), tick,
                               [](long value, const tavlo::midi::Timeline::TempoEntry& e) { return value < e.tick; });
    const auto& entry = it == map.begin() ? map.front() : *(it - 1);
    return entry.milliseconds + double(tick - entry.tick) * 60000.0 / (std::max(entry.bpm, 1) * 960.0);
}

}  // namespace

void MainWindow::updateStatusBar()
{
    if (!session.score() || session.score()->tracks.empty() || !statusLabels[0])
        return;
    const ScorePage& page = *scorePage;
    const int trackIndex = std::clamp(page.editCursor().track, 0, int(session.score()->tracks.size()) - 1);
    const tavlo::Track& track = session.score()->tracks[size_t(trackIndex)];
    if (track.bars.empty())
        return;
    const tavlo::Bar& bar = track.bars[size_t(std::clamp(page.editCursor().bar, 0, int(track.bars.size()) - 1))];
    const int voice = std::clamp(page.editCursor().voice, 0, 1);

    if (InformationPanel* label = panel(statusLabels, "StatusPage")) {
        label->setVisible(page.layoutMode().pageMode);
        const double centre = page.cursorRect().center().y();
        const auto found = std::partition_point(page.pageRects().begin(), page.pageRects().end(),
                                                [centre](const QRectF& p) { return p.top() + p.height() < centre; });
        int number = 1;
        if (found != page.pageRects().end() && found->top() <= centre)
            number = int(found - page.pageRects().begin()) + 1;
        label->setText(QStringLiteral("Page %1 of %2").arg(number).arg(page.pageRects().size()));
    }
    if (InformationPanel* label = panel(statusLabels, "StatusPosition"))
        label->setText(QStringLiteral("Bar %1 of %2").arg(page.editCursor().bar + 1).arg(session.score()->barCount));

    const long unit = 3840 / std::max(1, bar.denominator);
    double actual = 0.0;
    bool sounds = false;
    for (const tavlo::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        if (beat.status == 1 || beat.status == 2) {
            sounds = true;
            actual += tavlo::exactBeatTicks(beat.value, beat.dotted, beat.enters, beat.times);
        }
    }
    const long actualTicks = std::lround(actual);
    const long nominal = long(bar.numerator) * 3840 / std::max(1, bar.denominator);
    if (InformationPanel* label = panel(statusLabels, "StatusMeter"))
        label->setText(QStringLiteral("%1 of %2 Beats").arg(tavlo::formatBeats(unit, actualTicks),
                                                            tavlo::formatBeats(unit, nominal)));
    if (InformationPanel* label = panel(statusLabels, "StatusBarValidity")) {
        int indicator = 0;
        if (!sounds) {
            label->setText(QStringLiteral("Bar Empty"));
        } else {
            const long a = std::lround(actual / 960.0 * 1000.0);
            const long n = std::lround(double(nominal) / 960.0 * 1000.0);
            if (a == n) {
                label->setText(QStringLiteral("Bar Completed"));
                indicator = 2;
            } else {
                label->setText(a < n ? QStringLiteral("Bar Incomplete") : QStringLiteral("Bar Exceeded"));
                indicator = bar.editedBadDuration ? 0 : 1;
            }
        }
        if (label->indicator != indicator) {
            label->indicator = indicator;
            label->updateGeometry();
            label->update();
        }
    }
    if (InformationPanel* label = panel(statusLabels, "StatusChord")) {
        label->show();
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
    const long cursorTick = page.cursorTick();
    const long tick = transport.isPlaying() ? transport.playbackTimeline().scoreTick(transport.playheadTick()) : cursorTick;
    refreshMixerInstruments(tick);
    const Json& song = session.score()->document.contains("song") ? session.score()->document["song"] : session.score()->document;
    if (InformationPanel* label = panel(statusLabels, "StatusTitle"))
        setLiteralText(label, tavlo::statusTitleText(songText(song, "artist"), songText(song, "title"),
                                                     songText(song, "subtitle")));
    setInformationText(QString::fromStdString(track.name));
    refreshInstrumentViews(tick, false);

    const long position =
        page.playedTimeline().timelineTick(cursorTick, transport.isPlaying() ? transport.playheadTick() : 0, page.editCursor().bar);
    if (InformationPanel* label = panel(statusLabels, "StatusTime"))
        label->setText(tavlo::formatClock(millisecondsAt(page.playedTimeline(), position)) + QStringLiteral(" / ")
                       + tavlo::formatClock(millisecondsAt(page.playedTimeline(), page.playedTimeline().totalLength)));

    int band[3] = {-1, -1, -1};
    if (page.selection().active) {
        band[0] = page.editCursor().track;
        band[1] = std::min(page.selection().anchorBar, page.selection().endBar);
        band[2] = std::max(page.selection().anchorBar, page.selection().endBar);
    }
    if (trackOverview->selectionTrack != band[0] || trackOverview->selectionFirstBar != band[1]
        || trackOverview->selectionLastBar != band[2] || trackOverview->currentTrackRow != page.editCursor().track
        || trackOverview->cursorBar != page.editCursor().bar) {
        trackOverview->selectionTrack = band[0];
        trackOverview->selectionFirstBar = band[1];
        trackOverview->selectionLastBar = band[2];
        trackOverview->currentTrackRow = page.editCursor().track;
        trackOverview->cursorBar = page.editCursor().bar;
        trackOverview->viewport()->update();
    }
}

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
    if (!session.score() || transport.isPlaying() || scorePage->isDragSelecting())
        return;
    updateChordLabel(recognizeChordAtCursor());
}

void MainWindow::updatePlayhead()
{
    if (!session.score() || session.score()->tracks.empty())
        return;
    const long scoreTick = transport.playbackTimeline().scoreTick(transport.playheadTick());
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
    if (scorePage->editCursor().bar == bar && scorePage->editCursor().beat == beat && scorePage->editCursor().voice == voice) {
        refreshMixerInstruments(scoreTick);
        updateLiveChord(scoreTick);
        refreshInstrumentViews(scoreTick, true);
    } else {
        updateStatusBar();
    }
    if (playBar != transport.followedBar()) {
        if (preferences.followPlayback)
            scrollScoreToPlayhead(playBar);
        transport.setFollowedBar(playBar);
        trackOverview->scrollAheadTo(std::clamp(scorePage->editCursor().track, 0, std::max(0, trackOverview->rowCount() - 1)),
                                     playBar);
    }
    if (trackOverview->playheadBar != playBar) {
        trackOverview->playheadBar = playBar;
        trackOverview->viewport()->update();
    }
}

void MainWindow::scrollScoreToPlayhead(int playBar)
{
    QScrollBar* horizontal = scoreArea->horizontalScrollBar();
    QScrollBar* vertical = scoreArea->verticalScrollBar();
    const tavlo::ScrollView view{scoreArea->viewport()->width(), scoreArea->viewport()->height(), horizontal->value(),
                                 vertical->value()};
    const tavlo::PlayheadScroll scroll = tavlo::followPlayhead(*scorePage, playBar, preferences.screenScroll, view);
    if (scroll.horizontal)
        horizontal->setValue(*scroll.horizontal);
    if (scroll.vertical) {
        if (scroll.raiseMaximum && vertical->maximum() < *scroll.vertical)
            vertical->setMaximum(*scroll.vertical);
        vertical->setValue(*scroll.vertical);
    }
}

void MainWindow::updateTrackOverviewMarkers()
{
    MarkerHeader* header = trackOverview->markerHeader;
    if (!header)
        return;
    header->markers.clear();
    if (session.score() && session.score()->document.is_object()) {
        const auto song = session.score()->document.find("song");
        if (song != session.score()->document.end())
            header->markers = tavlo::songMarkers(*song, session.score()->barCount);
    }
    const int base = header->sectionSize;
    const int markerRow = header->markers.isEmpty() ? 0 : int(std::lround(base * 19.0 / 24.0));
    const int numberRow = std::max(int(std::lround(base * 16.0 / 24.0)), QFontMetrics(header->font()).height() + 4);
    header->markerStripHeight = markerRow;
    header->barNumberHeight = numberRow;
    header->setFixedHeight(markerRow + numberRow);
    header->updateGeometry();
    trackOverview->viewport()->update();
    if (QWidget* gap = findChild<QWidget*>(QStringLiteral("TrackMarkerGap")))
        gap->setFixedHeight(markerRow);
}
