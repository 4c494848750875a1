/*
 * Builds real main windows on temporary settings files and checks how they start, load scores and
 * shut down. The settings text is written before the window is made, because the window takes its
 * start values from it, and stored values are read back through a separate QSettings on the same
 * path. Loads run in the background, so a test calls load(), looks at the loading state at once
 * and then lets the event loop run until the load is over. The teardown tests skip real work and
 * set the session's flags and futures by hand, which lets them fix the moment at which the window
 * goes away.
 */
#include "windowtest.h"

#include "mainwindow/mainwindow.h"
#include "panes/instrumenttoolbar.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "view/trackgutter.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;

namespace {

// Callers declare their SettingsFixture before the window, so the file is still there when the
// window is destroyed; some tests read what it has stored by then.
std::unique_ptr<MainWindow> makeWindow(const QString& settingsFile)
{
    application();
    return std::make_unique<MainWindow>(settingsFile);
}

// Waits, with the event loop running, until the window's load has finished.
bool waitForLoad(MainWindow& window, int timeoutMs = 60000)
{
    // True at once when no load is running, so it says something only after a load has begun. It
    // is false when the time runs out.
    return QTest::qWaitFor([&] { return !window.session.isLoading(); }, timeoutMs);
}

}  // namespace

TEST(MainWindowConstruction, EmptySettingsBuildTheWholeFrame)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);

    EXPECT_EQ(window->size(), QSize(1280, 900));
    EXPECT_FALSE(window->windowIcon().isNull());
    // findChild searches the whole tree below the window, so this asks that the parts exist under
    // these names, wherever they are nested.
    for (const char* name : {"ScorePaneSplitter", "ScoreToolbarHost", "EditorViews", "ScoreWorkspace",
                             "LowerTrackPane", "TrackMarkerGap", "HorizontalTrackLabels", "TrackOverview",
                             "TrackMixer", "ScoreVerticalScrollBar", "ScoreHorizontalScrollBar", "TimelineScrollBar",
                             "ScoreScrollCorner", "GP5InformationBar", "StatusPage", "StatusTitle", "UndoCacheStatus",
                             "Toolbar_Keyboard", "Toolbar_Fretboard", "Toolbar_Percussion"}) {
        // Looked up as QObject because the list mixes kinds of objects; the kind is not checked
        // here.
        EXPECT_NE(window->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    }

    auto* splitter = window->findChild<ScorePaneSplitter*>(QStringLiteral("ScorePaneSplitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(window->centralWidget(), splitter);
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->handleWidth(), 8);
    EXPECT_FALSE(splitter->childrenCollapsible());
    EXPECT_EQ(splitter->widget(0), window->scoreToolbarHost);
    EXPECT_EQ(splitter->widget(1)->objectName(), QStringLiteral("LowerTrackPane"));
    // The splitter gives its panes their real sizes when the window is laid out, so it is shown
    // before the sizes are read.
    window->show();
    const QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The lower pane keeps its 175 pixels (stretch 0); the score takes the rest.
    EXPECT_EQ(sizes[1], 175);
    // Of the 900 pixels, 175 go to the lower pane and 8 to the handle, which leaves 717. The bound
    // of 655 allows 62 pixels for whatever else the window stacks above and below the splitter.
    EXPECT_GE(sizes[0], 655);

    auto* shortcut = window->findChild<QShortcut*>(QStringLiteral("DeleteSelectedNotes"));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_FALSE(shortcut->isEnabled());
    EXPECT_EQ(shortcut->keys(), QList<QKeySequence>({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}));

    // The track table.
    QTableWidget* mixer = window->trackMixer;
    ASSERT_EQ(mixer->columnCount(), 10);
    const QStringList headings{"#", "Name", "S", "M", "Port", "Ch1", "Ch2", "Instrument", "Volume", "Pan"};
    // The normal panel size: each column its base width, or its heading in
    // the panel font and 8 pixels when that is wider.
    const int widths[] = {26, 150, 21, 21, 28, 24, 26, 175, 105, 115};
    // Measured in the table's own font, as the result differs from machine to machine. If "Ch1" is
    // 20 pixels wide, 20 + 8 = 28 beats its base width of 24 and the column must be 28; the 150 of
    // "Name" stays as long as its heading needs no more.
    const QFontMetrics panelMetrics(mixer->font());
    EXPECT_EQ(mixer->font().pointSizeF(), window->font().pointSizeF());
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(mixer->horizontalHeaderItem(column)->text(), headings[column]);
        EXPECT_EQ(mixer->columnWidth(column),
                  std::max(widths[column], panelMetrics.horizontalAdvance(headings[column]) + 8))
            << column;
    }
    EXPECT_EQ(mixer->horizontalHeader()->objectName(), QStringLiteral("MixerHeader"));
    EXPECT_EQ(window->trackOverview->horizontalHeader()->objectName(), QStringLiteral("MixerHeader"));
    // A font 14 pixels high gives 14 + 4 = 18; one of 10 pixels would give 14 and is raised to 16.
    EXPECT_EQ(mixer->horizontalHeader()->height(), std::max(16, panelMetrics.height() + 4));
    EXPECT_EQ(mixer->rowHeight(0), 24);
    // The same 24 as a row of the mixer, so that the rows of the two tables can stand side by
    // side.
    EXPECT_EQ(window->trackOverview->rowHeight, 24);
    EXPECT_EQ(window->trackOverview->horizontalScrollBar()->property("ThumbPixels").toInt(), 48);
    EXPECT_TRUE(mixer->verticalHeader()->isHidden());
    // The table is as wide as its columns and no wider. With all ten at their base widths that is
    // 691, and 4 more make 695, plus the frame on both sides.
    EXPECT_EQ(mixer->width(), mixer->horizontalHeader()->length() + 4 + 2 * mixer->frameWidth());
    EXPECT_EQ(mixer->rowCount(), 1);

    // The template score is installed.
    ASSERT_TRUE(window->session.score());
    EXPECT_EQ(window->session.score()->title, "Untitled");
    EXPECT_EQ(window->session.score()->tracks.size(), 1u);
    EXPECT_EQ(window->scorePage->shownScore(), window->session.score());
    // The template comes from no file, so there is no path yet.
    EXPECT_TRUE(window->session.currentPath().isEmpty());

    // Polls and timers.
    EXPECT_TRUE(window->transport.playbackPollTimer().isActive());
    EXPECT_EQ(window->transport.playbackPollTimer().interval(), 30);
    EXPECT_TRUE(window->transport.midiInput().pollTimer().isActive());
    EXPECT_EQ(window->transport.midiInput().pollTimer().interval(), 10);
    EXPECT_FALSE(window->applyingViewMode);

    // Without a sequencer the outputs are the synthesizer and "None".
    ASSERT_NE(window->outputCombo, nullptr);
    EXPECT_TRUE(window->outputCombo->isHidden());
    // A machine may offer more outputs between these two, so "None" is looked up as the last entry
    // and not at index 1.
    ASSERT_GE(window->outputCombo->count(), 2);
    EXPECT_EQ(window->outputCombo->itemText(0), QStringLiteral("FluidSynth (General MIDI)"));
    EXPECT_EQ(window->outputCombo->itemData(0).toInt(), 0);
    EXPECT_EQ(window->outputCombo->itemText(window->outputCombo->count() - 1), QStringLiteral("None"));
    EXPECT_EQ(window->outputCombo->itemData(window->outputCombo->count() - 1).toInt(), -1);
    // The stored name for no output leads to the same -1 that the "None" entry carries as its
    // data.
    EXPECT_EQ(window->outputDeviceId(QStringLiteral("@none")), -1);
}

