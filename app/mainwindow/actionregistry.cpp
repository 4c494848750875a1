/*
 * Keeps the id table, the creation order and the selection subset in step as commands come and go,
 * and suspends enabled actions while a load or save runs.
 */
#include "mainwindow/actionregistry.h"

#include "mainwindow/commandclasses.h"

#include <QAction>

#include <utility>

void ActionRegistry::addCommand(const QString& id, QAction* action)
{
    actions_.insert(id, action);
    actionOrder_.append(id);
    if (tavlo::isSelectionCommand(id))
        selectionActions_.insert(id, action);
}

// The action is handed back, not deleted, and is null for an unknown id.
QAction* ActionRegistry::remove(const QString& id)
{
    actionOrder_.removeAll(id);
    selectionActions_.remove(id);
    return actions_.take(id);
}

bool ActionRegistry::isChecked(const QString& id) const
{
    const QAction* found = action(id);
    return found && found->isChecked();
}

void ActionRegistry::setEnabled(const QString& id, bool on)
{
    if (QAction* found = action(id))
        found->setEnabled(on);
}

void ActionRegistry::holdWhileBusy(bool busy)
{
    if (busy) {
        // Actions already disabled are not remembered, so the release cannot enable something that
        // was unavailable before.
        for (QAction* held : std::as_const(actions_))
            if (held->isEnabled()) {
                held->setEnabled(false);
                busyHeldActions_ << held;
            }
        return;
    }
    // The list is emptied before the walk, and an action deleted in the meantime reads as null and
    // is skipped.
    for (const QPointer<QAction>& held : std::exchange(busyHeldActions_, {}))
        if (held)
            held->setEnabled(true);
}

int ActionRegistry::addToolChoiceGroup(ToolChoiceGroup group)
{
    toolChoiceGroups_.push_back(std::move(group));
    return int(toolChoiceGroups_.size()) - 1;
}

void ActionRegistry::addToolChoiceMember(int group, const QString& id)
{
    toolChoiceGroups_.at(std::size_t(group)).members.append(id);
}

void ActionRegistry::setToolChoice(int group, const QString& id)
{
    toolChoiceGroups_.at(std::size_t(group)).current = id;
}
