/*
 * Checks how the main window and its dialogs look, and the box shown after a crash. Most window
 * tests write a settings file, build a window from it, apply a theme and compare palettes, or
 * rendered pixels where a palette alone would not prove what is drawn. The palette and the style
 * sheet belong to the application and are shared by the windows, so the tests read them right
 * after the call that sets them. Modal boxes are driven by timers queued before the box opens.
 */
#include "windowtest.h"

#include "mainwindow/mainwindow.h"
#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "shell/crash.h"
#include "shell/icons.h"
#include "shell/musicfont.h"
#include "shell/proxystyles.h"
#include "shell/theme.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "view/trackgutter.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionSlider>
#include <QPainter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <latch>
#include <memory>
#include <thread>

using tavlo::test::application;
using tavlo::test::SettingsFixture;

namespace {

// The application object must exist before the first widget is built, hence the call ahead of the
// constructor.
std::unique_ptr<MainWindow> makeWindow(const QString& settingsFile)
{
    application();
    return std::make_unique<MainWindow>(settingsFile);
}

// The order is fixed, because snapshots compare palettes by position. The piano roll must be
// present: it is dereferenced to find its scroll area.
QList<QScrollBar*> styledBars(MainWindow& window)
{
    auto* roll = window.pianoRoll->findChild<QScrollArea*>(QStringLiteral("PianoRollScroll"));
    return {window.scoreArea->verticalScrollBar(), window.scoreArea->horizontalScrollBar(),
            window.trackOverview->horizontalScrollBar(), roll->horizontalScrollBar(), roll->verticalScrollBar()};
}

// The palettes the theme sets, with the application's sheet and palette.
struct ThemeSnapshot {
    // One entry per widget, in the order snapshot() lists them. Two snapshots are comparable only
    // because that order is the same for each call.
    QList<QPalette> palettes;
    QString sheet;
    QPalette application;
    bool operator==(const ThemeSnapshot&) const = default;
};

// Collects 16 palettes, 11 from the listed widgets and 5 from the scroll bars, then the state held
// by the application. Viewports and headers are listed apart from their tables since they can
// carry palettes of their own.
ThemeSnapshot snapshot(MainWindow& window)
{
    ThemeSnapshot s;
    QList<QWidget*> widgets{window.scoreArea,
                            window.scoreArea->viewport(),
                            window.scorePage,
                            window.trackMixer,
                            window.trackMixer->viewport(),
                            window.trackMixer->horizontalHeader(),
                            window.trackOverview,
                            window.trackOverview->viewport(),
                            window.trackOverview->horizontalHeader()->viewport(),
                            window.statusBar(),
                            window.trackLabelGutter};
    for (QScrollBar* bar : styledBars(window))
        widgets << bar;
    for (QWidget* widget : widgets)
        s.palettes << widget->palette();
    s.sheet = qApp->styleSheet();
    s.application = QApplication::palette();
    return s;
}

// Reads the Active group explicitly, so the result does not depend on whether the window has the
// focus.
QColor colourOf(QWidget* widget, QPalette::ColorRole role)
{
    return widget->palette().color(QPalette::Active, role);
}

// Every opaque pixel of the icon at 16 pixels has `colour`, and there is one.
void expectIconColour(const QIcon& icon, const QColor& colour)
{
    // A fatal failure leaves only this helper; the calling test goes on with its next button.
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Partly transparent edge pixels are skipped, since their colour may be rounded by
            // scaling and blending.
            if (qAlpha(image.pixel(x, y)) != 255)
                continue;
            ++opaque;
            // The mask drops the alpha byte, so only red, green and blue are compared.
            ASSERT_EQ(image.pixel(x, y) & 0xffffff, colour.rgb() & 0xffffff) << x << "," << y;
        }
    }
    // Without this an entirely transparent icon would pass, as the loop would have compared
    // nothing.
    EXPECT_GT(opaque, 0);
}

// Each call builds a new pixmap and so an icon with its own cache key. A test that wants to
// recognise its icon later must keep the one it got.
QIcon plainIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// Receives the URLs that the desktop opener would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // Has to be a slot of a class with Q_OBJECT, because QDesktopServices calls it by its name.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

}  // namespace

