#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class QLabel;
class QToolBar;

// A main window used as a container of movable toolbars. On top of
// QMainWindow it keeps the toolbar rows at the widest width it has had (the
// wide layout), fixes horizontal toolbars to their preferred width, shows a
// picture of a docked toolbar following the pointer while its handle is
// dragged, and reports layout changes through a debounced hook.
class ToolbarDockHost : public QMainWindow {
    Q_OBJECT

public:
    ToolbarDockHost();
    ~ToolbarDockHost() override;

    // Takes part in the host's drag tracking and relayout; the caller adds
    // the toolbar to the host itself.
    void registerToolBar(QToolBar* toolbar);

    // Fixes horizontal toolbars to their size hint, reapplies the wide layout
    // and, after a change of the layout, calls the hook. Postponed by 100 ms
    // while a mouse button is held.
    void relayout();

    // Restores `defaultState` (version 0) and stores it as the saved layout:
    // "Toolbars/UnifiedLayout" = defaultState, "Toolbars/UpperLayout" removed
    // and the three instrument toolbars marked hidden. Then relayouts at once.
    void resetLayout(const QByteArray& defaultState, const QString& settingsFile);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QMenu* createPopupMenu() override;

    QPointer<QToolBar> dragToolbar;
    QPoint pressPoint;
    int savedDragDistance = -1;
    QLabel* dragPreview = nullptr;
    QList<QToolBar*> registeredToolbars;
    QTimer relayoutTimer;
    bool relayoutBusy = false;
    bool wideLayout = false;
    bool layoutChanged = false;
    int widestWidth = 0;
    std::function<QAction*()> popupActionProvider;
    std::function<void()> layoutChangedHook;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWideLayout();
    void trackDrag(QToolBar* toolbar, QEvent* event);
    void endDrag();
};
