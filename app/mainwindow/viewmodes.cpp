// Layout modes, zoom, the screen modes' viewport follow-up, the multitrack
// switch and its per-track include boxes, and the mix-table marker callback.

#include "mainwindow/mainwindow.h"

#include "edit/rests.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "shell/theme.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "shell/textstyles.h"
#include "view/trackgutter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Brings the window in line with the view preferences: layout, theme, zoom, icon sizes, multitrack
// and the output list. applyViewMode() is the full pass and can be run again at any preference
// change; the zoom, multitrack and track table handlers make smaller changes to the same score
// page and piano roll. They share the preferences record, multitrackView and applyingViewMode,
// which keeps the full pass from storing settings. After a change of layout or zoom during
// playback, the followed bar is reset before the playhead is updated.
struct LayoutRow {
    const char* layout;
    const char* action;
};

// Links each value of preferences.layout to the action that shows it as checked. The layout words
// must equal those the view layout command writes, or no action gets its check mark.
constexpr LayoutRow layoutRows[] = {
    {"Page", "View_PageMode"},
    {"Parchment", "View_ContinuousPageMode"},
    {"Vertical", "View_VerticalScreenMode"},
    {"Horizontal", "View_HorizontalScreenMode"},
    {"PianoRoll", "View_PianoRoll"},
};

// "View/IconSize" 16, 20 and 25 (small, normal, large) give toolbar icons of
// 20, 25 and 32 pixels.
int toolbarIconPixels(int iconSize)
{
    // A stored size other than 16 or 20 falls through to the large icons.
    return iconSize == 16 ? 20 : iconSize == 20 ? 25 : 32;
}

// The piano roll and its canvas take the multitrack switch and the excluded
// tracks; the canvas rebuilds its notes when they changed.
void syncPianoRollTracks(PianoRollView* pianoRoll, bool multitrack, const std::set<int>& hidden)
{
    // Callers pass the window's pointer unchecked, so a window without a piano roll is handled
    // here.
    if (!pianoRoll)
        return;
    pianoRoll->setOtherTracks(multitrack, hidden);
}

}  // namespace

