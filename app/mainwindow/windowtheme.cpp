// The theme switch of the main window and the sizes of its toolbar buttons.

#include "mainwindow/mainwindow.h"

#include "pianoroll/pianorollview.h"
#include "shell/theme.h"
#include "mainwindow/windowtheme.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "view/trackgutter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Colours the main window for the light or dark theme and sizes its toolbar buttons. applyTheme()
// builds one base palette, derives variants for the tables, the mixer, the score area and the
// scroll bars, and sets them from the general to the special, so later calls replace earlier ones
// on the same widget. updateToolButtonSizes() works from the icon size the toolbars already have.
// For older Qt, an event filter on the window runs applyViewMode() again when the desktop theme
// changes.
constexpr QRgb lightScoreArea = 0xaaaeb4;
constexpr QRgb darkScoreArea = 0x1b1d20;
constexpr int menuButtonExtraWidth = 20;  // pixels beside the icon for the menu arrow
constexpr int buttonMargin = 6;           // pixels around the icon
constexpr int menuButtonPadding = 14;     // right padding of a button with a menu

// findChildren searches the whole tree below the parent, so nested widgets get the palette too,
// replacing any set on them before.
void setPaletteOnChildren(QWidget* parent, const QPalette& palette)
{
    const QList<QWidget*> children = parent->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->setPalette(palette);
}

// Step through one track table: the table and its viewport in the table
// palette, its headers and buttons in the theme palette.
void paintTable(QTableWidget* table, const QPalette& tablePalette, const QPalette& palette)
{
    if (!table)
        return;
    table->setPalette(tablePalette);
    table->viewport()->setPalette(tablePalette);
    table->horizontalHeader()->setPalette(palette);
    table->horizontalHeader()->viewport()->setPalette(palette);
    table->verticalHeader()->setPalette(palette);
    const QList<QAbstractButton*> buttons = table->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        button->setPalette(palette);
    table->viewport()->update();
    table->horizontalHeader()->viewport()->update();
}

// Watches the window for theme changes under the "System" appearance. It is a child of the window,
// which therefore deletes it and outlives the reference kept here.
class DesktopSchemeFollower : public QObject {
public:
    explicit DesktopSchemeFollower(MainWindow& owner)
        : QObject(&owner)
        , window(owner)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window && event->type() == QEvent::ThemeChange
            && window.preferences.appearance == QStringLiteral("System"))
            window.applyViewMode();
        // The event is passed on, not consumed, so the window still handles it itself.
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow& window;
};

}  // namespace

