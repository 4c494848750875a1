// Track selection and the track panel: the track table's cells (port and
// channel choosers, instrument), the track overview's clicks and the track
// colours.

#include "panes/trackpanel.h"

#include "panes/mixerpanel.h"
#include "panes/scorepanes.h"
#include "playback/transport.h"
#include "score/mixtimeline.h"
#include "shell/preferences.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "view/trackgutter.h"
#include "model/access.h"

#include <QApplication>
#include <QComboBox>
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

namespace {

// Makes the track table, the track chooser and the overview act on one current track, and edits a
// track's port, channels and instrument. Most ways in lead through selectTrack, which moves the
// page's cursor first and then brings the other widgets into line with it, silencing those that
// would report the change back. Edits of port and channel are made on a copy of the document that
// is handed to commitDocument, so cancelling a dialog or menu leaves the score as it was.
const char* const channelSettingKeys[] = {"instrument", "bank", "volume", "balance",
                                          "chorus", "reverb", "phaser", "tremolo"};

}  // namespace

void TrackPanel::selectTrack(int index)
{
    if (index < 0 || !host_->mixerScore() || index >= int(host_->mixerScore()->tracks.size()))
        return;
    ScorePage& page = *host_->mixerPage();
    // The selection belongs to the track being left; choosing the current track again keeps it.
    if (index != page.editCursor().track) {
        page.clearSelection();
        page.update();
    }
    // A hidden track can't show the cursor in the multitrack view, so choosing it makes it visible
    // first and refreshes the table column that shows this state.
    if (page.layoutMode().multitrack && page.hiddenTrackSet().count(index)) {
        page.setTrackHidden(index, false);
        updateMultitrackColumn(*host_->mixerTable(), host_->trackOverviewTable()->rowHeight, page.layoutMode().multitrack, page.hiddenTrackSet());
    }
    // Bar and voice carry over, the fourth field restarts at 0, and the string must exist on the
    // new track: string 6 becomes 4 on a track with four strings. The outer max keeps it at 1 even
    // when the string count is 0.
    page.setCursor({index, page.editCursor().bar, page.editCursor().voice, 0,
                    std::max(1, std::min(page.editCursor().string, host_->mixerScore()->tracks[size_t(index)].stringCount))});
    host_->rememberCursor();
    host_->syncCursorActions(true);
    // The layout has to be up to date before centerOnCursor looks for the cursor's place in it.
    page.relayout(false, -1);
    host_->centerOnCursor();
    QTableWidget* table = host_->mixerTable();
    {
        // Setting the current cell would otherwise emit the table's selection signals in the
        // middle of this update. The inner scope lifts the block as soon as the row is set.
        const QSignalBlocker blocker(table);
        table->setCurrentCell(index, 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (QComboBox* chooser = host_->trackChooser()) {
        // The earlier state is restored instead of plain false, so a caller that had already
        // blocked the chooser keeps its block.
        const bool wasBlocked = chooser->blockSignals(true);
        chooser->setCurrentIndex(index);
        chooser->blockSignals(wasBlocked);
    }
    TrackOverview* overview = host_->trackOverviewTable();
    overview->currentTrackRow = index;
    overview->viewport()->update();
    host_->updateStatusBar();
    if (TrackLabelGutter* gutter = host_->trackGutter())
        gutter->update();
    host_->followTrackInPianoRoll(index);
    if (transport_->isPlaying()) {
        // Resetting the followed bar comes before updatePlayhead, so that the update doesn't go by
        // the bar followed for the previous track.
        transport_->setFollowedBar(-1);
        host_->updatePlayhead();
    }
    host_->updateActions();
}

void TrackPanel::chooseTrack(int index)
{
    // The flag stops a nested call: if selecting a track makes a widget report a new choice, that
    // report ends here and doesn't start a second selection.
    if (choosingTrack_)
        return;
    choosingTrack_ = true;
    selectTrack(index);
    choosingTrack_ = false;
}

void TrackPanel::tableClicked(int row, int column)
{
    // A double click on the instrument cell begins with a click, and editInstrument then looks up
    // the change in force at the cursor. Running selectTrack on the current track would move the
    // cursor back to the start of the bar's voice and lose that place.
    if (column == 7 && row == host_->mixerPage()->editCursor().track)
        return;
    selectTrack(row);
}

void TrackPanel::selectTrackKeepingScroll(int index)
{
    ScoreScrollArea* area = host_->scoreScrollArea();
    // Read before selectTrack, which centres the view on the cursor and may scroll sideways; the
    // value is put back right after it.
    const int horizontal = area->horizontalScrollBar()->value();
    selectTrack(index);
    area->horizontalScrollBar()->setValue(horizontal);
    // With a modal dialog open the focus stays where it is.
    if (QApplication::activeModalWidget())
        return;
    // In the piano roll layout the roll gets the focus if it accepts it; otherwise the score page
    // takes it as in the other layouts.
    if (preferences_->layout == QLatin1String("PianoRoll") && host_->focusTrackPianoRoll())
        return;
    ScorePage* page = host_->mixerPage();
    if (page && !page->hasFocus())
        page->setFocus(Qt::OtherFocusReason);
}

void TrackPanel::tableDoubleClicked(int row, int column)
{
    // Column numbers follow createTrackMixer: number and name open the track properties, 4 is the
    // port, 5 and 6 the two channels, 7 the instrument. Double clicks on other columns do nothing
    // here.
    switch (column) {
    case 0:
    case 1:
        selectTrack(row);
        host_->trackProperties(false);
        break;
    case 4:
        choosePort(row);
        break;
    case 5:
        chooseChannel(row, false);
        break;
    case 6:
        chooseChannel(row, true);
        break;
    case 7:
        editInstrument(row);
        break;
    default:
        break;
    }
}

void TrackPanel::choosePort(int row)
{
    if (!host_->mixerScore() || transport_->isPlaying())
        return;
    if (row < 0 || row >= int(host_->mixerScore()->tracks.size()))
        return;
    selectTrack(row);
    const Json& track = trackRecord(host_->mixerScore()->document, row);
    // The list starts at index 0 while ports start at 1, so port 2 preselects index 1. The chosen
    // text is itself the port number and is stored without a shift.
    const int current = std::clamp(intField(track, "port", 1), 1, 4) - 1;
    bool ok = false;
    const QString item = QInputDialog::getItem(host_->trackChooserParent(), QStringLiteral("Port"), QStringLiteral("MIDI Output"),
                                               {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                QStringLiteral("4")},
                                               current, false, &ok);
    // The dialog runs its own event loop, during which the score may be replaced or lose tracks,
    // so score and row are checked again before use.
    if (!ok || !host_->mixerScore() || row >= int(host_->mixerScore()->tracks.size()))
        return;
    Json doc = host_->mixerScore()->document;
    trackRecord(doc, row)["port"] = item.toInt();
    host_->commitDocument(QStringLiteral("Track MIDI port"), std::move(doc), host_->cursorSelection(), -1);
}

void TrackPanel::chooseChannel(int track, bool effect)
{
    if (!host_->mixerScore() || host_->mixerLocked() || transport_->isPlaying() || track < 0 || track >= int(host_->mixerScore()->tracks.size()))
        return;
    selectTrack(track);
    transport_->stopPlayback();
    const char* key = effect ? "effectChannel" : "channel";
    const Json& record = trackRecord(host_->mixerScore()->document, track);
    // A copy, not a reference; a track without channel data gives an empty object and `current`
    // becomes -1, which leaves all buttons unchecked.
    const Json channelRecord = record.is_object() ? record.value("channel", Json::object()) : Json::object();
    const int current = intField(channelRecord, key, -1);
    const bool percussion = record.is_object() && record.value("isPercussionTrack", false) == true;
    // Stays -1 when the menu is closed without a choice, which the check after exec takes as a
    // cancel.
    int picked = -1;

    QMenu menu(host_->trackChooserParent());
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
        // Buttons show 1..16 while the document counts from 0, so a stored 9 checks button 10.
        button->setChecked(n == current + 1);
        button->setMinimumWidth(44);
        // Channel 10 is the percussion channel in General MIDI: percussion tracks can choose
        // nothing else, and other tracks can choose all but that one.
        button->setEnabled(percussion ? n == 10 : n != 10);
        // Buttons 1 to 7 fill the left column and 8 to 16 the right one.
        if (n <= 7)
            layout->addWidget(button, n - 1, 0);
        else
            layout->addWidget(button, n - 8, 1);
        // Capturing the locals by reference works because exec below blocks until the menu closes,
        // so both still exist when a button is clicked.
        QObject::connect(button, &QToolButton::clicked, &menu, [&picked, &menu, n] {
            picked = n - 1;
            menu.close();
        });
    }
    auto* widgetAction = new QWidgetAction(&menu);
    widgetAction->setDefaultWidget(grid);
    menu.addAction(widgetAction);
    QTableWidget* table = host_->mixerTable();
    const QRect cell = table->visualItemRect(table->item(track, effect ? 6 : 5));
    menu.exec(table->viewport()->mapToGlobal(cell.bottomLeft()));

    // Like the port dialog, the menu lets other events run, so the score and the track index are
    // checked anew. Picking the channel already in use commits nothing.
    if (picked < 0 || picked == current || !host_->mixerScore() || track >= int(host_->mixerScore()->tracks.size()))
        return;
    Json doc = host_->mixerScore()->document;
    Json& tracks = trackList(doc);
    Json& edited = tracks[size_t(track)]["channel"];
    if (!edited.is_object())
        edited = Json::object();
    const int port = intField(tracks[size_t(track)], "port", 1);
    auto channelOf = [](const Json& t, const char* field) {
        return t.is_object() && t.contains("channel") ? intField(t["channel"], field, -1) : -1;
    };
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (int(i) == track || intField(tracks[i], "port", 1) != port)
            continue;
        // A channel has one set of sound settings, so the edited track takes over those of the
        // first other track on the port that already uses the picked channel, as main or effect
        // channel. With no such track it keeps its own.
        if (channelOf(tracks[i], "channel") != picked && channelOf(tracks[i], "effectChannel") != picked)
            continue;
        const Json& source = tracks[i]["channel"];
        for (const char* setting : channelSettingKeys)
            if (source.contains(setting))
                edited[setting] = source[setting];
        break;
    }
    edited[key] = picked;
    // A copy, because `edited` refers into the same track list that is written to further down.
    const Json settings = edited;
    std::set<int> linked{intField(settings, "channel", -1), intField(settings, "effectChannel", -1)};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Json& t : tracks) {
            if (intField(t, "port", 1) != port)
                continue;
            const int main = channelOf(t, "channel");
            const int second = channelOf(t, "effectChannel");
            if (linked.count(main) || linked.count(second)) {
                grew = linked.insert(main).second || grew;
                grew = linked.insert(second).second || grew;
            }
        }
    }
    for (Json& t : tracks) {
        if (intField(t, "port", 1) != port || !linked.count(channelOf(t, "channel")))
            continue;
        // Only the listed sound settings are passed on. The channel numbers are not among them, so
        // each track keeps its own main and effect channel.
        for (const char* setting : channelSettingKeys)
            if (settings.contains(setting))
                t["channel"][setting] = settings[setting];
    }
    host_->commitDocument(effect ? QStringLiteral("Effect MIDI channel") : QStringLiteral("Main MIDI channel"),
                          std::move(doc), host_->cursorSelection(), -1);
}