// Applies the preferences in a fixed order: fonts and theme, then flags and zoom, then layout,
// then the view that is shown, and last the toolbars and lists that depend on them. It needs a
// score page but copes with a missing zoom list, piano roll, output list or score.
void MainWindow::applyViewMode()
{
    ScorePage& page = *scorePage;
    // 1-2: cursor colours and score fonts.
    page.setCursorColors(preferences.selectionColor, preferences.activeCursorColor, preferences.secondaryCursorColor);
    page.update();
    updateUndoMemoryLabel();
    tavlo::applyScoreTextStyles(preferences.scoreFonts);

    // 3: where a horizontal score stands, to keep it there.
    const tavlo::ScoreNavigator::HorizontalPlace place = scoreArea->navigator().horizontalPlace();

    // While this is set, onZoomChanged() and setMultitrack() do not write to the settings. It is
    // cleared on the last line, so a return added in between would leave storing switched off.
    applyingViewMode = true;

    // 5: theme.
    const bool dark = preferences.appearance == QStringLiteral("Dark")
                      || (preferences.appearance == QStringLiteral("System") && tavlo::theme::desktopPrefersDark());
    applyTheme(dark);
    if (QAction* action = actionRegistry.action(QStringLiteral("Settings_Appearance") + preferences.appearance))
        action->setChecked(true);

    // 6: the zoom list, without its slot.
    if (zoomCombo) {
        // Without the blocker, selecting the entry would run the zoom handler in the middle of
        // this pass.
        const QSignalBlocker blocker(zoomCombo);
        const int index = zoomCombo->findText(QString::number(preferences.zoom) + QLatin1Char('%'));
        // A zoom of 100 looks for "100%". A zoom that is not in the list leaves the shown entry
        // alone; the score still gets its zoom from the preferences below.
        if (index >= 0)
            zoomCombo->setCurrentIndex(index);
    }

    // 7-9: display flags, zoom and layout flags.
    scoreArea->navigator().takeViewPreferences(preferences);
    updateNotationVisibilityActions();
    const bool pianoRollLayout = preferences.layout == QStringLiteral("PianoRoll");

    // 10-12: laid out for the viewport, a horizontal score at the same relative place.
    updateTrackLabelGutterVisibility();
    // The place was measured before the new zoom and flags were taken over, because afterwards the
    // old position could no longer be read.
    scoreArea->navigator().layOutForViewport(preferences, place);

    // 13: score or piano roll.
    if (editorViews && pianoRoll) {
        // Page 0 of the stack is the score and page 1 the piano roll.
        editorViews->setCurrentIndex(pianoRollLayout ? 1 : 0);
        // Done for both views, so the roll already has the right tracks when the user switches to
        // it.
        syncPianoRollTracks(pianoRoll, multitrackView, page.hiddenTrackSet());
        if (pianoRollLayout) {
            // Focus given to the window goes on to its proxy, so the proxy has to be the visible
            // view before focusEditor() is called.
            setFocusProxy(pianoRoll);
            focusEditor();
            if (session.score()) {
                PianoRollView& roll = *pianoRoll;
                roll.setScore(session.score().get());
                roll.applyWheelPreferences(preferences.alternateTrackOpacity, preferences.horizontalZoomWheel,
                                           preferences.verticalZoomWheel, preferences.horizontalScrollWheel,
                                           preferences.verticalScrollWheel, preferences.invertHorizontalScroll,
                                           preferences.invertVerticalScroll, preferences.invertHorizontalZoom,
                                           preferences.invertVerticalZoom);
                // Compared first so that an unchanged setting sends no change notice; the pitch
                // offset and the default length below are treated alike.
                if (roll.canvas->pitchHintsShown != preferences.pitchHints) {
                    roll.canvas->pitchHintsShown = preferences.pitchHints;
                    roll.canvas->notifyChanged();
                }
                // The preference is in percent and the roll wants a factor: 150 becomes 1.5.
                roll.setHorizontalZoom(preferences.pianoRollHorizontalZoom / 100.0, false);
                roll.setVerticalZoom(preferences.pianoRollVerticalZoom / 100.0, false);
                const int transposition = scoreTransposition(page.editCursor().track);
                if (roll.pitchOffset != transposition) {
                    roll.pitchOffset = transposition;
                    roll.applySettings();
                }
                // The length of a new note follows the duration chosen for note entry and is kept
                // at one tick or more.
                const int ticks = std::max(1, tavlo::editing::durationRecordTicks(noteEntry.duration()));
                if (roll.defaultLength != ticks) {
                    roll.defaultLength = ticks;
                    roll.applySettings();
                }
                roll.setTrackAndBar(page.editCursor().track, page.editCursor().voice, page.editCursor().bar);
                // The playhead counts playback ticks, so the timeline turns them into score ticks
                // for the roll. While stopped, -1 is passed in place of a position.
                roll.setPlaybackTick(transport.isPlaying() ? long(transport.playbackTimeline().scoreTick(transport.playheadTick())) : -1L,
                                     preferences.followPlayback);
            }
        } else {
            setFocusProxy(scorePage);
            focusEditor();
        }
        // Repeated because the shown view may have changed since the call before the layout.
        updateTrackLabelGutterVisibility();
    }

    // 14-15.
    if (QAction* multitrack = actionRegistry.action(QStringLiteral("View_Multitrack")))
        multitrack->setEnabled(true);
    updateStatusBar();
    for (const LayoutRow& row : layoutRows)
        if (preferences.layout == QLatin1String(row.layout))
            if (QAction* action = actionRegistry.action(QLatin1String(row.action)))
                action->setChecked(true);

    // 16: toolbar icons, the buttons that follow them and the track panel.
    const int pixels = toolbarIconPixels(preferences.iconSize);
    // Entries may be null and are skipped, as in updateToolButtonSizes().
    for (QToolBar* toolbar : std::as_const(actionRegistry.toolbars())) {
        if (!toolbar)
            continue;
        // The toolbar hands its size to every button; the dynamic marks keep
        // their own wider icons.
        QList<std::pair<QToolButton*, QSize>> ownSizes;
        for (QToolButton* button : toolbar->findChildren<QToolButton*>())
            if (button->property("TavloOwnIconSize").toBool())
                ownSizes.append({button, button->iconSize()});
        toolbar->setIconSize(QSize(pixels, pixels));
        for (const auto& [button, size] : std::as_const(ownSizes))
            button->setIconSize(size);
    }
    // Must follow the loop above, since it reads each toolbar's new icon size to work out the
    // button sizes.
    updateToolButtonSizes();
    fitToolbarTextButtons();
    applyTrackPanelSize();

    // 17: the output list shows the device, without its handler.
    if (outputCombo) {
        const QSignalBlocker blocker(outputCombo);
        outputCombo->setCurrentIndex(outputEntryOf(preferences.playbackDevice));
    }

    // 18-19.
    if (transport.isPlaying()) {
        // The layout may have moved every bar, so the followed bar is set to -1, which is no bar
        // index, before the playhead is placed again.
        transport.setFollowedBar(-1);
        updatePlayhead();
    }
    // The mixer shows the instruments at one moment of the score: the playhead while playing, the
    // cursor otherwise.
    if (session.score())
        refreshMixerInstruments(transport.isPlaying() ? long(transport.playbackTimeline().scoreTick(transport.playheadTick())) : page.cursorTick());
    applyingViewMode = false;
}

