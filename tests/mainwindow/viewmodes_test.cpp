// Layout modes, zoom, viewport follow-up, the multitrack switch and the
// mix-table marker callback of the main window.

#include "commandtest.h"

#include "score/zoomsteps.h"
#include "pianoroll/pianorollview.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// Opens the INI file through its own QSettings object rather than asking the window. A missing key
// comes back as an invalid QVariant, which lets the tests tell "not written" from a stored false
// or 0.
QVariant stored(const CommandWindow& w, const char* key)
{
    QSettings settings(w.settings.path, QSettings::IniFormat);
    return settings.value(QLatin1String(key));
}

// Picks the entry through the combo box, so the window's own handler for an index change does the
// rest. Picking the entry that is already current emits no signal and so changes nothing. A failed
// ASSERT here leaves this helper but not the calling test.
void chooseZoom(MainWindow& window, const char* text)
{
    const int index = window.zoomCombo->findText(QLatin1String(text));
    ASSERT_GE(index, 0) << text;
    window.zoomCombo->setCurrentIndex(index);
}

}  // namespace

// All layouts run in one window, one after the other, so each row also checks that the flags and
// the editor view of the row before it were cleared.
TEST(ViewModes, LayoutsSetTheFlagsTheCheckedActionAndTheEditorView)
{
    struct Case {
        const char* layout;
        bool page, vertical, horizontal;
        const char* action;
        int editorView;
    };
    // Parchment is the row with all three flags down. PianoRoll has the same flags as Page and
    // differs in its action and in the editor view, 1 instead of 0.
    const Case cases[] = {
        {"Page", true, false, false, "View_PageMode", 0},
        {"Parchment", false, false, false, "View_ContinuousPageMode", 0},
        {"Vertical", false, true, false, "View_VerticalScreenMode", 0},
        {"Horizontal", false, false, true, "View_HorizontalScreenMode", 0},
        {"PianoRoll", true, false, false, "View_PianoRoll", 1},
    };
    CommandWindow w;
    w.install(makeDocument(2, 3));
    MainWindow& window = *w.window;
    for (const Case& c : cases) {
        window.preferences.layout = QLatin1String(c.layout);
        window.applyViewMode();
        const ScorePage& page = *window.scorePage;
        EXPECT_EQ(page.layoutMode().pageMode, c.page) << c.layout;
        EXPECT_EQ(page.layoutMode().verticalMode, c.vertical) << c.layout;
        EXPECT_EQ(page.layoutMode().horizontalMode, c.horizontal) << c.layout;
        EXPECT_TRUE(w.action(c.action)->isChecked()) << c.layout;
        EXPECT_EQ(window.editorViews->currentIndex(), c.editorView) << c.layout;
        // The flag has to be down again once applyViewMode returns. While it is up, setMultitrack
        // does not store its setting, as the multitrack switch test shows.
        EXPECT_FALSE(window.applyingViewMode) << c.layout;
    }
    // The view-mode choice is kept, the zoom and multitrack keys are not.
    EXPECT_FALSE(stored(w, "View/Zoom").isValid());
    EXPECT_FALSE(stored(w, "View/Multitrack").isValid());
}