void TrackPanel::editInstrument(int track)
{
    if (!host_->mixerScore() || track < 0 || track >= int(host_->mixerScore()->tracks.size()) || host_->mixerLocked())
        return;
    // A mix-table change that switched the instrument in force is what the
    // user edits: its mix table opens at the change's beat.
    const long tick = transport_->isPlaying() ? long(transport_->playbackTimeline().scoreTick(transport_->playheadTick()))
                                        : host_->mixerPage()->cursorTick();
    const auto& curves = host_->mixerPage()->mixChangeTimeline().tracks;
    // Curve 0 holds the program. When its value at this tick equals the track's own instrument, no
    // change needs looking up and the track properties open below.
    if (size_t(track) < curves.size()
        && roundAway(curves[size_t(track)][0].valueAt(tick)) != host_->mixerScore()->tracks[size_t(track)].instrument) {
        const std::vector<MixTableChangeRef> changes = listMixTableChanges(*host_->mixerScore());
        const MixTableChangeRef* last = nullptr;
        for (const MixTableChangeRef& entry : changes) {
            // Stopping here needs the list in tick order. Entries at exactly `tick` still count,
            // and later matches overwrite earlier ones, so `last` ends as the change in force.
            if (entry.tick > tick)
                break;
            if (entry.track != track || !entry.change.is_object())
                continue;
            const auto instrument = entry.change.find("instrument");
            // Changes that set only other values, such as volume, are passed over, since they
            // didn't choose the instrument.
            if (instrument != entry.change.end() && instrument->is_object())
                last = &entry;
        }
        if (last) {
            emit host_->mixerPage()->mixTableActivated(last->track, last->bar, last->voice, last->index);
            return;
        }
    }
    if (track != host_->mixerPage()->editCursor().track)
        selectTrack(track);
    host_->trackProperties(true);
}

