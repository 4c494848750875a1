/*
 * Drives a ToolbarDockHost with mouse events sent to its native window and checks how it tracks
 * toolbar drags, delays and reports relayouts, keeps a wide arrangement, builds its popup menu and
 * resets its layout. The fixture shows a host 1400 pixels wide with two registered toolbars in the
 * top area. A tracked press lowers the application's start drag distance to 2, and the host saves
 * the old value until the drag ends. That distance and the mouse button state belong to the whole
 * application, so a press needs a matching release before the next test.
 */
#include "mainwindow/toolbarhost.h"

#include "shelltest.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

// Builds a toolbar with text buttons, so its width comes from the captions, then docks it at the
// top and registers it. The toolbar is a child of the host.
QToolBar* addToolbar(ToolbarDockHost& host, const QString& name, int actions)
{
    auto* toolbar = new QToolBar(name, &host);
    // QMainWindow identifies toolbars by object name when it saves and restores its state, which
    // the reset test depends on.
    toolbar->setObjectName(name);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (int i = 0; i < actions; ++i)
        toolbar->addAction(QStringLiteral("%1 action %2").arg(name).arg(i));
    host.addToolBar(Qt::TopToolBarArea, toolbar);
    host.registerToolBar(toolbar);
    return toolbar;
}

// Gives each test a new host that is already on screen. The toolbar pointers are not owning; both
// toolbars go with the host.
struct HostFixture : ::testing::Test {
    void SetUp() override
    {
        tavlo::test::application();
        host = std::make_unique<ToolbarDockHost>();
        host->setCentralWidget(new QWidget);
        first = addToolbar(*host, "First", 6);
        second = addToolbar(*host, "Second", 6);
        host->resize(1400, 500);
        host->show();
        // The native window must be up before mouse events can be sent to it. A failure here keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Mouse events through the window, as the window system delivers them.
    QPoint inWindow(QToolBar* toolbar, QPoint local) const { return toolbar->mapTo(host.get(), local); }
    void press(QToolBar* toolbar, Qt::MouseButton button, QPoint local)
    {
        QTest::mousePress(host->windowHandle(), button, {}, inWindow(toolbar, local));
    }
    void release(QToolBar* toolbar, Qt::MouseButton button, QPoint local)
    {
        QTest::mouseRelease(host->windowHandle(), button, {}, inWindow(toolbar, local));
    }
    // The first x past the tracked strip: the style's handle extent plus 8. With an extent of 10
    // it is 18, so x 17 is still tracked and 18 is not.
    int gripEnd(QToolBar* toolbar) const
    {
        return toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar) + 8;
    }
    // A point of the toolbar itself (no button on it) with x in [from, to).
    QPoint bare(QToolBar* toolbar, int from, int to) const
    {
        // Goes through the columns from the left, each from the middle row upwards, and takes the
        // first point without a child widget. The limit is capped at the toolbar's width, so a
        // large value means "up to the end".
        for (int x = from; x < std::min(to, toolbar->width()); ++x)
            for (int y = toolbar->height() / 2; y >= 0; --y)
                if (!toolbar->childAt(QPoint(x, y)))
                    return {x, y};
        ADD_FAILURE() << "no bare point between x " << from << " and " << to;
        return {from, 0};
    }

    std::unique_ptr<ToolbarDockHost> host;
    QToolBar* first = nullptr;
    QToolBar* second = nullptr;
};

}  // namespace

TEST_F(HostFixture, GripPressShortensTheDragDistanceUntilRelease)
{
    const int original = QApplication::startDragDistance();
    // If the normal distance were already 2, the change made by a press could not be seen.
    ASSERT_NE(original, 2);
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint at;
        bool tracked;
    };
    const int grip = gripEnd(first);
    // The second and third cases lie on either side of the boundary: the range from grip - 1 to
    // grip holds a single column, and the next case begins at grip itself.
    const Case cases[] = {
        {"left in the grip", Qt::LeftButton, bare(first, 0, grip), true},
        {"left at the grip's end", Qt::LeftButton, bare(first, grip - 1, grip), true},
        {"left beyond the grip", Qt::LeftButton, bare(first, grip, 10000), false},
        {"right in the grip", Qt::RightButton, bare(first, 0, grip), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the check after the press shows that this press set it. That
        // is expected even when the press is not tracked.
        host->layoutChanged = false;
        const QPoint at = c.at;
        press(first, c.button, at);
        EXPECT_EQ(QApplication::startDragDistance(), c.tracked ? 2 : original);
        EXPECT_EQ(host->dragToolbar.data(), c.tracked ? first : nullptr);
        EXPECT_TRUE(host->layoutChanged);
        release(first, c.button, at);
        EXPECT_EQ(QApplication::startDragDistance(), original);
        // -1 means that no distance is being held for restoring.
        EXPECT_EQ(host->savedDragDistance, -1);
        EXPECT_EQ(host->dragToolbar.data(), nullptr);
    }
    // Pressing and releasing without a move creates no preview.
    EXPECT_EQ(host->dragPreview, nullptr);
}

