// Track selection and the track panel: the track table's cells (port and
// channel choosers, instrument), the track overview's clicks, track colours
// and the drum-patterns file.

#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollview.h"
#include "score/mixtimeline.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "view/trackgutter.h"
#include "model/access.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <set>

namespace tavlo {


}  // namespace tavlo

using tavlo::Json;

namespace {

// Gives the fallback for a record that is no object, a missing key or a value that is not an
// integer, so incomplete records can be read without an exception.
int intField(const Json& record, const char* key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// The sound settings that tracks on a shared channel have in common. The channel numbers are left
// out, because chooseTrackChannel copies these keys between tracks that keep their own channels.
const char* const channelSettingKeys[] = {"instrument", "bank", "volume", "balance",
                                          "chorus", "reverb", "phaser", "tremolo"};

}  // namespace

// Moves the cursor to the track and brings the table, combo box, overview, piano roll and playhead
// in line with it. An index out of range is ignored, so callers can pass one unchecked.
void MainWindow::selectTrack(int index)
{
    if (index < 0 || !session.score() || index >= int(session.score()->tracks.size()))
        return;
    ScorePage& page = *scorePage;
    // Choosing the current track again keeps the selected range.
    if (index != page.editCursor().track) {
        page.clearSelection();
        page.update();
    }
    // A hidden track is shown before the cursor lands on it, and the table column is rebuilt for
    // the changed set.
    if (page.layoutMode().multitrack && page.hiddenTrackSet().count(index)) {
        page.setTrackHidden(index, false);
        tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, page.layoutMode().multitrack, page.hiddenTrackSet());
    }
    // The cursor keeps its bar and voice but goes to the first beat. The string is limited to
    // those the track has: coming from string 6 to a track with 4 strings gives 4, and the result
    // is never below 1.
    page.setCursor({index, page.editCursor().bar, page.editCursor().voice, 0,
                    std::max(1, std::min(page.editCursor().string, session.score()->tracks[size_t(index)].stringCount))});
    rememberCursor();
    syncCursorActions(true);
    page.relayout(false, -1);
    centerOnCursor();
    {
        // Signals are held back so that setting the row from code is not taken for a choice by the
        // user. The combo box below is treated the same way.
        const QSignalBlocker blocker(trackMixer);
        trackMixer->setCurrentCell(index, 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (trackCombo) {
        const bool wasBlocked = trackCombo->blockSignals(true);
        trackCombo->setCurrentIndex(index);
        trackCombo->blockSignals(wasBlocked);
    }
    trackOverview->currentTrackRow = index;
    trackOverview->viewport()->update();
    updateStatusBar();
    if (trackLabelGutter)
        trackLabelGutter->update();
    if (pianoRoll && pianoRoll->isVisible()) {
        // The new track's own transposition, as for any cursor move.
        const int offset = scoreTransposition(index);
        // The settings are applied again only when the transposition differs, and before the piano
        // roll gets its new track.
        if (pianoRoll->pitchOffset != offset) {
            pianoRoll->pitchOffset = offset;
            pianoRoll->applySettings();
        }
        pianoRoll->setTrackAndBar(index, page.editCursor().voice, page.editCursor().bar);
    }
    if (transport.isPlaying()) {
        transport.setFollowedBar(-1);
        updatePlayhead();
    }
    updateActions();
}

void MainWindow::onTrackChosen(int index)
{
    // selectTrack changes the widgets that show the track, so a choice reported while it runs is
    // dropped here instead of starting a second selection.
    if (choosingTrack)
        return;
    choosingTrack = true;
    selectTrack(index);
    choosingTrack = false;
}

void MainWindow::onTrackClicked(int row, int column)
{
    // Column 7 is the instrument cell, which onTrackTableCellClicked passes to
    // editTrackInstrument. On the current track there is nothing to select.
    if (column == 7 && row == scorePage->editCursor().track)
        return;
    selectTrack(row);
}

void MainWindow::selectTrackKeepingScroll(int index)
{
    // selectTrack centres the view on the cursor, so the horizontal position is saved before it
    // and put back after.
    const int horizontal = scoreArea->horizontalScrollBar()->value();
    selectTrack(index);
    scoreArea->horizontalScrollBar()->setValue(horizontal);
    // An open modal dialog keeps the keyboard focus.
    if (QApplication::activeModalWidget())
        return;
    if (preferences.layout == QLatin1String("PianoRoll") && pianoRoll)
        pianoRoll->setFocus();
    else if (scorePage && !scorePage->hasFocus())
        scorePage->setFocus(Qt::OtherFocusReason);
}

// The choosers behind columns 4 to 7 check the row themselves, so it is passed on as it comes.
void MainWindow::onTrackTableCellClicked(int row, int column)
{
    switch (column) {
    case 0:
    case 1:
        selectTrack(row);
        trackProperties(false);
        break;
    case 4:
        chooseTrackPortAt(row);
        break;
    case 5:
        chooseTrackChannel(row, false);
        break;
    case 6:
        chooseTrackChannel(row, true);
        break;
    case 7:
        editTrackInstrument(row);
        break;
    default:
        break;
    }
}

void MainWindow::onMixerItemChanged(int, int)
{
    // The table's cells are not editable in place; the choosers commit.
}

void MainWindow::chooseTrackPortAt(int row)
{
    if (!session.score() || transport.isPlaying())
        return;
    if (row < 0 || row >= int(session.score()->tracks.size()))
        return;
    selectTrack(row);
    const Json& track = tavlo::trackRecord(session.score()->document, row);
    // Ports are stored as 1 to 4 and the list counts from 0. A missing port selects the first
    // entry, and a stored 9 is limited to 4, the entry at index 3.
    const int current = std::clamp(intField(track, "port", 1), 1, 4) - 1;
    bool ok = false;
    const QString item = QInputDialog::getItem(this, QStringLiteral("Port"), QStringLiteral("MIDI Output"),
                                               {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                QStringLiteral("4")},
                                               current, false, &ok);
    // The dialog runs its own event loop, so the score and the row are checked again before they
    // are used.
    if (!ok || !session.score() || row >= int(session.score()->tracks.size()))
        return;
    // The edit is made on a copy. The score's own document stays untouched until commitDocument
    // receives the finished one.
    Json doc = session.score()->document;
    tavlo::trackRecord(doc, row)["port"] = item.toInt();
    commitDocument(QStringLiteral("Track MIDI port"), std::move(doc), cursorSelection(), -1);
}

// Lets the user pick one of 16 channels, then keeps the sound settings equal on all tracks of the
// same port that are linked through shared channels. The track first takes over the settings in
// use on the picked channel; the result is then spread to the linked tracks.
void MainWindow::chooseTrackChannel(int track, bool effect)
{
    if (!session.score() || session.isLoading() || session.isSaving() || transport.isPlaying() || track < 0 || track >= int(session.score()->tracks.size()))
        return;
    selectTrack(track);
    stopPlayback();
    const char* key = effect ? "effectChannel" : "channel";
    const Json& record = tavlo::trackRecord(session.score()->document, track);
    const Json channelRecord = record.is_object() ? record.value("channel", Json::object()) : Json::object();
    const int current = intField(channelRecord, key, -1);
    const bool percussion = record.is_object() && record.value("isPercussionTrack", false) == true;
    // Stays -1 when the menu is closed without a choice. Channels are stored from 0, while the
    // buttons show 1 to 16.
    int picked = -1;

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("TrackChannelMenu"));
    menu.addAction(effect ? QStringLiteral("Effect Channel Selection") : QStringLiteral("Main Channel Selection"))
        ->setEnabled(false);
    menu.addSeparator();
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(2);
    for (int n = 1; n <= 16; ++n) {
        auto* button = new QToolButton(grid);
        button->setObjectName(QStringLiteral("ChannelChoice%1").arg(n));
        button->setText(QString::number(n));
        button->setCheckable(true);
        button->setChecked(n == current + 1);
        button->setMinimumWidth(44);
        // Channel 10 is reserved for percussion: a percussion track can pick nothing else, and
        // other tracks can pick anything but it.
        button->setEnabled(percussion ? n == 10 : n != 10);
        // Buttons 1 to 7 fill rows 0 to 6 of the first column, and 8 to 16 fill rows 0 to 8 of the
        // second.
        if (n <= 7)
            layout->addWidget(button, n - 1, 0);
        else
            layout->addWidget(button, n - 8, 1);
        // The references to locals stay valid because menu.exec() does not return before the menu
        // is closed.
        connect(button, &QToolButton::clicked, &menu, [&picked, &menu, n] {
            picked = n - 1;
            menu.close();
        });
    }
    auto* widgetAction = new QWidgetAction(&menu);
    // The action takes ownership of the grid, which is why the grid is created without a parent.
    widgetAction->setDefaultWidget(grid);
    menu.addAction(widgetAction);
    const QRect cell = trackMixer->visualItemRect(trackMixer->item(track, effect ? 6 : 5));
    menu.exec(trackMixer->viewport()->mapToGlobal(cell.bottomLeft()));

    if (picked < 0 || picked == current || !session.score() || track >= int(session.score()->tracks.size()))
        return;
    Json doc = session.score()->document;
    Json& tracks = tavlo::trackList(doc);
    Json& edited = tracks[size_t(track)]["channel"];
    if (!edited.is_object())
        edited = Json::object();
    const int port = intField(tracks[size_t(track)], "port", 1);
    auto channelOf = [](const Json& t, const char* field) {
        return t.is_object() && t.contains("channel") ? intField(t["channel"], field, -1) : -1;
    };
    // Looks for the first other track on this port that uses the picked channel as main or effect
    // channel and copies its settings. Without this step the loop at the end would overwrite the
    // sound of the tracks already there with this track's.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (int(i) == track || intField(tracks[i], "port", 1) != port)
            continue;
        if (channelOf(tracks[i], "channel") != picked && channelOf(tracks[i], "effectChannel") != picked)
            continue;
        const Json& source = tracks[i]["channel"];
        for (const char* setting : channelSettingKeys)
            if (source.contains(setting))
                edited[setting] = source[setting];
        break;
    }
    edited[key] = picked;
    // A copy, because the last loop also writes to the edited track itself.
    const Json settings = edited;
    // Collects every channel connected to the edited track through shared tracks. If it uses 3 and
    // 4, another track 4 and 5, and a third 5 and 6, the set grows to 3, 4, 5 and 6. Passes repeat
    // until nothing is added, since a later track can connect an earlier one.
    std::set<int> linked{intField(settings, "channel", -1), intField(settings, "effectChannel", -1)};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Json& t : tracks) {
            if (intField(t, "port", 1) != port)
                continue;
            const int main = channelOf(t, "channel");
            const int second = channelOf(t, "effectChannel");
            if (linked.count(main) || linked.count(second)) {
                // The insertion stands before the `||`, so it happens even when `grew` is already
                // true.
                grew = linked.insert(main).second || grew;
                grew = linked.insert(second).second || grew;
            }
        }
    }
    // Testing the main channel is enough: a track linked by its effect channel had its main
    // channel added to the set as well.
    for (Json& t : tracks) {
        if (intField(t, "port", 1) != port || !linked.count(channelOf(t, "channel")))
            continue;
        for (const char* setting : channelSettingKeys)
            if (settings.contains(setting))
                t["channel"][setting] = settings[setting];
    }
    commitDocument(effect ? QStringLiteral("Effect MIDI channel") : QStringLiteral("Main MIDI channel"),
                   std::move(doc), cursorSelection(), -1);
}