TEST(ViewModes, IconSizesAppearanceAndOutputDevice)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    // Built with the default "View/IconSize" 20 and "View/Appearance" "System".
    for (QToolBar* toolbar : std::as_const(window.actionRegistry.toolbars()))
        EXPECT_EQ(toolbar->iconSize(), QSize(25, 25)) << toolbar->objectName().toStdString();
    EXPECT_TRUE(w.action("Settings_AppearanceSystem")->isChecked());

    // The setting maps to a pixel size: 16 gives 20, 20 gives 25 and 25 gives 32. The value 7 is
    // none of these three and is expected to end up at 32 as well.
    const struct {
        int setting;
        int pixels;
    } sizes[] = {{16, 20}, {20, 25}, {25, 32}, {7, 32}};
    for (const auto& c : sizes) {
        window.preferences.iconSize = c.setting;
        window.applyViewMode();
        // Counts the buttons that pass the filter below. Without the count, a filter that skipped
        // every button would let the size check pass with nothing compared.
        int iconButtons = 0;
        for (QToolBar* toolbar : std::as_const(window.actionRegistry.toolbars())) {
            EXPECT_EQ(toolbar->iconSize(), QSize(c.pixels, c.pixels)) << c.setting << " " << toolbar->objectName().toStdString();
            // Plain icon buttons follow their toolbar (6 px around the icon).
            for (QAction* action : toolbar->actions()) {
                auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
                // Buttons with a menu, with text, without an icon or with the own-size property
                // are left out, because the fixed margin around the icon is not expected of them.
                if (!button || button->menu() || button->toolButtonStyle() != Qt::ToolButtonIconOnly
                    || button->icon().isNull() || button->property("TavloOwnIconSize").toBool())
                    continue;
                ++iconButtons;
                // With setting 16 the icon is 20 px, so the button must be 26 by 26.
                EXPECT_EQ(button->size(), QSize(c.pixels + 6, c.pixels + 6)) << c.setting << " " << action->objectName().toStdString();
            }
        }
        EXPECT_GT(iconButtons, 0) << c.setting;
    }

    // The inner loop looks at all three actions for each appearance, so a choice that leaves the
    // previous action checked fails too. The std::string on one side makes the comparison go by
    // content, not by pointer.
    for (const char* appearance : {"Dark", "Light", "System"}) {
        window.preferences.appearance = QLatin1String(appearance);
        window.applyViewMode();
        for (const char* other : {"Dark", "Light", "System"})
            EXPECT_EQ(w.action((std::string("Settings_Appearance") + other).c_str())->isChecked(),
                      std::string(appearance) == other)
                << appearance << " " << other;
    }
}

// The sizes run 0, 2, 1, so the panel has to grow and then shrink again within one window.
TEST(ViewModes, TrackPanelSizeFollowsThePreference)
{
    CommandWindow w;
    w.install(makeDocument(2, 3));
    MainWindow& window = *w.window;
    QTableWidget& mixer = *window.trackMixer;
    const struct {
        int setting;
        int rowHeight;
        int buttonSize;
    } sizes[] = {{0, 20, 15}, {2, 30, 23}, {1, 24, 18}};
    for (const auto& c : sizes) {
        window.preferences.timelineSize = c.setting;
        window.applyViewMode();
        window.show();
        // Layout work in Qt is posted as events. They are delivered here so that the row and
        // button sizes read below are the settled ones.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.trackOverview->rowHeight, c.rowHeight) << c.setting;
        for (int row = 0; row < mixer.rowCount(); ++row) {
            EXPECT_EQ(mixer.rowHeight(row), c.rowHeight) << c.setting << " " << row;
            ASSERT_NE(mixer.cellWidget(row, 2), nullptr);
            // The button is looked up by an object name that ends in the row number, so a cell
            // widget left over from another row would not be found.
            auto* solo = mixer.cellWidget(row, 2)->findChild<QToolButton*>(QStringLiteral("TrackSolo_%1").arg(row));
            ASSERT_NE(solo, nullptr);
            EXPECT_EQ(solo->size(), QSize(c.buttonSize, c.buttonSize)) << c.setting;
            // The toggles take the panel's font size and stay bold.
            EXPECT_TRUE(solo->font().bold()) << c.setting;
            EXPECT_EQ(solo->font().pointSizeF(), mixer.font().pointSizeF()) << c.setting;
        }
    }
    // A score installed later gets the panel size, not the default rows.
    window.preferences.timelineSize = 2;
    window.applyViewMode();
    // The preference is already applied when this score arrives, so its three rows must take 30 px
    // from the install itself; applyViewMode is not called again before the checks.
    w.install(makeDocument(3, 2));
    ASSERT_EQ(mixer.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(mixer.rowHeight(row), 30) << row;
        // The overview is checked row by row next to the mixer, since a track's two rows line up
        // only while both tables use the same height.
        EXPECT_EQ(window.trackOverview->verticalHeader()->sectionSize(row), 30) << row;
        EXPECT_EQ(mixer.cellWidget(row, 3)->findChild<QToolButton*>()->size(), QSize(23, 23)) << row;
    }
    EXPECT_EQ(window.trackOverview->rowHeight, 30);
    window.preferences.timelineSize = 1;
    window.applyViewMode();
    // The first column widens for the include boxes of the multitrack view.
    window.setMultitrack(true, true);
    window.applyViewMode();
    EXPECT_EQ(mixer.columnWidth(0), 32);
    // Switching back has to bring the narrow column again, 26 px instead of 32, so the width must
    // follow the current state and not just grow once.
    window.setMultitrack(false, true);
    window.applyViewMode();
    EXPECT_EQ(mixer.columnWidth(0), 26);
}