// The first start has neither anchor keys nor a layout, so the toolbars get their places on top
// and the anchors are stored. The second start finds both and has to come out the same.
TEST(MainWindowConstruction, InstrumentToolbarsMoveToTheTopOnce)
{
    SettingsFixture settings;
    {
        // The inner block destroys the window before the file is read, so that whatever it stores
        // on its way out is there too.
        auto window = makeWindow(settings.path);
        ToolbarDockHost* host = window->scoreToolbarHost;
        for (InstrumentToolbar* toolbar : {window->instrumentPanes.keyboardToolbar, window->instrumentPanes.fretboardToolbar})
            EXPECT_EQ(host->toolBarArea(toolbar), Qt::TopToolBarArea) << toolbar->objectName().toStdString();
        // Each starts a row of its own (the keyboard's row is the first of the
        // area while no other toolbar stands there).
        EXPECT_TRUE(host->toolBarBreak(window->instrumentPanes.fretboardToolbar));
        // The drum machine starts on a top row of its own too (no anchor key).
        EXPECT_EQ(host->toolBarArea(window->instrumentPanes.percussionToolbar), Qt::TopToolBarArea);
        EXPECT_TRUE(host->toolBarBreak(window->instrumentPanes.percussionToolbar));
        EXPECT_EQ(window->instrumentPanes.keyboardToolbar->windowTitle(), QStringLiteral("Keyboard"));
        EXPECT_EQ(window->instrumentPanes.fretboardToolbar->windowTitle(), QStringLiteral("Fretboard"));
        EXPECT_EQ(window->instrumentPanes.percussionToolbar->windowTitle(), QStringLiteral("Drum Machine"));
        for (InstrumentToolbar* toolbar : {window->instrumentPanes.keyboardToolbar, window->instrumentPanes.fretboardToolbar, window->instrumentPanes.percussionToolbar})
            EXPECT_TRUE(toolbar->isHidden());
        // With tracking on, a toolbar shown or hidden later has its state stored; the next test
        // relies on that.
        EXPECT_TRUE(window->instrumentPanes.visibilityTracked());
    }
    QSettings stored(settings.path, QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("Keyboard/TopAnchor")).toBool());
    EXPECT_TRUE(stored.value(QStringLiteral("Fretboard/TopAnchor")).toBool());
    const QByteArray layout = stored.value(QStringLiteral("Toolbars/UnifiedLayout")).toByteArray();
    EXPECT_FALSE(layout.isEmpty());

    // A second start restores the stored layout and keeps the toolbars on top.
    auto again = makeWindow(settings.path);
    // Only the area is compared, since that is what both the stored layout and the anchors must
    // agree on.
    EXPECT_EQ(again->scoreToolbarHost->toolBarArea(again->instrumentPanes.keyboardToolbar), Qt::TopToolBarArea);
    EXPECT_EQ(again->scoreToolbarHost->toolBarArea(again->instrumentPanes.fretboardToolbar), Qt::TopToolBarArea);
}

