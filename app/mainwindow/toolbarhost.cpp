/*
 * Holds toolbars in a main window of its own, which can lay them out wider than it is visible.
 * Toolbar events and signals start one shared timer, and relayout() then fixes the widths of
 * horizontal bars, applies the wide layout and reports a changed arrangement through a hook.
 * relayoutBusy keeps these steps from triggering each other. Mouse events on the toolbars also
 * feed a drag tracker, which lowers the application's drag distance for the length of a drag and
 * draws a preview of the bar.
 */
#include "mainwindow/toolbarhost.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSettings>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

ToolbarDockHost::ToolbarDockHost()
    : QMainWindow(nullptr)
{
    setContentsMargins(0, 0, 0, 0);
    if (QLayout* own = layout()) {
        own->setContentsMargins(0, 0, 0, 0);
        // Without this the layout would impose its minimum size on the window, which could then
        // not become narrower than its toolbars.
        own->setSizeConstraint(QLayout::SetNoConstraint);
    }
    setAnimated(false);
    relayoutTimer.setSingleShot(true);
    connect(&relayoutTimer, &QTimer::timeout, this, &ToolbarDockHost::relayout);
}

ToolbarDockHost::~ToolbarDockHost()
{
    // The drag distance belongs to the whole application, so a drag still in progress must put it
    // back before the host goes.
    endDrag();
    relayoutTimer.stop();
    // The toolbars outlive this body (they are deleted with the children), so
    // their signals must not reach the members that are about to go.
    for (QToolBar* toolbar : std::as_const(registeredToolbars)) {
        toolbar->removeEventFilter(this);
        disconnect(toolbar, nullptr, this, nullptr);
    }
}

void ToolbarDockHost::registerToolBar(QToolBar* toolbar)
{
    if (!toolbar)
        return;
    registeredToolbars.append(toolbar);
    toolbar->setMovable(true);
    toolbar->setFloatable(true);
    toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    toolbar->installEventFilter(this);
    // Docking or floating a bar counts as a changed arrangement. Each start() restarts the 100 ms,
    // so a burst of signals ends in one relayout.
    connect(toolbar, &QToolBar::topLevelChanged, this, [this](bool) {
        layoutChanged = true;
        relayoutTimer.start(100);
    });
    connect(toolbar, &QToolBar::orientationChanged, this, [this, toolbar](Qt::Orientation orientation) {
        // relayout() gives horizontal bars a fixed width. A bar turned vertical has to lose it, or
        // it would stay as wide as it was long.
        if (orientation == Qt::Vertical) {
            toolbar->setMinimumWidth(0);
            toolbar->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        relayoutTimer.start(100);
    });
    connect(toolbar, &QObject::destroyed, this, [this, toolbar] {
        registeredToolbars.removeAll(toolbar);
        // The toolbar is mid-destruction here: end a tracked drag without
        // looking at it.
        if (savedDragDistance >= 0)
            endDrag();
    });
}

bool ToolbarDockHost::event(QEvent* event)
{
    // The base class handles the request first; the wide geometry is then set over its result.
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        applyWideLayout();
    return result;
}

void ToolbarDockHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWideLayout();
}

QSize ToolbarDockHost::sizeHint() const
{
    return QWidget::sizeHint();
}

QSize ToolbarDockHost::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    // Zero width lets the surrounding layout shrink the host below the width of its toolbars; the
    // height is still respected.
    size.setWidth(0);
    return size;
}

void ToolbarDockHost::applyWideLayout()
{
    QLayout* own = layout();
    if (!wideLayout || relayoutBusy || !own)
        return;
    // Setting geometries can bring events back into this class; the flag makes nested calls return
    // at once.
    relayoutBusy = true;
    // This width only grows. After window widths of 800, 1200 and 900 the layout stays 1200 wide,
    // so narrowing the window does not rearrange the bars. The central widget is cut back to the
    // visible part: with its left edge at 0 it becomes 900 wide.
    widestWidth = std::max(widestWidth, width());
    own->setGeometry(QRect(0, 0, widestWidth, height()));
    if (QWidget* central = centralWidget()) {
        QRect geometry = central->geometry();
        geometry.setWidth(std::max(0, width() - geometry.left()));
        central->setGeometry(geometry);
    }
    relayoutBusy = false;
}

void ToolbarDockHost::relayout()
{
    if (!wideLayout || relayoutBusy)
        return;
    // A held button may mean a toolbar is being dragged, and resizing would disturb it. The timer
    // tries again every 100 ms until the buttons are up.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        relayoutTimer.start(100);
        return;
    }
    relayoutBusy = true;
    for (QToolBar* toolbar : std::as_const(registeredToolbars)) {
        if (toolbar->orientation() != Qt::Horizontal)
            continue;
        const QSize hint = toolbar->sizeHint();
        if (toolbar->minimumSize() != hint || toolbar->maximumSize() != hint)
            toolbar->setFixedWidth(hint.width());
    }
    // Cleared before the next call, because applyWideLayout() returns immediately while the flag
    // is set.
    relayoutBusy = false;
    applyWideLayout();
    // The hook runs only if something marked the arrangement as changed. The mark is cleared after
    // it, so changes made inside the hook are not reported again.
    if (layoutChanged && layoutChangedHook)
        layoutChangedHook();
    layoutChanged = false;
}