TEST(ViewModes, OutputDeviceFollowsThePreference)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    QComboBox& combo = *window.outputCombo;
    // Counts every index change the combo box announces. It has to stay 0 although applyViewMode
    // moves the selection, starting with the step from index 2 to index 1.
    int handlerRuns = 0;
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++handlerRuns; });
    {
        // The blocker keeps the filling of the list out of the count. Its scope ends before the
        // loop; if signals stayed blocked, the zero checked below would prove nothing.
        const QSignalBlocker blocker(&combo);
        combo.clear();
        combo.addItem(QStringLiteral("Synth A"), 3);
        combo.addItem(QStringLiteral("None"), -1);
        combo.addItem(QStringLiteral("Synth B"), 5);
        combo.setCurrentIndex(2);
    }
    // "@none" finds the entry with data -1, although that entry is labelled "None". "Synth B" is
    // found by its label. A name that is not in the list falls back to the first entry, here the
    // one with data 3.
    const struct {
        const char* device;
        int data;
    } devices[] = {{"@none", -1}, {"Synth B", 5}, {"Unknown", 3}};
    for (const auto& c : devices) {
        window.preferences.playbackDevice = QLatin1String(c.device);
        window.applyViewMode();
        EXPECT_EQ(combo.currentData().toInt(), c.data) << c.device;
    }
    EXPECT_EQ(handlerRuns, 0);
    {
        const QSignalBlocker blocker(&combo);
        combo.clear();
    }
    // The preference still names an unknown device, but with an empty list there is no first entry
    // to fall back to, so the index must stay at -1.
    window.applyViewMode();
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(ViewModes, ZoomListChoiceSavesAndTheViewModeDoesNot)
{
    CommandWindow w;
    w.install(makeDocument(1, 4));
    MainWindow& window = *w.window;
    chooseZoom(window, "150%");
    EXPECT_DOUBLE_EQ(window.scorePage->spacing().zoom, 1.5);
    EXPECT_EQ(window.preferences.zoom, 150);
    EXPECT_EQ(stored(w, "View/Zoom").toInt(), 150);

    // Setting the preference directly keeps the two paths apart: the page and the list go to 200%,
    // while the file still holds the 150 that the list choice wrote.
    window.preferences.zoom = 200;
    window.applyViewMode();
    EXPECT_DOUBLE_EQ(window.scorePage->spacing().zoom, 2.0);
    EXPECT_EQ(window.zoomCombo->currentText(), QStringLiteral("200%"));
    EXPECT_EQ(stored(w, "View/Zoom").toInt(), 150);

    // The piano roll has no score zoom; the list's ends stop the steps.
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.scoreArea->zoomSteps(1);
    EXPECT_EQ(window.zoomCombo->currentText(), QStringLiteral("200%"));
    window.preferences.layout = QStringLiteral("Page");
    chooseZoom(window, "300%");
    window.scoreArea->zoomSteps(1);
    EXPECT_EQ(window.zoomCombo->currentText(), QStringLiteral("300%"));
    // A negative count steps down the list; two steps from 300% give 280%.
    window.scoreArea->zoomSteps(-2);
    EXPECT_EQ(window.zoomCombo->currentText(), QStringLiteral("280%"));
}

// The relayout counter is read before each call and compared after it, which tells a plain resize
// of the page widget from a new layout.
TEST(ViewModes, SetZoomResizesThePageWithoutRelayoutWhenTheTailIsUnchanged)
{
    CommandWindow w;
    w.install(makeDocument(1, 8));
    ScorePage& page = *w.window->scorePage;
    ASSERT_TRUE(page.layoutMode().pageMode);
    ASSERT_FALSE(page.pageRects().empty());
    int runs = page.testProbes().relayoutCount;
    // Setting the zoom that is already in force must not cause a relayout.
    page.setZoom(page.spacing().zoom);
    EXPECT_EQ(page.testProbes().relayoutCount, runs);

    page.setZoom(1.7);
    EXPECT_EQ(page.testProbes().relayoutCount, runs);
    // Factor from layout units to pixels. The margin of 24 px in the sums below, 12 on each side,
    // scales with the zoom alone and not with pageScale. The width comes from the first page and
    // the height from the bottom edge of the last.
    const double s = 1.7 * page.metrics().pageScale;
    EXPECT_EQ(page.width(), tavlo::roundAway(page.pageRects().front().width() * s + 24 * 1.7));
    const QRectF& last = page.pageRects().back();
    EXPECT_EQ(page.height(), tavlo::roundAway((last.y() + last.height()) * s + 24 * 1.7));

    // The screen modes lay out again.
    page.setLayoutModes(page.layoutMode().pageMode, page.layoutMode().verticalMode, true);
    page.setLayoutModes(false, page.layoutMode().verticalMode, page.layoutMode().horizontalMode);
    // The count is taken afresh, because the two mode changes above may have caused relayouts of
    // their own.
    runs = page.testProbes().relayoutCount;
    page.setZoom(0.8);
    EXPECT_EQ(page.testProbes().relayoutCount, runs + 1);
}

