#include "mainwindow/actionregistry.h"

#include <QAction>

#include <utility>

bool ActionRegistry::isChecked(const QString& id) const
{
    const QAction* action = actions.value(id);
    return action && action->isChecked();
}

void ActionRegistry::holdWhileBusy(bool busy)
{
    if (busy) {
        for (QAction* action : std::as_const(actions))
            if (action->isEnabled()) {
                action->setEnabled(false);
                busyHeldActions << action;
            }
        return;
    }
    for (const QPointer<QAction>& action : std::exchange(busyHeldActions, {}))
        if (action)
            action->setEnabled(true);
}