TEST(MainWindowConstruction, VisibleInstrumentToolbarsAreRestoredAndTracked)
{
    // Only the keyboard has a stored state. The fretboard has none and must start hidden, so its
    // stored value at the end can come only from the show() below.
    SettingsFixture settings("[Keyboard]\nVisible=true\n");
    {
        auto window = makeWindow(settings.path);
        window->show();
        EXPECT_FALSE(window->instrumentPanes.keyboardToolbar->isHidden());
        EXPECT_TRUE(window->instrumentPanes.fretboardToolbar->isHidden());
        // Shown directly on the toolbar and not through a command, so the window has to notice the
        // change by itself.
        window->instrumentPanes.fretboardToolbar->show();
    }
    QSettings stored(settings.path, QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("Fretboard/Visible")).toBool());
}

TEST(MainWindowConstruction, ResetToolbarsStoresTheDefaultLayout)
{
    // Starts with an UpperLayout entry and a visible drum machine, so that the reset has a key to
    // remove and a toolbar to switch off.
    SettingsFixture settings("[Toolbars]\nUpperLayout=@ByteArray(x)\n[Percussion]\nVisible=true\n");
    auto window = makeWindow(settings.path);
    window->resetToolbars();
    QSettings stored(settings.path, QSettings::IniFormat);
    // Read while the window is still alive: the reset must store the layout itself and not leave
    // it to the destructor.
    EXPECT_EQ(stored.value(QStringLiteral("Toolbars/UnifiedLayout")).toByteArray(), window->actionRegistry.defaultToolbarState());
    EXPECT_FALSE(stored.contains(QStringLiteral("Toolbars/UpperLayout")));
    for (const char* key : {"Keyboard/Visible", "Fretboard/Visible", "Percussion/Visible"}) {
        // A missing key would read as false as well, so its presence is asserted before its value.
        ASSERT_TRUE(stored.contains(QString::fromLatin1(key))) << key;
        EXPECT_FALSE(stored.value(QString::fromLatin1(key)).toBool()) << key;
    }
}