TEST(ViewModes, WheelZoomCentresTheCursorAndListChoicesKeepTheRelativePlace)
{
    CommandWindow w;
    w.install(makeDocument(1, 40));
    MainWindow& window = *w.window;
    // A fixed window size with 40 bars makes the score taller than the viewport, so there is
    // something to scroll.
    window.resize(900, 700);
    window.show();
    QCoreApplication::processEvents();
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 20; page.setCursor(moved); }
    page.testProbes().cachedCursorTick() = -1;
    page.relayout(false, -1);

    window.scoreArea->zoomSteps(3);
    const QRectF cursor = page.cursorRect();
    const double k = page.spacing().zoom * page.metrics().pageScale;
    const double m = 12 * page.spacing().zoom;
    QScrollBar* horizontal = window.scoreArea->horizontalScrollBar();
    QScrollBar* vertical = window.scoreArea->verticalScrollBar();
    const QWidget* viewport = window.scoreArea->viewport();
    // The scroll value that puts the cursor's middle at the middle of the viewport. With k = 2, m
    // = 24, a cursor at 100 that is 10 wide and a viewport of 400, this is 200 + 24 + 10 - 200 =
    // 34.
    const int x = tavlo::roundAway(cursor.x() * k + m + cursor.width() * k / 2 - viewport->width() / 2.0);
    const int y = tavlo::roundAway(cursor.y() * k + m + cursor.height() * k / 2 - viewport->height() / 2.0);
    // Near the edges of the score the wanted value can lie outside the scroll range, so the
    // expectation is clamped in the same way as a scroll bar clamps its value.
    EXPECT_EQ(horizontal->value(), std::clamp(x, horizontal->minimum(), horizontal->maximum()));
    EXPECT_EQ(vertical->value(), std::clamp(y, vertical->minimum(), vertical->maximum()));
    // Rules out the empty case in which the clamped expectation and the scroll bar both stand at
    // 0.
    EXPECT_GT(vertical->value(), 0);

    window.preferences.layout = QStringLiteral("Horizontal");
    window.preferences.zoom = 100;
    window.applyViewMode();
    QCoreApplication::processEvents();
    // The range must reach well past 1500, or the scroll bar would cut off the position expected
    // after the zoom.
    ASSERT_GT(horizontal->maximum(), 2000);
    horizontal->setValue(1000);
    chooseZoom(window, "150%");
    // A list choice scales the scroll position with the zoom instead of centring the cursor: 1000
    // at 100% becomes 1500 at 150%.
    EXPECT_EQ(horizontal->value(), 1500);
    window.hide();
}