void MainWindow::editTrackInstrument(int track)
{
    if (!session.score() || track < 0 || track >= int(session.score()->tracks.size()) || session.isLoading() || session.isSaving())
        return;
    // A mix-table change that switched the instrument in force is what the
    // user edits: its mix table opens at the change's beat.
    const long tick = transport.isPlaying() ? long(transport.playbackTimeline().scoreTick(transport.playheadTick()))
                                        : scorePage->cursorTick();
    const auto& curves = scorePage->mixChangeTimeline().tracks;
    // Curve 0 is compared with the track's own instrument. A difference means that a mix-table
    // change is in force at this tick.
    if (size_t(track) < curves.size()
        && tavlo::roundAway(curves[size_t(track)][0].valueAt(tick)) != session.score()->tracks[size_t(track)].instrument) {
        const std::vector<tavlo::MixTableChangeRef> changes = tavlo::listMixTableChanges(*session.score());
        const tavlo::MixTableChangeRef* last = nullptr;
        for (const tavlo::MixTableChangeRef& entry : changes) {
            // Stopping here relies on the changes being listed in order of their ticks, so the
            // last match kept is the one in force.
            if (entry.tick > tick)
                break;
            if (entry.track != track || !entry.change.is_object())
                continue;
            // Changes that leave the instrument alone are passed over. If none is found, the track
            // properties open as usual.
            const auto instrument = entry.change.find("instrument");
            if (instrument != entry.change.end() && instrument->is_object())
                last = &entry;
        }
        if (last) {
            emit scorePage->mixTableActivated(last->track, last->bar, last->voice, last->index);
            return;
        }
    }
    if (track != scorePage->editCursor().track)
        selectTrack(track);
    trackProperties(true);
}

