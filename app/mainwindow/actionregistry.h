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

    // --- Actions by id ---------------------------------------------------------
    // The action of `id`, null when there is none.
    QAction* action(const QString& id) const { return actions_.value(id); }
    bool contains(const QString& id) const { return actions_.contains(id); }
    // A command of the interface description: found by id, listed in the
    // creation order, and among the selection commands when its state depends
    // on the cursor or the selection.
    void addCommand(const QString& id, QAction* action);
    // An action found by id only (built outside the description).
    void add(const QString& id, QAction* action) { actions_.insert(id, action); }
    // Takes the action of `id` out of the table (not out of the order).
    QAction* take(const QString& id) { return actions_.take(id); }
    // Takes the action of `id` out of the table and the creation order.
    QAction* remove(const QString& id);
    const QHash<QString, QAction*>& actions() const { return actions_; }
    // The ids in creation order: searches that must not depend on the hash
    // order of the table (one key on two actions) walk this list.
    const QStringList& actionOrder() const { return actionOrder_; }
    const QHash<QString, QAction*>& selectionActions() const { return selectionActions_; }

    // Whether the action of `id` exists and is checked.
    bool isChecked(const QString& id) const;
    // Sets the enabled state of the action of `id` when there is one.
    void setEnabled(const QString& id, bool on);
    // While `busy` (a load or save runs) disables every enabled action and
    // remembers it; once not busy enables the remembered ones again.
    void holdWhileBusy(bool busy);

    // --- Toolbars --------------------------------------------------------------
    QToolBar* toolbar(const QString& name) const { return toolbars_.value(name); }
    void addToolbar(const QString& name, QToolBar* toolbar) { toolbars_.insert(name, toolbar); }
    const QHash<QString, QToolBar*>& toolbars() const { return toolbars_; }
    // The toolbar layout as first built ("reset toolbars").
    const QByteArray& defaultToolbarState() const { return defaultToolbarState_; }
    void setDefaultToolbarState(const QByteArray& state) { defaultToolbarState_ = state; }

    // --- Special actions and buttons --------------------------------------------
    void setAppearanceGroup(QActionGroup* group) { appearanceGroup_ = group; }
    void setViewModeGroup(QActionGroup* group) { viewModeGroup_ = group; }
    QActionGroup* appearanceGroup() const { return appearanceGroup_; }
    QActionGroup* viewModeGroup() const { return viewModeGroup_; }
    // "Transport_Play", "Transport_Stop" and "File_Export_MIDI" as first built.
    void setPlayAction(QAction* action) { playAction_ = action; }
    void setStopAction(QAction* action) { stopAction_ = action; }
    void setExportMidiAction(QAction* action) { exportMidiAction_ = action; }
    QAction* playAction() const { return playAction_; }
    QAction* stopAction() const { return stopAction_; }
    QAction* exportMidiAction() const { return exportMidiAction_; }
    // The "Starting tempo" entry of the tempo drop-down.
    void setStartingTempoMenuItem(QAction* item) { startingTempoMenuItem_ = item; }
    QAction* startingTempoMenuItem() const { return startingTempoMenuItem_; }
    // The "x 0.50" toggle of the tempo coefficient; may be null.
    void setTempoCoefficientToggle(QAction* toggle) { tempoCoefficientToggle_ = toggle; }
    QAction* tempoCoefficientToggle() const { return tempoCoefficientToggle_; }
    // The tuplet split button, its toggle and its entry per tuplet size.
    void setTupletButton(QToolButton* button) { tupletButton_ = button; }
    void setTupletToggle(QAction* toggle) { tupletToggle_ = toggle; }
    QToolButton* tupletButton() const { return tupletButton_; }
    QAction* tupletToggle() const { return tupletToggle_; }
    void addTupletChoice(int enters, QAction* entry) { tupletChoices_.insert(enters, entry); }
    // The entry of a tuplet size, null when there is none.
    QAction* tupletChoice(int enters) const { return tupletChoices_.value(enters); }
    const QHash<int, QAction*>& tupletChoices() const { return tupletChoices_; }

    // The split buttons that remember a choice; the index is the group's.
    int addToolChoiceGroup(ToolChoiceGroup group);
    void addToolChoiceMember(int group, const QString& id);
    // The group's remembered choice becomes `id`.
    void setToolChoice(int group, const QString& id);
    const std::vector<ToolChoiceGroup>& toolChoiceGroups() const { return toolChoiceGroups_; }

    void addEditingPopupButton(QToolButton* button) { editingPopupButtons_.append(button); }
    const QList<QToolButton*>& editingPopupButtons() const { return editingPopupButtons_; }
    // The tempo buttons show the tempo at the cursor.
    void addTempoButton(QToolButton* button) { tempoButtons_.append(button); }
    const QList<QToolButton*>& tempoButtons() const { return tempoButtons_; }
    // Toolbar buttons that show text, fitted to it.
    void addTextButton(QToolButton* button) { textButtons_.append(button); }
    const QList<QToolButton*>& textButtons() const { return textButtons_; }

private:
    QHash<QString, QAction*> actions_;
    QStringList actionOrder_;
    QHash<QString, QAction*> selectionActions_;
    // Actions that were enabled when a load or save began, disabled until it ends.
    QList<QPointer<QAction>> busyHeldActions_;
    QHash<QString, QToolBar*> toolbars_;
    QByteArray defaultToolbarState_;
    QActionGroup* appearanceGroup_ = nullptr;
    QActionGroup* viewModeGroup_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QAction* exportMidiAction_ = nullptr;
    QAction* startingTempoMenuItem_ = nullptr;
    QAction* tempoCoefficientToggle_ = nullptr;
    QToolButton* tupletButton_ = nullptr;
    QAction* tupletToggle_ = nullptr;
    QHash<int, QAction*> tupletChoices_;
    std::vector<ToolChoiceGroup> toolChoiceGroups_;
    QList<QToolButton*> editingPopupButtons_;
    QList<QToolButton*> tempoButtons_;
    QList<QToolButton*> textButtons_;
};