TEST(MainWindowConstruction, NotationSettingsNeverHideBothStaves)
{
    struct Case {
        QByteArray ini;
        bool hideNotation;
        bool hideTab;
        bool grayInactive;
    };
    // The third row is the conflict: with both staves hidden in the file, standard notation stays
    // hidden and the tablature is shown after all. Either one may be hidden alone, as the second
    // row shows for the tablature.
    const Case cases[] = {
        {"", false, false, true},
        {"[View]\nHideTab=true\n", false, true, true},
        {"[View]\nHideStandardNotation=true\nHideTab=true\n", true, false, true},
        {"[Voices]\nGrayInactive=false\n", false, false, false},
    };
    for (const Case& c : cases) {
        SettingsFixture settings(c.ini);
        auto window = makeWindow(settings.path);
        EXPECT_EQ(window->scorePage->displayOptions().hideStandardNotation, c.hideNotation) << c.ini.toStdString();
        EXPECT_EQ(window->scorePage->displayOptions().hideTablature, c.hideTab) << c.ini.toStdString();
        EXPECT_EQ(window->scorePage->displayOptions().dimOtherVoices, c.grayInactive) << c.ini.toStdString();
    }
}

TEST(MainWindowConstruction, UndoLimitsAreHeldToTheirRanges)
{
    struct Case {
        QByteArray ini;
        // In bytes, while the setting counts MiB. The upper limit of 2048 MiB is 2147483648, one
        // more than a 32-bit int can hold, hence the 64-bit type.
        std::uint64_t budget;
        int steps;
    };
    // The cache is held to 1 to 2048 MiB and the steps to 0 to 10000. So 0 MiB becomes 1 MiB, 5000
    // becomes 2048, -5 steps become 0 and 20000 become 10000, while 64 MiB and 30 steps pass
    // through as they are.
    const Case cases[] = {
        {"[Editor]\nUndoCacheMiB=0\nUndoStepLimit=-5\n", std::uint64_t(1) << 20, 0},
        {"[Editor]\nUndoCacheMiB=5000\nUndoStepLimit=20000\n", 2147483648ull, 10000},
        {"[Editor]\nUndoCacheMiB=64\nUndoStepLimit=30\n", std::uint64_t(64) << 20, 30},
    };
    for (const Case& c : cases) {
        SettingsFixture settings(c.ini);
        auto window = makeWindow(settings.path);
        EXPECT_EQ(window->session.undoStack().budgetBytes(), c.budget) << c.ini.toStdString();
        EXPECT_EQ(window->session.undoStack().stepLimit(), c.steps) << c.ini.toStdString();
    }
}