void TrackPanel::overviewCellClicked(int track, int bar)
{
    TrackOverview* overview = host_->trackOverviewTable();
    // Taken before the track is selected or the cursor moved, as either could scroll the overview
    // and shift the clicked cell away from where it was seen.
    const QRect r = overview->visualRect(overview->model()->index(track, bar));
    const int w = overview->viewport()->width();
    const int c = (r.left() + r.right()) / 2;
    // A cell whose centre lies in the outer 7 percent of the view asks for scrolling that way. In
    // a view 1000 pixels wide, a centre at 50 gives -1, one at 960 gives 1, and 500 gives 0.
    const int direction = c < 0.07 * w ? -1 : c > 0.93 * w ? 1 : 0;
    if (!host_->mixerScore() || track < 0 || track >= int(host_->mixerScore()->tracks.size()))
        return;
    if (track != host_->mixerPage()->editCursor().track)
        selectTrack(track);
    {
        QTableWidget* table = host_->mixerTable();
        // Selecting the row must not come back as a table selection. The block ends with this
        // scope, before the cursor moves.
        const QSignalBlocker blocker(table);
        table->selectRow(track);
    }
    host_->moveCursorToBar(bar);
    if (direction != 0)
        overview->horizontalScrollBar()->setValue(overview->horizontalScrollBar()->value()
                                                  + direction * overview->columnWidth(0));
    // Playback jumps only after moveCursorToBar, because the target is read from the cursor's new
    // tick. The current playhead goes in as well for the conversion to the playback timeline.
    if (transport_->isPlaying())
        host_->seekPlayback(transport_->playbackTimeline().timelineTick(host_->mixerPage()->cursorTick(),
                                                                             transport_->playheadTick()));
    host_->focusEditor();
}

