#pragma once

// The window's actions and toolbars as the interface description made them:
// the action of each id and their creation order, the toolbars and their
// first layout, the action groups, the split buttons and the special
// buttons whose state the action refresh sets. The actions and widgets are
// owned by their Qt parents; the registry only finds them.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QActionGroup;
class QToolBar;
class QToolButton;
class QWidget;

class ActionRegistry {
public:
    // A split button that remembers the last alternative chosen from its menu.
    struct ToolChoiceGroup {
        QAction* toggle = nullptr;
        QString current;
        QStringList members;
        QWidget* menu = nullptr;
    };

    // Whether the action of `id` exists and is checked.
    bool isChecked(const QString& id) const;
    // While `busy` (a load or save runs) disables every enabled action and
    // remembers it; once not busy enables the remembered ones again.
    void holdWhileBusy(bool busy);

    QHash<QString, QAction*> actions;
    QHash<QString, QToolBar*> toolbars;
    QByteArray defaultToolbarState;
    QHash<QString, QAction*> selectionActionIds;
    // Actions that were enabled when a load or save began, disabled until it ends.
    QList<QPointer<QAction>> busyHeldActions;
    QActionGroup* appearanceGroup = nullptr;
    QActionGroup* viewModeGroup = nullptr;
    // The action ids in creation order: searches that must not depend on the
    // hash order of `actions` (one key on two actions) walk this list.
    QStringList actionOrder;
    QAction* playAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* exportMidiAction = nullptr;
    QAction* startingTempoMenuItem = nullptr;
    QAction* tempoCoefficientToggle = nullptr;
    QToolButton* tupletButton = nullptr;
    QAction* tupletToggle = nullptr;
    QHash<int, QAction*> tupletChoices;
    std::vector<ToolChoiceGroup> toolChoiceGroups;
    QList<QToolButton*> editingPopupButtons;
    QList<QToolButton*> tempoButtons;
    QList<QToolButton*> textButtons;
};