// Repaints the window's parts in the given theme. The layout preference must be current before the
// call, because the score area's colour depends on it.
void MainWindow::applyTheme(bool dark)
{
    darkTheme = dark;
    const QPalette palette = tavlo::theme::buildPalette(dark);
    tavlo::theme::applyApplicationTheme(this, palette, themeTemplate);

    statusBar()->setPalette(palette);
    if (trackLabelGutter)
        trackLabelGutter->setPalette(palette);
    setPaletteOnChildren(statusBar(), palette);

    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("ScorePaneSplitter"))) {
        splitter->setPalette(palette);
        // Qt's handle 0 is always hidden, so handle 1 is the first one seen; it is null when the
        // splitter has fewer than two widgets.
        if (QSplitterHandle* handle = splitter->handle(1))
            handle->setPalette(palette);
    }

    QPalette tablePalette = palette;
    // Only the light theme gets its own row colours; the dark one keeps those of the base palette.
    if (!dark) {
        tablePalette.setColor(QPalette::All, QPalette::Base, QColor(0xf6, 0xf7, 0xf9));
        tablePalette.setColor(QPalette::All, QPalette::AlternateBase, QColor(0xed, 0xef, 0xf2));
    }
    QTableWidget* overview = trackOverview;
    paintTable(trackMixer, tablePalette, palette);
    paintTable(overview, tablePalette, palette);

    QPalette mixerPalette = tablePalette;
    // The highlight is chosen by the lightness of the window colour, on a scale of 0 to 255, and
    // the selected row keeps the normal text colour so that it stays readable on the muted grey.
    mixerPalette.setColor(QPalette::All, QPalette::Highlight,
                          palette.color(QPalette::Window).lightness() > 127 ? QColor(0xd8, 0xdc, 0xe0)
                                                                            : QColor(0x52, 0x55, 0x5a));
    mixerPalette.setColor(QPalette::All, QPalette::HighlightedText, palette.color(QPalette::Text));
    if (trackMixer) {
        trackMixer->setPalette(mixerPalette);
        trackMixer->viewport()->setPalette(mixerPalette);
        // This also reaches the headers and the buttons that paintTable() has just coloured.
        setPaletteOnChildren(trackMixer, mixerPalette);
    }
    // Gives the headers the theme palette back, which the mixer palette has just replaced on the
    // track mixer. It has to stay after that step.
    for (QTableWidget* table : {trackMixer, overview}) {
        if (!table)
            continue;
        table->horizontalHeader()->setPalette(QPalette(palette));
        table->horizontalHeader()->viewport()->setPalette(QPalette(palette));
        table->horizontalHeader()->viewport()->update();
    }

    // The two screen modes have a white surround in both themes; the other layouts take the light
    // or dark area colour.
    const bool screenMode =
        preferences.layout == QStringLiteral("Vertical") || preferences.layout == QStringLiteral("Horizontal");
    const QColor areaColour = screenMode ? QColor(Qt::white) : QColor(dark ? darkScoreArea : lightScoreArea);
    QPalette areaPalette = palette;
    // Both roles are set, so the area has the same colour whether a widget paints with Window or
    // with Base.
    areaPalette.setColor(QPalette::All, QPalette::Window, areaColour);
    areaPalette.setColor(QPalette::All, QPalette::Base, areaColour);
    if (scoreArea) {
        scoreArea->setPalette(areaPalette);
        scoreArea->viewport()->setPalette(areaPalette);
        if (QWidget* corner = scoreArea->cornerWidget())
            corner->setPalette(palette);
    }
    if (scorePage)
        scorePage->setPalette(areaPalette);

    const QPalette barPalette = tavlo::theme::scrollBarPalette(palette);
    // Comes after the area palette, which would otherwise be the one the score area's scroll bars
    // inherit.
    if (scoreArea) {
        scoreArea->verticalScrollBar()->setPalette(barPalette);
        scoreArea->horizontalScrollBar()->setPalette(barPalette);
    }
    if (trackOverview)
        trackOverview->horizontalScrollBar()->setPalette(barPalette);
    if (pianoRoll) {
        if (auto* scroll = pianoRoll->findChild<QScrollArea*>(QStringLiteral("PianoRollScroll"))) {
            for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
                bar->setPalette(barPalette);
                bar->update();
            }
        }
    }

    if (scorePage) {
        // The page is told the theme as well as given a palette, and is then repainted.
        scorePage->setDarkTheme(dark);
        scorePage->update();
    }
}

// Gives icon-only buttons a fixed size derived from their toolbar's icon height. Buttons with
// text, without an icon or with their own icon size are left alone.
void MainWindow::updateToolButtonSizes()
{
    for (QToolBar* toolbar : std::as_const(actionRegistry.toolbars())) {
        if (!toolbar)
            continue;
        const QSize iconSize = toolbar->iconSize();
        const int h = iconSize.height();
        const QList<QAction*> toolbarActions = toolbar->actions();
        for (QAction* action : toolbarActions) {
            // Separators and other widgets in the toolbar are no tool buttons, so the cast gives
            // null and they are skipped.
            auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
            if (!button || button->toolButtonStyle() != Qt::ToolButtonIconOnly || button->icon().isNull()
                || button->property("TavloOwnIconSize").toBool())
                continue;
            button->setIconSize(iconSize);
            // A button whose menu opens at once or from its arrow needs room for that arrow: at 25
            // pixel icons it becomes 45 by 31, while a plain button is 31 by 31. A delayed menu
            // counts as plain.
            if (button->menu() && button->popupMode() != QToolButton::DelayedPopup) {
                button->setFixedSize(h + menuButtonExtraWidth, h + buttonMargin);
                button->setStyleSheet(QStringLiteral("QToolButton { padding-right: %1px; }").arg(menuButtonPadding));
            } else {
                button->setFixedSize(h + buttonMargin, h + buttonMargin);
                // Removes the padding left from an earlier pass in which the button had a menu.
                button->setStyleSheet(QString());
            }
        }
    }
}

namespace tavlo::theme {

// Qt before 6.5 has no signal for a changed colour scheme, so the window's own events are filtered
// there. With 6.5 and later this does nothing.
void followDesktopScheme(MainWindow& window)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    window.installEventFilter(new DesktopSchemeFollower(window));
#else
    (void)window;
#endif
}

}  // namespace tavlo::theme