void MainWindow::onTrackOverviewCellClicked(int track, int bar)
{
    const QRect r = trackOverview->visualRect(trackOverview->model()->index(track, bar));
    const int w = trackOverview->viewport()->width();
    const int c = (r.left() + r.right()) / 2;
    // A click on a cell whose centre lies in the outer 7 percent of the view also scrolls by one
    // column. In a view 1000 wide, a centre at 60 scrolls left, 940 right and 500 not at all. The
    // position is measured first, before moving the cursor can scroll the overview.
    const int direction = c < 0.07 * w ? -1 : c > 0.93 * w ? 1 : 0;
    if (!session.score() || track < 0 || track >= int(session.score()->tracks.size()))
        return;
    if (track != scorePage->editCursor().track)
        selectTrack(track);
    {
        const QSignalBlocker blocker(trackMixer);
        trackMixer->selectRow(track);
    }
    moveCursorToBar(bar);
    if (direction != 0)
        trackOverview->horizontalScrollBar()->setValue(trackOverview->horizontalScrollBar()->value()
                                                       + direction * trackOverview->columnWidth(0));
    // During playback the click also moves the playing position, translated from the cursor's
    // score tick to the playback timeline.
    if (transport.isPlaying())
        seekPlayback(transport.playbackTimeline().timelineTick(scorePage->cursorTick(), transport.playheadTick()));
    focusEditor();
}

QColor MainWindow::trackColor(int index) const
{
    if (session.score() && session.score()->document.is_object()) {
        const auto song = session.score()->document.find("song");
        if (song != session.score()->document.end() && song->is_object()) {
            const auto tracks = song->find("tracks");
            if (tracks != song->end() && tracks->is_array() && index >= 0 && size_t(index) < tracks->size()) {
                const Json& t = (*tracks)[size_t(index)];
                if (t.is_object() && t.contains("color") && t["color"].is_object()) {
                    const Json& colour = t["color"];
                    const int r = intField(colour, "r", 80);
                    const int g = intField(colour, "g", 130);
                    const int b = intField(colour, "b", 190);
                    // Missing components take the defaults above, but a component out of range
                    // gives an invalid colour, not the generated one below.
                    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
                        return QColor();
                    return QColor(r, g, b);
                }
            }
        }
    }
    // Tracks without a stored colour get a hue from their index: 0 gives 210, 1 gives 277, and 3
    // gives 411, which wraps to 51. As 67 and 360 share no divisor, hues repeat only after 360
    // tracks.
    return QColor::fromHsv((std::max(index, 0) * 67 + 210) % 360, 160, 190, 255);
}