// Finds the list index for a stored device. The caller must have checked outputCombo, which is
// used here without a test.
int MainWindow::outputEntryOf(const QString& device) const
{
    // A device name without a port matches no entry, not "None".
    const int wanted = device == QStringLiteral("@none") ? -1 : outputDeviceId(device);
    int index = device == QStringLiteral("@none") || wanted >= 0 ? outputCombo->findData(wanted) : -1;
    // An unmatched device falls back to the first entry. An empty list keeps -1, which leaves the
    // combo box without a selection.
    if (index < 0 && outputCombo->count() > 0)
        index = 0;
    return index;
}

void MainWindow::onZoomChosen(int)
{
    tavlo::runMenuCommand(*this, [this] { onZoomChanged(); });
}

// Reads the zoom from the list's text, applies it and, outside applyViewMode(), stores it.
void MainWindow::onZoomChanged()
{
    QString text = zoomCombo->currentText();
    // Drops the percent sign: "150%" becomes "150" and gives a zoom of 1.5.
    text.chop(1);
    bool ok = false;
    const double percent = text.toDouble(&ok);
    // A text that is no number keeps the zoom.
    if (!ok || !std::isfinite(percent) || percent <= 0)
        return;
    scoreArea->navigator().setZoom(percent / 100.0);
    if (transport.isPlaying()) {
        transport.setFollowedBar(-1);
        updatePlayhead();
    }
    updateStatusBar();
    if (!applyingViewMode) {
        // Stored from the zoom the page now has, not from the text, so the preference matches what
        // is on screen. A zoom of 1.25 is saved as 125.
        preferences.zoom = tavlo::roundAway(100 * scorePage->spacing().zoom);
        savePreferences(preferences, settingsFile);
    }
}

void MainWindow::stepZoom(int steps)
{
    if (!zoomCombo || preferences.layout == QStringLiteral("PianoRoll"))
        return;
    // Stepping past either end stays on the end entry: with ten entries, index 9 plus 1 is brought
    // back to 9, and the test below then returns.
    const int index = std::clamp(zoomCombo->currentIndex() + steps, 0, zoomCombo->count() - 1);
    if (index == zoomCombo->currentIndex())
        return;
    // The signals are not blocked here: selecting the entry is what runs the zoom handler, inside
    // the navigator's call.
    scoreArea->navigator().zoomAroundCursor([this, index] { zoomCombo->setCurrentIndex(index); });
}

void MainWindow::onScoreViewportResized()
{
    scoreArea->navigator().followViewportSize();
}

void MainWindow::setMultitrack(bool on, bool relayout)
{
    ScorePage& page = *scorePage;
    // Both flags must already agree with the request. If the window and the page differ, the work
    // is done to bring them together.
    if (on == multitrackView && on == page.layoutMode().multitrack)
        return;
    multitrackView = on;
    page.setMultitrack(on);
    syncPianoRollTracks(pianoRoll, on, page.hiddenTrackSet());
    updateTrackLabelGutterVisibility();
    if (QAction* action = actionRegistry.action(QStringLiteral("View_Multitrack")))
        action->setChecked(on);
    tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, on, page.hiddenTrackSet());
    if (session.score() && relayout) {
        // The caches are kept only when both tail values are -1; one tail bar in use is enough to
        // drop them.
        const bool keepCaches = page.cursorTail().tailBar == -1 && page.cursorTailBar() == -1;
        page.relayout(keepCaches, -1);
        cursorChanged(!transport.isPlaying());
        if (transport.isPlaying()) {
            transport.setFollowedBar(-1);
            updatePlayhead();
        }
    }
    // The layout commands switch multitrack with relayout false: not stored.
    if (relayout && !applyingViewMode) {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("View/Multitrack"), on);
    }
}