QColor TrackPanel::colour(int index) const
{
    if (host_->mixerScore() && host_->mixerScore()->document.is_object()) {
        const auto song = host_->mixerScore()->document.find("song");
        if (song != host_->mixerScore()->document.end() && song->is_object()) {
            const auto tracks = song->find("tracks");
            if (tracks != song->end() && tracks->is_array() && index >= 0 && size_t(index) < tracks->size()) {
                const Json& t = (*tracks)[size_t(index)];
                if (t.is_object() && t.contains("color") && t["color"].is_object()) {
                    const Json& colour = t["color"];
                    const int r = intField(colour, "r", 80);
                    const int g = intField(colour, "g", 130);
                    const int b = intField(colour, "b", 190);
                    // A component outside 0..255 gives an invalid QColor, not the generated colour
                    // below; that one is for tracks without a stored colour object. A component
                    // that is merely absent takes its default.
                    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
                        return QColor();
                    return QColor(r, g, b);
                }
            }
        }
    }
    // Hues start at 210 and advance by 67 degrees: track 0 has 210, track 1 has 277 and track 3
    // wraps from 411 to 51. As 67 and 360 share no factor, a hue returns only after 360 tracks.
    // Negative indices count as 0.
    return QColor::fromHsv((std::max(index, 0) * 67 + 210) % 360, 160, 190, 255);
}

}  // namespace tavlo