TEST(ThemeAssets, DialogIconsAreBuiltAsSilhouettes)
{
    application();
    for (const char* name : {"OK.png", "Cancel.png", "Yes.png", "No.png"}) {
        SCOPED_TRACE(name);
        const QImage image(tavlo::assetsDirectory() + QStringLiteral("icons/") + QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(64, 64));
        EXPECT_TRUE(image.hasAlphaChannel());
        int clear = 0;
        int inked = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                // The two counts overlap: a half-transparent edge pixel, say alpha 128, counts as
                // clear and as inked.
                clear += alpha < 255;
                inked += alpha > 0;
            }
        }
        // One pixel that is not opaque rules out a filled square, and more than 200 inked ones out
        // of 4096 rule out an almost empty image.
        EXPECT_GT(clear, 0);
        EXPECT_GT(inked, 200);
    }
}

TEST(MainWindowTheme, ScoreAreaTablesAndScrollBars)
{
    struct Case {
        const char* layout;
        bool dark;
        // Red, green and blue of the area around the page, without alpha; the comparisons mask the
        // alpha off.
        QRgb area;
    };
    // With the Page layout the area follows the theme, while Vertical and Horizontal expect white
    // even in the dark theme.
    const Case cases[] = {
        {"Page", false, 0xaaaeb4},     {"Page", true, 0x1b1d20},     {"Parchment", false, 0xaaaeb4},
        {"Vertical", false, 0xffffff}, {"Vertical", true, 0xffffff}, {"Horizontal", true, 0xffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.dark ? " dark" : " light"));
        // The layout comes from the settings file, so the file must be written before the window
        // is built.
        SettingsFixture settings(QByteArray("[View]\nLayout=") + c.layout + "\n");
        auto window = makeWindow(settings.path);
        window->applyTheme(c.dark);
        EXPECT_EQ(window->darkTheme, c.dark);
        EXPECT_EQ(window->scorePage->isDarkTheme(), c.dark);
        for (QWidget* widget : {static_cast<QWidget*>(window->scoreArea), window->scoreArea->viewport(),
                                static_cast<QWidget*>(window->scorePage)}) {
            EXPECT_EQ(colourOf(widget, QPalette::Window).rgb() & 0xffffff, c.area);
            EXPECT_EQ(colourOf(widget, QPalette::Base).rgb() & 0xffffff, c.area);
        }
        const QPalette palette = tavlo::theme::buildPalette(c.dark);
        EXPECT_EQ(colourOf(window->scoreArea->cornerWidget(), QPalette::Window), palette.color(QPalette::Window));

        // Track tables.
        QTableWidget* overview = window->trackOverview;
        // The light theme gives the track tables their own pair of row colours; the dark one takes
        // both from the general palette. The headers use the general palette in either case.
        const QColor base = c.dark ? palette.color(QPalette::Base) : QColor(0xf6, 0xf7, 0xf9);
        const QColor alternate = c.dark ? palette.color(QPalette::AlternateBase) : QColor(0xed, 0xef, 0xf2);
        for (QTableWidget* table : {window->trackMixer, overview}) {
            EXPECT_EQ(colourOf(table->viewport(), QPalette::Base), base);
            EXPECT_EQ(colourOf(table->viewport(), QPalette::AlternateBase), alternate);
            EXPECT_EQ(colourOf(table->horizontalHeader(), QPalette::Base), palette.color(QPalette::Base));
        }
        // The mixer has a grey selection of its own with the normal text colour, whereas the
        // overview keeps the highlight of the palette.
        EXPECT_EQ(colourOf(window->trackMixer, QPalette::Highlight),
                  c.dark ? QColor(0x52, 0x55, 0x5a) : QColor(0xd8, 0xdc, 0xe0));
        EXPECT_EQ(colourOf(window->trackMixer, QPalette::HighlightedText), palette.color(QPalette::Text));
        EXPECT_EQ(colourOf(overview, QPalette::Highlight), palette.color(QPalette::Highlight));

        const QPalette barPalette = tavlo::theme::scrollBarPalette(palette);
        for (QScrollBar* bar : styledBars(*window)) {
            SCOPED_TRACE(bar->objectName().toStdString());
            EXPECT_EQ(colourOf(bar, QPalette::Button), barPalette.color(QPalette::Button));
            EXPECT_EQ(colourOf(bar, QPalette::Window), barPalette.color(QPalette::Window));
            // Drawn flat through the style sheet: groove and slider in the bar palette.
            QStyleOptionSlider option;
            // Takes the state and palette from the real bar; the range and the rectangle are then
            // set by hand, so the drawing does not depend on the window's layout or on whether the
            // bar is needed there.
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = 0;
            option.maximum = 100;
            option.pageStep = 10;
            option.subControls = QStyle::SC_All;
            option.rect = QRect(QPoint(0, 0), bar->orientation() == Qt::Horizontal ? QSize(200, 16) : QSize(16, 200));
            QImage image(option.rect.size(), QImage::Format_ARGB32);
            // Magenta marks what the style leaves unpainted, so such pixels count neither as
            // slider nor as groove.
            image.fill(Qt::magenta);
            {
                // The inner block ends the painter before the image is read.
                QPainter painter(&image);
                bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
            }
            int slider = 0;
            int groove = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y) & 0xffffff;
                    // Adds 1 for each match. The image has 200 x 16 = 3200 pixels, so the limits
                    // below ask for clearly visible areas, not for an exact geometry.
                    slider += pixel == (barPalette.color(QPalette::Button).rgb() & 0xffffff);
                    groove += pixel == (barPalette.color(QPalette::Window).rgb() & 0xffffff);
                }
            }
            EXPECT_GT(slider, 40);
            EXPECT_GT(groove, 400);
        }
        EXPECT_EQ(colourOf(window->statusBar(), QPalette::Window), palette.color(QPalette::Window));
        EXPECT_EQ(colourOf(window->trackLabelGutter, QPalette::Window), palette.color(QPalette::Window));
        // Handle 1 lies between the first two panes; QSplitter keeps handle 0 hidden.
        auto* splitter = window->findChild<QSplitter*>(QStringLiteral("ScorePaneSplitter"));
        EXPECT_EQ(colourOf(splitter->handle(1), QPalette::Window), palette.color(QPalette::Window));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), palette.color(QPalette::Window));
    }
}