TEST_F(HostFixture, DraggingShowsAPreviewUntilRelease)
{
    // x 2 lies in the grip, so the press is tracked.
    const QPoint at(2, first->height() / 2);
    press(first, Qt::LeftButton, at);
    QTest::mouseMove(host->windowHandle(), inWindow(first, at + QPoint(1, 0)));
    EXPECT_EQ(host->dragPreview, nullptr);  // one pixel is no drag yet
    // Three pixels across and one down is beyond the shortened distance of 2, so the drag begins.
    QTest::mouseMove(host->windowHandle(), inWindow(first, at + QPoint(3, 1)));
    ASSERT_NE(host->dragPreview, nullptr);
    EXPECT_EQ(host->dragPreview->objectName(), "ToolbarDragPreview");
    EXPECT_TRUE(host->dragPreview->isVisible());
    EXPECT_EQ(host->dragPreview->size(), first->size());
    // The preview must not catch the mouse events that the drag itself still needs.
    EXPECT_TRUE(host->dragPreview->testAttribute(Qt::WA_TransparentForMouseEvents));
    release(first, Qt::LeftButton, at + QPoint(3, 1));
    // The preview is hidden on release but not deleted, so the pointer can still be used here.
    EXPECT_FALSE(host->dragPreview->isVisible());
}

TEST_F(HostFixture, RelayoutWaitsForTheButtonAndReportsOnce)
{
    host->wideLayout = true;
    int reports = 0;
    // Counts the reports; the flag alone would not show whether one was sent twice.
    host->layoutChangedHook = [&reports] { ++reports; };
    QTest::qWait(250);  // the start-up relayouts, without a change to report
    ASSERT_EQ(reports, 0);

    const QPoint at(2, first->height() / 2);
    press(first, Qt::LeftButton, at);
    ASSERT_TRUE(host->layoutChanged);
    // The wait is far longer than the interval. With the button held down the host must not
    // report, and the timer must still be running to try again later.
    host->relayoutTimer.start(100);
    QTest::qWait(450);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(host->relayoutTimer.isActive());

    release(first, Qt::LeftButton, at);
    QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 20000);
    // Leaves time for a second, unwanted report to arrive before the count is checked again.
    QTest::qWait(300);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(host->layoutChanged);
}

TEST_F(HostFixture, WideLayoutKeepsTheWidestArrangement)
{
    // The toolbars must not force a minimum width on the window, otherwise it could not be
    // narrowed below them.
    EXPECT_EQ(host->minimumSizeHint().width(), 0);
    host->wideLayout = true;
    host->relayout();
    QTest::qWait(50);
    const QRect wideFirst = first->geometry();
    const QRect wideSecond = second->geometry();
    ASSERT_EQ(wideFirst.y(), wideSecond.y()) << "the toolbars should share one row";
    // The second toolbar has to reach past x 500, or narrowing the window to 500 would not put the
    // arrangement to the test.
    ASSERT_GT(wideSecond.right(), 500);
    // Horizontal toolbars are fixed to their preferred width.
    EXPECT_EQ(first->minimumWidth(), first->sizeHint().width());
    EXPECT_EQ(first->maximumWidth(), first->sizeHint().width());

    host->resize(500, 500);
    QTest::qWait(50);
    // The widest width seen is kept after narrowing, and the toolbars stay laid out for it.
    EXPECT_EQ(host->widestWidth, 1400);
    EXPECT_EQ(first->geometry(), wideFirst);
    EXPECT_EQ(second->geometry(), wideSecond);
    const QWidget* central = host->centralWidget();
    // The central widget follows the real width instead: 500 pixels from x 0 end at 499.
    EXPECT_EQ(central->geometry().right(), 499);

    // Without the wide layout the same narrowing rearranges the row.
    ToolbarDockHost plain;
    plain.setCentralWidget(new QWidget);
    addToolbar(plain, "First", 6);
    QToolBar* plainSecond = addToolbar(plain, "Second", 6);
    plain.resize(1400, 500);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    // This host never had the wide layout turned on, so its second toolbar has to move.
    plain.resize(500, 500);
    QTest::qWait(50);
    EXPECT_NE(plainSecond->geometry(), wideSecond);
}