TEST(MainWindowConstruction, ViewModeCopiesThePreferencesIntoThePage)
{
    SettingsFixture settings("[View]\nZoom=150\nLayout=Horizontal\nSelectionColor=#102030\nShowDynamics=true\n");
    auto window = makeWindow(settings.path);
    const ScorePage& page = *window->scorePage;
    // The file gives the zoom in percent and the page takes it as a factor: 150 becomes 1.5.
    EXPECT_DOUBLE_EQ(page.spacing().zoom, 1.5);
    // All three flags are checked, because exactly one layout may be on at a time.
    EXPECT_FALSE(page.layoutMode().pageMode);
    EXPECT_TRUE(page.layoutMode().horizontalMode);
    EXPECT_FALSE(page.layoutMode().verticalMode);
    EXPECT_EQ(page.colors().selectionColor, QColor(0x10, 0x20, 0x30));
    EXPECT_TRUE(page.displayOptions().showDynamics);
    // The settings name no music font, so this one has to come from a default.
    EXPECT_FALSE(page.musicFont().isEmpty());

    window->applyTheme(true);
    EXPECT_TRUE(window->darkTheme);
    // The theme is kept by both the window and the page, so the switch has to reach the two of
    // them.
    EXPECT_TRUE(window->scorePage->isDarkTheme());
}

// For a 400 pixel view the band on either side begins 14 pixels inside the edge. The expected
// steps follow 2 + depth / 2 in whole numbers, up to 36. At x = 0 the depth is 14, so the step is
// 2 + 7 = 9 to the left; at x = -20 it is 34, which gives 19; at x = -54 it is 68, which gives 36,
// and going further out adds nothing.
TEST(MainWindowAutoScroll, StepFollowsTheDepthIntoTheEdgeBands)
{
    const int width = 400;
    struct Case {
        int x;
        int step;  // negative: to the left
    };
    // The pairs 13 and 14 on the left, and width - 15 and width - 14 on the right, pin down where
    // each band starts: one pixel in, the step is already 2.
    const Case cases[] = {
        {-20, -19}, {-50, -34}, {-54, -36}, {-500, -36}, {0, -9}, {13, -2}, {14, 0},
        {200, 0},   {width - 15, 0}, {width - 14, 2}, {width, 9}, {width + 50, 34}, {width + 1000, 36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavlo::autoScrollStep(c.x, width), c.step) << "x = " << c.x;
}

TEST(MainWindowTracks, GutterWidthAndTrackSelection)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    for (double zoom : {0.05, 0.5, 1.0, 3.0}) {
        // Only the zoom changes; the other two values are handed back as the page has them.
        window->scorePage->setSpacing(zoom, window->scorePage->spacing().noteSpacingPercent, window->scorePage->spacing().progressiveScalingPercent);
        window->fitTrackLabelGutter();
        // Even at a zoom of 0.05, where the labels shrink to almost nothing, the gutter keeps at
        // least 34 pixels.
        EXPECT_GE(window->trackLabelGutter->width(), 34) << zoom;
        // Equal limits fix the width, so the layout around the gutter can neither stretch nor
        // squeeze it.
        EXPECT_EQ(window->trackLabelGutter->minimumWidth(), window->trackLabelGutter->maximumWidth()) << zoom;
    }

    // The template has one track: other indexes change nothing.
    for (int index : {-1, 1, 99}) {
        window->selectTrack(index);
        // -1 lies before the first track, 1 is the first index past the end and 99 is far outside.
        EXPECT_EQ(window->scorePage->editCursor().track, 0) << index;
    }
}

TEST(MainWindowLoad, RefusesOtherFilesWithAPlainTextWarning)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    const auto before = window->session.score();
    BoxCloser boxes;
    window->load(settings.dir.filePath(QStringLiteral("notes.txt")), true);
    // No event loop runs between load() and these checks: the file is refused inside the call, and
    // no background read begins.
    EXPECT_FALSE(window->session.isLoading());
    ASSERT_EQ(boxes.titles, QStringList{QStringLiteral("Open score")});
    EXPECT_EQ(boxes.texts.first(), QStringLiteral("Open a Guitar Pro 3, 4, 5, 6, 7 or 8 score."));
    // As plain text, a name or message with markup characters in it is shown letter by letter.
    EXPECT_EQ(boxes.formats.first(), Qt::PlainText);
    EXPECT_EQ(window->session.score(), before);
}