void ToolbarDockHost::resetLayout(const QByteArray& defaultState, const QString& settingsFile)
{
    restoreState(defaultState, 0);
    {
        // The braces end the settings object, which writes out its pending changes, before
        // relayout() can call the hook.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Toolbars/UnifiedLayout"), defaultState);
        settings.remove(QStringLiteral("Toolbars/UpperLayout"));
        settings.setValue(QStringLiteral("Keyboard/Visible"), false);
        settings.setValue(QStringLiteral("Fretboard/Visible"), false);
        settings.setValue(QStringLiteral("Percussion/Visible"), false);
    }
    relayout();
}

bool ToolbarDockHost::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (auto* toolbar = qobject_cast<QToolBar*>(watched)) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)
            trackDrag(toolbar, event);
    }
    // Any press may begin a move of a bar; the non-client kind covers the frame of a floating one.
    // It only sets the mark, and the next relayout reports it.
    if (type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress) {
        layoutChanged = true;
    } else if (!relayoutBusy
               && (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide)) {
        // Events sent while relayout() resizes the bars are excluded by the busy flag, so it does
        // not schedule itself.
        relayoutTimer.start(100);
    }
    return false;
}

void ToolbarDockHost::trackDrag(QToolBar* toolbar, QEvent* event)
{
    // The cast is valid because eventFilter() passes on only the three mouse event types.
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint position = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton || !toolbar->isMovable())
            return;
        // With a handle extent of 10 the grip is 18 pixels: x 0 to 17 from left to right, or 282
        // to 299 on a bar 300 wide laid out from right to left. Vertical bars use the top edge.
        const int grip = toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar) + 8;
        bool inGrip = false;
        if (toolbar->orientation() == Qt::Horizontal) {
            inGrip = toolbar->layoutDirection() == Qt::RightToLeft
                         ? position.x() >= toolbar->width() - grip && position.x() < toolbar->width()
                         : position.x() >= 0 && position.x() < grip;
        } else {
            inGrip = position.y() >= 0 && position.y() < grip;
        }
        if (!inGrip)
            return;
        // Ends a drag whose release never arrived. Otherwise the lowered distance of 2 would be
        // saved below as the original one.
        endDrag();
        dragToolbar = toolbar;
        pressPoint = position;
        savedDragDistance = QApplication::startDragDistance();
        // Qt's own toolbar drag then starts after two pixels of movement.
        QApplication::setStartDragDistance(2);
        return;
    }
    case QEvent::MouseMove: {
        if (toolbar != dragToolbar || !(mouse->buttons() & Qt::LeftButton))
            return;
        // Matches the lowered drag distance: a move by (1, 0) is ignored, while (1, 1) has length
        // 2 and counts.
        if ((position - pressPoint).manhattanLength() <= 1)
            return;
        // A floating bar follows the pointer itself, so the preview would only double it.
        if (toolbar->isFloating()) {
            if (dragPreview)
                dragPreview->hide();
            return;
        }
        if (!dragPreview) {
            dragPreview = new QLabel(this);
            dragPreview->setObjectName(QStringLiteral("ToolbarDragPreview"));
            dragPreview->setAttribute(Qt::WA_TransparentForMouseEvents);
            dragPreview->hide();
        }
        // The picture is taken when the preview appears; further moves only shift it.
        if (dragPreview->isHidden()) {
            dragPreview->setPixmap(toolbar->grab());
            dragPreview->resize(toolbar->size());
        }
        // Subtracting the press point keeps the grabbed spot under the pointer: at global (500,
        // 40) with a press at (6, 10), the preview's corner is global (494, 30).
        dragPreview->move(mapFromGlobal(mouse->globalPosition().toPoint() - pressPoint));
        dragPreview->show();
        dragPreview->raise();
        return;
    }
    case QEvent::MouseButtonRelease:
        endDrag();
        return;
    default:
        return;
    }
}

void ToolbarDockHost::endDrag()
{
    // -1 means that no distance is saved. This makes the method harmless when no drag is running
    // and keeps a second call from setting a stale value.
    if (savedDragDistance >= 0) {
        QApplication::setStartDragDistance(savedDragDistance);
        savedDragDistance = -1;
    }
    dragToolbar = nullptr;
    if (dragPreview)
        dragPreview->hide();
}

QMenu* ToolbarDockHost::createPopupMenu()
{
    // The base class returns nullptr when it has no toolbars or dock widgets to list, so a menu is
    // created only if there is an action to put in it.
    QMenu* menu = QMainWindow::createPopupMenu();
    if (popupActionProvider) {
        if (QAction* action = popupActionProvider()) {
            if (!menu) {
                menu = new QMenu(this);
            } else if (!menu->actions().isEmpty() && !menu->actions().last()->isSeparator()) {
                menu->addSeparator();
            }
            menu->addAction(action);
        }
    }
    return menu;
}