TEST(ViewModes, ViewportResizesRelayoutOnceAndHeightOnlyStretchesTheLastPage)
{
    CommandWindow w;
    w.install(makeDocument(1, 6));
    MainWindow& window = *w.window;
    auto* timer = window.findChild<QTimer*>(QStringLiteral("ViewportRelayoutTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 35);
    EXPECT_TRUE(timer->isSingleShot());
    window.preferences.layout = QStringLiteral("Vertical");
    window.applyViewMode();
    ScorePage& page = *window.scorePage;
    int runs = page.testProbes().relayoutCount;
    // Each pass gives the page a width that differs from the real viewport and reports a resize.
    // All five fall into one run of the single-shot timer, so nothing is laid out until it fires,
    // and then once.
    for (int i = 0; i < 5; ++i) {
        page.setViewportSize(300 + i, page.viewportSize().height());
        window.scoreArea->resized();
    }
    EXPECT_EQ(page.testProbes().relayoutCount, runs);
    // The 20 seconds are an upper limit; the wait ends as soon as the timer has fired.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 20000));
    EXPECT_EQ(page.testProbes().relayoutCount, runs + 1);
    EXPECT_EQ(page.viewportSize().width(), window.scoreArea->viewport()->width());

    // Height only, one track: the last page grows, no relayout.
    runs = page.testProbes().relayoutCount;
    // Keeping the width and setting a wrong height makes height the only difference the handler
    // finds. It is called directly here, so no timer is involved.
    page.setViewportSize(page.viewportSize().width(), 10);
    window.onScoreViewportResized();
    EXPECT_EQ(page.testProbes().relayoutCount, runs);
    const int h = window.scoreArea->viewport()->height();
    EXPECT_EQ(page.viewportSize().height(), h);
    const double s = page.spacing().zoom * page.metrics().pageScale;
    const QRectF& last = page.pageRects().back();
    // The viewport height is turned into layout units and the larger value wins, so the page is
    // not cut below its content. With s = 2 and h = 600, a layout of 250 stretches to 300, while
    // one of 400 stays at 400.
    EXPECT_DOUBLE_EQ(last.y() + last.height(), std::max(h / s, page.layoutHeight()));
    EXPECT_EQ(page.height(), tavlo::roundAway(s * (last.y() + last.height())));

    // The page modes leave resizes alone.
    window.preferences.layout = QStringLiteral("Page");
    window.applyViewMode();
    runs = page.testProbes().relayoutCount;
    // A width this wrong would cause a relayout in a screen mode, so an unchanged counter shows
    // that the page mode ignores it.
    page.setViewportSize(1, page.viewportSize().height());
    window.onScoreViewportResized();
    EXPECT_EQ(page.testProbes().relayoutCount, runs);
}

// In the multitrack screen modes a resized viewport centres the cursor's
// system vertically; the horizontal position the user scrolled to stays.
TEST(ViewModes, MultitrackResizeKeepsTheHorizontalScroll)
{
    CommandWindow w;
    w.install(makeDocument(2, 40));
    MainWindow& window = *w.window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.preferences.layout = QStringLiteral("Horizontal");
    window.applyViewMode();
    window.setMultitrack(true, true);
    ScorePage& page = *window.scorePage;
    // The cursor goes to a far bar and the view is then scrolled back to the start, so any
    // horizontal centring on the cursor would move the scroll bar away from 0.
    window.moveCursorToBar(30);
    QScrollBar* horizontal = window.scoreArea->horizontalScrollBar();
    ASSERT_GT(horizontal->maximum(), 0);
    horizontal->setValue(0);
    // Height alone is tried first, then width. With several tracks shown, both lead to one
    // relayout, unlike the height change with a single track.
    for (const bool widthChanged : {false, true}) {
        const int runs = page.testProbes().relayoutCount;
        if (widthChanged)
            page.setViewportSize(10, page.viewportSize().height());
        else
            page.setViewportSize(page.viewportSize().width(), 10);
        window.onScoreViewportResized();
        EXPECT_EQ(page.testProbes().relayoutCount, runs + 1) << widthChanged;
        EXPECT_EQ(horizontal->value(), 0) << widthChanged;
    }
}

TEST(ViewModes, MultitrackSwitchStoresOnlyFromItsCommand)
{
    CommandWindow w;
    w.install(makeDocument(3, 2));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    int runs = page.testProbes().relayoutCount;
    // The view is already off, so the call must return without a relayout and without writing the
    // key.
    window.setMultitrack(false, true);
    EXPECT_EQ(page.testProbes().relayoutCount, runs);
    EXPECT_FALSE(stored(w, "View/Multitrack").isValid());

    w.trigger("View_Multitrack");
    EXPECT_TRUE(window.multitrackView);
    EXPECT_TRUE(page.layoutMode().multitrack);
    EXPECT_TRUE(w.action("View_Multitrack")->isChecked());
    EXPECT_TRUE(window.pianoRoll->otherTracksShown);
    EXPECT_EQ(page.testProbes().relayoutCount, runs + 1);
    EXPECT_TRUE(stored(w, "View/Multitrack").toBool());
    ASSERT_NE(window.trackMixer->item(1, 0), nullptr);
    // Column 0 of the mixer keeps a track's include mark under the role UserRole + 1. Switching
    // the view on must leave it set for the second track.
    EXPECT_TRUE(window.trackMixer->item(1, 0)->data(Qt::UserRole + 1).toBool());

    // A layout applied through the view mode stores nothing.
    window.applyingViewMode = true;
    window.setMultitrack(false, true);
    window.applyingViewMode = false;
    EXPECT_TRUE(stored(w, "View/Multitrack").toBool());
}

TEST(ViewModes, IncludeBoxesKeepOneTrackAndMoveTheCursorOffAnExcludedTrack)
{
    CommandWindow w;
    w.install(makeDocument(2, 2));
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    window.setMultitrack(true, true);
    QTableWidget& table = *window.trackMixer;
    // Puts the cursor on the track that is excluded next, so that it has to move to track 0.
    window.selectTrack(1);

    // Writing the item's data is the whole trigger: the page's hidden tracks, the cursor and the
    // piano roll's excluded tracks must all follow from the table's change.
    table.item(1, 0)->setData(Qt::UserRole + 1, false);
    EXPECT_EQ(page.hiddenTrackSet(), std::set<int>{1});
    EXPECT_EQ(page.editCursor().track, 0);
    EXPECT_EQ(window.pianoRoll->excludedTracks, std::set<int>{1});

    // The only included track stays included.
    table.item(0, 0)->setData(Qt::UserRole + 1, false);
    EXPECT_EQ(page.hiddenTrackSet(), std::set<int>{1});
    EXPECT_TRUE(table.item(0, 0)->data(Qt::UserRole + 1).toBool());

    table.item(1, 0)->setData(Qt::UserRole + 1, true);
    EXPECT_TRUE(page.hiddenTrackSet().empty());
}

TEST(ViewModes, MultitrackWhilePlayingFollowsThePlayheadWithoutScrolling)
{
    CommandWindow w;
    w.install(makeDocument(2, 30));
    MainWindow& window = *w.window;
    window.scoreArea->verticalScrollBar()->setValue(0);
    window.transport.setPlaying(true);
    // Bar 7 serves as a marker. Switching the view must reset it to 0, so that the playhead is
    // followed afresh, while the scroll bar stays where it was.
    window.transport.setFollowedBar(7);
    window.setMultitrack(true, true);
    EXPECT_EQ(window.transport.followedBar(), 0);
    EXPECT_EQ(window.scoreArea->verticalScrollBar()->value(), 0);
    window.transport.setPlaying(false);
}

TEST(ViewModes, MixTableMarkerOpensTheMixTableOfItsBeat)
{
    CommandWindow w;
    w.install(makeDocument(2, 3));
    MainWindow& window = *w.window;
    tavlo::test::BoxCloser closer;
    int opened = 0;
    closer.answers.insert(QStringLiteral("MixTableChangeDialog"), [&](QWidget*) { ++opened; });
    // While the session is loading, the call must be ignored, so the cursor stays on track 0
    // instead of going to track 1.
    window.session.setLoading(true);
    window.openMixTableAt(1, 2, 0, 1);
    EXPECT_EQ(window.scorePage->editCursor().track, 0);
    window.session.setLoading(false);

    int stops = 0;
    tavlo::midi::testing::PlayerProbe::onStopped(window.transport.playbackPlayer(), [&] { ++stops; });
    window.openMixTableAt(1, 2, 0, 1);
    // The callback holds a reference to the local counter, which is destroyed before the window.
    // It is removed here so that a later stop cannot write to a dead variable.
    tavlo::midi::testing::PlayerProbe::onStopped(window.transport.playbackPlayer(), nullptr);
    // More than one stop report is accepted; what matters is that playback was stopped at least
    // once.
    EXPECT_GE(stops, 1);
    EXPECT_EQ(window.scorePage->editCursor().track, 1);
    EXPECT_EQ(window.scorePage->editCursor().bar, 2);
    EXPECT_EQ(window.scorePage->editCursor().beat, 1);
    EXPECT_EQ(opened, 1) << "the mix table dialog of that beat opened once";
}

TEST(ViewModes, ColourSchemeChangeActsOnlyForSystem)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    for (const char* appearance : {"Dark", "Light", "System"}) {
        window.preferences.appearance = QLatin1String(appearance);
        window.applyViewMode();
        // The zoom is changed without being applied and serves as a marker: the page reaches 2.5
        // only if the handler applies the view mode again. 2.5 is exact in binary, so comparing
        // with == is sound.
        window.preferences.zoom = 250;
        window.onColorSchemeChanged();
        const bool applied = window.scorePage->spacing().zoom == 2.5;
        EXPECT_EQ(applied, QLatin1String(appearance) == QLatin1String("System")) << appearance;
        // Back to 100, so that the next round's applyViewMode takes the page off 2.5 before the
        // handler runs.
        window.preferences.zoom = 100;
    }
}