TEST(MainWindowLoad, DamagedFileKeepsScoreAndPath)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    const QString bad = settings.dir.filePath(QStringLiteral("bad.gp5"));
    // Ten bytes under a score's file name: the name lets the load begin, and the reader then fails
    // on the contents.
    tavlo::test::writeFile(bad, QByteArray("0123456789"));
    const auto before = window->session.score();
    BoxCloser boxes;
    window->load(bad, false);
    EXPECT_TRUE(window->session.isLoading());
    ASSERT_TRUE(waitForLoad(*window));
    // The end of the load and the box are waited for one after the other, since the loading flag
    // may drop before the box is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.titles.first(), QStringLiteral("Score error"));
    // The file named, what is wrong in words, then the reader's reason below.
    const QStringList lines = boxes.texts.first().split(QLatin1Char('\n'));
    // The third line is not checked, and the reader's own reason, whose wording is left open, is
    // the fourth.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.first(), QStringLiteral("Could not open \"bad.gp5\"."));
    EXPECT_EQ(lines.at(1), QStringLiteral("This file is not a Guitar Pro score or is damaged."));
    EXPECT_FALSE(lines.at(3).isEmpty());
    EXPECT_EQ(boxes.formats.first(), Qt::PlainText);
    EXPECT_EQ(window->session.score(), before);
    // The refused file must not become the path of the score that stays open.
    EXPECT_TRUE(window->session.currentPath().isEmpty());
    EXPECT_TRUE(window->scorePage->isEnabled());
}