TEST(MainWindowTheme, SwitchingBackEqualsOneCallAndMissingPanesAreSkipped)
{
    // The light snapshot is taken after a single call and compared again after dark and back. A
    // colour that the dark theme sets and the light one forgets to reset would make the two
    // differ.
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    window->show();
    window->applyTheme(false);
    const ThemeSnapshot light = snapshot(*window);
    // The sheet sits on the application, and the window's own sheet must stay empty.
    EXPECT_TRUE(qApp->styleSheet().startsWith(QStringLiteral("QMenuBar { background: #f0f1f3;")));
    EXPECT_TRUE(window->styleSheet().isEmpty()) << "the template moved to the application";
    window->applyTheme(true);
    const ThemeSnapshot dark = snapshot(*window);
    // Guards the comparison below: if the snapshot did not react to the theme at all, light would
    // equal light for the wrong reason.
    EXPECT_FALSE(dark == light);
    window->applyTheme(false);
    EXPECT_TRUE(snapshot(*window) == light);

    // Without piano roll and gutter the rest still applies.
    PianoRollView* roll = std::exchange(window->pianoRoll, nullptr);
    // Only the window's pointers are cleared; the widgets live on. Both pointers are put back
    // right after the call, before anything else can look for them.
    TrackLabelGutter* gutter = std::exchange(window->trackLabelGutter, nullptr);
    window->applyTheme(true);
    window->pianoRoll = roll;
    window->trackLabelGutter = gutter;
    // The same dark area colour as in the Page case of the test above, so the score page was
    // reached although two panes were missing.
    EXPECT_EQ(colourOf(window->scorePage, QPalette::Window), QColor(0x1b, 0x1d, 0x20));
    EXPECT_EQ(colourOf(window->scoreArea->verticalScrollBar(), QPalette::Window), QColor(0x24, 0x26, 0x29));
    EXPECT_TRUE(window->scorePage->isDarkTheme());
}

TEST(MainWindowTheme, ViewModeChoosesTheThemeFromTheAppearance)
{
    // System expects light, because the offscreen platform the tests run on reports a light
    // scheme.
    const std::pair<const char*, bool> cases[] = {{"Dark", true}, {"Light", false}, {"System", false}};
    for (const auto& [appearance, dark] : cases) {
        SCOPED_TRACE(appearance);
        SettingsFixture settings(QByteArray("[View]\nAppearance=") + appearance + "\n");
        auto window = makeWindow(settings.path);
        // No call to applyTheme() here: building the window must already have chosen the theme
        // from the setting.
        EXPECT_EQ(window->darkTheme, dark);
        EXPECT_EQ(window->scorePage->isDarkTheme(), dark);
        EXPECT_EQ(tavlo::theme::isDarkPalette(QApplication::palette()), dark);
    }
}

