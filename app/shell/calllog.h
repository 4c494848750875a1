#pragma once

// One process-wide log of the calls that reach handlers of subsystems not
// built yet. Each entry reads "name(arg, arg)"; tests clear and read it.

#include <QString>
#include <QStringList>

#include <functional>

namespace tavlo {

QStringList& callLog();
void recordCall(const QString& name, const QStringList& arguments = {});

// Called with each entry right after it is logged; a test may throw from it
// to fail the handler that logged the call. Empty by default.
std::function<void(const QString& entry)>& callObserver();

}  // namespace tavlo