TEST(MainWindowLoad, CorpusScoreIsInstalled)
{
    TAVLO_REQUIRE_CORPUS();
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    window->reportToStderr = true;
    window->load(tavlo::test::canonScore(), true);
    // No event loop has run since load(), so the loading state is still there to be seen, however
    // quickly the file is read.
    EXPECT_TRUE(window->session.isLoading());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Loading score"));
    EXPECT_FALSE(window->scorePage->isEnabled());
    // A second load while one runs is ignored.
    window->load(settings.dir.filePath(QStringLiteral("other.gp5")), true);
    // Still the first file, and in absolute form, as the session keeps its paths.
    EXPECT_EQ(window->session.loadingPath(), QFileInfo(tavlo::test::canonScore()).absoluteFilePath());

    ASSERT_TRUE(waitForLoad(*window));
    ASSERT_TRUE(window->session.score());
    EXPECT_EQ(window->session.score()->tracks.size(), 9u);
    EXPECT_EQ(window->session.score()->barCount, 224);
    EXPECT_EQ(window->session.currentPath(), QFileInfo(tavlo::test::canonScore()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(window->session.currentPath()).isAbsolute());
    // The mixer and the overview both have a row for each track, and the overview has a column for
    // each bar.
    EXPECT_EQ(window->trackMixer->rowCount(), 9);
    EXPECT_EQ(window->trackOverview->rowCount(), 9);
    EXPECT_EQ(window->trackOverview->columnCount(), 224);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    QSettings stored(settings.path, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Files/LastFolder")).toString(),
              QFileInfo(tavlo::test::canonScore()).absolutePath());

    window->selectTrack(3);
    EXPECT_EQ(window->scorePage->editCursor().track, 3);
    // Nine tracks have the indexes 0 to 8, so 9 is one past the end and the cursor stays on 3.
    window->selectTrack(9);
    EXPECT_EQ(window->scorePage->editCursor().track, 3);
}

TEST(MainWindowLoad, OverviewRowsFollowTheTrackTableAndTheCursor)
{
    TAVLO_REQUIRE_CORPUS();
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    window->resize(1200, 800);
    window->show();
    window->load(tavlo::test::canonScore(), true);
    ASSERT_TRUE(waitForLoad(*window));
    ASSERT_TRUE(window->session.score());
    // Lets the layout settle after the load, because the positions below are read from the
    // widgets.
    QApplication::processEvents();
    QTableWidget* table = window->trackMixer;
    TrackOverview* overview = window->trackOverview;
    // Gives the top of each row in both tables. The tables have viewports of their own, so both
    // values are mapped to the window, where equal numbers mean that the rows stand on one line.
    const auto rowTops = [&] {
        std::vector<std::pair<int, int>> tops;
        for (int r = 0; r < table->rowCount(); ++r)
            tops.emplace_back(table->viewport()->mapTo(window.get(), QPoint(0, table->rowViewportPosition(r))).y(),
                              overview->viewport()->mapTo(window.get(), QPoint(0, overview->rowViewportPosition(r))).y());
        return tops;
    };
    ASSERT_EQ(overview->rowCount(), table->rowCount());
    for (const auto& [tableY, overviewY] : rowTops())
        EXPECT_EQ(overviewY, tableY);
    // The base class is named in the call because TrackOverview has a rowHeight member of its own,
    // which hides the function.
    for (int r = 0; r < table->rowCount(); ++r)
        EXPECT_EQ(overview->QTableWidget::rowHeight(r), table->rowHeight(r)) << r;
    // Scrolling the table scrolls the overview with it.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    // The second pass at the bottom end shows that the rows stay level after scrolling, too.
    QApplication::processEvents();
    for (const auto& [tableY, overviewY] : rowTops())
        EXPECT_EQ(overviewY, tableY);

    // The cursor square follows the score cursor; a selection cleared with
    // Escape leaves the overview too.
    ScorePage* page = window->scorePage;
    { tavlo::Cursor moved = page->editCursor(); moved.bar = 5; page->setCursor(moved); }
    // The test calls cursorMoved() itself after setting the cursor from code, and the overview
    // must show bar 5 by the time the call returns.
    page->cursorMoved();
    EXPECT_EQ(overview->cursorBar, 5);
    { ScorePage::Selection range = page->selection(); range.anchorBar = 2; range.endBar = 4; page->setSelection(range); }
    page->setSelectionActive(true);
    // Called last, once the range is set and active, as the overview takes over the selection at
    // this point.
    page->selectionDragged();
    EXPECT_EQ(overview->selectionTrack, page->editCursor().track);
    EXPECT_EQ(overview->selectionFirstBar, 2);
    EXPECT_EQ(overview->selectionLastBar, 4);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(page->selection().active);
    // -1 is how the overview marks that nothing is selected.
    EXPECT_EQ(overview->selectionTrack, -1);
    EXPECT_EQ(overview->selectionFirstBar, -1);
}

TEST(MainWindowLoad, ReopenLastScoreOnlyWhenAsked)
{
    TAVLO_REQUIRE_CORPUS();
    const QByteArray last = "[Startup]\nLastFile=" + tavlo::test::canonScore().toUtf8() + "\n";
    {
        // Reopening is switched on here but no last file is known, so no load may begin.
        SettingsFixture settings("[Startup]\nReopenLastFile=true\nLastFile=\n");
        auto window = makeWindow(settings.path);
        // The reopening is posted to the event loop, so the loop runs for a moment before the
        // check.
        QTest::qWait(20);
        EXPECT_FALSE(window->session.isLoading());
    }
    SettingsFixture settings(last);
    {
        // The block ends this QSettings before the window is made, so the new value is in the file
        // by the time the window reads it.
        QSettings s(settings.path, QSettings::IniFormat);
        s.setValue(QStringLiteral("Startup/ReopenLastFile"), true);
    }
    auto window = makeWindow(settings.path);
    EXPECT_FALSE(window->session.isLoading());  // posted, not yet run
    // Lets the posted call run first. waitForLoad() alone would find no load yet and return at
    // once.
    QTest::qWait(20);
    ASSERT_TRUE(waitForLoad(*window));
    EXPECT_EQ(window->session.currentPath(), QFileInfo(tavlo::test::canonScore()).absoluteFilePath());
}

TEST(ScoreTaskErrorTest, CrossesTheFutureWithMessageAndDetail)
{
    application();
    // The exception is thrown on a pool thread and comes out again from result() on this one.
    // QtConcurrent keeps the type only for a class that can clone and raise itself as a
    // QException; another type would miss the catch below.
    QFuture<int> future = QtConcurrent::run([]() -> int {
        throw ScoreTaskError("Bar 3 is too long", tavlo::Json{{"track", 1}, {"bar", 2}});
    });
    try {
        (void)future.result();
        FAIL() << "no exception";
    } catch (const ScoreTaskError& error) {
        EXPECT_STREQ(error.what(), "Bar 3 is too long");
        // The detail must come across whole, not just the message that the base class knows.
        EXPECT_EQ(error.detail.at("track").get<int>(), 1);
        EXPECT_EQ(error.detail.at("bar").get<int>(), 2);
    }
}

TEST(MainWindowTeardown, StopsTimersDisconnectsTasksThenStopsPlayers)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    window->reportToStderr = true;

    QStringList order;
    bool timersStoppedFirst = false;
    bool watchersSilent = false;
    bool afterSaveRan = false;
    // Shared with the save task, so that the flag would still exist if the task went on after the
    // end of the test.
    auto saveDone = std::make_shared<std::atomic<bool>>(false);

    // unique_ptr::reset() empties the pointer before it runs the destructor, so the callbacks
    // below, which run during the teardown, need this raw one.
    MainWindow* w = window.get();
    tavlo::midi::testing::PlayerProbe::onStopped(w->transport.previewPlayer(), [&, w] {
        order << QStringLiteral("preview");
        // Taken at the moment the preview player stops: by then the poll and chord timers must
        // already be off.
        timersStoppedFirst = !w->transport.midiInput().pollTimer().isActive() && !w->transport.midiInput().chordTimer().isActive();
        // Deliver whatever the finished load watcher posted: nothing may reach the window now.
        QCoreApplication::sendPostedEvents();
        // Loading was set by hand and a delivered report would clear it. That it is still set
        // after the posted events have run shows that the watcher no longer reaches the window.
        watchersSilent = w->session.isLoading();
    });
    tavlo::midi::testing::PlayerProbe::onStopped(w->transport.playbackPlayer(), [&] { order << QStringLiteral("playback"); });

    // A finished load whose report is still queued, and a save that needs 300 ms.
    w->session.setLoading(true);
    w->session.loadWatcher().setFuture(QtConcurrent::run([]() -> std::shared_ptr<tavlo::Score> { return nullptr; }));
    // Blocks without running the event loop, so the load is finished while its report stays in the
    // queue.
    w->session.loadWatcher().waitForFinished();
    w->session.setSaving(true);
    w->session.setAfterSave([&] { afterSaveRan = true; });
    w->session.saveWatcher().setFuture(QtConcurrent::run([saveDone]() -> tavlo::Json {
        // Long enough for the save to be still running when the teardown begins. saveDone being
        // set after the reset then proves that the destructor waited for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        saveDone->store(true);
        return tavlo::Json::object();
    }));

    window.reset();
    EXPECT_EQ(order, QStringList({QStringLiteral("preview"), QStringLiteral("playback")}));
    EXPECT_TRUE(timersStoppedFirst);
    EXPECT_TRUE(watchersSilent);
    EXPECT_TRUE(saveDone->load());
    // One more turn of the event loop, to show that the action set for after the save is dropped
    // with the window and not merely late.
    QCoreApplication::processEvents();
    EXPECT_FALSE(afterSaveRan);
}

TEST(MainWindowTeardown, CloseIsRefusedWhileSaving)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    window->show();
    // Only the flag is set and no save runs, so the refusal rests on the flag alone.
    window->session.setSaving(true);
    EXPECT_FALSE(window->close());
    // Once the flag is down the same window closes: the earlier refusal leaves nothing behind.
    window->session.setSaving(false);
    EXPECT_TRUE(window->close());
}