TEST(MainWindowTheme, DesktopThemeChangeReappliesOnlyUnderSystem)
{
    // Qt 6.4 has no colour-scheme signal: a theme-change event of the window
    // stands in for it.
    const std::pair<const char*, bool> cases[] = {{"System", true}, {"Light", false}, {"Dark", false}};
    for (const auto& [appearance, reapplied] : cases) {
        SCOPED_TRACE(appearance);
        SettingsFixture settings(QByteArray("[View]\nAppearance=") + appearance + "\n");
        auto window = makeWindow(settings.path);
        const bool before = window->darkTheme;
        // Puts the window in the theme it would not choose itself, so a re-application is visible.
        // Under System it goes from light to dark and the event brings it back to light; under
        // Dark it goes to light and stays there.
        window->applyTheme(!before);
        QEvent change(QEvent::ThemeChange);
        // sendEvent() delivers at once, so the result can be checked without running the event
        // loop.
        QCoreApplication::sendEvent(window.get(), &change);
        // Re-applied, the offscreen desktop's light scheme (or the preference) holds again.
        EXPECT_EQ(window->darkTheme, reapplied ? before : !before);
    }
}

TEST(MainWindowTheme, ToolButtonSizesFollowTheIconSize)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    auto* toolbar = new QToolBar(QStringLiteral("Test"), window.get());
    window->addToolBar(toolbar);
    window->actionRegistry.addToolbar(QStringLiteral("Toolbar_Test"), toolbar);
    // The expected sizes derive from this: 20 + 6 = 26 for a square button, and 26 + 14 = 40 in
    // width where the menu arrow needs the 14 pixels of padding.
    toolbar->setIconSize(QSize(20, 20));
    auto* menu = new QMenu(window.get());

    struct Case {
        const char* why;
        QToolButton::ToolButtonPopupMode popup;
        bool hasMenu;
        Qt::ToolButtonStyle style;
        bool icon;
        QSize size;
        const char* sheet;  // nullptr: unchanged
    };
    // Unlike any computed size, so a button that was passed over can be told from one that was
    // resized.
    const QSize unchanged(50, 50);
    // A button gets the extra width only with a menu that opens through the arrow or at once. Text
    // beside the icon or a missing icon leaves the button as it was.
    const Case cases[] = {
        {"menu button", QToolButton::MenuButtonPopup, true, Qt::ToolButtonIconOnly, true, QSize(40, 26),
         "QToolButton { padding-right: 14px; }"},
        {"instant popup", QToolButton::InstantPopup, true, Qt::ToolButtonIconOnly, true, QSize(40, 26),
         "QToolButton { padding-right: 14px; }"},
        {"delayed popup is square", QToolButton::DelayedPopup, true, Qt::ToolButtonIconOnly, true, QSize(26, 26), ""},
        {"plain button", QToolButton::DelayedPopup, false, Qt::ToolButtonIconOnly, true, QSize(26, 26), ""},
        {"text beside icon", QToolButton::InstantPopup, true, Qt::ToolButtonTextBesideIcon, true, unchanged, nullptr},
        {"null icon", QToolButton::InstantPopup, true, Qt::ToolButtonIconOnly, false, unchanged, nullptr},
    };
    // An empty expected sheet means that this one was replaced by nothing, while nullptr means
    // that it is still there.
    const QString before = QStringLiteral("QToolButton { color: red; }");
    std::vector<QToolButton*> buttons;
    for (const Case& c : cases) {
        auto* button = new QToolButton(toolbar);
        button->setPopupMode(c.popup);
        if (c.hasMenu)
            button->setMenu(menu);
        button->setToolButtonStyle(c.style);
        if (c.icon)
            button->setIcon(plainIcon());
        button->setFixedSize(unchanged);
        button->setStyleSheet(before);
        toolbar->addWidget(button);
        buttons.push_back(button);
    }
    // A button the toolbar makes for an action.
    QAction* action = toolbar->addAction(plainIcon(), QStringLiteral("Action"));

    window->updateToolButtonSizes();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.why);
        EXPECT_EQ(buttons[i]->size(), c.size);
        // The minimum is compared as well as the size, so the button is held at the new size and a
        // layout cannot shrink it.
        EXPECT_EQ(buttons[i]->minimumSize(), c.size);
        EXPECT_EQ(buttons[i]->styleSheet(), c.sheet ? QString::fromLatin1(c.sheet) : before);
        if (c.sheet)
            EXPECT_EQ(buttons[i]->iconSize(), QSize(20, 20));
    }
    // The toolbar made this button itself and nobody gave it a size, yet it must end up like the
    // plain one.
    auto* made = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size(), QSize(26, 26));
}

