/*
 * Records each requested check with its time since construction; no network is contacted here.
 */
#include "shell/updatechecker.h"

UpdateChecker::UpdateChecker(QObject* parent, QString settings)
    : QObject(parent)
    , settingsFile(std::move(settings))
{
    clock.start();
}

void UpdateChecker::check(bool manual, QWidget* parent)
{
    checks.append(Check{manual, parent, clock.elapsed()});
}