// Takes a changed include box into the page's hidden set. Only column 0 counts, and only in
// multitrack view with a score loaded; the item's row is the track index.
void MainWindow::onTrackTableItemChanged(QTableWidgetItem* item)
{
    if (!item || !session.score() || !multitrackView || item->column() != 0)
        return;
    // This role holds whether the track is included. Items without it are not include boxes.
    const QVariant data = item->data(Qt::UserRole + 1);
    if (!data.isValid())
        return;
    ScorePage& page = *scorePage;
    const int track = item->row();
    const bool included = data.toBool();
    page.setTrackHidden(track, !included);
    if (!included) {
        // The track is hidden first and counted afterwards. With three tracks and two hidden,
        // unticking the third makes 3 of 3, so it is shown again and the column is refreshed to
        // put its box back.
        if (page.hiddenTrackSet().size() >= session.score()->tracks.size()) {
            // No track would remain.
            page.setTrackHidden(track, false);
            tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, true, page.hiddenTrackSet());
            return;
        }
    }
    tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, true, page.hiddenTrackSet());
    syncPianoRollTracks(pianoRoll, multitrackView, page.hiddenTrackSet());
    // With the cursor's track still shown, the cursor can stay and a new layout is enough.
    if (!page.hiddenTrackSet().count(page.editCursor().track)) {
        page.relayout(false, -1);
        cursorChanged(!transport.isPlaying());
        if (transport.isPlaying()) {
            transport.setFollowedBar(-1);
            updatePlayhead();
        }
        return;
    }
    const std::vector<int> visible = page.visibleTracks();
    // The cursor's own track has just been hidden, so the cursor goes to the first track still
    // shown.
    if (!visible.empty())
        selectTrack(visible.front());
}

// Puts the cursor on the marked beat and then triggers the mix table action, so the order matters:
// the action is to find the cursor already there. Nothing happens during loading or saving.
void MainWindow::openMixTableAt(int track, int bar, int voice, int beat)
{
    if (session.isLoading() || session.isSaving())
        return;
    stopPlayback();
    selectTrack(track);
    moveCursorToBar(bar);
    ScorePage& page = *scorePage;
    // Track and bar are read back after selectTrack() and moveCursorToBar(); only voice and beat
    // come from the arguments, and the string is kept.
    page.setCursor({page.editCursor().track, page.editCursor().bar, voice, beat, page.editCursor().string});
    page.setCursorOnNotation(false);
    page.relayout(false, -1);
    cursorChanged(true);
    if (QAction* action = actionRegistry.action(QStringLiteral("Beat_MixTable")))
        action->trigger();
}

void MainWindow::applyTrackPanelSize()
{
    tavlo::TrackPanelWidgets widgets;
    widgets.trackTable = trackMixer;
    widgets.overview = trackOverview;
    // Without a piano roll the callback stays unset.
    if (PianoRollView* roll = pianoRoll)
        widgets.setLabelColumnWidth = [roll](int width) { roll->setLabelColumnWidth(width); };
    widgets.markerGap = findChild<QWidget*>(QStringLiteral("TrackMarkerGap"));
    // The previous row height goes in and the result is kept for the next call.
    trackPanelRowHeight = tavlo::applyTrackPanelSize(widgets, preferences.timelineSize, font(), multitrackView,
                                                     trackPanelRowHeight, [window = QPointer<MainWindow>(this)] {
                                                         // Posted: the window may be gone by then.
                                                         if (window)
                                                             window->fitScorePanes();
                                                     });
}

void MainWindow::updateMultitrackColumn()
{
    tavlo::updateMultitrackColumn(*trackMixer, trackOverview->rowHeight, scorePage->layoutMode().multitrack, scorePage->hiddenTrackSet());
}

void MainWindow::onColorSchemeChanged()
{
    // The fixed appearances do not depend on the desktop, so only "System" needs a new pass.
    if (preferences.appearance == QStringLiteral("System"))
        applyViewMode();
}