TEST(DialogIcons, StandardButtonsGetTheirRoleIcons)
{
    SettingsFixture settings;
    auto window = makeWindow(settings.path);
    // A second window on the same application, to show that the filter is not installed again for
    // each window.
    auto second = makeWindow(settings.path);
    EXPECT_EQ(qApp->findChildren<tavlo::theme::DialogIcons*>(Qt::FindDirectChildrenOnly).size(), 1)
        << "one filter however many windows";
    EXPECT_TRUE(qApp->property("TavloDialogIcons").toBool());

    QDialog dialog(window.get());
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel
                                         | QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Discard
                                         | QDialogButtonBox::Help | QDialogButtonBox::Reset,
                                     &dialog);
    layout->addWidget(box);
    auto* preserved = box->addButton(QStringLiteral("Keep"), QDialogButtonBox::AcceptRole);
    // This button has the accept role, which would otherwise earn it an icon; the property tells
    // the filter to leave it alone.
    preserved->setProperty("TavloPreserveDialogIcon", true);
    const QIcon own = plainIcon();
    // Help and Reset are neither positive nor negative, so icons set beforehand must survive on
    // them too.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(preserved), static_cast<QAbstractButton*>(
                                        box->button(QDialogButtonBox::Help)),
                                    static_cast<QAbstractButton*>(box->button(QDialogButtonBox::Reset))})
        button->setIcon(own);
    // The icons are examined after the dialog has been shown and its pending events have run,
    // since an event filter can act only on events that were delivered.
    dialog.show();
    QCoreApplication::processEvents();

    const QColor positive(0x20, 0xb5, 0x4b);
    const QColor negative(0xe0, 0x33, 0x37);
    for (QDialogButtonBox::StandardButton b : {QDialogButtonBox::Ok, QDialogButtonBox::Apply, QDialogButtonBox::Yes}) {
        SCOPED_TRACE(int(b));
        expectIconColour(box->button(b)->icon(), positive);
    }
    for (QDialogButtonBox::StandardButton b :
         {QDialogButtonBox::Cancel, QDialogButtonBox::No, QDialogButtonBox::Discard}) {
        SCOPED_TRACE(int(b));
        expectIconColour(box->button(b)->icon(), negative);
    }
    // The destructive button shows the no sign: its centre is inked.
    const QImage discard = box->button(QDialogButtonBox::Discard)->icon().pixmap(QSize(16, 16)).toImage();
    // At 16 x 16 pixels (7, 7) is next to the centre, where the stroke of the sign crosses, and
    // (0, 0) is a corner outside its circle.
    EXPECT_EQ(qAlpha(discard.pixel(7, 7)), 255);
    EXPECT_EQ(qAlpha(discard.pixel(0, 0)), 0);
    // QIcon has no equality operator. An equal cache key shows that the button still holds the
    // very icon set above, not one that looks like it.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(preserved),
                                    static_cast<QAbstractButton*>(box->button(QDialogButtonBox::Help)),
                                    static_cast<QAbstractButton*>(box->button(QDialogButtonBox::Reset))})
        EXPECT_EQ(button->icon().cacheKey(), own.cacheKey()) << button->text().toStdString();
}

TEST(MusicFontFamily, ConcurrentFirstCallsShareOneFamily)
{
    application();
    constexpr int threads = 8;
    // Each thread waits here until all 8 have arrived, so that their first calls overlap instead
    // of running one after another.
    std::latch start(threads);
    // Sized before the threads start, so each writes to its own element and no lock is needed. The
    // index is captured by value, because the loop variable changes while the threads run.
    std::vector<QString> families(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            families[size_t(i)] = tavlo::theme::musicFontFamily();
        });
    }
    // The joins come before any result is read; they make the writes of the threads visible here.
    for (std::thread& worker : workers)
        worker.join();
    // If the font could not be loaded and each thread got the same fallback, equality alone would
    // still hold, hence the check of the name.
    EXPECT_TRUE(families[0].contains(QStringLiteral("Tavlo"))) << families[0].toStdString();
    for (const QString& family : families)
        EXPECT_EQ(family, families[0]);
    EXPECT_EQ(tavlo::theme::musicFontFamily(), families[0]);
}