TEST_F(HostFixture, VerticalToolbarLosesItsFixedWidth)
{
    host->wideLayout = true;
    host->relayout();
    ASSERT_EQ(second->maximumWidth(), second->sizeHint().width());
    // Adding a docked toolbar again moves it, and the left area turns it vertical.
    host->addToolBar(Qt::LeftToolBarArea, second);
    ASSERT_EQ(second->orientation(), Qt::Vertical);
    // 0 and QWIDGETSIZE_MAX are Qt's unconstrained limits. A width fixed for the horizontal form
    // would keep the vertical toolbar far too wide.
    EXPECT_EQ(second->minimumWidth(), 0);
    EXPECT_EQ(second->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_TRUE(host->relayoutTimer.isActive());
}

TEST_F(HostFixture, PopupMenuAddsTheProvidedAction)
{
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> plainMenu(host->createPopupMenu());
    ASSERT_NE(plainMenu, nullptr);
    const int toggles = int(plainMenu->actions().size());
    EXPECT_EQ(toggles, 2);

    QAction extra(QStringLiteral("Customize"));
    host->popupActionProvider = [&extra] { return &extra; };
    std::unique_ptr<QMenu> menu(host->createPopupMenu());
    // A separator and the provided action follow the two toggles, which makes four entries.
    ASSERT_EQ(menu->actions().size(), toggles + 2);
    EXPECT_TRUE(menu->actions()[toggles]->isSeparator());
    EXPECT_EQ(menu->actions().last(), &extra);

    // A provider that returns null adds nothing, not even the separator.
    host->popupActionProvider = [] { return nullptr; };
    std::unique_ptr<QMenu> again(host->createPopupMenu());
    EXPECT_EQ(again->actions().size(), toggles);

    ToolbarDockHost empty;
    empty.popupActionProvider = [&extra] { return &extra; };
    // Without toolbars there are no toggles, so the menu holds the action alone and no separator.
    // It is a child of the host, which deletes it.
    QMenu* only = empty.createPopupMenu();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->parent(), &empty);
    EXPECT_EQ(only->actions(), QList<QAction*>{&extra});
}

TEST_F(HostFixture, ResetRestoresAndStoresTheDefaultLayout)
{
    // Taken while both toolbars are at the top; this is the state the reset must bring back.
    const QByteArray defaults = host->saveState(0);
    host->addToolBar(Qt::BottomToolBarArea, second);
    ASSERT_EQ(host->toolBarArea(second), Qt::BottomToolBarArea);

    QTemporaryDir dir;
    const QString ini = dir.filePath("TavloGuitar.ini");
    {
        // The inner scope makes the settings object write its file before the reset opens it.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("Toolbars/UpperLayout", QByteArray("old"));
        // Two of the panels are stored as visible and the third, Fretboard, is not stored at all.
        // The reset must leave all three present and false.
        settings.setValue("Keyboard/Visible", true);
        settings.setValue("Percussion/Visible", true);
    }
    host->resetLayout(defaults, ini);
    EXPECT_EQ(host->toolBarArea(second), Qt::TopToolBarArea);

    const QSettings settings(ini, QSettings::IniFormat);
    EXPECT_EQ(settings.value("Toolbars/UnifiedLayout").toByteArray(), defaults);
    EXPECT_FALSE(settings.contains("Toolbars/UpperLayout"));
    for (const char* key : {"Keyboard/Visible", "Fretboard/Visible", "Percussion/Visible"}) {
        EXPECT_TRUE(settings.contains(key)) << key;
        EXPECT_FALSE(settings.value(key).toBool()) << key;
    }
}

TEST(ToolbarDockHost, DestroyingDuringADragRestoresTheDragDistance)
{
    tavlo::test::application();
    const int original = QApplication::startDragDistance();
    {
        // The inner scope destroys the host in mid-drag, and the distance is checked afterwards.
        ToolbarDockHost host;
        QToolBar* toolbar = addToolbar(host, "Only", 2);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, toolbar->mapTo(&host, QPoint(2, 5)));
        ASSERT_EQ(QApplication::startDragDistance(), 2);
        delete toolbar;  // a registered toolbar may go first
        EXPECT_TRUE(host.registeredToolbars.isEmpty());
        EXPECT_EQ(QApplication::startDragDistance(), original);
        QToolBar* next = addToolbar(host, "Next", 2);
        // Lets the new toolbar be laid out before its position is mapped into the window.
        QTest::qWait(20);
        // Ends the first press, whose toolbar is already gone, so that the next one starts from a
        // released button.
        QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, next->mapTo(&host, QPoint(2, 5)));
        QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, next->mapTo(&host, QPoint(2, 5)));
        ASSERT_EQ(QApplication::startDragDistance(), 2);
        // Let go of the button before the host goes, so later tests start clean.
        QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, next->mapTo(&host, QPoint(2, 5)));
        ASSERT_EQ(QApplication::startDragDistance(), 2);
        host.dragToolbar = nullptr;  // the destructor ends the drag regardless
    }
    EXPECT_EQ(QApplication::startDragDistance(), original);
    QWidget scratch;
    scratch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scratch));
    // The last press was never released and its window no longer exists, so another window takes
    // the release that clears the application's button state.
    QTest::mouseRelease(scratch.windowHandle(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}