TEST(PreviousCrashBox, ShowsTheReportAndActsOnItsButtons)
{
    application();
    // Only supplies a folder for the paths. The report file itself is never created, so the box
    // must work from the values in the struct.
    QTemporaryDir dir;
    tavlo::crash::PreviousCrash crash;
    // The tag must come back literally in the detailed text and on the clipboard, which shows that
    // the report is treated as plain text.
    crash.reportText = QStringLiteral("Tavlo Guitar terminated unexpectedly on the previous run.\n\n<b>reason</b>\n");
    crash.reportPath = dir.filePath(QStringLiteral("crash-20240305-060708-009.txt"));

    struct Seen {
        QString title, text, informative, detailed;
        QStringList buttons;
    };
    // Presses the button named `press` of the next box and keeps what it showed.
    auto pressLater = [](const QString& press, Seen& seen) {
        // Queued before the box opens and run by the box's own event loop, as the call that shows
        // it blocks. The name is copied, but the result is held by reference and must outlive the
        // box.
        QTimer::singleShot(0, [press, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no message box active the result stays empty, and the comparisons that follow
            // report it.
            if (!box)
                return;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.informative = box->informativeText();
            seen.detailed = box->detailedText();
            for (QAbstractButton* button : box->buttons()) {
                // The loop goes on after the click, so the list holds the buttons after the
                // pressed one too.
                seen.buttons << button->text();
                if (button->text() == press)
                    button->click();
            }
        });
    };

    // Emptied first, so that the text found later can only come from this press of the button.
    QGuiApplication::clipboard()->clear();
    Seen copied;
    pressLater(QStringLiteral("Copy Report"), copied);
    tavlo::crash::showPreviousCrash(crash, nullptr);
    EXPECT_EQ(copied.title, QStringLiteral("Previous Tavlo Guitar crash"));
    EXPECT_EQ(copied.text, QStringLiteral("The previous session ended unexpectedly. A diagnostic report has been saved."));
    EXPECT_EQ(copied.informative, QStringLiteral("Report: ") + crash.reportPath);
    EXPECT_EQ(copied.detailed, crash.reportText);
    EXPECT_TRUE(copied.buttons.contains(QStringLiteral("Open Report Folder")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), crash.reportText);

    UrlCatcher catcher;
    // Takes over file links for the time of the call, so no file manager opens and the address can
    // be checked.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    Seen opened;
    pressLater(QStringLiteral("Open Report Folder"), opened);
    // With a dump path set, the box adds a second line for it; in the first showing the path was
    // empty and the line was absent.
    crash.dumpPath = dir.filePath(QStringLiteral("crash-20240305-060708-009.dmp"));
    tavlo::crash::showPreviousCrash(crash, nullptr);
    // Must be undone before the catcher goes out of scope, since the handler refers to that local
    // object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The folder is opened, not the report: the expected address is the parent of the report path.
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(opened.informative,
              QStringLiteral("Report: ") + crash.reportPath + QStringLiteral("\nWindows minidump: ") + crash.dumpPath);

    // A report that could not be written says so.
    crash.reportSaved = false;
    // Cleared again, so the text ends with the note about the unwritten report and has no dump
    // line.
    crash.dumpPath.clear();
    Seen failed;
    QGuiApplication::clipboard()->clear();
    pressLater(QStringLiteral("Copy Report"), failed);
    tavlo::crash::showPreviousCrash(crash, nullptr);
    EXPECT_EQ(failed.text,
              QStringLiteral("The previous session ended unexpectedly. The diagnostic report could not be saved."));
    EXPECT_EQ(failed.informative, QStringLiteral("Report: ") + crash.reportPath + QStringLiteral(" (not written)"));
    // Copying still works when nothing was saved, because the text comes from memory and not from
    // the file.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), crash.reportText);
}

#include "theme_window_test.moc"
